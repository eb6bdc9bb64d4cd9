/*
 * Checks a settings store that keeps its keys as XML elements and their values as attributes. A
 * caller opens a key by a backslash path, which makes it current, and the typed reads and writes
 * then act on that key until Flush saves the tree to its file or stream. The file tests compare
 * bytes on disk and reload through a second object; the others work in memory. Much depends on the
 * current key: which calls move it, clear it or leave it alone.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "Common/xUnicode.h"
#include "Common/xXMLIni.h"
#include "support/TempFolder.h"

using namespace qvx;
using namespace qvx::testing;

namespace {

class XMLIniFile : public ::testing::Test {
protected:
  String File(const char* name) const { return FFolder / AsciiToString(name); }
  // Binary mode keeps the CRLF line ends for exact comparison. A missing file reads as an empty
  // text.
  static std::string Read(const String& name)
  {
    std::ifstream in(StringToUtf8(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  const TempFolder FFolder;
};

}  // namespace

TEST_F(XMLIniFile, FlushWritesOneElementPerKey)
{
  const String name = File("sub/dir/desktop.xml");
  {
    auto ini = std::make_shared<TXMLIni>(name);
    // The flag allows missing elements to be created, here both A and B. The test makes neither
    // "sub" nor "dir", so saving has to work without them.
    ASSERT_TRUE(ini->OpenKey(u"A\\B", true));
    ini->WriteString(u"x", u"1");
    EXPECT_TRUE(ini->Flush());
  }
  EXPECT_EQ(Read(name),
            "<?xml version=\"1.0\"?>\r\n"
            "<!-- created by Vantrel XML package -->\r\n"
            "<A>\r\n"
            "  <B x=\"1\" />\r\n"
            "</A>\r\n");
  TXMLIni again(name);
  // Names match without regard to case.
  ASSERT_TRUE(again.OpenKey(u"a\\b", false));
  EXPECT_EQ(again.ReadString(u"x", u"none"), u"1");
  EXPECT_TRUE(again.Flush());
  // The loaded file already holds the banner, so first and last position agree only if the second
  // save added no other.
  EXPECT_EQ(Read(name).find("<!--"), Read(name).rfind("<!--"));  // the banner once
}

TEST_F(XMLIniFile, ValuesWithMarkupReadBackExactly)
{
  const String name = File("s.xml");
  TXMLIni ini(name);
  ini.OpenKey(u"K", true);
  // The value contains the characters "&amp;" literally. They must be escaped again when saved, or
  // they would come back as a bare "&".
  ini.WriteString(u"v", u"a < b &amp; \"c\"");
  ini.WriteList(u"L", u"<one>\r\n&amp;two\r\n\r\nfour\r\n");
  ini.Flush();
  TXMLIni back(name);
  back.OpenKey(u"K", false);
  EXPECT_EQ(back.ReadString(u"v", {}), u"a < b &amp; \"c\"");
  // The empty line in the middle is kept, the final line break is not.
  EXPECT_EQ(back.ReadList(u"L"), u"<one>\r\n&amp;two\r\n\r\nfour");
}

TEST_F(XMLIniFile, FailedWriteIsReportedAndKeepsTheOldFile)
{
  const String name = File("keep.xml");
  // The temporary stream closes at the end of the statement, so the content is on disk before the
  // store opens the file.
  std::ofstream(StringToUtf8(name)) << "<old/>";
  TXMLIni ini(name);
  ini.OpenKey(u"new", true);
  ini.WriteString(u"a", u"1");
  // The folder's name is taken by a file: nothing can be written there.
  TXMLIni blocked(File("keep.xml/inner.xml"));
  blocked.OpenKey(u"k", true);
  EXPECT_THROW(blocked.Flush(), EInOutError);
  EXPECT_EQ(Read(name), "<old/>");

  ini.SetReadOnly(true);
  // Read-only mode refuses with false, whereas the blocked path above raised an exception.
  EXPECT_FALSE(ini.Flush());
  EXPECT_EQ(Read(name), "<old/>");
  EXPECT_TRUE(ini.GetReadOnly());
}

TEST_F(XMLIniFile, SetFileNameFlushesAndReloads)
{
  const String first = File("1.xml");
  TXMLIni ini(first);
  ini.OpenKey(u"A", true);
  ini.WriteInteger(u"n", 5);
  ini.SetFileName(first);  // same name: only a flush
  // The key is still open after the flush, so the tree was not loaded again.
  EXPECT_EQ(ini.ReadInteger(u"n", 0), 5);
  EXPECT_NE(Read(first).find("n=\"5\""), std::string::npos);
  // The new name has no file yet, which gives an empty tree; the key A returns once the first file
  // is loaded again.
  ini.SetFileName(File("2.xml"));
  EXPECT_FALSE(ini.FindKey(u"A"));
  ini.SetFileName(first);
  EXPECT_TRUE(ini.FindKey(u"A"));
  ini.WriteInteger(u"n", 6);
  // Drops the unsaved 6 and goes back to the 5 in the file.
  ini.Reload();
  ini.OpenKey(u"A", false);
  EXPECT_EQ(ini.ReadInteger(u"n", 0), 5);
}

TEST(XMLIni, KeysOpenAbsoluteOrRelative)
{
  TXMLIni ini;
  EXPECT_THROW(ini.WriteString(u"x", u"1"), IniException);  // the top node is no key
  ASSERT_TRUE(ini.OpenKey(u"A\\B", true));
  // A leading backslash starts at the current key, so C lands below A\B. Without it the path
  // starts at the top, and an empty path is the top itself.
  ASSERT_TRUE(ini.OpenKey(u"\\C", true));
  EXPECT_EQ(ini.GetKeyNode()->GetPath(), u"Root\\A\\B\\C");
  EXPECT_TRUE(ini.OpenKey(u"", false));
  EXPECT_EQ(XMLNodeOf(ini.GetKeyNode()), XMLNodeOf(ini.GetRoot()));

  EXPECT_FALSE(ini.OpenKey(u"Missing", false));
  // A failed OpenKey leaves no current key, so a later write raises instead of landing in the
  // previous key.
  EXPECT_EQ(ini.GetKeyNode(), nullptr);
  try {
    ini.WriteString(u"x", u"1");
    FAIL();
  } catch (const IniException& e) {
    EXPECT_EQ(e.Message(), u"Open key before writing");
  }
  EXPECT_TRUE(ini.OpenKey(u"A", false));

  // Unlike OpenKey, a failed FindKey keeps the current key, A here; a successful one moves to the
  // key found.
  EXPECT_FALSE(ini.FindKey(u"A\\M\\N"));
  EXPECT_EQ(ini.GetKeyNode()->GetName(), u"A");
  EXPECT_TRUE(ini.FindKey(u"a\\b\\c"));

  const void* mark = ini.GetBookmark();
  ini.OpenKey(u"A", false);
  // Returns to C without its path.
  ini.SetBookmark(mark);
  EXPECT_EQ(ini.GetKeyNode()->GetName(), u"C");
  ini.WriteString(u"v", u"1");
  EXPECT_EQ(ini.SectionCount(), 1);
  ini.SectionDelete();
  // Deleting the current key leaves none open.
  EXPECT_EQ(ini.GetKeyNode(), nullptr);
  EXPECT_FALSE(ini.FindKey(u"A\\B\\C"));
}

TEST(XMLIni, KeysChosenByAttributes)
{
  TXMLIni ini;
  // Several elements may share a name, and the attribute lines select one. If none matches and
  // creation is allowed, a new element gets these attributes.
  ASSERT_TRUE(ini.OpenKey(u"Jobs\\Job", u"Name=&First\r\nKind=pdf", true));
  EXPECT_EQ(ini.ReadString(u"Kind", {}), u"pdf");
  ini.WriteInteger(u"n", 1);
  // Finds the same element: case is ignored and so is the "&" in "&First".
  ASSERT_TRUE(ini.OpenKey(u"Jobs\\Job", u"name=first\r\nkind=PDF", false));
  EXPECT_EQ(ini.ReadInteger(u"n", 0), 1);
  EXPECT_FALSE(ini.OpenKey(u"Jobs\\Job", u"Name=second", false));
  EXPECT_EQ(ini.GetKeyNode(), nullptr);
  ASSERT_TRUE(ini.OpenKey(u"Jobs\\Job", u"Name=second", true));
  ini.OpenKey(u"Jobs", false);
  // One element from the first call and one for "second"; the matching and the failed lookups
  // added none.
  EXPECT_EQ(ini.GetKeyNode()->Count(), 2);
}

TEST(XMLIni, TypedValues)
{
  TXMLIni ini;
  ini.OpenKey(u"K", true);
  struct BoolCase {
    const char16_t* text;
    bool value;
  };
  for (const BoolCase& c : {BoolCase{u"-1", false}, {u"TRUE", true}, {u"1", true}, {u"yes", false}}) {
    ini.WriteString(u"b", c.text);
    // The default is the opposite of the expected value, so the answer must come from the stored
    // text. "yes" and "-1" count as false, not as unreadable.
    EXPECT_EQ(ini.ReadBool(u"b", !c.value), c.value);
  }
  EXPECT_TRUE(ini.ReadBool(u"missing", true));
  ini.WriteBool(u"b", true);
  EXPECT_EQ(ini.ReadString(u"b", {}), u"True");
  ini.WriteString(u"i", u"x1");
  EXPECT_EQ(ini.ReadInteger(u"i", 7), 7);

  const TRect rect{-1, 2, 300, 400};
  ini.WriteRect(u"r", rect);
  EXPECT_EQ(ini.ReadString(u"r", {}), u"[-1,2,300,400]");
  EXPECT_EQ(ini.ReadRect(u"r", {}), rect);
  ini.WriteString(u"r", u"[5,6]");
  // Missing numbers are taken from the default one by one: 5 and 6 are read, 300 and 400 filled
  // in. An unreadable number in a point is handled the same way below.
  EXPECT_EQ(ini.ReadRect(u"r", rect), (TRect{5, 6, 300, 400}));
  EXPECT_EQ(ini.ReadRect(u"none", rect), rect);

  ini.WritePoint(u"p", {3, -4});
  EXPECT_EQ(ini.ReadString(u"p", {}), u"[3,-4]");
  EXPECT_EQ(ini.ReadPoint(u"p", {}), (TPoint{3, -4}));
  ini.WriteString(u"p", u"[x,9]");
  EXPECT_EQ(ini.ReadPoint(u"p", {1, 1}), (TPoint{1, 9}));

  // A limit of 0 writes all lines, 2 just the first two. Single line feeds come back as CRLF.
  ini.WriteList(u"L", u"a\r\nb\r\nc", 0);
  EXPECT_EQ(ini.ReadList(u"L"), u"a\r\nb\r\nc");
  ini.WriteList(u"L", u"a\nb\nc", 2);
  EXPECT_EQ(ini.ReadList(u"L"), u"a\r\nb");
  EXPECT_EQ(ini.ReadList(u"none"), u"");

  // The name at index 2, counted from 0, is stored rather than the number, so reading needs the
  // same list to get the index back.
  ini.WriteOrdValues(u"o", u"low,mid,high", 2);
  EXPECT_EQ(ini.ReadString(u"o", {}), u"high");
  EXPECT_EQ(ini.ReadOrdValue(u"o", u"low,mid,high", 0), 2);
  ini.SectionClear();
  EXPECT_EQ(ini.SectionCount(), 0);
}

TEST(XMLIni, MoveKeyExchangesNames)
{
  TXMLIni ini;
  ini.OpenKey(u"P\\Src", true);
  ini.WriteString(u"s", u"1");
  ini.OpenKey(u"Q\\Dst", true);
  ini.WriteString(u"d", u"1");
  // The element with "s" stays below P and now answers to Dst. The returned one is at P\Src
  // without attributes, so "d" is not carried over, and Q no longer has a Dst.
  IXMLNodePtr moved = ini.MoveKey(u"P\\Src", u"Q\\Dst");
  EXPECT_EQ(moved->GetPath(), u"Root\\P\\Src");
  EXPECT_EQ(moved->GetAttr()->Count(), 0);
  ASSERT_TRUE(ini.FindKey(u"P\\Dst"));
  EXPECT_EQ(ini.ReadString(u"s", {}), u"1");
  EXPECT_FALSE(ini.FindKey(u"Q\\Dst"));
}

TEST(XMLIni, StreamsAndSharedViews)
{
  TMemoryStream stream("<K v=\"1\"/>");
  // Held by a shared pointer because the view below is built from it.
  auto ini = std::make_shared<TXMLIni>(stream);
  ini->OpenKey(u"K", false);
  EXPECT_EQ(ini->ReadString(u"v", {}), u"1");
  ini->WriteString(u"v", u"2");

  TXMLIni view(ini);
  EXPECT_EQ(view.ReadString(u"v", {}), u"2");  // same current key
  EXPECT_EQ(view.GetFileName(), u"");

  // Emptied first, so the text found afterwards can only come from this flush.
  stream.SetSize(0);
  EXPECT_TRUE(ini->Flush());
  EXPECT_NE(stream.Data().find("<K v=\"2\" />"), std::string::npos);

  TxmlNode tree;
  // Works directly on the caller's tree, which must outlive it. There is no file or stream behind
  // it, so Flush returns false.
  TXMLIni over(tree);
  EXPECT_EQ(over.GetKeyNode(), nullptr);
  EXPECT_FALSE(over.Flush());
  EXPECT_TRUE(over.OpenKey(u"X", true));
  EXPECT_EQ(tree.Count(), 1);
}
