// Moving nodes in and out of a parent without copies: the links TinyXML 2.6.2 keeps
// stay whole, as its own traversal, printing, removal and destruction see them.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <memory>
#include <string>

#include "qelerror/node_splice.h"

namespace {

std::string Print(const TiXmlNode& node) {
    TiXmlPrinter printer;
    printer.SetStreamPrinting();
    node.Accept(&printer);
    return printer.Str();
}

// Both directions of the sibling links, and every child's parent.
std::string Forward(const TiXmlNode& parent) {
    std::string names;
    for (const TiXmlNode* child = parent.FirstChild(); child != nullptr; child = child->NextSibling()) {
        EXPECT_EQ(&parent, child->Parent());
        names += child->Value();
    }
    return names;
}
std::string Backward(const TiXmlNode& parent) {
    std::string names;
    for (const TiXmlNode* child = parent.LastChild(); child != nullptr; child = child->PreviousSibling()) {
        names = child->Value() + names;
    }
    return names;
}

TEST(NodeSplice, LinksStayWholeForTinyXml262) {
    ASSERT_EQ(2, TIXML_MAJOR_VERSION);
    ASSERT_EQ(6, TIXML_MINOR_VERSION);
    ASSERT_EQ(2, TIXML_PATCH_VERSION);
    TiXmlElement list("L");
    list.LinkEndChild(new TiXmlElement("b"));
    list.LinkEndChild(new TiXmlElement("d"));
    qel::LinkBefore(list, list.FirstChild(), std::unique_ptr<TiXmlNode>(new TiXmlElement("a")));   // first
    qel::LinkBefore(list, list.LastChild(), std::unique_ptr<TiXmlNode>(new TiXmlElement("c")));    // between
    qel::LinkBefore(list, nullptr, std::unique_ptr<TiXmlNode>(new TiXmlElement("e")));             // last
    EXPECT_EQ("abcde", Forward(list));
    EXPECT_EQ("abcde", Backward(list));
    EXPECT_EQ("<L><a /><b /><c /><d /><e /></L>", Print(list));

    // Out of the middle, the ends, and the only child.
    std::unique_ptr<TiXmlNode> c = qel::Unlink(list, list.FirstChild()->NextSibling()->NextSibling());
    std::unique_ptr<TiXmlNode> a = qel::Unlink(list, list.FirstChild());
    std::unique_ptr<TiXmlNode> e = qel::Unlink(list, list.LastChild());
    EXPECT_EQ("c", std::string(c->Value()));
    EXPECT_EQ(nullptr, c->Parent());
    EXPECT_EQ(nullptr, c->NextSibling());
    EXPECT_EQ(nullptr, c->PreviousSibling());
    EXPECT_EQ("bd", Forward(list));
    EXPECT_EQ("bd", Backward(list));
    // TinyXML's own removal and insertion still work beside them.
    EXPECT_TRUE(list.RemoveChild(list.LastChild()));
    qel::Unlink(list, list.FirstChild());
    EXPECT_EQ(nullptr, list.FirstChild());
    EXPECT_EQ(nullptr, list.LastChild());
    qel::LinkBefore(list, nullptr, std::move(c));
    list.InsertBeforeChild(list.FirstChild(), TiXmlElement("x"));
    EXPECT_EQ("xc", Forward(list));
    EXPECT_EQ("xc", Backward(list));
}

// Attributes appended without a search: the ring through the set's sentinel stays
// whole, as TinyXML's own lookups, removal, printing and destruction see it.
TEST(NodeSplice, AppendedAttributesAreTinyXmlsOwn) {
    TiXmlElement element("E");
    qel::AppendAttribute(element, std::make_unique<TiXmlAttribute>("a", "1"));
    element.SetAttribute("b", "2");  // TinyXML's own after ours
    qel::AppendAttribute(element, std::make_unique<TiXmlAttribute>("c", "3"));
    std::string forward;
    for (const TiXmlAttribute* a = element.FirstAttribute(); a != nullptr; a = a->Next()) forward += a->Name();
    std::string backward;
    for (const TiXmlAttribute* a = element.LastAttribute(); a != nullptr; a = a->Previous()) backward += a->Name();
    EXPECT_EQ("abc", forward);
    EXPECT_EQ("cba", backward);
    ASSERT_NE(nullptr, element.Attribute("c"));
    EXPECT_STREQ("3", element.Attribute("c"));
    EXPECT_EQ("<E a=\"1\" b=\"2\" c=\"3\" />", Print(element));
    element.SetAttribute("c", "4");  // found, not added again
    element.RemoveAttribute("a");
    EXPECT_EQ("<E b=\"2\" c=\"4\" />", Print(element));
    TiXmlElement copy(element);
    EXPECT_EQ(Print(element), Print(copy));
}

}  // namespace
