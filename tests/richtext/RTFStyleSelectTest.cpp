/*
 * Feeds short RTF strings to the reader and checks which text and paragraph styles the resulting
 * items carry and how many styles the sheet gained. The number, colour, border and line spacing
 * helpers are called directly first, so a wrong conversion shows up apart from a wrong choice of
 * style. The later tests build a document and a reader together, choose one style mode for text
 * and paragraphs, and follow an item's StyleNo or ParaNo into the sheet. The last group generates
 * large inputs and checks that the work grows linearly.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "Common/xStreams.h"
#include "TestDocument.h"
#include "richtext/CRVData.h"
#include "richtext/RVRTFReaderProps.h"
#include "richtext/RVRTFStyleSelect.h"
#include "richtext/RVStyleTemplate.h"
#include "richtext/RVSymbolText.h"
#include "support/Linearity.h"

using namespace richtext;
using richtext::testing::TTestDocument;

namespace {

// A document and the reader bound to it. The order of the members matters: builder takes a pointer
// to doc.Data, so doc must be constructed before it, and it is destroyed after it.
struct TReadFixture {
  TTestDocument doc;
  TRVRTFReaderProperties builder{&doc.Data};
  // One mode drives both kinds of style. With the default, a format the sheet lacks adds a style;
  // with rvrsUseClosest the sheet keeps its size and the best scoring style is taken.
  explicit TReadFixture(TRVReaderStyleMode Mode = rvrsAddIfNeeded)
  {
    builder.SetTextStyleMode(Mode);
    builder.SetParaStyleMode(Mode);
  }
  bool Read(const std::string& rtf)
  {
    qvx::TMemoryStream stream{rtf};
    return builder.ReadFromStream(stream, &doc.Data, false, rvlfRTF);
  }
  TCustomRVData& D() { return doc.Data; }
  int Texts() const { return doc.Style.TextStyles().Count(); }
  int Paras() const { return doc.Style.ParaStyles().Count(); }
  // Item is an index into the document's items, not a style number: the item's StyleNo is looked
  // up first and then used as the index into the sheet.
  const TFontInfo& TextOf(int Item) { return doc.Style.TextStyles().Items(D().GetItem(Item)->StyleNo); }
  const TParaInfo& ParaOf(int Item) { return doc.Style.ParaStyles().Items(D().GetItem(Item)->ParaNo); }
};

// A sheet kept in EMU, so converted widths read as the EMU they came from.
struct TEmuSheet {
  TRVStyle Style;
  TEmuSheet() { Style.SetUnits(rvstuEMU); }
};

// This is a plain character pointer, so a concatenation has to start from a std::string, as the
// tests do with the "{\\rtf1" prefix; two such pointers cannot be added.
constexpr const char* kFonts = "{\\fonttbl{\\f0 Arial;}{\\f1 Wingdings;}}";

}  // namespace

// ---- helpers

TEST(RTFStyleSelect, SimilarityHelpers)
{
  // The expected scores fit weight - 2 * weight * |a - b| / |a + b|, rounded. For 10 and 12 that
  // is 100 - 200 * 2 / 22 = 81.8, so 82; for 1 and 10 it is 100 - 200 * 9 / 11 = -63.6, so -64.
  // Equal values earn the full weight even at 0, and 5 with -5, whose sum is 0, scores 0. The
  // extreme pair would fall far below the int range and is held at INT_MIN.
  struct Case { std::int64_t a, b; int weight, expected; };
  for (const Case& c : {Case{10, 10, 100, 100}, Case{10, 12, 100, 82}, Case{0, 0, 50, 50}, Case{5, -5, 50, 0},
                        Case{1, 10, 100, -64}, Case{INT_MAX, INT_MIN, 10, INT_MIN}})
    EXPECT_EQ(NumberSimilarity(c.a, c.b, c.weight), c.expected) << c.a << " " << c.b;

  // A channel costs weight * difference / 255, so black against white loses 100 three times. The
  // fourth argument is a bonus, and this pair does not get it.
  EXPECT_EQ(ColorSimilarity(0x000000, 0xFFFFFF, 100, 10), -300);
  // With a weight of 255 the penalty is the plain sum of the channel differences: 0x20, 0x10 and
  // 0x10, or 64 in all, leaving -57 after the bonus.
  EXPECT_EQ(ColorSimilarity(0x102030, 0x301020, 255, 7), -(32 + 16 + 16) + 7);  // both dark: the bonus
  EXPECT_EQ(ColorSimilarity(0x808080, 0x808080, 100, 10), 10);
  // Two absent colours count as a full match, 3 * 100 plus the bonus of 10. An absent colour
  // against a real one is neutral at 0, neither rewarded nor punished.
  EXPECT_EQ(ColorSimilarity(clNone, clNone, 100, 10), 310);
  EXPECT_EQ(ColorSimilarity(clNone, 0x808080, 100, 10), 0);
  EXPECT_EQ(ColorSimilarity(clWindowText, 0x000000, 100, 10), 10);  // system colours resolved

  EXPECT_EQ(UnitsPerPixel(rvstuPixels), 1);
  // At 96 pixels to the inch, 1440 twips give 15 a pixel and 914400 EMU give 9525. A unit outside
  // the enumeration answers 0, so a caller must not divide by the result unchecked.
  EXPECT_EQ(UnitsPerPixel(rvstuTwips), 15);
  EXPECT_EQ(UnitsPerPixel(rvstuEMU), 9525);
  EXPECT_EQ(UnitsPerPixel(static_cast<TRVStyleUnits>(7)), 0);
}

// Checks style, line width and the gap between lines for each border type at a fixed side width.
// The flipped flag swaps rvbThickInside and rvbThickOutside, because a thick-thin pair reads the
// other way round on the opposite side of the paragraph.
TEST(RTFStyleSelect, BorderTypesConvert)
{
  TEmuSheet s;
  // A width of 12700 EMU is one point. One pixel and 15 twips are both 9525 EMU, and the two names
  // keep apart which rule a row follows. For the small thick-thin types the line is then (12700 +
  // 9525 + 1) / 3 = 7408, and for the small triple (12700 + 19050) / 3 = 10583.
  const int w = 12700, px = 9525, tw15 = 9525;
  struct Case { TRVRTFBorderType type; bool flipped; TRVBorderStyle style; int width, internal; };
  const Case cases[] = {
      {rtf_brdr_None, false, rvbNone, 0, px},
      {rtf_brdr_SingleThickness, false, rvbSingle, w, px},
      {rtf_brdr_DoubleThickness, false, rvbSingle, 2 * w, px},
      {rtf_brdr_Double, false, rvbDouble, w, w},
      {rtf_brdr_DoubleWavy, false, rvbDouble, w, w},
      {rtf_brdr_Hairline, false, rvbSingle, 1, px},
      {rtf_brdr_Triple, false, rvbTriple, w, w},
      {rtf_brdr_ThickThinSmall, false, rvbThickInside, (w + 9525 + 1) / 3, tw15},
      {rtf_brdr_ThickThinSmall, true, rvbThickOutside, (w + 9525 + 1) / 3, tw15},
      {rtf_brdr_ThinThickSmall, false, rvbThickOutside, (w + 9525 + 1) / 3, tw15},
      {rtf_brdr_ThinThickSmall, true, rvbThickInside, (w + 9525 + 1) / 3, tw15},
      {rtf_brdr_ThinThickThinSmall, false, rvbTriple, (w + 19050) / 3, tw15},
      {rtf_brdr_ThickThinMed, true, rvbThickOutside, w / 2, w / 2},
      {rtf_brdr_ThinThickMed, false, rvbThickOutside, w / 2, w / 2},
      {rtf_brdr_ThinThickThinMed, false, rvbTriple, (2 * w + 1) / 3, w},
      {rtf_brdr_ThickThinLarge, false, rvbThickInside, tw15, w},
      {rtf_brdr_ThinThickLarge, true, rvbThickInside, tw15, w},
      {rtf_brdr_ThinThickThinLarge, false, rvbTriple, tw15, w},
      {rtf_brdr_Dot, false, rvbSingle, w, px},
      {rtf_brdr_Outset, false, rvbSingle, w, px},
  };
  for (const Case& c : cases) {
    TRVRTFBorderSide side;
    side.FBorderType = c.type;
    side.FWidthEMU = w;
    // Colours keep red in the lowest byte, so this is red, and it has to come through the
    // conversion unchanged for every type.
    side.FColor = 0x0000FF;
    const TRVRTFConvertedBorder b = ConvertRTFBorderSide(side, c.flipped, s.Style);
    EXPECT_EQ(b.Style, c.style) << c.type;
    EXPECT_EQ(b.Width, c.width) << c.type;
    EXPECT_EQ(b.InternalWidth, c.internal) << c.type;
    EXPECT_EQ(b.Color, 0x0000FFu) << c.type;
  }
}

TEST(RTFStyleSelect, BorderWidthsAreBounded)
{
  TEmuSheet s;
  TRVRTFBorderSide side;
  side.FBorderType = rtf_brdr_SingleThickness;
  // The result is a quarter of a point, 12700 / 4 = 3175 EMU, so the line does not vanish.
  side.FWidthEMU = 0;  // a bordered side of no width
  EXPECT_EQ(ConvertRTFBorderSide(side, false, s.Style).Width, 3175);
  for (TRVRTFBorderType type : {rtf_brdr_DoubleThickness, rtf_brdr_ThinThickThinSmall, rtf_brdr_ThinThickThinMed}) {
    side.FBorderType = type;
    // Doubling this width, or adding to it before dividing by three, would overflow an int. The
    // width and the total thickness must both stay positive, since a wrapped value would come out
    // negative or zero.
    side.FWidthEMU = INT_MAX;
    const TRVRTFConvertedBorder b = ConvertRTFBorderSide(side, false, s.Style);
    EXPECT_GT(b.Width, 0) << type;
    EXPECT_GT(RTFBorderThickness(b), 0) << type;
  }
  // The thickness adds up the lines and the gaps. With a line of 3 and a gap of 2, thick and thin
  // give 2 * 3 + 2 + 3 = 11, three lines with two gaps give 13, and two lines with one gap give 8.
  EXPECT_EQ(RTFBorderThickness({rvbThickInside, 3, 2, clNone}), 11);
  EXPECT_EQ(RTFBorderThickness({rvbTriple, 3, 2, clNone}), 13);
  EXPECT_EQ(RTFBorderThickness({rvbDouble, 3, 2, clNone}), 8);
}

TEST(RTFStyleSelect, LineSpacingConverts)
{
  TRVStyle twips;
  twips.SetUnits(rvstuTwips);
  // A multiple is measured against 240 for single spacing, so 360 * 100 / 240 = 150 percent.
  // Otherwise the sign chooses the type: -360 means exactly 360 and 360 means at least 360, while
  // 0 and the small -30 fall back to 100 percent. INT_MIN has no positive counterpart in an int
  // and becomes INT_MAX. INT_MAX as a multiple needs a wider type for the product and is cut to
  // 894784852.
  struct Case { int value; bool multiple; TRVLineSpacingType type; int expected; };
  for (const Case& c : {Case{360, true, rvlsPercent, 150}, Case{240, true, rvlsPercent, 100},
                        Case{-360, false, rvlsLineHeightExact, 360}, Case{360, false, rvlsLineHeightAtLeast, 360},
                        Case{-30, false, rvlsPercent, 100}, Case{0, false, rvlsPercent, 100},
                        Case{INT_MIN, false, rvlsLineHeightExact, INT_MAX}, Case{INT_MAX, true, rvlsPercent, 894784852}}) {
    const TRVRTFLineSpacing ls = ConvertRTFLineSpacing(c.value, c.multiple, twips);
    EXPECT_EQ(ls.Type, c.type) << c.value;
    EXPECT_EQ(ls.Value, c.expected) << c.value;
  }
}

// ---- text styles

TEST(RTFStyleSelect, AddedTextStylesAreSharedByEqualRuns)
{
  TReadFixture f;
  const int before = f.Texts();
  // The items are a, b, c, d and e in order, numbered from 0. A paragraph break adds no item of
  // its own, so a and c, in different paragraphs, are items 0 and 2.
  ASSERT_TRUE(f.Read(std::string("{\\rtf1") + kFonts + "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}" +
                     "{\\cf1 a}{\\cf2 b}\\par{\\cf1 c}\\par{\\caps\\protect d}\\par{\\caps\\protect e}}"));
  EXPECT_EQ(f.Texts(), before + 3);  // red, blue, the protected capitals
  EXPECT_EQ(f.D().GetItem(0)->StyleNo, f.D().GetItem(2)->StyleNo);
  EXPECT_NE(f.D().GetItem(0)->StyleNo, f.D().GetItem(1)->StyleNo);
  EXPECT_EQ(f.D().GetItem(3)->StyleNo, f.D().GetItem(4)->StyleNo);
  EXPECT_EQ(f.TextOf(3).StyleEx, rvfsAllCaps);
  EXPECT_TRUE(f.TextOf(3).Protection & RVProtect(rvprModifyProtect));
  EXPECT_EQ(f.TextOf(0).Color, 0x0000FFu);
}

TEST(RTFStyleSelect, ARunEqualToAStyleOfTheSheetTakesIt)
{
  TReadFixture f;
  const int before = f.Texts();
  // Arial at 20 half-points is what style 0 of the test sheet already holds, so the search finds
  // it and adds nothing.
  ASSERT_TRUE(f.Read(std::string("{\\rtf1") + kFonts + "\\f0\\fs20 plain}"));
  EXPECT_EQ(f.Texts(), before);
  EXPECT_EQ(f.D().GetItem(0)->StyleNo, 0);
}

TEST(RTFStyleSelect, HalfPointSizeZeroIsStoredAsOne)
{
  TReadFixture f;
  // SizeDouble counts half-points, and the smallest size kept is 1, so a size of 0 never reaches
  // the sheet.
  ASSERT_TRUE(f.Read(std::string("{\\rtf1") + kFonts + "\\fs0 a}"));
  EXPECT_EQ(f.TextOf(0).SizeDouble, 1);
}

TEST(RTFStyleSelect, SymbolFontsKeepOrLeaveTheirCharset)
{
  // 61672 is 0xF0E8, a code in the private range that symbol fonts use. The question mark is the
  // fallback for readers without Unicode and must not appear in the text.
  const std::string rtf = std::string("{\\rtf1") + kFonts + "\\f1 \\u61672?}";
  TReadFixture kept;
  ASSERT_TRUE(kept.Read(rtf));
  EXPECT_EQ(kept.TextOf(0).FontName, u"Wingdings");
  EXPECT_EQ(kept.TextOf(0).Charset, SYMBOL_CHARSET);
  EXPECT_EQ(kept.D().GetItem(0)->ItemText, u"\uF0E8");

  TReadFixture converted;
  // Once converted, the font and the text change together: the run gets an ordinary font and
  // charset, and its character is mapped from Wingdings to real Unicode. Changing only one of them
  // would show the wrong glyph.
  converted.builder.SetFlag(TRVRTFReaderProperties::ConvertSymbolFonts, true);
  ASSERT_TRUE(converted.Read(rtf));
  EXPECT_EQ(converted.TextOf(0).FontName, u"Segoe UI Symbol");
  EXPECT_EQ(converted.TextOf(0).Charset, 0);
  const String text = converted.D().GetItem(0)->ItemText;
  EXPECT_NE(text, u"\uF0E8");
  EXPECT_EQ(text, FontTextToUnicode(u"\uF0E8", u"Wingdings"));
}

TEST(RTFStyleSelect, LinkRunsMatchOnlyHypertextStyles)
{
  const std::string rtf = std::string("{\\rtf1") + kFonts +
                          "\\f0\\fs20 {\\field{\\*\\fldinst HYPERLINK \"http://x.test/\"}{\\fldrslt link}} plain}";
  // When style 0 is plain, the link needs a new style and the plain run takes 0. When style 0 is a
  // jump style, the roles swap: the link takes it and the plain run adds one. With
  // UseHypertextStyles on, the jump flag no longer keeps the plain run away, so both take style 0.
  struct Case { bool sheetJump, useHypertextStyles; int added; bool linkIsZero, plainIsZero; };
  for (const Case& c : {Case{false, false, 1, false, true}, Case{true, false, 1, true, false},
                        Case{true, true, 0, true, true}}) {
    TReadFixture f;
    // The jump flag has to be set before the read, because styles are matched while the runs come
    // in.
    f.doc.Style.TextStyles().Items(0).Jump = c.sheetJump;
    f.builder.SetFlag(TRVRTFReaderProperties::UseHypertextStyles, c.useHypertextStyles);
    const int before = f.Texts();
    ASSERT_TRUE(f.Read(rtf));
    ASSERT_EQ(f.D().ItemCount(), 2);
    EXPECT_EQ(f.Texts(), before + c.added) << c.sheetJump << c.useHypertextStyles;
    EXPECT_TRUE(f.TextOf(0).Jump);
    EXPECT_EQ(f.D().GetItem(0)->StyleNo == 0, c.linkIsZero);
    EXPECT_EQ(f.D().GetItem(1)->StyleNo == 0, c.plainIsZero);
  }
}

TEST(RTFStyleSelect, ClosestTextStyleWinsByScore)
{
  const std::string rtf = std::string("{\\rtf1") + kFonts + "\\f0\\fs20\\b a}";
  // Style 0 plain, 1 bold, 2 bold again (ties keep the lower index).
  TReadFixture f(rvrsUseClosest);
  TFontInfos& styles = f.doc.Style.TextStyles();
  styles.Clear();
  styles.Add();
  styles.Add().Style = fsBold;
  styles.Add().Style = fsBold;
  // Taken after the sheet is rebuilt, so that the later check proves this mode adds no style.
  const int count = f.Texts();
  ASSERT_TRUE(f.Read(rtf));
  EXPECT_EQ(f.D().GetItem(0)->StyleNo, 1);
  EXPECT_EQ(f.Texts(), count);

  // Every style scoring 0 or less: the run gets style 0.
  TReadFixture low(rvrsUseClosest);
  TFontInfos& scaled = low.doc.Style.TextStyles();
  // A scale this far from the run's own makes the penalty outweigh whatever the other properties
  // earn.
  for (int i = 0; i < scaled.Count(); ++i) scaled.Items(i).CharScale = 1000000;
  ASSERT_TRUE(low.Read(rtf));
  EXPECT_EQ(low.D().GetItem(0)->StyleNo, 0);
}

// ---- paragraph styles

TEST(RTFStyleSelect, EqualParagraphsShareOneStyle)
{
  TReadFixture f;
  const int before = f.Paras();
  // There is no \pard between a and b, so b inherits the centring, indent and spacing and must
  // share the style. The \pard before c resets them, which brings c back to style 0. Only one
  // style is added for the three paragraphs.
  ASSERT_TRUE(f.Read("{\\rtf1\\pard\\qc\\li720\\sb120 a\\par b\\par\\pard\\ql c\\par}"));
  EXPECT_EQ(f.D().GetItem(0)->ParaNo, f.D().GetItem(1)->ParaNo);
  EXPECT_EQ(f.ParaOf(0).Alignment, rvaCenter);
  EXPECT_EQ(f.D().GetItem(2)->ParaNo, 0);
  EXPECT_EQ(f.Paras(), before + 1);
}

TEST(RTFStyleSelect, ParagraphPropertiesConvert)
{
  TReadFixture f;
  // With the sheet in twips, the unit of the file, indents, tabs and exact spacing can be compared
  // with the numbers in the RTF.
  f.doc.Style.SetUnits(rvstuTwips);
  // The tab's alignment and leader come before its \tx, which is the word that creates the tab and
  // uses them up.
  ASSERT_TRUE(f.Read("{\\rtf1\\pard\\sl-360\\slmult0 a\\par\\pard\\sl360\\slmult1\\keepn\\tqr\\tldot\\tx2000 b\\par"
                     "\\pard\\qd\\outlinelevel2\\widctlpar c\\par}"));
  EXPECT_EQ(f.ParaOf(0).LineSpacingType, rvlsLineHeightExact);
  EXPECT_EQ(f.ParaOf(0).LineSpacing, 360);
  const TParaInfo& b = f.ParaOf(1);
  EXPECT_EQ(b.LineSpacingType, rvlsPercent);
  EXPECT_EQ(b.LineSpacing, 150);
  EXPECT_TRUE(b.Options & RVParaOption(rvpaoKeepWithNext));
  ASSERT_EQ(b.Tabs.Count(), 1);
  EXPECT_EQ(b.Tabs.Items(0).Leader, u".");
  EXPECT_EQ(b.Tabs.Items(0).Align, rvtaRight);
  EXPECT_EQ(b.Tabs.Items(0).Position(), 2000);
  const TParaInfo& c = f.ParaOf(2);
  EXPECT_EQ(c.Alignment, rvaDistribute);
  EXPECT_EQ(c.LastLineAlignment, rvllaJustify);
  EXPECT_EQ(c.OutlineLevel, 3);  // \outlinelevel counts from 0
  EXPECT_TRUE(c.Options & RVParaOption(rvpaoWidowOrphanControl));
}

TEST(RTFStyleSelect, ThickThinBordersDependOnTheirSide)
{
  struct Case { const char* side; TRVBorderStyle style; };
  // The same border word is tried at the bottom and at the top. The thick line lands outside on
  // one and inside on the other, so the converter has to be told which side it works on.
  for (const Case& c : {Case{"\\brdrb", rvbThickOutside}, Case{"\\brdrt", rvbThickInside}}) {
    TReadFixture f;
    f.doc.Style.SetUnits(rvstuTwips);
    ASSERT_TRUE(f.Read(std::string("{\\rtf1\\pard\\li100") + c.side + "\\brdrthtnsg\\brdrw30\\brsp40 a\\par}"));
    const TParaInfo& p = f.ParaOf(0);
    EXPECT_EQ(p.Border.Style, c.style) << c.side;
    EXPECT_EQ(p.Border.VisibleBorders.Bottom, c.style == rvbThickOutside);
    EXPECT_EQ(p.Border.VisibleBorders.Top, c.style == rvbThickInside);
    EXPECT_FALSE(p.Border.VisibleBorders.Left);
    // The border's room widens the spacing on its side.
    const int spacing = c.style == rvbThickOutside ? p.SpaceAfter() : p.SpaceBefore();
    EXPECT_GE(spacing, 40) << c.side;
    // No left border is drawn, so the left indent stays as the file gives it.
    EXPECT_EQ(p.LeftIndent, 100);
  }
}

TEST(RTFStyleSelect, SpacesInTabLeavesTabsOut)
{
  const std::string rtf = "{\\rtf1\\pard\\tx1000 a\\par\\pard\\tx2000 b\\par}";
  // With 0 the tab stops count, and two paragraphs differing only in their tab get two styles.
  // With 4, tabs are replaced by spaces, the stops are left out of the comparison, and both share
  // one style.
  for (int spaces : {0, 4}) {
    TReadFixture f;
    f.doc.Style.SetSpacesInTab(spaces);
    ASSERT_TRUE(f.Read(rtf));
    EXPECT_EQ(f.D().GetItem(0)->ParaNo == f.D().GetItem(1)->ParaNo, spaces > 0) << spaces;
  }
  // Closest: a style with the file's tab wins only while tabs are scored.
  for (int spaces : {0, 4}) {
    TReadFixture f(rvrsUseClosest);
    f.doc.Style.SetUnits(rvstuTwips);
    f.doc.Style.SetSpacesInTab(spaces);
    TParaInfos& paras = f.doc.Style.ParaStyles();
    paras.Clear();
    paras.Add();
    paras.Add();
    // Only style 2 has the tab. While tabs are scored it beats 0 and 1; otherwise all three tie
    // and the lowest index wins.
    paras.Add().Tabs.Add().SetPosition(1000);
    ASSERT_TRUE(f.Read("{\\rtf1\\pard\\tx1000 a\\par}"));
    EXPECT_EQ(f.D().GetItem(0)->ParaNo, spaces > 0 ? 0 : 2) << spaces;
  }
}

TEST(RTFStyleSelect, ClosestParagraphStyleWinsByScore)
{
  TReadFixture f(rvrsUseClosest);
  TParaInfos& paras = f.doc.Style.ParaStyles();
  paras.Clear();
  paras.Add();
  paras.Add().Alignment = rvaRight;
  paras.Add().Alignment = rvaCenter;
  const int count = f.Paras();
  // Right is style 1 and centre is style 2, so picking by file order would fail here. The last
  // paragraph has no alignment word and goes to the default style 0.
  ASSERT_TRUE(f.Read("{\\rtf1\\pard\\qc a\\par\\pard\\qr b\\par\\pard c\\par}"));
  EXPECT_EQ(f.D().GetItem(0)->ParaNo, 2);
  EXPECT_EQ(f.D().GetItem(1)->ParaNo, 1);
  EXPECT_EQ(f.D().GetItem(2)->ParaNo, 0);
  EXPECT_EQ(f.Paras(), count);
}

TEST(RTFStyleSelect, TableCellParagraphStyleIsCachedPerRead)
{
  TReadFixture f;
  // The second call uses another alignment and indent, and must not displace the answer kept for
  // the first pair.
  const int first = f.builder.TableCellParaNo(rvaLeft, 0);
  const int added = f.builder.TableCellParaNo(rvaCenter, 720);
  EXPECT_NE(first, added);
  EXPECT_EQ(f.doc.Style.ParaStyles().Items(added).Alignment, rvaCenter);
  // The kept answer comes back even when its style no longer fits.
  f.doc.Style.ParaStyles().Items(first).Alignment = rvaRight;
  EXPECT_EQ(f.builder.TableCellParaNo(rvaLeft, 0), first);
  // A new read starts afresh.
  ASSERT_TRUE(f.Read("{\\rtf1 a}"));
  EXPECT_NE(f.builder.TableCellParaNo(rvaLeft, 0), first);

  TReadFixture closest(rvrsUseClosest);
  // In the closest mode a cell's paragraph style is looked up among the existing ones, so even a
  // centred, indented request gets style 0 and nothing is added.
  EXPECT_EQ(closest.builder.TableCellParaNo(rvaCenter, 720), 0);
}

namespace {

// Adds a template of that name to the fixture's sheet; answers its id.
int AddTemplate(TReadFixture& f, const String& Name)
{
  TRVStyleTemplate& t = f.doc.Style.StyleTemplates().Add();
  t.SetName(Name);
  return t.Id();
}

}  // namespace

TEST(RTFStyleSelect, NewStylesTakeTheNormalAndHyperlinkTemplates)
{
  // The \qc makes the paragraph differ from the sheet's own style, so a new one has to be made,
  // and only a new one shows which template the reader assigns.
  const std::string rtf = std::string("{\\rtf1") + kFonts +
                          "\\f0\\qc {\\field{\\*\\fldinst HYPERLINK \"http://x.test/\"}{\\fldrslt link}} plain\\par}";
  struct Case { bool useTemplates, hyperlinkTemplate; };
  for (const Case& c : {Case{true, true}, Case{true, false}, Case{false, true}}) {
    TReadFixture f;
    const int normal = AddTemplate(f, u"Normal");
    // -1 is also the id of a style without a template, so the same comparison below covers the
    // case where no Hyperlink template exists.
    const int hyperlink = c.hyperlinkTemplate ? AddTemplate(f, u"Hyperlink") : -1;
    f.doc.Props().UseStyleTemplates = c.useTemplates;
    // Reading the file's own style sheet, a link takes the template its run names.
    f.doc.Props().StyleTemplateInsertMode = rvstimIgnoreSourceStyleTemplates;
    ASSERT_TRUE(f.Read(rtf));
    ASSERT_EQ(f.D().ItemCount(), 2);
    EXPECT_EQ(f.ParaOf(0).Alignment, rvaCenter);
    EXPECT_EQ(f.ParaOf(0).StyleTemplateId, c.useTemplates ? normal : -1) << c.useTemplates;
    EXPECT_TRUE(f.TextOf(0).Jump);
    EXPECT_EQ(f.TextOf(0).StyleTemplateId, c.useTemplates ? hyperlink : -1) << c.useTemplates;
    // The plain run has no character template. It only records the template of its paragraph, and
    // only while templates are in use.
    EXPECT_EQ(f.TextOf(1).StyleTemplateId, -1);
    EXPECT_EQ(f.TextOf(1).ParaStyleTemplateId, c.useTemplates ? normal : -1);
  }
}

TEST(RTFStyleSelect, TableCellParagraphStyleTakesTheNormalTemplate)
{
  for (const bool named : {true, false}) {
    TReadFixture f;
    const int normal = named ? AddTemplate(f, u"Normal") : -1;
    // Another template is present in both rounds, so without a Normal the reader must leave the id
    // at -1 rather than take whatever template it finds.
    AddTemplate(f, u"heading 1");
    f.doc.Props().UseStyleTemplates = true;
    const int first = f.builder.TableCellParaNo(rvaLeft, 0);
    EXPECT_EQ(f.doc.Style.ParaStyles().Items(first).StyleTemplateId, normal) << named;
    EXPECT_EQ(f.builder.TableCellParaNo(rvaLeft, 0), first);
    const int indented = f.builder.TableCellParaNo(rvaRight, 360);
    EXPECT_NE(indented, first);
    EXPECT_EQ(f.doc.Style.ParaStyles().Items(indented).StyleTemplateId, normal) << named;
    EXPECT_EQ(f.doc.Style.ParaStyles().Items(indented).Alignment, rvaRight);
  }
}

TEST(RTFStyleSelect, EmptyCellTextStyleFollowsTheParagraphTemplate)
{
  TReadFixture f;
  // No template with this id exists in the sheet. The text style only has to carry the paragraph's
  // id over, so the number alone is enough.
  f.doc.Style.ParaStyles().Items(1).StyleTemplateId = 7;
  EXPECT_EQ(f.builder.TableCellTextStyleNo(1), 0);  // no templates in use
  f.doc.Props().UseStyleTemplates = true;
  EXPECT_EQ(f.builder.TableCellTextStyleNo(0), 0);  // the same template as text style 0
  const int count = f.Texts();
  // The first request appends a style, whose index is the old count. The repeated request below
  // must find that one instead of adding another.
  const int styled = f.builder.TableCellTextStyleNo(1);
  EXPECT_EQ(styled, count);
  EXPECT_EQ(f.doc.Style.TextStyles().Items(styled).ParaStyleTemplateId, 7);
  EXPECT_EQ(f.builder.TableCellTextStyleNo(1), styled);

  TReadFixture specified(rvrsUseSpecified);
  // In the specified mode the number set here is returned as it is, with no regard to the
  // paragraph.
  specified.builder.SetTextStyleNo(3);
  EXPECT_EQ(specified.builder.TableCellTextStyleNo(0), 3);
}

TEST(RTFStyleSelect, HostileValuesStayBounded)
{
  std::string tabs;
  // A thousand stops from 10 to 10000 twips, in rising order, so no stop drops out as a duplicate
  // of another.
  for (int i = 0; i < 1000; ++i) tabs += "\\tx" + std::to_string(10 * i + 10);
  for (TRVReaderStyleMode mode : {rvrsAddIfNeeded, rvrsUseClosest}) {
    TReadFixture f(mode);
    ASSERT_TRUE(f.Read("{\\rtf1\\pard\\li2147483647\\ri-2147483648\\fi-2147483648\\sb2147483647\\sa2147483647"
                       "\\sl-2147483648\\slmult0\\outlinelevel2147483647\\brdrt\\brdrtnthtnlg\\brdrw2147483647"
                       "\\brsp2147483647\\brdrb\\brdrthtnsg\\brdrw-5" + tabs +
                       "\\fs2147483647\\up2147483647\\charscalex2147483647\\expndtw-2147483648 a\\par"
                       "\\pard\\sl2147483647\\slmult1\\fs-7\\dn2147483647 b\\par}"));
    // The closest mode stores none of the file's tabs, so the bound on their number can only be
    // seen when styles are added.
    if (mode == rvrsAddIfNeeded) {
      EXPECT_LE(f.ParaOf(0).Tabs.Count(), MaxRTFStyleTabs);
    }
  }
}

// ---- linear work

namespace {

// Reads n paragraphs of Body each, formats taken in turn from Formats.
void ReadMany(int n, const std::vector<std::string>& Formats, const char* Separator, int* AddedText, int* AddedPara)
{
  std::string rtf = "{\\rtf1{\\colortbl;\\red1\\green2\\blue3;}";
  // Each body sits in its own group, so its formatting ends at the brace and the next format
  // starts from the defaults. With an empty separator all runs share one paragraph.
  for (int i = 0; i < n; ++i) rtf += "{" + Formats[static_cast<std::size_t>(i) % Formats.size()] + " x}" + Separator;
  rtf += "}";
  TReadFixture f;
  const int texts = f.Texts(), paras = f.Paras();
  qvx::TMemoryStream stream{rtf};
  f.builder.ReadFromStream(stream, &f.doc.Data, false, rvlfRTF);
  // Either pointer may be null when the caller only wants the time the read takes.
  if (AddedText) *AddedText = f.Texts() - texts;
  if (AddedPara) *AddedPara = f.Paras() - paras;
}

}  // namespace

TEST(RTFStyleSelect, RunsOfTwentyFormatsAddTwentyStylesLinearly)
{
  std::vector<std::string> formats;
  // Sizes run from 16 to 54 half-points, so all twenty formats differ. The even ones also take the
  // table's colour and the odd ones are bold, which keeps the entry of size 20 from matching style
  // 0.
  for (int i = 0; i < 20; ++i) formats.push_back("\\fs" + std::to_string(16 + 2 * i) + (i % 2 ? "\\b" : "\\cf1"));
  int added = 0;
  ReadMany(100000, formats, "", &added, nullptr);
  EXPECT_EQ(added, 20);
  EXPECT_TRUE(qvx::testing::GrowsLinearly([&](int n) { ReadMany(n, formats, "", nullptr, nullptr); }, 2000));
}

TEST(RTFStyleSelect, AllCapsRunsAddOneStyleLinearly)
{
  const std::vector<std::string> caps{"\\caps", "\\caps\\protect"};
  int added = 0;
  ReadMany(100000, caps, "", &added, nullptr);
  // One style for each of the two formats, however many runs repeat them.
  EXPECT_EQ(added, 2);
  EXPECT_TRUE(qvx::testing::GrowsLinearly([&](int n) { ReadMany(n, caps, "", nullptr, nullptr); }, 2000));
}

TEST(RTFStyleSelect, ExactLineSpacingParagraphsAddOneStyleLinearly)
{
  const std::vector<std::string> exact{"\\pard\\sl-300\\slmult0"};
  int added = 0;
  ReadMany(100000, exact, "\\par ", nullptr, &added);
  EXPECT_EQ(added, 1);
  EXPECT_TRUE(qvx::testing::GrowsLinearly([&](int n) { ReadMany(n, exact, "\\par ", nullptr, nullptr); }, 2000));
}

// Every paragraph a new format: each adds a style, and each lookup still
// costs its bucket only.
TEST(RTFStyleSelect, ManyDistinctParagraphsReadLinearly)
{
  EXPECT_TRUE(qvx::testing::GrowsLinearly(
      [](int n) {
        std::string rtf = "{\\rtf1\\pard\\tx500\\tx1000\\tx1500";
        // No \pard follows the first, so the three tabs carry on through all paragraphs while
        // indent and size change each time. Paragraph 0 has indent 0 and size 2, paragraph 1 has
        // indent 1 and size 3, and no two share a format.
        for (int i = 0; i < n; ++i) rtf += "\\li" + std::to_string(i) + "\\fs" + std::to_string(2 + i) + " x\\par";
        rtf += "}";
        TReadFixture f;
        qvx::TMemoryStream stream{rtf};
        f.builder.ReadFromStream(stream, &f.doc.Data, false, rvlfRTF);
      },
      500));
}
