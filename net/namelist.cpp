// The muzzle, buddy and invite lists: user names in lower case, sorted and without
// duplicates, so that a lookup can be a binary search whatever the file held.
#include "net/host_local.h"
#include "net/net.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <mutex>

#include "platform/vexcore/vexcore.h"

// Keeps three lists of names and their files. Lookups, additions and removals use binary search,
// so names must stay lower case, sorted and unique; loading sets up that order and adding
// preserves it. One lock guards the lists, while file work and visits run on private copies. A
// custom file name must be set before the load that is to use it, and while one is set that list's
// save does nothing.
NameList g_muzzleList, g_buddyList, g_inviteList;

namespace {

enum { NAME_MAX = 254 };

// Recursive because nameListToggle holds it while calling nameListRemove and nameListAdd, which
// lock it again. An ordinary mutex would hang there.
std::recursive_mutex s_lock;
// An empty string stands for the default file. Any other content also turns off saving for that
// list.
char s_muzzleFile[64], s_inviteFile[64];

// Names are cut to 254 characters, so two that differ only after that count as the same. A null
// name gives an empty string.
std::string lowered(const char* name) {
    char buffer[NAME_MAX + 1];
    nameLower(name, buffer, sizeof buffer);
    return buffer;
}

// The order of steps matters: unique only drops equal neighbours, so lowering and sorting come
// first. "Bob", "al", "bob" becomes "al", "bob", "bob" and then "al", "bob".
void normalise(NameList& list) {
    for (std::string& n : list.names)
        for (char& c : n) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    std::sort(list.names.begin(), list.names.end());
    list.names.erase(std::unique(list.names.begin(), list.names.end()), list.names.end());
}

// The callback nameListSave hands to libfileSave. It writes one name to a line and reports false
// at the first write that fails.
bool writeNames(file_tag* f, void* context) {
    const NameList& list = *static_cast<const NameList*>(context);
    for (const std::string& n : list.names) {
        const std::string line = n + "\n";
        if (!libfileWrite(f, line.data(), static_cast<uint32_t>(line.size()))) return false;
    }
    return true;
}

} // namespace

// For callers that need several steps to see the same lists. The thread that locked must unlock,
// once for each lock.
void nameListsLock(void) {
    s_lock.lock();
}
void nameListsUnlock(void) {
    s_lock.unlock();
}

void nameLower(const char* name, char* buffer, size_t size) {
    if (!buffer || !size) return;
    size_t n = 0;
    // Stops one short of the size to leave room for the zero: "Bob" into 3 bytes gives "bo".
    for (; name && name[n] && n < size - 1; ++n)
        buffer[n] = static_cast<char>(tolower(static_cast<unsigned char>(name[n])));
    buffer[n] = 0;
}

void nameListAdd(NameList& list, const char* name) {
    std::lock_guard<std::recursive_mutex> g(s_lock);
    const std::string n = lowered(name);
    if (n.empty()) return;
    // Finds the first name not less than n, which is both where a duplicate would be and where a
    // new name belongs. Inserting there keeps the list sorted without another sort.
    auto at = std::lower_bound(list.names.begin(), list.names.end(), n);
    if (at == list.names.end() || *at != n) list.names.insert(at, n);
}

bool nameListContains(const NameList& list, const char* name) {
    std::lock_guard<std::recursive_mutex> g(s_lock);
    const std::string n = lowered(name);
    return std::binary_search(list.names.begin(), list.names.end(), n);
}

bool nameListRemove(NameList& list, const char* name) {
    std::lock_guard<std::recursive_mutex> g(s_lock);
    // Only "ALL" in capitals empties the list. The search below then finds nothing, so the call
    // returns false although names were removed.
    if (name && strcmp(name, "ALL") == 0) list.names.clear();
    const std::string n = lowered(name);
    auto at = std::lower_bound(list.names.begin(), list.names.end(), n);
    if (at == list.names.end() || *at != n) return false;
    list.names.erase(at);
    return true;
}

// Reads from the current library folder; a line longer than a name gives several names.
bool nameListLoad(const char* file, NameList& list) {
    // The file is read into a local list without the lock, so other threads can go on using the
    // old names meanwhile.
    NameList loaded;
    file_tag* f = nullptr;
    const bool opened = file && vxIsPlainName(file) && libfileOpenRead(&f, file);
    if (opened) {
        std::string line;
        char chunk[512];
        uint32_t got = 0;
        auto flush = [&]() {
            // Drops the carriage return of a line ended by both characters. Blank lines add no
            // name.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty()) loaded.names.push_back(line);
            line.clear();
        };
        // `line` lives outside this loop because a name may begin in one 512-byte chunk and end in
        // the next.
        while (libfileReadAtMost(&got, f, chunk, sizeof chunk) && got) {
            for (uint32_t i = 0; i < got; ++i) {
                if (chunk[i] == '\n') {
                    flush();
                } else {
                    line += chunk[i];
                    // A line of 300 characters becomes names of 254 and 46. If a line is exactly
                    // 254 long, its newline then finds nothing left to add.
                    if (line.size() == NAME_MAX) flush();
                }
            }
            // Tested once per chunk, so the list can end slightly above this number.
            if (loaded.names.size() > 100000) break; // a list of people, not a dump
        }
        // Takes the last line when the file does not end in a newline.
        flush();
        libfileClose(f);
        normalise(loaded);
    }
    std::lock_guard<std::recursive_mutex> g(s_lock);
    // This runs even if the file could not be opened: the list is then emptied and false returned.
    // The old names are freed with `loaded`, after the lock is released.
    list.names.swap(loaded.names);
    return opened;
}

bool nameListSave(const char* file, const NameList& list) {
    if (!file || !vxIsPlainName(file)) return false;
    NameList copy;
    // Writing from a copy means this function does not hold the lock during the file work.
    nameListCopy(list, copy);
    return libfileSave(file, writeNames, &copy, false);
}

void nameListCopy(const NameList& list, NameList& copy) {
    std::lock_guard<std::recursive_mutex> g(s_lock);
    if (&list != &copy) copy.names = list.names;
}

void muzzleAdd(const char* name) {
    nameListAdd(g_muzzleList, name);
}
bool muzzleContains(const char* name) {
    return nameListContains(g_muzzleList, name);
}
bool muzzleRemove(const char* name) {
    return nameListRemove(g_muzzleList, name);
}
void buddyAdd(const char* name) {
    nameListAdd(g_buddyList, name);
}
bool buddyContains(const char* name) {
    return nameListContains(g_buddyList, name);
}
bool buddyRemove(const char* name) {
    return nameListRemove(g_buddyList, name);
}
void inviteAdd(const char* name) {
    nameListAdd(g_inviteList, name);
}
bool inviteContains(const char* name) {
    return nameListContains(g_inviteList, name);
}
bool inviteRemove(const char* name) {
    return nameListRemove(g_inviteList, name);
}

bool muzzleListLoad(void) {
    return nameListLoad(s_muzzleFile[0] ? s_muzzleFile : "muzzle.lst", g_muzzleList);
}
bool inviteListLoad(void) {
    return nameListLoad(s_inviteFile[0] ? s_inviteFile : "invite.lst", g_inviteList);
}
bool buddyListLoad(void) {
    return nameListLoad("buddy.lst", g_buddyList);
}
// A list read from a custom file is the host's given list: it is not written back.
bool muzzleListSave(void) {
    return !s_muzzleFile[0] && nameListSave("muzzle.lst", g_muzzleList);
}
bool inviteListSave(void) {
    return !s_inviteFile[0] && nameListSave("invite.lst", g_inviteList);
}
// The buddy list is the player's own whatever the host's invite file is.
bool buddyListSave(void) {
    return nameListSave("buddy.lst", g_buddyList);
}
void muzzleListCopy(NameList& copy) {
    nameListCopy(g_muzzleList, copy);
}
void inviteListCopy(NameList& copy) {
    nameListCopy(g_inviteList, copy);
}
void buddyListCopy(NameList& copy) {
    nameListCopy(g_buddyList, copy);
}

// Only stores the name, cut to 63 characters; the list changes at the next load. Null or an empty
// name goes back to the default file.
void oxloSetMuzzleFile(const char* name) {
    snprintf(s_muzzleFile, sizeof s_muzzleFile, "%s", name ? name : "");
}
void oxloSetInviteFile(const char* name) {
    snprintf(s_inviteFile, sizeof s_inviteFile, "%s", name ? name : "");
}

namespace {
NameList* listOf(int32_t list) {
    switch (list) {
    case NAME_LIST_INVITE: return &g_inviteList;
    case NAME_LIST_BUDDY: return &g_buddyList;
    case NAME_LIST_MUZZLE: return &g_muzzleList;
    default: return nullptr;
    }
}
} // namespace

void nameListVisit(int32_t list, NetNameVisitor visit, void* data) {
    NameList* l = listOf(list);
    if (!l || !visit) return;
    NameList copy;
    // The visitor runs over a copy, so it may add or remove names without upsetting the loop. The
    // text it is given lasts only for that call.
    nameListCopy(*l, copy);
    for (const auto& n : copy.names) visit(n.c_str(), data);
}

bool nameListToggle(int32_t list, const char* name) {
    NameList* l = listOf(list);
    if (!l || !name || !*name) return false;
    // "ALL" would empty the list: a user of that name is taken by the lower-case name.
    const std::string low = lowered(name);
    // Held across both steps so that no other thread can change the list between the failed
    // removal and the addition.
    std::lock_guard<std::recursive_mutex> g(s_lock);
    // A successful removal means the name was on the list, so false says it is now off. True says
    // it was added.
    if (nameListRemove(*l, low.c_str())) return false;
    nameListAdd(*l, low.c_str());
    return true;
}
