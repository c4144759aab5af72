// The simple map a user would write for component errors: one mutex around an
// unordered_map of business -> entries, newest first, one entry per component. The
// benchmarks hold the library against it.
#ifndef QELERROR_BENCH_SIMPLE_MAP_H
#define QELERROR_BENCH_SIMPLE_MAP_H

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "qelerror.h"

namespace bench {

// The simple map: entries kept as given, the report text printed under the lock. Made
// with `time_at_read`, it keeps each recording's time as time_t and turns it into text
// only when a report is read (what a user who never reads most reports would write);
// otherwise it formats the time text at every recording.
class SimpleMap {
public:
    explicit SimpleMap(bool time_at_read = false) : time_at_read_(time_at_read) {}

    void Record(const std::string& business, const std::string& component, int code, const std::string& text,
                const std::string& time, int64_t timestamp = 0) {
        std::lock_guard<std::mutex> hold(lock_);
        std::vector<Entry>& entries = businesses_[business];
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (it->component == component) {
                entries.erase(it);
                break;
            }
        }
        entries.insert(entries.begin(), Entry{component, code, text, time, timestamp});
    }

    // A recording as a user would write it: the caller's format, the clock and its
    // text, then the entry under the lock.
    void RecordFormatted(const std::string& business, const std::string& component, int code, const char* format,
                         ...) {
        char text[1024];
        va_list values;
        va_start(values, format);
        std::vsnprintf(text, sizeof text, format, values);
        va_end(values);
        std::time_t now = std::time(nullptr);
        if (time_at_read_) {
            Record(business, component, code, text, std::string(), now);
            return;
        }
        char time[24];
        TimeText(now, time);
        Record(business, component, code, text, time, now);
    }

    // The stack record of a business, as the library's export fills it; -1 when the
    // business is unknown.
    int ReadStack(const std::string& business, _COMERRSTACK_* stack) {
        std::memset(stack, 0, sizeof *stack);
        std::lock_guard<std::mutex> hold(lock_);
        auto found = businesses_.find(business);
        if (found == businesses_.end()) return -1;
        for (const Entry& entry : found->second) {
            if (stack->count == QELERR_STACK_MAX_ENTRIES) break;
            _COMERRENTRY_& out = stack->entries[stack->count++];
            business.copy(out.business_id, sizeof out.business_id - 1);
            entry.component.copy(out.com_name, sizeof out.com_name - 1);
            out.timestamp = entry.timestamp;
            out.error_code = entry.code;
            entry.text.copy(out.error_msg, sizeof out.error_msg - 1);
        }
        return 0;
    }

    // The report text into `buffer`, as the library's export hands it out; its length.
    int Read(const std::string& business, char* buffer, size_t size) {
        std::string text;
        {
            std::lock_guard<std::mutex> hold(lock_);
            auto found = businesses_.find(business);
            if (found == businesses_.end()) return -1;
            text = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<Message>\n    <Business ID=\"";
            Escape(business, text);
            text += "\" Result=\"FAILURE\" />\n    <ErrorList>\n";
            for (const Entry& entry : found->second) {
                text += "        <ErrInfo ComName=\"";
                Escape(entry.component, text);
                text += "\" ErrCode=\"";
                text += std::to_string(entry.code);
                text += "\" Time=\"";
                if (time_at_read_) {
                    char time[24];
                    TimeText(static_cast<std::time_t>(entry.timestamp), time);
                    Escape(time, text);
                } else {
                    Escape(entry.time, text);
                }
                text += "\">";
                Escape(entry.text, text);
                text += "</ErrInfo>\n";
            }
            text += "    </ErrorList>\n</Message>\n";
        }
        if (text.size() + 1 > size) return -1;
        text.copy(buffer, text.size());
        buffer[text.size()] = '\0';
        return static_cast<int>(text.size());
    }

private:
    struct Entry {
        std::string component;
        int code;
        std::string text;
        std::string time;
        int64_t timestamp;
    };

    static void TimeText(std::time_t time, char (&text)[24]) {
        std::tm local{};
        localtime_r(&time, &local);
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    }

    static void Escape(const std::string& value, std::string& out) {
        for (char c : value) {
            switch (c) {
                case '&': out += "&amp;"; break;
                case '<': out += "&lt;"; break;
                case '>': out += "&gt;"; break;
                case '"': out += "&quot;"; break;
                case '\'': out += "&apos;"; break;
                default: out += c;
            }
        }
    }

    const bool time_at_read_;
    std::mutex lock_;
    std::unordered_map<std::string, std::vector<Entry>> businesses_;
};

}  // namespace bench

#endif
