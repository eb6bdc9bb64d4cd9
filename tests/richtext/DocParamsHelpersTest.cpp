#include <gtest/gtest.h>

#include "richtext/RVDefReadProps.h"
#include "richtext/RVDocParams.h"
#include "richtext/RVFuncs.h"
#include "richtext/RVGrCache.h"

using namespace richtext;

namespace {

TRVGraphic* Picture(int w)
{
  auto* g = new TRVGraphic;
  g->Type = rvgtPNG;
  g->Bytes = "png bytes " + std::to_string(w);
  g->Width = w;
  g->Height = 10;
  return g;
}

}  // namespace

TEST(GraphicCache, FourthActivationDeactivatesTheFirst)
{
  TRVGraphicCache cache;
  cache.MaxCount = 3;
  TRVGraphicHolder h[4] = {TRVGraphicHolder(&cache), TRVGraphicHolder(&cache), TRVGraphicHolder(&cache),
                           TRVGraphicHolder(&cache)};
  for (int i = 0; i < 4; ++i) h[i].SetGraphic(Picture(i + 1));
  EXPECT_FALSE(h[0].IsActive());
  EXPECT_TRUE(h[3].IsActive());
  EXPECT_EQ(cache.Count(), 3);
  // the size of an inactive holder is remembered, nothing is decoded
  EXPECT_EQ(h[0].Width(), 1);
  EXPECT_EQ(h[0].GetGraphicAsIs(), nullptr);
  // reading the first again decodes it from its bytes and deactivates the second
  ASSERT_NE(h[0].Graphic(), nullptr);
  EXPECT_EQ(h[0].Graphic()->Bytes, "png bytes 1");
  EXPECT_FALSE(h[1].IsActive());
  EXPECT_EQ(h[0].SaveToString(true).substr(0, 4), std::string("\x0b\0\0\0", 4));
}

TEST(GraphicCache, TemporaryPairLeavesTheState)
{
  TRVGraphicCache cache;
  cache.MaxCount = 3;
  TRVGraphicHolder a(&cache), b(&cache), c(&cache), d(&cache);
  for (TRVGraphicHolder* h : {&a, &b, &c, &d}) h->SetGraphic(Picture(5));
  ASSERT_FALSE(a.IsActive());
  const auto before = cache.Items();
  bool wasActive = true;
  ASSERT_NE(a.GetGraphicTemporary(wasActive), nullptr);
  EXPECT_FALSE(wasActive);
  a.FinalizeGetGraphicTemporary(wasActive);
  EXPECT_FALSE(a.IsActive());
  EXPECT_EQ(cache.Items(), before);
  ASSERT_NE(d.GetGraphicTemporary(wasActive), nullptr);
  d.FinalizeGetGraphicTemporary(wasActive);
  EXPECT_TRUE(d.IsActive());
  EXPECT_EQ(TRVGraphicHolder().SaveToString(true), std::string(4, '\0'));
}

TEST(GraphicCache, SharedGraphicSurvivesItsHolder)
{
  TRVGraphic owned;
  owned.Width = 7;
  {
    TRVGraphicHolder h;
    h.SetShared(true);
    h.SetGraphic(&owned);
  }
  EXPECT_EQ(owned.Width, 7);
}

TEST(DocParameters, RvfLinesAndUnits)
{
  TRVDocParameters p;
  EXPECT_EQ(p.GetRVFLineCount(), 0);
  EXPECT_TRUE(p.AreAllValuesDefault());
  p.Units = rvuCentimeters;
  EXPECT_EQ(p.SaveToRVF(), "Units=1\r\n");
  p.Units = rvuInches;
  p.ConvertToUnits(rvuMillimeters);
  EXPECT_DOUBLE_EQ(static_cast<double>(p.LeftMargin), 31.75);
  EXPECT_EQ(p.GetRVFLineCount(), 9);
  p.ConvertToUnits(rvuInches);
  EXPECT_NEAR(static_cast<double>(p.LeftMargin), 1.25, 1e-15);

  TRVDocParameters d;
  EXPECT_EQ(d.ToTwips(d.PageWidth), 11906);
  EXPECT_EQ(d.ToTwips(d.PageHeight), 16838);
  EXPECT_EQ(d.ToTwips(d.LeftMargin), 1800);
  EXPECT_EQ(d.ToTwips(d.TopMargin), 1440);
  EXPECT_EQ(d.ToTwips(d.HeaderY), 720);

  d.ZoomMode = rvzmPageWidth;
  d.ZoomPercent = 150;
  EXPECT_EQ(d.SaveToRVF(), "ZoomMode=1\r\n");
  EXPECT_EQ(d.SaveOOXMLDocumentSettings(), "<w:zoom w:val=\"bestFit\" w:percent=\"150\"/>");

  TRVDocParameters r;
  r.ReadProperyFromString("PageWidth=8.5", true, 0);
  r.ReadProperyFromString("Author=Zo\x01\x02\xC3\xAB", true, 0);
  r.ReadProperyFromString("NoSuchName=1", true, 0);
  r.ReadProperyFromString("no equals sign", true, 0);
  EXPECT_DOUBLE_EQ(static_cast<double>(r.PageWidth), 8.5);
  EXPECT_EQ(r.Author, u"Zo\r\n\u00EB");
  EXPECT_NE(r.SaveToRVF().find("PageWidth=8.5\r\n"), std::string::npos);
  EXPECT_THROW(r.ReadProperyFromString("PageWidth=8,5", true, 0), qvx::Exception);
}

TEST(WriterHelpers, ColoursPathsAndNumbers)
{
  EXPECT_EQ(ColorToCSSColor(0x0000FF), "#ff0000");
  EXPECT_EQ(ColorToCSSColor(clNone), "transparent");
  EXPECT_EQ(ColorToCSSColor(clWindowText), "canvastext");
  EXPECT_EQ(ColorToHtmlAttr(clWindowText, true), "\"#000000\"");
  EXPECT_EQ(ColorToHexOrAuto(0x0000FF, true), "FF0000");
  EXPECT_EQ(ColorToHexOrAuto(clWindowText, true), "auto");
  EXPECT_EQ(MakeRelativePath(u"C:/x/z/", u"C:/x/y/img/1.png"), u"../y/img/1.png");
  EXPECT_EQ(MakeRelativePath(u"C:/x/", u"D:/y/1.png"), u"D:/y/1.png");
  EXPECT_EQ(MakeRelativePath(u"/a/b/", u"/a/b/c.png"), u"c.png");
  EXPECT_EQ(IntToLetters(28), u"AB");
  EXPECT_EQ(IntToLetters(26), u"Z");
  EXPECT_EQ(IntToLetters(0), u"0");
  EXPECT_EQ(IntToRoman(1994), u"MCMXCIV");
  EXPECT_EQ(IntToRoman(3999), u"MMMCMXCIX");
  // beyond the Roman range numbers are decimal, so 2^31 - 1 writes ten digits, not two million "M"
  EXPECT_EQ(IntToRoman(4000), u"4000");
  EXPECT_EQ(IntToRoman(2147483647), u"2147483647");
  EXPECT_EQ(IntToRoman(0), u"0");
}

TEST(DefaultLoadProperties, FontsAndHeadings)
{
  const TRVDefaultLoadProperties& d = RVDefaultLoadProperties();
  EXPECT_EQ(&d, &RVDefaultLoadProperties());
  EXPECT_EQ(d.GetFontName(u"var(--x), arial"), u"Arial");
  EXPECT_EQ(d.GetFontName(u" serif "), u"Times New Roman");
  EXPECT_EQ(d.GetFontName(u""), u"Tahoma");
  EXPECT_EQ(d.GetFontName(u"var(--a),"), u"Tahoma");
  const int sizes[] = {48, 36, 28, 24, 20, 16};
  for (int h = 0; h < 6; ++h) {
    EXPECT_EQ(d.GetDefaultProperties(static_cast<TRVFormattingType>(h)).FontSizeDouble, sizes[h]) << h;
    EXPECT_EQ(d.GetDefaultProperties(static_cast<TRVFormattingType>(h)).Style, fsBold);
  }
  EXPECT_EQ(d.GetDefaultProperties(rvftHyperlink).Color, 0xFF0000u);
  EXPECT_EQ(d.GetDefaultFontSizesDouble(rvfstXXXLarge), 56);
  EXPECT_EQ(d.BulletFontName(), u"Tahoma");
}
