// The editor's gap buffer: characters before the gap sit at their own index, those from the
// gap start on sit gap-size places further on.
#include "ui/w_local.h"

#include <cstdlib>
#include <cstring>

namespace {

int32_t nextPowerOfTwo(int32_t n) {
    // Rounds up: 100 gives 128, 128 stays 128, and the result stops at 2^30 so that p can't
    // overflow.
    int32_t p = 1;
    while (p < n && p < (1 << 30)) p <<= 1;
    return p;
}

} // namespace

EditBuffer::~EditBuffer() {
    std::free(buffer);
}

bool EditBuffer::Create(int32_t size, bool grow) {
    std::free(buffer);
    buffer = nullptr;
    constructed = 0;
    if (size < 1) size = 1;
    growable = grow ? 1 : 0;
    initialCapacity = grow ? nextPowerOfTwo(size) : size;
    buffer = static_cast<char*>(std::malloc((size_t)initialCapacity));
    if (!buffer) {
        uiError("Unable to allocate buffer in EditBuffer::init()");
        return false;
    }
    capacity = initialCapacity;
    shrinkMargin = grow ? capacity / 8 : 0;
    Empty();
    constructed = 1;
    return true;
}

void EditBuffer::Empty() {
    length = cursor = 0;
    gapStart = 0;
    gapSize = capacity;
    gapEnd = capacity;
}

char EditBuffer::At(int32_t pos) const {
    if (pos < 0 || pos >= length) return 0;
    // With length 5, gapStart 2 and gapSize 3, position 1 is read at 1 and position 3 at 6.
    return buffer[pos < gapStart ? pos : pos + gapSize];
}

void EditBuffer::MoveGapTo(int32_t pos) {
    // Only the characters between the old and the new gap move. Source and target overlap when
    // there are more of them than the gap is wide, hence memmove.
    if (pos < gapStart) {
        const int32_t n = gapStart - pos;
        std::memmove(buffer + pos + gapSize, buffer + pos, (size_t)n);
    } else if (pos > gapStart) {
        const int32_t n = pos - gapStart;
        std::memmove(buffer + gapStart, buffer + gapStart + gapSize, (size_t)n);
    }
    gapStart = pos;
    gapEnd = gapStart + gapSize;
}

bool EditBuffer::Reallocate(int32_t size) {
    char* fresh = static_cast<char*>(std::malloc((size_t)size));
    if (!fresh) return false;
    // GetText reads the old storage, so it must run before the free. size may not be below length;
    // if the allocation fails, the old buffer stays in use.
    GetText(fresh);
    std::free(buffer);
    buffer = fresh;
    capacity = size;
    gapStart = length;
    gapSize = capacity - length;
    gapEnd = capacity;
    return true;
}

bool EditBuffer::Grow(int32_t size) {
    if (!growable || !buffer) return false;
    if (size == 0) {
        // A capacity of 2^29 can still double; a larger one is refused so that the product stays
        // within 32 bits.
        if (capacity > (1 << 29)) {
            uiError("Buffer size at maximum in EditBuffer");
            return false;
        }
        size = capacity * 2;
    }
    if (size < length) return false;
    if (!Reallocate(size)) {
        uiError("Unable to extend buffer in EditBuffer");
        return false;
    }
    shrinkMargin = capacity / 8;
    return true;
}

bool EditBuffer::Insert(char c) {
    if (!buffer) return false;
    if (length >= capacity && !Grow(0)) return false;
    MoveGapTo(cursor);
    buffer[gapStart++] = c;
    --gapSize;
    gapEnd = gapStart + gapSize;
    ++length;
    ++cursor;
    return true;
}

bool EditBuffer::Delete(int32_t direction) {
    if (!buffer) return false;
    const int32_t before = length;
    // Direction 0 removes the character before the cursor, any other value the one after it. The
    // character isn't erased; the gap widens over it.
    if (direction == 0) {
        if (cursor <= 0) return false;
        MoveGapTo(cursor);
        --gapStart;
        --cursor;
    } else {
        if (cursor >= length) return false;
        MoveGapTo(cursor);
    }
    ++gapSize;
    gapEnd = gapStart + gapSize;
    --length;
    // The margin keeps typing and deleting around the half mark from reallocating each time:
    // capacity 256 with a margin of 32 shrinks to 128 when the length before the delete was 96 or
    // less.
    if (growable && capacity > initialCapacity && before + shrinkMargin - 1 < capacity / 2) {
        if (Reallocate(capacity / 2))
            shrinkMargin = capacity / 8;
        else
            uiError("Unable to shrink buffer in EditBuffer");
    }
    return true;
}

void EditBuffer::MoveCursor(int32_t direction, int32_t count) {
    SetCursor(direction == 0 ? cursor - count : cursor + count);
}

void EditBuffer::SetCursor(int32_t pos) {
    cursor = pos < 0 ? 0 : pos > length ? length : pos;
}

int32_t EditBuffer::GetText(char* out) const {
    if (!buffer || !out) return 0;
    // Joins the two parts on either side of the gap. No terminator is added, and out needs room
    // for length bytes.
    std::memcpy(out, buffer, (size_t)gapStart);
    std::memcpy(out + gapStart, buffer + gapStart + gapSize, (size_t)(length - gapStart));
    return length;
}
