/*
 * Checks the interface layer over the XML tree: thin views that read and change the nodes below
 * them. Wrapping a node gives a view, views lead to children, attribute lists and node lists, and
 * XMLNodeOf leads back to the node itself. Since changes go straight to the shared tree, the tests
 * often write through one view and read through another or through the node.
 */
#include <gtest/gtest.h>

#include "Common/xXMLIntf.h"
#include "Common/xXMLParser.h"
#include "XMLTestSupport.h"

using namespace qvx;
using namespace qvx::testing;

TEST(XMLIntf, ViewsShareTheirNode)
{
  auto tree = Parse("<a v=\"1\"/>");
  IXMLNodePtr root = WrapXMLNode(tree.get());
  IXMLNodePtr first = root->GetNode(0);
  IXMLNodePtr second = root->GetNode(0);
  // Two calls give two view objects for one node, so identity has to be compared through
  // XMLNodeOf.
  EXPECT_NE(first, second);
  first->SetValues(u"v", u"2");
  EXPECT_EQ(second->GetValues(u"v"), u"2");
  EXPECT_EQ(XMLNodeOf(second), tree->GetNodes(0));
  // A missing child is null here, while attribute and node lists raise for a bad index.
  EXPECT_EQ(root->GetNode(1), nullptr);
  EXPECT_EQ(root->GetParent(), nullptr);
  EXPECT_EQ(XMLNodeOf(nullptr), nullptr);
  EXPECT_EQ(first->GetAttr(), first->GetAttr());
  EXPECT_EQ(first->GetPath(), u"Root\\a");
}

TEST(XMLIntf, BooleansAndValues)
{
  TxmlNode node;
  IXMLNodePtr n = WrapXMLNode(&node);
  n->SetValueBool(u"a", true);
  EXPECT_EQ(n->GetValues(u"a"), u"True");
  EXPECT_TRUE(node.GetValueBool(u"a"));
  node.SetValueBool(u"b", true);
  EXPECT_TRUE(n->GetValueBool(u"b"));
  n->SetValues(u"c", u"2");
  EXPECT_FALSE(n->GetValueBool(u"c"));  // only "1" and "True"

  n->SetValue(u"<&amp;>");
  EXPECT_EQ(n->GetValue(), u"<&amp;>");  // a value set by code is kept as given
}

TEST(XMLIntf, AttributeList)
{
  auto tree = Parse("<a s=\"&amp;x\"/>");
  IAttributeListPtr attr = WrapXMLNode(tree->GetNodes(0))->GetAttr();
  EXPECT_EQ(attr->GetItem(0), u"s=&amp;x");  // stored form
  // Adds to the present attribute instead of replacing it: 1 + 2 = 3. The empty line is skipped,
  // "k=v=w" splits at its first equals sign, and "flag" gets an empty value.
  attr->SetText(u"k=v=w\r\n\r\nflag");
  EXPECT_EQ(attr->Count(), 3);
  EXPECT_EQ(attr->GetValue(u"k"), u"v=w");
  EXPECT_EQ(attr->GetName(2), u"flag");
  EXPECT_EQ(attr->GetText(), u"s=\"&amp;x\" k=\"v=w\" flag=\"\"");
  EXPECT_THROW(attr->GetName(3), EListError);
  attr->Clear();
  EXPECT_TRUE(attr->IsEmpty());
  EXPECT_TRUE(WrapXMLNode(tree.get())->GetAttr()->IsEmpty());
}

TEST(XMLIntf, LookupCreationAndShape)
{
  TxmlNode tree;
  IXMLNodePtr root = WrapXMLNode(&tree);
  EXPECT_EQ(root->FindNode(u"a\\b", false), nullptr);
  IXMLNodePtr b = root->FindNode(u"a\\b", true);
  // The path begins with an empty name because this top node was never given one; parsed trees
  // have "Root" there.
  EXPECT_EQ(b->GetPath(), u"\\a\\b");

  IXMLNodePtr item = b->FindNodeByAttr(u"Item", u"Name", u"x", true);
  EXPECT_EQ(b->Count(), 1);
  EXPECT_EQ(item->GetAttr()->Count(), 1);
  // Creation is allowed, yet name, attribute and value match without regard to case, so the
  // existing element is returned.
  EXPECT_EQ(XMLNodeOf(b->FindNodeByAttr(u"item", u"name", u"X", true)), XMLNodeOf(item));
  // A path is refused here; the element name must be a single step.
  EXPECT_THROW(b->FindNodeByAttr(u"p\\q", u"n", u"v", true), Exception);
  EXPECT_EQ(XMLNodeOf(root->FindNodeByAttrRecursive(u"Item", u"Name", u"x")), XMLNodeOf(item));

  IXMLNodePtr c = b->Add(u"c");
  IXMLNodePtr d = b->Add(u"d");
  // The children go from Item, c, d to c, Item, d. Swapping needs a common parent, so the attempt
  // with the root raises.
  c->Swap(item);
  EXPECT_EQ(b->GetNode(0)->GetName(), u"c");
  EXPECT_EQ(b->GetNode(1)->GetName(), u"Item");
  EXPECT_THROW(c->Swap(root), EListError);
  d->SetParent(root);
  // b and the moved d; b keeps c and Item until the next deletion.
  EXPECT_EQ(root->Count(), 2);
  b->Delete(StringView(u"C"));
  EXPECT_EQ(b->Count(), 1);
}

TEST(XMLIntf, NodeListsSnapshotButEnumerateLive)
{
  auto tree = Parse("<x i=\"1\"/><y/><x i=\"2\"/>");
  IXMLNodePtr root = WrapXMLNode(tree.get());
  INodeListPtr list = root->List(u"X");
  // This count fixes the snapshot, so it has to come before the third element is added.
  EXPECT_EQ(list->Count(), 2);
  root->Add(u"x")->SetValues(u"i", u"3");
  EXPECT_EQ(list->Count(), 2);  // snapshot taken at first use
  EXPECT_THROW(list->GetNode(2), EListError);
  EXPECT_EQ(list->GetNode(1)->GetValues(u"i"), u"2");

  auto e = list->GetEnumerator();
  // An enumerator starts before the first element, and Reset returns it there, so MoveNext must
  // come before Current.
  EXPECT_EQ(e->Current(), nullptr);
  String seen;
  while (e->MoveNext()) seen += e->Current()->GetValues(u"i");
  // The walk reads the live tree and meets the late third element that the counted list lacks.
  EXPECT_EQ(seen, u"123");
  e->Reset();
  ASSERT_TRUE(e->MoveNext());
  EXPECT_EQ(e->Current()->GetValues(u"i"), u"1");
  EXPECT_FALSE(list->IsEmpty());
  EXPECT_TRUE(root->List(u"z")->IsEmpty());
}
