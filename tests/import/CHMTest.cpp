/*
 * Builds small CHM files in memory, and reads one compressed fixture, to check the container
 * parser and the page made from it. MakeCHM packs a list of named files; TCHMDocument opens the
 * bytes and exposes files, default topic, title and table of contents, while TCHMContainer turns
 * the chosen topic into one HTML page with its style and pictures inside. Which topic is shown
 * depends on what the project files provide: the default topic, else the first one of the
 * contents, else the first page of the directory.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "Common/xBase64.h"
#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "html/image/htImage.h"
#include "import/htCHMContainer.h"
#include "support/CHMWriter.h"
#include "support/ToolRun.h"

namespace html {
namespace {

using qvx::testing::MakeCHM;
using qvx::testing::TCHMFile;

// One "#SYSTEM" record: a 2-byte code, a 2-byte length and the value. The length includes the
// closing zero, so "/main.htm" is stored as 10.
std::string System(std::uint16_t Code, const std::string& Value)
{
  std::string record(4, '\0');
  qvx::testing::PutLE(record, 0, Code, 2);
  qvx::testing::PutLE(record, 2, Value.size() + 1, 2);
  return record + Value + '\0';
}

// "#WINDOWS" with one entry whose title is the first string of "#STRINGS".
std::string Windows()
{
  // Eight bytes of header give the number of entries and their size, 196. The title field at 20 in
  // the entry holds 1, not 0, because "#STRINGS" begins with a zero byte and the title follows it.
  std::string windows(8 + 196, '\0');
  qvx::testing::PutLE(windows, 0, 1, 4);
  qvx::testing::PutLE(windows, 4, 196, 4);
  qvx::testing::PutLE(windows, 8 + 20, 1, 4);
  return windows;
}

// One link of each kind: pages of this manual with and without an anchor, a page in another
// manual, a web address, a mail address and a bare anchor.
const std::string kTopic =
    "<html><head><link rel=\"StyleSheet\" href=\"\\style.css\"><script>alert(1)</script></head><body>"
    "<h1>Manual</h1><img src=\"pic.png\">"
    "<a href=\"intro.htm\">1</a><a href=\"page.html#x\">2</a><a href=\"ms-its:other.chm::/a/b.htm\">3</a>"
    "<a href=\"http://x/y.htm\">4</a><a href=\"mailto:a@b\">5</a><a href=\"#top\">6</a></body></html>";

std::vector<TCHMFile> Manual()
{
  // Four bytes come before the records. Code 2 names the default topic and code 3 a title, which
  // has to lose to the one from "#WINDOWS". The page a.htm stands before main.htm so that picking
  // the first page by mistake would show.
  return {{"/#SYSTEM", std::string(4, '\0') + System(2, "/main.htm") + System(3, "Ignored")},
          {"/#WINDOWS", Windows()},
          {"/#STRINGS", std::string("\0Mill manual\0", 13)},
          {"/a.htm", "<p>first file</p>"},
          {"/main.htm", kTopic},
          {"/style.css", "h1 {color: red}"},
          {"/pic.png", "PICTURE"},
          {"/", ""}};
}

class CHM : public ::testing::Test {
protected:
  // The image converter is registered once for the whole suite and removed after it, so that later
  // suites don't find it.
  static void SetUpTestSuite() { InitImageUnits(); }
  static void TearDownTestSuite() { THtDocumentConverter::UnRegisterImageConverter(); }
};

TEST_F(CHM, EveryFileReadsBackAndTheProjectFilesAreRead)
{
  const TCHMDocument doc(MakeCHM(Manual()), u"C:\\help\\manual.chm");
  for (const TCHMFile& file : Manual()) {
    // Skips the bare "/" entry, whose name would be empty after the slash is cut.
    if (file.Name.size() <= 3) continue;
    EXPECT_EQ(doc.ReadFileByName(qvx::Utf8ToString(file.Name.substr(1))), file.Data) << file.Name;
  }
  // Names are found regardless of case, and an empty name does not match the "/" entry.
  EXPECT_EQ(doc.ReadFileByName(u"MAIN.HTM"), kTopic);
  EXPECT_EQ(doc.FindEntry(u""), nullptr);
  EXPECT_EQ(doc.FindEntry(u"missing.htm"), nullptr);
  EXPECT_EQ(doc.DefaultTopic, u"/main.htm");
  EXPECT_EQ(doc.WindowTitle, u"Mill manual");
}

TEST_F(CHM, TheDefaultTopicIsShownWithItsStyleAndPictureAndLinksRewritten)
{
  TCHMContainer container;
  // The file name becomes part of the rewritten links, and its folder is where the other manual is
  // looked for.
  container.FileName = u"C:\\help\\manual.chm";
  container.LoadFromBytes(MakeCHM(Manual()));
  const String html = container.GetHTML();
  // The picture is embedded as base64, "PICTURE" giving UElDVFVSRQ==. Links within the manual get
  // the container's path in front, while the mail address and the bare anchor stay as they were.
  for (const char16_t* part :
       {u"<style>h1 {color: red}</style>", u"<h1>Manual</h1>",
        u"src=\"data:image/bitmap;base64,UElDVFVSRQ==\"", u"href=\"doc?name=C:\\help\\manual.chm\\intro.chm\"",
        u"href=\"doc?name=C:\\help\\manual.chm\\page.html#x\"",
        u"href=\"doc?name=C:\\help\\\\other.chm\\\\a\\b.chm\"", u"href=\"http://x/y.chm\"", u"href=\"mailto:a@b\"",
        u"href=\"#top\""})
    EXPECT_NE(html.find(part), String::npos) << qvx::StringToUtf8(part) << "\n" << qvx::StringToUtf8(html);
  EXPECT_EQ(html.find(u"script"), String::npos);
  EXPECT_EQ(html.find(u"first file"), String::npos);

  // Without a default topic the first page of the directory is shown.
  std::vector<TCHMFile> files = Manual();
  // Drops "#SYSTEM", the only place where the default topic is named.
  files.erase(files.begin());
  TCHMContainer first;
  first.LoadFromBytes(MakeCHM(files));
  EXPECT_NE(first.GetHTML().find(u"first file"), String::npos);
}

// The LI is left open, so a UL that follows nests under this item.
std::string TOCItem(const std::string& Name, const std::string& Local)
{
  return "<LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"" + Name +
         "\"><param name=\"Local\" value=\"" + Local + "\"></OBJECT>";
}

TEST_F(CHM, TheTableOfContentsGivesKeysAndTheFirstTopic)
{
  std::string deep;
  // Each list opens inside the one before: L0 to L39 are 40 levels, and the list around them in
  // toc makes 41.
  for (int i = 0; i < 40; ++i) deep += "<UL>" + TOCItem("L" + std::to_string(i), "deep.htm");
  for (int i = 0; i < 40; ++i) deep += "</UL>";
  const std::string toc = "<HTML><BODY><UL>" + TOCItem("Intro", "B.htm") + "<UL>" + TOCItem("Part", "c.htm") +
                          "</UL></UL><UL>" + deep + "</UL></BODY></HTML>";
  // Code 0 names the contents file. With no code 2 there is no default topic, and b.htm must win
  // over a.htm, which comes first in the directory.
  const std::vector<TCHMFile> files = {{"/#SYSTEM", std::string(4, '\0') + System(0, "/toc.hhc")},
                                       {"/a.htm", "<p>first file</p>"},
                                       {"/b.htm", "<p>intro page</p>"},
                                       {"/toc.hhc", toc}};
  const TCHMDocument doc(MakeCHM(files), u"x.chm");
  // Topic names are lowered in case, "B.htm" to "b.htm", and so are the keys.
  EXPECT_EQ(doc.FirstTOCTopic, u"b.htm");
  ASSERT_TRUE(doc.TOC.contains(u".intro"));
  EXPECT_EQ(doc.TOC.at(u".intro").Local, u"b.htm");
  // A key joins the names of the levels with dots. The entry exists although c.htm is not in the
  // container.
  ASSERT_TRUE(doc.TOC.contains(u".intro.part"));
  // Forty-one levels deep, the key keeps the innermost 32 level names.
  String deepest;
  // Adds l7 to l38, and the item's own l39 follows. A shortened key has no leading dot, unlike
  // ".intro".
  for (int i = 7; i < 39; ++i) deepest += u"l" + qvx::IntToStr(i) + u".";
  deepest += u"l39";
  EXPECT_TRUE(doc.TOC.contains(deepest)) << qvx::StringToUtf8(deepest);
  TCHMContainer container;
  container.LoadFromBytes(MakeCHM(files));
  EXPECT_NE(container.GetHTML().find(u"intro page"), String::npos);
}

TEST_F(CHM, HostileContainersGiveNothing)
{
  TCHMContainer plain;
  // Bytes that are no CHM at all give an empty page without an exception.
  plain.LoadFromBytes(std::string(600, 'x'));
  EXPECT_EQ(plain.GetHTML(), u"");
  // Both counts are negative when taken as signed 32-bit numbers; loading has to throw instead of
  // allocating or looping by them.
  for (const std::uint32_t count : {0x80000000u, 0xFFFFFFFFu}) {
    TCHMContainer container;
    EXPECT_THROW(container.LoadFromBytes(MakeCHM(Manual(), {4096, count})), qvx::EHtOfficeException);
  }
  // A file whose length runs past the content: not extracted.
  std::string cut = MakeCHM(Manual());
  cut.resize(cut.size() - 10);
  // The damaged container still opens; only the file that was cut short reads as empty.
  const TCHMDocument doc(cut, u"x.chm");
  EXPECT_EQ(doc.ReadFileByName(u"pic.png"), "");
}

std::string LZXManual()
{
  std::ifstream in(qvx::testing::FixturePath("chm/lzx.chm"), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The pages of tests/fixtures/chm/make_lzx_chm.sh sit in the LZX section;
// page.htm spans several reset intervals, so every block boundary is crossed.
TEST_F(CHM, FilesOfTheCompressedSectionReadBackByteForByte)
{
  // Must match the text the fixture script generates to the byte, line ends included.
  std::string page = "<html><body>\n";
  for (int i = 1; i <= 4000; ++i) page += "<p>Line " + std::to_string(i) + " of the compressed manual</p>\n";
  page += "</body></html>\n";
  const TCHMDocument doc(LZXManual(), u"lzx.chm");
  EXPECT_EQ(doc.ReadFileByName(u"page.htm"), page);
  EXPECT_EQ(doc.ReadFileByName(u"style.css"), "h1 {color: #202020; background: white}\n");
}

TEST_F(CHM, TheDarkThemeTurnsTheTopicsStyleSheetDark)
{
  TCHMContainer light;
  light.LoadFromBytes(LZXManual());
  const String lightPage = light.GetHTML();
  // The light page is checked first to show that the colour is really there; otherwise its absence
  // from the dark page would prove nothing.
  EXPECT_NE(lightPage.find(u"Compressed manual</h1>"), String::npos) << qvx::StringToUtf8(lightPage);
  EXPECT_NE(lightPage.find(u"#202020"), String::npos) << qvx::StringToUtf8(lightPage);

  TCHMContainer dark;
  dark.DarkTheme = true;
  dark.LoadFromBytes(LZXManual());
  const String darkPage = dark.GetHTML();
  EXPECT_NE(darkPage.find(u"<style>#main {color: #eee}"), String::npos) << qvx::StringToUtf8(darkPage);
  // The dark heading colour and the white background are turned round.
  EXPECT_EQ(darkPage.find(u"#202020"), String::npos) << qvx::StringToUtf8(darkPage);
  EXPECT_EQ(darkPage.find(u"white"), String::npos) << qvx::StringToUtf8(darkPage);
}

}  // namespace
}  // namespace html
