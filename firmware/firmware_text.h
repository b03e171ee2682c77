/* The answer to "F": the firmware's text as the program shows it on its menu, ended by the
   mark of a box that speaks the fast link. The one statement of it, so that the host's
   simulated box and its tests read the same fact (they and the firmware build with the
   source folder src/ on the include path). */
#ifndef COBALTINE_FIRMWARE_TEXT_H
#define COBALTINE_FIRMWARE_TEXT_H

#include "wire/fast_link_wire.hpp"

// The version as the emulator's version= option takes it: with its fast option it adds the
// mark itself.
#define COBALTINE_FIRMWARE_VERSION "1.1 ATmega328P"
#define COBALTINE_FIRMWARE_TEXT COBALTINE_FIRMWARE_VERSION COBALTINE_FAST_LINK_MARK

#endif
