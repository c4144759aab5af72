#include "node_splice.h"

#include <tinyxml.h>

static_assert(TIXML_MAJOR_VERSION == 2 && TIXML_MINOR_VERSION == 6 && TIXML_PATCH_VERSION == 2,
              "node_splice reaches TinyXML 2.6.2's node links: check them against this version");

namespace qel {

namespace {

// The links are protected members of TiXmlNode. A pointer to a member formed through a
// class derived from it may be applied to any TiXmlNode.
struct Links : TiXmlNode {
    static constexpr TiXmlNode* TiXmlNode::*kParent = &Links::parent;
    static constexpr TiXmlNode* TiXmlNode::*kFirstChild = &Links::firstChild;
    static constexpr TiXmlNode* TiXmlNode::*kLastChild = &Links::lastChild;
    static constexpr TiXmlNode* TiXmlNode::*kPrev = &Links::prev;
    static constexpr TiXmlNode* TiXmlNode::*kNext = &Links::next;
};

// The attribute links are private. Access is not checked for the names in an
// explicit instantiation, so one of Reach hands their pointers to members out through
// a friend function.
template <typename Tag, typename Tag::Type kMember>
struct Reach {
    friend typename Tag::Type MemberOf(Tag) { return kMember; }
};
struct AttributeSetOfElement {
    using Type = TiXmlAttributeSet TiXmlElement::*;
    friend Type MemberOf(AttributeSetOfElement);
};
struct SentinelOfSet {
    using Type = TiXmlAttribute TiXmlAttributeSet::*;
    friend Type MemberOf(SentinelOfSet);
};
struct PrevOfAttribute {
    using Type = TiXmlAttribute* TiXmlAttribute::*;
    friend Type MemberOf(PrevOfAttribute);
};
struct NextOfAttribute {
    using Type = TiXmlAttribute* TiXmlAttribute::*;
    friend Type MemberOf(NextOfAttribute);
};
template struct Reach<AttributeSetOfElement, &TiXmlElement::attributeSet>;
template struct Reach<SentinelOfSet, &TiXmlAttributeSet::sentinel>;
template struct Reach<PrevOfAttribute, &TiXmlAttribute::prev>;
template struct Reach<NextOfAttribute, &TiXmlAttribute::next>;

}  // namespace

void AppendAttribute(TiXmlElement& element, std::unique_ptr<TiXmlAttribute> owned) {
    AppendAttribute(element, *owned.release());
}

void DetachAttribute(TiXmlAttribute& attribute) {
    // What TiXmlAttributeSet::Remove does once it found the attribute.
    TiXmlAttribute* previous = attribute.*MemberOf(PrevOfAttribute());
    TiXmlAttribute* following = attribute.*MemberOf(NextOfAttribute());
    if (previous == nullptr) return;
    previous->*MemberOf(NextOfAttribute()) = following;
    following->*MemberOf(PrevOfAttribute()) = previous;
    attribute.*MemberOf(PrevOfAttribute()) = nullptr;
    attribute.*MemberOf(NextOfAttribute()) = nullptr;
}

void AppendAttribute(TiXmlElement& element, TiXmlAttribute& added) {
    // What TiXmlAttributeSet::Add does after its check: the set is a ring through its
    // sentinel.
    TiXmlAttribute* attribute = &added;
    TiXmlAttribute& sentinel = element.*MemberOf(AttributeSetOfElement()).*MemberOf(SentinelOfSet());
    TiXmlAttribute* last = sentinel.*MemberOf(PrevOfAttribute());
    attribute->*MemberOf(NextOfAttribute()) = &sentinel;
    attribute->*MemberOf(PrevOfAttribute()) = last;
    last->*MemberOf(NextOfAttribute()) = attribute;
    sentinel.*MemberOf(PrevOfAttribute()) = attribute;
}

void LinkBefore(TiXmlNode& parent, TiXmlNode* before, std::unique_ptr<TiXmlNode> owned) {
    if (before == nullptr) {
        parent.LinkEndChild(owned.release());
        return;
    }
    TiXmlNode* node = owned.release();
    TiXmlNode* previous = before->*Links::kPrev;
    node->*Links::kParent = &parent;
    node->*Links::kPrev = previous;
    node->*Links::kNext = before;
    if (previous != nullptr) {
        previous->*Links::kNext = node;
    } else {
        parent.*Links::kFirstChild = node;
    }
    before->*Links::kPrev = node;
}

std::unique_ptr<TiXmlNode> Unlink(TiXmlNode& parent, TiXmlNode* node) {
    TiXmlNode* previous = node->*Links::kPrev;
    TiXmlNode* following = node->*Links::kNext;
    if (previous != nullptr) {
        previous->*Links::kNext = following;
    } else {
        parent.*Links::kFirstChild = following;
    }
    if (following != nullptr) {
        following->*Links::kPrev = previous;
    } else {
        parent.*Links::kLastChild = previous;
    }
    node->*Links::kParent = nullptr;
    node->*Links::kPrev = nullptr;
    node->*Links::kNext = nullptr;
    return std::unique_ptr<TiXmlNode>(node);
}

}  // namespace qel
