#include "builtin_module.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "support/platform.h"
#include "text_store.h"

namespace qel {

namespace {

struct SystemModuleRow {
    const char* lang_code;
    uint32_t lang_id;
    const char* description;
};

const SystemModuleRow kSystemModuleRows[BuiltinModule::kRowCount] = {
    {"zh-cn", 0x0804, "\xcf\xb5\xcd\xb3\xb4\xed\xce\xf3\xc2\xeb"},  // GBK
    {"en-us", 0x0409, "System Error Code"},
    {"unknown", 0x0400, "System Error Code"},  // the user's default language
};

constexpr uint32_t kSystemMessageIds = 16000;
constexpr int kSystemMessageBuffer = 2048;

}  // namespace

struct BuiltinModule::Texts {
    TextStore store;
    std::vector<ErrItem> items;  // ascending by code
};

uint32_t BuiltinModule::RowsOfSystem(uint16_t system_lang_id) {
    // The user's default language has a row of its own only where it is neither
    // Chinese nor English.
    uint16_t primary = system_lang_id & 0x3FF;
    return primary == 0x04 || primary == 0x09 ? kAlwaysRows : kAllRows;
}

const char* BuiltinModule::LanguageOf(uint32_t row) { return kSystemModuleRows[row].lang_code; }
const char* BuiltinModule::DescriptionOf(uint32_t row) { return kSystemModuleRows[row].description; }

uint32_t BuiltinModule::Enter(Catalogue& catalogue, uint32_t rows) {
    Clear();
    uint32_t candidates = rows & kAllRows;
    for (uint32_t row = 0; row < kRowCount; ++row) {
        if ((candidates & (1u << row)) == 0) continue;
        try {
            ModuleMap& modules = catalogue[kSystemModuleRows[row].lang_code];
            // Where a description file of this start provides it, the file answers.
            if (modules.try_emplace("system", ModErrInfo{kSystemModuleRows[row].description, nullptr}).second) {
                rows_ |= 1u << row;
            }
        } catch (const std::bad_alloc&) {
            // Out of memory: this language gets no built-in module.
        }
    }
    FormatTexts();
    return rows_;
}

void BuiltinModule::Answer(uint32_t mask) {
    Clear();
    rows_ = mask & kAllRows;
    FormatTexts();
}

void BuiltinModule::FormatTexts() {
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kSystemMessageBuffer]);  // hosts start on small stacks
    if (buffer == nullptr) return;
    for (uint32_t row = 0; row < kRowCount; ++row) {
        if ((rows_ & (1u << row)) == 0) continue;
        try {
            std::unique_ptr<Texts> texts(new Texts);
            // The row's language is taken now: the user's default language is the
            // start's, whatever the host's locale is when a lookup asks.
            platform::SystemMessages messages(kSystemModuleRows[row].lang_id);
            uint32_t end = std::min(kSystemMessageIds, platform::kSystemMessageIdLimit);
            for (uint32_t id = 0; id < end; ++id) {
                int n = messages.Format(id, buffer.get(), kSystemMessageBuffer);
                if (n < 0) continue;
                texts->items.push_back(ErrItem{id, texts->store.Copy(buffer.get(), static_cast<size_t>(n)), nullptr,
                                               static_cast<uint32_t>(n), 0});
            }
            texts_[row] = texts.release();
        } catch (const std::bad_alloc&) {
            // Out of memory: the row answers without texts.
        }
    }
}

int BuiltinModule::RowOf(const char* lang) const {
    if (lang == nullptr) return -1;
    for (uint32_t row = 0; row < kRowCount; ++row) {
        if ((rows_ & (1u << row)) != 0 && std::strcmp(lang, kSystemModuleRows[row].lang_code) == 0) {
            return static_cast<int>(row);
        }
    }
    return -1;
}

bool BuiltinModule::Find(const char* lang, uint32_t code, const char** msg, const char** sug) const {
    int row = RowOf(lang);
    if (row < 0) return false;
    const Texts* texts = texts_[row];
    if (texts == nullptr) return false;
    auto item = std::lower_bound(texts->items.begin(), texts->items.end(), code,
                                 [](const ErrItem& a, uint32_t b) { return a.code < b; });
    if (item == texts->items.end() || item->code != code) return false;
    if (msg != nullptr) *msg = item->message;
    if (sug != nullptr) *sug = item->suggestion;
    return true;
}

std::vector<ErrItem> BuiltinModule::Items(const char* lang) const {
    int row = RowOf(lang);
    const Texts* texts = row < 0 ? nullptr : texts_[row];
    return texts != nullptr ? texts->items : std::vector<ErrItem>();
}

void BuiltinModule::Clear() {
    for (Texts*& texts : texts_) {
        delete texts;
        texts = nullptr;
    }
    rows_ = 0;
}

}  // namespace qel
