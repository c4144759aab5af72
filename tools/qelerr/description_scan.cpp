/*
 * Parses a description text with TinyXML and walks its tree, collecting what does not fit the
 * format along with the root's Items. ScanDescriptionText drives the walk: it checks the root's
 * attributes, then takes the root's children in order, sending what lies inside them to a
 * recursive check. The helpers append to the one DescriptionScan they are handed, so findings
 * stand in the order of the checks, which need not be line order. Hints for misspelt names come
 * from a small edit distance. The identifier test stands apart and takes no part in the walk.
 */
#include "description_scan.h"

#include <algorithm>
#include <cctype>
#include <tinyxml.h>

#include "tool.h"

namespace qelerr {

namespace {

const std::vector<std::string> kRootAttributes = {"Description"};
// Names are matched with their case, so `code` is reported as unknown, with "Code" as the hint.
const std::vector<std::string> kItemAttributes = {"Code", "Description", "Suggestion", "Name", "Printf"};
const std::vector<std::string> kRootChildren = {"Item"};

// Levenshtein distance in bytes, kept in a single row: after round i, row[j] is the cost of
// turning the first i bytes of `a` into the first j bytes of `b`. "Cod" to "Code" gives 1, "Nmae"
// to "Name" gives 2, since a swap counts as two replacements.
size_t EditDistance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            // row[j] still holds the previous round's value and is about to be overwritten; it is
            // saved because the next column needs it as its diagonal.
            size_t above = row[j];
            // The cheapest of dropping a byte of `a`, adding a byte of `b`, or replacing one by
            // the other, which is free when they are equal.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Returns the hint with its own leading "; ", or nothing, so that callers can append it to a
// message without a test.
std::string Suggestion(const std::string& name, const std::vector<std::string>& known) {
    std::string near = NearestName(name, known);
    return near.empty() ? std::string() : "; did you mean \"" + near + "\"?";
}

// Reports each attribute whose name is not in `known`, at the attribute's own row and column.
// Values are not looked at here.
void CheckAttributes(const TiXmlElement& element, const std::vector<std::string>& known, DescriptionScan& scan) {
    for (const TiXmlAttribute* attribute = element.FirstAttribute(); attribute != nullptr;
         attribute = attribute->Next()) {
        std::string name = attribute->Name();
        if (std::find(known.begin(), known.end(), name) != known.end()) continue;
        scan.findings.push_back(ScanFinding{attribute->Row(), attribute->Column(), "unknown-attribute",
                                            "unknown attribute \"" + name + "\" of `" + element.Value() +
                                                "`, which the library ignores" + Suggestion(name, known)});
    }
}

// Elements below the root's children: none belongs there, and an Item there is never read.
void CheckInner(const TiXmlElement& parent, DescriptionScan& scan) {
    for (const TiXmlElement* child = parent.FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        std::string name = child->Value();
        if (name == "Item") {
            scan.findings.push_back(ScanFinding{child->Row(), child->Column(), "nested-item",
                                                std::string("an Item inside `") + parent.Value() +
                                                    "` is never read: the library reads only the root's own "
                                                    "Item elements"});
        } else {
            scan.findings.push_back(ScanFinding{child->Row(), child->Column(), "unknown-element",
                                                "unknown element `" + name + "` inside `" + parent.Value() +
                                                    "`, which the library ignores"});
        }
        // Goes on below both kinds of child, so an Item is reported at whatever depth it lies. The
        // recursion is as deep as the elements are nested.
        CheckInner(*child, scan);
    }
}

}  // namespace

std::string NearestName(const std::string& name, const std::vector<std::string>& known) {
    std::string best;
    // One more than the largest distance accepted: a candidate must come in below 3. As the
    // comparison is strict, the first of several equally near names in `known` wins.
    size_t best_distance = 3;
    for (const std::string& candidate : known) {
        // A difference in case alone counts as 0 and so beats any misspelling. Otherwise
        // EditDistance compares with case: "Descripton" is 1 from "Description", while
        // "descripton" is 2 and still accepted.
        size_t distance = Lower(candidate) == Lower(name) ? 0 : EditDistance(name, candidate);
        if (distance < best_distance) {
            best_distance = distance;
            best = candidate;
        }
    }
    return best;
}

bool IsCIdentifier(const std::string& name) {
    static const char* const kKeywords[] = {
        "auto", "break", "case", "char", "const", "continue", "default", "do", "double", "else", "enum", "extern",
        "float", "for", "goto", "if", "inline", "int", "long", "register", "restrict", "return", "short",
        "signed", "sizeof", "static", "struct", "switch", "typedef", "union", "unsigned", "void", "volatile",
        "while", "bool", "true", "false", "class", "namespace", "new", "delete", "this", "template", "typename",
        "public", "private", "protected", "virtual", "operator", "friend", "using", "try", "catch", "throw",
        "nullptr", "constexpr", "decltype", "explicit", "export", "mutable", "noexcept", "static_assert",
        "thread_local", "alignas", "alignof", "char16_t", "char32_t", "const_cast", "dynamic_cast",
        "reinterpret_cast", "static_cast", "typeid", "wchar_t", "and", "or", "not", "xor", "bitand", "bitor",
        "compl", "and_eq", "or_eq", "xor_eq", "not_eq", "_Bool", "_Complex", "_Imaginary"};
    // The test for empty comes first because name[0] is looked at next. The cast matters too:
    // isdigit is undefined for the negative values a signed char can hold.
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])) != 0) return false;
    for (char c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        // Bytes from 0x80 up are refused before isalnum is asked, so the locale cannot let an
        // accented letter through.
        if (u >= 0x80 || (std::isalnum(u) == 0 && c != '_')) return false;
    }
    for (const char* keyword : kKeywords) {
        if (name == keyword) return false;
    }
    return true;
}

DescriptionScan ScanDescriptionText(const std::string& text) {
    DescriptionScan scan;
    TiXmlDocument document;
    document.Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    // Text that does not parse, or has no QelError element at the top, returns with `parsed` still
    // false and both lists empty; a caller has to look at `parsed` before taking empty findings as
    // a good file.
    if (document.Error()) return scan;
    const TiXmlElement* root = document.FirstChildElement("QelError");
    if (root == nullptr) return scan;
    scan.parsed = true;
    CheckAttributes(*root, kRootAttributes, scan);
    for (const TiXmlElement* child = root->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        std::string name = child->Value();
        if (name != "Item") {
            scan.findings.push_back(ScanFinding{child->Row(), child->Column(), "unknown-element",
                                                "unknown element `" + name + "`, which the library ignores" +
                                                    Suggestion(name, kRootChildren)});
            // An unknown element is still searched, so an Item wrapped in it is reported as
            // nested. Its own attributes are not checked, and it adds nothing to `items`.
            CheckInner(*child, scan);
            continue;
        }
        CheckAttributes(*child, kItemAttributes, scan);
        CheckInner(*child, scan);
        ScannedItem item;
        item.line = child->Row();
        item.column = child->Column();
        for (const TiXmlAttribute* attribute = child->FirstAttribute(); attribute != nullptr;
             attribute = attribute->Next()) {
            if (std::string(attribute->Name()) == "Printf") {
                // The value must match exactly: "Positional" leaves the flag false and is
                // reported. The finding does not stop the Item from being collected.
                item.positional = std::string(attribute->Value()) == "positional";
                if (!item.positional) {
                    scan.findings.push_back(ScanFinding{attribute->Row(), attribute->Column(), "bad-printf",
                                                        "the Printf attribute takes \"positional\" (the host's printf "
                                                        "reads arguments by position), not \"" +
                                                            std::string(attribute->Value()) + "\""});
                }
                continue;
            }
            if (std::string(attribute->Name()) != "Name") continue;
            // Kept apart from the text so that Name="" can be told from an Item without a Name.
            item.has_name = true;
            item.name = attribute->Value();
            item.name_line = attribute->Row();
            item.name_column = attribute->Column();
        }
        // Items are added whatever was found in them, so the list matches the root's Item elements
        // one for one and in their order.
        scan.items.push_back(item);
    }
    return scan;
}

}  // namespace qelerr
