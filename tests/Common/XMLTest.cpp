/*
 * Exercises the tree node on its own: lookup and creation by path, moving and deleting children,
 * typed attribute values, lists, copying and merging. Trees are built in code or read with Parse,
 * and their shape is checked with Names, which turns the children into one string. Many checks
 * compare node pointers instead of names, because a lookup that wrongly made a second node would
 * still show the right name.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Common/xUnicode.h"
#include "Common/xXMLParser.h"
#include "XMLTestSupport.h"

using namespace qvx;
using namespace qvx::testing;

namespace {

// Each name is followed by a space, so a nameless child shows up as one space more.
String Names(const TxmlNode& node)
{
  String names;
  for (const TxmlNode* child : node.Children()) names += child->Name() + u' ';
  return names;
}

}  // namespace

TEST(XMLNode, PathLookupAndCreation)
{
  TxmlNode root(u"Root");
  // An empty path means the node itself to FindNode, but GetNode returns null for it even when
  // asked to create.
  EXPECT_EQ(root.FindNode(u""), &root);
  EXPECT_EQ(root.GetNode(u"", true), nullptr);
  EXPECT_EQ(root.GetNode(u"a\\b", false), nullptr);
  // Empty path parts are skipped, so the doubled and the trailing backslash add no nodes. Every
  // node made on the way is valid.
  TxmlNode* b = root.GetNode(u"a\\\\b\\", true);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->Valid());
  EXPECT_TRUE(b->Parent()->Valid());
  EXPECT_EQ(b->GetPath(), u"Root\\a\\b");
  EXPECT_EQ(root.GetNode(u"A\\B", false), b);  // names compare without case
  // OpenNode creates the missing child but leaves it not valid, unlike GetNode. The second call
  // finds the same node in spite of the other case.
  EXPECT_FALSE(root.OpenNode(u"new")->Valid());
  EXPECT_EQ(root.OpenNode(u"NEW"), root.Find(u"new"));
  // Without fnRecursive only direct children are searched, and b lies below a.
  EXPECT_EQ(root.FindNode(u"b"), nullptr);
  EXPECT_EQ(root.FindNode(u"b", fnRecursive), b);
}

TEST(XMLNode, NameComparisonsDifferByOperation)
{
  auto root = Parse("<Item Name=\"&amp;Open\"/><x/><X/><x Name=\"two\"/>");
  EXPECT_EQ(root->FindNodeByAttr(u"item", u"name", u"Open"), nullptr);  // exact element name
  EXPECT_NE(root->FindNodeByAttr(u"Item", u"name", u"OPEN"), nullptr);  // "&" ignored, any case
  EXPECT_NE(root->FindNode(u"item"), nullptr);
  EXPECT_NE(root->GetNodeAttr(u"\\item", u"Name", u"&open"), nullptr);
  EXPECT_EQ(root->GetNodeAttr(u"item", u"Name", u"open"), nullptr);  // "&" kept
  EXPECT_EQ(root->FindNodeByAttrRecursive(u"", u"name", u"TWO"), root->GetNodes(3));
  EXPECT_EQ(root->FindNode(u"x", StringView(u"Name=two")), root->GetNodes(3));
  EXPECT_EQ(root->FindNode(u"X", StringView(u"Name=two")), nullptr);

  // Deleting by name ignores case and takes the first match only, so "X" removes the lower-case x
  // in front of it.
  root->Delete(StringView(u"X"));
  EXPECT_EQ(Names(*root), u"Item X x ");
  // The index is both input and output: the search starts after it and leaves it on the match.
  // From -1 it goes to 1, then to 2.
  int index = -1;
  EXPECT_EQ(root->FindNode(u"x", index), root->GetNodes(1));
  EXPECT_EQ(root->FindNode(u"x", index), root->GetNodes(2));
  EXPECT_EQ(index, 2);
  EXPECT_EQ(root->GetNodes(2)->Index(true), 0);  // exact names: "X" is not counted
  EXPECT_EQ(root->GetNodes(2)->Index(), 2);
}

TEST(XMLNode, TreeShapeOperations)
{
  TxmlNode root(u"Root");
  TxmlNode* a = root.Add(u"a");
  TxmlNode* b = root.Add(u"b");
  TxmlNode* c = root.Add(u"c");
  EXPECT_TRUE(root.Insert(1)->Valid());
  // The inserted node has no name, hence the two spaces between a and b.
  EXPECT_EQ(Names(root), u"a  b c ");
  root.Delete(1);
  root.Move(2, 0);
  EXPECT_EQ(Names(root), u"c a b ");
  EXPECT_EQ(a->GetNextSibling(), b);
  EXPECT_EQ(c->GetPrevSibling(), nullptr);
  EXPECT_EQ(root.GetNodes(3), nullptr);
  EXPECT_THROW(root.Delete(3), EListError);
  // A new parent takes the node out of its old one, so b is never in two lists.
  b->SetParent(a);
  EXPECT_EQ(Names(root), u"c a ");
  EXPECT_EQ(b->Parent(), a);
  root.Delete(c);
  root.Delete(b);  // not a child of root: nothing happens
  EXPECT_EQ(root.Count(), 1);
  b->Remove();
  EXPECT_EQ(a->Count(), 0);
}

TEST(XMLNode, ValuesAreDecodedOnFirstRead)
{
  auto root = Parse("<a v=\" &amp;lt; \">\r\n &amp;lt; \r\n</a>");
  TxmlNode* a = root->Find(u"a");
  EXPECT_FALSE(a->Prepared());
  // Until the first read the text is kept as it stood in the file, line breaks and entities
  // included.
  EXPECT_EQ(a->StoredValue(), u"\r\n &amp;lt; \r\n");
  EXPECT_EQ(a->GetValue(), u"&lt;");
  // A second decoding would turn "&lt;" into "<".
  EXPECT_EQ(a->GetValue(), u"&lt;");  // decoded once
  EXPECT_EQ(a->GetValues(u"v"), u"&lt;");
  a->SetValues(u"q", u"say \"hi\" & <go>");
  // The blanks around v are gone, and the decoded "&lt;" is escaped again to "&amp;lt;".
  EXPECT_EQ(a->AttrText(), u"v=\"&amp;lt;\" q=\"say &quot;hi&quot; &amp; &lt;go&gt;\"");
}

TEST(XMLNode, TypedAttributeValues)
{
  TxmlNode n;
  struct BoolCase {
    const char16_t* text;
    bool value;
  };
  // True is the word "true" in any case or a number other than zero; other words count as false.
  for (const BoolCase& c : {BoolCase{u"true", true}, {u"TRUE", true}, {u"0", false}, {u"yes", false},
                            {u"2", true}, {u"-1", true}, {u"", false}}) {
    n.SetValues(u"b", c.text);
    EXPECT_EQ(n.GetValueBool(u"b"), c.value) << StringToUtf8(c.text);
  }
  n.SetValueBool(u"b", true);
  EXPECT_EQ(n.GetValues(u"b"), u"1");

  n.SetValueInt(u"i", -42);
  EXPECT_EQ(n.GetValueInt(u"i"), -42);
  n.SetValues(u"i", u"12x");
  EXPECT_EQ(n.GetValueInt(u"i"), 0);

  // Empty entries in the name list take no number, so index 1 of "x,,y" is y. Commas and
  // semicolons both separate, and names match without case.
  n.SetOrdValue(u"o", u"x,,y", 1);
  EXPECT_EQ(n.GetValues(u"o"), u"y");
  EXPECT_EQ(n.GetOrdValue(u"o", u"x;Y", 7), 1);
  EXPECT_EQ(n.GetOrdValue(u"missing", u"x;y", 7), 7);

  // Bit n stands for the n-th name: 0b101 has bits 0 and 2 set, which gives a and c. Reading takes
  // other brackets and blanks too and passes over the unknown zz.
  n.SetEnumValue(u"e", u"a,b;c", 0b101);
  EXPECT_EQ(n.GetValues(u"e"), u"[a,c]");
  n.SetValues(u"e", u"{c a zz}");
  EXPECT_EQ(n.GetEnumValue(u"e", u"a,b;c", 0), 0b101u);
  n.SetEnumValue(u"e", u"a,b", 0);
  EXPECT_EQ(n.GetValues(u"e"), u"[]");
  EXPECT_EQ(n.GetEnumValue(u"none", u"a,b", 9), 9u);
}

TEST(XMLNode, DatesUseTheWrittenFieldOrder)
{
  TxmlNode n;
  const TDateTime when = EncodeDateTime(2024, 3, 15, 8, 5, 9, 0);
  // The form is month, day, two-digit year, then the time. A whole day drops the time, and zero is
  // written as a time only.
  n.SetValueDate(u"d", when);
  EXPECT_EQ(n.GetValues(u"d"), u"031524 08:05:09");
  EXPECT_NEAR(n.GetValueDate(u"d"), when, 1e-8);
  n.SetValueDate(u"d", EncodeDate(2024, 3, 15));
  EXPECT_EQ(n.GetValues(u"d"), u"031524");
  n.SetValueDate(u"d", 0);
  EXPECT_EQ(n.GetValues(u"d"), u"00:00:00");
  n.SetValues(u"d", u"12:30");
  EXPECT_NEAR(n.GetValueDate(u"d"), EncodeTime(12, 30, 0, 0), 1e-8);
  // An impossible time reads as 0, while an impossible date falls back to the current day.
  n.SetValues(u"d", u"25:00:00");
  EXPECT_EQ(n.GetValueDate(u"d"), 0);
  n.SetValues(u"d", u"139924");  // impossible: today
  EXPECT_EQ(n.GetValueDate(u"d"), std::floor(Now()));
}

TEST(XMLNode, ListsAndOutdentedValues)
{
  TxmlNode n;
  // The second argument caps the list, so "three" is not written.
  n.WriteList({u"one", u"two", u"three"}, 2);
  TStringList back;
  n.ReadList(back);
  EXPECT_EQ(back, (TStringList{u"one", u"two"}));
  EXPECT_TRUE(n.GetNodes(0)->Valid());

  auto root = Parse("<s>\r\n    line 1\r\n      line 2\r\n  line 3\r\n</s>");
  EXPECT_EQ(root->Find(u"s")->OutDentValue(), u"line 1\r\n  line 2\r\nline 3\r\n");

  auto tree = Parse("<a><b><b/></b><c><b/></c></a>");
  // The recursive list is in document order, a parent before its children, so the inner b comes
  // second.
  const TxmlNodeList all = tree->Find(u"a")->List(u"B", true);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[1]->Parent(), all[0]);
  EXPECT_EQ(tree->Find(u"a")->List(u"b", false).size(), 1u);
}

TEST(XMLNode, CopiesAreDeepAndIndependent)
{
  auto source = Parse("<a k=\"&amp;1\">v<!--c--><b x=\"2\"><d/></b></a>");
  TxmlNode copy;
  copy.Assign(*source);
  // Changing the source after the copy shows that the two share no attributes.
  source->Find(u"a")->SetValues(u"k", u"changed");
  TxmlNode* a = copy.Find(u"a");
  EXPECT_EQ(a->GetValues(u"k"), u"&1");
  EXPECT_EQ(a->GetNodes(0)->NodeType(), xnComment);
  EXPECT_NE(copy.GetNode(u"a\\b\\d", false), nullptr);
  EXPECT_EQ(copy.Name(), u"Root");

  // CopyNode merges by element name and "Name" attribute.
  TxmlNode target;
  auto first = Parse("<opt Name=\"x\" v=\"1\"><s/></opt>");
  auto second = Parse("<opt Name=\"x\" v=\"2\"/><opt Name=\"y\"/>");
  target.CopyNode(*first, false);
  // The opt named x exists already: it takes the new v and keeps its child s. The one named y has
  // no match and is added.
  target.CopyNode(*second, false);
  EXPECT_EQ(Names(target), u"opt opt ");
  EXPECT_EQ(target.GetNodes(0)->GetValues(u"v"), u"2");
  EXPECT_EQ(target.GetNodes(0)->Count(), 1);
}

TEST(XMLNode, MergeMatchesChildrenByAttributes)
{
  auto into = Parse("<a k=\"1\"><x/></a><b k=\"1\"/>");
  auto from = Parse("<a K=\"1\"><y/></a><b k=\"1\" m=\"2\"/><c/>");
  // The a elements match because attribute names ignore case, so y moves into the existing one.
  // The second b has an extra m, does not match and moves over whole, as does c.
  into->Merge(*from, {});
  EXPECT_EQ(Names(*into), u"a b b c ");
  EXPECT_EQ(Names(*into->Find(u"a")), u"x y ");
  EXPECT_EQ(Names(*from), u"a ");  // matched children stay, the rest moved over

  auto byName = Parse("<o Name=\"&amp;File\" v=\"1\"/>");
  auto other = Parse("<o Name=\"file\" v=\"9\"><n/></o>");
  // Given an attribute name, only that attribute decides, without "&" and case. The differing v
  // does not matter, and n moves into the existing element.
  byName->Merge(*other, u"Name");
  EXPECT_EQ(byName->Count(), 1);
  EXPECT_EQ(byName->Find(u"o")->Count(), 1);
}
