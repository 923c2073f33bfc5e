// The call recorder: tests see the force calls and give virtual joysticks force axes.
#include "platform/input/input_local.h"

#include <map>
#include <mutex>

namespace {

// Logs input calls while switched on, and holds the failures and force axes that a test has set
// up. It all lives in one Recorder behind one mutex, which the functions that read or change it
// hold until they return. inputRecordBegin wipes the log and both set-ups, so inputFailNext and
// inputRecordForceAxes have to come after it. inputRecordEnd switches off, wipes the set-ups and
// hands over the log.
struct Recorder {
    std::mutex lock;
    bool on = false;
    std::vector<InputCall> calls;
    std::map<int32_t, uint32_t> forceSlots;
    struct Failure {
        std::string name;
        InputResult result;
        int32_t skip;
    };
    std::vector<Failure> failures;
};

Recorder& recorder() {
    static Recorder r;
    return r;
}

} // namespace

namespace input {

void record(const char* name, const InputDevice* device, int32_t slot, int32_t kind,
            const int32_t (&value)[4], InputResult result) {
    Recorder& r = recorder();
    std::lock_guard<std::mutex> g(r.lock);
    if (!r.on) return;
    // A null device is logged with index -1.
    InputCall c{name, device ? device->index : -1, slot, kind, {}, result};
    for (int i = 0; i < 4; i++) c.value[i] = value[i];
    r.calls.push_back(c);
}

bool failing(const char* name, InputResult* result) {
    Recorder& r = recorder();
    std::lock_guard<std::mutex> g(r.lock);
    // The first entry with this name decides the call and later ones wait their turn. With skip 2,
    // two calls go through and the third gets the result, after which the entry is gone.
    for (auto it = r.failures.begin(); it != r.failures.end(); ++it) {
        if (it->name != name) continue;
        if (it->skip > 0) {
            it->skip--;
            return false;
        }
        *result = it->result;
        r.failures.erase(it);
        return true;
    }
    return false;
}

uint32_t simulatedForceSlots(int32_t index) {
    Recorder& r = recorder();
    std::lock_guard<std::mutex> g(r.lock);
    if (!r.on) return 0;
    auto it = r.forceSlots.find(index);
    return it == r.forceSlots.end() ? 0 : it->second;
}

} // namespace input

void inputRecordBegin(void) {
    Recorder& r = recorder();
    std::lock_guard<std::mutex> g(r.lock);
    r.on = true;
    r.calls.clear();
    r.forceSlots.clear();
    r.failures.clear();
}

std::vector<InputCall> inputRecordEnd(void) {
    Recorder& r = recorder();
    std::lock_guard<std::mutex> g(r.lock);
    r.on = false;
    r.forceSlots.clear();
    r.failures.clear();
    std::vector<InputCall> out;
    // The swap empties the stored log, so a peek after the end finds nothing.
    out.swap(r.calls);
    return out;
}

std::vector<InputCall> inputRecordPeek(void) {
    Recorder& r = recorder();
    std::lock_guard<std::mutex> g(r.lock);
    return r.calls;
}

void inputRecordForceAxes(int32_t index, uint32_t slotMask) {
    Recorder& r = recorder();
    std::lock_guard<std::mutex> g(r.lock);
    r.forceSlots[index] = slotMask;
}

void inputFailNext(const char* name, InputResult result, int32_t skip) {
    Recorder& r = recorder();
    std::lock_guard<std::mutex> g(r.lock);
    r.failures.push_back({name, result, skip});
}
