/*
 * Walks an XML text once, without building nodes, to find where each node ends, how deep elements
 * nest, how many attributes a tag holds and from which offset UTF-8 reading starts. Run loops over
 * the top-level nodes: Identify names the kind, then Element or Other moves the position past it.
 * Positions are plain pointers into a NUL-terminated text, and a null passed back through the
 * calls ends the walk. read_as_ selects the white space and keyword rules, so it has to be settled
 * before the text after it is scanned. Run does not reset the counters, the refusal or read_as_,
 * so a Walker serves one pass.
 */
#include "xml_walker.h"

#include <cstring>

namespace qel {
namespace xml_walk {

const char* Walker::SkipSpace(const char* p) const {
    // At the NUL the result is null, but white space that runs up to the NUL gives a pointer to
    // the NUL. Callers therefore test for both.
    if (p == nullptr || *p == '\0') return nullptr;
    if (read_as_ == ReadAs::kUtf8) return SkipUtf8Space(p, classes_);
    while (*p != '\0' && IsSpace(*p)) ++p;
    return p;
}

const char* Walker::ReadName(const char* p) const {
    if (p == nullptr || *p == '\0') return nullptr;
    unsigned char first = static_cast<unsigned char>(*p);
    // The first character is held to a stricter rule than the rest: "a-1" is a name, "-a" and "1a"
    // are not.
    if (!IsAlpha(first) && first != '_') return nullptr;
    while (*p != '\0') {
        unsigned char c = static_cast<unsigned char>(*p);
        if (!IsAlphaNum(c) && c != '_' && c != '-' && c != '.' && c != ':') break;
        ++p;
    }
    return p;
}

const char* ReadNumericEntity(const char* p, unsigned long& ucs) {
    const bool hex = p[2] == 'x';
    if (hex && p[3] == '\0') return nullptr;
    // The search starts past the 'x' or '#', so the backward loop below has that mark to stop at.
    // "&#;" and "&#x;" run no step and give 0.
    const char* semicolon = std::strchr(p + (hex ? 3 : 2), ';');
    if (semicolon == nullptr) return nullptr;
    ucs = 0;
    unsigned mult = 1;
    // Digits are read from the last to the first, with mult as the place value. For "&#x41;", '1'
    // adds 1 and '4' adds 4 * 16, giving 65.
    for (const char* q = semicolon - 1; *q != (hex ? 'x' : '#'); --q) {
        unsigned digit;
        if (*q >= '0' && *q <= '9') {
            digit = static_cast<unsigned>(*q - '0');
        } else if (hex && *q >= 'a' && *q <= 'f') {
            digit = static_cast<unsigned>(*q - 'a' + 10);
        } else if (hex && *q >= 'A' && *q <= 'F') {
            digit = static_cast<unsigned>(*q - 'A' + 10);
        } else {
            return nullptr;
        }
        // The product is computed in unsigned, before it is widened to unsigned long. With a
        // 32-bit unsigned, mult wraps to 0 after eight hex digits, so digits further left add
        // nothing.
        ucs += mult * digit;
        mult *= hex ? 16 : 10;
    }
    return semicolon + 1;
}

// An entity at '&': a numeric one (ReadNumericEntity) or one of the five named ones.
const char* Walker::Entity(const char* p, ShortValue* value) const {
    if (p[1] == '#' && p[2] != '\0') {
        unsigned long ucs = 0;
        const char* after = ReadNumericEntity(p, ucs);
        if (after == nullptr) return nullptr;
        // Only a declaration's value is kept, and that is read before any UTF-8.
        if (value != nullptr) value->Append(static_cast<char>(ucs));
        return after;
    }
    static const struct {
        const char* text;
        char value;
    } kNamed[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    for (const auto& named : kNamed) {
        size_t n = std::strlen(named.text);
        // The match includes the ';' and is case-sensitive, so "&amp" without it and "&AMP;" both
        // count as unknown.
        if (std::strncmp(named.text, p, n) == 0) {
            if (value != nullptr) value->Append(named.value);
            return p + n;
        }
    }
    return p + 1;  // an unknown entity: the '&' is dropped
}

// Text up to `end`; returns the position after `end`, or null when the text ends
// first (or right after `end`).
const char* Walker::ReadText(const char* p, const char* end, ShortValue* value) const {
    if (value == nullptr && end[0] != '\0' && end[1] == '\0') {
        // Nothing kept and a one-character end (an attribute's quote, an element's
        // '<'): only that character and '&' stop the scan, found a word at a time.
        const char stops[3] = {end[0], '&', '\0'};
        while (p != nullptr) {
            p += std::strcspn(p, stops);
            if (*p != '&') break;
            p = Entity(p, nullptr);
        }
        // The scan stopped at the end character or at the NUL, and only the former is stepped
        // over.
        if (p != nullptr && *p != '\0') ++p;
        return p != nullptr && *p != '\0' ? p : nullptr;
    }
    // The end is tested before '&' is decoded, and an entity is passed as a whole, so a decoded
    // character never closes the text.
    while (p != nullptr && *p != '\0' && !StartsWith(p, end)) {
        if (*p == '&') {
            p = Entity(p, value);
        } else {
            if (value != nullptr) value->Append(*p);
            ++p;
        }
    }
    if (p != nullptr && *p != '\0') p += std::strlen(end);
    return p != nullptr && *p != '\0' ? p : nullptr;
}

const char* Walker::Attribute(const char* p, ShortValue* value) const {
    p = SkipSpace(p);
    if (p == nullptr || *p == '\0') return nullptr;
    p = ReadName(p);
    if (p == nullptr || *p == '\0') return nullptr;
    p = SkipSpace(p);
    if (p == nullptr || *p != '=') return nullptr;
    p = SkipSpace(p + 1);
    if (p == nullptr || *p == '\0') return nullptr;
    // Cleared for each value read, so when a declaration repeats its encoding, the last one
    // counts.
    if (value != nullptr) value->Clear();
    if (*p == '\'' || *p == '"') {
        const char end[2] = {*p, '\0'};
        return ReadText(p + 1, end, value);
    }
    // Unquoted: to white space, '/' or '>'; a quote there is an error.
    while (*p != '\0' && !IsSpace(*p) && *p != '/' && *p != '>') {
        if (*p == '\'' || *p == '"') return nullptr;
        if (value != nullptr) value->Append(*p);
        ++p;
    }
    return p;
}

NodeKind Walker::Identify(const char* p) const {
    p = SkipSpace(p);
    if (p == nullptr || *p != '<') return NodeKind::kNone;
    // Only a prefix is compared, without regard to case, so "<?xml-stylesheet" is also a
    // declaration. The tests for "<!--" and "<![CDATA[" must come before "<!", which would match
    // them both.
    if (StartsWithKeyword(p, "<?xml")) return NodeKind::kDeclaration;
    if (StartsWith(p, "<!--")) return NodeKind::kComment;
    if (StartsWith(p, "<![CDATA[")) return NodeKind::kCdata;
    if (StartsWith(p, "<!")) return NodeKind::kUnknown;
    unsigned char next = static_cast<unsigned char>(p[1]);
    if (IsAlpha(next) || next == '_') return NodeKind::kElement;
    return NodeKind::kUnknown;  // "<?x", "< a", "<1": to the first '>'
}

const char* Walker::Declaration(const char* p, ShortValue* encoding) const {
    p = SkipSpace(p);
    if (p == nullptr || !StartsWithKeyword(p, "<?xml")) return nullptr;
    p += 5;
    while (p != nullptr && *p != '\0') {
        // A '>' met after white space is left in place by the branches below and taken here on the
        // next round.
        if (*p == '>') return p + 1;
        p = SkipSpace(p);
        if (p == nullptr || *p == '\0') break;
        if (StartsWithKeyword(p, "version") || StartsWithKeyword(p, "standalone")) {
            p = Attribute(p, nullptr);
        } else if (StartsWithKeyword(p, "encoding")) {
            p = Attribute(p, encoding);
        } else {
            while (*p != '\0' && *p != '>' && !IsSpace(*p)) ++p;
        }
    }
    return nullptr;
}

const char* Walker::Comment(const char* p) const {
    // Stepping over "<!--" first means that its dashes cannot serve in the closing mark: "<!-->"
    // is still open.
    p = SkipSpace(p) + 4;
    while (*p != '\0' && !StartsWith(p, "-->")) ++p;
    // An unclosed comment returns the NUL, not null; the caller's SkipSpace then turns that into
    // null.
    return *p != '\0' ? p + 3 : p;
}

const char* Walker::Cdata(const char* p) const {
    p += 9;
    while (*p != '\0' && !StartsWith(p, "]]>")) ++p;
    // The loop has already passed the content, so '&' in it is not decoded. ReadText only steps
    // over "]]>", and gives null if nothing follows.
    return ReadText(p, "]]>", nullptr);
}

const char* Walker::Unknown(const char* p) const {
    p = SkipSpace(p) + 1;
    while (*p != '\0' && *p != '>') ++p;
    return *p == '>' ? p + 1 : p;
}

// Character data inside an element, up to the next '<' (which it does not take).
const char* Walker::Text(const char* p) const {
    p = ReadText(p, "<", nullptr);
    // ReadText stops one past the '<', which the caller still needs in order to identify the next
    // node.
    return p != nullptr ? p - 1 : nullptr;
}

const char* Walker::Other(NodeKind kind, const char* p, ShortValue* encoding) const {
    switch (kind) {
        case NodeKind::kDeclaration: return Declaration(p, encoding);
        case NodeKind::kComment: return Comment(p);
        case NodeKind::kCdata: return Cdata(p);
        case NodeKind::kUnknown: return Unknown(p);
        default: return nullptr;
    }
}

// An element's start tag: name and attributes, up to '>' or "/>" (`empty`). Opens
// the element.
const char* Walker::StartTag(const char* p, bool& empty) {
    p = SkipSpace(p);
    if (p == nullptr || *p != '<') return nullptr;
    p = SkipSpace(p + 1);
    const char* name = p;
    p = ReadName(p);
    if (p == nullptr || *p == '\0') return nullptr;
    // Must precede the write below: open_ has kMaxXmlNesting rows, so depth_ may index it only
    // while smaller.
    if (depth_ == kMaxXmlNesting) {
        Refuse(XmlRefusal::kTooDeep, name);
        return nullptr;
    }
    open_[depth_++] = Open{name, static_cast<size_t>(p - name)};
    if (depth_ > deepest_) deepest_ = depth_;
    int attributes = 0;
    for (;;) {
        p = SkipSpace(p);
        if (p == nullptr || *p == '\0') return nullptr;
        if (*p == '/') {
            if (p[1] != '>') return nullptr;
            empty = true;
            return p + 2;
        }
        if (*p == '>') {
            empty = false;
            return p + 1;
        }
        // Counted before it is read, so a malformed attribute counts too. The refusal comes before
        // most_attributes_ is updated, which therefore never exceeds the limit.
        if (++attributes > kMaxXmlAttributes) {
            Refuse(XmlRefusal::kTooManyAttributes, p);
            return nullptr;
        }
        if (attributes > most_attributes_) most_attributes_ = attributes;
        p = Attribute(p, nullptr);
        if (p == nullptr || *p == '\0') return nullptr;
    }
}

// The end tag of the innermost open element, at "</".
const char* Walker::EndTag(const char* p) const {
    // Needs at least one open element; Element calls this only while its own is open.
    const Open& open = open_[depth_ - 1];
    p += 2;
    if (std::strncmp(p, open.name, open.length) != 0) return nullptr;
    // Comparing open.length characters accepts a longer name as well; the '>' test rejects it.
    // With "a" open, "</ab>" leaves 'b' here and fails, while "</a >" passes.
    p = SkipSpace(p + open.length);
    return p != nullptr && *p == '>' ? p + 1 : nullptr;
}

// An element and all it holds, without recursion: each open element is a row of
// open_, and the loop reads the content of the innermost one.
const char* Walker::Element(const char* p) {
    // The element is complete when depth_ falls back to this value. In "<a><b/></a>" from 0,
    // "<b/>" takes depth_ from 2 to 1 and the loop goes on; "</a>" takes it to 0 and returns.
    const int outer = depth_;
    bool at_start_tag = true;
    for (;;) {
        if (at_start_tag) {
            bool empty = false;
            p = StartTag(p, empty);
            if (p == nullptr) return nullptr;
            if (empty && --depth_ == outer) return p;
            p = SkipSpace(p);
            at_start_tag = false;
        }
        if (p == nullptr || *p == '\0') return nullptr;  // the text ends inside the element
        if (*p != '<') {
            p = SkipSpace(Text(p));
            continue;
        }
        if (StartsWith(p, "</")) {
            p = EndTag(p);
            if (p == nullptr) return nullptr;
            if (--depth_ == outer) return p;
            p = SkipSpace(p);
            continue;
        }
        NodeKind kind = Identify(p);
        if (kind == NodeKind::kElement) {
            at_start_tag = true;
            continue;
        }
        // A declaration inside an element is stepped over, but its encoding has no effect on
        // read_as_.
        ShortValue ignored;
        p = SkipSpace(Other(kind, p, &ignored));
    }
}

size_t Walker::Run(size_t length, XmlCheck& check) {
    size_t utf8_from = read_as_ == ReadAs::kUtf8 ? 0 : length;
    const char* p = text_;
    if (*p != '\0' && read_as_ == ReadAs::kUnknown) {
        const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
        // The tests run left to right and stop at the first mismatch, so a text shorter than three
        // bytes is not read past its NUL.
        if (u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF) {
            read_as_ = ReadAs::kUtf8;
            utf8_from = 0;
        }
    }
    // Comes after the mark is detected, because only the UTF-8 skip treats those three bytes as
    // white space.
    p = SkipSpace(p);
    while (p != nullptr && *p != '\0') {
        NodeKind kind = Identify(p);
        // Text outside an element ends the walk without a refusal, as does a node that fails to
        // parse.
        if (kind == NodeKind::kNone) break;
        ShortValue encoding;
        p = kind == NodeKind::kElement ? Element(p) : Other(kind, p, &encoding);
        if (refusal_ != XmlRefusal::kNone) break;
        // The first declaration decides the encoding of what follows it.
        if (read_as_ == ReadAs::kUnknown && kind == NodeKind::kDeclaration) {
            // A declaration without an encoding leaves the value empty, which counts as UTF-8. For
            // "<?xml version='1.0'?><r/>", utf8_from becomes 21, the position of "<r/>".
            bool utf8 = encoding.NamesUtf8();
            read_as_ = utf8 ? ReadAs::kUtf8 : ReadAs::kLegacy;
            if (utf8) utf8_from = p != nullptr ? static_cast<size_t>(p - text_) : length;
        }
        p = SkipSpace(p);
    }
    check.refusal = refusal_;
    // Offset 0 is also what a walk without a refusal reports, so check.refusal has to be read
    // first.
    check.offset = refused_at_ != nullptr ? static_cast<size_t>(refused_at_ - text_) : 0;
    check.depth = deepest_;
    check.attributes = most_attributes_;
    return utf8_from;
}

}  // namespace xml_walk
}  // namespace qel
