// The error of the last failed file operation, and the faults tests arm in the file layer.
#include "platform/vexcore/vexcore_local.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <vector>

namespace {

thread_local int t_error = 0;

struct Fault {
    vxFaultOp op;
    std::string pattern;
    int error;
    int left; // < 0: for ever
};

std::mutex s_lock;
std::vector<Fault> s_faults;
// Nothing armed (every run but a test's): no lock taken.
std::atomic<bool> s_armed{false};

std::string lastComponent(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

namespace vc {

void setError(int error) {
    t_error = error;
}

bool faultFor(vxFaultOp op, const std::string& path, int* error) {
    if (!s_armed.load(std::memory_order_acquire)) return false;
    const std::string name = lastComponent(path);
    std::lock_guard<std::mutex> hold(s_lock);
    for (Fault& f : s_faults) {
        if (f.op != op || f.left == 0 || !wildMatch(f.pattern.c_str(), name.c_str())) continue;
        if (f.left > 0) --f.left;
        *error = f.error;
        t_error = f.error;
        errno = f.error; // as the system call would leave it
        return true;
    }
    return false;
}

} // namespace vc

extern "C" {

int vxFileError(void) {
    return t_error;
}

void vxFaultSet(vxFaultOp op, const char* pattern, int error, int count) {
    if (!pattern || count == 0) return;
    std::lock_guard<std::mutex> hold(s_lock);
    s_faults.push_back(Fault{op, pattern, error, count});
    s_armed.store(true, std::memory_order_release);
}

void vxFaultClear(void) {
    std::lock_guard<std::mutex> hold(s_lock);
    s_faults.clear();
    s_armed.store(false, std::memory_order_release);
}

} // extern "C"
