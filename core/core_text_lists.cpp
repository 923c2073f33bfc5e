// The string pool and the sorted string list. Both carve their texts out of 250-byte blocks
// chained newest first.
#include "core/core_text.h"

#include <stdlib.h>
#include <string.h>

namespace {

// Takes size bytes at the given alignment from the front block of chain, putting a new
// block in front when the front one has too little left. Null when malloc fails.
char* blockTake(MemBlock** chain, size_t size, size_t align) {
    MemBlock* b = *chain;
    size_t at = b ? (b->used + align - 1) / align * align : 0;
    if (!b || at + size > MEMLIST_BLOCK_STORAGE) {
        b = static_cast<MemBlock*>(malloc(sizeof(MemBlock)));
        if (!b) return nullptr;
        b->next = *chain;
        b->used = 0;
        *chain = b;
        at = 0;
    }
    b->used = at + size;
    return b->data + at;
}

void blocksFree(MemBlock* b) {
    while (b) {
        MemBlock* next = b->next;
        free(b);
        b = next;
    }
}

} // namespace

void nodeListInit(MemList* pool) {
    pool->first = nullptr;
}

void nodeListFree(MemList* pool) {
    blocksFree(pool->first);
    pool->first = nullptr;
}

char* memlistAlloc(const char* text, MemList* pool) {
    size_t size = strlen(text) + 1;
    if (size > MEMLIST_BLOCK_STORAGE) {
        _Error("Text too long in memlistAlloc\n");
        return nullptr;
    }
    char* copy = blockTake(&pool->first, size, 1);
    if (!copy) {
        _Error("Out of memory in memlistAlloc");
        return nullptr;
    }
    memcpy(copy, text, size);
    return copy;
}

void stringlistInit(StringList* list) {
    list->first = nullptr;
    list->count = 0;
    list->blocks = nullptr;
}

int stringlistAddItem(StringList* list, const char* text) {
    size_t length = strlen(text);
    size_t size = sizeof(StringListItem) + length + 1;
    if (size > MEMLIST_BLOCK_STORAGE) {
        _Error("Text too long in stringlistAddItem\n");
        return 0;
    }
    char* at = blockTake(&list->blocks, size, alignof(StringListItem));
    if (!at) {
        _Error("Out of memory in memlistAlloc");
        _Error("Out of memory in stringlistAddItem");
        return 0;
    }
    StringListItem* item = reinterpret_cast<StringListItem*>(at);
    memcpy(at + sizeof(StringListItem), text, length + 1);
    // strcmp compares bytes as unsigned values; equal texts stay in insertion order.
    StringListItem** link = &list->first;
    while (*link && strcmp(stringlistItemText(*link), text) <= 0) link = &(*link)->next;
    item->next = *link;
    *link = item;
    return ++list->count;
}

void stringlistFree(StringList* list) {
    blocksFree(list->blocks);
    stringlistInit(list);
}

int stringlistFromFiles(StringList* list, const char* pattern) {
    stringlistInit(list);
    char name[VX_MAX_PATH];
    for (bool found = libfileFindFirst(name, pattern); found; found = libfileFindNext(name)) {
        name[VX_MAX_PATH - 1] = 0;
        if (char* dot = strchr(name, '.')) *dot = 0;
        stringlistAddItem(list, name);
    }
    return list->count;
}

int stringlistFind(const StringList* list, const char* text) {
    int index = 0;
    for (const StringListItem* item = list->first; item; item = item->next, ++index) {
        int order = strcmp(stringlistItemText(item), text);
        if (order == 0) return index;
        if (order > 0) break;
    }
    return -1;
}
