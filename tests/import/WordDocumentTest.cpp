// The Word 97-2003 importer on documents our writer makes: the table stream,
// the piece table and its code pages, the older formats, the failures, and
// the text against antiword's.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "import/htWordDocument.h"
#include "support/Linearity.h"
#include "support/ToolRun.h"
#include "support/WordFileWriter.h"

namespace html {
namespace {

using qvx::RawByteString;
using qvx::testing::LE16;
using qvx::testing::LE32;
using qvx::testing::TWordFileWriter;
using qvx::testing::TWordPiece;
using qvx::testing::WordClx;

std::unique_ptr<TWordDocument> LoadHTML(const RawByteString& File)
{
  auto doc = std::make_unique<TWordDocument>();
  doc->LoadFromBytes(File);
  return doc;
}

String ReadText(const RawByteString& File)
{
  qvx::TMemoryStream stream(File);
  return OfficeDocumentClass<TWordDocument>().StreamtoText(stream, {});
}

// A document whose text is the 8-bit bytes at 0x400, one compressed piece.
TWordFileWriter CompressedText(const RawByteString& Bytes)
{
  TWordFileWriter w;
  w.Main.resize(0x400, '\0');
  w.AddMain(Bytes);
  w.AddTable(wflClx, WordClx({{0, 0x40000800}}, static_cast<std::uint32_t>(Bytes.size())));
  return w;
}

TEST(WordDocument, TableStreamFollowsTheFlagOrTheOneThatExists)
{
  const struct {
    bool Flag;
    bool Both;
    const char16_t* Text;
  } cases[] = {{false, true, u"zero "}, {true, true, u"one "}, {false, false, u"one "}};
  for (const auto& c : cases) {
    TWordFileWriter w;
    w.Main.resize(0x400, '\0');
    w.AddMain("zero one");
    // Both tables hold a CLX at offset 0: "1Table" points at "one", "0Table" at "zero".
    w.AddTable(wflClx, WordClx({{0, 0x40000800 + 2 * 5}}, 3));
    if (c.Both) w.Extra[u"0Table"] = WordClx({{0, 0x40000800}}, 4);
    w.SetFlag(9, c.Flag);
    EXPECT_EQ(ReadText(w.Save()), c.Text) << c.Flag << c.Both;
  }
}

TEST(WordDocument, CompressedPieceIsReadAtHalfItsPosition)
{
  EXPECT_EQ(ReadText(CompressedText("Hello").Save()), u"Hello ");
}

TEST(WordDocument, PieceModifiersBeforeThePieceTableAreSkipped)
{
  TWordFileWriter w;
  w.Main.resize(0x400, '\0');
  w.AddMain("after prc");
  w.AddTable(wflClx, WordClx({{0, 0x40000800}}, 9, {5, 3}));
  EXPECT_EQ(ReadText(w.Save()), u"after prc ");
}

TEST(WordDocument, LanguageChoosesTheCodePageOfEightBitText)
{
  TWordFileWriter w = CompressedText("\xcf\xf0\xe8\xe2\xe5\xf2");
  w.SetLid(1049);
  EXPECT_EQ(ReadText(w.Save()), u"\u041f\u0440\u0438\u0432\u0435\u0442 ");
  EXPECT_EQ(WordCodePageOfLid(1049), 1251);
  EXPECT_EQ(WordCodePageOfLid(1025), 1256);
  EXPECT_EQ(WordCodePageOfLid(1045), 1250);
  EXPECT_EQ(WordCodePageOfLid(1033), 1252);
}

TEST(WordDocument, UnicodePiecesAndPieceOrder)
{
  // Piece 1 (CP 0) lies after piece 2 (CP 4) in the stream: the text runs in stream order.
  TWordFileWriter w;
  w.Main.resize(0x400, '\0');
  const std::uint32_t at = w.AddMain(qvx::testing::Utf16Bytes(u"\u20acuro"));
  w.AddTable(wflClx, WordClx({{0, at}, {4, 0x40000000 + 2 * 0x300}}, 7));
  w.Main.replace(0x300, 3, "abc");
  auto doc = LoadHTML(w.Save());
  EXPECT_EQ(doc->GetText({}), u"abc \u20acuro ");
  const TWordText& text = doc->Text;
  ASSERT_EQ(text.Blocks().size(), 2u);
  EXPECT_EQ(text.CpOfPosition(0x301), 2);
  EXPECT_EQ(text.CpOfPosition(static_cast<std::int32_t>(at) + 2), 5);
  EXPECT_EQ(text.TextOfCpRange(2, 5), u"bc\u20acu");
  EXPECT_EQ(text.TextOfRange(0x301, static_cast<std::int32_t>(at) + 3), u"bc\u20acu");
  EXPECT_EQ(text.PieceOrder(), (std::vector<std::size_t>{1, 0}));
}

TEST(WordDocument, WithoutPieceTableTheTextRunsFromFcMinToFcMac)
{
  TWordFileWriter w;
  w.Main.resize(0x400, '\0');
  w.AddMain("plain text");
  w.SetTextRange(0x400, 0x400 + 9);
  EXPECT_EQ(ReadText(w.Save()), u"plain text ");
}

TEST(WordDocument, Word6BecomesOnePreWrappedParagraph)
{
  auto doc = LoadHTML(qvx::testing::Word6File("First line\rsecond\x07 <line>\tend"));
  EXPECT_EQ(doc->GetHTML(), u"<p style=\"white-space: pre-wrap\">First line\rsecond\t &lt;line&gt;\tend</p>");
  EXPECT_TRUE(doc->Fib.IsOld());
}

TEST(WordDocument, Word2SplitsParagraphsAtSoftHyphens)
{
  RawByteString file(32, '\0');
  qvx::testing::PutLE16(file, 0, 0xA5DB);
  qvx::testing::PutLE32(file, 24, 32);
  const std::string text = "one\rtwo\xADthree & more";
  qvx::testing::PutLE32(file, 28, static_cast<std::uint32_t>(32 + text.size()));
  file += text;
  qvx::SetFallbackCodePage(1252);
  EXPECT_EQ(LoadHTML(file)->GetHTML(), u"<p>one<br>two</p><p>three &amp; more</p>");
  EXPECT_EQ(ReadText(file), u"one\rtwo\u00ADthree & more ");
  // A text start past the file reads nothing.
  qvx::testing::PutLE32(file, 24, 0x7FFFFFF0);
  qvx::testing::PutLE32(file, 28, 0xFFFFFFFF);
  EXPECT_EQ(ReadText(file), u"");
}

TEST(WordDocument, FailuresNameTheirCause)
{
  TWordFileWriter encrypted = CompressedText("secret");
  encrypted.SetFlag(8, true);
  TWordFileWriter noTable1 = CompressedText("x");
  noTable1.SetFlag(9, true);
  const struct {
    RawByteString File;
    const char16_t* Message;
  } cases[] = {
      {encrypted.Save(), u"File is encrypted"},
      {noTable1.Save({u"0Table"}), u"DirEntry 1Table not found"},
      {RawByteString("this is no compound file at all, just some words", 48), u"Office container file is corrupted"},
  };
  for (const auto& c : cases) {
    try {
      LoadHTML(c.File);
      ADD_FAILURE() << qvx::StringToUtf8(c.Message);
    } catch (const qvx::EHtOfficeException& e) {
      EXPECT_NE(qvx::Utf8ToString(e.what()).find(c.Message), String::npos) << e.what();
    }
  }
  EXPECT_THROW(LoadHTML(encrypted.Save()), EHtOfficeFileEncrypted);
}

TEST(WordDocument, TextCallbackSeesEachBlockAndMayStop)
{
  TWordFileWriter w;
  w.Main.resize(0x400, '\0');
  w.AddMain("aaabbb");
  w.AddTable(wflClx, WordClx({{0, 0x40000800}, {3, 0x40000806}}, 6));
  auto doc = LoadHTML(w.Save());
  std::vector<String> seen;
  EXPECT_EQ(doc->GetText([&](StringView text) {
    seen.emplace_back(text);
    return false;
  }),
            u"aaa ");
  EXPECT_EQ(seen, (std::vector<String>{u"aaa "}));
}

// Words of a text as the end-to-end check counts them: runs of letters and
// digits, lower case (bytes of UTF-8 sequences count as letters), so the
// table rules and note marks antiword draws around words do not count.
std::vector<std::string> Words(const std::string& Text)
{
  std::vector<std::string> words;
  std::string word;
  for (const char c : Text + ' ') {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || byte >= 0x80) {
      word += static_cast<char>(std::tolower(byte));
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  return words;
}

struct TAntiwordText {
  std::string Body;   // the document's text
  std::string Notes;  // the notes antiword lists after a rule at the end
};

TAntiwordText Antiword(const std::string& Path)
{
  const auto result = qvx::testing::RunTool("antiword -m UTF-8.txt -w 0 " + qvx::testing::Quoted(Path) + " 2>&1");
  EXPECT_EQ(result.ExitCode, 0) << result.Output;
  const std::size_t rule = result.Output.find("\n-----------------------\n");
  if (rule == std::string::npos) return {result.Output, {}};
  return {result.Output.substr(0, rule), result.Output.substr(rule)};
}

RawByteString ReadFile(const std::string& Path)
{
  std::ifstream in(Path, std::ios::binary);
  return RawByteString(std::istreambuf_iterator<char>(in), {});
}

class WordAgainstAntiword : public qvx::testing::TTempFolderTest {};

// The share of Expected's words that Actual holds in the same order.
double WordsInOrder(const std::vector<std::string>& Actual, const std::vector<std::string>& Expected)
{
  std::size_t found = 0, at = 0;
  for (const std::string& word : Expected)
    for (std::size_t look = at; look < Actual.size() && look < at + 50; ++look)
      if (Actual[look] == word) {
        ++found;
        at = look + 1;
        break;
      }
  return Expected.empty() ? 1.0 : static_cast<double>(found) / static_cast<double>(Expected.size());
}

// Antiword's words follow in Text's order. A note stands at its reference in
// the HTML, where a page puts it at its foot, and a text box at its anchor;
// antiword lists notes, then text boxes, at the end, each list after a rule,
// so each list is found on its own: its words, without the numbers antiword
// writes as "[1]" where the document has a mark, as one run.
void ExpectAntiwordOrder(const String& Text, const std::string& Path)
{
  const std::vector<std::string> words = Words(qvx::StringToUtf8(Text));
  const TAntiwordText expected = Antiword(Path);
  EXPECT_GE(WordsInOrder(words, Words(expected.Body)), 0.98) << qvx::StringToUtf8(Text);
  const std::string rule = "\n-----------------------\n";
  for (std::size_t from = 0; from < expected.Notes.size();) {
    const std::size_t next = expected.Notes.find(rule, from + 1);
    std::vector<std::string> run = Words(expected.Notes.substr(from, next - from));
    std::erase_if(run, [](const std::string& w) { return std::all_of(w.begin(), w.end(), ::isdigit); });
    EXPECT_NE(std::search(words.begin(), words.end(), run.begin(), run.end()), words.end()) << expected.Notes;
    from = next == std::string::npos ? expected.Notes.size() : next;
  }
}

TEST_F(WordAgainstAntiword, LibreOfficeReportReadsTheWordsInOrder)
{
  QVX_NEED_TOOL(qvx::testing::HaveTool("/usr/bin/antiword"), "antiword");
  const std::string path = qvx::testing::FixturePath("office/report.doc");
  const String text = ReadText(ReadFile(path));
  ExpectAntiwordOrder(text, path);
  // The paragraphs come in order, each closed by its paragraph mark.
  EXPECT_LT(text.find(u"Quarterly report\r"), text.find(u"Closing remarks"));
}

TEST_F(WordAgainstAntiword, LibreOfficeReportAsHtmlKeepsTheWordOrder)
{
  QVX_NEED_TOOL(qvx::testing::HaveTool("/usr/bin/antiword"), "antiword");
  const std::string path = qvx::testing::FixturePath("office/report.doc");
  TWordDocument doc;
  doc.LoadFromBytes(ReadFile(path));
  const String html = doc.GetHTML();
  String text = THtmlNode::HTMLtoText(html);
  std::replace(text.begin(), text.end(), u'\u00A0', u' ');
  ExpectAntiwordOrder(text, path);
  EXPECT_NE(html.find(u"<h1"), String::npos) << qvx::StringToUtf8(html);
  EXPECT_EQ(doc.Title, u"Quarterly report");
  EXPECT_NE(html.find(u"font-weight:bold;\">higher</span>"), String::npos);
  EXPECT_EQ(html.find(u"background: ;"), String::npos) << "automatic shading writes no colour";
}

// python3's html.parser reads the report's page as a browser would: one
// table whose merged cell spans two columns, and the header as a running
// element of the print style sheet.
TEST_F(WordAgainstAntiword, LibreOfficeReportParsesWithAMergedCellAndARunningHeader)
{
  QVX_NEED_TOOL(qvx::testing::HaveTool("/usr/bin/python3"), "python3");
  TWordDocument doc;
  doc.LoadFromBytes(ReadFile(qvx::testing::FixturePath("office/report.doc")));
  const std::string page = PathOf("report.html");
  std::ofstream(page, std::ios::binary)
      << qvx::StringToUtf8(u"<html><head><style>" + doc.GetStyle() + u"</style></head><body>" + doc.GetHTML() +
                           u"</body></html>");
  const std::string script =
      "import html.parser, re, sys\n"
      "class P(html.parser.HTMLParser):\n"
      "  tables, spans, headers, style, inStyle = 0, 0, [], '', False\n"
      "  def handle_starttag(self, tag, attrs):\n"
      "    a = dict(attrs)\n"
      "    self.tables += tag == 'table'\n"
      "    self.spans += tag == 'td' and a.get('colspan') == '2'\n"
      "    self.inStyle = tag == 'style'\n"
      "    if 'pageheader' in (a.get('class') or '').split(): self.headers.append(tag)\n"
      "  def handle_data(self, data):\n"
      "    if self.inStyle: self.style += data\n"
      "p = P()\n"
      "p.feed(open(sys.argv[1], encoding='utf-8').read())\n"
      "running = re.search(r'\\.pageheader\\s*\\{[^}]*position:\\s*running\\(', p.style) is not None\n"
      "print(p.tables, p.spans, len(p.headers), running)\n";
  const std::string check = PathOf("check.py");
  std::ofstream(check) << script;
  const auto result =
      qvx::testing::RunTool("/usr/bin/python3 " + qvx::testing::Quoted(check) + " " + qvx::testing::Quoted(page) + " 2>&1");
  EXPECT_EQ(result.Output, "1 1 1 True\n");
}

TEST_F(WordAgainstAntiword, Word6FileReadsTheSameWords)
{
  QVX_NEED_TOOL(qvx::testing::HaveTool("/usr/bin/antiword"), "antiword");
  const RawByteString file = qvx::testing::Word6File(
      "An old Word 6 document\rwith two paragraphs of plain text, caf\xe9 included, written long ago by a program "
      "that knew nothing of Unicode.\r");
  const std::string path = PathOf("old.doc");
  std::ofstream(path, std::ios::binary).write(file.data(), static_cast<std::streamsize>(file.size()));
  EXPECT_EQ(Words(qvx::StringToUtf8(ReadText(file))), Words(Antiword(path).Body));
}

}  // namespace
// A table LibreOffice saved from a DOCX with merged and shaded cells and cells
// of two paragraphs (office/make_table_doc.sh): every row of it, in order, and
// the paragraph after it.
TEST(WordDocument, ALongTableWithMergedAndShadedCellsKeepsEveryRow)
{
  TWordDocument doc;
  doc.LoadFromBytes(ReadFile(qvx::testing::FixturePath("office/table-26.doc")));
  const String html = doc.GetHTML();
  std::size_t rows = 0;
  for (std::size_t p = html.find(u"<tr"); p != String::npos; p = html.find(u"<tr", p + 3)) ++rows;
  EXPECT_EQ(rows, 26u);
  std::size_t at = 0;
  for (int row = 2; row <= 26; ++row) {
    const String first = u"R" + qvx::IntToStr(row) + (row >= 11 && row <= 14 ? u"C2" : u"C1");
    at = html.find(first, at);
    ASSERT_NE(at, String::npos) << "row " << row;
  }
  EXPECT_GT(html.find(u"After the rota"), html.find(u"R26C4"));
  EXPECT_NE(html.find(u"background: #d9e2f3"), String::npos) << "the shaded rows";
}

}  // namespace html
