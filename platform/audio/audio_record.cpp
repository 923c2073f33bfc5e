// The call recorder: tests see what the stand-ins were asked to do.
#include "platform/audio/audio_local.h"

namespace audio {

namespace {

struct Recorder {
    bool on = false;
    std::vector<AudioCall> calls;
};

Recorder& recorder() {
    static Recorder r;
    return r;
}

} // namespace

bool recording() {
    return recorder().on;
}

void record(const char* name, int object, double a, double b, double c) {
    Recorder& r = recorder();
    if (!r.on) return;
    r.calls.push_back(AudioCall{name, object, {a, b, c}});
}

} // namespace audio

using namespace audio;

void audioRecordBegin() {
    Guard g(mutex());
    recorder().on = true;
    recorder().calls.clear();
}

std::vector<AudioCall> audioRecordEnd() {
    Guard g(mutex());
    recorder().on = false;
    std::vector<AudioCall> out;
    out.swap(recorder().calls);
    return out;
}

std::vector<AudioCall> audioRecordPeek() {
    Guard g(mutex());
    return recorder().calls;
}
