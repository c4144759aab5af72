// The random part of the names the tools' temporary and moved-aside files take: a name
// no one can plant something under ahead of the write. Platform-neutral; each platform
// gives only the seed used where the system's random source fails.
#ifndef QELERROR_SUPPORT_RANDOM_NAME_H
#define QELERROR_SUPPORT_RANDOM_NAME_H

#include <cstdint>
#include <string>

namespace qel {

// Two words from what the platform has when std::random_device fails: its clock and
// its process id.
using FallbackSeed = void (*)(uint64_t (&words)[2]);

// Twelve characters of `letters` (a NUL-terminated alphabet) from std::random_device,
// or, where it throws, from `fallback` with a counter of the process's own mixed into
// the second word, so that names made in the same clock tick still differ.
std::string RandomNameSuffix(const char* letters, FallbackSeed fallback);

}  // namespace qel

#endif
