// The built-in "system" module: the running system's own error texts, per language.
#include <algorithm>
#include <cstring>
#include <new>

#include "qelerrmgr.h"
#include "support/platform.h"

namespace qel {

namespace {

struct SystemModuleRow {
    const char* lang_code;
    uint32_t lang_id;
    const char* description;
};

const SystemModuleRow kSystemModuleRows[] = {
    {"zh-cn", 0x0804, "\xcf\xb5\xcd\xb3\xb4\xed\xce\xf3\xc2\xeb"},  // GBK
    {"en-us", 0x0409, "System Error Code"},
    {"unknown", 0x0400, "System Error Code"},  // the user's default language
};

constexpr uint32_t kSystemMessageIds = 16000;
constexpr int kSystemMessageBuffer = 2048;

// FNV-1a over 64 bits.
class Digest {
public:
    void Add(const void* bytes, size_t n) {
        for (size_t i = 0; i < n; ++i) value_ = (value_ ^ static_cast<const unsigned char*>(bytes)[i]) * 1099511628211ull;
    }
    uint64_t value() const { return value_; }

private:
    uint64_t value_ = 14695981039346656037ull;
};

// Every row of the built-in module that this system builds, and each of its texts:
// `begin_row(row)` says whether the row's texts are wanted (`text(id, text, length)`);
// all of them go into the digest whatever it says. Returns the digest.
template <typename BeginRow, typename OnText>
uint64_t VisitBuiltinTexts(BeginRow begin_row, OnText text) {
    Digest digest;
    char buffer[kSystemMessageBuffer];
    for (const SystemModuleRow& row : kSystemModuleRows) {
        if (std::strcmp(row.lang_code, "unknown") == 0) {
            // Decided after the first two rows, by one look at the system language.
            uint16_t primary = platform::SystemDefaultLangId() & 0x3FF;
            if (primary == 0x04 || primary == 0x09) continue;
        }
        digest.Add(row.lang_code, std::strlen(row.lang_code) + 1);
        bool wanted = begin_row(row);
        platform::SystemMessages messages(row.lang_id);
        uint32_t end = std::min(kSystemMessageIds, platform::kSystemMessageIdLimit);
        for (uint32_t id = 0; id < end; ++id) {
            int n = messages.Format(id, buffer, sizeof buffer);
            if (n < 0) continue;
            digest.Add(&id, sizeof id);
            digest.Add(buffer, static_cast<size_t>(n) + 1);
            if (wanted) text(id, buffer, n);
        }
    }
    return digest.value();
}

}  // namespace

uint64_t CQelError::LoadSystemErrInfo() {
    CodeTable* codes = nullptr;
    return VisitBuiltinTexts(
        [&](const SystemModuleRow& row) {
            codes = nullptr;
            try {
                ModuleMap& modules = catalogue[row.lang_code];
                auto added = modules.try_emplace("system", ModErrInfo{row.description, nullptr});
                if (!added.second) return false;  // a description file of this start provides it
                codes = (added.first->second.codes = std::make_unique<CodeTable>()).get();
            } catch (const std::bad_alloc&) {
                // Out of memory: this language gets no texts.
            }
            return codes != nullptr;
        },
        [&](uint32_t id, const char* text, int n) {
            if (codes == nullptr) return;
            try {
                codes->emplace_hint(codes->end(), id,
                                    ErrItem{id, loaded_texts.Copy(text, static_cast<size_t>(n)), nullptr,
                                            static_cast<uint32_t>(n), 0});
            } catch (const std::bad_alloc&) {
                codes = nullptr;  // this language keeps the texts it got
            }
        });
}

uint64_t BuiltinDigest() {
    return VisitBuiltinTexts([](const SystemModuleRow&) { return false; }, [](uint32_t, const char*, int) {});
}

}  // namespace qel
