/*
 * Writes a small nested chunk file, parses it back, and then feeds the parser damaged copies of
 * the same bytes. The handlers append what they receive to the Seen object passed through the ctx
 * pointer, so one ordered event list covers the outer container and the nested COBJ. The fixture
 * owns a single file handle and works on s.car in the home folder; a test has to write or rewrite
 * that file before opening it.
 */
#include "vexcore_fixture.h"

#include <vector>

namespace {

constexpr uint32_t kCar = VIFF_ID('C', 'A', 'R', ' ');
constexpr uint32_t kInfo = VIFF_ID('I', 'N', 'F', 'O');
constexpr uint32_t kCobj = VIFF_ID('C', 'O', 'B', 'J');
constexpr uint32_t kMip = VIFF_ID('M', 'I', 'P', ' ');
constexpr uint32_t kJunk = VIFF_ID('J', 'U', 'N', 'K');

struct Seen {
    std::vector<std::string> events;
};

// The parser calls a handler with the file still at the chunk's header, so the header is read
// again here and must agree with the id and size passed in. After that the file stands at the
// payload.
bool onInfo(void* ctx, uint32_t id, uint32_t, int32_t size, file_tag* f) {
    uint32_t rid, word;
    int32_t rsize;
    if (!viffReadChunkHeader(&rid, &word, &rsize, f) || rid != id || rsize != size) return false;
    std::string data(size, '\0');
    if (!libfileReadExact(f, data.data(), size)) return false;
    static_cast<Seen*>(ctx)->events.push_back("INFO:" + data);
    return true;
}

bool onMip(void* ctx, uint32_t, uint32_t word, int32_t size, file_tag*) {
    static_cast<Seen*>(ctx)->events.push_back("MIP:" + std::to_string(size) + "/" +
                                              std::to_string(word));
    return true; // reads nothing: the parser must still find the next chunk
}

bool onCobj(void* ctx, uint32_t, uint32_t, int32_t, file_tag* f) {
    static const viffParseEntry inner[] = {{kMip, onMip}};
    static_cast<Seen*>(ctx)->events.push_back("COBJ");
    // COBJ's header is left unread because viffParseContainer starts from it, just as it does for
    // the outer CAR.
    return viffParseContainer(ctx, inner, 1, f);
}

bool failing(void*, uint32_t, uint32_t, int32_t, file_tag*) {
    return false;
}

const viffParseEntry kList[] = {{kInfo, onInfo}, {kCobj, onCobj}};

} // namespace

class Viff : public HomeFolder {
protected:
    file_tag* f = nullptr;

    void SetUp() override {
        HomeFolder::SetUp();
        ASSERT_TRUE(libfileChDir(homedir));
    }
    void TearDown() override {
        // Closes a file left open by a failed assertion or by a test that ends with it open. Code
        // that closes f itself must set it to null, or it would be closed twice here.
        if (f) libfileClose(f);
        HomeFolder::TearDown();
    }

    // CAR { INFO "abc", JUNK "zz", COBJ { MIP(word 7) "12345" }, INFO "d" }
    void writeSample() {
        ASSERT_TRUE(libfileCreate(&f, "s.car"));
        viffChunk car, cobj;
        ASSERT_TRUE(viffStartChunk(f, &car, kCar, 0));
        ASSERT_TRUE(viffWriteChunk(f, kInfo, 0, 3, "abc"));
        ASSERT_TRUE(viffWriteChunk(f, kJunk, 0, 2, "zz"));
        ASSERT_TRUE(viffStartChunk(f, &cobj, kCobj, 0));
        ASSERT_TRUE(viffWriteChunk(f, kMip, 7, 5, "12345"));
        // The inner chunk has to end first: the INFO that follows belongs to CAR, not to COBJ.
        ASSERT_TRUE(viffEndChunk(f, &cobj));
        ASSERT_TRUE(viffWriteChunk(f, kInfo, 0, 1, "d"));
        ASSERT_TRUE(viffEndChunk(f, &car));
        libfileClose(f);
        f = nullptr;
    }

    std::string bytes() {
        std::ifstream in(home / "s.car", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void rewrite(const std::string& b) { put("s.car", b); }
};

TEST_F(Viff, HeaderLayoutIsIdThenLittleEndianWordAndSize) {
    writeSample();
    std::string b = bytes();
    // A chunk is a 12-byte header plus its payload, with no padding after odd sizes: 12 + 15 + 14
    // + 29 + 13 = 83 bytes.
    ASSERT_EQ(b.size(), 12u + (12 + 3) + (12 + 2) + (12 + 12 + 5) + (12 + 1));
    EXPECT_EQ(b.substr(0, 4), "CAR ");
    EXPECT_EQ(b.substr(4, 4), std::string(4, '\0'));
    EXPECT_EQ(b.substr(8, 4), std::string("\x47\0\0\0", 4)); // 71 bytes of children
    EXPECT_EQ(b.substr(12, 4), "INFO");
}

TEST_F(Viff, RoundTripWithNestingSkipsUnlistedChunks) {
    writeSample();
    ASSERT_TRUE(libfileOpenRead(&f, "s.car"));
    uint32_t id, word;
    int32_t size;
    ASSERT_TRUE(viffPeekChunkHeader(&id, &word, &size, f));
    EXPECT_EQ(id, kCar);
    EXPECT_EQ(libfileGetCurrentPosition(f), 0);
    Seen seen;
    ASSERT_TRUE(viffParseContainer(&seen, kList, 2, f));
    EXPECT_EQ(seen.events, (std::vector<std::string>{"INFO:abc", "COBJ", "MIP:5/7", "INFO:d"}));
    EXPECT_EQ(libfileGetCurrentPosition(f), libfileSize(f));
}

TEST_F(Viff, DamagedContainersAreRefused) {
    writeSample();
    const std::string good = bytes();
    struct Case {
        const char* what;
        std::string data;
    } cases[] = {
        {"file cut inside the container", good.substr(0, good.size() - 1)},
        {"file cut inside a header", good.substr(0, 6)},
        {"child runs past the container",
         [&] {
             std::string b = good;
             b[12 + 8] = 100; // INFO claims 100 bytes
             return b;
         }()},
        {"negative child size",
         [&] {
             std::string b = good;
             // Byte 11 of the header is the top byte of the little-endian size, so 0x80 turns 3
             // into 0x80000003, a negative int32_t.
             b[12 + 11] = char(0x80);
             return b;
         }()},
        {"container size past the file",
         [&] {
             std::string b = good;
             // The size becomes 127, but 71 bytes follow the header.
             b[8] = char(0x7F);
             return b;
         }()},
        {"trailing bytes too short for a header",
         [&] {
             std::string b = good.substr(0, good.size()) + "xyz";
             // The size grows from 71 to 74 along with the file, so the container still fits and
             // the three leftover bytes are the sole damage.
             b[8] = char(b[8] + 3);
             return b;
         }()},
    };
    for (const Case& c : cases) {
        rewrite(c.data);
        ASSERT_TRUE(libfileOpenRead(&f, "s.car"));
        Seen seen;
        EXPECT_FALSE(viffParseContainer(&seen, kList, 2, f)) << c.what;
        libfileClose(f);
        f = nullptr;
    }
}

TEST_F(Viff, AFailingHandlerFailsTheParse) {
    writeSample();
    ASSERT_TRUE(libfileOpenRead(&f, "s.car"));
    const viffParseEntry list[] = {{kInfo, failing}};
    EXPECT_FALSE(viffParseContainer(nullptr, list, 1, f));
}

TEST_F(Viff, ReadHeaderFailsAtTheEndAndStaysPut) {
    rewrite("CAR \0\0");
    ASSERT_TRUE(libfileOpenRead(&f, "s.car"));
    uint32_t id, word;
    int32_t size;
    EXPECT_FALSE(viffReadChunkHeader(&id, &word, &size, f));
    EXPECT_EQ(libfileGetCurrentPosition(f), 0);
    EXPECT_FALSE(viffPeekChunkHeader(&id, &word, &size, f));
}
