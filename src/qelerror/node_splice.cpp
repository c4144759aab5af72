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

}  // namespace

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
