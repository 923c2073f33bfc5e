// The vibration chair's port: a PC parallel port written register by register, as the port
// I/O of the PC did it (the data register at the base address, the control register at base
// + 2), over Linux's ppdev (/dev/parportN). Without such a port nothing opens.
//
// A recording mode gives a port that touches no hardware and remembers every write.
#ifndef PLATFORM_PARPORT_PARPORT_H
#define PLATFORM_PARPORT_PARPORT_H

#include <stdint.h>

#include <vector>

struct ParPort;

// Opens and claims the port with the I/O base address (0x378, 0x278, 0x3BC, 0x2BC); null when there
// is no such port or no permission to use it.
ParPort* parportOpen(uint16_t baseAddress);
void parportClose(ParPort* port);
uint16_t parportBase(const ParPort* port);
// Writes the register at address: the base (data) or base + 2 (control; its low four lines).
// False for another address or a failed write.
bool parportWrite(ParPort* port, uint16_t address, uint8_t value);

struct ParPortWrite {
    uint16_t address;
    uint8_t value;
};
// While recording, parportOpen gives a recording port for any address.
void parportRecordBegin(void);
// Ends recording and hands over the writes made since it began.
std::vector<ParPortWrite> parportRecordEnd(void);
std::vector<ParPortWrite> parportRecordPeek(void);

#endif
