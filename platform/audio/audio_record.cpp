// The call recorder: tests see what the stand-ins were asked to do.
#include "platform/audio/audio_local.h"

namespace audio {

namespace {

// Holds one process-wide log of calls plus a list of failures to inject. Calls are logged only
// between begin and end, while failures are consumed whether or not recording is on. record() and
// failing() take no lock themselves, so their callers hold the mutex.
struct Recorder {
    bool on = false;
    std::vector<AudioCall> calls;
    std::vector<std::string> failures;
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

bool failing(const char* name) {
    auto& f = recorder().failures;
    // Only the first match goes, so a name queued twice fails the next two calls that ask.
    for (auto it = f.begin(); it != f.end(); ++it) {
        if (*it == name) {
            f.erase(it);
            return true;
        }
    }
    return false;
}

} // namespace audio

using namespace audio;

void audioFailNext(const char* name) {
    Guard g(mutex());
    recorder().failures.push_back(name);
}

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
