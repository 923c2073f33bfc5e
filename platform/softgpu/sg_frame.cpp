// Frames: draws recorded through a framed target and replayed per horizontal band of the
// frame's memory on the worker threads. A band replays every draw that may touch its rows, in
// order, clipped to its rows; each row belongs to one band, so no two threads write one pixel
// and every pixel sees the draws in the order they were made.
#include "platform/softgpu/sg_pace.h"
#include "platform/softgpu/softgpu_local.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

namespace sg {
namespace {

enum class Op : uint8_t { Triangle, Fan, Line, StepLine, Fill, Span };

struct Cmd {
    Op op;
    uint8_t flags;         // anti-aliased edges, line mode or blend
    uint32_t target;       // index into the placed targets
    int32_t y0, y1;        // rows of the frame the draw may touch
    uint32_t state;        // index into the states
    uint32_t first, count; // vertices or colours
    int32_t i[4];          // rectangle, stepped line ends, or span position
    float f[4];            // sub-pixel line ends
    uint32_t value;        // pixel value or colour; a fan's first y range
};

// A target of a draw and the frame row of its first row.
struct Placed {
    SgTarget target;
    int32_t row;
};

// Bands a frame is cut into: enough for the threads to even out uneven work (and a thread the
// system has put aside), few enough that a triangle is set up for few of them. The cut follows
// the draws' estimated cost, so that a band of the cars ahead is as much work as one of sky.
constexpr int kBandsPerWorker = 6, kMinBandRows = 4, kMinThreadedRows = 32;
constexpr int kMaxBands = kSgMaxWorkers * kBandsPerWorker;

// Drawing worth handing to the helper threads while the frame is still being recorded: the
// estimated cost of flat-filling the frame this many times. A clear alone is not worth their
// wake-ups.
constexpr double kEarlyScreens = 1;

// Batches of a frame that may be recorded and replayed at once: one recorded, the others
// published to the bands.
constexpr int kRing = 16;

} // namespace

// Draws recorded and not yet replayed: a frame records into one batch while the helper threads
// may still be replaying those before.
struct Batch {
    std::vector<Cmd> cmds;
    std::vector<Placed> targets;
    std::vector<SgState> states;
    std::vector<SgVertex> vertices;
    std::vector<uint32_t> colors;
    std::vector<const SgTexture*> textures;
    // Whether the last of the targets is the frame's checked target (SgFrame::checkedTarget).
    bool lastChecked = false;
    int64_t rows = 0;   // summed over the draws
    double cost = 0;    // estimated, summed over the draws
    double earlyAt = 0; // cost from which it is tried on the helpers, beyond kEarlyScreens'

    // The triangles recorded, each with a set-up slot for the replay, and the y ranges of the
    // fans' triangles (a fan's from its command's value on; a lone triangle's are its rows).
    uint32_t triangles = 0;
    uint32_t aaTriangles = 0; // triangles with fringes
    SetupSlots setups;
    std::vector<TriRows> triRows;

    // The draws' estimated cost per frame row, as differences: row y's is the sum up to y.
    std::vector<float> rowCost;
    int32_t height = 0; // of the replay under way
    // The bands of the replay under way: band b holds rows [bandTop[b], bandTop[b + 1]), and
    // rowBand[y] is the band of row y.
    std::vector<int32_t> bandTop;
    std::vector<uint16_t> rowBand;
    uintptr_t base = 0; // the frame's memory and its stride, for FringeCull
    int32_t stride = 0;
    // The commands of each band of the replay under way, in order: band b's are
    // bandCmds[bandFirst[b] .. bandFirst[b + 1]). Empty for a replay of one band.
    std::vector<uint32_t> bandFirst, bandCmds, bandNext, bandRange;
    SetupSlot* slots = nullptr; // of the replay under way; null: one band, none shared
};

// A frame's batches replayed band by band while the frame is recorded: the batches are
// published in order, each band replays them in that order on whichever thread takes it, and
// no band waits for another, so a band can go on with the next batch while others are still on
// the one before. Every batch of a stream is cut into the same bands.
struct Stream {
    Batch* ring[kRing] = {};
    std::atomic<uint32_t> published{0}; // batches published
    int bands = 0, threads = 0;         // and the threads it was begun for
    std::vector<int32_t> bandTop;
    std::vector<uint16_t> rowBand;
    struct alignas(64) Band {
        std::atomic<uint32_t> done{0}; // batches this band has replayed
        std::atomic<bool> busy{false}; // a thread is replaying it
        std::atomic<int64_t> ns{0};    // the time its replays took
    };
    Band band[kMaxBands];
    // Bumped at each publish and at the close; sleepers wait on it.
    std::atomic<uint32_t> signal{0};
    std::atomic<int> sleepers{0};
    std::atomic<bool> closed{false};
    // When the last batch was published, and the time between publishes (ns, steady clock):
    // whether the next is worth looking for before sleeping.
    std::atomic<int64_t> publishedAt{0}, publishGap{INT64_MAX};
    // Bumped when a band is let go; the recording thread, waiting for bands held by others,
    // watches it (asleep on it when `awaited`).
    std::atomic<uint32_t> progress{0};
    std::atomic<bool> awaited{false};
};

} // namespace sg

struct SgFrame {
    // The memory recorded on.
    uintptr_t base = 0;
    int32_t stride = 0, height = 0;
    double pixels = 0; // width x height
    SgFormat format = SgFormat::Rgb565;
    bool open = false;
    uintptr_t placedAt = 0, placedRows = 0; // the pixels placed last, and their row
    // The target a triangle call came through last, placed in the frame with a drawable box.
    bool checked = false;
    SgTarget checkedTarget;
    int32_t checkedRow = 0;
    SgRect checkedBox{};

    sg::Batch batches[sg::kRing];
    sg::Batch* rec = &batches[0]; // the batch recorded into
    // With `streaming`, the batches published so far go to the helpers band by band; batch k is
    // batches[k % kRing], and the one recorded into is batch stream.published.
    bool streaming = false;
    uint32_t publishedHere = 0; // the recording thread's count of them
    sg::Stream stream;
    // The last flush's estimated cost per row (as differences), and the cut it gives, for the
    // next stream's bands: frames follow each other closely.
    std::vector<float> profile;
    std::vector<float> rowScratch;
    bool measured = false; // the stream's bands were timed since the profile was last kept
    std::vector<int32_t> cutTop;
    std::vector<uint16_t> cutBand;
    int32_t cutHeight = 0;
    int cutWant = 0;
    // The thread that recorded what the frame holds; no one when it holds nothing.
    std::atomic<std::thread::id> owner{};
    bool holding = false;
    sg::FramePace pace;       // with the default worker count: at once or in bands
    bool cullFringes = false; // sgFrameCullFringes
    bool single = false;      // recorded where it would draw at once: replayed on one thread
};

namespace sg {

std::atomic<int> g_replayThreads{0};

namespace {

std::mutex g_framesLock;
std::vector<SgFrame*> g_frames; // every frame, for the texture flushes
std::atomic<int> g_holding{0};  // frames holding recorded draws

// The frame row of the target's first row, when the target lies in the frame's memory with its
// layout; false otherwise.
bool place(SgFrame& f, const SgTarget& t, int32_t& row) {
    if (!f.open || t.format != f.format || t.stride != f.stride) return false;
    uintptr_t p = reinterpret_cast<uintptr_t>(t.pixels);
    if (p < f.base) return false;
    // Draws come through few targets, mostly one after the other through the same.
    if (p != f.placedAt) {
        f.placedAt = p;
        f.placedRows = (p - f.base) / static_cast<uintptr_t>(f.stride);
    }
    const uintptr_t rows = f.placedRows;
    if (rows > static_cast<uintptr_t>(f.height) || static_cast<int64_t>(rows) + t.height > f.height)
        return false;
    row = static_cast<int32_t>(rows);
    return true;
}

SgTarget unframed(const SgTarget& t) {
    SgTarget u = t;
    u.frame = nullptr;
    return u;
}

// Rows [y0, y1) of the target's clip box, from real rows [lo, hi).
void rowsOf(const SgRect& box, double lo, double hi, int32_t& y0, int32_t& y1) {
    lo = std::clamp(std::floor(lo), -1.0, static_cast<double>(box.y1));
    hi = std::clamp(std::ceil(hi), -1.0, static_cast<double>(box.y1));
    y0 = std::max(box.y0, static_cast<int32_t>(lo));
    y1 = std::min(box.y1, static_cast<int32_t>(hi));
}

// Starts a command on the frame, in place at the end of the batch: the target placed, the rows
// in frame rows. Null when the draw touches none of the target's rows. commit() ends it.
// `checked`: the target is the frame's checked target.
Cmd* begin(SgFrame& f, const SgTarget& t, int32_t row, int32_t y0, int32_t y1, Op op,
           bool checked = false) {
    if (y0 >= y1) return nullptr;
    Batch& b = *f.rec;
    std::vector<Placed>& targets = b.targets;
    if (!(checked && b.lastChecked) && (targets.empty() || !sameTarget(targets.back().target, t)))
        targets.push_back({unframed(t), row});
    b.lastChecked = checked;
    Cmd& c = b.cmds.emplace_back();
    c.op = op;
    c.y0 = y0 + row;
    c.y1 = y1 + row;
    c.target = static_cast<uint32_t>(targets.size() - 1);
    return &c;
}

void replayEarly(SgFrame& f);

// Ends the command begun last, whose drawing costs about `cost` (pixels of flat fill).
void commit(SgFrame& f, float cost) {
    if (!f.holding) {
        f.holding = true;
        f.owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
        g_holding.fetch_add(1, std::memory_order_relaxed);
    }
    Batch& b = *f.rec;
    const Cmd& c = b.cmds.back();
    const int32_t rows = c.y1 - c.y0;
    b.rows += rows;
    // Spread evenly over the draw's rows.
    if (b.rowCost.size() != static_cast<size_t>(f.height) + 1)
        b.rowCost.assign(static_cast<size_t>(f.height) + 1, 0.0f);
    const float perRow = cost / static_cast<float>(rows);
    b.rowCost[static_cast<size_t>(c.y0)] += perRow;
    b.rowCost[static_cast<size_t>(c.y1)] -= perRow;
    b.cost += cost;
    if (b.cost >= std::max(b.earlyAt, kEarlyScreens * f.pixels)) replayEarly(f);
}

// The state's index, `same` when it is the one recorded last.
uint32_t stateIndex(SgFrame& f, const SgState& st, bool same) {
    Batch& b = *f.rec;
    if (!same) {
        b.states.push_back(st);
        if (st.texture && (b.textures.empty() || b.textures.back() != st.texture))
            b.textures.push_back(st.texture);
    }
    return static_cast<uint32_t>(b.states.size() - 1);
}

// What a draw costs besides its pixels (the set-up, each row's start), in pixels of flat fill.
constexpr float kDrawCost = 64, kRowCost = 8;

// The estimated cost of `count` - 2 triangles of `area` pixels over `rows` rows of a box `width`
// wide: their area (at most the box's part) by what a pixel of the state costs against flat
// fill.
float trianglesCost(const SgState& st, float area, int count, int32_t rows, int32_t width) {
    const float pixels = std::min(static_cast<float>(rows) * width, area); // not NaN either
    float weight = st.shade == SgShade::Gouraud ? 1.5f : 1.0f;
    if (st.texture) weight += st.filter == SgFilter::Bilinear ? 3.0f : 2.0f;
    if (st.blend == SgBlend::SrcAlpha) weight += 1.0f;
    return pixels * weight + kRowCost * rows + kDrawCost * (count - 2);
}

// ceil(v) for v in [-1, 2^31).
inline int32_t ceilSmall(double v) {
    const int32_t i = static_cast<int32_t>(v);
    return i + (static_cast<double>(i) < v);
}

bool recordTriangles(const SgTarget& t, const SgState& st, const SgVertex* v, int count, Op op,
                     unsigned aa) {
    SgFrame& f = *t.frame;
    // Most calls come through the target of the call before, placed and checked then.
    if (!f.checked || !sameTarget(f.checkedTarget, t)) {
        int32_t row;
        if (!place(f, t, row)) {
            sgFrameFlush(&f);
            SgTarget u = unframed(t);
            return op == Op::Fan ? drawFan(u, nullptr, st, v, count)
                                 : drawTriangle(u, nullptr, st, v[0], v[1], v[2], aa);
        }
        SgRect box;
        if (t.format == SgFormat::Index8 || !clipBox(t, box)) return false;
        f.checked = true;
        f.checkedTarget = t;
        f.rec->lastChecked = false;
        f.checkedRow = row;
        f.checkedBox = box;
    }
    const int32_t row = f.checkedRow;
    const SgRect box = f.checkedBox;
    // The state as recorded last was found drawable then, and its texture has not changed
    // since: a change flushes the frame, which forgets its states.
    Batch& b = *f.rec;
    const bool known = !b.states.empty() && sameState(b.states.back(), st);
    const bool textured = st.texture != nullptr;
    // The vertices checked, their rows, and the area (that of the polygon, for the band cut's
    // estimates only), in one pass. A value less itself is 0 when finite and NaN when not, so
    // the vertices are finite when the sum of those differences is 0 (as vertexFinite finds
    // them, without a test for each value).
    float lo = v[0].y, hi = v[0].y, area = 0, inf = 0;
    bool rhwAbove = true;
    for (int i = 0; i < count; ++i) {
        inf += (v[i].x - v[i].x) + (v[i].y - v[i].y);
        lo = std::min(lo, v[i].y);
        hi = std::max(hi, v[i].y);
        if (i >= 2)
            area += (v[i - 1].x - v[0].x) * (v[i].y - v[0].y) -
                    (v[i].x - v[0].x) * (v[i - 1].y - v[0].y);
    }
    if (textured)
        for (int i = 0; i < count; ++i) {
            inf += (v[i].rhw - v[i].rhw) + (v[i].u - v[i].u) + (v[i].v - v[i].v);
            rhwAbove &= v[i].rhw > 0;
        }
    if (!(inf == 0) || !rhwAbove || (textured && !known && !textureDrawable(*st.texture)))
        return false;
    // Rows whose centres the triangles may hold: positions snap by up to 1/32 pixel, and a
    // fringe lies up to a pixel outside. The bounds are held to [-1, box.y1] before they are
    // rounded up, which rounds them as if after.
    const double margin = 1.0 / 16 + (aa ? 1 : 0), last = box.y1;
    const int32_t y0 =
        std::max(box.y0, ceilSmall(std::clamp(static_cast<double>(lo) - 0.5 - margin, -1.0, last)));
    const int32_t y1 =
        std::min(box.y1, ceilSmall(std::clamp(static_cast<double>(hi) - 0.5 + margin, -1.0, last)));
    Cmd* c = begin(f, t, row, y0, y1, op, true);
    if (!c) return true;
    c->flags = static_cast<uint8_t>(aa & 7);
    c->state = stateIndex(f, st, known);
    c->first = static_cast<uint32_t>(b.vertices.size());
    c->count = static_cast<uint32_t>(count);
    c->i[0] = static_cast<int32_t>(b.triangles); // the first set-up slot
    if (c->flags) ++b.aaTriangles;
    const uint32_t n = static_cast<uint32_t>(op == Op::Fan ? count - 2 : 1);
    b.triangles += n;
    // A band leaves a fan's triangles outside its rows without looking at their set-ups.
    if (op == Op::Fan) {
        c->value = static_cast<uint32_t>(b.triRows.size());
        for (int i = 2; i < count; ++i)
            b.triRows.push_back(
                {std::min({v[0].y, v[i - 1].y, v[i].y}), std::max({v[0].y, v[i - 1].y, v[i].y})});
    }
    b.vertices.insert(b.vertices.end(), v, v + count);
    commit(f, trianglesCost(st, 0.5f * std::fabs(area), count, y1 - y0, box.x1 - box.x0));
    return true;
}

// The next command of bands [first, first + count) in recording order, each once: the
// lowest at the heads of the bands' lists (a command on the rows of several bands is in each).
class BandCmds {
public:
    BandCmds(const Batch& f, int first, int count) : list_(f.bandCmds.data()), count_(count) {
        for (int k = 0; k < count; ++k) {
            at_[k] = f.bandFirst[static_cast<size_t>(first + k)];
            end_[k] = f.bandFirst[static_cast<size_t>(first + k) + 1];
        }
    }
    bool next(uint32_t& cmd) {
        uint32_t low = UINT32_MAX;
        for (int k = 0; k < count_; ++k)
            if (at_[k] < end_[k]) low = std::min(low, list_[at_[k]]);
        if (low == UINT32_MAX) return false;
        for (int k = 0; k < count_; ++k)
            if (at_[k] < end_[k] && list_[at_[k]] == low) ++at_[k];
        cmd = low;
        return true;
    }

private:
    const uint32_t* list_;
    int count_;
    uint32_t at_[kMaxBands], end_[kMaxBands];
};

// The draws of bands [first, first + count) in recording order, each once.
template <class Fn> void eachCmd(const Batch& f, int first, int count, Fn fn) {
    if (f.bandFirst.empty()) {
        for (uint32_t k = 0; k < f.cmds.size(); ++k) fn(k);
    } else if (count == 1) {
        const uint32_t* list = f.bandCmds.data();
        for (size_t k = f.bandFirst[first], last = f.bandFirst[first + 1]; k < last; ++k)
            fn(list[k]);
    } else {
        BandCmds next(f, first, count);
        for (uint32_t k; next.next(k);) fn(k);
    }
}

// The fringes of the triangles of bands [first, first + count) (frame rows [top, bottom)) that
// no later triangle of theirs covers.
FringeCull* cullFringes(const Batch& f, int first, int count, int32_t top, int32_t bottom) {
    thread_local FringeCull t_cull;
    thread_local std::vector<uint32_t> t_order;
    FringeCull& cull = t_cull;
    cull.begin(top, bottom, f.stride / 2);
    std::vector<uint32_t>& order = t_order;
    order.clear();
    // What is drawn before the band's first fringe need not be gone through.
    size_t firstFringe = SIZE_MAX;
    eachCmd(f, first, count, [&](uint32_t k) {
        const Cmd& c = f.cmds[k];
        if (c.op != Op::Triangle && c.op != Op::Fan) return;
        if (c.flags && firstFringe == SIZE_MAX) firstFringe = order.size();
        if (firstFringe != SIZE_MAX) order.push_back(k);
    });
    if (order.empty()) return nullptr;
    DrawCtx ctx;
    uint32_t preparedState = UINT32_MAX, preparedTarget = UINT32_MAX;
    bool prepared = false;
    for (size_t i = order.size(); i-- > 0;) {
        const Cmd& c = f.cmds[order[i]];
        const Placed& p = f.targets[c.target];
        if (c.state != preparedState || c.target != preparedTarget) {
            const SgRect rows{0, top - p.row, 0, bottom - p.row};
            prepared = prepareTriangles(ctx, p.target, &rows, f.states[c.state]);
            preparedState = c.state;
            preparedTarget = c.target;
        }
        if (!prepared) continue;
        // Where the target's first pixel is in its frame row.
        const uintptr_t at = reinterpret_cast<uintptr_t>(p.target.pixels) - f.base -
                             static_cast<uintptr_t>(p.row) * static_cast<uintptr_t>(f.stride);
        const int32_t col = static_cast<int32_t>(at / 2);
        const SgVertex* v = f.vertices.data() + c.first;
        if (c.op == Op::Fan)
            cull.fan(ctx, p.row, col, v, static_cast<int>(c.count));
        else
            cull.triangle(ctx, p.row, col, v, c.flags, order[i]);
    }
    return &cull;
}

// Replays the draws on the rows of bands [first, first + count).
void replayBands(void* context, int first, int count) {
    const Batch& f = *static_cast<const Batch*>(context);
    const int32_t top = f.bandTop[static_cast<size_t>(first)],
                  bottom = f.bandTop[static_cast<size_t>(first + count)];
    // Triangle calls of one state and target share their preparation.
    DrawCtx ctx;
    ctx.slotGeneration = f.setups.generation();
    uint32_t preparedState = UINT32_MAX, preparedTarget = UINT32_MAX;
    bool prepared = false;
    // Held here: the draws below may write anywhere as far as the compiler knows.
    const Cmd* cmds = f.cmds.data();
    const Placed* targets = f.targets.data();
    const SgVertex* vertices = f.vertices.data();
    const TriRows* triRows = f.triRows.data();
    SetupSlot* const slots = f.slots;
    // Fringes that later triangles cover are left out: found going through the draws backwards.
    FringeCull* cull = f.aaTriangles ? cullFringes(f, first, count, top, bottom) : nullptr;
    auto draw = [&](const Cmd& c) {
        const Placed& p = targets[c.target];
        const SgRect rows{0, top - p.row, 0, bottom - p.row};
        const SgVertex* v = vertices + c.first;
        if (c.op == Op::Triangle || c.op == Op::Fan) {
            if (c.state != preparedState || c.target != preparedTarget) {
                prepared = prepareTriangles(ctx, p.target, &rows, f.states[c.state]);
                preparedState = c.state;
                preparedTarget = c.target;
            }
            if (!prepared) return;
            // A triangle of these rows only is set up here, not shared.
            SetupSlot* slot = c.op == Op::Triangle && c.y0 >= top && c.y1 <= bottom
                                  ? nullptr
                                  : slotAt(slots, static_cast<uint32_t>(c.i[0]));
            if (c.op == Op::Fan) {
                ctx.own = {c.y0 - p.row, rows.y0, 0, rows.y1};
                drawPreparedFan(ctx, v, static_cast<int>(c.count), slot, triRows + c.value);
            } else {
                // The band of its first row sets it up.
                if (cull && c.flags) cull->take(ctx, static_cast<uint32_t>(&c - cmds));
                drawPreparedTriangle(ctx, v[0], v[1], v[2], c.flags, slot, c.y0 >= top);
                ctx.keptFringe = nullptr;
            }
            return;
        }
        SgTarget t = p.target;
        t.clip.y0 = std::max(t.clip.y0, rows.y0);
        t.clip.y1 = std::min(t.clip.y1, rows.y1);
        switch (c.op) {
        case Op::Triangle:
        case Op::Fan: break;
        case Op::Line:
            sgLine(t, c.f[0], c.f[1], c.f[2], c.f[3], c.value, static_cast<SgLineMode>(c.flags));
            break;
        case Op::StepLine: sgStepLine(t, c.i[0], c.i[1], c.i[2], c.i[3], c.value); break;
        case Op::Fill: sgFillRect(t, {c.i[0], c.i[1], c.i[2], c.i[3]}, c.value); break;
        case Op::Span:
            sgWriteSpan(t, c.i[0], c.i[1], f.colors.data() + c.first, static_cast<int32_t>(c.count),
                        static_cast<SgBlend>(c.flags));
            break;
        }
    };
    eachCmd(f, first, count, [&](uint32_t k) { draw(cmds[k]); });
}

// Each band's commands listed once, rather than every band looking through all of them.
void binCommands(Batch& f, int bands) {
    f.bandFirst.clear();
    f.bandCmds.clear();
    if (bands <= 1) return;
    const uint16_t* band = f.rowBand.data();
    const int32_t lastRow = f.height - 1;
    f.bandFirst.assign(static_cast<size_t>(bands) + 1, 0);
    // Each command's first and last band, worked out once for both passes.
    std::vector<uint32_t>& range = f.bandRange;
    range.resize(f.cmds.size());
    size_t total = 0;
    for (size_t i = 0; i < f.cmds.size(); ++i) {
        const Cmd& c = f.cmds[i];
        const int32_t b0 = band[std::clamp(c.y0, 0, lastRow)],
                      b1 = band[std::clamp(c.y1 - 1, 0, lastRow)];
        range[i] = static_cast<uint32_t>(b0) << 16 | static_cast<uint32_t>(b1);
        for (int32_t b = b0; b <= b1; ++b) ++f.bandFirst[static_cast<size_t>(b) + 1];
        total += static_cast<size_t>(b1 - b0 + 1);
    }
    for (int b = 0; b < bands; ++b) f.bandFirst[b + 1] += f.bandFirst[b];
    f.bandCmds.resize(total);
    std::vector<uint32_t>& next = f.bandNext;
    next.assign(f.bandFirst.begin(), f.bandFirst.end() - 1);
    uint32_t* out = f.bandCmds.data();
    for (size_t i = 0; i < f.cmds.size(); ++i)
        for (uint32_t b = range[i] >> 16, b1 = range[i] & 0xFFFF; b <= b1; ++b)
            out[next[b]++] = static_cast<uint32_t>(i);
}

void clear(Batch& b) {
    b.cmds.clear();
    b.targets.clear();
    b.lastChecked = false;
    b.states.clear();
    b.vertices.clear();
    b.colors.clear();
    b.textures.clear();
    b.rows = 0;
    b.cost = b.earlyAt = 0;
    b.triangles = b.aaTriangles = 0;
    b.triRows.clear();
    std::fill(b.rowCost.begin(), b.rowCost.end(), 0.0f);
}

// Cuts h rows into at most `want` bands of about the same estimated cost (rowCost: per row as
// differences, h + 1 of them; otherwise the rows cost alike), each at least kMinBandRows high;
// the band count.
int cutBands(const std::vector<float>& rowCost, int32_t h, int want, std::vector<int32_t>& bandTop,
             std::vector<uint16_t>& rowBand) {
    rowBand.resize(static_cast<size_t>(h));
    bandTop.assign(1, 0);
    const bool costed = rowCost.size() == static_cast<size_t>(h) + 1;
    want = std::clamp(want, 1, std::max(1, h / kMinBandRows));
    double total = 0, run = 0;
    if (costed)
        for (int32_t y = 0; y < h; ++y) total += run += rowCost[static_cast<size_t>(y)];
    // Every row costs a little, so that rows nothing draws on still end up in bands.
    const double base = std::max(1.0, 0.05 * total / h);
    total += base * h;
    double done = 0, next = total / want;
    run = 0;
    for (int32_t y = 0; y < h; ++y) {
        if (costed) run += rowCost[static_cast<size_t>(y)];
        done += std::max(0.0, run) + base;
        const int bands = static_cast<int>(bandTop.size());
        rowBand[static_cast<size_t>(y)] = static_cast<uint16_t>(bands - 1);
        if (done >= next && y + 1 - bandTop.back() >= kMinBandRows && bands < want &&
            h - (y + 1) >= kMinBandRows) {
            bandTop.push_back(y + 1);
            next = done + (total - done) / (want - bands);
        }
    }
    bandTop.push_back(h);
    return static_cast<int>(bandTop.size()) - 1;
}

// Lists each band's commands for a replay and gives it its set-up slots.
void binFor(SgFrame& f, Batch& b, int bands) {
    b.height = f.height;
    b.base = f.base;
    b.stride = f.stride;
    b.slots = bands > 1 ? b.setups.reset(b.triangles) : nullptr;
    binCommands(b, bands);
}

// Cuts the batch into bands for `workers` by its own costs and lists each band's commands; the
// band count.
int bandsFor(SgFrame& f, Batch& b, int workers) {
    const int bands = cutBands(b.rowCost, f.height, workers > 1 ? workers * kBandsPerWorker : 1,
                               b.bandTop, b.rowBand);
    binFor(f, b, bands);
    return bands;
}

// Adds the batch's estimated costs to the frame's profile.
void addProfile(SgFrame& f, const Batch& b) {
    const size_t n = static_cast<size_t>(f.height) + 1;
    if (b.rowCost.size() != n) return;
    if (f.profile.size() != n) f.profile.assign(n, 0.0f);
    for (size_t i = 0; i < n; ++i) f.profile[i] += b.rowCost[i];
}

int replayThreads() {
    const int threads = g_replayThreads.load(std::memory_order_relaxed);
    return threads > 0 ? threads : sgWorkers();
}

// How long a stream's thread with nothing to replay looks for more before it sleeps, and how
// long it sleeps at most before it looks whether the program is ending.
constexpr auto kStreamSpin = std::chrono::microseconds(10);
constexpr int64_t kStreamSpinNs = 10'000;

int64_t nsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}
constexpr int kStreamNapUs = 2000;

// Bands a stream's thread takes together when it can (neighbours at the same batch): a
// triangle over both is entered once for them.
constexpr int kStreamGroup = 2;

// Replays the batches published so far on a band no other thread holds (and on its neighbour,
// when that is free and as far on), from `start` on; false when there is none to take. The
// caller looks again after a true, which takes up a batch published as the band was let go.
bool streamStep(Stream& s, int start) {
    for (int i = 0; i < s.bands; ++i) {
        const int bi = (start + i) % s.bands;
        Stream::Band& band = s.band[bi];
        if (band.busy.load(std::memory_order_relaxed) ||
            band.done.load(std::memory_order_relaxed) >=
                s.published.load(std::memory_order_acquire))
            continue;
        bool free = false;
        if (!band.busy.compare_exchange_strong(free, true, std::memory_order_acquire)) continue;
        uint32_t d = band.done.load(std::memory_order_relaxed);
        int n = 1;
        while (n < kStreamGroup && bi + n < s.bands) {
            Stream::Band& next = s.band[bi + n];
            free = false;
            if (next.busy.load(std::memory_order_relaxed) ||
                !next.busy.compare_exchange_strong(free, true, std::memory_order_acquire))
                break;
            if (next.done.load(std::memory_order_relaxed) != d) {
                next.busy.store(false, std::memory_order_release);
                break;
            }
            ++n;
        }
        for (uint32_t p = s.published.load(std::memory_order_acquire); d < p;
             p = s.published.load(std::memory_order_acquire)) {
            const auto began = std::chrono::steady_clock::now();
            replayBands(s.ring[d % kRing], bi, n);
            ++d;
            const int64_t took = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now() - began)
                                     .count() /
                                 n;
            for (int k = 0; k < n; ++k) {
                s.band[bi + k].ns.fetch_add(took, std::memory_order_relaxed);
                s.band[bi + k].done.store(d, std::memory_order_release);
            }
        }
        for (int k = 0; k < n; ++k) s.band[bi + k].busy.store(false, std::memory_order_seq_cst);
        s.progress.fetch_add(1, std::memory_order_seq_cst);
        if (s.awaited.load(std::memory_order_seq_cst)) wakeOn(s.progress);
        return true;
    }
    return false;
}

// A helper's part of a stream: bands replayed as batches are published, until the stream
// closes. Piece `first` of `helpers` starts at its own share of the bands.
void streamPiece(void* context, int first, int) {
    Stream& s = *static_cast<Stream*>(context);
    const int start = first * s.bands / std::max(1, s.threads);
    for (;;) {
        const uint32_t signal = s.signal.load(std::memory_order_seq_cst);
        if (streamStep(s, start)) continue;
        // Closed: every batch is out (the last may have come with the close), and the bands
        // still to replay are held by other threads.
        if (s.closed.load(std::memory_order_acquire)) {
            if (streamStep(s, start)) continue;
            return;
        }
        if (poolGone()) return;
        // A spin only pays when the next batch is due within it: while a frame's batches come
        // a good part of a frame apart (the driving frame's do), it only burns processor time.
        const auto now = std::chrono::steady_clock::now();
        const int64_t gap = s.publishGap.load(std::memory_order_relaxed);
        bool changed = false;
        if (gap < INT64_MAX / 2 &&
            s.publishedAt.load(std::memory_order_relaxed) + gap - nsSince(now) < kStreamSpinNs) {
            const auto until = now + kStreamSpin;
            for (int spin = 1; !changed; ++spin) {
                changed = s.signal.load(std::memory_order_acquire) != signal;
                if (spin % 64 == 0 && std::chrono::steady_clock::now() >= until) break;
                relaxOnce();
            }
        }
        if (changed) continue;
        const auto asleep = std::chrono::steady_clock::now();
        s.sleepers.fetch_add(1, std::memory_order_seq_cst);
        if (s.signal.load(std::memory_order_seq_cst) == signal)
            sleepOn(s.signal, signal, kStreamNapUs);
        s.sleepers.fetch_sub(1, std::memory_order_relaxed);
        // Asleep is not at work, for FramePace.
        notWorked(std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now() - asleep)
                      .count());
    }
}

void bumpSignal(Stream& s) {
    s.signal.fetch_add(1, std::memory_order_seq_cst);
    if (s.sleepers.load(std::memory_order_seq_cst) > 0) wakeOn(s.signal);
}

// Whether every band has replayed the first `n` batches.
bool streamDone(const Stream& s, uint32_t n) {
    for (int i = 0; i < s.bands; ++i)
        if (s.band[i].done.load(std::memory_order_acquire) < n) return false;
    return true;
}

// Replays bands on the recording thread until every band has replayed `n` batches; while the
// last are on other threads, it looks for a moment (about as long as a band takes), then sleeps.
void streamUntil(Stream& s, uint32_t n) {
    constexpr auto kLook = std::chrono::microseconds(30);
    while (!streamDone(s, n)) {
        const uint32_t seen = s.progress.load(std::memory_order_seq_cst);
        if (streamStep(s, 0)) continue;
        if (streamDone(s, n)) return;
        // Every band left is held by another thread: the one word that counts the bands let go
        // is watched until one is, rather than every band's (which their threads write).
        const auto until = std::chrono::steady_clock::now() + kLook;
        bool moved = false;
        for (int spin = 1; !(moved = s.progress.load(std::memory_order_acquire) != seen); ++spin) {
            if (spin % 64 == 0 && std::chrono::steady_clock::now() >= until) break;
            relaxOnce();
        }
        if (moved) continue;
        s.awaited.store(true, std::memory_order_seq_cst);
        if (s.progress.load(std::memory_order_seq_cst) == seen && !streamDone(s, n))
            sleepOn(s.progress, seen, kStreamNapUs);
        s.awaited.store(false, std::memory_order_relaxed);
    }
}

// Publishes the batch recorded into; with `more`, records on into the next batch (once every
// band is done with the batch that last held it), else closes the stream with it.
void publish(SgFrame& f, bool more) {
    Stream& s = f.stream;
    Batch& b = *f.rec;
    b.bandTop = s.bandTop;
    b.rowBand = s.rowBand;
    binFor(f, b, s.bands);
    addProfile(f, b);
    s.ring[f.publishedHere % kRing] = &b;
    // The gap between publishes, averaged over the last few.
    const int64_t at = nsSince(std::chrono::steady_clock::now());
    if (f.publishedHere > 0) {
        const int64_t gap = at - s.publishedAt.load(std::memory_order_relaxed),
                      was = s.publishGap.load(std::memory_order_relaxed);
        s.publishGap.store(was == INT64_MAX ? gap : (3 * was + gap) / 4, std::memory_order_relaxed);
    }
    s.publishedAt.store(at, std::memory_order_relaxed);
    s.published.store(++f.publishedHere, std::memory_order_seq_cst);
    // Closed as the last batch goes out: a helper that finds no band left to take then leaves
    // at once, rather than waiting to be woken for the close once the last band is done.
    if (!more) s.closed.store(true, std::memory_order_seq_cst);
    bumpSignal(s);
    if (!more) return;
    Batch& next = f.batches[f.publishedHere % kRing];
    if (f.publishedHere >= kRing) streamUntil(s, f.publishedHere + 1 - kRing);
    clear(next);
    f.rec = &next;
}

SgFrame*& streamingFrame() {
    thread_local SgFrame* frame = nullptr;
    return frame;
}

// Begins a stream of the frame on the helpers; false when they are not to be had.
bool beginStream(SgFrame& f, int workers) {
    // A frame streaming on this thread holds the helpers until it is flushed.
    if (SgFrame* other = streamingFrame(); other && other != &f) sgFrameFlush(other);
    if (ownsParallel()) return false;
    Stream& s = f.stream;
    const int want = workers * kBandsPerWorker;
    if (f.cutHeight == f.height && f.cutWant == want) {
        s.bandTop = f.cutTop;
        s.rowBand = f.cutBand;
        s.bands = static_cast<int>(s.bandTop.size()) - 1;
    } else {
        s.bands = cutBands({}, f.height, want, s.bandTop, s.rowBand);
    }
    for (int i = 0; i < s.bands; ++i) {
        s.band[i].done.store(0, std::memory_order_relaxed);
        s.band[i].busy.store(false, std::memory_order_relaxed);
        s.band[i].ns.store(0, std::memory_order_relaxed);
    }
    s.published.store(0, std::memory_order_relaxed);
    s.closed.store(false, std::memory_order_relaxed);
    s.threads = workers;
    f.publishedHere = 0;
    // One piece a thread: the helpers' run on until the stream closes; the recording thread's,
    // left to it, ends at once when it takes it then.
    if (!startParallel(workers, workers, streamPiece, &s)) return false;
    f.streaming = true;
    streamingFrame() = &f;
    return true;
}

// Replays the stream's last batches with the helpers and ends it.
void endStream(SgFrame& f) {
    Stream& s = f.stream;
    if (!s.closed.load(std::memory_order_relaxed)) {
        s.closed.store(true, std::memory_order_seq_cst);
        bumpSignal(s);
    }
    streamUntil(s, f.publishedHere);
    finishParallel();
    f.measured = true;
    f.streaming = false;
    if (streamingFrame() == &f) streamingFrame() = nullptr;
    for (Batch& b : f.batches) clear(b);
    f.rec = &f.batches[0];
}

// Hands what is recorded so far to the helper threads and records on into another batch: the
// drawing begins while the frame is still being recorded.
void replayEarly(SgFrame& f) {
    Batch& b = *f.rec;
    if (f.streaming) return publish(f, true);
    const int workers = f.single ? 1 : replayThreads();
    if (workers <= 1) {
        b.earlyAt = HUGE_VAL; // replayed on one thread: not asked again for this batch
        return;
    }
    if (!beginStream(f, workers)) {
        b.earlyAt = b.cost + f.pixels; // the helpers are another thread's: not at every draw
        return;
    }
    publish(f, true);
}

// Scales the profile's estimated costs band by band to the time the last stream's bands took:
// an estimate misses what a pixel of each state and each triangle's set-up cost by a factor
// that differs from band to band (most where many small triangles are, the cars ahead), and
// frames follow each other closely. Within a band the rows keep their estimates' shares.
void measureProfile(SgFrame& f) {
    const Stream& s = f.stream;
    const int32_t h = f.height;
    std::vector<float>& p = f.profile;
    if (s.bands < 2 || s.bandTop.size() != static_cast<size_t>(s.bands) + 1 ||
        s.bandTop.back() != h)
        return;
    std::vector<float>& row = f.rowScratch;
    row.resize(static_cast<size_t>(h));
    float run = 0;
    for (size_t y = 0; y < row.size(); ++y) row[y] = std::max(0.0f, run += p[y]);
    for (int b = 0; b < s.bands; ++b) {
        const size_t top = static_cast<size_t>(s.bandTop[static_cast<size_t>(b)]),
                     bottom = static_cast<size_t>(s.bandTop[static_cast<size_t>(b) + 1]);
        double estimated = 0;
        for (size_t y = top; y < bottom; ++y) estimated += row[y];
        const double took = static_cast<double>(s.band[b].ns.load(std::memory_order_relaxed));
        const float scale = static_cast<float>(estimated > 0 ? took / estimated : 0);
        const float even = static_cast<float>(took / static_cast<double>(bottom - top));
        for (size_t y = top; y < bottom; ++y) row[y] = estimated > 0 ? row[y] * scale : even;
    }
    float last = 0;
    for (size_t y = 0; y < row.size(); ++y) {
        p[y] = row[y] - last;
        last = row[y];
    }
    p[row.size()] = -last;
}

// The cut of the next stream, from what the frame drew since the last.
void keepProfile(SgFrame& f, int workers) {
    const bool measured = f.measured;
    f.measured = false;
    if (workers <= 1 || f.profile.size() != static_cast<size_t>(f.height) + 1) return;
    if (measured) measureProfile(f);
    f.cutWant = workers * kBandsPerWorker;
    cutBands(f.profile, f.height, f.cutWant, f.cutTop, f.cutBand);
    f.cutHeight = f.height;
    std::fill(f.profile.begin(), f.profile.end(), 0.0f);
}

} // namespace

bool recordTriangle(const SgTarget& t, const SgState& st, const SgVertex& a, const SgVertex& b,
                    const SgVertex& c, unsigned aa) {
    const SgVertex v[3] = {a, b, c};
    return recordTriangles(t, st, v, 3, Op::Triangle, aa);
}

bool recordFan(const SgTarget& t, const SgState& st, const SgVertex* v, int count) {
    if (count < 3) return count >= 0;
    if (!v) return false;
    return recordTriangles(t, st, v, count, Op::Fan, 0);
}

bool recordLine(const SgTarget& t, float x0, float y0, float x1, float y1, uint32_t color,
                SgLineMode mode) {
    SgFrame& f = *t.frame;
    int32_t row;
    if (!place(f, t, row)) {
        sgFrameFlush(&f);
        return sgLine(unframed(t), x0, y0, x1, y1, color, mode);
    }
    SgRect box;
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1) ||
        t.format == SgFormat::Index8 || !clipBox(t, box))
        return false;
    // A line's pixels lie within a row of its ends, an anti-aliased one's within two.
    int32_t r0, r1;
    rowsOf(box, std::min(y0, y1) - 2, std::max(y0, y1) + 3, r0, r1);
    Cmd* c = begin(f, t, row, r0, r1, Op::Line);
    if (!c) return true;
    c->flags = static_cast<uint8_t>(mode);
    c->f[0] = x0;
    c->f[1] = y0;
    c->f[2] = x1;
    c->f[3] = y1;
    c->value = color;
    // A pixel or two a step along the longer axis.
    const float length = std::max(std::fabs(x1 - x0), std::fabs(y1 - y0));
    commit(f, kDrawCost + (mode == SgLineMode::AntiAliased ? 4.0f : 2.0f) *
                              std::min(length, static_cast<float>(kGuard)));
    return true;
}

void recordStepLine(const SgTarget& t, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                    uint32_t pixel) {
    SgFrame& f = *t.frame;
    int32_t row;
    if (!place(f, t, row)) {
        sgFrameFlush(&f);
        return sgStepLine(unframed(t), x0, y0, x1, y1, pixel);
    }
    SgRect box;
    if (!clipBox(t, box)) return;
    int32_t r0 = std::max(box.y0, std::min(y0, y1));
    int32_t r1 = static_cast<int32_t>(std::min<int64_t>(box.y1, int64_t{std::max(y0, y1)} + 1));
    Cmd* c = begin(f, t, row, r0, r1, Op::StepLine);
    if (!c) return;
    c->i[0] = x0;
    c->i[1] = y0;
    c->i[2] = x1;
    c->i[3] = y1;
    c->value = pixel;
    commit(f, kDrawCost + static_cast<float>(
                              std::max(std::abs(int64_t{x1} - x0), std::abs(int64_t{y1} - y0))));
}

void recordFill(const SgTarget& t, SgRect r, uint32_t pixel) {
    SgFrame& f = *t.frame;
    int32_t row;
    if (!place(f, t, row)) {
        sgFrameFlush(&f);
        return sgFillRect(unframed(t), r, pixel);
    }
    SgRect box;
    if (!clipBox(t, box) || std::max(r.x0, box.x0) >= std::min(r.x1, box.x1)) return;
    Cmd* c = begin(f, t, row, std::max(r.y0, box.y0), std::min(r.y1, box.y1), Op::Fill);
    if (!c) return;
    c->i[0] = r.x0;
    c->i[1] = r.y0;
    c->i[2] = r.x1;
    c->i[3] = r.y1;
    c->value = pixel;
    // A fill is about a quarter of flat fill's cost a pixel.
    const int64_t width = std::min(r.x1, box.x1) - std::max(r.x0, box.x0);
    commit(f, kDrawCost + 0.25f * static_cast<float>(width * (c->y1 - c->y0)));
}

void recordSpan(const SgTarget& t, int32_t x, int32_t y, const uint32_t* colors, int32_t count,
                SgBlend blend) {
    SgFrame& f = *t.frame;
    int32_t row;
    if (!place(f, t, row)) {
        sgFrameFlush(&f);
        return sgWriteSpan(unframed(t), x, y, colors, count, blend);
    }
    SgRect box;
    if (!colors || count <= 0 || t.format == SgFormat::Index8 || !clipBox(t, box)) return;
    // Only the visible part is kept.
    int64_t x0 = std::max<int64_t>(x, box.x0), x1 = std::min<int64_t>(int64_t{x} + count, box.x1);
    if (x0 >= x1) return;
    if (y < box.y0 || y >= box.y1) return;
    Cmd* c = begin(f, t, row, y, y + 1, Op::Span);
    if (!c) return;
    c->flags = static_cast<uint8_t>(blend);
    c->i[0] = static_cast<int32_t>(x0);
    c->i[1] = y;
    std::vector<uint32_t>& kept = f.rec->colors;
    c->first = static_cast<uint32_t>(kept.size());
    c->count = static_cast<uint32_t>(x1 - x0);
    kept.insert(kept.end(), colors + (x0 - x), colors + (x1 - x));
    commit(f, kDrawCost + 2.0f * static_cast<float>(x1 - x0));
}

void flushUsersOf(const SgTexture& texture) {
    if (g_holding.load(std::memory_order_relaxed) == 0) return;
    const std::thread::id self = std::this_thread::get_id();
    std::lock_guard<std::mutex> hold(g_framesLock);
    for (SgFrame* f : g_frames) {
        // Only the thread that records a frame looks inside it.
        if (f->owner.load(std::memory_order_relaxed) != self) continue;
        for (const Batch& b : f->batches)
            if (std::find(b.textures.begin(), b.textures.end(), &texture) != b.textures.end()) {
                sgFrameFlush(f);
                break;
            }
    }
}

} // namespace sg

using namespace sg;

SgFrame* sgFrameCreate() {
    SgFrame* f = new SgFrame;
    std::lock_guard<std::mutex> hold(g_framesLock);
    g_frames.push_back(f);
    return f;
}

void sgFrameDestroy(SgFrame* f) {
    if (!f) return;
    sgFrameFlush(f);
    {
        std::lock_guard<std::mutex> hold(g_framesLock);
        g_frames.erase(std::find(g_frames.begin(), g_frames.end(), f));
    }
    delete f;
}

namespace {

// With the worker count left to the processors: whether the frame's pace says to draw at once.
bool pacedAtOnce(SgFrame& f) {
    if (sg::workersChosen()) return false;
    const std::thread::id thread = std::this_thread::get_id();
    const int64_t wall = std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count();
    if (f.pace.due(wall, thread)) {
        timespec cpu{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
        f.pace.decide(wall, int64_t{cpu.tv_sec} * 1'000'000'000 + cpu.tv_nsec, sg::helperWorkNs(),
                      thread);
    }
    return f.pace.atOnce();
}

} // namespace

SgTarget sgFrameBegin(SgFrame* f, const SgTarget& target) {
    SgTarget t = unframed(target);
    if (!f) return t;
    sgFrameFlush(f);
    f->open = false;
    f->checked = false;
    SgRect box;
    if (!clipBox(t, box)) return t;
    const bool atOnce = sgWorkers() <= 1 || pacedAtOnce(*f);
    if (atOnce && !f->cullFringes) return t;
    f->single = atOnce;
    f->base = f->placedAt = reinterpret_cast<uintptr_t>(t.pixels);
    f->placedRows = 0;
    f->stride = t.stride;
    f->height = t.height;
    f->pixels = static_cast<double>(t.width) * t.height;
    f->format = t.format;
    f->open = true;
    t.frame = f;
    return t;
}

void sgFrameCullFringes(SgFrame* f, bool on) {
    if (f) f->cullFringes = on;
}

void sgFrameFlush(SgFrame* f) {
    if (!f || !f->holding) return;
    Batch& b = *f->rec;
    if (f->streaming) {
        if (!b.cmds.empty()) publish(*f, false);
        endStream(*f);
        keepProfile(*f, sgWorkers());
    } else if (!b.cmds.empty()) {
        // A frame streaming on this thread holds the helpers until it is flushed.
        if (SgFrame* other = streamingFrame(); other && other != f) sgFrameFlush(other);
        // A few rows of drawing (a fill before a text, say) are not worth waking the threads for.
        const int workers = f->single || b.rows < kMinThreadedRows ? 1 : sgWorkers();
        const int bands = bandsFor(*f, b, workers);
        addProfile(*f, b);
        const int threads = f->single ? 1 : g_replayThreads.load(std::memory_order_relaxed);
        runParallel(bands, threads > 0 ? threads : workers, workers, replayBands, &b);
        clear(b);
        keepProfile(*f, workers);
    }
    f->holding = false;
    f->owner.store(std::thread::id(), std::memory_order_relaxed);
    g_holding.fetch_sub(1, std::memory_order_relaxed);
}
