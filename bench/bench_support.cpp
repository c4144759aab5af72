/*
 * Generates the XML catalogue the benchmarks load, and replaces the global operator new and delete
 * so that heap allocations can be counted. WriteCatalogue rebuilds the folder beside the
 * executable and takes each message from MessageText, which the gettext and bare-map baselines
 * also call, so they hold the same texts. The allocation count is never reset here: a reader
 * subtracts the value it saw at its start.
 */
#include "bench_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>

namespace bench {

std::atomic<uint64_t> allocations{0};
std::atomic<bool> counting{false};

std::string BenchDir() {
    char path[4096] = {0};
    // readlink writes no terminator, so the text's length comes from its result; a failure (-1)
    // gives an empty text.
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string text(path, n > 0 ? static_cast<size_t>(n) : 0);
    return text.substr(0, text.rfind('/'));
}

std::string CatalogueDir() { return BenchDir() + "/qelerror"; }

std::string MessageText(const char* lang, int module, int code) {
    char text[96];
    std::snprintf(text, sizeof text, "%s: module %d failed with condition number %d", lang, module, code);
    return text;
}

uint64_t WriteCatalogue(int modules, int codes, int en_us_gap) {
    std::filesystem::remove_all(CatalogueDir());
    std::filesystem::create_directories(CatalogueDir());
    uint64_t text_bytes = 0;
    for (const char* lang : {"en-us", "zh-cn"}) {
        // With 1000 codes and a gap of 100, en-us gets codes 0 to 899, and 900 to 999 exist in
        // zh-cn alone.
        int count = std::string(lang) == "en-us" ? codes - en_us_gap : codes;
        for (int module = 0; module < modules; ++module) {
            std::ofstream file(CatalogueDir() + "/m" + std::to_string(module) + "." + lang + ".xml");
            file << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<QelError Description=\"Module " << module << "\">\n";
            for (int code = 0; code < count; ++code) {
                std::string message = MessageText(lang, module, code);
                std::string suggestion = "Check the settings of part " + std::to_string(code % 97) + ".";
                // Each text counts one byte more for its terminating NUL; repeated suggestions
                // (codes 0 and 97 share one) count in full each time.
                text_bytes += message.size() + 1 + suggestion.size() + 1;
                file << "  <Item Code=\"" << code << "\" Description=\"" << message << "\" Suggestion=\"" << suggestion
                     << "\"/>\n";
            }
            file << "</QelError>\n";
        }
    }
    return text_bytes;
}

}  // namespace bench

// Every allocation of the process is counted while counting is on, the library's
// included. Off, the count costs one read of a line no one writes: a shared counter
// would serialise the threads of the throughput benchmarks on its cache line.
void* operator new(size_t size) {
    if (bench::counting.load(std::memory_order_relaxed)) bench::allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would pass for exhaustion here, so an empty request asks
    // for one byte.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// Forwards to the single-object form, which does the counting, so an array counts once.
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    if (bench::counting.load(std::memory_order_relaxed)) bench::allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
