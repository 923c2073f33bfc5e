// Rectangles and the fixed-size object pool.
#include "ui/ui_local.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

// Supplies in-place rectangle clipping and union, and a pool that hands out equal-sized elements
// from one block. Free elements are chained through their own first word, so Take and GiveBack
// need no search. Clipping rectangles that do not meet leaves x0 above x1 or y0 above y1.
void Rect::ClipTo(const Rect& o) {
    x0 = std::max(x0, o.x0);
    y0 = std::max(y0, o.y0);
    x1 = std::min(x1, o.x1);
    y1 = std::min(y1, o.y1);
}

void Rect::Unite(const Rect& o) {
    x0 = std::min(x0, o.x0);
    y0 = std::min(y0, o.y0);
    x1 = std::max(x1, o.x1);
    y1 = std::max(y1, o.y1);
}

ObjectPool::ObjectPool(int32_t count, size_t elementSize) {
    // Each free element holds the free-list link in its first word.
    size_ = std::max(elementSize, sizeof(void*));
    // Rounds up to the strictest alignment: where that is 16, an element of 20 bytes takes 32.
    size_ = (size_ + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
    count_ = count > 0 ? count : 0;
    if (count_ == 0) return;
    block_ = static_cast<unsigned char*>(std::calloc((size_t)count_, size_));
    if (!block_) {
        uiError("Unable to allocate memory for pool");
        return;
    }
    // Filling the list from the back makes Take hand out elements in address order.
    for (int32_t i = count_ - 1; i >= 0; --i) GiveBack(block_ + (size_t)i * size_);
}

ObjectPool::~ObjectPool() {
    std::free(block_);
}

// Returns null when the pool is empty. The element's first word still holds the old link, so the
// user must initialise it.
void* ObjectPool::Take() {
    void* e = free_;
    if (e) free_ = *static_cast<void**>(e);
    return e;
}

void ObjectPool::GiveBack(void* element) {
    if (!element) return;
    *static_cast<void**>(element) = free_;
    free_ = element;
}

// A pointer into the middle of an element is refused, because its distance from the block start is
// not a multiple of size_.
bool ObjectPool::Owns(const void* element) const {
    auto p = static_cast<const unsigned char*>(element);
    return block_ && p >= block_ && p < block_ + (size_t)count_ * size_ &&
           (size_t)(p - block_) % size_ == 0;
}
