// The boards, start-up and selection, the output window and its buffers, the buffer swap
// with gamma, the statistics and the recording mode.
#include "platform/glide/fx_local.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace fx {

// Runs a board's life on one process-wide state object that the functions here share. The order is
// configure, init, select, open a window, draw and swap, and each of select and open fails when
// the step before it is missing. Drawing goes to the back buffer through backTarget, which may
// record it into a softgpu frame instead of writing pixels at once. Code that reads, shows or
// frees pixels or texture memory therefore flushes that frame first. A swap presents the back
// buffer and moves the front and back indices on; closing frees the buffers.
Machine& machine() {
    static Machine* m = new Machine; // lives to the end of the process
    return *m;
}

// Callers mostly record before they check their arguments, so refused calls appear in the list
// too. Text beyond 255 characters is cut, and the vertices are copied, so the caller's array may
// go afterwards.
void record(const FxVertex* vertices, int32_t count, const char* format, ...) {
    Machine& m = machine();
    if (!m.recording) return;
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    FxCall call;
    call.text = text;
    if (vertices && count > 0) call.vertices.assign(vertices, vertices + count);
    m.calls.push_back(std::move(call));
}

const char* name(FxFunc f) {
    static const char* const names[] = {"zero",
                                        "local",
                                        "localAlpha",
                                        "scaleOther",
                                        "scaleOtherAddLocal",
                                        "scaleOtherAddLocalAlpha",
                                        "scaleOtherMinusLocal",
                                        "scaleOtherMinusLocalAddLocal"};
    // A value past the end of the table reads as its first name.
    return names[size_t(f) < std::size(names) ? size_t(f) : 0];
}
const char* name(FxFactor f) {
    static const char* const names[] = {"zero",
                                        "local",
                                        "otherAlpha",
                                        "localAlpha",
                                        "textureAlpha",
                                        "one",
                                        "oneMinusLocal",
                                        "oneMinusOtherAlpha",
                                        "oneMinusLocalAlpha",
                                        "oneMinusTextureAlpha"};
    return names[size_t(f) < std::size(names) ? size_t(f) : 0];
}
const char* name(FxLocal l) {
    return l == FxLocal::Constant ? "constant" : "iterated";
}
const char* name(FxOther o) {
    return o == FxOther::Texture ? "texture" : o == FxOther::Constant ? "constant" : "iterated";
}
const char* name(FxBlend b) {
    static const char* const names[] = {"zero", "one", "srcAlpha", "oneMinusSrcAlpha"};
    return names[size_t(b) < std::size(names) ? size_t(b) : 0];
}

void flushDrawing(void) {
    Machine& m = machine();
    if (m.frame) sgFrameFlush(m.frame);
}

// Finishes recorded drawing first, so the caller sees every triangle drawn so far. Null means no
// open window or no aux buffer. The pointer dies with the window, and after a swap it no longer
// matches the same FxBuffer name.
uint16_t* bufferPixels(FxBuffer buffer) {
    Machine& m = machine();
    if (!m.open) return nullptr;
    flushDrawing();
    switch (buffer) {
    case FxBuffer::Front: return m.colour[m.front].data();
    case FxBuffer::Back: return m.colour[m.back].data();
    case FxBuffer::Aux: return m.aux.empty() ? nullptr : m.aux.data();
    }
    return nullptr;
}

bool backTarget(SgTarget* out) {
    Machine& m = machine();
    if (!m.open) return false;
    SgTarget t;
    t.pixels = m.colour[m.back].data();
    t.width = m.width;
    t.height = m.height;
    t.stride = FX_LFB_STRIDE;
    t.format = SgFormat::Rgb565;
    if (m.locks > 0) {
        // Someone holds the pixels: what is drawn now lands now.
        flushDrawing();
        *out = t;
    } else {
        // The frame is begun again when the back buffer's address changes, as it does after a
        // swap. Otherwise the target kept in m.framed is reused from call to call.
        if (m.framedOn != t.pixels) {
            if (!m.frame) {
                m.frame = sgFrameCreate();
                // Most fringes of a scene's polygons lie under the polygons drawn after them.
                sgFrameCullFringes(m.frame, true);
            }
            m.framed = sgFrameBegin(m.frame, t);
            m.framedOn = t.pixels;
        }
        *out = m.framed;
    }
    // Set on the caller's copy, so a clip changed between two draws takes effect without beginning
    // the frame again.
    out->clip = m.clip;
    return true;
}

namespace {

const FxBoardInfo* selectedBoard() {
    const Machine& m = machine();
    if (!m.initialised || m.selected < 0 || m.selected >= int32_t(m.boards.size())) return nullptr;
    return &m.boards[size_t(m.selected)];
}

// The clip is taken from the current width and height, so fxWinOpen must store the new size before
// it calls this.
void resetPipeline() {
    Machine& m = machine();
    m.colourCombine = Combine{};
    m.alphaCombine = Combine{};
    m.blend[0] = m.blend[2] = FxBlend::One;
    m.blend[1] = m.blend[3] = FxBlend::Zero;
    m.constant = 0;
    m.cull = FxCull::Disable;
    m.clip = {0, 0, m.width, m.height};
    m.gamma = 1.0f;
    for (int i = 0; i < 256; ++i) m.gammaTable[i] = uint8_t(i);
    m.locks = 0;
}

// Texture memory keeps its contents for the life of the selection.
void selectUnits(const FxBoardInfo& board) {
    Machine& m = machine();
    // Recorded triangles may still sample the texture memory replaced below.
    flushDrawing();
    // At least one unit exists whatever the board states; units past the count keep empty memory.
    m.unitCount = std::clamp(board.textureUnits, 1, int32_t(FX_MAX_UNITS));
    const int32_t kb = std::clamp(board.textureKB, 64, 16384);
    for (int32_t i = 0; i < FX_MAX_UNITS; ++i) {
        Unit& u = m.units[i];
        u = Unit{};
        if (i < m.unitCount) u.memory.assign(size_t(kb) << 10, 0);
    }
}

// Counted in 64 bits: 4 MB gives 4,194,304 bytes, an SLI pair twice that, and a negative size
// nothing.
int64_t frameBufferBytes(const FxBoardInfo& board) {
    return (int64_t(std::max(board.frameBufferMB, 0)) << 20) * (board.sli ? 2 : 1);
}

} // namespace

} // namespace fx

using namespace fx;

void fxConfigure(const std::vector<FxBoardInfo>& boards) {
    Machine& m = machine();
    // The selection is an index into the old list, so it is dropped before the list changes;
    // fxInit and fxSelect are needed again.
    fxShutdown();
    m.boards.assign(boards.begin(),
                    boards.begin() + std::min<ptrdiff_t>(ptrdiff_t(boards.size()), FX_MAX_BOARDS));
}

int32_t fxQueryBoards(void) {
    return int32_t(machine().boards.size());
}

bool fxQueryHardware(FxHardware* out) {
    // Needs no fxInit, just a configured list, which fxConfigure cuts to FX_MAX_BOARDS.
    const Machine& m = machine();
    if (!out || m.boards.empty()) return false;
    *out = FxHardware{};
    out->boardCount = int32_t(m.boards.size());
    for (size_t i = 0; i < m.boards.size(); ++i) out->boards[i] = m.boards[i];
    return true;
}

void fxInit(void) {
    Machine& m = machine();
    record(nullptr, 0, "init");
    if (m.initialised) return;
    m.initialised = true;
    m.selected = -1;
    resetPipeline();
    sgSetWorkers(0); // softgpu's default, which SORVIK_SOFTGPU_WORKERS sets
}

void fxShutdown(void) {
    Machine& m = machine();
    record(nullptr, 0, "shutdown");
    fxWinClose();
    m.initialised = false;
    m.selected = -1;
    m.unitCount = 0;
    // fxWinClose returns early without an open window, so this flush covers that case before the
    // units are cleared.
    flushDrawing();
    for (Unit& u : m.units) u = Unit{};
}

bool fxSelect(int32_t board) {
    Machine& m = machine();
    record(nullptr, 0, "select %d", board);
    if (!m.initialised || board < 0 || board >= int32_t(m.boards.size())) return false;
    // Choosing the current board again keeps its window, textures and pipeline state; another
    // board loses all three.
    if (m.selected == board) return true;
    fxWinClose();
    m.selected = board;
    selectUnits(m.boards[size_t(board)]);
    resetPipeline();
    return true;
}

bool fxWinOpen(OsWindow* window, FxResolution resolution, FxRefresh, FxColorFormat format,
               FxOrigin origin, int32_t colourBuffers, int32_t auxBuffers) {
    Machine& m = machine();
    // A resolution other than the two tested below opens as 800x600.
    int32_t w = 800, h = 600;
    if (resolution == FxResolution::R640x480) w = 640, h = 480;
    if (resolution == FxResolution::R1024x768) w = 1024, h = 768;
    record(nullptr, 0, "winOpen %dx%d buffers %d aux %d", w, h, colourBuffers, auxBuffers);
    const FxBoardInfo* board = selectedBoard();
    // Refusals come before any state is changed, so an already open window carries on untouched.
    if (!board || m.open || format != FxColorFormat::Argb || origin != FxOrigin::UpperLeft ||
        colourBuffers < 2 || colourBuffers > 3 || auxBuffers < 0 || auxBuffers > 1)
        return false;
    // Every buffer is a whole screen of 16-bit pixels in frame-buffer memory.
    const int64_t need = int64_t(colourBuffers + auxBuffers) * w * h * 2;
    // Three colour buffers at 1024x768 need 4,718,592 bytes: too much for 4 MB, but within an SLI
    // pair of such boards.
    if (need > frameBufferBytes(*board)) return false;
    if (!window) window = osGetFocus();
    m.window = window;
    m.width = w;
    m.height = h;
    m.colourBuffers = colourBuffers;
    // Rows are FX_LFB_STRIDE bytes apart at every resolution, so pixels are indexed by the stride,
    // not the width.
    const size_t words = size_t(FX_LFB_STRIDE / 2) * size_t(h);
    // Swapping with an empty vector gives the storage back, which clear() would not do.
    for (int32_t i = 0; i < 3; ++i) {
        if (i < colourBuffers)
            m.colour[i].assign(words, 0);
        else
            std::vector<uint16_t>().swap(m.colour[i]);
    }
    if (auxBuffers)
        m.aux.assign(words, 0xFFFF);
    else
        std::vector<uint16_t>().swap(m.aux);
    m.front = 0;
    m.back = 1;
    m.open = true;
    resetPipeline();
    return true;
}

void fxWinClose(void) {
    Machine& m = machine();
    if (!m.open) return;
    record(nullptr, 0, "winClose");
    // Must come while the pixel vectors still exist, since recorded triangles write into them.
    flushDrawing();
    // A later window's buffer could get the same address, and backTarget would then take the old
    // frame as already begun for it.
    m.framedOn = nullptr;
    m.open = false;
    m.window = nullptr;
    m.width = m.height = 0;
    for (auto& c : m.colour) std::vector<uint16_t>().swap(c);
    std::vector<uint16_t>().swap(m.aux);
    m.locks = 0;
}

bool fxWinIsOpen(void) {
    return machine().open;
}

int32_t fxScreenWidth(void) {
    return machine().width;
}

int32_t fxScreenHeight(void) {
    return machine().height;
}

void fxBufferSwap(int32_t interval) {
    Machine& m = machine();
    record(nullptr, 0, "bufferSwap %d", interval);
    if (!m.open) return;
    flushDrawing();
    ++m.stats.bufferSwaps;
    const uint16_t* shown = m.colour[m.back].data();
    std::vector<uint16_t> corrected;
    // Correction goes into a copy, so the buffer keeps its uncorrected pixels.
    if (m.gamma != 1.0f) {
        // Each channel through the table, widened to 8 bits and cut back.
        corrected.resize(size_t(FX_LFB_STRIDE / 2) * size_t(m.height));
        for (size_t i = 0; i < corrected.size(); ++i) {
            const uint32_t p = shown[i];
            // The top bits are repeated below to widen a channel, so 31 becomes 255 and 16 becomes
            // 132. At gamma 2 the table turns 132 into 183, which is cut back to 22.
            const uint32_t r = m.gammaTable[(p >> 11) << 3 | (p >> 13)];
            const uint32_t g = m.gammaTable[((p >> 5) & 63) << 2 | ((p >> 9) & 3)];
            const uint32_t b = m.gammaTable[(p & 31) << 3 | ((p >> 2) & 7)];
            corrected[i] = uint16_t((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
        }
        shown = corrected.data();
    }
    // The window may have been destroyed since it was opened; the buffers still move on.
    if (m.window && osIsWindow(m.window))
        osPresent(m.window, shown, m.width, m.height, FX_LFB_STRIDE, OS_PIXELS_RGB565);
    // The buffer shown becomes the front buffer; the oldest one is drawn next.
    m.front = m.back;
    // With three buffers the back index runs 1, 2, 0; with two it alternates. The new back buffer
    // still holds its old picture.
    m.back = (m.back + 1) % m.colourBuffers;
}

void fxGammaCorrectionValue(float gamma) {
    Machine& m = machine();
    record(nullptr, 0, "gamma %.2f", double(gamma));
    // Written as a negated test so that NaN is refused along with zero and negatives; the former
    // table then stays.
    if (!(gamma > 0.0f) || gamma > 20.0f) return;
    m.gamma = gamma;
    for (int i = 0; i < 256; ++i) {
        // Adding 0.5 makes the cast round: at gamma 2, entry 64 is 127.75 before it and is stored
        // as 128.
        const double v = std::pow(i / 255.0, 1.0 / double(gamma)) * 255.0 + 0.5;
        m.gammaTable[i] = uint8_t(std::clamp(v, 0.0, 255.0));
    }
}

void fxPerfStatsGet(FxPerfStats* out) {
    if (out) *out = machine().stats;
}

void fxPerfStatsReset(void) {
    machine().stats = FxPerfStats{};
}

void fxRecord(bool on) {
    Machine& m = machine();
    m.recording = on;
    // Starting clears the list, even if recording was already on; stopping keeps it for reading.
    if (on) m.calls.clear();
}

// This is the live list, not a copy: later recorded calls add to it and may move its elements.
const std::vector<FxCall>& fxRecorded(void) {
    return machine().calls;
}

std::vector<std::string> fxRecordedTexts(const char* prefix) {
    std::vector<std::string> out;
    // A null prefix has length 0 and so matches every call; "win" picks both winOpen and winClose.
    const size_t n = prefix ? std::strlen(prefix) : 0;
    for (const FxCall& c : machine().calls)
        if (c.text.compare(0, n, prefix ? prefix : "") == 0) out.push_back(c.text);
    return out;
}

uint16_t fxPixel(FxBuffer buffer, int32_t x, int32_t y) {
    const Machine& m = machine();
    const uint16_t* p = bufferPixels(buffer);
    // Columns from the width up to the stride are refused as well. The 0 returned here cannot be
    // told from a pixel that holds 0.
    if (!p || x < 0 || y < 0 || x >= m.width || y >= m.height) return 0;
    return p[size_t(y) * (FX_LFB_STRIDE / 2) + size_t(x)];
}
