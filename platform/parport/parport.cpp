// The parallel port over ppdev, and the recording port.
#include "platform/parport/parport.h"

#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <mutex>

struct ParPort {
    uint16_t base;
    int fd; // -1 for a recording port
};

namespace {

struct Recorder {
    std::mutex lock;
    bool on = false;
    std::vector<ParPortWrite> writes;
};

Recorder& recorder() {
    static Recorder r;
    return r;
}

// The base address the kernel gives port n, or -1 when it does not say.
long kernelBase(int n) {
    char path[64];
    snprintf(path, sizeof path, "/proc/sys/dev/parport/parport%d/base-addr", n);
    FILE* f = fopen(path, "r");
    if (!f) return -1;
    long base = -1;
    if (fscanf(f, "%ld", &base) != 1) base = -1;
    fclose(f);
    return base;
}

// The ppdev number of the port at base: the one the kernel lists there, else the usual order
// of the PC's ports.
int portNumber(uint16_t base) {
    for (int n = 0; n < 8; n++)
        if (kernelBase(n) == base) return n;
    switch (base) {
    case 0x378: return 0;
    case 0x278: return 1;
    case 0x3BC: return 2;
    case 0x2BC: return 3;
    default: return -1;
    }
}

} // namespace

ParPort* parportOpen(uint16_t baseAddress) {
    {
        Recorder& r = recorder();
        std::lock_guard<std::mutex> g(r.lock);
        if (r.on) return new ParPort{baseAddress, -1};
    }
    int n = portNumber(baseAddress);
    if (n < 0) return nullptr;
    char path[32];
    snprintf(path, sizeof path, "/dev/parport%d", n);
    int fd = open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0) return nullptr;
    if (ioctl(fd, PPCLAIM) != 0) {
        close(fd);
        return nullptr;
    }
    return new ParPort{baseAddress, fd};
}

void parportClose(ParPort* port) {
    if (!port) return;
    if (port->fd >= 0) {
        ioctl(port->fd, PPRELEASE);
        close(port->fd);
    }
    delete port;
}

uint16_t parportBase(const ParPort* port) {
    return port ? port->base : 0;
}

bool parportWrite(ParPort* port, uint16_t address, uint8_t value) {
    if (!port) return false;
    bool data = address == port->base;
    if (!data && address != port->base + 2) return false;
    if (port->fd < 0) {
        Recorder& r = recorder();
        std::lock_guard<std::mutex> g(r.lock);
        if (r.on) r.writes.push_back({address, value});
        return true;
    }
    if (data) return ioctl(port->fd, PPWDATA, &value) == 0;
    // The four control lines as the register holds them (strobe, auto feed, init, select).
    unsigned char lines = value & 0x0F;
    return ioctl(port->fd, PPWCONTROL, &lines) == 0;
}

void parportRecordBegin(void) {
    Recorder& r = recorder();
    std::lock_guard<std::mutex> g(r.lock);
    r.on = true;
    r.writes.clear();
}

std::vector<ParPortWrite> parportRecordEnd(void) {
    Recorder& r = recorder();
    std::lock_guard<std::mutex> g(r.lock);
    r.on = false;
    std::vector<ParPortWrite> out;
    out.swap(r.writes);
    return out;
}

std::vector<ParPortWrite> parportRecordPeek(void) {
    Recorder& r = recorder();
    std::lock_guard<std::mutex> g(r.lock);
    return r.writes;
}
