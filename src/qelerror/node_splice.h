// Moves TinyXML nodes in and out of a parent without copying or destroying them, so
// that the tracker can build an entry before it takes a lock and destroy what it
// replaces after. TinyXML's public interface inserts only copies (InsertBeforeChild)
// and removes only by destroying (RemoveChild), and sets an attribute only after a
// search of the element's attributes by name (twice: its set checks that the name is
// new); these functions reach its node and attribute links, written for TinyXML 2.6.2
// and pinned to it by a test.
#ifndef QELERROR_NODE_SPLICE_H
#define QELERROR_NODE_SPLICE_H

#include <memory>

class TiXmlAttribute;
class TiXmlElement;
class TiXmlNode;

namespace qel {

// Makes `node` (owned by no parent) a child of `parent` before `before` (a child of
// `parent`), or its last child when `before` is null. Allocates nothing.
void LinkBefore(TiXmlNode& parent, TiXmlNode* before, std::unique_ptr<TiXmlNode> node);

// Takes `node` (a child of `parent`) out of it; the caller owns it then.
std::unique_ptr<TiXmlNode> Unlink(TiXmlNode& parent, TiXmlNode* node);

// Makes `attribute` (of no element, and named as none of `element`'s) the last
// attribute of `element`, without a search. Allocates nothing.
void AppendAttribute(TiXmlElement& element, std::unique_ptr<TiXmlAttribute> attribute);
// The same for an attribute that `element` does not own (a member of a class derived
// from it, which must take it out again before TiXmlElement's destructor deletes it).
void AppendAttribute(TiXmlElement& element, TiXmlAttribute& attribute);
// Takes `attribute` out of the element it was appended to, if any.
void DetachAttribute(TiXmlAttribute& attribute);

}  // namespace qel

#endif
