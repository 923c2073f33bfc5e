// The wire codec shared by the kit and its service, and the game's directory datagrams.
#include "platform/lobby/lobby_local.h"

namespace lobby {

// Turns lobby messages into bytes and back: integers go least significant byte first, texts and
// blobs as a 16-bit length and then the data, and one over its limit throws BadMessage on either
// side. A Writer starts with the eight header bytes and appends through chained calls; a Reader
// checks the header when built and then moves a cursor forward, so fields must be read in the
// order they were written. The OxloMsg functions build directory requests on top of this, and
// ParseSmallReply takes the replies apart. A Reader works on the caller's buffer, which must
// outlive it.
Writer::Writer(const Header& h) {
    b_.reserve(64);
    u8(OxloMsg::kMagic).u8(h.service).u8(h.type).u8(1).u32(h.requestId);
}
Writer& Writer::u8(uint8_t v) {
    b_.push_back(v);
    return *this;
}
Writer& Writer::u16(uint16_t v) {
    // 0x1234 goes out as 34 12, whatever the byte order of the machine.
    b_.push_back(static_cast<uint8_t>(v));
    b_.push_back(static_cast<uint8_t>(v >> 8));
    return *this;
}
Writer& Writer::u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) b_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
}
Writer& Writer::i64(int64_t v) {
    // Shifting an unsigned copy is well defined for negative values: -1 leaves as eight 0xFF
    // bytes, and the cast in Reader::i64 restores it.
    const auto u = static_cast<uint64_t>(v);
    for (int i = 0; i < 8; ++i) b_.push_back(static_cast<uint8_t>(u >> (8 * i)));
    return *this;
}
Writer& Writer::raw(const void* p, size_t n) {
    const auto* c = static_cast<const uint8_t*>(p);
    b_.insert(b_.end(), c, c + n);
    return *this;
}
Writer& Writer::str(const std::string& s, size_t max) {
    // Tested before the cast below, which would turn a length of 65,536 into 0 and leave the text
    // to be read as later fields. A limit passed in must itself fit 16 bits.
    if (s.size() > max) throw BadMessage("text too long");
    u16(static_cast<uint16_t>(s.size()));
    return raw(s.data(), s.size());
}
Writer& Writer::blob(const Bytes& b, size_t max) {
    if (b.size() > max) throw BadMessage("data too long");
    u16(static_cast<uint16_t>(b.size()));
    return raw(b.data(), b.size());
}
Writer& Writer::u16str(const std::u16string& s, size_t max) {
    if (s.size() > max) throw BadMessage("text too long");
    // The length counts 16-bit units, not bytes: a text of three units takes 2 + 6 = 8 bytes.
    u16(static_cast<uint16_t>(s.size()));
    for (char16_t c : s) u16(static_cast<uint16_t>(c));
    return *this;
}
Writer& Writer::objects(const std::vector<DataObject>& objs) {
    if (objs.size() > kMaxObjects) throw BadMessage("too many data objects");
    u8(static_cast<uint8_t>(objs.size()));
    for (const auto& o : objs) str(o.type, kMaxType).blob(o.bytes, kMaxObject);
    return *this;
}
Writer& Writer::entry(const DirEntry& e) {
    // Kind 1 is a directory and 2 is anything else; Reader::entry refuses other values.
    u8(e.isDirectory ? 1 : 2).str(e.name, kMaxName).str(e.displayName, kMaxName);
    u8(e.hasAddress ? 1 : 0);
    // The six address bytes follow only a flag of 1, so the reader must look at the flag before it
    // knows where the objects begin.
    if (e.hasAddress) raw(e.address.bytes, 6);
    return objects(e.objects);
}

Reader::Reader(const uint8_t* p, size_t n) : p_(p), n_(n) {
    // Comes first because the next lines index up to p[3].
    if (!p || n < kHeaderSize) throw BadMessage("short message");
    if (p[0] != OxloMsg::kMagic || p[3] != 1) throw BadMessage("not a lobby message");
    h_.service = p[1];
    h_.type = p[2];
    // The first four bytes were taken by index, so the cursor starts behind them; reading the
    // request id moves it to 8, where the body begins.
    at_ = 4;
    h_.requestId = u32();
}
uint8_t Reader::u8() {
    if (left() < 1) throw BadMessage("message cut short");
    return p_[at_++];
}
uint16_t Reader::u16() {
    if (left() < 2) throw BadMessage("message cut short");
    const uint16_t v = static_cast<uint16_t>(p_[at_] | (p_[at_ + 1] << 8));
    at_ += 2;
    return v;
}
uint32_t Reader::u32() {
    if (left() < 4) throw BadMessage("message cut short");
    uint32_t v = 0;
    // Widened before the shift: a byte of 0x80 or more moved up by 24 would not fit a signed int.
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(p_[at_ + i]) << (8 * i);
    at_ += 4;
    return v;
}
int64_t Reader::i64() {
    if (left() < 8) throw BadMessage("message cut short");
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(p_[at_ + i]) << (8 * i);
    at_ += 8;
    return static_cast<int64_t>(v);
}
void Reader::raw(void* out, size_t n) {
    // Throws before anything is copied, so a short message leaves the output untouched; the caller
    // provides room for n bytes.
    if (left() < n) throw BadMessage("message cut short");
    std::memcpy(out, p_ + at_, n);
    at_ += n;
}
std::string Reader::str(size_t max) {
    const size_t n = u16();
    if (n > max) throw BadMessage("text too long");
    if (left() < n) throw BadMessage("message cut short");
    std::string s(reinterpret_cast<const char*>(p_ + at_), n);
    at_ += n;
    // A text with a zero byte inside would end early wherever it is used through c_str(), as the
    // directory's log lines do, and two different names could then look the same.
    if (s.find('\0') != std::string::npos) throw BadMessage("text holds a zero byte");
    return s;
}
Bytes Reader::blob(size_t max) {
    const size_t n = u16();
    if (n > max) throw BadMessage("data too long");
    if (left() < n) throw BadMessage("message cut short");
    Bytes b(p_ + at_, p_ + at_ + n);
    at_ += n;
    return b;
}
std::u16string Reader::u16str(size_t max) {
    const size_t n = u16();
    if (n > max) throw BadMessage("text too long");
    // n counts units, so twice as many bytes must be there. Testing the whole text first means
    // nothing is reserved for a length the message does not hold.
    if (left() < 2 * n) throw BadMessage("message cut short");
    std::u16string s;
    s.reserve(n);
    for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char16_t>(u16()));
    return s;
}
std::vector<DataObject> Reader::objects() {
    const size_t n = u8();
    if (n > kMaxObjects) throw BadMessage("too many data objects");
    // The count was checked first, so a message cannot make this allocate more than kMaxObjects
    // elements.
    std::vector<DataObject> objs(n);
    for (auto& o : objs) {
        o.type = str(kMaxType);
        o.bytes = blob(kMaxObject);
    }
    return objs;
}
DirEntry Reader::entry() {
    DirEntry e;
    const uint8_t kind = u8();
    if (kind != 1 && kind != 2) throw BadMessage("bad entry kind");
    e.isDirectory = kind == 1;
    e.name = str(kMaxName);
    e.displayName = str(kMaxName);
    const uint8_t has = u8();
    if (has > 1) throw BadMessage("bad address flag");
    e.hasAddress = has == 1;
    if (e.hasAddress) raw(e.address.bytes, 6);
    e.objects = objects();
    return e;
}
// Called after the last field: bytes left over mean that sender and reader disagree on the layout,
// so the message is refused rather than half understood.
void Reader::end() const {
    if (at_ != n_) throw BadMessage("trailing bytes");
}

// Reads the fields in the order serviceRequest writes them. The address has no flag here, so its
// six bytes are present in each request.
ServiceRequest readServiceRequest(Reader& r) {
    ServiceRequest s;
    s.flags = r.u32();
    s.path = r.str(kMaxPath);
    s.name = r.str(kMaxName);
    s.displayName = r.str(kMaxName);
    r.raw(s.address.bytes, 6);
    s.lifetime = r.u16();
    s.objects = r.objects();
    r.end();
    return s;
}

} // namespace lobby

namespace OxloMsg {
using namespace lobby;

namespace {
Bytes serviceRequest(uint8_t type, uint32_t id, uint32_t flags, const std::string& path,
                     const std::string& name, const std::string& display,
                     const OxloAPI::NetAddress& addr, uint16_t lifetime,
                     const std::vector<OxloAPI::DataObject>& objects) {
    Writer w({kSvcDirectory, type, id});
    w.u32(flags).str(path, kMaxPath).str(name, kMaxName).str(display, kMaxName);
    w.raw(addr.bytes, 6).u16(lifetime).objects(objects);
    // Each field can keep to its own limit while the sum does not, and Directory::handle drops a
    // longer datagram without an answer.
    if (w.size() > kMaxRequestDatagram) throw BadMessage("request too long");
    return w.take();
}
} // namespace

Bytes SMsgDirG2GetEntity(uint32_t id, uint32_t flags, const std::string& path,
                         const std::vector<std::string>& types) {
    if (types.size() > kMaxObjects) throw BadMessage("too many data object types");
    Writer w({kSvcDirectory, kDirGetEntity, id});
    w.u32(flags).str(path, kMaxPath).u8(static_cast<uint8_t>(types.size()));
    for (const auto& t : types) w.str(t, kMaxType);
    // The certificate field must be there even when empty, since the directory reads it before
    // end(). It costs two zero length bytes, and a directory that needs a login answers such a
    // read with kNotAllowed.
    w.blob({}, kMaxCertificate);
    return w.take();
}
Bytes SMsgDirG2AddService(uint32_t id, uint32_t flags, const std::string& path,
                          const std::string& name, const std::string& display,
                          const OxloAPI::NetAddress& addr, uint16_t lifetime,
                          const std::vector<OxloAPI::DataObject>& objects) {
    return serviceRequest(kDirAddService, id, flags, path, name, display, addr, lifetime, objects);
}
Bytes SMsgDirG2ModifyService(uint32_t id, uint32_t flags, const std::string& path,
                             const std::string& name, const std::string& display,
                             const OxloAPI::NetAddress& addr, uint16_t lifetime,
                             const std::vector<OxloAPI::DataObject>& objects) {
    return serviceRequest(kDirModifyService, id, flags, path, name, display, addr, lifetime,
                          objects);
}
// Carries no address: the directory finds the listing by name and by where the datagram came from,
// so this must be sent from the socket that added it.
Bytes SMsgDirG2RemoveEntity(uint32_t id, const std::string& path, const std::string& name) {
    Writer w({kSvcDirectory, kDirRemoveEntity, id});
    w.str(path, kMaxPath).str(name, kMaxName);
    return w.take();
}

SmallReply ParseSmallReply(const uint8_t* data, size_t size) {
    if (size > kMaxReplyDatagram) throw BadMessage("reply too long");
    Reader r(data, size);
    SmallReply s;
    s.serviceType = r.header().service;
    s.messageType = r.header().type;
    s.requestId = r.header().requestId;
    if (s.messageType != kDirStatus && s.messageType != kDirMulti) throw BadMessage("not a reply");
    s.status = r.i32();
    if (s.messageType == kDirMulti) {
        // The smallest entry is kind, two empty texts, address flag and object count: 1 + 2 + 2 +
        // 1 + 1 = 7. With 20 bytes left, a count of 2 passes and 3 is refused before any memory is
        // reserved.
        const size_t n = r.u16();
        // Every entry takes at least 7 bytes: refuse a count the datagram cannot hold.
        if (n > r.left() / 7) throw BadMessage("entry count past the end");
        s.entries.reserve(n);
        for (size_t i = 0; i < n; ++i) s.entries.push_back(r.entry());
    }
    r.end();
    return s;
}

} // namespace OxloMsg
