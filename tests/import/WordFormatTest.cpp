// Binary Word property lists, the font table, the style sheet, formatting
// pages and sections, and their CSS.
#include <gtest/gtest.h>

#include "Common/xUnicode.h"
#include "html/css/htCSSStyleSet.h"
#include "import/htWordCSS.h"
#include "import/htWordDocument.h"
#include "support/WordFileWriter.h"

namespace html {
namespace {

using qvx::RawByteString;
using qvx::testing::LE16;
using qvx::testing::LE32;
using qvx::testing::Sprm;
using qvx::testing::TWordFileWriter;
using qvx::testing::WordClx;
using qvx::testing::WordFormattingPage;

TWordPropertyList Read(const RawByteString& Bytes, bool WithIstd = false)
{
  TWordPropertyList list;
  std::size_t position = 0;
  ReadProperties(list, Bytes, position, WithIstd, Bytes.size());
  return list;
}

TWordPropertyList List(std::initializer_list<std::pair<std::uint16_t, RawByteString>> Props)
{
  TWordPropertyList list;
  for (const auto& [op, data] : Props) list.Props.push_back({op, data});
  return list;
}

TEST(WordProperties, OperandSizesFollowTheCode)
{
  const struct {
    RawByteString Bytes;
    std::uint16_t Op;
    RawByteString Data;
  } cases[] = {
      {Sprm(0x0835, "\x81"), 0x0835, "\x81"},
      {Sprm(0x4A43, LE16(21)), 0x4A43, LE16(21)},
      {Sprm(0x6412, LE32(0x10168)), 0x6412, LE32(0x10168)},
      {Sprm(0x7400, "abc"), 0x7400, "abc"},
      {Sprm(0xC60D, RawByteString("\x03xyz", 4)), 0xC60D, "xyz"},
      // A 16-bit size counting itself.
      {Sprm(0xD608, RawByteString("\x04\x00"
                                  "abc",
                                  5)),
       0xD608, "abc"},
      // Tab changes over 255 bytes: 1 deleted stop (4 bytes), 2 added (3 bytes each).
      {Sprm(0xC615, RawByteString("\xFF\x01"
                                  "dddd\x02"
                                  "aaaabb",
                                  13)),
       0xC615,
       RawByteString("\x01"
                     "dddd\x02"
                     "aaaabb",
                     12)},
  };
  for (const auto& c : cases) {
    const TWordPropertyList list = Read(c.Bytes);
    ASSERT_EQ(list.Props.size(), 1u) << std::hex << c.Op;
    EXPECT_EQ(list.Props[0].Op, c.Op);
    EXPECT_EQ(list.Props[0].Data, c.Data) << std::hex << c.Op;
  }
}

TEST(WordProperties, OperandsAreCutToTheBuffer)
{
  // 0xC615 with its size byte 255 as the last byte: no count byte is read past it.
  const RawByteString tail = Sprm(0xC615, "\xFF");
  TWordPropertyList list = Read(tail);
  ASSERT_EQ(list.Props.size(), 1u);
  EXPECT_TRUE(list.Props[0].Data.empty());
  // A stated size past the end keeps the bytes present; the readers see zeros.
  list = Read(Sprm(0xCA71, RawByteString("\x0A\x12", 2)));
  ASSERT_EQ(list.Props.size(), 1u);
  EXPECT_EQ(list.Props[0].Data, "\x12");
  EXPECT_EQ(OperandDWord(list.Props[0]), 0x12u);
}

TEST(WordProperties, StyleIndexLookupsAndDepth)
{
  const TWordPropertyList list = Read(
      LE16(7) + Sprm(0x2416, "\x01") + Sprm(0x4A43, LE16(20)) + Sprm(0x4A43, LE16(24)) + Sprm(0x664A, LE32(2)), true);
  EXPECT_EQ(list.Istd, 7);
  EXPECT_EQ(PropertyWord(list, 0x4A43, 0), 24);
  EXPECT_EQ(PropertyWord(list, 0x4A4F, 9), 9);
  EXPECT_TRUE(PropertyFlag(list, 0x2416));
  EXPECT_EQ(TableDepth(list), 3);
  TWordPropertyList front = List({{0x0835, "\x01"}});
  TWordPropertyList merged = list;
  PrependProperties(merged, front);
  EXPECT_EQ(merged.Props.front().Op, 0x0835);
  EXPECT_EQ(TableDepth(List({{0x6649, LE32(0x7FFFFFFF)}, {0x664A, LE32(0x7FFFFFFF)}})), 0x7FFFFFFF);
}

TEST(WordProperties, Word6CodesTakeTheirFormatsSizes)
{
  TWordPropertyList list;
  std::size_t position = 0;
  const RawByteString bytes = RawByteString(
      "\x05\x01"
      "\x03\x02zz"
      "\x14"
      "abcd"
      "\xbb"
      "123456789012"
      "\x30"
      "xy",
      27);
  ReadProperties6(list, bytes, position, false, bytes.size());
  ASSERT_EQ(list.Props.size(), 5u);
  EXPECT_EQ(list.Props[1].Data, "zz");
  EXPECT_EQ(list.Props[2].Data, "abcd");
  EXPECT_EQ(list.Props[3].Data.size(), 12u);
  EXPECT_EQ(list.Props[4].Data, "xy");
}

TEST(WordCSS, CharacterProperties)
{
  TWordFonts fonts(3);
  fonts[2].Name = u"Last Font";
  const TWordStyleSheet sheet;
  const TWordCSSContext context{fonts, sheet};
  const struct {
    TWordPropertyList List;
    const char16_t* Name;
    const char16_t* Value;
  } cases[] = {
      {List({{0x0835, "\x81"}}), u"font-weight", u"bold"},
      {List({{0x0835, "\x80"}}), u"font-weight", u""},
      {List({{0x4A43, LE16(21)}}), u"font-size", u"10pt"},
      {List({{0x4A4F, LE16(2)}}), u"font-family", u"'Last Font'"},
      {List({{0x4A4F, LE16(3)}}), u"font-family", u""},
      {List({{0x2A42, "\x06"}}), u"color", u"#ff0000"},
      {List({{0x6870, LE32(0x00336699)}}), u"color", u"#996633"},
      {List({{0x2A3E, "\x01"}, {0x0837, "\x01"}}), u"text-decoration", u"underline line-through"},
      {List({{0x0800, "\x01"}, {0x0800, "\x01"}}), u"class", u"_deleted"},
  };
  for (const auto& c : cases) {
    TCSSStyleSet style;
    CharacterCSS(c.List, style, context);
    EXPECT_EQ(style.GetValue(c.Name), c.Value) << qvx::StringToUtf8(c.Name);
  }
}

TEST(WordCSS, CharacterStylesNamingEachOtherApplyOnce)
{
  const TWordFonts fonts;
  TWordStyleSheet sheet;
  sheet.Styles.resize(3);
  sheet.Styles[1].Props = List({{0x4A30, LE16(2)}, {0x0836, "\x01"}});
  sheet.Styles[2].Props = List({{0x4A30, LE16(1)}, {0x0835, "\x01"}});
  TCSSStyleSet style;
  CharacterCSS(List({{0x4A30, LE16(1)}}), style, {fonts, sheet});
  EXPECT_EQ(style.GetValue(u"font-weight"), u"bold");
  EXPECT_EQ(style.GetValue(u"font-style"), u"italic");
}

TEST(WordCSS, ParagraphProperties)
{
  const struct {
    TWordPropertyList List;
    bool InCell;
    const char16_t* Css;
  } cases[] = {
      {List({{0x6412, LE16(360) + LE16(1)}}), false, u"line-height:1.5;"},
      {List({{0x6412, LE16(65536 - 300) + LE16(0)}}), false, u"line-height:20px;"},
      {List({{0x6424, RawByteString("\x02\x03\x06\x00", 4)}}), false, u"border-top:double #ff0000 0.25pt;"},
      {List({{0x6426, RawByteString("\x08\x01\x01\x04", 4)}}), false,
       u"border-bottom:solid #000000 1pt;padding-bottom:4pt;"},
      {List({{0xC60D, RawByteString("\x00\x02", 2) + LE16(1440) + LE16(2880) + RawByteString("\x02\x01", 2)}}), false,
       u"tab-stops:right 96px center 192px;"},
      {List({{0x840F, LE16(720)}, {0x2403, "\x01"}}), false, u"margin-left:48px;text-align:center;"},
      {List({{0x840F, LE16(static_cast<std::uint16_t>(-720))}}), true, u"padding-left:0px;"},
      {List({{0x8411, LE16(static_cast<std::uint16_t>(-720))}}), false, u""},
      {List({{0xC64D, LE32(0xFF000000) + LE32(0x0000FF) + LE16(0)}}), false, u"background-color:#ff0000;"},
  };
  for (const auto& c : cases) EXPECT_EQ(ParagraphCSS(c.List, c.InCell), c.Css);
}

TEST(WordCSS, ColoursAndBorders)
{
  EXPECT_EQ(WordIcoColor(0), u"");
  EXPECT_EQ(WordIcoColor(16), u"#c0c0c0");
  EXPECT_EQ(WordIcoColor(17), u"");
  EXPECT_EQ(WordColorRef(0xFF123456), u"");
  EXPECT_EQ(WordColorRef(0), u"");
  EXPECT_EQ(WordBorder80(RawByteString("\xFF\xFF\x01\x00", 4), false), u"");
  EXPECT_EQ(WordBorder80(RawByteString("\x0C\x07\x00\x00", 4), true), u"dashed 1.5pt");
  EXPECT_EQ(WordBorder(RawByteString("\x10\x20\x30\x00\x04\x01\x00\x00", 8)), u"solid #102030 0.5pt");
  EXPECT_EQ(WordBorder(RawByteString("\x00\x00\x00\x01\x04\xFF\x00\x00", 8)), u"solid black");
  EXPECT_EQ(
      RowCSS(List({{0x3403, "\x01"},
                   {0x9407, LE16(static_cast<std::uint16_t>(-300))},
                   {0xD605, RawByteString(16, '\0') + RawByteString("\x04\x01\x02\x00", 4) + RawByteString(4, '\0')}})),
      u"page-break-inside:avoid;height:20px;border-top:solid #0000ff 0.5pt;border-bottom:solid #0000ff 0.5pt;");
}

TEST(WordCSS, FramesPlaceThemselvesOnThePage)
{
  TWordFrameContext context;
  ReadSectionPageSetup({}, context.Page);
  context.Page.Left = 96;
  const String css = FrameCSS(List({{0x8418, LE16(1440)}, {0x8419, LE16(720)}, {0x841A, LE16(2880)}}), context);
  EXPECT_EQ(css, u"left:96px;max-width:698px;position:relative;top:48px;width:192px;");
  EXPECT_NE(FrameCSS(List({{0x8418, LE16(static_cast<std::uint16_t>(-8))}}), context).find(u"float:right"),
            String::npos);
}

TEST(WordSection, PageSetupDefaultsAndMargins)
{
  TWordSection section;
  ReadSectionPageSetup({}, section);
  EXPECT_EQ(section.PageWidth, 794);
  EXPECT_EQ(section.PageHeight, 1123);
  EXPECT_EQ(section.Left + section.Top + section.Right + section.Bottom, 0);
  EXPECT_EQ(section.HeaderDistance, 48);
  EXPECT_EQ(section.FooterDistance, 48);
  EXPECT_EQ(section.BreakKind, 2);
  EXPECT_FALSE(section.TitlePage);
  ReadSectionPageSetup(List({{0x9023, LE16(static_cast<std::uint16_t>(-1440))},
                             {0xB021, LE16(1800)},
                             {0x300A, "\x01"},
                             {0x3009, "\x00"}}),
                       section);
  EXPECT_EQ(section.Top, 96);
  EXPECT_EQ(section.Left, 120);
  EXPECT_TRUE(section.TitlePage);
  EXPECT_EQ(section.BreakKind, 0);
}

TEST(WordTables, FontTableAlternateNames)
{
  const auto entry = [](const std::u16string& name, const std::u16string& alt) {
    RawByteString ffn(40, '\0');
    if (!alt.empty()) ffn[5] = static_cast<char>(name.size() + 1);
    ffn += qvx::testing::Utf16Bytes(name) + LE16(0);
    if (!alt.empty()) ffn += qvx::testing::Utf16Bytes(alt) + LE16(0);
    ffn[0] = static_cast<char>(ffn.size() - 1);
    return ffn;
  };
  const RawByteString table = LE16(3) + LE16(0) + entry(u"\u5b8b\u4f53", u"SimSun") +
                              entry(u"\u6977\u4f53_GB2312", u"") + entry(u"Arial", u"Helvetica");
  const TWordFonts fonts = ReadFontTable(table, 0, static_cast<std::uint32_t>(table.size()));
  ASSERT_EQ(fonts.size(), 3u);
  EXPECT_EQ(fonts[0].Name, u"SimSun");
  EXPECT_EQ(fonts[1].Name, u"KaiTi");
  EXPECT_EQ(fonts[2].Name, u"Arial");
  EXPECT_EQ(fonts[2].AltName, u"Helvetica");
  // A count past the table reads only the entries present.
  const RawByteString hostile = LE16(0xFFFF) + table.substr(2);
  EXPECT_EQ(ReadFontTable(hostile, 0, static_cast<std::uint32_t>(hostile.size())).size(), 3u);
}

// A Word 97 style entry: base with kind and base style, name, and one group.
RawByteString StyleEntry(int Kind, int Base, const std::u16string& Name, const RawByteString& Group)
{
  RawByteString std = LE16(0) + LE16(static_cast<std::uint16_t>(Kind | (Base << 4))) + LE16(1) + LE16(0) + LE16(0);
  std += LE16(static_cast<std::uint16_t>(Name.size())) + qvx::testing::Utf16Bytes(Name) + LE16(0);
  std += LE16(static_cast<std::uint16_t>(Group.size())) + Group;
  if (Group.size() % 2) std += '\0';
  return LE16(static_cast<std::uint16_t>(std.size())) + std;
}

RawByteString StyleSheetBytes(const std::vector<RawByteString>& Entries)
{
  RawByteString stshi = LE16(static_cast<std::uint16_t>(Entries.size())) + LE16(10) + RawByteString(14, '\0');
  RawByteString bytes = LE16(18) + stshi;
  for (const RawByteString& e : Entries) bytes += e;
  return bytes;
}

TEST(WordTables, EmptyStyleSlotsKeepTheLaterIndexes)
{
  const RawByteString bytes = StyleSheetBytes({StyleEntry(1, 0, u"Normal", LE16(0) + Sprm(0x2403, "\x00")), LE16(0),
                                               LE16(0), StyleEntry(2, 0, u"Strong", Sprm(0x0835, "\x01"))});
  const TWordStyleSheet sheet = ReadStyleSheet(bytes, 0, static_cast<std::uint32_t>(bytes.size()), false, 1252);
  ASSERT_EQ(sheet.Styles.size(), 4u);
  EXPECT_TRUE(sheet.Styles[1].Empty);
  EXPECT_EQ(sheet.Styles[3].Name, u"Strong");
  EXPECT_EQ(sheet.Styles[3].Kind(), 2);
  EXPECT_TRUE(PropertyFlag(sheet.Styles[3].Props, 0x0835));
}

TEST(WordTables, StyleChainsMergeAtMostSixStyles)
{
  // Styles 1..8, each based on the one before and each adding its own indent.
  std::vector<RawByteString> entries{StyleEntry(1, 0, u"Normal", LE16(0))};
  for (int i = 1; i <= 8; ++i)
    entries.push_back(StyleEntry(
        1, i - 1, u"S", LE16(static_cast<std::uint16_t>(i)) + Sprm(0x840F, LE16(static_cast<std::uint16_t>(i)))));
  const RawByteString bytes = StyleSheetBytes(entries);
  TWordStyleSheet sheet = ReadStyleSheet(bytes, 0, static_cast<std::uint32_t>(bytes.size()), false, 1252);
  TWordFormatting formatting;
  formatting.PropertyBudget = 1000;
  formatting.ParaStyles.push_back(std::make_unique<TWordParaStyle>());
  formatting.ParaStyles[0]->Own.Istd = 8;
  formatting.Paragraphs.push_back({0, 1, formatting.ParaStyles[0].get()});
  MergeParagraphStyles(formatting, sheet, []() -> const RawByteString& {
    static RawByteString none;
    return none;
  });
  const TWordPropertyList& effective = formatting.ParaStyles[0]->Effective;
  ASSERT_EQ(effective.Props.size(), 6u);
  EXPECT_EQ(OperandWord(effective.Props.front()), 3);  // styles 8 down to 3
  EXPECT_EQ(OperandWord(effective.Props.back()), 8);
}

TEST(WordTables, HugePropertiesComeFromTheDataStream)
{
  const TWordStyleSheet sheet;
  TWordFormatting formatting;
  formatting.PropertyBudget = 100000;
  formatting.ParaStyles.push_back(std::make_unique<TWordParaStyle>());
  formatting.ParaStyles[0]->Own = List({{0x6646, LE32(4)}});
  formatting.ParaStyles[0]->Own.Istd = 0;
  formatting.Paragraphs.push_back({0, 1, formatting.ParaStyles[0].get()});
  const RawByteString data = "skip" + LE16(3) + Sprm(0x2403, "\x02");
  MergeParagraphStyles(formatting, sheet, [&]() -> const RawByteString& { return data; });
  EXPECT_EQ(ParagraphCSS(formatting.ParaStyles[0]->Effective, false), u"text-align:right;");
}

TEST(WordTables, Word6StyleNamesAreEightBit)
{
  // One paragraph style: an 8-byte base, a length-prefixed name with its NUL
  // (ending on an even position), one group of one-byte codes.
  RawByteString std = LE16(0) + LE16(1) + LE16(1) + LE16(0) + "\x04" + "Caf\xe9" + '\0';
  std += LE16(4) + LE16(0) + "\x05\x01";
  const RawByteString bytes =
      LE16(14) + LE16(1) + LE16(8) + RawByteString(10, '\0') + LE16(static_cast<std::uint16_t>(std.size())) + std;
  const TWordStyleSheet sheet = ReadStyleSheet(bytes, 0, static_cast<std::uint32_t>(bytes.size()), true, 1252);
  ASSERT_EQ(sheet.Styles.size(), 1u);
  EXPECT_EQ(sheet.Styles[0].Name, u"Caf\u00e9");
  ASSERT_EQ(sheet.Styles[0].Props.Props.size(), 1u);
  EXPECT_EQ(sheet.Styles[0].Props.Props[0].Op, 5);
}

TEST(WordTables, FormattingPagesOfADocument)
{
  TWordFileWriter w;
  w.Main.resize(0x400, '\0');
  w.AddMain("one\rtwo\r");
  w.AddTable(wflClx, WordClx({{0, 0x40000800}}, 8));
  const std::uint32_t papx =
      w.AddPage(WordFormattingPage({0x400, 0x404, 0x408}, {Sprm(0x2403, "\x02"), Sprm(0x2403, "\x02")}, true));
  const std::uint32_t chpx = w.AddPage(WordFormattingPage({0x400, 0x403, 0x408}, {Sprm(0x0835, "\x01"), {}}, false));
  w.AddTable(wflPlcfBtePapx, LE32(0x400) + LE32(0x408) + LE32(papx));
  w.AddTable(wflPlcfBteChpx, LE32(0x400) + LE32(0x408) + LE32(chpx));
  // Two sections; the first has a 1-inch left margin.
  const std::uint32_t sepx = w.AddMain(LE16(4) + Sprm(0xB021, LE16(1440)));
  w.AddTable(wflPlcfSed, LE32(0) + LE32(4) + LE32(8) + LE16(0) + LE32(sepx) + RawByteString(6, '\0') + LE16(0) +
                             LE32(0xFFFFFFFF) + RawByteString(6, '\0'));
  TWordDocument doc;
  doc.LoadFromBytes(w.Save());
  ASSERT_EQ(doc.Formatting.Paragraphs.size(), 2u);
  // Both paragraphs point at one offset of the page: one shared style.
  EXPECT_EQ(doc.Formatting.Paragraphs[0].Style, doc.Formatting.Paragraphs[1].Style);
  EXPECT_EQ(doc.Text.TextOfRange(doc.Formatting.Paragraphs[1].FcFirst, doc.Formatting.Paragraphs[1].FcLast), u"two\r");
  EXPECT_EQ(ParagraphCSS(doc.Formatting.Paragraphs[0].Style->Effective, false), u"text-align:right;");
  ASSERT_EQ(doc.Formatting.Runs.size(), 1u);
  EXPECT_EQ(doc.Text.TextOfRange(doc.Formatting.Runs[0].FcFirst, doc.Formatting.Runs[0].FcLast), u"one");
  ASSERT_EQ(doc.Sections.size(), 2u);
  EXPECT_EQ(doc.Sections[0].Left, 96);
  EXPECT_EQ(doc.Sections[1].CpFirst, 4);
  EXPECT_EQ(doc.Sections[1].Left, 0);
  EXPECT_EQ(doc.Margins[0], 96);
  EXPECT_EQ(doc.Width, 794);
  EXPECT_EQ(doc.GetPartCount(), 0);
  EXPECT_FALSE(doc.IsPaged());
  EXPECT_TRUE(OfficeDocumentClass<TWordDocument>().SupportsTextMode);
  EXPECT_EQ(doc.FontName(0), u"");
}

}  // namespace
}  // namespace html
