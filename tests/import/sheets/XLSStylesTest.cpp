// The XLS importer's cell formats as CSS: parents first, alignment, borders,
// fills, cell-format extensions and fonts.
#include <gtest/gtest.h>

#include "Common/xUnicode.h"
#include "import/sheets/htExcelDocument.h"
#include "support/XLSTestWorkbook.h"

namespace {

using namespace html;
using namespace xlstest;

// Fonts 0..3 plain, 5 bold, 6 of 200 twips, weight 700 and underline, 7 plain.
std::unique_ptr<TExcelDocument> OpenStyles(const std::vector<TXF>& xfs, const Bytes& extra = "")
{
  // The XF records follow in the order of the vector, so an index into xfs is also the XF index
  // that StyleOf and TXF::Parent use.
  Bytes globals = BaseStyles() + Font(240, 700, 0, "Arial") + Font(200, 700, 1, "Tahoma") + Font(200, 400, 0, "Plain");
  for (const TXF& xf : xfs) globals += XF(xf);
  auto doc = std::make_unique<TExcelDocument>();
  doc->LoadFromBytes(Compound(Stream(globals + extra, {{"S", RK(0, 0, 0, RKInt(1))}})));
  return doc;
}

// Returns the merged declarations of one XF, with those of its parents included, as CSS text.
String StyleOf(const TExcelDocument& doc, int index)
{
  TCSSStyleSet set;
  doc.XFStyle(index, set);
  return set.AsString();
}

bool Has(StringView css, StringView declaration)
{
  return css.find(declaration) != StringView::npos;
}

TEST(XLSStyles, AChildKeepsItsParentsBoldAndFill)
{
  TXF parent, child;
  parent.Font = 5;                       // bold
  parent.Fill = 1 << 10;                 // solid pattern
  parent.FillColors = 13;                // default palette 13: yellow
  child.Font = 7;                        // normal weight
  child.Parent = 1;
  auto doc = OpenStyles({TXF{}, parent, child});
  // The child has no fill of its own, so the parent's yellow shows through. Its normal weight does
  // not cancel the parent's bold, while its font family does replace the parent's.
  const String css = StyleOf(*doc, 2);
  EXPECT_TRUE(Has(css, u"font-weight:bold;")) << qvx::StringToUtf8(css);
  EXPECT_TRUE(Has(css, u"background-color:#ffff00;")) << qvx::StringToUtf8(css);
  EXPECT_TRUE(Has(css, u"font-family:'Plain';")) << qvx::StringToUtf8(css);
}

TEST(XLSStyles, BordersAreOneDeclarationWhenAllSidesAgree)
{
  TXF all, left, automatic;
  // A byte holds the line styles of two sides, one in each half. 0x11 gives both sides style 1, a
  // thin line, while 0x02 further down sets the left side alone.
  all.Borders[0] = 0x11;
  all.Borders[1] = 0x11;
  // Two colour indexes of seven bits share the value: 8 | 8 << 7 = 8 + 1024 = 1032, palette colour
  // 8 on both sides.
  all.BorderColors[0] = 8 | 8 << 7;
  all.BorderColors[1] = 8 | 8 << 7;
  left.Borders[0] = 0x02;
  left.BorderColors[0] = 10;  // red
  automatic.Borders[0] = 0x03;
  // Index 64 is the automatic colour: the line is still drawn, but no colour is declared for it.
  automatic.BorderColors[0] = 64;
  auto doc = OpenStyles({all, left, automatic});
  const struct {
    int XF;
    // Matching is by substring, and "border:" with its colon finds the shorthand alone, as the
    // declarations for single sides go on with a hyphen.
    std::vector<const char16_t*> Present, Absent;
  } cases[] = {
      {0, {u"border:solid 1px #000000;"}, {u"border-left", u"border-top"}},
      {1,
       {u"border-left-style:solid;", u"border-left-width:2px;", u"border-left-color:#ff0000;"},
       {u"border-right", u"border-top", u"border-bottom", u"border:"}},
      {2, {u"border-left-style:dashed;"}, {u"border-left-color", u"border:"}},
  };
  for (const auto& c : cases) {
    const String css = StyleOf(*doc, c.XF);
    for (const char16_t* d : c.Present) EXPECT_TRUE(Has(css, d)) << c.XF << ": " << qvx::StringToUtf8(css);
    for (const char16_t* d : c.Absent) EXPECT_FALSE(Has(css, d)) << c.XF << ": " << qvx::StringToUtf8(css);
  }
}

TEST(XLSStyles, FontsGiveSizeWeightUnderlineAndFamily)
{
  TXF xf;
  xf.Font = 6;
  auto doc = OpenStyles({xf});
  TCSSStyleSet set;
  doc->FontStyle(*doc->FontRecord(6), set);
  // The height of 200 twips is 10 points, or 13.33 pixels at 96 per inch, written as 13px. The
  // exact comparison also fixes the order of the declarations.
  EXPECT_EQ(set.AsString(),
            u"font-family:'Tahoma';font-size:13px;font-weight:bold;text-decoration:underline;");
  const String rule = doc->GetStyle();
  EXPECT_TRUE(Has(rule, u".sheettable .x0{")) << qvx::StringToUtf8(rule);
  EXPECT_TRUE(Has(rule, u"font-family:'Tahoma'")) << qvx::StringToUtf8(rule);
}

TEST(XLSStyles, AlignmentAndIndent)
{
  TXF centred, wrapped;
  // The low three bits give the horizontal place, 2 for centre, and the upper half the vertical
  // one, 1 for middle. The wrap bit 0x08 is clear, hence nowrap.
  centred.Align = 0x12;  // centre, middle
  // 0x0B is 8 + 3: the wrap bit and 3 for right. The upper half is 0, which is top.
  wrapped.Align = 0x0B;  // right, wrap, top
  wrapped.Font = 7;
  auto doc = OpenStyles({centred, wrapped});
  const String a = StyleOf(*doc, 0), b = StyleOf(*doc, 1);
  EXPECT_TRUE(Has(a, u"text-align:center;") && Has(a, u"vertical-align:middle;") && Has(a, u"white-space:nowrap;"))
      << qvx::StringToUtf8(a);
  EXPECT_TRUE(Has(b, u"text-align:right;") && Has(b, u"vertical-align:top;") && Has(b, u"white-space:pre-wrap;"))
      << qvx::StringToUtf8(b);
}

TEST(XLSStyles, WorkbookPaletteAndExtensionColours)
{
  TXF filled, extended;
  filled.Fill = 1 << 10;
  filled.FillColors = 8;
  extended.Fill = 1 << 9;
  // XFEXT for XF 1: an RGB fill colour and an indent.
  const Bytes props = W(4) + W(12) + W(2) + W(0) + Bytes{'\x12', '\x34', '\x56', '\0'} + W(18) + W(6) + W(2);
  // After the header come the XF index 1, a reserved word and the count of two properties. A
  // property's length includes its own four bytes of type and length: 4 + 8 = 12 for the colour
  // and 4 + 2 = 6 for the indent.
  const Bytes xfExt = Rec(0x087D, Bytes(14, '\0') + W(1) + W(0) + W(2) + props);
  const Bytes palette = Rec(0x0092, W(1) + Bytes{'\x10', '\x20', '\x30', '\0'});
  auto doc = OpenStyles({filled, extended}, palette + xfExt);
  // Palette indexes start at 8, so the workbook's single colour answers for 8. Index 9 is past it
  // and falls back to the default palette, and 64, the automatic colour, has no text.
  EXPECT_EQ(doc->PaletteColorText(8), u"#102030");
  EXPECT_EQ(doc->PaletteColorText(9), u"#ffffff");
  EXPECT_EQ(doc->PaletteColorText(64), u"");
  EXPECT_TRUE(Has(StyleOf(*doc, 0), u"background-color:#102030;"));
  const String ext = StyleOf(*doc, 1);
  EXPECT_TRUE(Has(ext, u"background-color:#123456;")) << qvx::StringToUtf8(ext);
  EXPECT_TRUE(Has(ext, u"padding-left:12px;")) << qvx::StringToUtf8(ext);
}

TEST(XLSStyles, AnXFWhoseParentIsItsChildEnds)
{
  // XF 2 and 3 name each other as parents; XF 0's parent is a plain XF 1.
  TXF a, b, c, d;
  a.Parent = 1;
  a.Font = 5;
  c.Parent = 3;
  d.Parent = 2;
  auto doc = OpenStyles({a, b, c, d});
  // The walk through the parents 2, 3, 2 has to stop, and the XF still gets its font size.
  EXPECT_TRUE(Has(StyleOf(*doc, 2), u"font-size:13px;"));
  // An ordinary chain in the same workbook has to work as before.
  EXPECT_TRUE(Has(StyleOf(*doc, 0), u"font-weight:bold;"));
}

}  // namespace
