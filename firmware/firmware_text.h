/* The answer to "F": the firmware's text as the program shows it on its menu. The one
   statement of it, so that the host's simulated box and its tests read the same fact. */
#ifndef COBALTINE_FIRMWARE_TEXT_H
#define COBALTINE_FIRMWARE_TEXT_H

#define COBALTINE_FIRMWARE_TEXT "1.1 ATmega328P"

#endif
