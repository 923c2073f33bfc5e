// Operations of the shell that are not built yet: each does the least that keeps its caller
// on its documented failure or empty path. The shell's own files replace them.
#include "app/app.h"

