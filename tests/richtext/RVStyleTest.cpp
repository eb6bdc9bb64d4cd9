/*
 * Exercises the style sheet: its default styles, searching and merging of its collections, unit
 * conversion, INI storage, and the text preparation that depends on a text style. Each test builds
 * its own objects, so no style state passes between tests. The usual path is to change an item
 * through Items(i), call a find, merge, convert or load method, and compare the result with an
 * index or number worked out beforehand. A fresh TRVStyle holds text styles 0 to 5 and paragraph
 * styles 0 and 1, so FindTextStyle returning 6, or FindParaStyle returning 2, means that a style
 * was appended.
 */
#include <gtest/gtest.h>

#include "richtext/RVIniFile.h"
#include "richtext/RVStyle.h"

using namespace richtext;

TEST(RVStyle, DefaultStyles)
{
  TRVStyle st;
  const char16_t* names[] = {u"Normal text", u"Heading", u"Subheading", u"Keywords", u"Jump 1", u"Jump 2"};
  // A wrong count must end the test here, because the loop below indexes six items.
  ASSERT_EQ(st.TextStyles().Count(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(st.TextStyles().Items(i).StyleName, names[i]);
  EXPECT_TRUE(st.TextStyles().Items(4).Jump);
  EXPECT_EQ(st.TextStyles().Items(1).Color, 0xFF0000u);
  ASSERT_EQ(st.ParaStyles().Count(), 2);
  EXPECT_EQ(st.ParaStyles().Items(0).StyleName, u"Paragraph Style");
  EXPECT_EQ(st.ParaStyles().Items(1).Alignment, rvaCenter);
}

TEST(RVStyle, FindTextStyleFindsOrAppends)
{
  TRVStyle st;
  TFontInfo copy;
  copy.Assign(st.TextStyles().Items(3));
  copy.StyleName = u"another name";
  // The style name takes no part in the comparison, so the renamed copy still matches style 3.
  EXPECT_EQ(st.FindTextStyle(copy), 3);
  copy.SizeDouble = 25;
  // No default style has size 25, so the search appends the copy at index 6 and marks it as not
  // standard. The repeated search then has to find that item instead of appending another.
  EXPECT_EQ(st.FindTextStyle(copy), 6);
  EXPECT_FALSE(st.TextStyles().Items(6).Standard);
  EXPECT_EQ(st.FindTextStyle(copy), 6);
  // A style changed through the collection is found under its new properties.
  st.TextStyles().Items(6).SizeDouble = 27;
  copy.SizeDouble = 27;
  // A search that still remembered size 25 for item 6 would miss here and append a style 7.
  EXPECT_EQ(st.FindTextStyle(copy), 6);
  // Font names compare without regard to case.
  copy.FontName = u"ARIAL";
  EXPECT_EQ(st.FindTextStyle(copy), 6);
}

TEST(RVStyle, FindParaStyle)
{
  TRVStyle st;
  TParaInfo p;
  p.Alignment = rvaCenter;
  p.StyleName = u"x";
  EXPECT_EQ(st.FindParaStyle(p), 1);
  p.Tabs.Add().SetPosition(20);
  // The added tab is the only difference from style 1 that counts, and it is enough to make the
  // search append.
  EXPECT_EQ(st.FindParaStyle(p), 2);
  p.NextParaNo = 1;
  TRVParaInfoProperties mask;
  mask.set();
  mask.reset(rvpiNextParaNo);
  // The stored style 2 has another NextParaNo. With that property masked out the styles are equal;
  // with it in the mask they differ, and FindSuchStyle reports -1 where FindParaStyle would
  // append.
  EXPECT_EQ(st.ParaStyles().FindSuchStyle(0, p, mask), 2);
  mask.set(rvpiNextParaNo);
  EXPECT_EQ(st.ParaStyles().FindSuchStyle(0, p, mask), -1);
}

TEST(RVStyle, EmptyCollectionFindAppends)
{
  TRVStyle st;
  st.TextStyles().Clear();
  TFontInfo f;
  // Index 0 names no item while the collection is empty. The call must cope with that, append the
  // style and return its new index, 0.
  EXPECT_EQ(st.TextStyles().FindSuchStyleEx(0, f, TRVFontInfoProperties().set()), 0);
}

TEST(RVStyle, UnitConversions)
{
  TRVStyle st;
  // Pixels are twips * ppi / 1440. One twip at 96 is 0.07 pixel but gives 1, so a nonzero length
  // does not vanish. At 80 ppi, 45 twips are 2.5 and give 2, while 135 are 7.5 and give 8: halves
  // round to the even number. One twip is 914400 / 1440 = 635 EMU.
  struct { TRVStyleUnits Units; int Ppi; int Twips; int Expected; } cases[] = {
    {rvstuTwips, 96, 15, 15}, {rvstuPixels, 96, 15, 1}, {rvstuPixels, 96, 1, 1}, {rvstuPixels, 96, 0, 0},
    {rvstuPixels, 80, 45, 2}, {rvstuPixels, 80, 135, 8}, {rvstuEMU, 96, 1, 635},
  };
  for (const auto& c : cases) {
    st.SetUnits(c.Units);
    st.SetUnitsPixelsPerInch(c.Ppi);
    EXPECT_EQ(st.TwipsToUnits(c.Twips), c.Expected) << c.Twips << " at " << c.Ppi;
  }
  st.SetUnitsPixelsPerInch(96);
  st.SetUnits(rvstuTwips);
  // Seven twips are 0.47 pixel at 96 per inch; plain rounding would give 0.
  EXPECT_EQ(st.GetAsHTMLPixels(7), 1);
  // Products of large lengths saturate instead of overflowing.
  st.SetUnits(rvstuEMU);
  // 2000000000 * 635 is far outside the int range, so the result stops at the nearest int limit.
  // The lower limit is written as a subtraction because 2147483648 does not fit in an int literal.
  EXPECT_EQ(st.TwipsToUnits(2000000000), 2147483647);
  EXPECT_EQ(st.TwipsToUnits(-2000000000), -2147483647 - 1);
  EXPECT_EQ(st.GetAsDifferentUnitsEx(2000000000, rvstuTwips, rvstuEMU), 2147483647);
}

TEST(RVStyle, CSSSizes)
{
  TRVStyle st;
  EXPECT_EQ(st.GetCSSSize(12), "12px");
  st.SetUnits(rvstuTwips);
  // Twenty twips make a point: 241 / 20 = 12.05. Trailing zeros are dropped, so 240 gives "12pt".
  const struct { int Twips; const char* Css; } cases[] = {
    {270, "13.5pt"}, {241, "12.05pt"}, {-270, "-13.5pt"}, {240, "12pt"}, {245, "12.25pt"},
  };
  for (const auto& c : cases) EXPECT_EQ(st.GetCSSSize(c.Twips), c.Css);
}

TEST(RVStyle, ConvertStyleSheetToTwips)
{
  TRVStyle st;
  TParaInfo& p = st.ParaStyles().Items(0);
  // LineSpacing is a length only under some spacing types. Here 20 pixels become 20 * 15 = 300
  // twips, while the 150 of style 1 keeps its default type, is no length and must stay 150.
  p.LineSpacingType = rvlsLineHeightExact;
  p.LineSpacing = 20;
  st.ParaStyles().Items(1).LineSpacing = 150;
  st.ConvertToTwips();
  EXPECT_EQ(st.Units(), rvstuTwips);
  EXPECT_EQ(st.DefTabWidth(), 720);
  EXPECT_EQ(st.ParaStyles().Items(0).LineSpacing, 300);
  EXPECT_EQ(st.ParaStyles().Items(1).LineSpacing, 150);
}

TEST(RVStyle, MergeModes)
{
  TRVStyle dst, src;
  std::vector<int> map;
  // Source style 5 equals destination styles 4 and 5: the same index wins.
  dst.TextStyles().Items(0).Assign(dst.TextStyles().Items(1));
  // map[i] receives the destination index for source style i. Source style 0 no longer has an
  // equal, since its counterpart was overwritten, so it is appended as 6. Source style 1 equals
  // destination styles 0 and 1 and maps to 1.
  dst.TextStyles().MergeWith(src.TextStyles(), rvs_merge_SmartMerge, map, nullptr, nullptr);
  EXPECT_EQ(map, (std::vector<int>{6, 1, 2, 3, 4, 5}));
  EXPECT_FALSE(dst.TextStyles().Items(6).Standard);

  TRVStyle empty;
  empty.TextStyles().Clear();
  // Map mode only looks for equals: each unmatched style gets -1 and nothing is added, which is
  // why the append below ends with exactly six items.
  empty.TextStyles().MergeWith(src.TextStyles(), rvs_merge_Map, map, nullptr, nullptr);
  EXPECT_EQ(map, (std::vector<int>(6, -1)));

  empty.TextStyles().MergeWith(src.TextStyles(), rvs_merge_Append, map, nullptr, nullptr);
  ASSERT_EQ(empty.TextStyles().Count(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_FALSE(empty.TextStyles().Items(i).Standard);
  // The two jump styles differ only in what the comparison ignores, so 5 is the duplicate of 4. An
  // index without a duplicate gives -1, and so does index 0 of an empty collection.
  EXPECT_EQ(empty.TextStyles().FindDuplicate(4), 5);
  EXPECT_EQ(empty.TextStyles().FindDuplicate(0), -1);
  empty.TextStyles().Clear();
  EXPECT_EQ(empty.TextStyles().FindDuplicate(0), -1);
}

TEST(RVStyle, Borders)
{
  TRVBorder a, b;
  EXPECT_EQ(a.SimilarityValue(b, 1), 80000);
  a.Width = 2;
  a.InternalWidth = 1;
  // With lines of 2 and gaps of 1, double is 2 + 1 + 2 = 5 and triple is 3 * 2 + 2 * 1 = 8. The
  // thick styles double one line: 4 + 1 + 2 = 7. Without a style the total is 0, whatever the
  // widths are.
  const struct { TRVBorderStyle Style; int Total; } cases[] = {
    {rvbNone, 0}, {rvbSingle, 2}, {rvbDouble, 5}, {rvbTriple, 8}, {rvbThickInside, 7}, {rvbThickOutside, 7},
  };
  for (const auto& c : cases) {
    a.Style = c.Style;
    EXPECT_EQ(a.GetTotalWidth(), c.Total) << c.Style;
  }
  TRVBackgroundRect bg;
  bg.Color = 0xFF;
  bg.Opacity = 50000;
  EXPECT_TRUE(bg.IsSemitransparent());
  bg.Opacity = 100000;
  EXPECT_FALSE(bg.IsSemitransparent());
}

TEST(RVStyle, TabStops)
{
  TRVTabInfos tabs;
  EXPECT_EQ(tabs.Find(10), -1);
  for (int p : {10, 20, 30}) tabs.Add().SetPosition(p);
  EXPECT_EQ(tabs.Find(20), 1);
  EXPECT_EQ(tabs.Find(25), -1);
  // Moving a tab sorts the collection again: 10, 20, 30 becomes 20, 30, 40, so the changed tab is
  // now item 2 and Items(0) is a different one.
  tabs.Items(0).SetPosition(40);
  EXPECT_EQ(tabs.Items(2).Position(), 40);
  EXPECT_EQ(tabs.Find(40), 2);

  TRVTabInfos other;
  TRVTabInfo& t = other.Add();
  t.SetPosition(20);
  t.Align = rvtaCenter;
  t.Leader = u".";
  // A tab at a position already in use replaces the old one, so the count stays 3 and position 20
  // takes the new alignment.
  tabs.AddFrom(other);
  EXPECT_EQ(tabs.Count(), 3);
  EXPECT_EQ(tabs.Items(tabs.Find(20)).Align, rvtaCenter);

  TRVTabInfo c;
  c.SetPosition(720);
  c.Align = rvtaCenter;
  c.Leader = u".";
  EXPECT_EQ(c.GetDisplayName(), u"center at 720 (......)");
}

TEST(RVStyle, IniRoundTrip)
{
  TRVStyle st;
  st.TextStyles().Items(0).StyleName = u"Grundtext \u00E4";
  st.TextStyles().Items(1).Protection = RVProtect(rvprModifyProtect) | RVProtect(rvprStickToBottom);
  st.SetUseSound(false);
  st.ParaStyles().Items(1).Tabs.Add().SetPosition(100);
  st.ParaStyles().Items(1).Border.Style = rvbDouble;
  TRVIniFile ini;
  st.SaveToINI(ini, u"RVStyle");
  const std::string text = ini.SaveToText();
  EXPECT_NE(text.find("Font%s0"), 0u);
  // Names are stored as four hex digits for each UTF-16 unit, and 0047 is the "G" of "Grundtext".
  // This keeps characters outside the ANSI code page intact.
  EXPECT_NE(text.find("FontStyleName0_Hex=0047"), std::string::npos);

  TRVIniFile back;
  back.LoadFromText(text);
  TRVStyle loaded;
  // The target starts with the default styles, so the changed name, the tab and the double border
  // can only come from the INI text.
  loaded.LoadFromINI(back, u"RVStyle");
  EXPECT_EQ(loaded.TextStyles().Items(0).StyleName, u"Grundtext \u00E4");
  // Two flags were set before saving, but only rvprModifyProtect comes back.
  EXPECT_EQ(loaded.TextStyles().Items(1).Protection, RVProtect(rvprModifyProtect));
  EXPECT_FALSE(loaded.UseSound());
  EXPECT_TRUE(loaded.TextStyles().Items(4).Jump);
  EXPECT_EQ(loaded.ParaStyles().Items(1).Tabs.Count(), 1);
  EXPECT_EQ(loaded.ParaStyles().Items(1).Border.Style, rvbDouble);
  EXPECT_EQ(loaded.ParaStyles().Items(1).Alignment, rvaCenter);

  // The _Hex key wins over the plain one; without it the plain text is read.
  TRVIniFile hand;
  // 0041 and 0042 are the UTF-16 units of "A" and "B".
  hand.LoadFromText("[S]\r\nFontsCount=1\r\nFontStyleName0=plain\r\nFontStyleName0_Hex=00410042\r\n");
  TRVStyle fromHand;
  fromHand.LoadFromINI(hand, u"S");
  EXPECT_EQ(fromHand.TextStyles().Items(0).StyleName, u"AB");
  // No "ParasCount": two paragraph styles.
  EXPECT_EQ(fromHand.ParaStyles().Count(), 2);
  // Three digits do not make a whole UTF-16 unit, so the hex value is rejected and the plain key
  // is used.
  hand.LoadFromText("[S]\r\nFontsCount=1\r\nFontStyleName0=plain\r\nFontStyleName0_Hex=004\r\n");
  fromHand.LoadFromINI(hand, u"S");
  EXPECT_EQ(fromHand.TextStyles().Items(0).StyleName, u"plain");
}

TEST(RVStyle, HostileIniCountsAreBounded)
{
  TRVIniFile ini;
  ini.LoadFromText("[S]\r\nFontsCount=2147483647\r\nParasCount=-5\r\n");
  TRVStyle st;
  st.LoadFromINI(ini, u"S");
  // The count in the text decides how many styles are created, even with no other keys for them,
  // so it is capped. A negative count gives an empty collection, unlike an absent one, which gives
  // two paragraph styles.
  EXPECT_EQ(st.TextStyles().Count(), MaxIniStyles);
  EXPECT_EQ(st.ParaStyles().Count(), 0);
  ini.LoadFromText("[S]\r\nParasCount=1\r\nParaTabTabCount0=999999999\r\n");
  st.LoadFromINI(ini, u"S");
  // The tab count of a paragraph is read from its own key and has its own cap.
  EXPECT_EQ(st.ParaStyles().Items(0).Tabs.Count(), MaxIniTabs);
}

TEST(RVStyle, LongStringsInPieces)
{
  TRVIniFile ini;
  const String text(1234, u'x');
  RVWriteLongString(ini, u"S", u"Fmt", text);
  EXPECT_TRUE(ini.ValueExists(u"S", u"Fmt_2"));
  EXPECT_FALSE(ini.ValueExists(u"S", u"Fmt_3"));
  // The reader gets only the base name and has to gather the numbered pieces itself.
  EXPECT_EQ(RVReadLongString(ini, u"S", u"Fmt"), text);
}

TEST(RVStyle, MainStyleSheetSharesStorage)
{
  // main is declared first and therefore destroyed last, after b, which is still attached to it at
  // the end.
  TRVStyle main, a, b;
  a.SetMainRVStyle(&main);
  b.SetMainRVStyle(&main);
  a.SetUnits(rvstuTwips);
  EXPECT_EQ(b.Units(), rvstuTwips);
  EXPECT_EQ(main.Units(), rvstuTwips);
  // Detaching gives the sheet its own storage, filled with the shared values, so the later change
  // to pixels does not reach main.
  a.SetMainRVStyle(nullptr);
  EXPECT_EQ(a.Units(), rvstuTwips);  // keeps a copy
  a.SetUnits(rvstuPixels);
  EXPECT_EQ(main.Units(), rvstuTwips);
}

TEST(RVStyle, ModifiedProperties)
{
  TFontInfo a, b;
  b.Style = fsBold;
  b.FontName = u"arial";
  b.Jump = true;
  TRVFontInfoProperties all;
  all.set();
  const TRVFontInfoProperties diff = a.CalculateModifiedProperties(b, all);
  EXPECT_TRUE(diff[rvfiBold]);
  EXPECT_TRUE(diff[rvfiJump]);
  EXPECT_FALSE(diff[rvfiFontName]);
  // Only the bold and jump bits differ; a change of case in the font name does not count.
  EXPECT_EQ(diff.count(), 2u);
  // No second style is passed here: b is measured against default values, and the differences go
  // into its own ModifiedProperties.
  b.IncludeModifiedProperties2(all);
  EXPECT_TRUE(b.ModifiedProperties[rvfiBold]);
  EXPECT_FALSE(b.ModifiedProperties[rvfiFontName]);  // names compare without regard to case
  b.FontName = u"Courier New";
  b.IncludeModifiedProperties2(all);
  EXPECT_TRUE(b.ModifiedProperties[rvfiFontName]);

  TParaInfo p;
  p.LineSpacing = 150;
  TRVParaInfoProperties onlyType;
  // The mask asks for the spacing type but not its value. A spacing value means nothing without
  // its type, so the changed 150 reports both. Alignment is in the mask too, but still has its
  // default and stays clear.
  onlyType.set(rvpiLineSpacingType).set(rvpiAlignment);
  const TRVParaInfoProperties pd = p.CalculateModifiedProperties2(onlyType);
  EXPECT_TRUE(pd[rvpiLineSpacing]);
  EXPECT_TRUE(pd[rvpiLineSpacingType]);
  EXPECT_FALSE(pd[rvpiAlignment]);
}

TEST(RVStyle, UnitsRect)
{
  TRVUnitsRect r;
  r.SetAll(1);
  // The whole rectangle is converted in place; 96 is the pixel density, which matters only when
  // pixels are involved.
  r.ConvertToUnits(rvuInches, rvuCentimeters, 96);
  EXPECT_DOUBLE_EQ(static_cast<double>(r.Left), 2.54);
  r.SetAll(96);
  r.ConvertToUnits(rvuPixels, rvuPoints, 96);
  EXPECT_DOUBLE_EQ(static_cast<double>(r.Bottom), 72);
}

TEST(RVStyle, ManyChangesBetweenFindsKeepTheIndexRight)
{
  TRVStyle st;
  TFontInfo f;
  f.SizeDouble = 31;
  EXPECT_EQ(st.FindTextStyle(f), 6);
  // Many writes reach all seven styles between two searches. The search must still notice the last
  // one, which moves style 6 from size 31 to 33: size 31 is then gone and gets appended as 7, and
  // 33 leads to 6.
  for (int i = 0; i < 1000; ++i) st.TextStyles().Items(i % 7).VShift = 0;
  st.TextStyles().Items(6).SizeDouble = 33;
  EXPECT_EQ(st.FindTextStyle(f), 7);
  f.SizeDouble = 33;
  EXPECT_EQ(st.FindTextStyle(f), 6);
}

TEST(RVStyle, AddFontExSetsTheCharsetToo)
{
  TFontInfos fonts(nullptr);
  const TFontInfo& f = fonts.AddFontEx(u"Tahoma", 11, 0x112233, 0x445566, fsBold | fsItalic, 204);
  EXPECT_EQ(f.FontName, u"Tahoma");
  // Sizes are passed in whole points and kept in half points, so 11 becomes 22.
  EXPECT_EQ(f.SizeDouble, 22);
  EXPECT_EQ(f.Color, 0x112233u);
  EXPECT_EQ(f.BackColor, 0x445566u);
  EXPECT_EQ(f.Style, fsBold | fsItalic);
  EXPECT_EQ(f.Charset, 204);
  EXPECT_EQ(fonts.AddFont(u"Tahoma", 11, 0, clNone, 0).Charset, DEFAULT_CHARSET);
  EXPECT_EQ(FontNameToUnicode(u"Fran\u00e7ais"), u"Fran\u00e7ais");
  EXPECT_EQ(FontNameFromUnicode(u"\u5b8b\u4f53"), u"\u5b8b\u4f53");
}

TEST(RVStyle, FindStyleWithFontMatchesTheFontAndKeepsTheRest)
{
  // The search wants the given font together with the other properties of the base style. Style 1
  // has the right font but fails on its background. Unlike FindTextStyle, this search is
  // case-sensitive about font names.
  TFontInfos fonts(nullptr);
  fonts.AddFontEx(u"Arial", 10, 0, clNone, 0, 0);                       // 0: the base
  fonts.AddFontEx(u"Arial", 12, 0, 0x00FF00, fsBold, 0);                // 1: other background
  fonts.AddFontEx(u"Arial", 12, 0, clNone, fsBold, 0).SizeDouble = 25;  // 2: odd half points
  fonts.AddFontEx(u"Arial", 12, 0, clNone, fsBold, 0);                  // 3: the match
  fonts.AddFontEx(u"arial", 14, 0, clNone, 0, 0);                       // 4: name differs in case
  struct Case {
    TRVFontRecord Font;
    int Expected;
  } cases[] = {
      {{u"Arial", 10, 0, 0, 0}, 0},       // the base already has it
      {{u"Arial", 12, fsBold, 0, 0}, 3},  // skips the background and the odd size
      {{u"Arial", 14, 0, 0, 0}, -1},      // the name compares with case
      {{u"Arial", 10, 0, 204, 0}, -1},    // no style with that charset
      {{u"Arial", 10, 0, 0, 0xFF}, -1},   // nor with that colour
  };
  for (const Case& c : cases) EXPECT_EQ(fonts.FindStyleWithFont(0, c.Font), c.Expected) << c.Font.Size;
}

TEST(RVStyle, PrepareTextForDisplay)
{
  TFontInfo plain, caps;
  caps.StyleEx = rvfsAllCaps;
  // The upper-case row keeps U+00DF, because "SS" would lengthen the text and shift positions.
  // U+10428 and U+10400 both take two UTF-16 units, so that change fits.
  struct Case {
    const char16_t* Text;
    bool Caps, LastInLine, NoChange, RemoveInvisible, ShowSpecial;
    const char16_t* Expected;
  } cases[] = {
      {u"ab\u00ADc", true, true, true, true, true, u"ab\u00ADc"},             // NoChange wins
      {u"stra\u00DFe \U00010428", true, false, false, false, false, u"STRA\u00DFE \U00010400"},  // same length
      {u"ab\u00AD", false, true, false, false, false, u"ab-"},                // line end
      {u"ab\u00AD", false, false, false, false, false, u"ab\u00AD"},          // not at a line end
      {u"a\u00ADb", false, true, false, false, true, u"a\u00ACb"},            // shown as special
      {u"a\u00ADb\u00AD", false, false, false, true, false, u"ab"},           // removed
      {u"a\u00ADb\u00AD", false, true, false, true, false, u"ab-"},           // the last one stays as "-"
      {u"a\u2011b", false, false, false, false, false, u"a-b"},               // non-breaking hyphen
      {u"a\u200Bb\u2060", false, false, false, true, false, u"a\u200Bb\u2060"},  // zero widths stay
  };
  for (const Case& c : cases)
    EXPECT_EQ(PrepareTextForDisplay(c.Text, c.Caps ? caps : plain, c.LastInLine, c.NoChange, c.RemoveInvisible,
                                    c.ShowSpecial),
              String(c.Expected))
        << &c - cases;

  int pos1 = 3, pos2 = 5;
  // One soft hyphen lies before position 3 and two lie before position 5, so their removal moves
  // the positions to 2 and 3. When nothing is removed, as in the next call, they stay put.
  EXPECT_EQ(PrepareTextForDisplay(u"a\u00ADb\u00ADc", plain, false, pos1, pos2, false, true, false), u"abc");
  EXPECT_EQ(pos1, 2);
  EXPECT_EQ(pos2, 3);
  pos1 = 1, pos2 = 2;
  EXPECT_EQ(PrepareTextForDisplay(u"a\u00ADb", plain, false, pos1, pos2, false, false, false), u"a\u00ADb");
  EXPECT_EQ(pos1, 1);
  EXPECT_EQ(pos2, 2);
}
