#pragma once
// The byte protocol's operations that every device command shares. The PC is the master:
// it sends one-letter commands with fixed parameter bytes and, for "N", "R" and "W", waits
// at most 0.3 s for one answer byte.
#include <cstdint>
#include <string_view>

namespace cobaltine {

struct Session;
struct PassLink;

enum class BlockSelectForm { plain, verify };  // Verify sends FFh ahead of each new "C"

// Sends raw bytes on the programmer link; nothing is added.
void SendBytes(Session& session, std::string_view bytes);
void SendByte(Session& session, int value);

enum class Hardware { not_found, found };

// Asks the box with "N" when the link is open; when no answer comes (or no link is open),
// shows the message, beeps and waits for a key. Any answer byte counts as found.
Hardware HardwareCheck(Session& session);

// A pass's exchanges. The block selection is per pass: each starts from block 0.
void ResetBlockSelection(PassLink& link);
void SelectBlock(PassLink& link, int address, BlockSelectForm form = BlockSelectForm::plain);
void SendAddressedCommand(PassLink& link, char command, int address);
void SendByte(PassLink& link, int value);
int ReceiveByte(PassLink& link);  // 0..255, or no_answer after 0.3 s

inline constexpr std::uint8_t device_select_base = 0xA0;
inline constexpr int device_select_byte(int block) { return device_select_base | (2 * block); }

}  // namespace cobaltine
