// The directory tree: fixed directories and lasting entries set up by the service, and game
// listings that live for their lifetime, each bound to the address its datagrams came from.
#include "platform/lobby/service/service.h"

#include "platform/vexcore/vexcore.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <strings.h>

namespace lobbyd {
using namespace lobby;

// Holds the lobby's directory tree in memory and answers directory requests one datagram at a
// time. The tree is a flat map from full path to directory, and children are found by comparing
// path texts. handle() parses a request, drops expired listings and then reads, adds, refreshes or
// removes, turning a BadMessage into a refusal or silence. A directory must be set up with
// addDirectory before entries can go into it. All of this shares dirs_ under lock_; expireLocked,
// readLocked and upsert expect the lock to be held and must not take it again.
void logLine(const Log& log, const char* fmt, ...) {
    if (!log) return;
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    // Whatever a peer put into the line, it stays one line of UTF-8 without terminal controls
    // (its names came through logSafe already).
    char line[4 * sizeof buf + 1];
    vcEscapeText(line, sizeof line, buf, sizeof buf, VX_ESCAPE_LINE);
    log(line);
}

// Blanks are allowed only inside a name, and only when asked for: "Harlow Ridge" can pass, "
// Creston" cannot. Slashes, "." and ".." are refused so that a name stays a single step of a path.
bool nameOk(const std::string& s, size_t max, bool allowBlank) {
    if (s.empty() || s.size() > max) return false;
    if (s == "." || s == "..") return false;
    // Read as unsigned so that the bytes of UTF-8 letters, 0x80 and up, do not turn negative and
    // fail the control character test.
    for (unsigned char c : s) {
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\') return false;
        if (c == ' ' && !allowBlank) return false;
    }
    return s.front() != ' ' && s.back() != ' ';
}

namespace {
// "/a/b" gives "/a" and "/a" gives "/". The root gives an empty text instead of itself, or
// readLocked would list it as its own child.
std::string parentOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (path == "/" || slash == std::string::npos) return "";
    return slash == 0 ? "/" : path.substr(0, slash);
}
std::string leafOf(const std::string& path) {
    // Without a slash, rfind returns npos, and npos + 1 wraps to 0, so the whole text is the leaf.
    return path == "/" ? "/" : path.substr(path.rfind('/') + 1);
}
std::vector<DataObject> wanted(const std::vector<DataObject>& objs,
                               const std::vector<std::string>& types) {
    // No types asked for means all objects, not none. A type the entry lacks is passed over
    // without an error.
    if (types.empty()) return objs;
    std::vector<DataObject> out;
    for (const auto& o : objs)
        if (std::find(types.begin(), types.end(), o.type) != types.end()) out.push_back(o);
    return out;
}
// What an entry costs in a reply.
size_t entrySize(const DirEntry& e) {
    // Must match Writer::entry byte for byte, since the reply budget rests on it. Two 6-letter
    // names and an address cost 1 + 2 + 6 + 2 + 6 + 1 + 6 + 1 = 25; an object with a 3-letter type
    // and 4 bytes adds 2 + 3 + 2 + 4 = 11.
    size_t n = 1 + 2 + e.name.size() + 2 + e.displayName.size() + 1 + (e.hasAddress ? 6 : 0) + 1;
    for (const auto& o : e.objects) n += 2 + o.type.size() + 2 + o.bytes.size();
    return n;
}
// Carries the id of the request, by which the asker can match the answer to its question.
Bytes statusReply(uint32_t id, int32_t status) {
    Writer w({kSvcDirectory, kDirStatus, id});
    w.i32(status);
    return w.take();
}
} // namespace

Directory::Directory(const Config& cfg, Clock clock, Log log)
    : cfg_(cfg), clock_(std::move(clock)), log_(std::move(log)) {}

void Directory::addDirectory(const std::string& path, std::vector<DataObject> objects,
                             bool needsLogin, bool takesListings) {
    std::lock_guard<std::mutex> g(lock_);
    // Creates the directory or finds the one already there; a second call for the same path
    // replaces its objects and flags but keeps its entries.
    Dir& d = dirs_[path];
    d.self.isDirectory = true;
    d.self.name = leafOf(path);
    d.self.displayName = d.self.name;
    d.self.objects = std::move(objects);
    d.needsLogin = needsLogin;
    d.takesListings = takesListings;
}

int32_t Directory::addLasting(const std::string& path, const std::string& name,
                              const std::string& display, const ServerAddr& address) {
    std::lock_guard<std::mutex> g(lock_);
    auto it = dirs_.find(path);
    if (it == dirs_.end()) return OxloAPI::kNotFound;
    // Entries may share a name as long as their display names differ by more than letter case.
    for (const auto& s : it->second.services)
        if (s.entry.name == name && strcasecmp(s.entry.displayName.c_str(), display.c_str()) == 0)
            return OxloAPI::kDuplicateName;
    Service s;
    s.entry.name = name;
    s.entry.displayName = display;
    s.entry.hasAddress = true;
    s.entry.address = OxloAPI::NetAddress::from(address);
    s.lasting = true;
    it->second.services.push_back(std::move(s));
    logLine(log_, "directory: %s/%s \"%s\" at %s", path.c_str(), name.c_str(), display.c_str(),
            OxloAPI::AddrText(address).c_str());
    return OxloAPI::kOk;
}

void Directory::expireLocked(int64_t now) {
    for (auto& [path, d] : dirs_) {
        auto& v = d.services;
        for (auto it = v.begin(); it != v.end();) {
            // A listing is gone in the very second it expires. Lasting entries keep an expiry of
            // 0, so without the first test they would all be removed here.
            if (!it->lasting && it->expiry <= now) {
                logLine(log_, "directory: listing %s \"%s\" from %s expired", path.c_str(),
                        it->entry.displayName.c_str(), OxloAPI::AddrText(it->owner).c_str());
                // erase returns the entry that moved into this place; stepping on as well would
                // skip it.
                it = v.erase(it);
            } else {
                ++it;
            }
        }
    }
}

std::vector<DirEntry> Directory::readLocked(const std::string& path,
                                            const std::vector<std::string>& types, size_t budget) {
    std::vector<DirEntry> out;
    auto it = dirs_.find(path);
    if (it == dirs_.end()) return out;
    // Takes the entry by value, so cutting its objects down to the wanted types leaves the tree as
    // it is. The size is measured after that cut, so a narrow request fits more entries.
    auto take = [&](DirEntry e) {
        e.objects = wanted(e.objects, types);
        const size_t n = entrySize(e);
        if (n > budget) return false;
        budget -= n;
        out.push_back(std::move(e));
        return true;
    };
    take(it->second.self);
    // Looks through all paths for direct children: "/a/b" is listed under "/a", "/a/b/c" is not.
    // The first entry that does not fit ends the list, so directories come before services when
    // space is short.
    for (const auto& [p, d] : dirs_)
        if (parentOf(p) == path && !take(d.self)) return out;
    for (const auto& s : it->second.services)
        if (!take(s.entry)) return out;
    return out;
}

std::vector<DirEntry> Directory::read(const std::string& path,
                                      const std::vector<std::string>& types) {
    std::lock_guard<std::mutex> g(lock_);
    expireLocked(clock_());
    return readLocked(path, types, kMaxReplyDatagram);
}

size_t Directory::listingCount(const std::string& path) {
    std::lock_guard<std::mutex> g(lock_);
    expireLocked(clock_());
    auto it = dirs_.find(path);
    if (it == dirs_.end()) return 0;
    return static_cast<size_t>(std::count_if(it->second.services.begin(), it->second.services.end(),
                                             [](const Service& s) { return !s.lasting; }));
}

// Adds or refreshes a game listing. The caller holds lock_ and has dropped expired listings, so
// one that ran out cannot be refreshed, only added again.
int32_t Directory::upsert(uint8_t type, const ServiceRequest& req, const ServerAddr& from) {
    auto it = dirs_.find(req.path);
    // An unknown path and a directory closed to listings give the same answer.
    if (it == dirs_.end() || !it->second.takesListings) return OxloAPI::kNotFound;
    if (!nameOk(req.name, kMaxName, false) || !nameOk(req.displayName, kMaxName, true))
        return OxloAPI::kInvalidRequest;
    if (req.lifetime == 0) return OxloAPI::kInvalidRequest;
    auto& v = it->second.services;
    // A listing belongs to the address its datagrams come from; the address a datagram
    // claims is not taken.
    auto mine = std::find_if(v.begin(), v.end(), [&](const Service& s) {
        return !s.lasting && s.owner == from && s.entry.name == req.name;
    });
    // Capped at ten minutes: at clock 1000 a request for 3600 seconds expires at 1600, and one for
    // 120 at 1120.
    const int64_t expiry = clock_() + std::min<int64_t>(req.lifetime, 600);
    if (type == kDirModifyService) {
        if (mine == v.end()) return OxloAPI::kNotFound;
        mine->expiry = expiry;
        mine->entry.displayName = req.displayName;
        // Merges instead of replacing: a type already present gets new bytes, a new one is added
        // while there is room, and types the request leaves out stay as they were.
        for (const auto& o : req.objects) {
            auto have = std::find_if(mine->entry.objects.begin(), mine->entry.objects.end(),
                                     [&](const DataObject& x) { return x.type == o.type; });
            if (have != mine->entry.objects.end())
                have->bytes = o.bytes;
            else if (mine->entry.objects.size() < kMaxObjects)
                mine->entry.objects.push_back(o);
        }
        logLine(log_, "directory: listing %s \"%s\" from %s refreshed", req.path.c_str(),
                req.displayName.c_str(), OxloAPI::AddrText(from).c_str());
        return OxloAPI::kOk;
    }
    if (mine == v.end()) {
        // Only a new listing meets the limit; adding one's own again replaces it even when the
        // directory is full. The size includes lasting entries.
        if (v.size() >= cfg_.maxListings) return OxloAPI::kCannotCreate;
        v.push_back({});
        // Taken again because push_back may have moved the vector, which leaves the earlier
        // iterator invalid.
        mine = v.end() - 1;
    }
    mine->owner = from;
    mine->expiry = expiry;
    // Adding over an existing listing starts from an empty entry, so unlike a modify no old object
    // survives.
    mine->entry = {};
    mine->entry.name = req.name;
    mine->entry.displayName = req.displayName;
    mine->entry.hasAddress = true;
    mine->entry.address = OxloAPI::NetAddress::from(from);
    mine->entry.objects = req.objects;
    logLine(log_, "directory: listing %s \"%s\" from %s added for %u s", req.path.c_str(),
            req.displayName.c_str(), OxloAPI::AddrText(from).c_str(), req.lifetime);
    return OxloAPI::kOk;
}

Bytes Directory::handle(const uint8_t* data, size_t size, const ServerAddr& from,
                        const std::function<bool(const Bytes&, int32_t*)>& checkCert) {
    if (size > kMaxRequestDatagram) {
        logLine(log_, "directory: %zu-byte datagram from %s refused", size,
                OxloAPI::AddrText(from).c_str());
        return {};
    }
    // Kept outside the try block so that the refusal below can carry it; it stays 0 when the
    // header itself was rejected.
    uint32_t id = 0;
    try {
        Reader r(data, size);
        id = r.header().requestId;
        if (r.header().service != kSvcDirectory) return {};
        // Held until the reply is built, also while checkCert runs, so that callback must not call
        // back into this Directory. When a BadMessage is thrown, the lock is released before the
        // catch block runs.
        std::lock_guard<std::mutex> g(lock_);
        expireLocked(clock_());
        switch (r.header().type) {
        case kDirGetEntity: {
            r.u32(); // flags: every read answers the same way
            const std::string path = r.str(kMaxPath);
            const size_t n = r.u8();
            if (n > kMaxObjects) throw BadMessage("too many types");
            std::vector<std::string> types;
            for (size_t i = 0; i < n; ++i) types.push_back(r.str(kMaxType));
            const Bytes cert = r.blob(kMaxCertificate);
            r.end();
            auto it = dirs_.find(path);
            if (it == dirs_.end()) return statusReply(id, OxloAPI::kNotFound);
            // A certificate that was sent is checked even where none is needed, so an expired one
            // is refused on an open directory too. Where a login is needed, an empty one gives
            // kNotAllowed.
            if (!cert.empty() || it->second.needsLogin) {
                int32_t code = OxloAPI::kNotAllowed;
                if (cert.empty() || !checkCert(cert, &code)) {
                    logLine(log_, "directory: read of %s from %s refused (%d)", path.c_str(),
                            OxloAPI::AddrText(from).c_str(), code);
                    return statusReply(id, code);
                }
            }
            Writer w({kSvcDirectory, kDirMulti, id});
            w.i32(OxloAPI::kOk);
            // Leaves room for what precedes the entries: 8 bytes of header, 4 of status and 2 of
            // count make 14, within the 16 set aside.
            const auto entries = readLocked(path, types, kMaxReplyDatagram - 16);
            w.u16(static_cast<uint16_t>(entries.size()));
            for (const auto& e : entries) w.entry(e);
            return w.take();
        }
        case kDirAddService:
        case kDirModifyService: {
            const ServiceRequest req = readServiceRequest(r);
            return statusReply(id, upsert(r.header().type, req, from));
        }
        case kDirRemoveEntity: {
            const std::string path = r.str(kMaxPath);
            const std::string name = r.str(kMaxName);
            r.end();
            auto it = dirs_.find(path);
            if (it == dirs_.end()) return statusReply(id, OxloAPI::kNotFound);
            auto& v = it->second.services;
            // Matches only a game listing added from this same address; somebody else's, or a
            // lasting entry, is reported as not found.
            auto mine = std::find_if(v.begin(), v.end(), [&](const Service& s) {
                return !s.lasting && s.owner == from && s.entry.name == name;
            });
            if (mine == v.end()) return statusReply(id, OxloAPI::kNotFound);
            // Logged before the erase, after which mine no longer points at the removed listing.
            logLine(log_, "directory: listing %s \"%s\" from %s removed", path.c_str(),
                    mine->entry.displayName.c_str(), OxloAPI::AddrText(from).c_str());
            v.erase(mine);
            return statusReply(id, OxloAPI::kOk);
        }
        default: return statusReply(id, OxloAPI::kInvalidRequest);
        }
    } catch (const BadMessage& e) {
        logLine(log_, "directory: bad datagram from %s: %s", OxloAPI::AddrText(from).c_str(),
                e.what());
        // Only a datagram whose header was whole learns that it was refused.
        return size >= kHeaderSize && data[0] == OxloMsg::kMagic && data[1] == kSvcDirectory
                   ? statusReply(id, OxloAPI::kInvalidRequest)
                   : Bytes{};
    }
}

} // namespace lobbyd
