/*
 * Exercises the node tree on its own: attributes, navigation, child lists and the lists that XPath
 * queries return. A child list owns its nodes through unique_ptr and keeps sibling links and
 * positions in step with each change, which the tests check by walking the links instead of
 * counting through the list. A query result refers to nodes of the document, and some of its
 * operations change only the result while others reach into the tree. Many tests mark the nodes
 * with an attribute k, so that an order can be compared as a short string.
 */
#include <gtest/gtest.h>

#include "Common/xDateTime.h"
#include "Common/xUnicode.h"
#include "html/dom/htNode.h"

using namespace html;

namespace {

// An unchecked cast, valid here because the trees in this file are built from THtmlNode objects.
THtmlNode* Html(THtNode* node)
{
  return static_cast<THtmlNode*>(node);
}

// Works on child lists and on query results alike. A tagged node gives its tag followed by its k,
// an untagged one its text.
template <class TList>
String Tags(const TList& list)
{
  String out;
  for (const THtNode* node : list)
    out += node->Tag().empty() ? node->Content() : node->Tag() + node->GetAttribute(u"k");
  return out;
}

// The tags reached by walking next-sibling links from the first child.
String SiblingWalk(const THtNode& parent)
{
  String out;
  // Follows the links and not the positions, so a link left stale by a move or a deletion shows up
  // as a wrong string.
  for (const THtNode* node = parent.GetNode(0); node; node = node->NextSibling()) out += node->GetAttribute(u"k");
  return out;
}

}  // namespace

// SetAttribute reports whether something changed, so the same value under another spelling of the
// name returns false.
TEST(Attributes, SortedCaseInsensitiveList)
{
  THtAttributes attributes(false);
  EXPECT_TRUE(attributes.SetAttribute(u"Class", u"x"));
  EXPECT_FALSE(attributes.SetAttribute(u"class", u"x"));
  EXPECT_EQ(attributes.GetName(0), u"class");
  attributes.Add(u"a", u"1");
  // Add keeps a second entry under the same name. The sorted list becomes a, a, b, class, which is
  // why b is found at position 2, and reading a gives the value added last.
  attributes.Add(u"a", u"2");
  EXPECT_EQ(attributes.GetAttribute(u"A"), u"2");
  attributes.Add(u"b", u"3");
  EXPECT_EQ(attributes.GetName(0), u"a");
  EXPECT_EQ(attributes.GetName(2), u"b");
  EXPECT_EQ(attributes.Indexof(u"zz"), -1);
  attributes.ClearAttr(u"b");
  EXPECT_EQ(attributes.Indexof(u"b"), -1);
  EXPECT_THROW(attributes.GetItem(9), qvx::EListError);

  THtAttributes exact(true);
  exact.SetAttribute(u"B", u"1");
  exact.SetAttribute(u"a", u"2");
  // Case-sensitive lists sort by character code, so the capital B comes before the small a.
  EXPECT_EQ(exact.GetName(0), u"B");
  EXPECT_EQ(exact.GetAttribute(u"b"), u"");
}

TEST(Node, AttributesOnNodes)
{
  THtmlNode node(u"p");
  // Setting an empty value on an absent attribute is no change: it returns false and does not even
  // create the attribute list. An absent attribute and an empty one read the same.
  EXPECT_FALSE(node.SetAttribute(u"x", u""));
  EXPECT_EQ(node.Attributes(), nullptr);
  EXPECT_TRUE(node.HasAttributeValue(u"x", u""));
  node.SetAttrI(u"n", -12);
  EXPECT_EQ(node.GetAttrI(u"n"), -12);
  node.SetAttr(u"bad", u"1a");
  EXPECT_THROW(node.GetAttrI(u"bad"), qvx::EConvertError);
  EXPECT_THROW(node.GetAttrI(u"missing"), qvx::EConvertError);
  // SetAttrF keeps two decimals, so 2.345 is stored as 2.35 and the rest is lost. SetFloat below
  // gives 0.1 back unchanged.
  node.SetAttrF(u"f", 2.345);
  EXPECT_EQ(node.GetAttribute(u"f"), u"2.35");
  EXPECT_DOUBLE_EQ(node.GetAttrF(u"f"), 2.35);
  node.SetFloat(u"g", 0.1);
  EXPECT_DOUBLE_EQ(node.GetFloat(u"g"), 0.1);
  node.SetAttrB(u"b", true);
  EXPECT_EQ(node.GetAttribute(u"b"), u"1");
  node.SetAttr(u"t", u"TRUE");
  // The test for true depends on the spelling: "on" and the "1" written by SetAttrB count, "TRUE"
  // in capitals does not.
  EXPECT_FALSE(node.GetAttrB(u"t"));
  node.SetAttr(u"t", u"on");
  EXPECT_TRUE(node.GetAttrB(u"t"));
  const qvx::TDateTime when = qvx::EncodeDateTime(2024, 2, 29, 13, 5, 9, 0);
  node.SetDateTime(u"d", when);
  EXPECT_EQ(node.GetAttribute(u"d"), u"2024-02-29T13:05:09");
  EXPECT_NEAR(node.GetDateTime(u"d"), when, 1e-6);
  node.SetDate(u"day", when);
  EXPECT_EQ(node.GetAttribute(u"day"), u"2024-02-29");
  node.SetTime(u"time", when);
  EXPECT_EQ(node.GetAttribute(u"time"), u"13:05:09");
  // A missing date reads as 0 and does not throw, unlike a missing integer.
  EXPECT_EQ(node.GetDate(u"none"), 0);
}

TEST(Node, TreeNavigation)
{
  THtmlNode root;
  root.Parse(u"<body><table><tr><td>a</td><!--c--><td>b</td></tr></table><p>x</p></body>");
  THtNode* tr = root.NodebyName(u"body/table/tr");
  ASSERT_NE(tr, nullptr);
  // The untagged root above the body adds nothing to the path.
  EXPECT_EQ(tr->Path(), u"/body/table/tr");
  THtNode* second = tr->NodebyNameIndex(u"td", 1);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->ChildIndex(), 2);  // the comment counts
  // Counts only siblings with the same tag, from 0, so the comment between the two cells makes no
  // difference here.
  EXPECT_EQ(second->TagIndex(), 1);
  EXPECT_EQ(second->NodeIndex(), 2);
  EXPECT_EQ(tr->LastChildTag(), second);
  EXPECT_EQ(tr->FirstChildTag()->GetNode(0)->Content(), u"a");
  EXPECT_EQ(second->PreviousSibling()->Tag(), u"!");
  EXPECT_EQ(second->UpTo(u"table")->Tag(), u"table");
  EXPECT_TRUE(second->HasParentTag(u"body"));
  EXPECT_EQ(second->UpTo({u"p", u"nothing"}), nullptr);
  EXPECT_TRUE(second->HasAsParent(&root));
  EXPECT_EQ(tr->Countof(u"td"), 2);

  String order;
  for (THtNode* node = &root; node; node = node->NextNode())
    if (!node->Tag().empty()) order += node->Tag() + u" ";
  EXPECT_EQ(order, u"body table tr td ! td p ");
  THtNode* x = root.FindNode(u"p")->GetNode(0);
  // Steps back in document order. From a first child that is the parent; from the p it is the last
  // node inside the preceding table, the text b.
  EXPECT_EQ(x->PreviousNode()->Tag(), u"p");
  EXPECT_EQ(root.FindNode(u"p")->PreviousNode()->Content(), u"b");
  // An absent attribute reads as empty, so the search for an empty k ends at the first node below
  // the root.
  EXPECT_EQ(root.FindNodebyAttr(u"", u"k", u""), root.GetNode(0));
  EXPECT_EQ(root.Last(), x);
  // The sixth tagged node of the walk above: body, table, tr, td, the comment, td.
  EXPECT_EQ(Html(second)->AbsoluteTagIndex(), 6);
}

TEST(Node, ChildListsKeepSiblingLinks)
{
  THtmlNode parent(u"ul");
  for (const char16_t* k : {u"1", u"2", u"3"}) parent.AddChild(&CreateNodeOf<THtmlNode>)->SetAttr(u"k", k);
  EXPECT_EQ(SiblingWalk(parent), u"123");
  THtChildNodeList& nodes = parent.GetNodes();
  nodes.Exchange(0, 2);
  EXPECT_EQ(SiblingWalk(parent), u"321");
  THtNode* middle = nodes.GetNode(1);
  parent.DeleteChild(middle);
  EXPECT_EQ(SiblingWalk(parent), u"31");
  // A node that is not in the list throws instead of being ignored.
  EXPECT_THROW(parent.DeleteChild(&parent), qvx::EListError);
  auto loose = std::make_unique<THtmlNode>(u"li");
  loose->SetAttr(u"k", u"9");
  // The node is given its parent before it goes in; Insert then takes ownership and joins the
  // sibling links.
  loose->SetParent(&parent);
  nodes.Insert(1, std::move(loose));
  EXPECT_EQ(SiblingWalk(parent), u"391");
  EXPECT_THROW(nodes.GetNode(7), qvx::EListError);
  // Move takes the node out and puts it at the target position, the others closing up: 391 becomes
  // 913, and the opposite move restores it.
  nodes.Move(0, 2);
  EXPECT_EQ(SiblingWalk(parent), u"913");
  nodes.Move(2, 0);
  EXPECT_EQ(SiblingWalk(parent), u"391");
  nodes.Sort([](THtNode* a, THtNode* b) { return a->GetAttrI(u"k") - b->GetAttrI(u"k"); });
  EXPECT_EQ(SiblingWalk(parent), u"139");
  // Sorting must renew the stored positions and the backward links as well as the forward ones.
  EXPECT_EQ(parent.GetNode(2)->NodeIndex(), 2);
  EXPECT_EQ(parent.GetNode(2)->PreviousSibling(), parent.GetNode(1));
  // Extract passes ownership to the caller and clears the link to the next sibling. Asking again
  // for a node that has left gives nullptr.
  std::unique_ptr<THtNode> taken = nodes.Extract(parent.GetNode(0));
  EXPECT_EQ(taken->NextSibling(), nullptr);
  EXPECT_EQ(nodes.Extract(taken.get()), nullptr);
  EXPECT_EQ(SiblingWalk(parent), u"39");
  EXPECT_EQ(parent.GetNode(1)->NodeIndex(), 1);
}

// Several nodes taken out at once come back in the order asked for; the
// rest keep their links and positions, and a node of another list is nil.
TEST(Node, ChildListExtractsSeveralNodesAtOnce)
{
  THtmlNode parent(u"ul");
  for (const char16_t* k : {u"1", u"2", u"3", u"4", u"5"}) parent.AddChild(&CreateNodeOf<THtmlNode>)->SetAttr(u"k", k);
  THtmlNode other(u"ol");
  THtNode* stranger = other.AddChild(&CreateNodeOf<THtmlNode>);
  THtChildNodeList& nodes = parent.GetNodes();
  // Asks for positions 3 and 1 in reverse order with a foreign node between them, so the answer
  // has to follow the request and not the list.
  THtNode* const asked[] = {nodes.GetNode(3), stranger, nodes.GetNode(1)};
  std::vector<std::unique_ptr<THtNode>> taken = nodes.Extract(asked);
  ASSERT_EQ(taken.size(), 3u);
  EXPECT_EQ(taken[0]->GetAttrI(u"k"), 4);
  EXPECT_EQ(taken[1], nullptr);
  EXPECT_EQ(taken[2]->GetAttrI(u"k"), 2);
  EXPECT_EQ(taken[0]->NextSibling(), nullptr);
  EXPECT_EQ(taken[2]->NodeIndex(), -1);
  EXPECT_EQ(SiblingWalk(parent), u"135");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(parent.GetNode(i)->NodeIndex(), i);
  EXPECT_EQ(parent.GetNode(2)->PreviousSibling(), parent.GetNode(1));
  EXPECT_EQ(other.Count(), 1);
}

// Remove empties the list it is called on. The ul itself stays in the root and keeps its link to
// the p.
TEST(Node, ChildListRemoveFreesItsNodes)
{
  THtmlNode root;
  root.Parse(u"<ul><li>a<b>x</b></li><li>b</li></ul><p>z</p>");
  THtNode* ul = root.FindNode(u"ul");
  ul->GetNodes().Remove();
  EXPECT_EQ(ul->Count(), 0);
  EXPECT_EQ(Tags(root.GetNodes()), u"ulp");
  EXPECT_EQ(ul->NextSibling(), root.GetNode(1));
}

TEST(Node, ChildAndTagIndexesFollowChanges)
{
  THtmlNode root;
  root.Parse(u"<tr>x<td>1</td><!--c--><th>h</th><td>2</td><td>3</td></tr>");
  THtNode* tr = root.FindNode(u"tr");
  // Writes a pair for each child, the index among tagged siblings and the index among siblings of
  // the same tag. Text is not counted and shows the number of tagged nodes before it.
  const auto indexes = [tr] {
    String out;
    for (const THtNode* cell : tr->GetNodes())
      out += qvx::IntToStr(cell->ChildIndex()) + u":" + qvx::IntToStr(cell->TagIndex()) + u" ";
    return out;
  };
  EXPECT_EQ(indexes(), u"0:0 0:0 1:0 2:0 3:1 4:2 ");
  // Turning the th into a td changes no position but raises the tag index of the later cells: 3:1
  // becomes 3:2 and 4:2 becomes 4:3.
  tr->GetNode(3)->SetTag(u"td");
  EXPECT_EQ(indexes(), u"0:0 0:0 1:0 2:1 3:2 4:3 ");
  tr->DeleteChild(tr->GetNode(1));
  EXPECT_EQ(indexes(), u"0:0 0:0 1:0 2:1 3:2 ");
  // The text goes to the end and the last cell to the front, so the indexes of all children have
  // to be worked out again.
  tr->GetNodes().Exchange(0, 4);
  EXPECT_EQ(indexes(), u"0:0 1:0 2:1 3:2 4:0 ");
  THtmlNode loose(u"td");
  // A node without a parent has child and tag index 0, while NodeIndex gives -1 because it is in
  // no list.
  EXPECT_EQ(loose.ChildIndex(), 0);
  EXPECT_EQ(loose.TagIndex(), 0);
  EXPECT_EQ(loose.NodeIndex(), -1);
}

TEST(Node, GetAttrIWithADefault)
{
  THtmlNode node(u"td");
  node.SetAttr(u"n", u"42");
  node.SetAttr(u"bad", u"4x");
  EXPECT_EQ(node.GetAttrI(u"n", -1), 42);
  // The default covers a value that is no number as well as a missing attribute. Without a default
  // both throw.
  EXPECT_EQ(node.GetAttrI(u"bad", -1), -1);
  EXPECT_EQ(node.GetAttrI(u"absent", 7), 7);
  EXPECT_THROW(node.GetAttrI(u"absent"), qvx::EConvertError);
}

TEST(Node, SortByAttributes)
{
  THtmlNode parent(u"ul");
  const struct {
    const char16_t* K;
    const char16_t* N;
    const char16_t* D;
  } rows[] = {{u"a", u"10", u"2020-01-02"}, {u"b", u"9", u"2020-01-01"}, {u"c", u"10", u"2019-05-05"},
              {u"d", u"-1", u"2021-01-01"}};
  for (const auto& row : rows) {
    THtNode* child = parent.AddChild(&CreateNodeOf<THtmlNode>);
    child->SetAttr(u"k", row.K);
    child->SetAttr(u"n", row.N);
    child->SetAttr(u"d", row.D);
  }
  THtChildNodeList& nodes = parent.GetNodes();
  nodes.SortbyAttr(u"n", scFloat, true);
  // As numbers the order is -1, 9, 10, 10. The two tens tie, so only the first two places are
  // compared.
  EXPECT_EQ(SiblingWalk(parent).substr(0, 2), u"db");
  // As text "-1" comes before "10" and "10" before "9", which puts b last.
  nodes.SortbyAttr(u"n", scCaseSensitive, true);
  EXPECT_EQ(SiblingWalk(parent).substr(0, 1), u"d");
  EXPECT_EQ(SiblingWalk(parent).substr(3), u"b");
  // The caret turns the order of n round, giving the tens first, then 9, then -1. Between the two
  // tens the second key decides in ascending order, and c from 2019 comes before a from 2020.
  nodes.SortbyAttr(u"^n,d", scFloat, true);
  EXPECT_EQ(SiblingWalk(parent), u"cabd");  // dates read as numbers: 2019... < 2020...
  nodes.SortbyAttr(u"d", scDate, false);
  EXPECT_EQ(SiblingWalk(parent), u"dabc");
}

TEST(Node, SetInnerTextReplacesChildren)
{
  THtmlNode root;
  root.Parse(u"<p><b>x</b>y</p>");
  auto* p = Html(root.GetNode(0));
  p->SetInnerText(u"plain");
  ASSERT_EQ(p->Count(), 1);
  EXPECT_EQ(p->GetNode(0)->Tag(), u"");
  EXPECT_EQ(p->GetNode(0)->Content(), u"plain");
  p->SetInnerText(u"again");
  EXPECT_EQ(p->TextContent(), u"again");
  p->SetStyleClass(u"c");
  EXPECT_EQ(p->GetStyleClass(), u"c");
  // An empty class removes the attribute instead of storing an empty value.
  p->SetStyleClass(u"");
  EXPECT_FALSE(p->HasAttribute(u"class"));
}

TEST(Node, MovingChildren)
{
  THtmlNode root;
  root.Parse(u"<div><span>a</span><i>b</i></div><p>z</p>");
  auto* div = Html(root.GetNode(0));
  // With true the children land in front of their old parent, in their old order, and the emptied
  // div stays.
  div->MoveChildrentoParent(true);
  EXPECT_EQ(Tags(root.GetNodes()), u"spanidivp");
  EXPECT_EQ(div->Count(), 0);
  EXPECT_EQ(root.GetNode(1)->Parent(), &root);
  root.MoveNode(root.GetNode(3), root.GetNode(0));
  EXPECT_EQ(Tags(root.GetNodes()), u"pspanidiv");
  // The target is itself a child of the root, so it has to be left out of the move.
  root.MoveChildrento(div, -1);
  EXPECT_EQ(Tags(root.GetNodes()), u"div");
  EXPECT_EQ(Tags(div->GetNodes()), u"pspani");
}

// Numbers run through the elements in document order and the comment takes none. A datapacket gets
// its number in id, another element in _id, and an id that is already there is kept.
TEST(Node, EnumerateElements)
{
  THtmlNode root;
  root.Parse(u"<x><!--c--><DataPacket>t</DataPacket><y id='k'/></x>");
  root.EnumerateElements();
  EXPECT_EQ(root.FindNode(u"x")->GetAttribute(u"_id"), u"1");
  EXPECT_EQ(root.FindNode(u"datapacket")->GetAttribute(u"id"), u"2");
  EXPECT_EQ(root.FindNode(u"y")->GetAttribute(u"id"), u"k");
  EXPECT_FALSE(root.FindNode(u"!")->HasAttribute(u"_id"));
}

TEST(NodeList, QueryResultOperations)
{
  THtmlNode root;
  root.Parse(u"<ul><li k=1>a</li><li>b</li><li k=3>c</li></ul>");
  IHtNodeList items = root.XPath(u"//li");
  ASSERT_EQ(items->Count(), 3);
  // Values are joined with commas, and the item without a k leaves an empty place.
  EXPECT_EQ(items->GetAttr(u"k"), u"1,,3");
  EXPECT_EQ(items->GetText(), u"\r\na\r\nb\r\nc");
  // Unlike GetText, this reads the first node of the list only.
  EXPECT_EQ(items->GetHTML(), u"a");
  items->Attribute(u"t", u"v").on(u"click", u"f");
  EXPECT_EQ(root.FindNode(u"li")->GetAttribute(u"onclick"), u"f");
  EXPECT_EQ(root.XPath(u"//li")->Last().GetAttr(u"k"), u"3");
  EXPECT_EQ(Tags(root.XPath(u"//li")->First().Parent()), u"ul");
  EXPECT_EQ(root.XPath(u"//ul")->Children().Count(), 3);
  IHtNodeList added = root.XPath(u"//ul");
  // Append creates a new li in the ul, and the list then holds the new node in place of the ul.
  added->Append(u"li");
  EXPECT_EQ(added->GetNode(0)->Parent()->Tag(), u"ul");
  EXPECT_EQ(root.FindNode(u"ul")->Count(), 4);
  // Takes out the two items with a k. The item without one and the appended li remain.
  root.XPath(u"//li[@k]")->Remove();
  EXPECT_EQ(root.FindNode(u"ul")->Count(), 2);

  // Parents listed once per child, and nodes inside other listed nodes, are
  // each freed once.
  THtmlNode doc;
  doc.Parse(u"<div><p>a</p><p>b</p></div><div><p>c</p></div><i>k</i>");
  IHtNodeList nested = doc.XPath(u"//p");
  // Turns the three paragraphs into their parents, so the first div is listed twice. The p added
  // next lies inside that same div.
  nested->Parent();
  nested->Add(doc.FindNode(u"p"));
  nested->Remove();
  EXPECT_EQ(Tags(doc.GetNodes()), u"i");
  EXPECT_EQ(nested->Count(), 0);
}

TEST(NodeList, QueryResultMoveAndSortLeaveTheDocumentAlone)
{
  THtmlNode root;
  root.Parse(u"<ul><li k=2></li><li k=3></li><li k=1></li></ul>");
  IHtNodeList items = root.XPath(u"//li");
  items->Sort([](THtNode* a, THtNode* b) { return a->GetAttrI(u"k") - b->GetAttrI(u"k"); });
  EXPECT_EQ(items->GetAttr(u"k"), u"1,2,3");
  items->Move(2, 0);
  EXPECT_EQ(items->GetAttr(u"k"), u"3,1,2");
  // Sort and Move on a query result reorder only the result; the items in the document stay 2, 3,
  // 1.
  EXPECT_EQ(SiblingWalk(*root.FindNode(u"ul")), u"231");
}

namespace {

// A node whose script hooks compare and record, as a layout element with a
// script adapter would.
struct TScriptedNode : THtmlNode {
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TScriptedNode>; }
  // The argument carries the address of the other node as an integer. The result is the difference
  // of the two k values, negative when this node belongs first, and both nodes need a numeric k.
  std::intptr_t RunScriptEventI(StringView, std::intptr_t Arg) override
  {
    const auto* pivot = reinterpret_cast<const THtNode*>(Arg);
    return GetAttrI(u"k") - pivot->GetAttrI(u"k");
  }
  void RunScriptEvent(StringView EventName) override { SetAttr(u"ran", EventName); }
  void CSS(StringView Value) override { SetAttr(u"css", Value); }
};

}  // namespace

TEST(NodeList, ScriptHooks)
{
  TScriptedNode parent;
  for (const char16_t* k : {u"3", u"1", u"2"}) parent.AddChild(&CreateNodeOf<TScriptedNode>)->SetAttr(u"k", k);
  parent.GetNodes().SortElements(u"cmp", true);
  EXPECT_EQ(SiblingWalk(parent), u"123");
  // Leaves the children as 9, 2, 3, out of order again for the second sort.
  parent.GetNode(0)->SetAttr(u"k", u"9");
  IHtNodeList items = parent.XPath(u"*");
  // Unlike Sort, SortElements on a query result also puts the nodes in the document into the new
  // order.
  items->SortElements(u"cmp", true);
  EXPECT_EQ(items->GetAttr(u"k"), u"2,3,9");
  EXPECT_EQ(SiblingWalk(parent), u"239");
  IHtNodeList all = parent.XPath(u"*");
  all->Each(u"go").Style(u"color", u"red");
  EXPECT_EQ(parent.GetNode(2)->GetAttribute(u"ran"), u"go");
  EXPECT_EQ(parent.GetNode(0)->GetAttribute(u"css"), u"color: red");
  // Afterwards the list holds the new text nodes and no longer the elements, which are now their
  // parents.
  all->SetText(u"t");
  EXPECT_EQ(all->Count(), 3);
  EXPECT_EQ(all->GetNode(0)->Parent(), parent.GetNode(0));
  EXPECT_EQ(parent.GetNode(1)->TextContent(), u"t");
}
