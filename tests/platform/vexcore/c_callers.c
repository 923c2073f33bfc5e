/* The kernel library and the OS layer are callable from C: this file only has to build and
   run. */
#include "platform/os/os.h"
#include "platform/vexcore/vexcore.h"

int main(void) {
    char name[VX_MAX_PATH];
    file_tag* f = 0;
    if (!errBegin() || !fileBegin() || !libfileBegin(0)) return 1;
    if (libfileOpenRead(&f, "no such file")) return 2;
    if (!vxIsPlainName("plain.txt") || vxIsPlainName("../x")) return 3;
    (void)libfileFindFirst(name, "*");
    if (osTickCount() == 0 && osTickCount() == 0) osSleep(1);
    libfileEnd();
    fileEnd();
    errEnd();
    return 0;
}
