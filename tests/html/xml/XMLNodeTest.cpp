/*
 * Builds node trees from XML and JSON text, then reads, queries, edits and writes them back. One
 * node class serves both formats: an element carries attributes, its own leading text and child
 * nodes, and later text, comments, CDATA sections and instructions inside the root become
 * children. The tests own a root and look at its descendants through raw pointers, which are good
 * while the tree keeps those nodes. Malformed input is reported by exceptions, which small helpers
 * turn into messages. The closing tests pass written files to outside tools and charge the
 * building of a tree to a work budget.
 */
#include <gtest/gtest.h>

#include "Common/xUnicode.h"
#include "Common/xWorkBudget.h"
#include "html/xml/htJSON.h"
#include "html/xml/htXMLNode.h"
#include "support/ToolRun.h"

using namespace html;
using qvx::testing::Quoted;
using qvx::testing::RunTool;

namespace {

// Catches the tree's own exception type; an unrelated one escapes and fails the calling test.
String XMLError(StringView xml)
{
  try {
    THtXMLNode::Create(xml);
  } catch (const EHtXML& e) {
    return e.Message();
  }
  return u"no error";
}

String JSONError(StringView json)
{
  try {
    THtXMLNode::CreatefromJSON(json);
  } catch (const EHtJSONParserException& e) {
    return e.Message();
  }
  return u"no error";
}

// Writes the openers first and then the closers, so depth 2 with brackets gives [[]].
String Nested(int depth, StringView open, StringView close)
{
  String s;
  for (int i = 0; i < depth; ++i) s += open;
  for (int i = 0; i < depth; ++i) s += close;
  return s;
}

}  // namespace

TEST(XMLNode, ParsesElementsTextAndDeclaration)
{
  auto root = THtXMLNode::Create(u"<?xml version=\"1.0\"?>\r\n<a x=\"1\">t<b/>u</a><c/>");
  EXPECT_EQ(root->Tag(), u"a");
  EXPECT_EQ(root->GetAttribute(u"x"), u"1");
  // Text before the first child is the element's own content, while text after a child becomes an
  // untagged node. Value joins both, "t" and "u". The second top-level element c leaves no trace
  // in the tree.
  EXPECT_EQ(root->Content(), u"t");
  ASSERT_EQ(root->GetCount(), 2);
  EXPECT_EQ(root->GetNode(0)->Tag(), u"b");
  EXPECT_EQ(root->GetNode(1)->Tag(), u"");
  EXPECT_EQ(root->GetNode(1)->Content(), u"u");
  EXPECT_EQ(root->GetNode(0)->Parent(), root.get());
  EXPECT_EQ(root->Value(), u"tu");
  // The declaration is stored beside the tree and not as a child, so it does not shift node
  // indexes.
  ASSERT_EQ(root->ProcessingInstructins().size(), 1u);
  EXPECT_EQ(root->GetPIAttribute(u"xml", u"version"), u"1.0");
  EXPECT_EQ(root->GetPIAttribute(u"xml", u"encoding"), u"");
  // The instruction name has to match whole: "xm" does not find "xml".
  EXPECT_EQ(root->GetPIAttribute(u"xm", u"version"), u"");
}

TEST(XMLNode, BlankTextStaysInTheElementUnlessPreserved)
{
  auto plain = THtXMLNode::Create(u"<a> <b/> </a>");
  // The blanks before and after b are gathered into the element's content, so they create no node.
  // With xml:space="preserve" the second blank keeps its place as a node of its own.
  EXPECT_EQ(plain->Content(), u"  ");
  EXPECT_EQ(plain->GetCount(), 1);

  auto kept = THtXMLNode::Create(u"<a xml:space=\"preserve\"> <b/> </a>");
  EXPECT_TRUE(kept->PreserveSpace());
  EXPECT_EQ(kept->Content(), u" ");
  ASSERT_EQ(kept->GetCount(), 2);
  EXPECT_EQ(kept->GetNode(1)->Content(), u" ");
}

TEST(XMLNode, KeepsCommentsCDataAndInstructionsAsNodes)
{
  // The comment before the root is dropped, while the one inside becomes a node. Value and text()
  // take in the CDATA section but neither the comment nor the instruction.
  auto root = THtXMLNode::Create(u"<!-- lead --><a><!--c--><![CDATA[x<y]]><?pi d?></a>");
  ASSERT_EQ(root->GetCount(), 3);
  EXPECT_EQ(root->GetNode(0)->NodeType(), xnComment);
  EXPECT_EQ(root->GetNode(1)->NodeType(), xnCData);
  EXPECT_EQ(root->GetNode(1)->Content(), u"x<y");
  EXPECT_EQ(root->GetNode(2)->NodeType(), xnDirective);
  EXPECT_EQ(root->Value(), u"x<y");
  EXPECT_EQ(root->TextContent(), u"x<y");
  EXPECT_EQ(root->XPath(u"text()")->Count(), 1);  // the CDATA section, not the comment
  EXPECT_EQ(root->Code(), u"<a><!--c--><![CDATA[x<y]]><?pi d?></a>");
}

TEST(XMLNode, ResolvesReferencesButNeverDeclaredEntities)
{
  // The declared entities e and x stay as literal text, so no replacement text is inserted and no
  // file is opened for them.
  auto root = THtXMLNode::Create(
      u"<!DOCTYPE a [<!ENTITY e \"boom\"> <!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
      u"<a v='&lt;&#x41;&quot;'>&e;&x;&#65;&#x1F600;&amp;&bogus;&#0;&#1114112; &nbsp;&apos;& b</a>");
  EXPECT_EQ(root->GetAttribute(u"v"), u"<A\"");
  // The parser's rules: a zero reference is U+0000, one past U+10FFFF two blanks.
  EXPECT_EQ(root->Content(), String(u"&e;&x;A\U0001F600&&bogus;\0   \u00A0'& b", 26));
  EXPECT_EQ(root->Code(), u"<a v=\"&lt;A&quot;\">&amp;e;&amp;x;A&#x01F600;&amp;&amp;bogus;\uFFFD   &#160;'&amp; b</a>");
}

TEST(XMLNode, ReadsNamedReferencesAsTheHTMLParserDoes)
{
  // Named HTML references resolve in text and in attribute values alike, with no document type
  // declared.
  EXPECT_EQ(THtXMLNode::Create(u"<a>&copy;&eacute;</a>")->Value(), u"\u00A9\u00E9");
  EXPECT_EQ(THtXMLNode::Create(u"<a t='&eacute;'/>")->GetAttribute(u"t"), u"\u00E9");
}

TEST(XMLNode, RefusesUnquotedAttributeValues)
{
  try {
    THtXMLNode::Create(u"<a v=1>");
    ADD_FAILURE() << "no error";
  } catch (const EHtmlParserException& e) {
    EXPECT_EQ(e.Message(), u"Attribute v value expected but 1 found. Line 0 position 7");
  }
}

namespace {

// An importer's node classes: its document root answers a class of its own for
// "Relationship" elements.
struct TRelation : THtXMLNode {
  // This override compiles because the base destructor is virtual, which is also what lets a
  // THtNode pointer free a derived node fully.
  ~TRelation() override { ++Freed; }
  String Target() const { return GetAttribute(u"Target"); }
  // Shared by the whole class so that it outlives the nodes; a test has to reset it before
  // counting.
  static inline int Freed = 0;
};

struct TRelations : THtXMLNode {
  // The root is asked about deeper elements too, not just its own children: the second
  // Relationship lies in a plain x node and still becomes a TRelation. Other tags go to the base
  // class.
  THtNodeClass GetElementClass(StringView Tag, THtNode* ARoot) override
  {
    return Tag == u"Relationship" ? &CreateNodeOf<TRelation> : THtXMLNode::GetElementClass(Tag, ARoot);
  }
};

}  // namespace

TEST(XMLNode, ImporterNodeClassesAreCreatedByTagAndFreedThroughTheBase)
{
  TRelation::Freed = 0;
  {
    // The root object is made first and then filled by SetXML, so that its own GetElementClass
    // decides the classes while the text is parsed.
    auto relations = std::make_unique<TRelations>();
    relations->SetXML(
        u"<Relationships><Relationship Id='r1' Target='a.xml'/>"
        u"<x><Relationship Id='r2' Target='b.xml'>t</Relationship></x></Relationships>");
    const auto* first = dynamic_cast<const TRelation*>(relations->GetNode(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Target(), u"a.xml");
    THtNode* x = relations->NodebyName(u"x");
    EXPECT_EQ(dynamic_cast<TRelation*>(x), nullptr);
    EXPECT_NE(dynamic_cast<TRelation*>(x->GetNode(0)), nullptr);
    EXPECT_EQ(relations->XPathValue(u"//Relationship[@Id='r2']/@Target"), u"b.xml");
    std::unique_ptr<THtNode> owner = std::move(relations);  // freed as a THtNode
  }
  // One count for the direct child and one for the nested one, so freeing the root has freed the
  // whole tree.
  EXPECT_EQ(TRelation::Freed, 2);
}

TEST(XMLNode, ReadsAttributesWithDefaults)
{
  auto node = THtXMLNode::Create(u"<a i='12' m='-4' x='1x' e='' f='2.5' b='true' n='0'/>");
  // The default answers for a missing attribute, for an empty one and for text that is not wholly
  // a number, such as "1x".
  const std::pair<StringView, int> integers[] = {{u"i", 12}, {u"m", -4}, {u"w", 7}, {u"x", 7}, {u"e", 7}};
  for (const auto& [name, expected] : integers) EXPECT_EQ(node->GetAttrI(name, 7), expected) << qvx::StringToUtf8(name);
  EXPECT_EQ(node->GetAttrF(u"f", 1.5), 2.5);
  EXPECT_EQ(node->GetAttrF(u"w", 1.5), 1.5);
  EXPECT_TRUE(node->GetAttrB(u"b", false));
  // The attribute exists and "0" means false, so the default true is not used.
  EXPECT_FALSE(node->GetAttrB(u"n", true));
  EXPECT_TRUE(node->GetAttrB(u"w", true));
  node->SetAttrI(u"w", -3);
  EXPECT_EQ(node->GetAttrI(u"w", 7), -3);
  node->SetAttribute(u"empty", u"");
  EXPECT_TRUE(node->HasAttribute(u"empty"));  // XML keeps empty attributes
}

TEST(XMLNode, NavigatesAsANodeTree)
{
  auto root = THtXMLNode::Create(u"<r><s><p id='1'>a<b>c</b></p><p id='2'/></s><t/></r>");
  // The search goes below the direct children: both p elements lie inside s.
  THtNode* p1 = root->FindNode(u"p");
  THtNode* p2 = root->FindNodebyAttr(u"p", u"id", u"2");
  ASSERT_NE(p1, nullptr);
  EXPECT_EQ(p1->GetAttribute(u"id"), u"1");
  EXPECT_EQ(p1->NextSibling(), p2);
  EXPECT_EQ(p2->PreviousSibling(), p1);
  EXPECT_EQ(p2->NodeIndex(), 1);
  EXPECT_EQ(p2->Root(), root.get());
  EXPECT_TRUE(p2->HasAsParent(root.get()));
  EXPECT_EQ(p2->UpTo(u"r"), root.get());
  EXPECT_EQ(root->GetCount(), 2);
  EXPECT_EQ(root->TextContent(), u"ac");
  EXPECT_EQ(root->XPathValue(u"//p[@id='1']/b"), u"c");
  ASSERT_EQ(root->XPath(u"//p")->Count(), 2);
  // Removes the matched elements together with their subtrees, which leaves s empty and takes the
  // bold text away as well.
  root->XPath(u"//p")->Remove();
  EXPECT_EQ(root->Code(), u"<r><s/><t/></r>");
  root->GetNode(1)->SetTag(u"u");
  // Content is set as plain text; the escape appears when the node is written.
  root->GetNode(1)->SetContent(u"x<");
  EXPECT_EQ(root->Code(), u"<r><s/><u>x&lt;</u></r>");
}

TEST(XMLNode, ReportsBadInput)
{
  EXPECT_EQ(XMLError(u"<a><b></a>"), u"Tag order error: /b expected, /a found at position 9");  // the end tag's ">"
  EXPECT_EQ(XMLError(u"<a><b>"), u"no error");  // the end of the text closes what is open
  // The limit itself is allowed and one level more is refused, so a change of the constant keeps
  // both checks meaningful.
  EXPECT_EQ(XMLError(Nested(kHtXMLMaxDepth, u"<e>", u"</e>")), u"no error");
  EXPECT_EQ(XMLError(Nested(kHtXMLMaxDepth + 1, u"<e>", u"</e>")), u"XML contains too many nested elements");
  auto root = THtXMLNode::Create(u"<a><b/></a>");
  try {
    // The root has a single child, so 1 is the first index out of range; it raises an exception
    // and does not answer null.
    root->GetNode(1);
    ADD_FAILURE() << "no error";
  } catch (const EHtXML& e) {
    EXPECT_EQ(e.Message(), u"Node index 1 out of range");
  }
}

TEST(XMLNode, NavigatesByNamesAndPaths)
{
  auto root = THtXMLNode::Create(
      u"<r><w:body id='1'><p>x</p></w:body><x:y:body id='2'/><n k='v'>text</n><m><n>deep</n></m></r>");
  // A plain name also matches behind a prefix, so "body" finds w:body. A part of a longer prefixed
  // name, such as "y:body", finds nothing, but the full "x:y:body" does.
  EXPECT_EQ(root->NodebyNameNS(u"body")->GetAttribute(u"id"), u"1");
  EXPECT_EQ(root->NodebyNameNS(u"y:body"), nullptr);
  EXPECT_EQ(root->NodebyNameNS(u"x:y:body")->GetAttribute(u"id"), u"2");
  // A slash steps from child to child, and a missing step gives null. SafeNodeValue gives an empty
  // string in that case, so it needs no check.
  EXPECT_EQ(root->NodebyName(u"w:body/p")->Value(), u"x");
  EXPECT_EQ(root->NodebyName(u"w:body/q"), nullptr);
  EXPECT_EQ(root->SafeNodeValue(u"m/n"), u"deep");
  EXPECT_EQ(root->SafeNodeValue(u"none"), u"");
  // Both the name and the value have to match.
  EXPECT_EQ(root->NodebyAttr(u"k", u"v")->Value(), u"text");
  EXPECT_EQ(root->NodebyAttr(u"k", u"w"), nullptr);
  const THtXMLNode* body = root->NodebyName(u"w:body");
  EXPECT_EQ(body->LocalName(), u"body");
  EXPECT_EQ(body->Prefix(), u"w");
  EXPECT_EQ(root->LocalName(), u"r");
  EXPECT_EQ(root->Prefix(), u"");
}

TEST(XMLNode, ReadsValuesAtQueryPaths)
{
  auto root = THtXMLNode::Create(
      u"<r><!--c--><item id='a'><price>5</price>x</item>"
      u"<item id='b'><price>20</price><name>B<i>old</i></name></item>"
      u"<w:p><w:r><w:t>one</w:t></w:r></w:p></r>");
  // The price test compares numbers: 5 > 10 fails and 20 > 10 holds, so the answer is "b", while
  // as strings "5" would come after "10". Indexes count from zero among tagged children, and a
  // path that finds nothing answers an empty string.
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"item[price>10]/@id", u"b"},
      {u"item[0]/@id", u"a"},  // a comment is no tagged sibling
      {u"item[1]/name", u"Bold"},  // element children's text too
      {u"item[last()]", u""},      // w:p is the last tagged child
      {u"item[@id='b']/price", u"20"},
      {u"item/text()", u"x"},
      {u"text()", u""},  // nor is it text
      {u"//w:t", u"one"},
      {u"w:p/*/w:t", u"one"},
      {u"missing", u""},
  };
  for (const auto& [path, value] : cases) EXPECT_EQ(root->GetNode1(path), value) << qvx::StringToUtf8(path);
  THtXMLNode* price = root->NodebyName(u"item/price");
  // Paths start at the node they are called on, and ".." climbs to its parent. A leading slash
  // starts at the root's children, so the root's own name is not part of the path.
  EXPECT_EQ(price->GetNode1(u"../@id"), u"a");
  EXPECT_EQ(price->GetNode1(u"/item[1]/@id"), u"b");
}

TEST(XMLNode, SetsValuesAtPathsCreatingWhatIsMissing)
{
  auto root = THtXMLNode::Create(u"<r><a k='1'><b>old</b></a><a k='2'/></r>");
  root->XPathSet(u"a/b", u"new");                // the first match only
  root->XPathSet(u"a[@k='2']/c/d", u"deep");     // c and d are created
  root->SetNode(u"a/@x", u"9");
  root->XPathSet(u"//a/@m", u"1");               // every match
  root->XPathSet(u"//d", u"all");                // found, nothing created
  root->XPathSet(u"//q", u"v");                  // created once, here
  root->XPathSet(u"a[@k='3']/c", u"none");       // a predicate creates nothing
  root->XPathSet(u"q/*/zz", u"none");            // nor does a wildcard
  root->XPathSet(u"../zz", u"none");             // the root has no parent
  root->XPathSet(u"", u"none");
  // In the first element x was set before m, yet m is written first: the attributes come out in
  // name order here. None of the refused paths has left a node behind.
  EXPECT_EQ(root->Code(),
            u"<r><a k=\"1\" m=\"1\" x=\"9\"><b>new</b></a><a k=\"2\" m=\"1\"><c><d>all</d></c></a><q>v</q></r>");
  EXPECT_EQ(root->GetNode1(u"a[1]/c/d"), u"all");

  THtXMLNode* b = root->NodebyName(u"a/b");
  b->XPathSet(u"../@up", u"u");
  // "current" names the node itself, so the attribute lands on b and not on a child of that name.
  b->XPathSet(u"current/@self", u"s");
  EXPECT_EQ(root->GetNode(0)->GetAttribute(u"up"), u"u");
  EXPECT_EQ(b->GetAttribute(u"self"), u"s");
}

TEST(XMLNode, AddCreatesChainsAndGetCreateNodeReusesThem)
{
  THtXMLNode added;
  added.SetTag(u"r");
  // Add makes the whole chain anew and returns its last node, so a second call with the same path
  // gives the root a second x.
  THtXMLNode* z = added.Add(u"x/y/z");
  EXPECT_EQ(z->Tag(), u"z");
  EXPECT_EQ(z->Parent()->Parent()->Parent(), &added);
  added.Add(u"x/y/z");
  EXPECT_EQ(added.GetCount(), 2);

  THtXMLNode reused;
  reused.SetTag(u"r");
  // GetCreateNode walks existing nodes and creates what is missing, so the second call returns the
  // same pointer and the count stays 1.
  THtXMLNode* first = reused.GetCreateNode(u"x/y/z");
  EXPECT_EQ(reused.GetCreateNode(u"x/y/z"), first);
  EXPECT_EQ(reused.GetCount(), 1);
  EXPECT_EQ(reused.Code(), u"<r><x><y><z/></y></x></r>");
}

TEST(XMLNode, EditsChildrenAndAttributes)
{
  auto root = THtXMLNode::Create(u"<r><a:i n='b' K='1'/><b:i n='c'/><c:i n='a'>v<q/></c:i></r>");
  // True sorts ascending and false descending, so the order is first a, b, c and then c, b, a. The
  // steps below rely on this: index 1 is the n="b" element in both.
  root->SortbyAttr(u"n", true);
  EXPECT_EQ(root->GetNode(0)->GetAttribute(u"n"), u"a");
  root->SortbyAttr(u"n", false);
  EXPECT_EQ(root->GetNode(0)->GetAttribute(u"n"), u"c");

  root->RemoveNamespaces();
  EXPECT_EQ(root->GetNode(1)->Tag(), u"i");

  THtXMLNode* b = root->GetNode(1);
  b->LowerAttributes();
  EXPECT_EQ(b->GetAttribute(u"k"), u"1");
  // An empty value removes the attribute here, unlike SetAttribute, which stores it as empty.
  b->SetorRemoveAttribute(u"k", u"");
  EXPECT_FALSE(b->HasAttribute(u"k"));
  b->SetorRemoveAttribute(u"n", u"z");
  EXPECT_EQ(b->GetAttribute(u"n"), u"z");

  // Extract hands ownership to the caller and clears the parent. A node that is not a child gives
  // null, as the second call shows.
  std::unique_ptr<THtXMLNode> taken = root->Extract(b);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->Parent(), nullptr);
  EXPECT_EQ(root->GetCount(), 2);
  EXPECT_EQ(root->Extract(taken.get()), nullptr);
  // The pointer is moved in, so the tree owns the node again; it is the same object as b, and b
  // must not be used after the Delete below.
  root->InsertNode(0, std::move(taken));
  EXPECT_EQ(root->GetNode(0)->GetAttribute(u"n"), u"z");
  root->Delete(0);
  EXPECT_EQ(root->GetCount(), 2);
  // With two children left, index 2 is one past the end and raises an exception.
  EXPECT_THROW(root->Delete(2), EHtXML);

  THtXMLNode copy;
  // Assign and Clone copy the subtree as well, so the copies write the same code.
  copy.Assign(*root);
  EXPECT_EQ(copy.Code(), root->Code());
  EXPECT_EQ(root->Clone()->Code(), root->Code());
}

TEST(XMLNode, SetsValueWhereItIsRead)
{
  auto root = THtXMLNode::Create(u"<r><a/>tail</r>");
  // The text sits in a node after a, so the new value replaces it there and the element's own
  // content stays empty. An element without text takes the value as its content.
  root->SetValue(u"new");
  EXPECT_EQ(root->Content(), u"");
  EXPECT_EQ(root->GetNode(1)->Content(), u"new");
  auto empty = THtXMLNode::Create(u"<r><a/></r>");
  empty->SetValue(u"own");
  EXPECT_EQ(empty->Content(), u"own");
  // The new node knows its parent but is not added to the parent's children, so the count stays 2.
  auto named = THtXMLNode::CreateFromName(u"n", u"v", root.get());
  EXPECT_EQ(named->Parent(), root.get());
  EXPECT_EQ(root->GetCount(), 2);
  EXPECT_EQ(named->Code(), u"<n>v</n>");
}

TEST(XMLNode, WritesEscapedText)
{
  THtXMLNode n;
  n.SetTag(u"t");
  // Tabs and line feeds in an attribute are written as numeric references, since an XML reader
  // would otherwise turn them into blanks. A double quote is escaped in attributes but left alone
  // in text, and U+0001, which XML 1.0 does not allow, becomes U+FFFD.
  n.SetAttribute(u"a", u"q\"<&>\t\n");
  n.SetValue(u"a<b & c\u00A0\U0001F600\x01\"");
  EXPECT_EQ(n.Code(), u"<t a=\"q&quot;&lt;&amp;&gt;&#9;&#10;\">a&lt;b &amp; c&#160;&#x01F600;\uFFFD\"</t>");
  // While there are no child nodes the inner code is the content as it stands, unescaped. Once a
  // child is added, the same text comes back escaped in front of it.
  EXPECT_EQ(n.InnerCode(), n.Content());
  n.Add(u"c");
  EXPECT_EQ(n.InnerCode(), u"a&lt;b &amp; c&#160;&#x01F600;\uFFFD\"<c/>");
}

TEST(XMLNode, WritesIndentedAndUTF8Forms)
{
  // The blank after <a> shows a difference between the writers: Code and FormattedCode drop it,
  // while both UTF-8 forms keep it.
  auto root = THtXMLNode::Create(u"<?xml version=\"1.0\"?><a> <b><c/>é</b><d/></a>");
  EXPECT_EQ(root->Code(), u"<?xml version=\"1.0\"?>\r\n<a><b><c/>é</b><d/></a>");
  EXPECT_EQ(root->FormattedCode(),
            u"<?xml version=\"1.0\"?>\r\n<a>\r\n  <b>\r\n    <c/>é\r\n  </b>\r\n  <d/>\r\n</a>");
  // With true the method writes a declaration of its own, and the parsed one does not appear as
  // well.
  EXPECT_EQ(root->UTF8Code(true),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<a> <b><c/>\xC3\xA9</b><d/></a>");
  EXPECT_EQ(root->UTF8FormattedCode(false), "\r\n<a> \r\n  <b>\r\n    <c/>\xC3\xA9\r\n  </b>\r\n  <d/>\r\n</a>");
}

TEST(XMLNode, StreamTextByMarkAndEncoding)
{
  struct Case {
    std::string bytes;
    THtmlEncoding encoding;
    String text;
  };
  // Lengths are given where the bytes contain zeros. In the last row there is no mark and no
  // encoding is named, yet the zero before each character is enough to read the text as big-endian
  // UTF-16.
  const Case cases[] = {
      {"\xEF\xBB\xBF<a>\xC3\xA9</a>", heANSI, u"<a>é</a>"},
      {"<a>\xC3\xA9</a>", heDefault, u"<a>é</a>"},
      {"<a>\xE9</a>", heDefault, u"<a>é</a>"},  // not UTF-8: the fallback code page
      {"<a>\xE9</a>", heUTF8, u"<a>\uFFFD</a>"},
      {std::string("\xFF\xFE<\0a\0", 6), heDefault, u"<a"},
      {std::string("\xFE\xFF\0<\0a", 6), heDefault, u"<a"},
      {std::string("<\0a\0", 4), heUTF16, u"<a"},
      {std::string("\0<\0a", 4), heDefault, u"<a"},
  };
  for (const Case& c : cases) {
    qvx::TMemoryStream s(c.bytes);
    EXPECT_EQ(THtXMLNode::StreamtoText(s, c.encoding), c.text) << c.bytes;
  }
  // Two bytes are too few to load and are reported as an empty stream, while the four-byte texts
  // above pass.
  qvx::TMemoryStream tiny(std::string("<a"));
  try {
    THtXMLNode::StreamtoText(tiny, heDefault);
    ADD_FAILURE() << "no error";
  } catch (const EHtXML& e) {
    EXPECT_EQ(e.Message(), u"Cannot load empty stream");
  }
}

TEST(JSONTree, BuildsObjectsArraysAndValues)
{
  // Scalar members become attributes of the object as text, so null reads as "null", while arrays
  // and objects become child nodes tagged with the member name. Array items have no name and are
  // tagged "value" or "object". Single quotes and bare words are accepted.
  auto root = THtXMLNode::CreatefromJSON(u"{\"a\": 1, 'b': [true, \"x\", {}], \"c\": {\"d\": null}, \"e\": bare}");
  EXPECT_EQ(root->Tag(), u"object");
  EXPECT_EQ(root->GetAttribute(u"a"), u"1");
  EXPECT_EQ(root->GetAttribute(u"e"), u"bare");
  const THtXMLNode* b = root->NodebyName(u"b");
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->GetCount(), 3);
  EXPECT_EQ(b->GetNode(0)->Tag(), u"value");
  EXPECT_EQ(b->GetNode(0)->Value(), u"true");
  EXPECT_EQ(b->GetNode(1)->Value(), u"x");
  EXPECT_EQ(b->GetNode(2)->Tag(), u"object");
  EXPECT_EQ(root->NodebyName(u"c")->GetAttribute(u"d"), u"null");

  EXPECT_EQ(THtXMLNode::CreatefromJSON(u" \"s\" ")->Value(), u"s");
  // Objects separated by commas at the top level are wrapped in an array node, although the text
  // has no brackets.
  auto list = THtXMLNode::CreatefromJSON(u"{\"a\":1},{\"b\":2}");
  EXPECT_EQ(list->Tag(), u"array");
  ASSERT_EQ(list->GetCount(), 2);
  EXPECT_EQ(list->GetNode(0)->GetAttribute(u"a"), u"1");
  EXPECT_EQ(list->GetNode(1)->GetAttribute(u"b"), u"2");
}

TEST(JSONTree, CapsNesting)
{
  // JSON allows one level more than XML does before the cap is reached.
  EXPECT_EQ(JSONError(Nested(kHtXMLMaxDepth + 1, u"[", u"]")), u"no error");
  EXPECT_EQ(JSONError(Nested(kHtXMLMaxDepth + 2, u"[", u"]")), u"JSON contains too many nested nodes");
  // The innermost object has no value and would be an error too, so the expected message shows
  // that the depth is refused before the parser gets that far.
  EXPECT_EQ(JSONError(Nested(kHtXMLMaxDepth + 2, u"{\"a\":", u"}")), u"JSON contains too many nested nodes");
}

TEST(JSONTree, ReportsMalformedJSON)
{
  // A text of blanks counts as empty. Bare words are refused as array items, though they pass as
  // member values, and a top-level list of objects may not go on with an array.
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"", u"JSON is empty"},
      {u"   \r\n", u"JSON is empty"},
      {u"{\"a\":1,}", u"Name/Value expected after comma"},
      {u"{\"a\":1,", u"Name/Value expected after comma"},
      {u"{\"a\":1", u"JSON is not terminated properly"},
      {u"{\"a\":1 \"b\":2}", u"Incorrect JSON, token expected."},
      {u"{A:1}", u"Name expected"},
      {u"[1,]", u"Incorrect JSON, token expected."},
      {u"[1 2]", u"Incorrect JSON, token expected."},
      {u"[x]", u"Incorrect JSON, token expected."},
      {u"[1", u"JSON is not terminated properly"},
      {u"[", u"JSON is not terminated properly"},
      {u"{}]", u"JSON is not terminated properly"},
      {u"{},", u"JSON is not terminated properly"},
      {u"{},[]", u"Incorrect JSON, token expected."},
      {u"}", u"Incorrect JSON, token expected."},
  };
  for (const auto& [json, message] : cases) EXPECT_EQ(JSONError(json), message) << qvx::StringToUtf8(json);
}

TEST(JSONTree, WritesJSON)
{
  // Attributes and children both become members. The item 1 comes out as the string "1", because
  // the tree stores text and not types, and an element that holds just a comment becomes an empty
  // object.
  auto root = THtXMLNode::Create(u"<r a=\"l&#10;f\"><array><value>1</value><object/></array><x><!--c--></x></r>");
  EXPECT_EQ(root->JSON(), u"{\r\n\"a\":\"l\\nf\",\"array\":[\r\n\"1\",\r\n{\r\n}]\r\n,\"x\":{\r\n}}");
}

class XMLOutputCheck : public qvx::testing::TTempFolderTest {};

// Awkward content survives writing: xmllint accepts every written form, and
// reading a file back gives the same values.
TEST_F(XMLOutputCheck, WrittenXMLIsWellFormed)
{
  QVX_NEED_TOOL(qvx::testing::HaveTool("/usr/bin/xmllint"), "xmllint (libxml2-utils)");
  THtXMLNode root;
  root.SetTag(u"doc");
  root.AddProcessingInstruction(u"xml version=\"1.0\" encoding=\"UTF-8\"");
  // Four of these characters have no place in XML 1.0: U+0001, U+000B, U+FFFE and the lone
  // surrogate 0xD800. The blank after D800 also ends the hex escape. The closing "]]>" is here
  // because that sequence may not appear unescaped in text.
  const String awkward = u"q\"'<&>\t\r\n\x01\x0B\uFFFE\xD800 \U0001F600\u00A0é]]>";
  root.SetAttribute(u"v", awkward);
  root.Add(u"a/b")->SetValue(awkward);
  root.Add(u"c")->SetAttribute(u"x:y", u"1");
  auto parsed = THtXMLNode::Create(u"<p><!--n--><![CDATA[<raw>]]>text<q/></p>");
  root.AddNode(std::move(parsed));

  const String files[] = {u"ansi.xml", u"utf8.xml", u"format.xml"};
  root.SaveToFileANSI(qvx::Utf8ToString(PathOf("ansi.xml")));
  root.SaveToFileUTF8(qvx::Utf8ToString(PathOf("utf8.xml")));
  root.SaveToFileUTF8Format(qvx::Utf8ToString(PathOf("format.xml")));
  for (const String& f : files) {
    const std::string path = FFolder + "/" + qvx::StringToUtf8(f);
    EXPECT_EQ(RunTool("/usr/bin/xmllint --noout " + Quoted(path) + " 2>&1").ExitCode, 0) << path;
  }
  // One U+FFFD stands for each of the four forbidden characters. The tab and the line ends come
  // back unchanged, which they would not if they had been written raw into the attribute.
  const String clean = u"q\"'<&>\t\r\n\uFFFD\uFFFD\uFFFD\uFFFD \U0001F600\u00A0é]]>";
  auto back = THtXMLNode::CreateFromFile(qvx::Utf8ToString(PathOf("utf8.xml")), heDefault);
  EXPECT_EQ(back->GetAttribute(u"v"), clean);
  EXPECT_EQ(back->SafeNodeValue(u"a/b"), clean);
  // The CDATA section and the text after it read as one value, and the comment before them is left
  // out.
  EXPECT_EQ(back->NodebyName(u"p")->Value(), u"<raw>text");
}

TEST_F(XMLOutputCheck, WrittenJSONParsesWithPython)
{
  QVX_NEED_TOOL(qvx::testing::HaveTool("/usr/bin/python3"), "python3");
  // The control characters have to be written as escapes, since Python's reader rejects raw ones
  // inside strings. The number 1 comes back as '1' because the tree keeps text, while the empty
  // object and the empty array stay distinct.
  auto root = THtXMLNode::CreatefromJSON(
      u"[{\"name\": \"a\\\"b\\\\c\\u0001\\u001f\\t\", 'tab': 'x\\ty', \"empty\": {}},"
      u" [1, \"two\", {\"k\": \"\\b\\f\"}, []], {}]");
  const std::string path = PathOf("out.json");
  qvx::TMemoryStream(qvx::StringToUtf8(root->JSON())).SaveToFile(qvx::Utf8ToString(path));
  const qvx::testing::TToolResult r =
      RunTool("/usr/bin/python3 -c 'import json,sys; print(repr(json.load(open(sys.argv[1]))))' " + Quoted(path) +
              " 2>&1");
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_EQ(r.Output,
            "[{'name': 'a\"b\\\\c\\x01\\x1f\\t', 'tab': 'x\\ty', 'empty': {}}, ['1', 'two', {'k': '\\x08\\x0c'}, []], {}]\n");
}

// The nodes a tree keeps, and their text, are charged to the thread's work
// budget: a part of a million empty elements costs what it keeps.
TEST(XMLNode, NodesBuiltAreChargedToTheBudget)
{
  std::string xml = "<body>";
  for (int i = 0; i < 10000; ++i) xml += "<p>text</p>";
  xml += "</body>";
  qvx::TWorkBudget budget(0);
  {
    const qvx::TWorkBudgetScope scope(budget);
    const auto node = THtXMLNode::Create(qvx::Utf8ToString(xml));
    EXPECT_EQ(node->GetCount(), 10000);
  }
  // A node each, with its text.
  EXPECT_GE(budget.Used(), 10000u * 32);
  qvx::TWorkBudget tight(0);
  // Leaves half of what the first build used, so building the same tree again has to run out of
  // budget and throw.
  tight.Charge(tight.Limit() - budget.Used() / 2);
  const qvx::TWorkBudgetScope scope(tight);
  EXPECT_THROW(THtXMLNode::Create(qvx::Utf8ToString(xml)), qvx::EWorkBudgetExceeded);
}
