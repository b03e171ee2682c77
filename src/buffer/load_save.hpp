#pragma once
// Menu options 2 and 3: a raw binary file (byte a for address a, no header) loaded into the
// buffer or saved from it, through channel 2.
namespace cobaltine {

struct Session;

// Copies up to EndAddress + 1 bytes of the named file into the buffer and shows the last
// address that received a byte ("End address: FFh"; FFFFFFFFh for an empty file).
void LoadBinFile(Session& session);
// Writes exactly EndAddress + 1 bytes, 00h beyond the buffer file's end.
void SaveBinFile(Session& session);

}  // namespace cobaltine
