// The muzzle, invite and buddy lists: lower-case names kept sorted, one name a line in their
// files; and the host's login filter over them.
#include "net/net_local.h"
#include "net/oxlo_local.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <strings.h>

namespace {
std::vector<std::string> g_lists[3];
std::set<std::string> g_verified;
// Changed since loaded: only such lists are written back.
bool g_dirty[3];

std::string lower(const char* name) {
    std::string s(name, strnlen(name, 254));
    for (auto& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}
bool lessNoCase(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}
} // namespace

std::recursive_mutex& oxloLobbyLock(void) {
    static std::recursive_mutex m;
    return m;
}

void nameListAdd(NameListId list, const char* name) {
    if (!name || !*name) return;
    std::lock_guard<std::recursive_mutex> g(oxloLobbyLock());
    auto& v = g_lists[list];
    v.push_back(lower(name));
    g_dirty[list] = true;
    std::sort(v.begin(), v.end(), lessNoCase);
    v.erase(std::unique(v.begin(), v.end(),
                        [](const std::string& a, const std::string& b) {
                            return strcasecmp(a.c_str(), b.c_str()) == 0;
                        }),
            v.end());
}

bool nameListContains(NameListId list, const char* name) {
    if (!name) return false;
    std::lock_guard<std::recursive_mutex> g(oxloLobbyLock());
    const auto& v = g_lists[list];
    // Names read from a file stay as they were until the next addition sorts them.
    const std::string n = lower(name);
    return std::any_of(v.begin(), v.end(),
                       [&](const std::string& x) { return strcasecmp(x.c_str(), n.c_str()) == 0; });
}

bool nameListRemove(NameListId list, const char* name) {
    if (!name) return false;
    std::lock_guard<std::recursive_mutex> g(oxloLobbyLock());
    auto& v = g_lists[list];
    if (strcmp(name, "ALL") == 0) {
        g_dirty[list] = g_dirty[list] || !v.empty();
        v.clear();
    }
    const auto it = std::find(v.begin(), v.end(), lower(name));
    if (it == v.end()) return false;
    v.erase(it);
    g_dirty[list] = true;
    return true;
}

bool nameListLoad(NameListId list, const char* path) {
    std::vector<std::string> names;
    FILE* f = fopen(path, "rb");
    if (f) {
        char line[255];
        while (fgets(line, sizeof line, f)) {
            line[strcspn(line, "\r\n")] = '\0';
            if (*line) names.emplace_back(line);
        }
        fclose(f);
    }
    std::lock_guard<std::recursive_mutex> g(oxloLobbyLock());
    g_lists[list] = std::move(names);
    g_dirty[list] = false;
    return f != nullptr;
}

bool nameListChanged(NameListId list) {
    std::lock_guard<std::recursive_mutex> g(oxloLobbyLock());
    return g_dirty[list];
}

bool nameListSave(NameListId list, const char* path) {
    const std::vector<std::string> names = nameListCopy(list);
    const std::string tmp = std::string(path) + ".tmp";
    FILE* f = fopen(tmp.c_str(), "wb");
    if (!f) return false;
    bool ok = true;
    for (const auto& n : names) ok = ok && fprintf(f, "%s\n", n.c_str()) > 0;
    ok = fclose(f) == 0 && ok;
    if (!ok || rename(tmp.c_str(), path) != 0) {
        remove(tmp.c_str());
        return false;
    }
    std::lock_guard<std::recursive_mutex> g(oxloLobbyLock());
    g_dirty[list] = false;
    return true;
}

std::vector<std::string> nameListCopy(NameListId list) {
    std::lock_guard<std::recursive_mutex> g(oxloLobbyLock());
    return g_lists[list];
}

void oxloSetVerifiedUser(const char* name, bool verified) {
    std::lock_guard<std::recursive_mutex> g(oxloLobbyLock());
    if (verified)
        g_verified.insert(lower(name));
    else
        g_verified.erase(lower(name));
}

int32_t oxloUserFilter(const char* user) {
    if (!user) return 0;
    // The name in a login is only what the peer says: cut it to the login field's size.
    char name[32];
    snprintf(name, sizeof name, "%s", user);
    std::lock_guard<std::recursive_mutex> g(oxloLobbyLock());
    if (nameListContains(NAMES_MUZZLE, name)) return 1;
    // The invite list lets a user past the host's password only when the lobby service
    // vouched for who the user is; a bare name in a login proves nothing.
    if (nameListContains(NAMES_INVITE, name) && g_verified.count(lower(name))) return 2;
    return 0;
}
