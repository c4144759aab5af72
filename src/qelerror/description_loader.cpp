// The loader: a folder's description files, and each file's items into the store.
#include <tinyxml.h>

#include <cstring>
#include <iterator>
#include <new>

#include "qelerrmgr.h"
#include "support/platform.h"
#include "support/qlog.h"
#include "support/xml_guard.h"

namespace qel {

namespace {

// Why a file that the parser never saw was refused, with the line and column of the
// place (1-based, as TinyXML counts).
struct Refusal {
    TextProblem text = TextProblem::kNone;  // the file's text could not be had
    XmlRefusal reason = XmlRefusal::kNone;
    int row = 0;
    int column = 0;
};

// What TiXmlDocument::LoadFile does (read the file, up to a NUL; line ends to "\n";
// parse with the default encoding), with the text checked before the parser sees it:
// the parser is given only bytes in memory that the check passed, never a path.
// `text` is the loader's buffer, kept from file to file.
bool LoadGuarded(TiXmlDocument& document, const std::string& path, std::string& text, Refusal& refusal) {
    if (!ReadDescriptionText(path, text, &refusal.text)) return false;
    XmlCheck check = CheckXmlText(text.c_str(), text.size(), XmlEncoding::kDetected);
    if (check.refusal != XmlRefusal::kNone) {
        refusal.reason = check.refusal;
        refusal.row = 1;
        size_t line_start = 0;
        for (size_t i = 0; i < check.offset; ++i) {
            if (text[i] != '\n') continue;
            ++refusal.row;
            line_start = i + 1;
        }
        refusal.column = 1 + static_cast<int>(check.offset - line_start);
        return false;
    }
    document.Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    return !document.Error();
}
// An item's attributes as Attribute() finds them (the first of each name), in one pass.
struct ItemAttributes {
    explicit ItemAttributes(const TiXmlElement& item) {
        const char* other = nullptr;
        for (const TiXmlAttribute* a = item.FirstAttribute(); a != nullptr; a = a->Next()) {
            const std::string& name = a->NameTStr();
            const char*& slot = name == "Code" ? code : name == "Description" ? description
                                                      : name == "Suggestion"  ? suggestion
                                                                              : other;
            if (slot == nullptr) slot = a->Value();
        }
    }
    const char* code = nullptr;
    const char* description = nullptr;
    const char* suggestion = nullptr;
};
}  // namespace


bool CQelError::LoadModErrInfo(const std::string& path) {
    // A file that runs out of memory does not count; what it entered stays, so the
    // catalogue remains usable and releasable.
    try {
        return LoadModErrInfoOrThrow(path);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool CQelError::LoadModErrInfoOrThrow(const std::string& path) {
    static const char kFunction[] = "CQelError::LoadModErrInfo";
    LoadObserver none;
    LoadObserver& observer = load_observer != nullptr ? *load_observer : none;
    if (path.empty()) {
        QLOG(1, kFunction, "Input the file name is empty.");
        observer.FileRejected(path, LoadProblem::kEmptyName, 0, 0, std::string());
        return false;
    }
    DescriptionFileName name = SplitDescriptionPath(path);
    // Callers name modules and languages in their own code page: a file whose name that
    // cannot hold could never be asked for.
    if (!name.valid || !platform::CallerTextOfPathPart(name.module, name.module) ||
        !platform::CallerTextOfPathPart(name.language, name.language)) {
        QLOG(1, kFunction, "The file name \"%s\" is not correct.", platform::PathForRecords(path).c_str());
        observer.FileRejected(path, LoadProblem::kBadName, 0, 0, std::string());
        return false;
    }
    const std::string& language = name.language;
    const std::string& module = name.module;

    ModuleMap& modules = catalogue[language];
    auto added = modules.try_emplace(
        module, ModErrInfo{std::string(), std::make_unique<CodeTable>(CodeTable::allocator_type(&loader_pages))});
    if (!added.second) {
        QLOG(1, kFunction, "This module(name:%s, language:%s) has been there.", module.c_str(),
             language.c_str());
        observer.FileRejected(path, LoadProblem::kModuleThere, 0, 0, module + '.' + language);
        return false;
    }
    ModErrInfo& info = added.first->second;
    observer.FileFiled(path, module, language);

    TiXmlDocument document;
    Refusal refusal;
    if (!LoadGuarded(document, path, loader_text, refusal)) {
        if (refusal.text == TextProblem::kTooLarge) {
            QLOG(3, kFunction, "The XML file \"%s\" is larger than %d bytes.",
                 platform::PathForRecords(path).c_str(), static_cast<int>(kMaxDescriptionFileBytes));
        }
        QLOG(3, kFunction, "Loading the XML file \"%s\" is failed.", platform::PathForRecords(path).c_str());
        if (refusal.text == TextProblem::kTooLarge) {
            observer.FileRejected(path, LoadProblem::kTooLarge, 0, 0, std::to_string(kMaxDescriptionFileBytes));
        } else if (refusal.text == TextProblem::kReadError) {
            observer.FileRejected(path, LoadProblem::kUnreadable, 0, 0, std::string());
        } else if (refusal.text == TextProblem::kCannotOpen) {
            // As TinyXML's LoadFile tells it of a file it cannot open.
            observer.FileRejected(path, LoadProblem::kNotWellFormed, 0, 0, "Failed to open file");
        } else if (refusal.reason != XmlRefusal::kNone) {
            observer.FileRejected(path, LoadProblem::kNotWellFormed, refusal.row, refusal.column,
                                  XmlRefusalText(refusal.reason));
        } else {
            observer.FileRejected(path, LoadProblem::kNotWellFormed, document.ErrorRow(), document.ErrorCol(),
                                  document.ErrorDesc());
        }
        return false;
    }
    const TiXmlElement* root = document.FirstChildElement("QelError");
    if (root == nullptr) {
        QLOG(3, kFunction, "Could not find \"QelError\".");
        const TiXmlElement* other = document.FirstChildElement();
        observer.FileRejected(path, LoadProblem::kNoRoot, other != nullptr ? other->Row() : 0,
                              other != nullptr ? other->Column() : 0,
                              other != nullptr ? other->Value() : "");
        return false;
    }
    if (const char* description = root->Attribute("Description")) info.description = description;
    const TiXmlElement* item = root->FirstChildElement("Item");
    if (item == nullptr) {
        QLOG(5, kFunction, "Could not find the \"Item\" of module.");
        observer.FileRejected(path, LoadProblem::kNoItems, root->Row(), root->Column(), std::string());
        return false;
    }
    for (; item != nullptr; item = item->NextSiblingElement("Item")) {
        ItemAttributes attributes(*item);
        const char* code_text = attributes.code;
        const char* message = attributes.description;
        const char* suggestion = attributes.suggestion;
        if (code_text == nullptr || message == nullptr) {
            QLOG(5, kFunction, "Could not find the Code (or Description) of Item.");
            observer.ItemPassedOver(item->Row(), item->Column(), code_text == nullptr);
            continue;
        }
        uint32_t code = ParseCodeAttribute(code_text);
        // The first item of a code wins; one search finds both the answer and the place
        // (none for a code above the last, as files mostly list them).
        auto place = !info.codes->empty() && std::prev(info.codes->end())->first < code ? info.codes->end()
                                                                                         : info.codes->lower_bound(code);
        bool entered = place == info.codes->end() || place->first != code;
        if (entered) {
            size_t message_length = std::strlen(message);
            size_t suggestion_length = suggestion != nullptr ? std::strlen(suggestion) : 0;
            ErrItem entry{code, loaded_texts.Copy(message, message_length),
                          suggestion != nullptr ? loaded_texts.Copy(suggestion, suggestion_length) : nullptr,
                          static_cast<uint32_t>(message_length), static_cast<uint32_t>(suggestion_length)};
            info.codes->emplace_hint(place, code, std::move(entry));
        }
        observer.ItemRead(item->Row(), item->Column(), code_text, code, message, suggestion, entered);
    }
    return true;
}

int CQelError::LoadAllModErrInfo(const std::string& dir) { return LoadAllModErrInfo(dir, nullptr); }

int CQelError::LoadAllModErrInfo(const std::string& dir, std::vector<ImageSources::File>* files) {
    int loaded = 0;
    try {
        platform::ListXmlEntries(dir, [&](const platform::DirEntry& entry) {
            if (!HasDescriptionFileExtension(entry.name)) return;  // matched by its short name only
            if (entry.is_directory || IsUnreadSystemFile(entry.name)) {
                if (load_observer != nullptr) load_observer->EntryPassedOver(entry.name, entry.is_directory);
                return;
            }
            std::string path = dir + platform::kPathSeparator + entry.name;
            if (files != nullptr) {
                // Taken before the file is read: a change while it is read makes the
                // image stale, never wrong. Out of memory, the image notes no file, and
                // so matches no folder that has one.
                try {
                    ImageSources::File file{entry.name, {}};
                    platform::FileIdentity identity;
                    if (IdentifyEntry(path, entry, identity)) {
                        std::memcpy(file.identity, identity.words, sizeof file.identity);
                    }
                    files->push_back(std::move(file));
                } catch (const std::bad_alloc&) {
                    files->clear();
                    files = nullptr;
                }
            }
            if (LoadModErrInfo(path)) ++loaded;
        });
    } catch (const std::bad_alloc&) {
        // The listing itself ran out of memory: the files loaded so far stand.
    }
    return loaded;
}

}  // namespace qel
