// Nested content of PDF pages: forms, inline images, shadings and patterns,
// Type 3 glyphs, and their bounds against hostile files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Common/xBase64.h"
#include "Common/xUnicode.h"
#include "html/canvas/htDocumentConverter.h"
#include "import/pdf/htPDFProcessor.h"
#include "PDFTestFiles.h"
#include "PDFTestRun.h"

namespace html {
namespace {

// Builds a stream object around Data. Entries is bare key/value text, since the dictionary
// brackets are added here.
std::string StreamOf(const std::string& Entries, const std::string& Data)
{
  // /Length counts Data alone, not the line break put before endstream: "/F Do" gives /Length 5.
  // Taking it from size() keeps binary data with zero bytes whole.
  return "<< " + Entries + " /Length " + std::to_string(Data.size()) + " >>\nstream\n" + Data + "\nendstream";
}

// Adds the /Subtype that makes Do treat the stream as a form; extra entries such as /Matrix or
// /Resources come through Entries, which may be empty.
std::string FormStream(const std::string& Entries, const std::string& Data)
{
  return StreamOf("/Subtype /Form " + Entries, Data);
}

// The text of the first d attribute after From; empty when none.
String PathData(const String& Svg, std::size_t From = 0)
{
  // The leading space keeps an id=" attribute from matching. The searched text is four characters
  // long, so the path data starts at at + 4 and runs to the next quote.
  const std::size_t at = Svg.find(u" d=\"", From);
  if (at == String::npos) return {};
  return Svg.substr(at + 4, Svg.find(u'"', at + 4) - at - 4);
}

// The pictures of the output's data addresses, decoded.
std::vector<THtBitmapData> Pictures(const String& Svg)
{
  std::vector<THtBitmapData> out;
  const StringView prefix = u"base64,";
  // Each search restarts one character after the last hit, so pictures come back in document
  // order, and one drawn twice is returned twice.
  for (std::size_t at = Svg.find(prefix); at != String::npos; at = Svg.find(prefix, at + 1)) {
    const std::size_t start = at + prefix.size();
    const RawByteString bytes = qvx::DecodeBase64(qvx::StringToUtf8(Svg.substr(start, Svg.find(u'"', start) - start)));
    const TBytes data(bytes.begin(), bytes.end());
    THtBitmapData bitmap;
    IHtImageConverter& service = *THtDocumentConverter::ImageConverter();
    // The second byte tells the formats apart: a PNG signature has 'P' there, a JPEG has 0xD8. The
    // size test comes first so that short data is never indexed.
    const bool png = data.size() > 4 && data[1] == 'P';
    // EXPECT rather than ASSERT, because a function that returns a value can't use ASSERT. A
    // picture that fails to decode is still appended, so the caller's count and indices hold.
    EXPECT_TRUE(png ? service.DecodePNG(data, bitmap) : service.DecodeJPEG(data, bitmap));
    bitmap.Convertto32();
    out.push_back(std::move(bitmap));
  }
  return out;
}

// Within a JPEG's error of the expected colour, alpha included.
void ExpectNear(std::uint32_t Actual, std::uint32_t Expected, const std::string& What)
{
  // Compares blue, green, red and alpha in turn, each within 12. A red of 0x1A against 0x10 passes
  // (10 apart), 0x20 against 0x10 fails (16 apart).
  for (int shift = 0; shift < 32; shift += 8) {
    const int a = static_cast<int>(Actual >> shift & 0xFF), e = static_cast<int>(Expected >> shift & 0xFF);
    EXPECT_NEAR(a, e, 12) << What << ": " << std::hex << Actual << " against " << Expected;
  }
}

// ---------------------------------------------------------------- forms

// Form 5 fills a blue square of 10; ExtGState D darkens.
std::map<int, std::string> SquareForm(const std::string& Entries)
{
  // The form sets a colour and a line width without q and Q, so a caller can tell whether they
  // leak into the page. Object 10 holds the resources in which the page content's names are looked
  // up.
  return {{5, FormStream(Entries, "0 0 1 rg 3 w 0 0 10 10 re f")},
          {10, "<< /XObject << /F 5 0 R >> /ExtGState << /D << /BM /Darken >> /N << /BM /Normal >> >> >>"}};
}

TEST(PDFForm, UnderDarkenAFormIsNotDrawn)
{
  // The N run is the control: it shows that the form does draw, so the zero count under D comes
  // from the blend mode and not from a form that was never found.
  for (const char* mode : {"N", "D"}) {
    TRun run(SquareForm(""));
    run.Go(std::string("/") + mode + " gs /F Do");
    EXPECT_EQ(Count(run.Finished(), u"<path"), mode[0] == 'N' ? 1u : 0u) << mode;
  }
}

TEST(PDFForm, TheFormsMatrixMovesItsDrawing)
{
  // The form's square at 0 0, moved 100 to the right, must give the same path as a square drawn
  // straight at 100 0. Only path data is compared, since the one is blue and the other black.
  TRun form(SquareForm("/Matrix [1 0 0 1 100 0]"));
  form.Go("/F Do", PageMatrix());
  TRun direct;
  direct.Go("100 0 10 10 re f", PageMatrix());
  const String moved = PathData(form.Finished());
  // Guards the comparison below, which two empty strings would pass.
  EXPECT_FALSE(moved.empty());
  EXPECT_EQ(moved, PathData(direct.Finished()));
}

TEST(PDFForm, TheFormsColourAndLineWidthStayInside)
{
  TRun run(SquareForm(""));
  // After the form the page both fills and strokes, so a leaked blue fill or a leaked width of 3
  // would show in the state and in the output.
  run.Go("/F Do 0 0 5 5 re f 0 0 5 5 re S");
  EXPECT_EQ(run.State().FillColor, 0xFF000000u);
  EXPECT_EQ(run.State().LineWidth, 1.0);
  const String svg = run.Finished();
  EXPECT_EQ(Count(svg, u"fill=\"#0000ff\""), 1u) << "only the form's square is blue";
  EXPECT_EQ(Count(svg, u"fill=\"#000000\""), 1u);
}

// ---------------------------------------------------------------- inline images

TEST(PDFInlineImage, AGreyImageOfFourBytesIsDrawnAndTheNextOperatorRuns)
{
  TRun run;
  // Two by two samples of 8 bits make exactly the four bytes after ID. None of them is zero, so
  // the plain literal isn't cut short.
  run.Go(std::string("q 2 0 0 2 0 0 cm BI /W 2 /H 2 /CS /G /BPC 8 ID \x10\x50\x90\xd0\nEI Q 1 0 0 rg 0 0 5 5 re f"));
  const String svg = run.Finished();
  ASSERT_EQ(Count(svg, u"<image"), 1u) << qvx::StringToUtf8(svg);
  // Picture rows run downwards while the unit square's y runs upwards, hence the height of -2 with
  // an offset of 2: the picture's top edge (0) lands at y 2, its bottom edge (1) at y 0.
  EXPECT_NE(svg.find(u"transform=\"matrix(2,0,0,-2,0,2)\""), String::npos) << "the unit square under the CTM";
  EXPECT_NE(svg.find(u"fill=\"#ff0000\""), String::npos) << "the fill after EI runs";
  const std::vector<THtBitmapData> pictures = Pictures(svg);
  ASSERT_EQ(pictures.size(), 1u);
  THtBitmapData picture = pictures[0];
  ASSERT_EQ(picture.Width(), 2);
  ASSERT_EQ(picture.Height(), 2);
  const std::uint32_t grey[] = {0x10, 0x50, 0x90, 0xd0};
  // Samples are stored row by row, so sample 2 is pixel (0, 1). Multiplying by 0x010101 repeats a
  // grey in all three channels: 0x50 becomes 0x505050.
  for (int i = 0; i < 4; ++i)
    ExpectNear(picture.GetPixel(i % 2, i / 2), 0xFF000000u | grey[i] * 0x010101u, "pixel " + std::to_string(i));
}

TEST(PDFInlineImage, AbbreviationsFiltersAndStencilsByTable)
{
  // In the stencil row the leading bits of 0x0f are 0, and a 0 bit paints, so the first pixel
  // takes the green fill. In the two indexed rows sample 1 picks the second palette entry: green
  // from the named CS0, red from the palette written in the image itself.
  const struct {
    const char* Content;
    std::uint32_t First;  // the first pixel, ARGB
  } cases[] = {
      {"BI /W 1 /H 1 /CS /RGB /BPC 8 /F /A85 ID rr<$~>\nEI", 0xFFFF0000u},
      {"BI /W 1 /H 1 /CS /RGB /BPC 8 /F [/A85] /DP [null] ID\r\n!!*$~>\rEI ", 0xFF0000FFu},
      {"0 1 0 rg BI /W 8 /H 1 /IM true ID \x0f\nEI", 0xFF00FF00u},
      {"BI /W 1 /H 1 /CS /CS0 /BPC 8 ID \x01\nEI", 0xFF00FF00u},
      {"BI /W 1 /H 1 /CS [/I /RGB 1 <00ff00ff0000>] /BPC 8 ID \x01\nEI", 0xFFFF0000u},
  };
  for (const auto& c : cases) {
    // A new run for each case keeps the fill colour set in the stencil case out of the others.
    TRun run("<< /ColorSpace << /CS0 [/Indexed /DeviceRGB 1 <ff000000ff00>] >> >>");
    run.Go(c.Content);
    const std::vector<THtBitmapData> pictures = Pictures(run.Finished());
    ASSERT_EQ(pictures.size(), 1u) << c.Content;
    THtBitmapData picture = pictures[0];
    ExpectNear(picture.GetPixel(0, 0), c.First, c.Content);
  }
}

// A JPEG whose comment holds " EI ": only an EI after a line break ends the data.
TEST(PDFInlineImage, DCTDataHoldingEIIsCutAtTheEIAfterALineBreak)
{
  THtBitmapData bitmap(4, 2, 24);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) bitmap.SetPixel(x, y, 0x3366CCu);
  TBytes encoded;
  ASSERT_TRUE(THtDocumentConverter::ImageConverter()->EncodeJPEG(bitmap, encoded));
  std::string jpeg(encoded.begin(), encoded.end());
  // Offset 2 is just after the JPEG's two-byte start marker. The comment segment's length of 8
  // counts its own two bytes and the six of " EI EI". The explicit 10 is needed because the length
  // field holds a zero byte, which would end a C string.
  jpeg.insert(2, std::string("\xff\xfe\x00\x08 EI EI", 10));
  TRun run;
  run.Go("BI /W 4 /H 2 /CS /RGB /BPC 8 /F /DCT ID " + jpeg + "\nEI 1 0 0 rg 0 0 5 5 re f");
  const String svg = run.Finished();
  const std::size_t at = svg.find(u"base64,") + 7;
  // Compares the bytes themselves rather than pixels: a cut at either EI inside the comment would
  // leave the data short, and a re-encoded picture would differ.
  EXPECT_EQ(qvx::DecodeBase64(qvx::StringToUtf8(svg.substr(at, svg.find(u'"', at) - at))), jpeg)
      << "the stream's JPEG shows as it is";
  EXPECT_NE(svg.find(u"fill=\"#ff0000\""), String::npos);
}

TEST(PDFInlineImage, HostileInlineImagesAreBounded)
{
  // Without ID the rest is read as the image's keys and nothing is drawn.
  TRun open;
  // The fill at the end is swallowed with the keys, so not even a path may appear.
  open.Go("BI /W 2 /H 2 /CS /G 1 0 0 rg 0 0 5 5 re f ]");
  EXPECT_EQ(Count(open.Finished(), u"<"), 0u);
  // 2,000 pictures of 64 × 64 grey samples: each is paid by its 4,096 data
  // bytes, so the page's operators end them about a thousand in.
  const std::string samples(64 * 64, '\x80');
  std::string many;
  for (int i = 0; i < 2000; ++i) many += "BI /W 64 /H 64 /CS /G /BPC 8 ID " + samples + "\nEI ";
  TRun run;
  run.Go(many);
  const std::size_t drawn = Count(run.Finished(), u"<image");
  // The lower bound catches a picture being charged much more than its bytes, the upper one a
  // picture being charged less.
  EXPECT_GT(drawn, 500u);
  EXPECT_LE(drawn, static_cast<std::size_t>(TPDFCost::kBaseOperators / (64 * 64)));
  // Data running to the end of the content: no EI after a line break.
  TRun endless;
  // This EI follows a space, so it counts as data, and the red fill behind it must not run.
  endless.Go("BI /W 2 /H 2 /CS /G /BPC 8 ID \x10\x50 EI 1 0 0 rg 0 0 5 5 re f");
  EXPECT_EQ(Count(endless.Finished(), u"#ff0000"), 0u);
}

// ---------------------------------------------------------------- shadings and patterns

const char* const kRedToBlue =
    "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 10 0] /Function << /FunctionType 2 /Domain [0 1]"
    " /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>";

TEST(PDFShading, AShadingPatternFillIsOneGradientAndOnePathReferringToIt)
{
  TRun run(std::string("<< /Pattern << /P << /PatternType 2 /Shading ") + kRedToBlue + " >> >> >>");
  run.Go("/Pattern cs /P scn 0 0 10 10 re f");
  const String svg = run.Finished();
  EXPECT_EQ(Count(svg, u"<linearGradient"), 1u);
  // Coords run from (0, 0) to (10, 0), which comes out as the unit direction x2 1, y2 0.
  EXPECT_NE(svg.find(u"<linearGradient id=\"grad0\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"0\">"), String::npos);
  EXPECT_EQ(Count(svg, u"<path"), 1u);
  // The closing quote is part of the searched text, so the path must be the rectangle and nothing
  // more.
  EXPECT_NE(svg.find(u"fill=\"url(#grad0)\" d=\"" + InPixels([](THtCustomPath& p) { p.AddRectangle(0, 0, 10, 10); }, {}) + u"\""),
            String::npos)
      << qvx::StringToUtf8(svg);
}

TEST(PDFShading, ShFillsTheClipPathWithTheGradientsEndColours)
{
  TRun run(std::string("<< /Shading << /S ") + kRedToBlue + " >> >>");
  // W n leaves the rectangle as the clip without painting it. The sh operator has no path of its
  // own, so the clip is the area it fills.
  run.Go("2 2 6 6 re W n /S sh", PageMatrix());
  const String svg = run.Finished();
  EXPECT_NE(svg.find(u"<stop offset=\"0%\" stop-color=\"#ff0000\"/><stop offset=\"100%\" stop-color=\"#0000ff\"/>"),
            String::npos)
      << qvx::StringToUtf8(svg);
  const String clip = InPixels([](THtCustomPath& p) { p.AddRectangle(2, 2, 6, 6); }, PageMatrix());
  EXPECT_NE(svg.find(u"fill=\"url(#grad0)\" d=\"" + clip), String::npos);
}

// End colours by function kind and direction by Coords (a radial shading is
// a linear gradient too).
TEST(PDFShading, EndColoursAndDirectionByTable)
{
  // Each function is named after its start colour: red runs to green, green runs to blue. Stitched
  // together they run from red to blue, and the green in the middle doesn't appear among the
  // expected stops.
  const std::string red = "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 1 0] /N 1 >>";
  const std::string green = "<< /FunctionType 2 /Domain [0 1] /C0 [0 1 0] /C1 [0 0 1] /N 1 >>";
  const struct {
    std::string Shading;
    const char16_t* Expected;  // the gradient's text from x2 on; null: none
  } cases[] = {
      {"/ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 0 5] /Function " + red,
       u"x2=\"0\" y2=\"1\"> <stop offset=\"0%\" stop-color=\"#ff0000\"/><stop offset=\"100%\" stop-color=\"#00ff00\"/>"},
      {"/ShadingType 3 /ColorSpace /DeviceRGB /Coords [0 0 0 4 4 9] /Function " + red, u"x2=\"0\" y2=\"1\">"},
      {"/ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 5 0] /Function << /FunctionType 3 /Domain [0 1] /Bounds [0.5]"
       " /Encode [0 1 0 1] /Functions [" + red + " " + green + "] >>",
       u"stop-color=\"#ff0000\"/><stop offset=\"100%\" stop-color=\"#0000ff\"/>"},
      {"/ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 5 0] /Function 7 0 R",
       u"stop-color=\"#102030\"/><stop offset=\"100%\" stop-color=\"#405060\"/>"},
      {"/ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 5 0] /Function << /FunctionType 2 /C0 [0] /C1 [1] >>",
       u"stop-color=\"#000000\"/><stop offset=\"100%\" stop-color=\"#ffffff\"/>"},
      {"/ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 5 0] /Function 8 0 R", u"stop-color=\"#00000000\"/>"},
      {"/ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 5 0]", nullptr},
      {"/ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0] /Function " + red, nullptr},
  };
  for (const auto& c : cases) {
    // Object 7 is a sampled function with two RGB samples, so its ends are the samples themselves,
    // #102030 and #405060. Object 8 is a PostScript calculator function, for which the table
    // expects a fully transparent stop.
    TRun run({{7, StreamOf("/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [2] /BitsPerSample 8",
                           "\x10\x20\x30\x40\x50\x60")},
              {8, StreamOf("/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1]", "{dup dup}")},
              {10, "<< /Shading << /S << " + c.Shading + " >> >> >>"}});
    run.Go("0 0 9 9 re W n /S sh");
    const String svg = run.Finished();
    // Without a function, or with fewer than four coordinates, there is no gradient. The path must
    // be missing too, or the clip area would be painted in some other way.
    if (!c.Expected) {
      EXPECT_EQ(Count(svg, u"Gradient"), 0u) << c.Shading;
      EXPECT_EQ(Count(svg, u"<path"), 0u) << c.Shading;
      continue;
    }
    EXPECT_NE(svg.find(c.Expected), String::npos) << c.Shading << "\n" << qvx::StringToUtf8(svg);
  }
}

TEST(PDFShading, OverprintedWhiteEndsAreTransparent)
{
  TRun run("<< /ExtGState << /O << /op true >> >> /Shading << /S << /ShadingType 2 /ColorSpace /DeviceGray"
           " /Coords [0 0 5 0] /Function << /FunctionType 2 /C0 [1] /C1 [0] >> >> >> >>");
  run.Go("/O gs 0 0 9 9 re W n /S sh");
  // The colour is written as RRGGBBAA, so the trailing 00 makes the white end transparent. The
  // black end keeps its six digits and stays opaque.
  EXPECT_NE(run.Finished().find(u"stop-color=\"#ffffff00\"/><stop offset=\"100%\" stop-color=\"#000000\"/>"), String::npos);
}

TEST(PDFPattern, ATilingPatternDrawsItsContentOnceAtItsMatrix)
{
  TRun run({{5, StreamOf("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 5 5] /XStep 5 /YStep 5"
                         " /Matrix [1 0 0 1 50 0] /Resources << >>", "0 1 0 rg 0 0 5 5 re f")},
            {10, "<< /Pattern << /P 5 0 R >> >>"}});
  // Cells of 5 would repeat 200 × 200 = 40,000 times over this area, yet one path is expected,
  // moved by the pattern's /Matrix from x 0 to x 50.
  run.Go("/Pattern cs /P scn 0 0 1000 1000 re f");
  // The pattern's content sets a plain green with rg. If that stayed in the state, the page's next
  // fill would no longer use the pattern.
  EXPECT_EQ(run.State().FillSpaceKind, skPattern) << "the pattern's state is restored";
  EXPECT_NE(run.State().Pattern, nullptr);
  EXPECT_FALSE(run.Processor->InPattern);
  const String svg = run.Finished();
  EXPECT_EQ(Count(svg, u"clip"), 0u);
  EXPECT_EQ(Count(svg, u"<path"), 1u);
  EXPECT_NE(svg.find(u"fill=\"#00ff00\" d=\"" + InPixels([](THtCustomPath& p) { p.AddRectangle(50, 0, 5, 5); }, {}) + u"\""),
            String::npos)
      << qvx::StringToUtf8(svg);
}

// ---------------------------------------------------------------- Type 3 glyphs

// Font T: codes a and b draw squares of half the glyph space and declare 600.
std::map<int, std::string> Type3Font(const std::string& GlyphA = "600 0 d0 0 0 500 500 re f")
{
  // Differences starts at code 97, so a is 97 and b is 98. The font matrix scales by 0.001: a
  // 500-unit square is 5 wide at size 10, before the text matrix. GlyphA replaces the content of a
  // only.
  return {{5, "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 1000 1000]"
              " /CharProcs << /a 6 0 R /b 7 0 R >> /Encoding << /Type /Encoding /Differences [97 /a /b] >>"
              " /FirstChar 97 /LastChar 98 /Widths [600 600] >>"},
          {6, Stream(GlyphA)},
          {7, Stream("600 0 d0 0 0 500 500 re f")},
          {10, "<< /Font << /T 5 0 R >> >>"}};
}

TEST(PDFType3, D0AdvancesByTheWidthTimesFontMatrixSizeAndTextMatrix)
{
  TRun run(Type3Font());
  run.Go("BT /T 10 Tf 2 0 0 2 100 100 Tm (a) Tj ET");
  // 600 × 2 (the text matrix's a) × 0.001 × 10.
  EXPECT_FLOAT_EQ(run.State().TextMatrix.a31(), 112);
  EXPECT_FLOAT_EQ(run.State().TextMatrix.a32(), 100);
}

TEST(PDFType3, TwoGlyphsOfAStringStandSideBySide)
{
  TRun run(Type3Font());
  run.Go("BT /T 10 Tf 2 0 0 2 100 100 Tm (ab) Tj ET");
  const String svg = run.Finished();
  EXPECT_EQ(Count(run.Output.TextLayer.ToString(), u"<text"), 0u) << "no text element";
  // Each square is 500 × 0.001 × 10 × 2 = 10 wide, and the second starts 12 to the right of the
  // first, the advance of 600 units.
  for (const float left : {100.0f, 112.0f})
    EXPECT_NE(svg.find(InPixels([left](THtCustomPath& p) { p.AddRectangle(left, 100, 10, 10); }, {})), String::npos)
        << left << ": " << qvx::StringToUtf8(svg);
}

TEST(PDFType3, InTextOnlyModeGlyphsDrawNothing)
{
  TRun textOnly(Type3Font());
  textOnly.Output.Images = false;
  // The processor is made by hand here because TextOnly has to be set after it is made and before
  // it runs. Content is filled first, since the constructor takes it.
  textOnly.Content = "BT /T 10 Tf 100 100 Td (ab) Tj ET";
  textOnly.Processor = std::make_unique<TPDFProcessor>(textOnly.Content, textOnly.Output, textOnly.FileResources);
  textOnly.Processor->TextOnly = true;
  textOnly.Processor->Run({});
  EXPECT_TRUE(textOnly.Output.PlainText.empty());
  EXPECT_EQ(Count(textOnly.Finished(), u"<"), 0u);
}

TEST(PDFType3, AGlyphShowingItsOwnFontRunsOnce)
{
  // The glyph shows three more of itself before drawing its square. One path in all means that the
  // inner glyphs draw nothing while the outer one still finishes; a single level of nesting would
  // already give four.
  TRun run(Type3Font("600 0 d0 BT /T 10 Tf (aaa) Tj ET 0 0 500 500 re f"));
  run.Go("BT /T 10 Tf (a) Tj ET");
  EXPECT_EQ(Count(run.Finished(), u"<path"), 1u);
}

// Font B, a bitmap font: code a draws a 30 × 40 stencil, an inline image,
// in the fill colour.
std::map<int, std::string> BitmapFont()
{
  std::string mask;
  // A row of 30 one-bit samples is padded to 4 bytes, so the mask holds 160 bytes. The first bit
  // of row 0 is 0 and therefore painted, which lets a test read the fill colour at pixel (0, 0).
  // No byte is a line break, so the data can't end early.
  for (int row = 0; row < 40; ++row) mask += row % 2 ? std::string("\xf0\x0f\xf0\x0c", 4) : std::string(4, '\x0f');
  // With an identity font matrix and size 1, glyph units are text units: each glyph advances by
  // 30. The d1 operator declares a glyph without colours of its own, so the stencil takes the
  // text's fill colour.
  return {{5, "<< /Type /Font /Subtype /Type3 /FontMatrix [1 0 0 1 0 0] /FontBBox [0 0 30 40]"
              " /CharProcs << /a 6 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >>"
              " /FirstChar 97 /LastChar 97 /Widths [30] >>"},
          {6, Stream("30 0 0 0 30 40 d1 q 30 0 0 40 0 0 cm BI /W 30 /H 40 /IM true ID " + mask + "\nEI Q")},
          {10, "<< /Font << /B 5 0 R >> >>"}};
}

// 80 × 60 glyphs of a bitmap font, then a blue square: each glyph's picture
// is decoded once and paid by its bytes, so the page draws everything.
TEST(PDFType3, APageOfBitmapGlyphsIsDrawnWhole)
{
  std::string content = "BT /B 1 Tf ";
  // The lines stand 40 apart, the height of a glyph, from y 2400 down to 40. Each one sets Tm
  // anew, so it starts at x 0 again.
  for (int line = 0; line < 60; ++line)
    content += "1 0 0 1 0 " + std::to_string(2400 - 40 * line) + " Tm (" + std::string(80, 'a') + ") Tj ";
  content += "ET 0 0 1 rg 0 0 5 5 re f";
  TRun run(BitmapFont());
  run.Go(content);
  EXPECT_GE(run.Output.OperatorBudget, 0);
  const String svg = run.Finished();
  EXPECT_EQ(Count(svg, u"<image"), 4800u);
  EXPECT_NE(svg.find(u"fill=\"#0000ff\""), String::npos);
  EXPECT_EQ(run.Output.ImageCacheInUse().InlineCount(), 1u) << "one glyph, one colour";
}

TEST(PDFType3, AGlyphsPictureIsDecodedOncePerFillColour)
{
  TRun run(BitmapFont());
  // The last glyph returns to red after green, so the count of two also shows that the earlier red
  // picture is found again and not replaced by the green one.
  run.Go("BT /B 1 Tf 1 0 0 rg (aaa) Tj 0 1 0 rg (aaa) Tj 1 0 0 rg (a) Tj ET");
  EXPECT_EQ(run.Output.ImageCacheInUse().InlineCount(), 2u);
  const std::vector<THtBitmapData> pictures = Pictures(run.Finished());
  // Pictures decodes each use in the output, so all seven glyphs appear here although only two
  // pictures were cached.
  ASSERT_EQ(pictures.size(), 7u);
  const std::uint32_t expected[] = {0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFF00FF00u,
                                    0xFF00FF00u, 0xFF00FF00u, 0xFFFF0000u};
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    THtBitmapData picture = pictures[i];
    ExpectNear(picture.GetPixel(0, 0), expected[i], "glyph " + std::to_string(i));
  }
}

// ---------------------------------------------------------------- nesting bounds

TEST(PDFNesting, PatternsAndFormsDrawingThemselvesStopAtTheirBound)
{
  // Pattern 5 fills with itself; form 6 draws itself through a pattern 7 that draws form 6.
  TRun run({{5, StreamOf("/PatternType 1 /Resources << /Pattern << /P 5 0 R >> >>",
                         "0 0 1 rg 0 0 1 1 re f /Pattern cs /P scn 0 0 1 1 re f")},
            {6, FormStream("/Resources << /Pattern << /Q 7 0 R >> >>", "/Pattern cs /Q scn 0 0 1 1 re f 1 0 0 rg 0 0 1 1 re f")},
            {7, StreamOf("/PatternType 1 /Resources << /XObject << /F 6 0 R >> >>", "/F Do")},
            {10, "<< /Pattern << /P 5 0 R >> /XObject << /F 6 0 R >> >>"}});
  // Both cycles run on one page, so the form is reached only if stopping the pattern doesn't end
  // the page.
  run.Go("/Pattern cs /P scn 0 0 1 1 re f /F Do");
  const String svg = run.Finished();
  // Only the presence of the colours is checked, since the depth of the bound isn't part of this
  // test. The red fill stands after the recursive one in form 6, so it shows that the form goes on
  // once the recursion stops.
  EXPECT_NE(svg.find(u"#0000ff"), String::npos);
  EXPECT_NE(svg.find(u"#ff0000"), String::npos);
}

TEST(PDFNesting, FormsDrawingFormsAHundredTimesOnSixLevelsStopAtTheBudget)
{
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += "/F Do ";
  std::map<int, std::string> objects = {{10, "<< /XObject << /F 20 0 R >> >>"}};
  // Objects 20 to 25 each draw the next one a hundred times and 26 is the square at the bottom, so
  // unbounded drawing would reach 100^6 = 10^12 squares. No form draws itself, so a check for
  // recursion alone wouldn't stop this.
  for (int level = 0; level < 6; ++level)
    objects[20 + level] = FormStream("/Resources << /XObject << /F " + std::to_string(21 + level) + " 0 R >> >>", hundred);
  objects[26] = FormStream("", "0 0 1 1 re f");
  TRun run(objects);
  run.Go("/F Do 1 0 0 rg 0 0 5 5 re f");
  // A negative budget marks a page that ran out, unlike one that finished with operators to spare.
  EXPECT_LT(run.Output.OperatorBudget, 0) << "the budget ends the page";
  EXPECT_EQ(run.Finished().find(u"#ff0000"), String::npos) << "what follows is not drawn";
}

// The fixture the sample message attaches: each piece on its page.
TEST(PDFNestedFixture, TheDrawingsFileHoldsEachPieceOnItsPage)
{
  std::ifstream file(std::filesystem::path(QVX_FIXTURES) / "pdf" / "import" / "forms.pdf", std::ios::binary);
  ASSERT_TRUE(file);
  qvx::TMemoryStream stream(RawByteString(std::istreambuf_iterator<char>(file), {}));
  TPDFDocument doc;
  doc.LoadFromStream(stream);
  ASSERT_EQ(doc.PageCount(), 2);
  const String first = doc.GetPage(0).GetHTML();
  // These are literal pieces of the output, down to the double space after <path, so a change in
  // number format or attribute order in the writer fails here too.
  for (const char16_t* part : {u"<path  fill=\"#009900\" d=\"M26.67 106.67h80 v-80 h-80 z \"/>",
                               u"<image x=\"160\" y=\"26.67\" style=\"width:80px;height:80px\"",
                               u"stop-color=\"#ff0000\"/><stop offset=\"100%\" stop-color=\"#0000ff\"/>",
                               u"fill=\"url(#grad0)\" d=\"M266.67 106.67h106.6667 v-80 h-106.6667 z \"",
                               u"fill=\"#cc00cc\" d=\"M26.67 213.33h21.3333 v-21.3333 h-21.3333 z  M53.33 213.33"})
    EXPECT_NE(first.find(part), String::npos) << qvx::StringToUtf8(part);
  EXPECT_EQ(Count(first, u"<text"), 0u) << "Type 3 glyphs are drawn, not written as text";
  // The same square as on the first page, 200 pixels further right (26.67 to 226.67) and 133.33
  // lower (106.67 to 240).
  EXPECT_NE(doc.GetPage(1).GetHTML().find(u"<path  fill=\"#009900\" d=\"M226.67 240h80 v-80 h-80 z \"/>"), String::npos)
      << "the second page draws the form moved";
}

}  // namespace
}  // namespace html
