// The loader's store: per language the modules, per module its description and codes,
// as description files and the built-in module fill it during a start. A start lays it
// out as the catalogue's image (image_writer.h) and lets it go.
#ifndef QELERROR_LOADED_CATALOGUE_H
#define QELERROR_LOADED_CATALOGUE_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "node_pool.h"

namespace qel {

struct ErrItem {
    uint32_t code;
    const char* message;     // never null; in the catalogue's TextStore
    const char* suggestion;  // null when the item has none
    uint32_t message_length;
    uint32_t suggestion_length;
};

using CodeTable = std::map<uint32_t, ErrItem, std::less<uint32_t>,
                           PoolAllocator<std::pair<const uint32_t, ErrItem>>>;

struct ModErrInfo {
    std::string description;
    std::unique_ptr<CodeTable> codes;  // may be null: a module without codes
};

// std::less<> lets lookups search with the caller's text without building a string.
using ModuleMap = std::map<std::string, ModErrInfo, std::less<>>;
using Catalogue = std::map<std::string, ModuleMap, std::less<>>;

}  // namespace qel

#endif
