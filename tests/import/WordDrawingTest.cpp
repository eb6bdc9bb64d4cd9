// The drawing layer of Word 97-2003 documents: inline pictures with their
// crop and scaling, text boxes at their anchors, floating shapes by wrap,
// pictures by name, and the bounds that hold against hostile counts.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Common/xUnicode.h"
#include "html/dom/htNode.h"
#include "import/htWordDocument.h"
#include "import/metafile/htPictImage.h"
#include "support/MetafileWriter.h"
#include "support/NullImageService.h"
#include "support/ToolRun.h"
#include "support/WordFileWriter.h"

namespace html {
namespace {

using qvx::RawByteString;
using qvx::testing::LE16;
using qvx::testing::LE32;
using qvx::testing::PutLE16;
using qvx::testing::PutLE32;
using qvx::testing::Sprm;
using qvx::testing::TWordFileWriter;
using qvx::testing::WordClx;
using qvx::testing::WordFormattingPage;

using namespace std::string_literals;

constexpr std::uint32_t kTextAt = 0x400;
const RawByteString kPng = "\x89PNG\r\n\x1a\nred square"s;

RawByteString Record(std::uint16_t VerInstance, std::uint16_t Type, const RawByteString& Body)
{
  return LE16(VerInstance) + LE16(Type) + LE32(static_cast<std::uint32_t>(Body.size())) + Body;
}

// A property table (OfficeArtFOPT) of simple properties.
RawByteString Opt(const std::vector<std::pair<std::uint16_t, std::uint32_t>>& Props)
{
  RawByteString body;
  for (const auto& [id, value] : Props) body += LE16(id) + LE32(value);
  return Record(static_cast<std::uint16_t>((Props.size() << 4) | 3), 0xF00B, body);
}

// A shape container: its FSP (type Type, id Spid) and properties.
RawByteString Shape(std::int32_t Spid, const std::vector<std::pair<std::uint16_t, std::uint32_t>>& Props,
                    std::uint16_t Type = 1, std::uint32_t Flags = 0xA00)
{
  const RawByteString fsp =
      Record(static_cast<std::uint16_t>((Type << 4) | 2), 0xF00A, LE32(static_cast<std::uint32_t>(Spid)) + LE32(Flags));
  return Record(0x000F, 0xF004, fsp + Opt(Props));
}

RawByteString PngBlip(const RawByteString& Bytes)
{
  return Record(0x6E00, 0xF01E, RawByteString(16, '\x01') + '\xFF' + Bytes);
}

// A store entry (OfficeArtFBSE) with the picture record after it, or with a
// delay offset into the main stream.
RawByteString StoreEntry(const RawByteString& Blip, std::uint32_t DelayOffset = 0xFFFFFFFF)
{
  RawByteString body(36, '\0');
  body[0] = body[1] = 6;
  PutLE32(body, 20, static_cast<std::uint32_t>(Blip.size()));
  PutLE32(body, 24, 1);
  PutLE32(body, 28, DelayOffset);
  return Record(0x0062, 0xF007, body + (DelayOffset == 0xFFFFFFFF ? Blip : RawByteString()));
}

// fcDggInfo: the drawing group with its store, then one main-text drawing.
RawByteString DrawingInfo(const RawByteString& Store, const RawByteString& Shapes)
{
  const RawByteString dgg =
      Record(0x000F, 0xF000, Record(0, 0xF006, RawByteString(16, '\0')) + Record(0x000F, 0xF001, Store));
  const RawByteString dg = Record(0x000F, 0xF002, Record(0x0010, 0xF008, RawByteString(8, '\0')) + Shapes);
  return dgg + '\0' + dg;
}

// An inline picture in the Data stream: the PICF, its name when the mapping
// mode asks for one, its shape and its store entry.
RawByteString InlinePicture(const std::vector<std::pair<std::uint16_t, std::uint32_t>>& ShapeProps,
                            std::uint16_t Mapping = 0x64, const std::string& Name = {},
                            const RawByteString& Blip = PngBlip(kPng))
{
  RawByteString picf(68, '\0');
  PutLE16(picf, 4, 68);
  PutLE16(picf, 6, Mapping);
  PutLE16(picf, 28, 1500);  // 100 px
  PutLE16(picf, 30, 750);   // 50 px
  PutLE16(picf, 32, 1000);
  PutLE16(picf, 34, 1000);
  if (Mapping == 0x66) picf += static_cast<char>(Name.size()) + Name;
  picf += Shape(1025, ShapeProps, 75) + StoreEntry(Blip);
  PutLE32(picf, 0, static_cast<std::uint32_t>(picf.size()));
  return picf;
}

// One anchor (FSPA) of PlcSpaMom.
struct TAnchor {
  std::uint32_t Cp;
  std::int32_t Spid;
  std::int32_t Left, Top, Right, Bottom;  // twips
  int Wr = 0;
  int Wrk = 0;
};

RawByteString SpaPlc(const std::vector<TAnchor>& Anchors, std::uint32_t LastCp)
{
  RawByteString plc;
  for (const TAnchor& a : Anchors) plc += LE32(a.Cp);
  plc += LE32(LastCp);
  for (const TAnchor& a : Anchors) {
    plc += LE32(static_cast<std::uint32_t>(a.Spid)) + LE32(static_cast<std::uint32_t>(a.Left)) +
           LE32(static_cast<std::uint32_t>(a.Top)) + LE32(static_cast<std::uint32_t>(a.Right)) +
           LE32(static_cast<std::uint32_t>(a.Bottom));
    plc += LE16(static_cast<std::uint16_t>((a.Wr << 5) | (a.Wrk << 9))) + LE32(0);
  }
  return plc;
}

struct TRun {
  std::size_t From = 0;  // character offsets, To exclusive
  std::size_t To = 0;
  RawByteString Props;
};

struct TDrawDoc {
  std::string Text;                   // the main text; paragraphs end in '\r'
  std::string BoxStory;               // the text-box story after it
  std::vector<std::uint32_t> BoxCps;  // its story CPs, one more than the boxes
  std::vector<std::int32_t> BoxIds;
  std::vector<TRun> Runs;
  RawByteString Data;
  RawByteString DrawingInfo;
  RawByteString SpaMom;
};

RawByteString Build(const TDrawDoc& D)
{
  TWordFileWriter w;
  w.Main.resize(kTextAt, '\0');
  const std::string text = D.Text + D.BoxStory;
  w.AddMain(text);
  PutLE32(w.Main, 0x4C, static_cast<std::uint32_t>(D.Text.size()));
  PutLE32(w.Main, 0x64, static_cast<std::uint32_t>(D.BoxStory.size()));
  w.AddTable(wflClx, WordClx({{0, 0x40000000 + 2 * kTextAt}}, static_cast<std::uint32_t>(text.size())));
  std::vector<std::uint32_t> fcs{kTextAt};
  std::vector<RawByteString> entries;
  for (std::size_t at = text.find('\r'); at != std::string::npos; at = text.find('\r', at + 1)) {
    fcs.push_back(kTextAt + static_cast<std::uint32_t>(at + 1));
    entries.emplace_back();
  }
  const std::uint32_t papx = w.AddPage(WordFormattingPage(fcs, entries, true));
  w.AddTable(wflPlcfBtePapx, LE32(fcs.front()) + LE32(fcs.back()) + LE32(papx));
  if (!D.Runs.empty()) {
    std::vector<std::uint32_t> runFcs{kTextAt};
    std::vector<RawByteString> runEntries;
    std::size_t at = 0;
    for (const TRun& r : D.Runs) {
      if (r.From > at) {
        runFcs.push_back(kTextAt + static_cast<std::uint32_t>(r.From));
        runEntries.emplace_back();
      }
      runFcs.push_back(kTextAt + static_cast<std::uint32_t>(r.To));
      runEntries.push_back(r.Props);
      at = r.To;
    }
    const std::uint32_t chpx = w.AddPage(WordFormattingPage(runFcs, runEntries, false));
    w.AddTable(wflPlcfBteChpx, LE32(runFcs.front()) + LE32(runFcs.back()) + LE32(chpx));
  }
  if (!D.BoxIds.empty()) {
    RawByteString plc;
    for (const std::uint32_t cp : D.BoxCps) plc += LE32(cp);
    for (const std::int32_t id : D.BoxIds) {
      RawByteString ftxbxs(22, '\0');
      PutLE32(ftxbxs, 14, static_cast<std::uint32_t>(id));
      plc += ftxbxs;
    }
    plc += RawByteString(22, '\0');  // the story's closing entry
    w.AddTable(wflPlcftxbxTxt, plc);
  }
  if (!D.SpaMom.empty()) w.AddTable(wflPlcSpaMom, D.SpaMom);
  if (!D.DrawingInfo.empty()) w.AddTable(wflDggInfo, D.DrawingInfo);
  if (!D.Data.empty()) w.Extra[u"Data"] = D.Data;
  return w.Save();
}

std::string Utf8(const String& Text)
{
  return qvx::StringToUtf8(Text);
}

bool Has(const String& Text, std::string_view Part)
{
  return Utf8(Text).find(Part) != std::string::npos;
}

std::size_t CountOf(const String& Text, std::string_view Part)
{
  const std::string text = Utf8(Text);
  std::size_t n = 0;
  for (std::size_t at = text.find(Part); at != std::string::npos; at = text.find(Part, at + 1)) ++n;
  return n;
}

// A picture character at offset 1 whose run names the Data stream at 0.
TDrawDoc PictureDoc(const RawByteString& Picture)
{
  TDrawDoc d;
  d.Text = "A\x01Z\r";
  d.Runs = {{1, 2, Sprm(0x6A03, LE32(0)) + Sprm(0x0855, "\x01")}};
  d.Data = Picture;
  return d;
}

TEST(WordDrawing, CroppedInlinePictureShowsThroughAClippingDiv)
{
  struct TCase {
    std::uint16_t Mapping;
    std::string Name;
  };
  // A mapping mode of 0x66 puts the picture's name in front of its shape.
  for (const TCase& c : {TCase{0x64, ""}, TCase{0x66, "picture name"}}) {
    TWordDocument doc;
    doc.LoadFromBytes(Build(PictureDoc(InlinePicture({{0x0102, 0x4000}}, c.Mapping, c.Name))));
    const String html = doc.GetHTML();
    EXPECT_TRUE(Has(html, "overflow:hidden;width:100px;height:50px;")) << c.Mapping << Utf8(html);
    EXPECT_TRUE(Has(html, "style=\"position:absolute;left:-33px;top:0px\"")) << Utf8(html);
    EXPECT_TRUE(Has(html, "width=\"133\"")) << Utf8(html);
    EXPECT_TRUE(Has(html, "src=\"data:image/png;base64,")) << Utf8(html);
    ASSERT_EQ(doc.InlinePictures.size(), 1u);
    const TBytes image = doc.GetImage(u"P0");
    EXPECT_EQ(RawByteString(image.begin(), image.end()), kPng);
    EXPECT_TRUE(doc.GetImage(u"P1").empty());
  }
}

TEST(WordDrawing, UncroppedPictureByNameWhenImagesAreNotEmbedded)
{
  TWordDocument doc;
  doc.EmbedImages = false;
  doc.ImagePrefix = u"doc:";
  doc.LoadFromBytes(Build(PictureDoc(InlinePicture({}))));
  const String html = doc.GetHTML();
  EXPECT_FALSE(Has(html, "overflow:hidden")) << Utf8(html);
  EXPECT_TRUE(Has(html, "loading=\"lazy\"")) << Utf8(html);
  EXPECT_TRUE(Has(html, "src=\"doc:P0\"")) << Utf8(html);
  EXPECT_TRUE(Has(html, "width=\"100\"") && Has(html, "height=\"50\"")) << Utf8(html);
}

TEST(WordDrawing, PictureBoxScalesAndCrops)
{
  struct TCase {
    std::uint32_t Left, Top, Right, Bottom;  // 16.16 fractions
    int ScaleX, ScaleY;
    std::int64_t Width, Height;
    TRect Crop;
  };
  const TCase cases[] = {
      {0, 0, 0, 0, 1000, 1000, 100, 50, {}},
      {0x4000, 0, 0, 0, 500, 2000, 50, 100, {17, 0, 0, 0}},
      {0, 0x4000, 0, 0x4000, 1000, 1000, 100, 50, {0, 25, 0, 25}},
      // Nothing kept, or more than all cut: the crop is dropped.
      {0x8000, 0, 0x8000, 0, 1000, 1000, 100, 50, {}},
      {0xC000, 0, 0x8000, 0, 1000, 1000, 100, 50, {}},
      // A hostile crop that keeps a huge share stays in range.
      {0x80000000, 0x80000000, 0, 0, 65535, 65535, 6554, 3277, {-6553, -3277, 0, 0}},
  };
  for (const TCase& c : cases) {
    const TOfficeArtProperties props{{0x0102, static_cast<std::int32_t>(c.Left), {}},
                                     {0x0100, static_cast<std::int32_t>(c.Top), {}},
                                     {0x0103, static_cast<std::int32_t>(c.Right), {}},
                                     {0x0101, static_cast<std::int32_t>(c.Bottom), {}}};
    const TWordPictureBox box = InlinePictureBox(1500, 750, c.ScaleX, c.ScaleY, props);
    EXPECT_EQ(box.Width, c.Width) << c.Left << " " << c.ScaleX;
    EXPECT_EQ(box.Height, c.Height) << c.Left << " " << c.ScaleX;
    EXPECT_EQ(box.Crop, c.Crop) << c.Left << " " << c.ScaleX << ": " << box.Crop.Left << "," << box.Crop.Top;
  }
}

// A red rectangle (spid 2048) anchored at the drawn-object character.
TDrawDoc ShapeDoc(std::int32_t LeftTwips, int Wr, int Wrk)
{
  TDrawDoc d;
  d.Text = "A\x08Z\r";
  d.Runs = {{1, 2, Sprm(0x0855, "\x01")}};
  d.DrawingInfo = DrawingInfo({}, Shape(2048, {{0x0181, 0x0000FF}}));
  d.SpaMom = SpaPlc({{1, 2048, LeftTwips, 0, LeftTwips + 1500, 750, Wr, Wrk}}, 4);
  return d;
}

TEST(WordDrawing, FloatingShapesFloatByWrapAndPlace)
{
  struct TCase {
    std::int32_t Left;  // twips
    int Wr, Wrk;
    std::string_view Expected;
  };
  const TCase cases[] = {
      {4500, 2, 0, "float: right;margin: 10px;"},  // 300 px
      {1500, 2, 0, "float: left;margin: 10px;"},   // 100 px
      {1500, 0, 3, "float: left;margin: 10px;clear: both;"},
      {1500, 2, 1, "float: left;margin: 10px;clear: right;"},
      {1500, 1, 0, "position:relative; display: inline-block;"},
      {1500, 3, 0, "style=\"position:relative\""},
  };
  for (const TCase& c : cases) {
    TWordDocument doc;
    doc.LoadFromBytes(Build(ShapeDoc(c.Left, c.Wr, c.Wrk)));
    const String html = doc.GetHTML();
    EXPECT_TRUE(Has(html, c.Expected)) << c.Left << " wr " << c.Wr << ": " << Utf8(html);
    EXPECT_EQ(CountOf(html, "position: "), 1u) << Utf8(html);  // the shape is drawn once
  }
}

TEST(WordDrawing, TextBoxRendersItsStoryInAnInlineBlock)
{
  TDrawDoc d;
  d.Text = "Before\x08 after\r";
  d.BoxStory = "Boxed words\r";
  d.BoxCps = {0, static_cast<std::uint32_t>(d.BoxStory.size())};
  d.BoxIds = {3000};
  d.DrawingInfo = DrawingInfo({}, Shape(3000, {{0x01C0, 0x0000FF}}, 202));
  d.SpaMom = SpaPlc({{6, 3000, 1500, 0, 4500, 750}}, 14);
  TWordDocument doc;
  doc.LoadFromBytes(Build(d));
  const String html = doc.GetHTML();
  EXPECT_TRUE(Has(html, "display:inline-block;") && Has(html, "width:200px;") && Has(html, "height:50px;"))
      << Utf8(html);
  EXPECT_TRUE(Has(html, "border:solid #ff0000 1px;")) << Utf8(html);
  const std::size_t box = Utf8(html).find("inline-block");
  const std::size_t words = Utf8(html).find("Boxed words");
  ASSERT_NE(words, std::string::npos) << Utf8(html);
  EXPECT_LT(box, words);
  EXPECT_LT(Utf8(html).find("Before"), box);
  EXPECT_EQ(doc.TextBoxText(1 << 16), u"Boxed words\r");
  EXPECT_EQ(doc.TextBoxText(2 << 16), u"");
  EXPECT_EQ(doc.TextBoxText(0), u"");
}

// The vector sample picture of tests/fixtures/pict, without its file header,
// deflated behind the metafile header: inline (100 x 50 px from its PICF) and
// floating (a picture shape anchored at 100 x 50 px) it is drawn by the PICT
// player.
TEST(WordDrawing, PictPicturesAreDrawnByThePictPlayer)
{
  std::ifstream in(qvx::testing::FixturePath("pict/logo.pict"), std::ios::binary);
  const RawByteString pict = RawByteString(std::istreambuf_iterator<char>(in), {}).substr(TPictImage::kFileHeaderSize);
  const RawByteString blip = Record(0x5420, 0xF01C, RawByteString(16, '\x01') +
                                                        html::testing::MetafileBlipBody(pict, static_cast<std::uint32_t>(pict.size())));
  // The player draws pictures for a program whose image service is there.
  THtDocumentConverter::RegisterImageConverter(std::make_shared<qvx::testing::TNullImageService>());
  TDrawDoc floating = ShapeDoc(1500, 1, 0);
  floating.DrawingInfo = DrawingInfo(StoreEntry(blip), Shape(2048, {{0x4104, 1}}, 75));
  String svg;
  PictToHTML(pict, TRectF{0, 0, 100, 50}, svg, false, {});
  // The writer keeps its HTML as nodes: the svg as they write it back.
  THtmlNode parsed;
  parsed.AddHTML(svg);
  svg = parsed.GetInnerHTML();
  ASSERT_TRUE(Has(svg, "Logo</text>\n</svg>")) << Utf8(svg);
  for (const TDrawDoc& d : {PictureDoc(InlinePicture({}, 0x64, {}, blip)), floating}) {
    TWordDocument doc;
    doc.LoadFromBytes(Build(d));
    const String html = doc.GetHTML();
    EXPECT_TRUE(Has(html, Utf8(svg))) << Utf8(svg) << "\n" << Utf8(html);
    EXPECT_FALSE(Has(html, "data:image/PICT")) << Utf8(html);
  }
  THtDocumentConverter::UnRegisterImageConverter();
}

TEST(WordDrawing, PictureStoreReadsEmbeddedAndDelayedEntries)
{
  // The delayed picture record follows the paragraph in the main stream;
  // the third entry points past the stream's end.
  const RawByteString delayed = PngBlip("delayed"s);
  TDrawDoc d;
  d.Text = "A\r" + delayed;
  d.DrawingInfo = DrawingInfo(
      StoreEntry(PngBlip("embedded"s)) + StoreEntry(delayed, kTextAt + 2) + StoreEntry(delayed, 0x7FFFFFF0), {});
  TWordDocument doc;
  doc.LoadFromBytes(Build(d));
  ASSERT_EQ(doc.Pictures.size(), 3u);
  const TBytes first = doc.GetImageData(0), second = doc.GetImageData(1);
  EXPECT_EQ(RawByteString(first.begin(), first.end()), "embedded"s);
  EXPECT_EQ(RawByteString(second.begin(), second.end()), "delayed"s);
  EXPECT_TRUE(doc.Pictures[2].Bytes.empty());
  EXPECT_EQ(doc.PictureByIndex(3), nullptr);
  EXPECT_EQ(doc.PictureByIndex(-1), nullptr);
}

// Each inline picture copies its bytes into the HTML again: a file that
// names one picture thousands of times draws no more than its budget.
TEST(WordDrawingHostile, RepeatedPicturesStopAtTheBudget)
{
  const RawByteString bytes(64 * 1024, 'x');
  TDrawDoc d;
  d.Text = std::string(2000, '\x01') + "\r";
  d.Runs = {{0, 2000, Sprm(0x6A03, LE32(0)) + Sprm(0x0855, "\x01")}};
  RawByteString picf(68, '\0');
  PutLE16(picf, 4, 68);
  PutLE16(picf, 28, 1500);
  PutLE16(picf, 30, 750);
  PutLE16(picf, 32, 1000);
  PutLE16(picf, 34, 1000);
  picf += Shape(1025, {}, 75) + StoreEntry(PngBlip(bytes));
  PutLE32(picf, 0, static_cast<std::uint32_t>(picf.size()));
  d.Data = picf;
  const RawByteString file = Build(d);
  TWordDocument doc;
  doc.EmbedImages = false;  // names, not data: the bound is on the pictures read
  doc.LoadFromBytes(file);
  const String html = doc.GetHTML();
  const std::int64_t budget = TWordDocument::kMinPictureBudget +
                              TWordDocument::kPictureBudgetPerFileByte * static_cast<std::int64_t>(file.size());
  const std::size_t drawn = CountOf(html, "<img");
  EXPECT_GT(drawn, 10u);
  EXPECT_LE(static_cast<std::int64_t>(drawn), budget / static_cast<std::int64_t>(bytes.size()) + 1);
}

// Picture characters that all name one large shape without a picture read
// it no more often than the picture budget allows.
TEST(WordDrawingHostile, RepeatedShapesStopAtTheBudget)
{
  const RawByteString data(64 * 1024, 'd');
  RawByteString picf(68, '\0');
  const RawByteString opt = Record(0x0013, 0xF00B, LE16(0x8000 | 0x0145) + LE32(6) + LE16(0) + LE16(0) + LE16(4) + data);
  picf += Record(0x000F, 0xF004, opt);
  PutLE32(picf, 0, static_cast<std::uint32_t>(picf.size()));
  TDrawDoc d;
  d.Text = std::string(2000, '\x01') + "\r";
  d.Runs = {{0, 2000, Sprm(0x6A03, LE32(0)) + Sprm(0x0855, "\x01")}};
  d.Data = picf;
  const RawByteString file = Build(d);
  TWordDocument doc;
  doc.LoadFromBytes(file);
  doc.GetHTML();
  const std::int64_t budget = TWordDocument::kMinPictureBudget +
                              TWordDocument::kPictureBudgetPerFileByte * static_cast<std::int64_t>(file.size());
  EXPECT_GT(doc.Shapes.size(), 10u);
  EXPECT_LE(static_cast<std::int64_t>(doc.Shapes.size()), budget / static_cast<std::int64_t>(data.size()) + 1);
}

// The regress seeds of the drawing layer load in bounded time and keep
// their bounds.
TEST(WordDrawingHostile, RegressSeedsKeepTheirBounds)
{
  const auto load = [](const char* name) {
    std::ifstream in(qvx::testing::FixturePath("regress/doc/") + name, std::ios::binary);
    auto doc = std::make_unique<TWordDocument>();
    doc->LoadFromBytes(RawByteString(std::istreambuf_iterator<char>(in), {}));
    doc->GetHTML();
    return doc;
  };
  const auto longGroup = load("drawing-group-past-table.doc");
  EXPECT_EQ(longGroup->Pictures.size(), 1u);
  const auto delayed = load("store-entry-delay-past-stream.doc");
  ASSERT_EQ(delayed->Pictures.size(), 1u);
  EXPECT_TRUE(delayed->Pictures[0].Bytes.empty());
  const auto nested = load("groups-nested-10000.doc");
  int depth = 0;
  for (const TOfficeArtShape* s = nested->FindShape(9999); s; s = s->Parent) ++depth;
  EXPECT_GE(depth, 2);
  EXPECT_LE(depth, TOfficeArtShape::kMaxGroupDepth + 1);
  const auto crop = load("picf-crop-2-31.doc");
  EXPECT_EQ(crop->InlinePictures.size(), 1u);
  EXPECT_TRUE(Has(crop->GetHTML(), "<img")) << Utf8(crop->GetHTML());
  const auto counts = load("anchor-and-textbox-counts-past-table.doc");
  EXPECT_EQ(counts->FloatPics.size(), 1u);
  EXPECT_TRUE(counts->TextBoxes.empty());
}

// report.doc (tests/fixtures/office/make_office.py, through LibreOffice):
// its closing paragraph holds a red PNG picture, a text box and a rectangle.
TEST(WordDrawing, LibreOfficeReportShowsItsPictureTextBoxAndRectangle)
{
  std::ifstream in(qvx::testing::FixturePath("office/report.doc"), std::ios::binary);
  TWordDocument doc;
  doc.LoadFromBytes(RawByteString(std::istreambuf_iterator<char>(in), {}));
  const String html = doc.GetHTML();
  const std::string page = Utf8(html);
  const std::size_t box = page.find("resize:both;");
  ASSERT_NE(box, std::string::npos) << page;
  EXPECT_LT(box, page.find("Millpond notes")) << page;
  EXPECT_TRUE(Has(html, "float: right;margin: 10px;") && Has(html, "background: #ff0000;")) << page;
  EXPECT_TRUE(Has(html, "<img height=\"16\" src=\"data:image/png;base64,")) << page;
  const TBytes image = doc.GetImage(u"P0");
  EXPECT_EQ(RawByteString(image.begin(), image.begin() + std::min<std::size_t>(image.size(), 8)), "\x89PNG\r\n\x1a\n"s);
}

}  // namespace
}  // namespace html
