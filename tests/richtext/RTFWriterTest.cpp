/*
 * Checks the routines that write RTF: the tables of fonts, colours and styles, the escaping of
 * text, the choice and layout of picture data, and last the cost of long input. Most checks
 * compare exact output, so a change of keyword order or of one space shows up here. The picture
 * tests share a fixture that registers an image converter before a test and removes it afterwards,
 * because the PNG and JPEG conversions depend on it. Near the end a whole document is put together
 * from the same routines and read back with TRVRTFReader, which shows that the pieces agree with
 * each other.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "Common/xStreams.h"
#include "html/image/htImage.h"
#include "richtext/RVGrConvert.h"
#include "richtext/RVRTF.h"
#include "richtext/RVRTFSave.h"
#include "richtext/RVTextSave.h"
#include "richtext/RVUni.h"
#include "support/Linearity.h"

using namespace richtext;

namespace {

// ---- tables ----

TEST(RTFWriterTables, FontsDifferingInLetterCaseAreOneEntryPerCharset)
{
  TRVStyle style;
  TFontInfo a, b, c;
  a.FontName = u"Times New Roman";
  b.FontName = u"TIMES new ROMAN";
  c.FontName = u"times new roman";
  // The names of the three fonts differ just in letter case, so the charset alone earns this one a
  // second entry. The entry for the first two keeps the spelling that was added first.
  c.Charset = 204;
  TRVRTFTables t;
  EXPECT_EQ(t.AddFontFromStyle(a), 0);
  EXPECT_EQ(t.AddFontFromStyle(b), 0);
  EXPECT_EQ(t.AddFontFromStyle(c), 1);
  ASSERT_EQ(t.FontTable().Count(), 2);
  EXPECT_EQ(t.FontTable().Get(0).FontName, u"Times New Roman");
  EXPECT_EQ(t.GetFontStyleIndex(b), 0);
  // The lookup goes by name and charset together: charset 204 leads to entry 1 although entry 0
  // has the same name when case is ignored.
  EXPECT_EQ(t.GetFontIndex({u"TIMES NEW ROMAN", 10, 0, 204, clWindowText}), 1);
  EXPECT_EQ(t.GetFontIndex({u"Arial", 10, 0, 1, clWindowText}), -1);
  // A capital I with a dot folds to two characters, not to "i".
  EXPECT_EQ(t.FontTable().Find(u"TİMES NEW ROMAN", 1), -1);
  EXPECT_EQ(TRVRTFFontTable().Find(u"x", 1), -1);
}

TEST(RTFWriterTables, PutReplacesAnEntryAndFindFollows)
{
  TRVRTFFontTable t;
  t.AddUnique(u"Arial", 1);
  t.AddUnique(u"Courier", 1);
  // Replacing Courier has to drop its old key from the lookup as well as add the new one.
  // Otherwise Find would still answer 1 for Courier, and the AddUnique below would return that
  // instead of appending entry 2.
  t.Put(1, {u"Verdana", 0});
  EXPECT_EQ(t.Find(u"courier", 1), -1);
  EXPECT_EQ(t.Find(u"VERDANA", 0), 1);
  EXPECT_EQ(t.AddUnique(u"Verdana", 0), 1);
  EXPECT_EQ(t.AddUnique(u"Courier", 1), 2);
  // Clear must empty the lookup together with the list, or Arial would still be found at a
  // position that no longer exists.
  t.Clear();
  EXPECT_EQ(t.Count(), 0);
  EXPECT_EQ(t.Find(u"Arial", 1), -1);
}

TEST(RTFWriterTables, ColoursAreUniqueAndNumberedByPosition)
{
  TRVRTFTables t;
  t.AddColor(clWindowText);
  t.AddColor(0x0000FF);
  t.AddColor(0x00FF00);
  // The repeated colour adds nothing: the table stays at three entries and this one keeps index 1,
  // the number that \cf uses.
  t.AddColor(0x0000FF);
  EXPECT_EQ(t.Colors().size(), 3u);
  EXPECT_EQ(t.GetColorIndex(0x0000FF), 1);
  EXPECT_EQ(t.GetColorIndex(0x00FF00), 2);
  EXPECT_EQ(t.GetColorIndex(0xFF0000), -1);
  t.ClearColors();
  EXPECT_EQ(t.GetColorIndex(0x0000FF), -1);
}

TEST(RTFWriterTables, LinkedCharacterStyleAnswersTheSecondEntry)
{
  TRVRTFTables t;
  EXPECT_EQ(t.GetStyleSheetIndex(7, false), -1);
  // The positions become 5 at 0, 7 at 1 and 2, and 9 at 3. Two neighbouring entries with the same
  // number stand for a style and its linked character style, and the second argument of
  // GetStyleSheetIndex asks for the latter.
  for (int no : {5, 7, 7, 9}) t.AddStyleSheetMap(no);
  EXPECT_EQ(t.GetStyleSheetIndex(7, false), 1);
  EXPECT_EQ(t.GetStyleSheetIndex(7, true), 2);
  EXPECT_EQ(t.GetStyleSheetIndex(5, true), 0);  // no linked entry follows
  // Looking for a linked entry means looking one position further, which for the last entry would
  // be past the end of the map. The answer falls back to the entry itself.
  EXPECT_EQ(t.GetStyleSheetIndex(9, true), 3);  // the last entry
  EXPECT_EQ(t.GetStyleSheetIndex(8, false), -1);
  t.ClearStyleSheetMap();
  EXPECT_EQ(t.GetStyleSheetIndex(5, false), -1);
}

TEST(RTFWriterTables, AddFontFromStyleExTakesTheValidProperties)
{
  TFontInfo s;
  s.FontName = u"Georgia";
  s.Charset = 161;
  struct Case {
    bool name, charset, addDefault;
    int index;
    const char16_t* font;
    int fontCharset;
  };
  // A property not marked valid is replaced by its default, Arial for the name and 1 for the
  // charset. With neither valid, addDefault decides between adding Arial with charset 1 and adding
  // nothing, which returns -1.
  for (const Case& c : {Case{false, false, false, -1, nullptr, 0}, Case{false, false, true, 0, u"Arial", 1},
                        Case{true, false, false, 0, u"Georgia", 1}, Case{false, true, false, 0, u"Arial", 161},
                        Case{true, true, false, 0, u"Georgia", 161}}) {
    TRVRTFTables t;
    TRVFontInfoProperties valid;
    valid[rvfiFontName] = c.name;
    valid[rvfiCharset] = c.charset;
    EXPECT_EQ(t.AddFontFromStyleEx(s, valid, c.addDefault), c.index);
    if (c.index < 0) {
      EXPECT_EQ(t.FontTable().Count(), 0);
      continue;
    }
    EXPECT_EQ(t.FontTable().Get(0).FontName, c.font);
    EXPECT_EQ(t.FontTable().Get(0).Charset, c.fontCharset);
  }
}

// ---- bookmark names ----

TEST(RTFWriterText, BookmarkNamesKeepLettersAndDigitsOfAnyScript)
{
  struct Case {
    String name, expected;
  };
  const String sixty(60, u'a');
  // A letter outside the basic plane as units 43 and 44 is left out whole.
  const String pairAtEnd = String(42, u'b') + u"\U00020000";
  // Names are cut to 43 UTF-16 units, so sixty letters become 43. The pair case has 42 letters and
  // then a two-unit letter: cutting at 43 would leave half a surrogate pair, so the result stops
  // at 42. A space, dot, hyphen or exclamation mark turns into one underscore.
  for (const Case& c : {Case{u"Chapter 1.2 intro-text", u"Chapter_1_2_intro_text"}, Case{u"Глава 5", u"Глава_5"},
                        Case{u"第3章 概要", u"第3章_概要"}, Case{u"", u""}, Case{sixty, String(43, u'a')},
                        Case{pairAtEnd, String(42, u'b')}, Case{u"a\U00020000!", u"a\U00020000_"}})
    EXPECT_EQ(MakeRTFBookmarkName(c.name), c.expected);
}

// ---- text ----

TEST(RTFWriterText, AnsiEscapes)
{
  struct Case {
    std::string text;
    bool raw, nbspAsTilde, hexSpecial, escapeQuotes;
    std::string expected;
  };
  // Braces and backslashes get a backslash, or the \'xx form when hexSpecial is set, and raw
  // leaves them alone. escapeQuotes puts two backslashes before a quote: the RTF reader turns them
  // into one, which then escapes the quote inside a field instruction. Bytes from 0x80 up and the
  // tab are written in hex, while 0x7F passes unchanged.
  for (const Case& c : {
           Case{"a{b}\\c", false, false, false, false, "a\\{b\\}\\\\c"},
           Case{"a{b}\\c", false, false, true, false, "a\\'7bb\\'7d\\'5cc"},
           Case{"a{b}\\c", true, false, false, false, "a{b}\\c"},
           Case{"say \"x\"", false, false, false, true, "say \\\\\"x\\\\\""},
           Case{"say \"x\"", false, false, false, false, "say \"x\""},
           Case{"\t\x7F\xE9\xA0", false, false, false, false, "\\'09\x7F\\'e9\\'a0"},
           Case{"\xA0", false, true, false, false, "\\~"},
       })
    EXPECT_EQ(AnsiToRTFString(c.text, c.raw, c.nbspAsTilde, c.hexSpecial, c.escapeQuotes), c.expected) << c.text;
}

TEST(RTFWriterText, UnicodeEscapesAndFallbacks)
{
  struct Case {
    String text;
    TRVCodePage codePage;
    bool duplicate, force, raw, hexSpecial;
    std::string expected;
  };
  for (const Case& c : {
           Case{u"é", 1252, false, true, false, false, "\\uc1\\u233 \\'e9\\uc0"},
           Case{u"é", 1252, true, false, false, false, "\\u233 \\'e9"},
           Case{u"é", 1252, false, false, false, false, "\\u233 "},
           // The fallback of 本 ends in "{", escaped like any brace.
           Case{u"日本a", 932, true, false, false, false, "\\uc2\\u26085 \\'93\\'fa\\u26412 \\'96\\{a\\uc1"},
           Case{u"a日é", 932, false, true, false, false, "a\\uc2\\u26085 \\'93\\'fa\\uc1\\u233 ?\\uc0"},
           Case{u"\u2014\u00A0", 1252, false, false, false, false, "\\emdash \\~"},
           Case{u"\u2014\u00A0", 1252, false, false, true, false, "\\u8212 \\u160 "},
           Case{
               u"\u00AD\u2002\u2003\u2005\u200C\u200D\u2013\u2018\u2019\u201C\u201D\u2022", 1252, false, false, false,
               false,
               "\\-{\\enspace }{\\emspace }{\\qmspace }\\zwnj \\zwj \\endash \\lquote \\rquote \\ldblquote \\rdblquote "
               "\\bullet "},
           Case{u"\U0001F600", 1252, false, false, false, false, "\\u55357 \\u56832 "},
           Case{u"{x}", 1252, false, false, false, true, "\\'7bx\\'7d"},
           Case{u"{x}", 1252, false, false, true, false, "{x}"},
       })
    EXPECT_EQ(UnicodeToRTFString(c.text, c.codePage, c.duplicate, c.force, c.raw, c.hexSpecial), c.expected);
}

TEST(RTFWriterText, FieldAndSimpleForms)
{
  // A backslash in a field is escaped twice, once for RTF and once for the field instruction, so
  // one becomes four. A quote gets two backslashes in front of it.
  EXPECT_EQ(UnicodeToRTFFieldString(u"C:\\a \"b\"", 1252, false), "C:\\\\\\\\a \\\\\"b\\\\\"");
  EXPECT_EQ(UnicodeToRTFFieldString(u"é", 1252, false), "\\uc1\\u233 \\'e9\\uc0");
  EXPECT_EQ(UnicodeToRTFStringSimple(u"Times \"é\"\\", 1252, true), "Times \"\\u233 \\'e9\"\\\\");
  qvx::TMemoryStream s;
  // The fourth argument asks for fallbacks. The seventh doubles backslashes as in field text,
  // which is why the single one here comes out as four, while the braces keep their single escape.
  WriteRTFUnicodeText(s, u"{é\\}", 1252, true, false, false, true, false, false);
  EXPECT_EQ(s.Data(), "\\{\\u233 \\'e9\\\\\\\\\\}");
}

TEST(RTFWriterText, FontStyleAndMarkerFontKeywords)
{
  qvx::TMemoryStream all;
  WriteRTFFontStyleKeywords(all, fsStrikeOut | fsUnderline | fsItalic | fsBold);
  EXPECT_EQ(all.Data(), "\\b\\i\\ul\\strike");

  TRVStyle style;
  TRVRTFTables t;
  t.AddColor(clWindowText);
  t.AddColor(0x0000FF);
  t.AddFont({u"Arial", 10, 0, 1, clWindowText});
  const TRVFontRecord red{u"Wingdings", 12, fsBold, 1, 0x0000FF};
  // The marker font is appended after Arial, giving \f1 in the cases below.
  EXPECT_EQ(t.AddMarkerFont(red), 1);
  struct Case {
    TRVFontRecord font;
    std::string expected;
  };
  // Values equal to the defaults are left out: colour index 0 gives no \cf. Sizes are in half
  // points, so 12 becomes \fs24. Arial was added with charset 1, so the fonts with charsets 204
  // and 238 have no entry of their own and no \f is written. Charset 204 brings \lang1049 and 238
  // brings no language.
  for (const Case& c :
       {Case{red, "\\f1\\b\\fs24\\cf1"}, Case{{u"Wingdings", 12, fsBold, 1, clWindowText}, "\\f1\\b\\fs24"},
        Case{{u"Arial", 9, 0, 204, clWindowText}, "\\fs18\\lang1049"},
        Case{{u"Arial", 9, 0, 238, clWindowText}, "\\fs18"}}) {
    qvx::TMemoryStream s;
    WriteRTFMarkerFontProperties(s, c.font, t, style);
    EXPECT_EQ(s.Data(), c.expected);
  }
  // The charset of text style 0 needs no \lang.
  style.TextStyles().Items(0).Charset = 204;
  qvx::TMemoryStream same;
  WriteRTFMarkerFontProperties(same, {u"Arial", 9, 0, 204, clWindowText}, t, style);
  EXPECT_EQ(same.Data(), "\\fs18");
}

// ---- pictures ----

class RTFWriterPictures : public testing::Test {
protected:
  void SetUp() override
  {
    // The registration is static, shared by the whole process rather than owned by the fixture, so
    // TearDown has to undo it or later tests would run with a converter they did not ask for.
    html::THtDocumentConverter::RegisterImageConverter(std::make_shared<html::THtImageConverter>());
  }
  void TearDown() override { html::THtDocumentConverter::UnRegisterImageConverter(); }

  // A w x h opaque bitmap of one colour.
  static std::unique_ptr<TRVGraphic> Bitmap(int w, int h, std::uint32_t argb = 0xFF3366CC)
  {
    html::THtBitmapData p(w, h, 32);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) p.SetPixel(x, y, argb);
    return BitmapFromPixels(p);
  }
  // Returns what WriteRTFPicture writes for one graphic with a default style and no identifier.
  // Height comes before width, as in the routine itself: passing 20, 40 asks for 40 pixels across
  // and 20 down, which gives \picwgoal600 and \pichgoal300 at 15 twips a pixel.
  static std::string Written(const TRVGraphic* g, TRVRTFOptions options, TRVStyleLength height = 0,
                             TRVStyleLength width = 0)
  {
    TRVStyle style;
    qvx::TMemoryStream s;
    WriteRTFPicture(s, style, g, false, 0, options, height, width);
    return s.Data();
  }
  static std::string Prefix(const std::string& s, std::size_t n) { return s.substr(0, n); }
};

TEST_F(RTFWriterPictures, GoalSizeIsLimitedKeepingProportions)
{
  TRVStyle style;
  EXPECT_EQ(style.StandardPixelsToTwips(3000), 45000);
  // The longer side is brought down to 31681 and the other follows in proportion: 15000 * 31681 /
  // 45000 is 10560 after dropping the fraction.
  int w = 45000, h = 15000;
  LimitRTFPictureSize(w, h);
  EXPECT_EQ(w, 31681);
  EXPECT_EQ(h, 10560);
  w = 100, h = 31681;
  LimitRTFPictureSize(w, h);
  EXPECT_EQ(w, 100);
  // Multiplying these sides by the limit does not fit in 32 bits, so the scaling needs a wider
  // type. Half of 31681, with the fraction dropped, is 15840.
  w = INT_MAX, h = INT_MAX / 2;
  LimitRTFPictureSize(w, h);
  EXPECT_EQ(w, 31681);
  EXPECT_EQ(h, 15840);

  // The bytes are not a real PNG. That is enough here because rvrtfSavePngAsPng copies them
  // without decoding, and the size comes from the Width and Height fields. The limit applies to
  // the goal size in twips, while \picw and \pich keep the pixels.
  TRVGraphic png{"\x89PNG-bytes", rvgtPNG, false, 3000, 1000};
  EXPECT_TRUE(Written(&png, rvrtfSavePngAsPng)
                  .starts_with("{\\pict\\picwgoal31681\\pichgoal10560\\pngblip\\picw3000\\pich1000 "));
  // An asked size replaces the picture's; the largest length does not overflow.
  EXPECT_TRUE(Written(&png, rvrtfSavePngAsPng, 20, 40).starts_with("{\\pict\\picwgoal600\\pichgoal300\\"));
  EXPECT_TRUE(Written(&png, rvrtfSavePngAsPng, 0, INT_MAX).starts_with("{\\pict\\picwgoal31681\\pichgoal0\\"));
  // A picture without a size has no proportions to scale, so its goal stays 0 even when a size is
  // asked for.
  TRVGraphic empty{"\x89PNG", rvgtPNG, false, 0, 0};
  EXPECT_TRUE(Written(&empty, rvrtfSavePngAsPng, 20, 40).starts_with("{\\pict\\picwgoal0\\pichgoal0\\"));
}

TEST_F(RTFWriterPictures, DataAsBinaryBlockOrHexText)
{
  const auto png = GraphicToPng(*Bitmap(4, 2));
  ASSERT_TRUE(png);
  const std::string& bytes = png->Bytes;
  const std::string head = "{\\pict\\picwgoal60\\pichgoal30\\pngblip\\picw4\\pich2 ";
  // \bin takes the byte count and exactly one space, then the raw bytes. The first closing brace
  // ends the inner group and the second ends the picture. A wrong count would make a reader take
  // data for markup.
  EXPECT_EQ(Written(png.get(), rvrtfSavePngAsPng | rvrtfSavePicturesBinary),
            head + "{\\bin" + std::to_string(bytes.size()) + " " + bytes + "}}");
  const std::string hex = Written(png.get(), rvrtfSavePngAsPng);
  // Two hex digits for each byte and one closing brace, with no line breaks in between.
  ASSERT_EQ(hex.size(), head.size() + 2 * bytes.size() + 1);
  EXPECT_EQ(hex.substr(head.size(), 8), "89504E47");
  EXPECT_EQ(hex.find_first_of("\r\n"), std::string::npos);

  qvx::TMemoryStream skipped, nothing;
  // The third argument is the number of leading bytes to leave out, as for a file header: 16 bytes
  // less 14 leaves "ef". When the data is no longer than that, nothing is written, not even an
  // empty group, and 4 less 22 must not wrap round to a huge count.
  WriteRTFPictureData(skipped, "0123456789abcdef", 14, rvrtfSavePicturesBinary);
  EXPECT_EQ(skipped.Data(), "{\\bin2 ef}");
  WriteRTFPictureData(nothing, "0123456789abcd", 14, rvrtfSavePicturesBinary);
  WriteRTFPictureData(nothing, "0123", 22, 0);
  EXPECT_EQ(nothing.Data(), "");
}

TEST_F(RTFWriterPictures, FormChosenByTypeAndOptions)
{
  const auto bitmap = Bitmap(4, 2);
  const auto jpeg = GraphicToJpeg(*bitmap, clNone);
  ASSERT_TRUE(jpeg);
  const std::string head = "{\\pict\\picwgoal60\\pichgoal30";
  EXPECT_EQ(Written(jpeg.get(), rvrtfSaveJpegAsJpeg | rvrtfSavePicturesBinary),
            head + "\\jpegblip\\picw4\\pich2 {\\bin" + std::to_string(jpeg->Bytes.size()) + " " + jpeg->Bytes + "}}");
  // Where a metafile would be drawn, the PNG conversion is written.
  EXPECT_TRUE(Written(jpeg.get(), 0).starts_with(head + "\\pngblip\\picw4\\pich2 89504E47"));
  EXPECT_TRUE(Written(jpeg.get(), rvrtfSaveEMFDefault).starts_with(head + "\\pngblip"));
  // With bitmaps by default, drawn on white as a 24-bit bitmap.
  const std::string dib24 = Written(jpeg.get(), rvrtfSaveBitmapDefault);
  // Rows of a DIB are padded to a multiple of 4 bytes: 4 pixels of 3 bytes make 12, and the 32-bit
  // bitmap further down has 16. The data starts with 28000000, the header size 40 as a
  // little-endian number, which shows that no bitmap file header comes before it.
  EXPECT_TRUE(dib24.starts_with(head + "\\dibitmap0\\wbmwidthbytes12\\picw4\\pich2 28000000")) << dib24;
  EXPECT_TRUE(Written(jpeg.get(), rvrtfSaveBitmapDefault | rvrtfPNGInsteadOfBitmap).starts_with(head + "\\pngblip"));
  // A bitmap as a DIB without its file header, or as PNG when asked.
  EXPECT_TRUE(Written(bitmap.get(), 0).starts_with(head + "\\dibitmap0\\wbmwidthbytes16\\picw4\\pich2 28000000"));
  EXPECT_TRUE(Written(bitmap.get(), rvrtfPNGInsteadOfBitmap).starts_with(head + "\\pngblip\\picw4\\pich2 89504E47"));
  // A PNG without rvrtfSavePngAsPng still goes as PNG, through the conversion.
  const auto png = GraphicToPng(*bitmap);
  EXPECT_TRUE(Written(png.get(), 0).starts_with(head + "\\pngblip\\picw4\\pich2 89504E47"));
  // An identifier, and nothing for a missing graphic.
  TRVStyle style;
  qvx::TMemoryStream tagged, missing;
  WriteRTFPicture(tagged, style, png.get(), true, 77, rvrtfSavePngAsPng, 0, 0);
  EXPECT_TRUE(tagged.Data().starts_with(head + "\\bliptag77\\pngblip"));
  WriteRTFPicture(missing, style, nullptr, true, 77, 0, 0, 0);
  EXPECT_EQ(missing.Data(), "");
}

TEST_F(RTFWriterPictures, DrawnBitmapIs24BitOnWhite)
{
  // 3 x 2: rows of 9 bytes padded to 12; a transparent pixel comes out white.
  html::THtBitmapData p(3, 2, 32);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) p.SetPixel(x, y, 0xFFFF0000);
  p.SetPixel(2, 1, 0x00000000);
  // One blue pixel at the left of the lower row makes the picture differ from top to bottom. DIB
  // rows are usually stored bottom up, so a flipped image would fail the checks at the end.
  p.SetPixel(0, 1, 0xFF0000FF);
  const auto png = GraphicToPng(*BitmapFromPixels(p));
  ASSERT_TRUE(png);
  const std::string rtf = Written(png.get(), rvrtfSaveBitmapDefault);
  ASSERT_TRUE(rtf.starts_with("{\\pict\\picwgoal45\\pichgoal30\\dibitmap0\\wbmwidthbytes12\\picw3\\pich2 ")) << rtf;
  // The DIB (information header and rows) made a bitmap file again.
  std::string dib;
  // The first space in the text ends the last keyword, so the hex digits start right after it. The
  // length leaves out that space and the closing brace.
  ASSERT_TRUE(HexToBytes(std::string_view(rtf).substr(rtf.find(' ') + 1, rtf.size() - rtf.find(' ') - 2), dib));
  // 40 bytes of information header and two rows of 12.
  ASSERT_EQ(dib.size(), 40u + 24u);
  const auto read = LoadGraphicFromData(BitmapFileOf(dib.substr(0, 40), dib.substr(40)));
  ASSERT_TRUE(read);
  html::THtBitmapData back;
  ASSERT_TRUE(DecodeGraphicPixels(*read, back));
  EXPECT_EQ(back.GetPixel(0, 0) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(back.GetPixel(0, 1) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(back.GetPixel(2, 1) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(RTFWriterPictures, WithoutImageServiceAConversionLeavesTheGroupEmpty)
{
  const auto bitmap = Bitmap(2, 2);
  // The JPEG has to be made while the converter is still registered; the next line takes it away.
  // Writing it then needs a conversion that cannot be done, so the group holds the goal size and
  // no data.
  const auto jpeg = GraphicToJpeg(*bitmap, clNone);
  html::THtDocumentConverter::UnRegisterImageConverter();
  EXPECT_EQ(Written(jpeg.get(), 0), "{\\pict\\picwgoal30\\pichgoal30}");
  // A bitmap needs no service as a DIB, even when PNG is preferred.
  EXPECT_TRUE(Written(bitmap.get(), rvrtfPNGInsteadOfBitmap).starts_with("{\\pict\\picwgoal30\\pichgoal30\\dibitmap0"));
}

TEST_F(RTFWriterPictures, MetafilesAreWrittenAsTheyCame)
{
  // An EMF whose frame is 2540 x 1270 hundredths of a millimetre.
  std::string emf(44, '\0');
  emf[0] = 1;
  const auto put32 = [](std::string& d, std::size_t at, std::uint32_t v) {
    // Stores the value with its lowest byte first, the byte order of both metafile formats.
    for (int i = 0; i < 4; ++i) d[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
  };
  // The right and bottom edges of the frame; left and top stay 0 from the fill. 2540 hundredths of
  // a millimetre are one inch, which agrees with the goal of 96 pixels or 1440 twips.
  put32(emf, 32, 2540);
  put32(emf, 36, 1270);
  put32(emf, 40, 0x464D4520);
  const TRVGraphic e{emf, rvgtMetafile, true, 96, 48};
  EXPECT_EQ(Written(&e, rvrtfSaveEMFAsWMF | rvrtfSavePicturesBinary),
            "{\\pict\\picwgoal1440\\pichgoal720\\emfblip\\picw2540\\pich1270 {\\bin44 " + emf + "}}");
  // A placeable WMF of 1440 x 720 units at 1440 per inch; its 22-byte header is left out.
  std::string wmf(40, '\x11');
  put32(wmf, 0, 0x9AC6CDD7);
  put32(wmf, 6, 0);
  // Two 16-bit fields in one write: the right edge in the low half and the bottom edge in the high
  // half. The units per inch follow at offset 14. 1440 units at 1440 per inch are one inch, so
  // \picw is 2540 and \pich is 1270, and 40 bytes less the 22 of the header leave \bin18.
  put32(wmf, 10, 1440 | 720u << 16);
  wmf[14] = static_cast<char>(1440 & 0xFF);
  wmf[15] = static_cast<char>(1440 >> 8);
  const TRVGraphic w{wmf, rvgtMetafile, false, 96, 48};
  EXPECT_EQ(Written(&w, rvrtfSavePicturesBinary),
            "{\\pict\\picwgoal1440\\pichgoal720\\wmetafile8\\picw2540\\pich1270 {\\bin18 " + wmf.substr(22) + "}}");
  // One read from RTF has no placeable header to measure: it keeps the size it was read with.
  TRVRTFReader reader;
  std::unique_ptr<TRVGraphic> read;
  reader.OnNewPicture = [&](TRVRTFPicture*, std::unique_ptr<TRVGraphic> g, TRVRTFPosition, const String&, bool&) {
    read = std::move(g);
  };
  qvx::TMemoryStream body{std::string("{\\rtf1{\\pict\\wmetafile8\\picw5292\\pich3175 010009000003120000000000}}")};
  ASSERT_TRUE(reader.ReadFromStream(body));
  ASSERT_NE(read, nullptr);
  EXPECT_NE(Written(read.get(), 0).find("\\wmetafile8\\picw5292\\pich3175 "), std::string::npos)
      << Written(read.get(), 0);
  // A hostile frame is limited like any picture size.
  put32(emf, 24, 0x80000000u);
  // With the left edge at the lowest 32-bit value and the right at the highest, the width itself
  // does not fit in 32 bits. It is limited to 31681, and the height of 1270 scaled by the same
  // ratio drops to 0. The goal size is unaffected, since it comes from the 96 x 48 pixels.
  put32(emf, 32, 0x7FFFFFFF);
  const TRVGraphic huge{emf, rvgtMetafile, true, 96, 48};
  EXPECT_TRUE(Written(&huge, 0).starts_with("{\\pict\\picwgoal1440\\pichgoal720\\emfblip\\picw31681\\pich0 "));
}

TEST_F(RTFWriterPictures, ImageListPictures)
{
  TRVImageList list;
  list.Width = list.Height = 3;  // the goal size is the list's, not the image's
  list.Images.push_back(*Bitmap(2, 2));
  const auto written = [](const TRVImageList* l, int index, TRVRTFOptions options) {
    qvx::TMemoryStream s;
    WriteRTFImageListPicture(s, l, index, true, 5, options);
    return s.Data();
  };
  // An index past the end or below zero, a null list and an empty list each write nothing at all,
  // rather than an empty group.
  EXPECT_EQ(written(&list, 1, rvrtfSaveBitmapDefault), "");
  EXPECT_EQ(written(&list, -1, rvrtfSaveBitmapDefault), "");
  EXPECT_EQ(written(nullptr, 0, rvrtfSaveBitmapDefault), "");
  const TRVImageList none;
  EXPECT_EQ(written(&none, 0, rvrtfSaveBitmapDefault), "");
  // The identifier comes before the goal size here, while WriteRTFPicture puts it after. The row
  // length of 8 is the image's own 2 pixels at 4 bytes. In the PNG form below no goal size is
  // written.
  EXPECT_TRUE(written(&list, 0, rvrtfSaveBitmapDefault)
                  .starts_with("{\\pict\\bliptag5\\picwgoal45\\pichgoal45\\dibitmap0\\wbmwidthbytes8\\picw2\\pich2 "));
  EXPECT_TRUE(written(&list, 0, rvrtfSaveBitmapDefault | rvrtfPNGInsteadOfBitmap)
                  .starts_with("{\\pict\\bliptag5\\pngblip\\picw2\\pich2 "));
  EXPECT_TRUE(written(&list, 0, 0).starts_with("{\\pict\\bliptag5\\pngblip\\picw2\\pich2 "));
  EXPECT_TRUE(written(&list, 0, 0).ends_with("}"));
}

// ---- read back ----

// Text in three scripts, each in a font of its charset, and two pictures,
// written with these routines and read by the model's RTF reader.
TEST_F(RTFWriterPictures, WrittenRunsAndPicturesReadBack)
{
  struct Run {
    String font;
    int charset;
    String text;
  };
  const Run runs[] = {{u"Times New Roman", 0, u"Café {brace} \\ naïve\u2014"},
                      {u"Courier New", 204, u"Привет, мир"},
                      {u"MS Mincho", 128, u"日本語のテキスト"}};
  TRVRTFTables tables;
  for (const Run& r : runs) tables.AddFont({r.font, 10, 0, r.charset, clWindowText});
  qvx::TMemoryStream s;
  std::string head = "{\\rtf1\\ansi\\uc1{\\fonttbl";
  // Entries are written in table order, so the number after \f equals the index that GetFontIndex
  // returns for the runs.
  for (int i = 0; i < tables.FontTable().Count(); ++i) {
    const auto& f = tables.FontTable().Get(i);
    head += "{\\f" + std::to_string(i) + "\\fnil\\fcharset" + std::to_string(f.Charset) + " " +
            UnicodeToRTFStringSimple(f.FontName, FontCharsetToCodePage(f.Charset), true) + ";}";
  }
  s.WriteBytes(head + "}");
  for (const Run& r : runs) {
    s.WriteBytes("{\\f" + std::to_string(tables.GetFontIndex({r.font, 10, 0, r.charset, clWindowText})) + " ");
    // Each run uses the code page of its font's charset, so the fallback bytes suit the font they
    // stand in. The reader has to skip them, or the characters would appear twice in the text
    // compared below.
    WriteRTFUnicodeText(s, r.text, FontCharsetToCodePage(r.charset), true, false, false, false, false, false);
    s.WriteBytes("}");
  }
  TRVStyle style;
  const auto bitmap = Bitmap(6, 3);
  const auto png = GraphicToPng(*Bitmap(5, 4, 0x80FF0000));
  WriteRTFPicture(s, style, bitmap.get(), false, 0, 0, 0, 0);
  WriteRTFPicture(s, style, png.get(), false, 0, rvrtfSavePngAsPng | rvrtfSavePicturesBinary, 0, 0);
  s.WriteBytes("}");

  TRVRTFReader reader;
  String text;
  reader.OnNewUnicodeText = [&](const String& t, TRVRTFPosition) { text += t; };
  // Both handlers append to the same string, so the text is compared in reading order whichever
  // way a piece arrives.
  reader.OnNewText = [&](const std::string& t, TRVRTFPosition) { text += WidenAnsi(t); };
  struct Seen {
    int w, h, goalW, goalH;
  };
  std::vector<Seen> pictures;
  reader.OnNewPicture = [&](TRVRTFPicture* p, std::unique_ptr<TRVGraphic> g, TRVRTFPosition, const String&, bool& ins) {
    // -1 marks a missing graphic or picture record, so the size checks fail instead of the handler
    // reading through a null pointer.
    pictures.push_back(
        {g ? g->Width : -1, g ? g->Height : -1, p ? p->SuggestedWidthTw : -1, p ? p->SuggestedHeightTw : -1});
    ins = true;
  };
  qvx::TMemoryStream in(s.Data());
  ASSERT_TRUE(reader.ReadFromStream(in));
  EXPECT_EQ(text, String(runs[0].text) + runs[1].text + runs[2].text);
  ASSERT_EQ(reader.FontTable().Count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(reader.FontTable()[i].Name, runs[i].font);
  ASSERT_EQ(pictures.size(), 2u);
  EXPECT_EQ(pictures[0].w, 6);
  EXPECT_EQ(pictures[0].h, 3);
  // 6 x 3 pixels at 15 twips each; the second picture gives 75 x 60 from 5 x 4.
  EXPECT_EQ(pictures[0].goalW, 90);
  EXPECT_EQ(pictures[0].goalH, 45);
  EXPECT_EQ(pictures[1].w, 5);
  EXPECT_EQ(pictures[1].h, 4);
  EXPECT_EQ(pictures[1].goalW, 75);
  EXPECT_EQ(pictures[1].goalH, 60);
}

// ---- linear work ----

TEST(RTFWriterLinearity, AnsiEscapingOfBracesIsLinear)
{
  std::string text;
  EXPECT_TRUE(qvx::testing::GrowsLinearly(
      [&text](int n) {
        text.assign(static_cast<std::size_t>(n), '{');
        // Every third character becomes a backslash and the others stay braces, so each one needs
        // an escape and the output is twice as long as the text.
        for (std::size_t i = 0; i < text.size(); i += 3) text[i] = '\\';
      },
      [&text](int) { EXPECT_GT(AnsiToRTFString(text, false, false, false, false).size(), text.size()); }, 1 << 20, 4));
}

TEST(RTFWriterLinearity, UnicodeTextOfCJKIsLinear)
{
  String text;
  EXPECT_TRUE(qvx::testing::GrowsLinearly(
      [&text](int n) {
        // Twenty thousand different ideographs, and braces among them.
        text.resize(static_cast<std::size_t>(n));
        for (std::size_t i = 0; i < text.size(); ++i)
          text[i] = i % 5 == 0 ? u'{' : static_cast<char16_t>(0x4E00 + i % 20000);
      },
      [&text](int) {
        qvx::TMemoryStream s;
        WriteRTFUnicodeText(s, text, 932, true, false, false, false, false, false);
        EXPECT_GT(s.Data().size(), text.size());
      },
      1 << 18, 4));
}

}  // namespace
