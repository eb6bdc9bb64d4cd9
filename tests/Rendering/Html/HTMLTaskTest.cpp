#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "Rendering/Html/HTMLTask.h"
#include "support/TempFolder.h"

using namespace qvx;
using qvx::testing::TempFolder;

namespace {

// Keeps what the rendering was given.
class TRecordingTask final : public TCustomHTMLTask {
public:
  using TCustomHTMLTask::TCustomHTMLTask;
  TConvertResult InternalConvert(const String& FileName, const String& Dest) override
  {
    Given = FileName;
    Content = ReadFileHead(FileName, 0);
    EXPECT_EQ(Dest, u"/out/page.pdf");
    if (Raise) throw std::runtime_error("rendering failed");
    return crOK;
  }
  std::optional<String> Given;
  RawByteString Content;
  bool Raise = false;
};

class HTMLTask : public ::testing::Test {
protected:
  TConvertResult Convert(const String& Source) { return Task.Convert(Source, u"/out/page.pdf", {}); }
  void WriteBytes(const String& FileName, const RawByteString& Bytes)
  {
    TFileStream(FileName, fmCreate).WriteBytes(Bytes);
  }

  TempFolder Folder;
  THTMLConvertProperties Properties;
  TRecordingTask Task{Properties};
};

TEST_F(HTMLTask, ConvertsTheLocalPathOfAnInternetShortcut)
{
  const String page = Folder.File(u"page.html", u"<p>x</p>");
  const String shortcut =
      Folder.File(u"link.URL", u"[Other]\r\nURL=/elsewhere.html\r\n[InternetShortcut]\r\nurl = " + page + u"\r\n");
  EXPECT_EQ(Convert(shortcut), crOK);
  EXPECT_EQ(Task.Given, page);
  EXPECT_EQ(Task.URLRoot(), Folder.Path()) << "the root is the shortcut's folder";
}

TEST_F(HTMLTask, AShortcutWithoutURLIsSkippedWithAWarning)
{
  std::vector<std::pair<TLogInfo, String>> log;
  Properties.OnLog = [&](TCustomProperties&, TLogInfo Info, const String&, const String& Msg) {
    log.emplace_back(Info, Msg);
  };
  EXPECT_EQ(Convert(Folder.File(u"empty.url", u"[InternetShortcut]\r\nIconIndex=0\r\n")), crSkip);
  EXPECT_FALSE(Task.Given);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].first, liWarning);
  EXPECT_EQ(StringToUtf8(log[0].second), "Can not find URL");
}

TEST_F(HTMLTask, AWebSourceRaises)
{
  try {
    Convert(u"https://example.com/page.html");
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "DownloadFile not implemented");
  }
  EXPECT_FALSE(Task.Given);
}

TEST_F(HTMLTask, TheRootIsTheSourceFolder)
{
  EXPECT_EQ(Convert(u"/mail/page.html"), crOK);
  EXPECT_EQ(Task.Given, u"/mail/page.html");
  EXPECT_EQ(Task.URLRoot(), u"/mail/");
}

TEST_F(HTMLTask, CombinesURLsWithTheRoot)
{
  Convert(u"/mail/page.html");
  struct TCase {
    const char16_t* Relative;
    bool Raw;
    const char16_t* Expected;
  };
  const TCase cases[] = {
    {u"file:///m/a%20b.png", false, u"/m/a b.png"},
    {u"file:/m/a.png", false, u"/m/a.png"},
    {u"b%20c.png", false, u"/mail/b c.png"},
    {u"a+b.png", false, u"/mail/a+b.png"},
    {u"file:///m/x+y%2B.png", false, u"/m/x+y+.png"},
    {u"../up/d.png", false, u"/up/d.png"},
    {u"a%zzb.png", false, u"a%zzb.png"},
    {u"file:///m/100%", false, u"file:///m/100%"},
    {u"b%20c.png", true, u"/mail/b%20c.png"},
    {u"file:///m/a%20b.png", true, u"file:///m/a%20b.png"},
    {u"http://example.com/a%20b?q=%26", false, u"http://example.com/a%20b?q=%26"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(StringToUtf8(Task.CombineURL(c.Relative, c.Raw)), StringToUtf8(c.Expected)) << StringToUtf8(c.Relative);
}

TEST_F(HTMLTask, AUTF16FileIsRenderedFromAUTF8CopyOnlyForChrome)
{
  const String page = Folder / u"wide.html";
  const std::string text = "<p>\xC3\xA9t\xC3\xA9</p>\r\n<p>x</p>";
  const std::u16string units = Utf8ToString(text);
  WriteBytes(page, RawByteString(reinterpret_cast<const char*>(units.data()), units.size() * 2));

  Properties.SetEngine(hteInternal);
  EXPECT_EQ(Convert(page), crOK);
  EXPECT_EQ(Task.Given, page);

  Properties.SetEngine(hteChrome);
  EXPECT_EQ(Convert(page), crOK);
  ASSERT_TRUE(Task.Given);
  EXPECT_NE(Task.Given, page);
  EXPECT_EQ(Task.Content, "<p>\xC3\xA9t\xC3\xA9</p>\n<p>x</p>\n");
  EXPECT_FALSE(FileExists(*Task.Given)) << "the copy is deleted";
  EXPECT_EQ(Task.URLRoot(), Folder.Path());

  Task.Raise = true;
  EXPECT_THROW(Convert(page), std::runtime_error);
  EXPECT_FALSE(FileExists(*Task.Given)) << "the copy is deleted when the rendering raises";
}

TEST(UnicodeFile, IsToldByItsFirstBytes)
{
  TempFolder folder;
  struct TCase {
    RawByteString Bytes;
    bool Unicode;
  };
  const TCase cases[] = {
    {RawByteString("<\0p\0", 4), true},
    {"\xFE\xFFx", true},
    {"\xFF\xFE<\0", false},
    {RawByteString("<\0", 2), false},  // not longer than 2 bytes
    {"<p>", false},
    {"", false},
  };
  for (const TCase& c : cases) {
    const String file = folder / u"f.html";
    TFileStream(file, fmCreate).WriteBytes(c.Bytes);
    EXPECT_EQ(IsUnicodeFile(file), c.Unicode) << c.Bytes;
  }
  EXPECT_FALSE(IsUnicodeFile(folder / u"missing.html"));
}

TEST(UnicodeFile, BigEndianTextIsReadByItsMark)
{
  TempFolder folder;
  const String source = folder / u"be.html";
  TFileStream(source, fmCreate).WriteBytes(RawByteString("\xFE\xFF\0<\0p\0>\0\xE9", 10));
  ConvertToUTF8File(source, folder / u"out.html");
  EXPECT_EQ(ReadFileHead(folder / u"out.html", 0), "<p>\xC3\xA9\n");
}

}  // namespace
