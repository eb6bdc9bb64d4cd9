/*
 * Feeds small RTF strings to the reader and checks what it leaves behind: items, pictures,
 * bookmarks, header content, document parameters and error codes. TFixture pairs a fresh document
 * with a recording builder, and its Read wraps a string in a memory stream and loads it into that
 * document. Flags, styles, headers and owner options steer the load, so they are set before Read.
 * Afterwards the tests look at the document, at the builder, or at the diagnostics collected while
 * a TReadDiagnosticsScope was open.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "Common/xDiagnostics.h"
#include "Common/xStreams.h"
#include "TestDocument.h"
#include "richtext/RVPictureItem.h"
#include "richtext/CRVData.h"
#include "richtext/RVRTFReaderProps.h"
#include "richtext/RichTextUnits.h"

using namespace richtext;
using richtext::testing::TTestDocument;
using P = TRVRTFReaderProperties;

namespace {

// A builder that records its pictures and opens sub-documents on demand.
class TTestBuilder : public P {
public:
  using P::P;
  using P::PopSubData;
  using P::PushSubData;
  using P::SubDataDepth;
  // These pointers own nothing. CreatePictureItem passes the graphic on, so an entry may be
  // followed only while the item that took it still holds it, which means while the fixture's
  // document is unchanged.
  std::vector<const TRVGraphic*> Graphics;

protected:
  // Records each picture and lets the builder make its item.
  TCustomRVItemInfo* CreatePictureItem(int StyleNo, std::unique_ptr<TRVGraphic> Graphic) override
  {
    // The raw pointer has to be taken before the next line, because the move leaves Graphic empty
    // and get() would then answer null.
    Graphics.push_back(Graphic.get());
    return P::CreatePictureItem(StyleNo, std::move(Graphic));
  }
};

struct TFixture {
  TTestDocument doc;
  // Declared after doc on purpose: members are built in order of declaration, and the builder
  // takes the address of doc.Data. It is also destroyed first.
  TTestBuilder builder{&doc.Data};
  TFixture()
  {
    // In these modes a run's RTF formatting gives it no style of its own, which is why "a{\b b}c"
    // is expected to end up as a single item.
    builder.SetTextStyleMode(rvrsUseSpecified);
    builder.SetParaStyleMode(rvrsUseSpecified);
  }
  // Hands back the reader's own answer. False does not mean an empty document: a damaged file
  // keeps the items read up to the damage.
  bool Read(const std::string& rtf, bool insert = false)
  {
    qvx::TMemoryStream stream{rtf};
    return builder.ReadFromStream(stream, &doc.Data, insert, rvlfRTF);
  }
  TCustomRVData& D() { return doc.Data; }
  std::vector<String> Texts()
  {
    // One entry per item of whatever kind, so the length equals ItemCount and a comparison with a
    // list of texts also proves that no other item was added.
    std::vector<String> out;
    for (int i = 0; i < D().ItemCount(); ++i) out.push_back(D().GetItem(i)->ItemText);
    return out;
  }
};

// A document of its own for a header or footer.
struct THFDocument {
  // Owner comes before Data because Data is constructed with its address. The style is borrowed
  // and has to outlive this object.
  TRVRootOwner Owner;
  TRVEditRVData Data{&Owner};
  explicit THFDocument(TRVStyle* Style) { Owner.Style = Style; }
};

std::string Hex(const std::string& Bytes)
{
  static const char* digits = "0123456789abcdef";
  std::string out;
  // Bytes are taken as unsigned because 0x89 in a signed char would be negative and index in front
  // of digits. Here 0x89 gives 8 and 9, so "89".
  for (unsigned char b : Bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// A 16 x 8 PNG's signature and header, as RTF picture data.
const std::string kPngHex =
    Hex(std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x10\0\0\0\x08\x08\x02\0\0\0", 29) + std::string(20, '\0'));

// A shape picture of the PNG whose shape properties are Props ("name value" pairs).
std::string ShapePicture(std::initializer_list<std::pair<const char*, const char*>> Props, const std::string& Words = "")
{
  std::string props;
  for (const auto& [name, value] : Props) props += std::string("{\\sp{\\sn ") + name + "}{\\sv " + value + "}}";
  // Words lands after the property group and before \pngblip, the place for size words such as
  // \pichgoal30. The \nonshppict twin is the fallback for readers without shape pictures; the
  // tests expect one item per call, so the reader has to skip it.
  return "{\\*\\shppict{\\pict{\\*\\picprop" + props + "}" + Words + "\\pngblip " + kPngHex +
         "}}{\\nonshppict{\\pict\\wmetafile8 00}}";
}

}  // namespace

TEST(RTFBuilder, ParagraphsAndRuns)
{
  TFixture f;
  // The last paragraph has no \par of its own. The closing brace must still deliver "b", and must
  // not add an empty third item.
  ASSERT_TRUE(f.Read("{\\rtf1 a\\par b}"));
  ASSERT_EQ(f.Texts(), (std::vector<String>{u"a", u"b"}));
  EXPECT_FALSE(f.D().GetItem(1)->SameAsPrev());
  EXPECT_EQ(f.builder.ErrorCode(), rtf_ec_OK);

  TFixture joined;
  ASSERT_TRUE(joined.Read("{\\rtf1 a{\\b b}c}"));
  EXPECT_EQ(joined.Texts(), (std::vector<String>{u"abc"}));
}

TEST(RTFBuilder, HiddenTextFollowsSkipHiddenText)
{
  for (const bool skip : {true, false}) {
    TFixture f;
    f.builder.SetFlag(P::SkipHiddenText, skip);
    ASSERT_TRUE(f.Read("{\\rtf1 a{\\v hidden}b}"));
    // There is one item either way: the hidden group vanishes and its neighbours join, or its text
    // joins them, since \v makes no separate style in these modes.
    EXPECT_EQ(f.Texts(), (std::vector<String>{skip ? u"ab" : u"ahiddenb"})) << skip;
  }
}

TEST(RTFBuilder, TabIsAnItemWithTheRunsStyle)
{
  TFixture f;
  // With zero spaces per tab, \tab is expected as an item of its own instead of text, and the
  // count of three rests on that.
  f.doc.Style.SetSpacesInTab(0);
  f.builder.SetTextStyleNo(1);
  ASSERT_TRUE(f.Read("{\\rtf1 a\\tab b}"));
  ASSERT_EQ(f.D().ItemCount(), 3);
  const TCustomRVItemInfo* tab = f.D().GetItem(1);
  EXPECT_EQ(tab->StyleNo, rvsTab);
  // The tab's StyleNo is taken up by the item kind rvsTab, so the text style of the surrounding
  // run has to be kept in the associated style number.
  EXPECT_EQ(tab->GetAssociatedTextStyleNo(), 1);
  EXPECT_TRUE(tab->SameAsPrev());
}

TEST(RTFBuilder, RunAfterAHorizontalLineStartsAParagraph)
{
  TFixture f;
  // Word writes its horizontal rule as a shape picture: a line of the picture's height (30 twips) in its fill.
  ASSERT_TRUE(f.Read("{\\rtf1 a{\\b x}" + ShapePicture({{"fHorizRule", "1"}, {"fillColor", "255"}}, "\\pichgoal30") +
                     "b}"));
  // The plain "a" and the bold "x" merge into one item, so the line is item 1 and "b" is item 2.
  ASSERT_EQ(f.D().ItemCount(), 3);
  const auto* line = dynamic_cast<const TRVBreakItemInfo*>(f.D().GetItem(1));
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->Style, rvbs3d);
  // 30 twips are 30/1440 of an inch, which at 96 pixels per inch makes 2.
  EXPECT_EQ(line->LineWidth, 2);  // two pixels' worth of EMU
  // The fill colour 255 has only its low byte set, and that byte is red in a TColor.
  EXPECT_EQ(line->Color, 0x0000FFu);
  EXPECT_EQ(f.D().GetItem(2)->ItemText, u"b");
  // The RTF has no \par after the picture, so the reader itself must start the paragraph. It has
  // to be a real paragraph, not a line break inside the old one, hence the BR check as well.
  EXPECT_FALSE(f.D().GetItem(2)->SameAsPrev());
  EXPECT_FALSE(f.D().GetItem(2)->BR());
}

TEST(RTFBuilder, ShapePropertiesGivePicturesTheirMarginsDescriptionAndSide)
{
  InitRichTextUnits();
  TFixture f;
  // 12 and 8 pixels left and right, 2 above; "A € chart"; floating at the right.
  ASSERT_TRUE(f.Read("{\\rtf1 " +
                     ShapePicture({{"wzDescription", "A \\u8364? chart"}, {"dxWrapDistLeft", "114300"},
                                   {"dxWrapDistRight", " 76200"}, {"dyWrapDistTop", "19050"}, {"posh", "3"}}) +
                     ShapePicture({{"dxWrapDistLeft", "-5"}, {"posh", "1"}, {"wzDescription", ""}}) + "}"));
  ASSERT_EQ(f.D().ItemCount(), 2);
  int h = 0, v = 0, align = 0;
  String alt;
  TCustomRVItemInfo& first = *f.D().GetItem(0);
  ASSERT_EQ(first.StyleNo, rvsPicture);
  EXPECT_TRUE(first.GetExtraIntProperty(rvepOuterHSpacing, h));
  EXPECT_TRUE(first.GetExtraIntProperty(rvepOuterVSpacing, v));
  EXPECT_TRUE(first.GetExtraIntProperty(rvepVAlign, align));
  EXPECT_TRUE(first.GetExtraStrProperty(rvespAlt, alt));
  // At 9525 EMU per pixel the distances are 114300 / 9525 = 12 and 76200 / 9525 = 8. The item has
  // one horizontal spacing for both sides, so it gets the mean, 10. The space in front of 76200
  // must not spoil the number.
  EXPECT_EQ(h, 10);
  // Top is 19050 / 9525 = 2 and bottom is not given, so it counts as 0 and the mean is 1.
  EXPECT_EQ(v, 1);
  EXPECT_EQ(align, rvvaRight);
  EXPECT_EQ(alt, u"A \u20AC chart");
  // A negative distance keeps none; posh 1 floats at the left.
  TCustomRVItemInfo& second = *f.D().GetItem(1);
  // Preset to a value that cannot be the answer, so a getter that leaves h untouched fails the
  // next check.
  h = -1;
  second.GetExtraIntProperty(rvepOuterHSpacing, h);
  EXPECT_EQ(h, 0);
  EXPECT_TRUE(second.GetExtraIntProperty(rvepVAlign, align));
  EXPECT_EQ(align, rvvaLeft);
}

TEST(RTFBuilder, HyperlinkTargets)
{
  struct TCase {
    const char* Rtf;
    TRVOptions Options;
    const char16_t* Tag;
    const char16_t* Hint;
  };
  // The raw strings hold backslashes escaped twice, once for RTF and once for the quoted field
  // argument, so four become one in the tag. The \l argument is joined on after '#', \o becomes
  // the hint, and REF yields a bare "#bm". Without rvoPercentEncodedURL, %41 is decoded to A but
  // %0D stays encoded, as it stands for a control character; with the option both stay as written.
  const TCase cases[] = {
      {R"({\rtf1{\field{\*\fldinst HYPERLINK "C:\\\\dir\\\\f.htm" \\l "sec" \\o "tip"}{\fldrslt link}}})", 0,
       u"C:\\dir\\f.htm#sec", u"tip"},
      {R"({\rtf1{\field{\*\fldinst REF bm}{\fldrslt x}}})", 0, u"#bm", u""},
      {R"({\rtf1{\field{\*\fldinst HYPERLINK "http://x/%41%0D"}{\fldrslt x}}})", 0, u"http://x/A%0D", u""},
      {R"({\rtf1{\field{\*\fldinst HYPERLINK "http://x/%41%0D"}{\fldrslt x}}})", rvoPercentEncodedURL,
       u"http://x/%41%0D", u""},
  };
  for (const TCase& c : cases) {
    TFixture f;
    // The option has to be in place before Read, since the tag is stored in its final form during
    // the load.
    f.doc.Owner.Options = c.Options;
    ASSERT_TRUE(f.Read(c.Rtf)) << c.Rtf;
    ASSERT_EQ(f.D().ItemCount(), 1) << c.Rtf;
    EXPECT_EQ(f.D().GetItem(0)->Tag, c.Tag) << c.Rtf;
    EXPECT_EQ(f.D().GetItem(0)->Hint, c.Hint) << c.Rtf;
  }
}

TEST(RTFBuilder, LinkedAndPlainRunsStaySeparate)
{
  TFixture f;
  ASSERT_TRUE(f.Read(R"({\rtf1 a{\field{\*\fldinst HYPERLINK "http://x/"}{\fldrslt link}}b})"));
  // The three runs share one style and would merge like "abc" above. Their different tags are what
  // keeps them apart.
  ASSERT_EQ(f.Texts(), (std::vector<String>{u"a", u"link", u"b"}));
  EXPECT_EQ(f.D().GetItem(1)->Tag, u"http://x/");
  EXPECT_EQ(f.D().GetItem(2)->Tag, u"");
}

TEST(RTFBuilder, PictureSizeFromScaleAndGoal)
{
  struct TCase {
    TRVStyleUnits Units;
    int ScaleX, GoalTw, Expected;
  };
  // A goal of 1440 twips is one inch, so 50 percent is 720 twips, 48 pixels or 457200 EMU. The
  // upper limit of 22 inches is 31680 twips or 2112 pixels. INT_MAX scaled by 1000000 percent does
  // not fit an int, so the limit has to be applied before narrowing. A negative scale answers 0,
  // the same as "no size given".
  const TCase cases[] = {
      {rvstuPixels, 50, 1440, 48},  // half an inch at 96 pixels
      {rvstuTwips, 50, 1440, 720},
      {rvstuEMU, 50, 1440, 457200},
      {rvstuTwips, 100, 0, 0},  // neither scaled nor sized: its own size
      {rvstuTwips, 1000000, INT_MAX, 31680},  // clamped to 22 inches, not wrapped
      {rvstuPixels, 1000000, 1440, 2112},
      {rvstuTwips, -50, 1440, 0},
  };
  for (const TCase& c : cases) {
    TRVStyle style;
    style.SetUnits(c.Units);
    TRVRTFPicture picture;
    picture.FPicScaleX = c.ScaleX;
    picture.FPicWGoalTw = c.GoalTw;
    TRVGraphic graphic;
    graphic.Type = rvgtPNG;
    // A width other than 0 shows that "its own size" is reported as 0 and not by copying the
    // graphic's width.
    graphic.Width = 100;
    EXPECT_EQ(RTFPictureImageSize(&picture, graphic, style).ImageWidth, c.Expected) << c.Units << " " << c.ScaleX;
  }
}

TEST(RTFBuilder, Pictures)
{
  InitRichTextUnits();
  // The length 29 is passed because the literal contains zero bytes; without it the string would
  // end at the first one, right after the signature.
  const std::string png = Hex(std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x10\0\0\0\x08\x08\x02\0\0\0", 29) +
                              std::string(20, '\0'));
  {
    TFixture hidden;
    ASSERT_TRUE(hidden.Read("{\\rtf1{\\v{\\pict\\pngblip " + png + "}}x}"));
    // The hidden picture is dropped before an item is made, so CreatePictureItem is not even
    // called.
    EXPECT_TRUE(hidden.builder.Graphics.empty());
  }
  TFixture f;
  ASSERT_TRUE(f.Read("{\\rtf1{\\field{\\*\\fldinst HYPERLINK \"http://x/\"}{\\fldrslt{\\pict\\pngblip " + png +
                     "}}}{\\pict\\wbitmap0\\picw4\\pich4 00}{\\*\\shppict{\\pict\\wbitmap0\\picw4\\pich4 00}}}"));
  ASSERT_EQ(f.builder.Graphics.size(), 2u);
  // The width comes from the PNG header, where the bytes 00 00 00 10 are 16; the RTF gives no
  // \picw for this picture.
  EXPECT_EQ(f.builder.Graphics[0]->Width, 16);
  // the picture without data is the invalid picture; the shape picture without data is dropped
  EXPECT_EQ(f.builder.Graphics[1]->Bytes, f.doc.Style.InvalidPicture());
  ASSERT_EQ(f.D().ItemCount(), 2);
  EXPECT_EQ(f.D().GetItem(0)->StyleNo, rvsHotPicture);
  EXPECT_EQ(f.D().GetItem(0)->Tag, u"http://x/");
  EXPECT_EQ(f.D().GetItem(1)->StyleNo, rvsPicture);
  // The items hold the pictures read.
  auto* hot = dynamic_cast<TRVHotGraphicItemInfo*>(f.D().GetItem(0));
  auto* plain = dynamic_cast<TRVGraphicItemInfo*>(f.D().GetItem(1));
  ASSERT_TRUE(hot && plain);
  // Comparing addresses proves that the item took over the very graphic handed to the builder and
  // not a copy.
  EXPECT_EQ(hot->Image(), f.builder.Graphics[0]);
  EXPECT_EQ(plain->Image(), f.builder.Graphics[1]);
}

TEST(RTFBuilder, Bookmarks)
{
  TFixture f;
  ASSERT_TRUE(f.Read("{\\rtf1{\\*\\bkmkstart one}{\\*\\bkmkstart two}a\\par{\\*\\bkmkstart three}b}"));
  ASSERT_EQ(f.D().ItemCount(), 2);
  ASSERT_NE(f.D().GetItemCheckpoint(0), nullptr);
  // Both "one" and "two" wait for the item "a". An item carries one checkpoint, so the later name
  // wins, and the total below is 2 although three bookmarks were read.
  EXPECT_EQ(f.D().GetItemCheckpoint(0)->Name, u"two");
  ASSERT_NE(f.D().GetItemCheckpoint(1), nullptr);
  EXPECT_EQ(f.D().GetItemCheckpoint(1)->Name, u"three");
  EXPECT_EQ(f.D().CPCount(), 2);
}

TEST(RTFBuilder, PageBreakGoesToTheNextItemOfItsDocument)
{
  TFixture f;
  THFDocument header(&f.doc.Style);
  f.builder.SetHeader(&header.Data, rvhftNormal);
  // The header's \page finds no later item in the header. It must not stay pending and mark the
  // body's "a"; the body's own \page marks "b" and is then used up, so "c" is clear.
  ASSERT_TRUE(f.Read("{\\rtf1{\\header h\\page\\par}a\\par\\page b\\par c}"));
  ASSERT_EQ(f.Texts(), (std::vector<String>{u"a", u"b", u"c"}));
  EXPECT_FALSE(f.D().GetItem(0)->PageBreakBefore());
  EXPECT_TRUE(f.D().GetItem(1)->PageBreakBefore());
  EXPECT_FALSE(f.D().GetItem(2)->PageBreakBefore());
}

TEST(RTFBuilder, PartialLoadsLeaveDocumentSettingsAlone)
{
  for (const bool insertMode : {false, true}) {
    TFixture f;
    THFDocument header(&f.doc.Style);
    header.Data.AddNL(u"old header", 0, 0);
    f.builder.SetHeader(&header.Data, rvhftNormal);
    f.builder.SetFlag(P::ReadDocParameters, true);
    f.doc.Style.SetBool(rvsbpFootnotePageReset, true);
    // A load is partial in two ways: insert mode, here into an empty document, or a plain load
    // into a document that already has items.
    if (!insertMode) f.D().AddNL(u"before", 0, 0);
    ASSERT_TRUE(f.Read("{\\rtf1\\paperw11906\\margl1800{\\header h}a}", insertMode));
    // The \header group of the RTF is read past without storing "h" and without clearing the old
    // header.
    EXPECT_EQ(header.Data.ItemCount(), 1);
    EXPECT_EQ(header.Data.GetItem(0)->ItemText, u"old header");
    EXPECT_FALSE(f.doc.Props().IsDocParametersAssigned());
    EXPECT_TRUE(f.doc.Style.GetBool(rvsbpFootnotePageReset));
    // Looked up from the end, because the plain load has "before" in front of it.
    EXPECT_EQ(f.D().GetItem(f.D().ItemCount() - 1)->ItemText, u"a");
  }
}

TEST(RTFBuilder, FullLoadReadsDocumentParameters)
{
  TFixture f;
  f.builder.SetFlag(P::ReadDocParameters, true);
  ASSERT_TRUE(f.Read("{\\rtf1\\paperw11906\\margl1800\\margr900\\landscape a}"));
  ASSERT_TRUE(f.doc.Props().IsDocParametersAssigned());
  const TRVDocParameters& p = f.doc.Props().DocParameters();
  // The parameters are stored in units of their own, so they are turned back into twips before
  // comparing with the RTF numbers.
  EXPECT_EQ(p.ToTwips(p.PageWidth), 11906);
  EXPECT_EQ(p.ToTwips(p.LeftMargin), 1800);
  EXPECT_EQ(p.ToTwips(p.RightMargin), 900);
  EXPECT_EQ(p.Orientation, poLandscape);
}

TEST(RTFBuilder, HeaderOnlyFileFillsTheHeader)
{
  TFixture f;
  THFDocument header(&f.doc.Style);
  header.Data.AddNL(u"old", 0, 0);
  f.builder.SetHeader(&header.Data, rvhftNormal);
  ASSERT_EQ(f.builder.GetHFRVData(rtf_hf_Header), &header.Data);
  ASSERT_TRUE(f.Read("{\\rtf1{\\header h}}"));
  // A full load replaces the header's old content, so one item remains and not two.
  ASSERT_EQ(header.Data.ItemCount(), 1);
  EXPECT_EQ(header.Data.GetItem(0)->ItemText, u"h");
  // Text in the header alone must not leave an empty paragraph in the body.
  EXPECT_EQ(f.D().ItemCount(), 0);
}

TEST(RTFBuilder, DamagedReadKeepsItsItemsWithAWarning)
{
  TFixture f;
  qvx::TReadDiagnostics diagnostics;
  {
    qvx::TReadDiagnosticsScope scope(diagnostics, u"body.rtf");
    // The outer closing brace is missing. "b" was still being collected when the input ended, and
    // must be stored even so.
    EXPECT_FALSE(f.Read("{\\rtf1 a\\par b"));
  }
  EXPECT_EQ(f.builder.ErrorCode(), rtf_ec_UnmatchedBrace);
  EXPECT_EQ(f.Texts(), (std::vector<String>{u"a", u"b"}));
  const auto entries = diagnostics.Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_NE(entries[0].Message.find(u"unmatched brace"), String::npos);
}

TEST(RTFBuilder, HeaderWithOtherStyleTemplatesIsRefused)
{
  TFixture f;
  // Declared before header, which keeps a pointer to it.
  TRVStyle otherStyle;
  THFDocument header(&otherStyle);
  header.Data.AddNL(u"kept", 0, 0);
  f.builder.SetHeader(&header.Data, rvhftNormal);
  f.doc.Props().UseStyleTemplates = true;
  // The clash needs style templates switched on in both documents while their styles are different
  // objects.
  header.Data.GetRootProperties()->UseStyleTemplates = true;
  qvx::TReadDiagnostics diagnostics;
  {
    qvx::TReadDiagnosticsScope scope(diagnostics, u"body.rtf");
    EXPECT_FALSE(f.Read("{\\rtf1 a}"));
  }
  EXPECT_EQ(f.builder.ErrorCode(), rtf_ec_Exception);
  EXPECT_EQ(f.D().ItemCount(), 0);
  // The old item is still there, so the refusal comes before the header is cleared. A damaged
  // read, in contrast, keeps what it loaded.
  EXPECT_EQ(header.Data.ItemCount(), 1);
  const auto entries = diagnostics.Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].Message, u"Headers/footers must use StyleTemplates of the main document");
}

TEST(RTFBuilder, OnlyRtfHasAReader)
{
  TFixture f;
  qvx::TMemoryStream stream{std::string("{\\rtf1 a}")};
  // The format argument decides, not the content: the stream holds valid RTF and is refused all
  // the same. The outcome is reported in the DocX error code, which is separate from ErrorCode.
  EXPECT_FALSE(f.builder.ReadFromStream(stream, &f.D(), false, rvlfDocX));
  EXPECT_EQ(f.builder.DocXErrorCode(), rvdocxreAssertion);
  EXPECT_EQ(f.D().ItemCount(), 0);
}

TEST(RTFBuilder, SubDocumentsNestAtMost64Deep)
{
  TFixture f;
  // The documents are held by pointer so that their addresses stay put when the vector grows; the
  // builder has been given those addresses.
  std::vector<std::unique_ptr<THFDocument>> docs;
  int opened = 0;
  for (int i = 0; i < 100; ++i) {
    docs.push_back(std::make_unique<THFDocument>(&f.doc.Style));
    if (f.builder.PushSubData(&docs.back()->Data)) ++opened;
  }
  EXPECT_EQ(opened, MaxRTFSubDocumentDepth);
  EXPECT_EQ(f.builder.SubDataDepth(), MaxRTFSubDocumentDepth);
  // 100 pops meet 64 open sub-documents. The surplus 36 must do nothing, leaving the depth at 0
  // and not below.
  for (int i = 0; i < 100; ++i) f.builder.PopSubData();
  EXPECT_EQ(f.builder.SubDataDepth(), 0);
}

TEST(RTFBuilder, HostileBookmarksAndLinkTargets)
{
  TFixture marks;
  std::string rtf = "{\\rtf1";
  // No item follows these bookmarks, so none of the million names has anything to attach to and
  // the checkpoint count stays 0.
  for (int i = 0; i < 1000000; ++i) rtf += "{\\*\\bkmkstart b}";
  ASSERT_TRUE(marks.Read(rtf + "}"));
  EXPECT_EQ(marks.D().ItemCount(), 0);
  EXPECT_EQ(marks.D().CPCount(), 0);

  TFixture link;
  ASSERT_TRUE(link.Read("{\\rtf1{\\field{\\*\\fldinst HYPERLINK \"" + std::string(200000, '\\') + "\"}{\\fldrslt x}}}"));
  ASSERT_EQ(link.D().ItemCount(), 1);
  // RTF escaping halves 200000 backslashes to 100000, and the quoted field argument halves them
  // again to 50000. The number is even, so the closing quote is not taken as escaped.
  EXPECT_EQ(link.D().GetItem(0)->Tag, String(50000, u'\\'));
}

TEST(RTFBuilder, FieldHandlerTextReplacesTheResult)
{
  TFixture f;
  String asked;
  // Result replaces the field's own text only if the handler clears DoDefault. For AUTHOR it
  // leaves both alone, and "kept" from the RTF survives.
  f.doc.Owner.Events.OnReadField = [&](const String& Code, TRVFieldContext, TRVSaveFormat, String& Result,
                                       bool& DoDefault) {
    asked = Code;
    if (Code.starts_with(u"DATE")) {
      Result = u"one\r\ntwo";
      DoDefault = false;
    }
  };
  ASSERT_TRUE(f.Read("{\\rtf1 a{\\field{\\*\\fldinst  DATE \\\\@ x }{\\fldrslt old}}{\\field{\\*\\fldinst AUTHOR}{\\fldrslt kept}}}"));
  // Holds the last code asked for, so it also proves that the handler ran for the second field.
  EXPECT_EQ(asked, u"AUTHOR");
  // "one" joins the "a" before it and "old" is dropped. The line break in Result starts a new
  // paragraph, where "two" joins the following "kept".
  ASSERT_EQ(f.Texts(), (std::vector<String>{u"aone", u"twokept"}));
  EXPECT_FALSE(f.D().GetItem(1)->SameAsPrev());
}

TEST(RTFBuilder, MissingFileAnswersFalse)
{
  TFixture f;
  EXPECT_FALSE(f.builder.ReadFromFile(u"/nonexistent/body.rtf", &f.D(), false, rvlfRTF));
  // A file that cannot be opened is reported through the answer and the error code; no exception
  // reaches the caller.
  EXPECT_EQ(f.builder.ErrorCode(), rtf_ec_FileOpenError);
}
