/*
 * Feeds short byte strings to the XML reader and compares nodes, values and written text exactly.
 * The reader tests mostly go through Parse, which hangs the document under a node named Root, so
 * GetNodes(0) is the first top-level node. The writer tests build or parse a tree, write it to
 * memory with Write or to disk with SaveToFile, and partly parse the output again to prove that
 * values survive the trip.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "Common/xUnicode.h"
#include "Common/xXMLParser.h"
#include "XMLTestSupport.h"
#include "support/TempFolder.h"

using namespace qvx;
using namespace qvx::testing;

namespace {

// The empty second argument leaves the encoding out of the XML declaration, which is why Header()
// has none.
std::string Write(TxmlNode& node, TWriteXMLOptions options = kDefaultWriteXMLOptions)
{
  TMemoryStream out;
  node.SaveToStream(out, {}, options);
  return out.Data();
}

std::string Header() { return "<?xml version=\"1.0\"?>\r\n<!-- created by Vantrel XML package -->\r\n"; }

std::string ReadFile(const String& name)
{
  std::ifstream in(StringToUtf8(name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(XMLEntities, DecodeInOnePassLeftToRight)
{
  // Decoding never looks at its own output again: "&amp;lt;" becomes "&lt;" and not "<". A numeric
  // form without usable digits, such as "&#x;", gives a space, while "&#233;" and a reference
  // without its semicolon stay as written.
  struct Case {
    StringView in, out;
  };
  const Case cases[] = {
    {u"&#65;", u"A"},          {u"&#x41;&#0x41;&#$41;", u"AAA"},
    {u"&#233;", u"&#233;"},    {u"a&#x;b", u"a b"},
    {u"&#zz;", u" "},          {u"&amp;lt;", u"&lt;"},
    {u"&lt;&gt;&quot;&nbsp;", u"<>\" "},
    {u"&apos;", u"&apos;"},    {u"&&amp;", u"&&amp;"},
    {u"tail&", u"tail&"},      {u"&#65 no end", u"&#65 no end"},
    {u"\u00e9&amp;", u"\u00e9&"},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeXMLEntities(c.in), c.out) << StringToUtf8(c.in);
  EXPECT_EQ(EscapeXML(u"a\"&<>'b"), u"a&quot;&amp;&lt;&gt;'b");
}

TEST(XMLReader, ReadsQuotedAndUnquotedAttributes)
{
  auto root = Parse("<a x=\"1\" y=2/>");
  ASSERT_EQ(root->Count(), 1);
  TxmlNode* a = root->GetNodes(0);
  EXPECT_EQ(a->Name(), u"a");
  EXPECT_TRUE(a->Valid());
  EXPECT_EQ(a->GetValues(u"x"), u"1");
  EXPECT_EQ(a->GetValues(u"y"), u"2");
  EXPECT_EQ(a->Attr()->Count(), 2);

  auto spaced = Parse("<b n = \"v>/\" s='q' lone m=\"l1\r\nl2\"></b>");
  TxmlNode* b = spaced->GetNodes(0);
  EXPECT_EQ(b->GetValues(u"n"), u"v>/");
  // Only double quotes delimit a value, so single quotes are kept as part of it.
  EXPECT_EQ(b->GetValues(u"s"), u"'q'");
  EXPECT_FALSE(b->ValueExists(u"lone"));
  // The carriage return and the line feed each turn into one space, hence two spaces between l1
  // and l2.
  EXPECT_EQ(b->GetValues(u"m"), u"l1  l2");
}

TEST(XMLReader, BuildsTheTreeFromForgivingMarkup)
{
  auto root = Parse(
    "<?xml version=\"1.0\"?>\r\n<!DOCTYPE r>\r\n<r>first<c1/>second<c2></c2>   </r>"
    "<p><b>x</B><i>y</p><q/></z><after/>");
  // The four top-level nodes are r, p, q and after; the declaration and the DOCTYPE make none, and
  // neither does the stray </z>.
  ASSERT_EQ(root->Count(), 4);
  TxmlNode* r = root->GetNodes(0);
  EXPECT_EQ(r->GetValue(), u"second");  // the last text piece wins, blanks are skipped
  EXPECT_EQ(r->Count(), 2);
  TxmlNode* p = root->GetNodes(1);
  EXPECT_TRUE(p->Valid());
  // </B> closes <b>, since end tags match without regard to case.
  EXPECT_TRUE(p->Find(u"b")->Valid());
  EXPECT_FALSE(p->Find(u"i")->Valid());  // closed only by its parent's end tag
  EXPECT_EQ(root->GetNodes(2)->Name(), u"q");  // after </p> the root is current
  EXPECT_EQ(root->GetNodes(3)->Name(), u"after");
}

TEST(XMLReader, StrayEndTagMakesTheRootCurrent)
{
  // </x> matches neither open element, so the root becomes current: <c/> turns into its second
  // child, and the later </a> no longer closes the first one.
  auto root = Parse("<a><b></x><c/></a>");
  ASSERT_EQ(root->Count(), 2);
  EXPECT_EQ(root->GetNodes(1)->Name(), u"c");
  EXPECT_FALSE(root->GetNodes(0)->Valid());
}

TEST(XMLReader, KeepsTheValueBeforeChildrenAcrossLineBreaks)
{
  auto root = Parse("<A>text\r\n  <B />\r\n</A>\r\n<C>\r\n  multi\r\n</C>");
  EXPECT_EQ(root->GetNodes(0)->GetValue(), u"text");
  EXPECT_EQ(root->GetNodes(1)->GetValue(), u"multi");
}

TEST(XMLReader, ReadsUtf8OrTheFallbackCodePageWhateverTheDeclarationSays)
{
  // The declared code page is ignored because the bytes are valid UTF-8: C3 A9 reads as one
  // letter, not as two windows-1251 characters.
  auto utf8 = Parse("<?xml version=\"1.0\" encoding=\"windows-1251\"?><a v=\"caf\xC3\xA9\">\xE2\x82\xAC</a>");
  EXPECT_EQ(utf8->GetNodes(0)->GetValues(u"v"), u"caf\u00e9");
  EXPECT_EQ(utf8->GetNodes(0)->GetValue(), u"\u20ac");
  // A lone E9 is not valid UTF-8, so the whole text is read with the fallback code page, where the
  // byte 80 is the euro sign.
  auto latin = Parse("<a v=\"caf\xE9\">\x80</a>");
  EXPECT_EQ(latin->GetNodes(0)->GetValues(u"v"), u"caf\u00e9");
  EXPECT_EQ(latin->GetNodes(0)->GetValue(), u"\u20ac");

  TxmlNode root;
  TxmlParser parser(root);
  parser.LoadFromBytes("<?xml version=\"1.0\" encoding=\"ISO-8859-5\"?><a/>");
  EXPECT_EQ(parser.Encoding(), u"ISO-8859-5");
}

TEST(XMLReader, ReadsComments)
{
  auto root = Parse("<!-- one --><a><!----><b/></a><!-- x- --><!-- y--->z<c/>");
  // Two comments, a, and then two more nodes would be expected at a glance, but the order is
  // comment, a, comment, comment, c; the loose "z" makes no node.
  ASSERT_EQ(root->Count(), 5);
  EXPECT_EQ(root->GetNodes(0)->NodeType(), xnComment);
  EXPECT_EQ(root->GetNodes(0)->GetValue(), u"one");
  EXPECT_EQ(root->GetNodes(1)->Count(), 2);  // an empty comment does not end the document
  EXPECT_EQ(root->GetNodes(2)->GetValue(), u"x-");
  EXPECT_EQ(root->GetNodes(3)->GetValue(), u"y-");  // "--->" ends the comment, "-" stays in the text
  EXPECT_EQ(root->GetNodes(4)->Name(), u"c");
}

TEST(XMLReader, ExpandsNoDeclaredEntities)
{
  auto root = Parse(
    "<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a>&e;</a><b><![CDATA[x]]></b>");
  // The reference stays as literal text, so a declared external entity cannot pull in a file.
  // CDATA content is not taken as a value either.
  EXPECT_EQ(root->Find(u"a")->GetValue(), u"&e;");
  EXPECT_EQ(root->Find(u"b")->GetValue(), u"");
}

TEST(XMLReader, CapsTheNestingDepth)
{
  const auto nested = [](int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<n>";
    return text;
  };
  auto ok = Parse(nested(kMaxXMLDepth));
  const TxmlNode* deepest = ok.get();
  while (deepest->Count() > 0) deepest = deepest->GetNodes(0);
  // The path is "Root" with its 4 characters, plus a backslash and an "n" for each level.
  EXPECT_EQ(deepest->GetPath().size(), 4 + 2u * kMaxXMLDepth);
  TxmlNode root(u"Root");
  // The old child shows that a failed load leaves the root empty, with neither the former content
  // nor half of the new one.
  root.Add(u"old");
  EXPECT_THROW(TxmlParser(root).LoadFromBytes(nested(kMaxXMLDepth + 1)), EXMLParseError);
  EXPECT_EQ(root.Count(), 0);
  // Closed siblings do not add up.
  std::string flat;
  // Depth counts elements open at the same time, so 1000 closed siblings stay at a depth of two.
  for (int i = 0; i < 1000; ++i) flat += "<n><m/></n>";
  EXPECT_EQ(Parse(flat)->Count(), 1000);
}

TEST(XMLReader, LoadsFilesAndStreams)
{
  TempFolder folder;
  // A missing file is no error; it gives a root without children.
  EXPECT_EQ(LoadXMLFile(folder / u"missing.xml")->Count(), 0);
  std::ofstream(StringToUtf8(folder / u"a.xml")) << "<a v=\"1\"/>";
  auto root = LoadXMLFile(folder / u"a.xml");
  EXPECT_EQ(root->Name(), u"Root");
  EXPECT_EQ(root->Find(u"a")->GetValues(u"v"), u"1");
  TMemoryStream in("<s/>");
  EXPECT_NE(LoadXMLStream(in)->Find(u"s"), nullptr);
}

TEST(XMLWriter, WritesOneElementPerLine)
{
  TxmlNode root(u"Root");
  TxmlNode* a = root.Add(u"A");
  a->SetValue(u"top");
  a->SetValues(u"k", u"v");
  a->SetValues(u"empty", u"");
  TxmlNode* b = a->GetNode(u"B", true);
  b->SetValues(u"x", u"1");
  a->Add(u"Open");     // never closed
  a->Add();            // nameless and empty: no line
  a->Add(u"T")->SetValue(u"text");
  EXPECT_EQ(Write(root), Header() +
                             "<A k=\"v\" >top\r\n"
                             "  <B x=\"1\" />\r\n"
                             "  <Open />\r\n"
                             "  <T>text</T>\r\n"
                             "</A>\r\n");
  // B is on the fourth line, after the declaration, the banner and A, so line numbers count from
  // zero.
  EXPECT_EQ(b->LineNumber(), 3);
  // Without the default options neither the declaration nor the banner is written, and elements
  // that were never closed stay open: A loses its end tag and Open its slash. B was made by
  // GetNode, which marks it closed.
  EXPECT_EQ(Write(*a, wxoWriteSelf | wxoWriteEmptyAttributes),
            "<A k=\"v\" empty=\"\" >top\r\n  <B x=\"1\" />\r\n  <Open >\r\n  <T>text</T>\r\n");

  TStringList lines;
  // The strings are indented by four spaces a level, starting at level 1, where the stream uses
  // two.
  a->SaveToStrings(lines, 1, 0);
  EXPECT_EQ(lines, (TStringList{u"    <A k=\"v\" empty=\"\" >top", u"        <B x=\"1\" />",
                                u"        <Open >", u"        <T>text</T>"}));
}

TEST(XMLWriter, ValuesSetByCodeReadBackExactly)
{
  // Each value holds text that looks like an entity already. Setting it has to escape the "&" once
  // more, or "&amp;" would read back as "&".
  TxmlNode root(u"Root");
  TxmlNode* a = root.Add(u"a");
  a->SetValue(u"<&amp;>\"");
  a->SetValues(u"v", u"&amp;<x>");
  a->WriteList({u"a<b", u"&#65;"});
  auto back = Parse(Write(root));
  TxmlNode* read = back->Find(u"a");
  EXPECT_EQ(read->GetValue(), u"<&amp;>\"");
  EXPECT_EQ(read->GetValues(u"v"), u"&amp;<x>");
  TStringList items;
  read->ReadList(items);
  EXPECT_EQ(items, (TStringList{u"a<b", u"&#65;"}));
}

TEST(XMLWriter, ParsedFilesKeepTheirValuesAndBannerOnRewrite)
{
  auto root = Parse("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<!-- created by Vantrel XML package -->\r\n"
                    "<a v=\"&amp;lt;\">&#233;<b></b></a><!--note-->");
  const std::string text = Write(*root);
  // The declaration loses its encoding and the banner is not doubled. "&#233;" is not decoded on
  // reading, so its "&" is escaped on writing, and the second pass then reproduces the text
  // exactly.
  EXPECT_EQ(text, Header() + "<a v=\"&amp;lt;\" >&amp;#233;\r\n  <b />\r\n</a>\r\n<!--note-->\r\n");
  auto again = Parse(text);
  EXPECT_EQ(again->Find(u"a")->GetValues(u"v"), u"&lt;");  // one decoding pass
  EXPECT_EQ(again->Find(u"a")->GetValue(), u"&#233;");
  EXPECT_EQ(Write(*again), text);
}

TEST(XMLWriter, ReplacesFilesAtomically)
{
  TempFolder folder;
  const String name = folder / u"out.xml";
  TxmlNode root(u"Root");
  root.Add(u"a")->SetValues(u"v", String(5000, u'x'));
  root.SaveToFile(name, {}, kDefaultWriteXMLOptions);
  const std::string first = ReadFile(name);
  EXPECT_NE(first.find("<a v=\"xxx"), std::string::npos);

  root.Find(u"a")->SetValues(u"v", u"changed");
  // A write that fails part-way (file size limit) leaves the old file and no temporary.
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  // Going over the file size limit raises SIGXFSZ, which ends the process by default. Ignored, it
  // lets the write fail with an error that SaveToFile can turn into an exception.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // Only the soft limit is lowered, so the process may raise it again afterwards. It holds for the
  // whole process and must be restored before anything else writes a file.
  small.rlim_cur = 16;
  setrlimit(RLIMIT_FSIZE, &small);
  EXPECT_THROW(root.SaveToFile(name, {}, kDefaultWriteXMLOptions), EInOutError);
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(ReadFile(name), first);
  // A single directory entry proves that no temporary file was left beside out.xml.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(StringToUtf8(folder.Path())), {}), 1);

  EXPECT_THROW(root.SaveToFile(folder / u"no/such/folder.xml", {}, 0), EInOutError);
  // The declaration flag alone drops the banner and leaves the element, which was never closed,
  // without an end tag.
  root.SaveToFile(name, u"UTF-8", wxoWriteXMLHeader);
  EXPECT_EQ(ReadFile(name), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a v=\"changed\" >\r\n");
}
