// Recordings through the shared library, as a host makes them, beside the simple map a
// host would write (bench/simple_map.h, the time kept as time_t until a read), on one
// thread, in turn in one process:
//
//   record_probe [RECORDINGS] [ROUNDS]   the best of ROUNDS rounds of each, in ns per
//                                        recording, and the map's time over the library's
//
// The library is called across the shared library's boundary (no inlining into the
// loop), as qelerror_bench's BM_RecordThroughput calls the library's objects linked in.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "qelerror.h"
#include "simple_map.h"

namespace {

template <typename Loop>
double NanosecondsEach(int recordings, Loop&& loop) {
    const auto start = std::chrono::steady_clock::now();
    loop(recordings);
    const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / recordings;
}

}  // namespace

int main(int argc, char** argv) {
    const int recordings = argc > 1 ? std::atoi(argv[1]) : 3000000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    if (recordings <= 0 || rounds <= 0) {
        std::fprintf(stderr, "usage: %s [RECORDINGS] [ROUNDS]\n", argv[0]);
        return 2;
    }
    if (QelErr_SetBusinessID("RECORD0") != QELERR_OK) return 1;
    bench::SimpleMap map(true);
    const std::string business = "RECORD0";
    const std::string component = "comp0";
    double library = 1e300;
    double simple_map = 1e300;
    int failed = 0;
    for (int round = 0; round < rounds; ++round) {
        library = std::min(library, NanosecondsEach(recordings, [&](int count) {
                               for (int i = 0; i < count; ++i) {
                                   failed += QelErr_SetComponentError(component.c_str(), i, "error %d", i) != QELERR_OK;
                               }
                           }));
        simple_map = std::min(simple_map, NanosecondsEach(recordings, [&](int count) {
                                  for (int i = 0; i < count; ++i) map.RecordFormatted(business, component, i, "error %d", i);
                              }));
    }
    std::printf("{\"library_ns\": %.1f, \"simple_map_ns\": %.1f, \"ratio\": %.3f, \"failed\": %d}\n", library,
                simple_map, simple_map / library, failed);
    return failed == 0 ? 0 : 1;
}
