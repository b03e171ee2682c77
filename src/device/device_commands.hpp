#pragma once
// The menu commands that work on the EEPROM in the box. Each begins with the hardware
// check and ends at once when the box is not there; none can be cancelled once it runs.
namespace cobaltine {

struct Session;

void BlankCheck(Session& session);     // "B"
void ReadDevice(Session& session);     // "R": the device into the buffer file
void Program(Session& session);        // "P": the buffer file into the device
void Erase(Session& session);          // "E": FFh into every cell
void Verify(Session& session);         // "V": the device against the buffer file
void DeviceDisplay(Session& session);  // "D": the device as a hex dump

}  // namespace cobaltine
