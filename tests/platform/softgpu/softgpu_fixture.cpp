// The drawing setup the environment asks for (see softgpu_fixture.h).
#include "softgpu_fixture.h"

#include <cstdlib>

namespace {

int fromEnvironment() {
    if (const char* p = std::getenv("SORVIK_SOFTGPU_TEST_PATH")) {
        const std::string path = p;
        // An unknown name selects Best, while an unset variable leaves the path untouched.
        SgPath want = path == "plain"  ? SgPath::Plain
                      : path == "sse2" ? SgPath::Sse2
                      : path == "avx2" ? SgPath::Avx2
                      : path == "avx512" ? SgPath::Avx512
                                       : SgPath::Best;
        sgSetPath(want);
    }
    const char* w = std::getenv("SORVIK_SOFTGPU_TEST_WORKERS");
    // atoi gives 0 for text that is no number, and anything below 2 becomes 1 worker.
    int workers = w ? std::atoi(w) : 1;
    sgSetWorkers(workers > 1 ? workers : 1);
    return workers > 1 ? workers : 1;
}

} // namespace

int testWorkers() {
    // The static makes the first caller read the environment, even during another file's static
    // initialisation; later calls reuse the result.
    static const int workers = fromEnvironment();
    return workers;
}

// Applied before any test draws.
const int g_testWorkers = testWorkers();
