// One error as the tracker hands it to a document: the fields of an ErrInfo entry.
#ifndef QELERROR_ERROR_ENTRY_H
#define QELERROR_ERROR_ENTRY_H

#include <cstdint>

namespace qel {

// The calendar time of an entry that is known only by its text.
constexpr int64_t kTimeFromText = -1;

// One error as it goes into a document; texts in UTF-8, `time` as document text and
// `made_at` the calendar time that text shows (0 for an empty text). The entry keeps
// `made_at`, and a stack read takes it instead of reading the text back, which is
// ambiguous in the hour that the end of summer time repeats.
struct ErrorEntry {
    const char* com_name;
    int error_code;
    const char* error_info;
    const char* time;
    int64_t made_at = kTimeFromText;
};

}  // namespace qel

#endif
