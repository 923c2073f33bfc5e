// Small helpers shared by the library.
#include "ui/ui_local.h"

#include <cctype>
#include <cstring>

// Gives the library its error log line, name comparison, bounded copying and file access by plain
// name.
void uiError(const char* text) {
    _Error("%s\n", text);
}

// Ignores case; null equals nothing, not even another null.
bool uiNameEquals(const char* a, const char* b) {
    if (!a || !b) return false;
    for (; *a && *b; ++a, ++b)
        if (std::tolower((unsigned char)*a) != std::tolower((unsigned char)*b)) return false;
    return *a == *b;
}

// Cuts text that is too long and always ends it: "abcdef" into 4 bytes gives "abc". Null gives an
// empty string.
void uiCopyText(char* out, size_t size, const char* text) {
    if (size == 0) return;
    size_t n = text ? std::strlen(text) : 0;
    if (n > size - 1) n = size - 1;
    if (n) std::memcpy(out, text, n);
    out[n] = 0;
}

void uiNoOp() {}

bool uiToHomeFolder(const char* folder, const char* failure) {
    if (!libfileChDir(homedir)) {
        uiError("Unable to change to home directory");
        return false;
    }
    // Starts from the home directory, so a relative folder does not depend on earlier changes.
    if (!libfileChDir(folder)) {
        uiError(failure);
        return false;
    }
    return true;
}

bool uiOpenPlain(file_tag** f, const char* name) {
    return name && vxIsPlainName(name) && libfileOpenRead(f, name);
}
