// The HTML of Word 97-2003 documents: paragraphs and runs with their CSS,
// headings, fields, tables with merged cells, footnotes, and the bounds that
// hold against hostile counts.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Common/xUnicode.h"
#include "html/dom/htNode.h"
#include "import/htWordDocument.h"
#include "import/htWordLists.h"
#include "import/htWordWriter.h"
#include "support/Linearity.h"
#include "support/ToolRun.h"
#include "support/WordFileWriter.h"

namespace html {
namespace {

using qvx::RawByteString;
using qvx::testing::LE16;
using qvx::testing::LE32;
using qvx::testing::PutLE32;
using qvx::testing::Sprm;
using qvx::testing::TWordFileWriter;
using qvx::testing::WordClx;
using qvx::testing::WordFormattingPage;

using namespace std::string_literals;

// File offset of the first text byte. Build pads the main stream up to here and stores one byte
// per character, so character n of the text lies at 0x400 + n; all the offsets it writes count on
// that.
constexpr std::uint32_t kTextAt = 0x400;

// One paragraph. Text has to carry its own closing mark ("\r", "\x07" or "\x0c"), because Build
// joins the texts as they stand and takes each one's length as the extent of the paragraph.
struct TTestPara {
  std::string Text;
  RawByteString Props;
  std::uint16_t Istd = 0;
};

// Character properties for a stretch of the main text. Runs have to be in ascending order and must
// not overlap, since Build walks them once and fills each gap with an entry without properties.
struct TTestRun {
  std::size_t From = 0;  // character offsets into the main text, To exclusive
  std::size_t To = 0;
  RawByteString Props;
};

// The input of Build, which writes a table only if its member here is filled. Positions in Notes
// are relative: the first to the main text, the second to the footnote story.
struct TTestDoc {
  std::vector<TTestPara> Paras;
  std::vector<TTestRun> Runs;
  std::string Footnotes;                                       // the footnote story, after the main text
  std::vector<std::pair<std::uint32_t, std::uint32_t>> Notes;  // reference CP, note text CP
  std::vector<std::string> Stories;                            // headers and footers of one section, six per section
  // Written only when Stories is not empty, as Build makes the section table together with the
  // header stories.
  RawByteString SectionProps;                                  // that section's modifiers
  RawByteString Lst;                                           // PlfLst with its levels
  RawByteString Lfo;                                           // PlfLfo
};

// An LVL: the LVLF, paragraph properties and the number text.
RawByteString ListLevel(int Nfc, const std::u16string& NumberText, const RawByteString& Papx = {},
                        std::uint32_t StartAt = 1)
{
  // The fixed part comes to 28 bytes: 4 for the start, 1 for the number format, 19 zeros, the two
  // property lengths and 2 zeros. The zero is the length of the character properties, so the
  // paragraph properties are followed directly by the number text with its 16-bit count. Papx has
  // to fit a one-byte length.
  RawByteString lvlf = LE32(StartAt) + static_cast<char>(Nfc) + RawByteString(1 + 9 + 1 + 4 + 4, '\0');
  lvlf += '\0' + RawByteString(1, static_cast<char>(Papx.size())) + RawByteString(2, '\0');
  return lvlf + Papx + LE16(static_cast<std::uint16_t>(NumberText.size())) + qvx::testing::Utf16Bytes(NumberText);
}

// One nine-level list (lsid 7) with the given levels and one override of it.
void AddList(TTestDoc& D, const std::vector<RawByteString>& Levels)
{
  // The 2-byte count and one 28-byte list record (the id and 24 zeros) make the 30 bytes at which
  // Build later splits Lst. The id 7 has to match the one in Lfo, which is how the override finds
  // its list.
  D.Lst = LE16(1) + LE32(7) + RawByteString(24, '\0');
  // A list that is not marked as simple has nine levels, so the levels the caller leaves out are
  // filled with bullets to keep the table complete.
  for (std::size_t i = 0; i < 9; ++i) D.Lst += i < Levels.size() ? Levels[i] : ListLevel(23, u"\u2022");
  D.Lfo = LE32(1) + LE32(7) + RawByteString(12, '\0') + LE32(0);
}

// Pages of at most 20 entries, with their PLC of page numbers.
RawByteString AddPages(TWordFileWriter& W, const std::vector<std::uint32_t>& Fcs,
                       const std::vector<RawByteString>& Entries, const std::vector<std::uint16_t>& Istds,
                       bool Paragraphs)
{
  // Fcs holds one offset more than Entries, as entry i reaches from Fcs[i] to Fcs[i + 1].
  // Neighbouring pages share their boundary offset, hence the "+ 1" on the end. 45 entries give
  // pages for 0 to 20, 20 to 40 and 40 to 45.
  std::vector<std::uint32_t> starts, pages;
  for (std::size_t from = 0; from < Entries.size(); from += 20) {
    const std::size_t to = std::min(Entries.size(), from + 20);
    const std::vector<std::uint32_t> fcs(Fcs.begin() + from, Fcs.begin() + to + 1);
    const std::vector<RawByteString> entries(Entries.begin() + from, Entries.begin() + to);
    // Istds is empty for character runs; clamping both ends to its size then gives an empty range
    // instead of iterators past the end.
    const std::vector<std::uint16_t> istds(Istds.begin() + std::min(from, Istds.size()),
                                           Istds.begin() + std::min(to, Istds.size()));
    starts.push_back(Fcs[from]);
    pages.push_back(W.AddPage(WordFormattingPage(fcs, entries, Paragraphs, 0, istds)));
  }
  // The PLC is n + 1 offsets followed by n page numbers: for three pages, the three starting
  // offsets, the end of the last entry, then the three numbers.
  RawByteString plc;
  for (const std::uint32_t s : starts) plc += LE32(s);
  plc += LE32(Fcs.back());
  for (const std::uint32_t p : pages) plc += LE32(p);
  return plc;
}

// Lays out the stream as padding, main text, footnotes, header stories and section properties, in
// that order, because character positions run on from one story to the next. Each table is derived
// from the length the text has at that moment, so moving a step changes the offsets it writes.
RawByteString Build(const TTestDoc& D)
{
  TWordFileWriter w;
  w.Main.resize(kTextAt, '\0');
  std::string text;
  std::vector<std::uint32_t> paraFcs{kTextAt};
  std::vector<RawByteString> paraEntries;
  std::vector<std::uint16_t> istds;
  for (const TTestPara& p : D.Paras) {
    text += p.Text;
    paraFcs.push_back(kTextAt + static_cast<std::uint32_t>(text.size()));
    paraEntries.push_back(p.Props);
    istds.push_back(p.Istd);
  }
  const auto ccpText = static_cast<std::uint32_t>(text.size());
  text += D.Footnotes;
  const auto storiesAt = static_cast<std::uint32_t>(text.size());
  RawByteString hdd;
  if (!D.Stories.empty()) {
    // The header paragraphs have to start at storiesAt. When footnotes lie in between, one entry
    // without properties covers them; otherwise the first header paragraph would begin at the end
    // of the main text.
    if (!D.Footnotes.empty()) {
      paraFcs.push_back(kTextAt + storiesAt);
      paraEntries.emplace_back();
      istds.push_back(1);
    }
    // Six empty stories come first, the places of the footnote and endnote separators; the
    // section's own six follow. Offsets in this table count from the start of the header stories,
    // not of the file.
    hdd = LE32(0) + LE32(0) + LE32(0) + LE32(0) + LE32(0) + LE32(0);
    for (const std::string& story : D.Stories) {
      hdd += LE32(static_cast<std::uint32_t>(text.size() - storiesAt));
      // A story may hold several paragraphs, and each gets its own entry. The loop relies on every
      // story that is not empty ending in "\r", where it finds the end of the last paragraph.
      for (std::size_t from = 0; from < story.size();) {
        const std::size_t end = std::min(story.size(), story.find('\r', from) + 1);
        text += story.substr(from, end - from);
        paraFcs.push_back(kTextAt + static_cast<std::uint32_t>(text.size()));
        paraEntries.emplace_back();
        istds.push_back(1);
        from = end;
      }
    }
    // The closing offset ends the last story; a story is empty when its start equals the next
    // one's.
    hdd += LE32(static_cast<std::uint32_t>(text.size() - storiesAt));
    w.AddTable(wflPlcfHdd, hdd);
    // The section properties start at an even offset. With 7 bytes of text this is 0x400 + 7 + 1 =
    // 0x408, and the append below adds the one padding byte that matches. Nothing may be added to
    // the text between the two.
    const std::uint32_t sepx =
        kTextAt + static_cast<std::uint32_t>(text.size()) + static_cast<std::uint32_t>(text.size() % 2);
    // One section covering the main text from 0 to ccpText: two character positions, then a
    // 12-byte record whose offset points at the properties appended below.
    w.AddTable(wflPlcfSed, LE32(0) + LE32(ccpText) + LE16(0) + LE32(sepx) + RawByteString(6, '\0'));
    text +=
        std::string(text.size() % 2, '\0') + LE16(static_cast<std::uint16_t>(D.SectionProps.size())) + D.SectionProps;
  }
  w.AddMain(text);
  // The lengths of the main text and of the footnote story in the file header. They tell a reader
  // where one story ends and the next begins, as the text itself has no divider.
  PutLE32(w.Main, 0x4C, ccpText);
  PutLE32(w.Main, 0x50, static_cast<std::uint32_t>(D.Footnotes.size()));
  // A single piece maps all the text. The bit 0x40000000 marks one byte per character, and such a
  // piece stores twice its file offset: 2 * 0x400, so 0x40000800.
  w.AddTable(wflClx, WordClx({{0, 0x40000000 + 2 * kTextAt}}, static_cast<std::uint32_t>(text.size())));
  w.AddTable(wflPlcfBtePapx, AddPages(w, paraFcs, paraEntries, istds, true));
  if (!D.Runs.empty()) {
    std::vector<std::uint32_t> fcs{kTextAt};
    std::vector<RawByteString> entries;
    std::size_t at = 0;
    for (const TTestRun& r : D.Runs) {
      // A run that starts after the previous end first gets an entry without properties for the
      // gap. The run 6 to 10 gives the offsets 0x400, 0x406 and 0x40A with two entries, the empty
      // one and the run's own.
      if (r.From > at) {
        fcs.push_back(kTextAt + static_cast<std::uint32_t>(r.From));
        entries.emplace_back();
      }
      fcs.push_back(kTextAt + static_cast<std::uint32_t>(r.To));
      entries.push_back(r.Props);
      at = r.To;
    }
    w.AddTable(wflPlcfBteChpx, AddPages(w, fcs, entries, {}, false));
  }
  if (!D.Notes.empty()) {
    RawByteString refs, texts;
    for (const auto& [ref, note] : D.Notes) {
      refs += LE32(ref);
      texts += LE32(note);
    }
    // Both tables need a closing position: the end of the main text for the references, the length
    // of the footnote story for the texts. The references then carry one 16-bit value per note
    // after all their positions.
    refs += LE32(ccpText);
    texts += LE32(static_cast<std::uint32_t>(D.Footnotes.size()));
    for (std::size_t i = 0; i < D.Notes.size(); ++i) refs += LE16(1);
    w.AddTable(wflPlcffndRef, refs);
    w.AddTable(wflPlcffndTxt, texts);
  }
  if (!D.Lst.empty()) {
    // The recorded length covers just the count and the list record; the levels follow straight
    // after it in the table stream, outside that length. So no other table may be added between
    // these two lines.
    w.AddTable(wflPlfLst, D.Lst.substr(0, 30));
    w.Table += D.Lst.substr(30);
    w.AddTable(wflPlfLfo, D.Lfo);
  }
  return w.Save();
}

struct TOutput {
  String Html;
  String Style;
  String Title;
};

TOutput Convert(const TTestDoc& D)
{
  TWordDocument doc;
  doc.LoadFromBytes(Build(D));
  // Braces evaluate from left to right, so the HTML is made before the style and the title are
  // read.
  return {doc.GetHTML(), doc.GetStyle(), doc.Title};
}

// Part is UTF-8 and is converted before the search, so a test can look for characters outside
// ASCII too.
bool Has(const String& Text, std::string_view Part)
{
  return Text.find(qvx::Utf8ToString(std::string(Part))) != String::npos;
}

// Counts where Part starts, overlaps included. A part such as "<table" counts opening tags alone,
// since a closing tag has a slash after the bracket.
std::size_t CountOf(const String& Text, std::string_view Part)
{
  const String part = qvx::Utf8ToString(std::string(Part));
  std::size_t n = 0;
  for (std::size_t at = Text.find(part); at != String::npos; at = Text.find(part, at + 1)) ++n;
  return n;
}

// A 1-cell-per-column row definition: TC80 flags per cell, 1440 twips each.
RawByteString DefTable(const std::vector<std::uint16_t>& Flags)
{
  // The operand is the cell count, one edge more than there are cells, and 20 bytes per cell.
  // Three cells have the edges 0, 1440, 2880 and 4320.
  RawByteString op(1, static_cast<char>(Flags.size()));
  for (std::size_t i = 0; i <= Flags.size(); ++i) op += LE16(static_cast<std::uint16_t>(1440 * i));
  for (const std::uint16_t f : Flags) op += LE16(f) + RawByteString(18, '\0');
  // The stored length is one more than the bytes after it. Two cells make 1 + 6 + 40 = 47 bytes
  // and a length of 48.
  return Sprm(0xD608, LE16(static_cast<std::uint16_t>(op.size() + 1)) + op);
}

// The mark of a cell's paragraph. The paragraph that ends a row carries it too, with the row-end
// property and, in the tests, the row's DefTable behind it.
const RawByteString kInTable = Sprm(0x2416, "\x01");
const RawByteString kRowEnd = Sprm(0x2416, "\x01") + Sprm(0x2417, "\x01");

TEST(WordHtml, ParagraphsAndRunsCarryTheirCss)
{
  TTestDoc d;
  // The literal is split after "\x0b" because the "e" of "end" is a hexadecimal digit and would be
  // read as part of the escape. Other literals in these tests are split for the same reason.
  d.Paras = {{"Hello bold\r", Sprm(0x2403, "\x01")},
             {"plain  two\x0b"
              "end\r",
              Sprm(0x2403, "\x00")}};
  // Characters 6 to 9 are "bold". The font size is in half points, so 24 becomes the 12pt of the
  // class f0, while the weight stays in the span's own style.
  d.Runs = {{6, 10, Sprm(0x0835, "\x01") + Sprm(0x4A43, LE16(24))}};
  const TOutput out = Convert(d);
  EXPECT_TRUE(Has(out.Html, "<div class=\"part docbody\">")) << qvx::StringToUtf8(out.Html);
  EXPECT_TRUE(Has(out.Html, "text-align:center;")) << qvx::StringToUtf8(out.Html);
  EXPECT_TRUE(Has(out.Html, ">Hello </div>") || Has(out.Html, "Hello <span")) << qvx::StringToUtf8(out.Html);
  EXPECT_TRUE(Has(out.Html, "<span class=\"f0\" style=\"font-weight:bold;\">bold</span>"))
      << qvx::StringToUtf8(out.Html);
  // Double blanks and the carriage return are kept; a line break is a br.
  EXPECT_TRUE(Has(out.Html, "plain &nbsp;two<br/>end&nbsp;") || Has(out.Html, "plain \u00A0two<br/>end\u00A0"))
      << qvx::StringToUtf8(out.Html);
  EXPECT_TRUE(Has(out.Style, ".f0{font-size:12pt;}")) << qvx::StringToUtf8(out.Style);
  EXPECT_TRUE(Has(out.Style, "@page {size: A4 portrait; margin: 16 16 16 16}")) << qvx::StringToUtf8(out.Style);
  EXPECT_TRUE(Has(out.Style, "p {margin: 0px} table {border-collapse: collapse}"));
}

// A Word 97 document of one paragraph of that text.
RawByteString OneParagraph(const std::string& Text)
{
  TTestDoc d;
  d.Paras = {{Text + "\r", Sprm(0x2403, "\x00")}};
  return Build(d);
}

// The same control characters in both formats. Word 97 goes through Build, while the text of Word
// 6 comes out as one pre-wrapped paragraph. There a cell mark becomes a tab, and two marks in a
// row, the last cell's and the row's, become one line feed.
TEST(WordHtml, HyphenMarksCellMarksAndFarEastWord6)
{
  const String word6 = u"<p style=\"white-space: pre-wrap\">";
  const struct {
    const char* Name;
    RawByteString File;
    String Html;  // a part of the HTML
  } cases[] = {
      {"Word 97 non-breaking hyphen", OneParagraph("non\x1E"
                                                   "commercial"),
       u"non\u2011commercial"},
      {"Word 97 optional hyphen", OneParagraph("co\x1Foperate"), u"co\u00ADoperate"},
      {"Word 6 hyphens", qvx::testing::Word6File("non\x1E"
                                                 "commercial co\x1Foperate"),
       word6 + u"non\u2011commercial co\u00ADoperate</p>"},
      {"Word 6 cells and row ends", qvx::testing::Word6File("Name\x07Mail\x07\x07Smith\x07s@x\x07\x07\rafter"),
       word6 + u"Name\tMail\nSmith\ts@x\n\rafter</p>"},
      {"Far-East Word 6", qvx::testing::Word6File("Far East", 1041, 0xA697), word6 + u"Far East</p>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TWordDocument doc;
    doc.LoadFromBytes(c.File);
    const String html = doc.GetHTML();
    EXPECT_NE(html.find(c.Html), String::npos) << qvx::StringToUtf8(html);
  }
}

// The ident alone cannot separate these: 0xA697 lies above Word 97's 0xA5EC and is still old. The
// versions do differ, 101 and 104 for the old files against 192 to 194 for the Word 97 ones.
TEST(WordHtml, Word97FilesOfEveryBuildAreNoWord6)
{
  // (wIdent, nFib, old): Word 97's own, its empty new-document template, its
  // BiDi build, Word 6 and 95, and a Far-East Word 6 ident above the old range.
  const struct {
    std::uint16_t Ident, Version;
    bool Old;
  } cases[] = {{0xA5EC, 0x00C1, false}, {0xA5EC, 0x00C0, false}, {0xA5EC, 0x00C2, false},
               {0xA5DC, 101, true},     {0xA5DC, 104, true},     {0xA697, 101, true}};
  for (const auto& c : cases) {
    TWordFib fib;
    fib.Ident = c.Ident;
    fib.Version = c.Version;
    EXPECT_EQ(fib.IsOld(), c.Old) << std::hex << c.Ident << " " << c.Version;
  }
}

// The paragraph has no run properties, and plain text elsewhere in these tests stands in its div
// without a span, so the span here is owed to the tab.
TEST(WordHtml, TabInUnformattedTextStillMakesASpan)
{
  TTestDoc d;
  d.Paras = {{"a\tb\r", Sprm(0x2403, "\x00")}};
  EXPECT_TRUE(Has(Convert(d).Html, "<span>a\tb"));
}

TEST(WordHtml, OutlineLevelsMakeHeadingsAndTheTitle)
{
  TTestDoc d;
  // Outline levels count from 0, so the value 1 gives an h2 and the table-of-contents level 2. The
  // first two paragraphs share the level and differ in style index, 2 against 20. The title is the
  // first one's text without its paragraph mark.
  d.Paras = {{"Intro\r", Sprm(0x2640, "\x01"), 2}, {"Listed\r", Sprm(0x2640, "\x01"), 20}, {"Body\r", {}, 0}};
  const TOutput out = Convert(d);
  EXPECT_TRUE(Has(out.Html, "<h2>Intro") || Has(out.Html, "<h2 ")) << qvx::StringToUtf8(out.Html);
  EXPECT_TRUE(Has(out.Html, "_toc_level=\"2\"")) << qvx::StringToUtf8(out.Html);
  EXPECT_EQ(out.Title, u"Intro");
}

TEST(WordHtml, HyperlinksAndPageReferences)
{
  TTestDoc d;
  // A field is \x13, the instruction, \x14, the result and \x15. Only the result is shown; the
  // instruction supplies the link. In the second paragraph a PAGEREF field lies in the result of a
  // TOC field, so both are open at once.
  d.Paras = {{"\x13 HYPERLINK \"http://example.org/a?b=1\" \x14go\x15\r", {}},
             {"\x13 TOC \\o \x14\x13 PAGEREF _Toc1 \\h \x14"
              "2\x15\x15\r",
              {}}};
  const TOutput out = Convert(d);
  EXPECT_TRUE(Has(out.Html, "<a href=\"http://example.org/a?b=1\">go</a>")) << qvx::StringToUtf8(out.Html);
  EXPECT_TRUE(Has(out.Html, "<span style=\"border-bottom: dotted gray 1px\">")) << qvx::StringToUtf8(out.Html);
  EXPECT_FALSE(Has(out.Html, "PAGEREF"));
}

TEST(WordHtml, MergedCellsSpanAndWidthsBecomeColumns)
{
  // Row 1: cells 1 and 2 merged horizontally; column 0 merged down three rows.
  TTestDoc d;
  // Flag 0x60 starts a vertical merge and 0x20 continues it; 0x01 starts a horizontal merge and
  // 0x02 is a cell merged into it. The row definition belongs to the row-end paragraph, so the
  // cells come before the flags that apply to them.
  d.Paras = {
      {"a\x07", kInTable}, {"b\x07", kInTable}, {"c\x07", kInTable}, {"\x07", kRowEnd + DefTable({0x60, 0x01, 0x02})},
      {"\x07", kInTable},  {"e\x07", kInTable}, {"f\x07", kInTable}, {"\x07", kRowEnd + DefTable({0x20, 0, 0})},
      {"\x07", kInTable},  {"h\x07", kInTable}, {"i\x07", kInTable}, {"\x07", kRowEnd + DefTable({0x20, 0, 0})},
      {"after\r", {}}};
  const String html = Convert(d).Html;
  EXPECT_EQ(CountOf(html, "<table"), 1u) << qvx::StringToUtf8(html);
  EXPECT_EQ(CountOf(html, "colspan=\"2\""), 1u) << qvx::StringToUtf8(html);
  EXPECT_EQ(CountOf(html, "rowspan=\"3\""), 1u) << qvx::StringToUtf8(html);
  // Cells merged away write no td. Row 1 keeps the merged-down cell and the one spanning b and c,
  // and rows 2 and 3 keep two each: 2 + 2 + 2 = 6.
  EXPECT_EQ(CountOf(html, "<td"), 6u) << qvx::StringToUtf8(html);
  // 1440 twips are one inch, which is 96 pixels. The widths stand in the columns, so the cells
  // have none.
  EXPECT_EQ(CountOf(html, "<col width=\"96.00\"/>"), 3u) << qvx::StringToUtf8(html);
  EXPECT_FALSE(Has(html, "<td width"));
  EXPECT_TRUE(Has(html, "after"));
}

TEST(WordHtml, FramesHoldTheirParagraphs)
{
  TTestDoc d;
  const RawByteString frame = Sprm(0x841A, LE16(2880)) + Sprm(0x8419, LE16(1440));
  // The first two paragraphs have equal frame properties and so share one box instead of opening
  // one each; the paragraph without them closes it.
  d.Paras = {{"in one\r", frame}, {"in two\r", frame}, {"outside\r", {}}};
  const String html = Convert(d).Html;
  EXPECT_EQ(CountOf(html, "max-width:"), 1u) << qvx::StringToUtf8(html);
  EXPECT_TRUE(Has(html, "<div>in one&nbsp;</div><div>in two&nbsp;</div></div><div>outside")) << qvx::StringToUtf8(html);
}

TEST(WordHtml, PageBreaksAndSectionEnds)
{
  TTestDoc d;
  // Two manual breaks, then the mark ending the only section: two breaks.
  d.Paras = {{"one\x0ctwo\x0cthree\x0c", {}}};
  // Six empty stories write no header; they are here because Build makes a section table only when
  // Stories is filled.
  d.Stories = {"", "", "", "", "", ""};
  const String html = Convert(d).Html;
  EXPECT_EQ(CountOf(html, "page-break-after:always"), 2u) << qvx::StringToUtf8(html);
}

TEST(WordHtml, FootnoteTextFollowsItsReferenceAsText)
{
  TTestDoc d;
  // The \x02 at position 3 is the reference, which is the 3 in Notes. The note's own text begins
  // with the same mark, and that one is not written out.
  d.Paras = {{"see\x02 more\r", {}}};
  d.Footnotes = "\x02 <img src=x>\r";
  d.Notes = {{3, 0}};
  const String html = Convert(d).Html;
  EXPECT_TRUE(Has(html, "<span style=\"float:footnote\"> &lt;img src=x&gt;")) << qvx::StringToUtf8(html);
  EXPECT_FALSE(Has(html, "<img"));
  EXPECT_GT(html.find(u"float:footnote"), html.find(u"see"));
}

TEST(WordHtml, HeadersAndFootersOfASection)
{
  TTestDoc d;
  d.Paras = {{"Body\r", {}}};
  // Even header, odd header, even footer, odd footer, first header, first footer.
  d.Stories = {"", "Head\r", "", "\r", "First\r", ""};
  TOutput out = Convert(d);
  // An empty footer story writes nothing; a first-page header needs the title-page flag.
  EXPECT_EQ(CountOf(out.Html, "pagefooter"), 0u) << qvx::StringToUtf8(out.Html);
  EXPECT_EQ(CountOf(out.Html, "pageheader"), 1u);
  EXPECT_FALSE(Has(out.Html, "First"));
  EXPECT_TRUE(Has(out.Html,
                  "<div class=\"pageheader\" style=\" page:2+;margin-top:48px;padding-left:0px;padding-right:0px;\">"
                  "<div>Head&nbsp;</div></div><div class=\"part docbody\">"))
      << qvx::StringToUtf8(out.Html);
  // The first property turns on the separate first page, so "First" now appears as page 1. The
  // second sets the left margin to 1440 twips, the 96px of padding on headers and footers.
  d.SectionProps = Sprm(0x300A, "\x01") + Sprm(0xB021, LE16(1440));
  d.Stories = {"", "Head\r", "", "Foot\r", "First\r", ""};
  out = Convert(d);
  EXPECT_TRUE(Has(out.Html, "style=\" page:1;margin-top:48px;padding-left:96px;")) << qvx::StringToUtf8(out.Html);
  EXPECT_TRUE(Has(out.Html, "style=\" page:2+;margin-top:48px;"));
  EXPECT_TRUE(Has(out.Html, "<div class=\"pagefooter\" style=\"margin-bottom:48px;min-height:0px;padding-left:96px;"));
  // The footer is written ahead of the body, although it is shown at the foot of the page.
  EXPECT_LT(out.Html.find(u"Foot"), out.Html.find(u"Body"));
}

// Ilfo counts the overrides from 1 and Ilvl the levels from 0. Neither is checked here, so tests
// can pass values outside the tables.
RawByteString InList(int Ilfo, int Ilvl)
{
  return Sprm(0x460B, LE16(static_cast<std::uint16_t>(Ilfo))) + Sprm(0x260A, RawByteString(1, static_cast<char>(Ilvl)));
}

TEST(WordHtml, NumberedListsNestByLevel)
{
  TTestDoc d;
  // In number text, the character whose code is a level's index stands for that level's number.
  // The "s" suffix is needed where this is \x00: a plain literal would end there and give an empty
  // string. The indent of 720 twips becomes the 48px of the first list item.
  AddList(d, {ListLevel(0, u"\x00."s, Sprm(0x840F, LE16(720))), ListLevel(4, u"(\x01)")});
  d.Paras = {{"one\r", InList(1, 0)},
             {"two\r", InList(1, 0)},
             {"sub\r", InList(1, 1)},
             {"three\r", InList(1, 0)},
             {"after\r", {}}};
  const TOutput out = Convert(d);
  EXPECT_TRUE(Has(out.Html,
                  "<ol class=\"lfm1_0\" id=\"1\" level=\"0\" style=\"list-style-type:decimal;\">"
                  "<li style=\"margin-left:48px;\">one"))
      << qvx::StringToUtf8(out.Html);
  // Three items on the outer level and one nested; "after" has no list properties, so it closes
  // the list and stands in a div.
  EXPECT_EQ(CountOf(out.Html, "<li"), 4u);
  EXPECT_TRUE(Has(out.Html, "<ol class=\"lfm1_1\" id=\"1\" level=\"1\" style=\"list-style-type:lower-alpha;\"><li>sub"))
      << qvx::StringToUtf8(out.Html);
  EXPECT_TRUE(Has(out.Html, "</ol><div>after")) << qvx::StringToUtf8(out.Html);
  // A placeholder and a full stop write no rule; "(" placeholder ")" does.
  EXPECT_FALSE(Has(out.Style, ".lfm1_0 li::marker"));
  EXPECT_TRUE(Has(out.Style, ".lfm1_1 li::marker {content:\"(\" counter(list-item, lower-alpha) \")\"}"))
      << qvx::StringToUtf8(out.Style);
}

TEST(WordHtml, MarkerContentOfADecimalLevel)
{
  // Literal text is quoted and each placeholder becomes a counter, joined by blanks. In the second
  // case the placeholders of two different levels both give the same list-item counter.
  EXPECT_EQ(MarkerContent(u"(\x00)"s, 0), u"\"(\" counter(list-item, decimal) \")\"");
  EXPECT_EQ(MarkerContent(u"\x00.\x01"s, 0), u"counter(list-item, decimal) \".\" counter(list-item, decimal)");
}

TEST(WordHtmlHostile, ListIndexesOutsideTheTablesSkipTheList)
{
  // A level of 200 where nine exist, an override of 0x7FFF where there is one, and 0xF802, which
  // is -2046 when read as a signed 16-bit value.
  for (const auto& [ilfo, ilvl] : {std::pair{1, 200}, std::pair{0x7FFF, 0}, std::pair{0xF802, 0}}) {
    TTestDoc d;
    AddList(d, {ListLevel(0, u"\x00."s)});
    d.Paras = {{"item\r", InList(ilfo, ilvl)}};
    EXPECT_FALSE(Has(Convert(d).Html, "<li")) << ilfo << " " << ilvl;
  }
}

TEST(WordHtmlHostile, NumberTextCannotCloseTheStyleElement)
{
  TTestDoc d;
  AddList(d, {ListLevel(0, u"</style><b>\x00"s)});
  d.Paras = {{"item\r", InList(1, 0)}};
  const String style = Convert(d).Style;
  // The rule has to be there; without it the two checks below would also pass on an empty style.
  EXPECT_TRUE(Has(style, ".lfm1_0 li::marker")) << qvx::StringToUtf8(style);
  EXPECT_FALSE(Has(style, "</style>"));
  EXPECT_FALSE(Has(style, "<b>"));
}

// The regress seeds of the writer reach it and hold to its bounds.
TEST(WordHtmlHostile, RegressSeedsKeepTheirBounds)
{
  const auto convert = [](const char* name) {
    std::ifstream in(qvx::testing::FixturePath("regress/doc/") + name, std::ios::binary);
    TWordDocument doc;
    doc.LoadFromBytes(RawByteString(std::istreambuf_iterator<char>(in), {}));
    return TOutput{doc.GetHTML(), doc.GetStyle(), doc.Title};
  };
  for (const char* name : {"table-depth-7fff.doc", "table-depth-2-31.doc"}) {
    const String html = convert(name).Html;
    // The cell's text has to survive the cap, so a conversion that yields nothing does not pass.
    EXPECT_TRUE(Has(html, "deep")) << name;
    EXPECT_LE(CountOf(html, "<table"), static_cast<std::size_t>(TWordHtmlWriter::kMaxTableDepth)) << name;
  }
  // Equality rather than an upper limit: the fields have to be opened up to the cap and no
  // further.
  EXPECT_EQ(CountOf(convert("fields-10000-never-ended.doc").Html, "<span"), TWordHtmlWriter::kMaxOpenFields);
  EXPECT_FALSE(Has(convert("list-level-200.doc").Html, "<li"));
  EXPECT_FALSE(Has(convert("list-override-7fff.doc").Html, "<li"));
  const TOutput marker = convert("list-number-text-closes-style.doc");
  EXPECT_TRUE(Has(marker.Html, "<li")) << qvx::StringToUtf8(marker.Html);
  EXPECT_TRUE(Has(marker.Style, "li::marker"));
  EXPECT_FALSE(Has(marker.Style, "</style>"));
  const String note = convert("footnote-text-is-markup.doc").Html;
  EXPECT_TRUE(Has(note, "float:footnote")) << qvx::StringToUtf8(note);
  EXPECT_FALSE(Has(note, "<img"));
}

// A column merged down every row, with cells of many widths: the merge and
// the column edges stay linear in the rows.
TEST(WordHtmlHostile, LongMergedTablesGrowLinearly)
{
  EXPECT_TRUE(qvx::testing::GrowsLinearly(
      [](int n) {
        TTestDoc d;
        for (int r = 0; r < n; ++r) {
          d.Paras.push_back({"a\x07", kInTable});
          d.Paras.push_back({"b\x07", kInTable});
          // Row 0 starts the merge and each later row continues it. The line below overwrites the
          // third cell edge, which lies behind 2 bytes of code, 2 of length, 1 of count and two
          // edges of 2: in row 3 it becomes 2880 + 180 = 3060.
          RawByteString def = DefTable({static_cast<std::uint16_t>(r == 0 ? 0x60 : 0x20), 0});
          // The second cell's width differs in every row.
          qvx::testing::PutLE16(def, 2 + 2 + 1 + 4, static_cast<std::uint16_t>(2880 + 60 * (r % 500)));
          d.Paras.push_back({"\x07", kRowEnd + def});
        }
        // However many rows there are, the merged column stays one cell with one rowspan.
        EXPECT_EQ(CountOf(Convert(d).Html, "rowspan=\""), 1u);
      },
      50));
}

TEST(WordHtmlHostile, TableDepthIsCapped)
{
  // The largest positive 16-bit value, then two that are negative when read as signed 32-bit
  // numbers, so a cap that compares signed values has to hold at both ends.
  for (const std::uint32_t depth : {0x7FFFu, 0x80000000u, 0xFFFFFFFFu}) {
    TTestDoc d;
    d.Paras = {{"deep\x07", kInTable + Sprm(0x6649, LE32(depth))}, {"after\r", {}}};
    const String html = Convert(d).Html;
    EXPECT_LE(CountOf(html, "<table"), static_cast<std::size_t>(TWordHtmlWriter::kMaxTableDepth)) << depth;
    // Each table opened under the cap has to be closed again, or the text after it would stay
    // inside a cell.
    EXPECT_EQ(CountOf(html, "<table"), CountOf(html, "</table>"));
    EXPECT_TRUE(Has(html, "after")) << depth;
  }
}

TEST(WordHtmlHostile, FieldsBegunAndNeverEndedAreCapped)
{
  TTestDoc d;
  d.Paras = {{std::string(10000, '\x13') + "x\r", {}}, {"after\r", {}}};
  const String html = Convert(d).Html;
  EXPECT_EQ(CountOf(html, "<span"), TWordHtmlWriter::kMaxOpenFields);
  // The next paragraph stands in the body, not inside the open fields (its
  // text belongs to the innermost field's instruction).
  EXPECT_TRUE(html.ends_with(u"</span></div><div></div></div>")) << qvx::StringToUtf8(html.substr(html.size() - 200));
}

TEST(WordHtmlHostile, InstructionTextCannotMakeMarkup)
{
  TTestDoc d;
  // The quote after x ends the address, so the script stands in the rest of the instruction, which
  // is not written. The result after \x14 is written, but as escaped text.
  d.Paras = {{"\x13HYPERLINK \"x\"><script>alert(1)</script>\" \x14<b>go</b>\x15\r", {}}};
  const String html = Convert(d).Html;
  EXPECT_FALSE(Has(html, "<script")) << qvx::StringToUtf8(html);
  EXPECT_FALSE(Has(html, "<b>"));
  EXPECT_TRUE(Has(html, "&lt;b&gt;go")) << qvx::StringToUtf8(html);
}

}  // namespace
}  // namespace html
