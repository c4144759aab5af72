// Report texts of a 10-entry business, read by 1 and 8 threads each on its own
// business: the library's against the simple map a user would write (one mutex around
// an unordered_map of business -> entries, printing the same XML on every read).
#include <benchmark/benchmark.h>

#include <cctype>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "qelerror.h"

namespace {

constexpr int kEntries = 10;
constexpr size_t kBufferSize = 1 << 16;

std::string Business(int thread) { return "REPORT" + std::to_string(thread); }
std::string Component(int i) { return "c" + std::to_string(i); }
std::string ErrorText(int i) { return "error text number " + std::to_string(i); }

// The simple map: entries kept as given, the report text printed under the lock.
class SimpleMap {
public:
    void Record(const std::string& business, const std::string& component, int code, const std::string& text,
                const std::string& time) {
        std::lock_guard<std::mutex> hold(lock_);
        std::vector<Entry>& entries = businesses_[business];
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (it->component == component) {
                entries.erase(it);
                break;
            }
        }
        entries.insert(entries.begin(), Entry{component, code, text, time});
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
                Escape(entry.time, text);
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
    };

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

    std::mutex lock_;
    std::unordered_map<std::string, std::vector<Entry>> businesses_;
};

SimpleMap simple_map;

// The text with its digits masked: identifiers' numbers, codes and times may differ.
std::string Masked(const char* text) {
    std::string masked(text);
    for (char& c : masked) {
        if (std::isdigit(static_cast<unsigned char>(c))) c = '#';
    }
    return masked;
}

void BM_ReportTextLibrary(benchmark::State& state) {
    std::string id = Business(state.thread_index());
    QelErr_SetBusinessID(id.c_str());
    for (int i = 0; i < kEntries; ++i) QelErr_SetComponentError(Component(i).c_str(), i, "%s", ErrorText(i).c_str());
    std::vector<char> buffer(kBufferSize);
    int len = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(QelErr_GetComponentErrorXml(buffer.data(), static_cast<int>(buffer.size()), &len));
    }
    state.SetItemsProcessed(state.iterations());
    QelErr_RemoveComponentError();
}
BENCHMARK(BM_ReportTextLibrary)->Threads(1)->Threads(8)->UseRealTime();

void BM_ReportTextSimpleMap(benchmark::State& state) {
    std::string id = Business(state.thread_index());
    for (int i = 0; i < kEntries; ++i) simple_map.Record(id, Component(i), i, ErrorText(i), "2026-12-24 13:00:00");
    std::vector<char> buffer(kBufferSize);

    // The same text as the library's, but for numbers.
    std::string library;
    if (state.thread_index() == 0) {
        QelErr_SetBusinessID(id.c_str());
        for (int i = 0; i < kEntries; ++i) QelErr_SetComponentError(Component(i).c_str(), i, "%s", ErrorText(i).c_str());
        int len = 0;
        QelErr_GetComponentErrorXml(buffer.data(), static_cast<int>(buffer.size()), &len);
        library = Masked(buffer.data());
        QelErr_RemoveComponentError();
        simple_map.Read(id, buffer.data(), buffer.size());
        if (Masked(buffer.data()) != library) state.SkipWithError("the simple map prints another text");
    }
    for (auto _ : state) benchmark::DoNotOptimize(simple_map.Read(id, buffer.data(), buffer.size()));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReportTextSimpleMap)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace
