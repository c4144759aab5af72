// Shared by the benchmarks: a counting allocator and the generated catalogues.
#ifndef QELERROR_BENCH_SUPPORT_H
#define QELERROR_BENCH_SUPPORT_H

#include <atomic>
#include <cstdint>
#include <string>

namespace bench {

// Heap allocations (operator new) made by this process while `counting` is on.
extern std::atomic<uint64_t> allocations;
extern std::atomic<bool> counting;

// The folder the library reads: <directory of the benchmark>/qelerror.
std::string CatalogueDir();
std::string BenchDir();

// Writes `modules` description files per language with `codes` items each into the
// library's folder (emptied first): en-us holds codes [0, codes - en_us_gap), zh-cn all.
// Returns the bytes of message and suggestion texts written.
uint64_t WriteCatalogue(int modules, int codes, int en_us_gap);

// The message text of (language, module, code) as WriteCatalogue writes it.
std::string MessageText(const char* lang, int module, int code);

}  // namespace bench

#endif
