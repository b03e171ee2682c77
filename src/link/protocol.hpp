#pragma once
// The byte protocol's operations that every device command shares. The PC is the master:
// it sends one-letter commands with fixed parameter bytes and, for "N", "R" and "W", waits
// at most 0.3 s for one answer byte.
#include <cstdint>
#include <string_view>

namespace cobaltine {

struct Session;

enum class BlockSelectForm { plain, verify };  // Verify sends FFh ahead of each new "C"

// Sends raw bytes on the programmer link; nothing is added.
void SendBytes(Session& session, std::string_view bytes);
void SendByte(Session& session, int value);

// -1 (after the message, the Beep and a key) when the box is not there; else the answer to "N".
int HardwareCheck(Session& session, int port_state);
void ResetBlockSelection(Session& session);
void SelectBlock(Session& session, int address, BlockSelectForm form = BlockSelectForm::plain);
void SendAddressedCommand(Session& session, char command, int address);

inline constexpr std::uint8_t device_select_base = 0xA0;
inline constexpr int device_select_byte(int block) { return device_select_base | (2 * block); }

}  // namespace cobaltine
