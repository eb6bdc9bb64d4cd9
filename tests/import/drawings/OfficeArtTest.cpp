// OfficeArt records of the binary Office files: property tables, shape
// containers, picture records and the shapes' HTML, from hand-built records.
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <string>

#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "html/fonts/htBitmapData.h"
#include "import/drawings/htOfficeArt.h"
#include "import/drawings/htOfficeArtShape.h"
#include "support/MetafileWriter.h"
#include "support/NullImageService.h"

namespace {

using namespace html;
using html::testing::TBin;

std::string U8(StringView s)
{
  return qvx::StringToUtf8(String(s));
}

// One record: version/instance word, type, length, body.
std::string Rec(std::uint16_t Type, std::uint16_t Instance, const std::string& Body, std::uint8_t Version = 0)
{
  return TBin().U16(Version | (Instance << 4)).U16(Type).U32(static_cast<std::uint32_t>(Body.size())).Str() + Body;
}

struct TProp {
  std::uint16_t Id;
  std::int32_t Value;
  std::string Complex = {};
};

// A property table record (0xF00B) with complex data behind the fixed parts.
std::string Opt(const std::vector<TProp>& Props)
{
  TBin fixed;
  std::string complex;
  for (const TProp& p : Props) {
    fixed.U16(p.Id | (p.Complex.empty() ? 0 : 0x8000)).I32(p.Complex.empty() ? p.Value : std::int32_t(p.Complex.size()));
    complex += p.Complex;
  }
  return Rec(0xF00B, static_cast<std::uint16_t>(Props.size()), fixed.Str() + complex, 3);
}

std::string Fsp(std::uint16_t Type, std::int32_t Id, std::uint32_t Flags = 0)
{
  return Rec(0xF00A, Type, TBin().I32(Id).U32(Flags).Str(), 2);
}

std::string Anchor16(int L, int T, int R, int B)
{
  return Rec(0xF010, 0, TBin().I32s({T * 6, L * 6, R * 6, B * 6}).Str());
}

// An owner with pictures, outline texts, a font and scheme colours, which
// records what the shape asked of it.
class TTestOwner : public THtOfficeDocument {
public:
  bool OpenContainer() override { return true; }
  String GetItemText(int Index) override { return Index == 0 ? u"Ar'ial\"<x>" : u""; }
  std::int32_t GetItemValue(int Index) override { return Index == 3 ? 0x0000FF : 0x123456; }
  const TOfficeArtPicture* GetPicture(int Index) override
  {
    const auto found = Pictures.find(Index);
    return found == Pictures.end() ? nullptr : &found->second;
  }
  TOfficeText GetTextRuns(int Index) override { return Index == 7 ? OutlineText : TOfficeText{}; }
  void MakeTransparent(TBytes&, String&, std::uint32_t Color) override { TransparentColors.push_back(Color); }

  std::map<int, TOfficeArtPicture> Pictures;
  TOfficeText OutlineText;
  std::vector<std::uint32_t> TransparentColors;
};

std::unique_ptr<TOfficeArtShape> Load(const std::string& Records, TOfficeObject* Owner = nullptr)
{
  auto shape = std::make_unique<TOfficeArtShape>(Owner, false);
  qvx::TMemoryStream stream(Records);
  shape->LoadFromStream(stream, stream.Size());
  return shape;
}

String Html(TOfficeArtShape& Shape)
{
  std::int32_t counter = 0;
  return Shape.AsHTML(counter);
}

std::size_t Count(const std::string& Text, const std::string& Part)
{
  std::size_t n = 0;
  for (std::size_t at = Text.find(Part); at != std::string::npos; at = Text.find(Part, at + 1)) ++n;
  return n;
}

// --- Property tables

TEST(OfficeArtProperties, FixedPointValues)
{
  EXPECT_DOUBLE_EQ(FixedToFloat(static_cast<std::int32_t>(0xFFFEC000)), -1.25);
  EXPECT_DOUBLE_EQ(FixedToFloat(0x00018000), 1.5);
}

TEST(OfficeArtProperties, VerticesArrayReadsItsHeaderAndHalfSizeElements)
{
  std::string vertices = TBin().U16(10).U16(10).U16(0xFFF0).Str() + std::string(40, '\x01') + "tail";
  // The property's own value claims more; the array header decides.
  const std::string record = Rec(0xF00B, 1, TBin().U16(0x8145).I32(1000).Str() + vertices);
  qvx::TMemoryStream stream(record);
  TOfficeArtRecordHeader header;
  ASSERT_TRUE(ReadOfficeArtHeader(stream, header));
  TOfficeArtProperties props;
  ReadOfficeArtProperties(props, stream, header);
  ASSERT_EQ(props.size(), 1u);
  EXPECT_EQ(props[0].Id, 0x145);
  EXPECT_EQ(props[0].Data.size(), 46u);
  EXPECT_EQ(stream.Position(), stream.Size());
}

TEST(OfficeArtProperties, LaterIdWinsAndHostileLengthsStopAtTheRecord)
{
  const std::string record = Opt({{0x181, 1}, {0x4181 & 0x3FFF, 2}}) +
                             Rec(0xF121, 2, TBin().U16(0x181).I32(3).U16(0x8197).I32(0x7FFFFFFF).Str() + "abc", 3);
  auto shape = Load(record);
  ASSERT_NE(FindOfficeArtProperty(shape->Properties, 0x181), nullptr);
  EXPECT_EQ(FindOfficeArtProperty(shape->Properties, 0x181)->Value, 3);
  EXPECT_EQ(FindOfficeArtProperty(shape->Properties, 0x197)->Data.size(), 3u);
  EXPECT_EQ(OfficeArtLineColor(shape->Properties), 0u);
  EXPECT_EQ(OfficeArtLineStyle(shape->Properties), u"");
}

// --- Shape records

TEST(OfficeArtShapeRecords, ClientAnchorsReadTopLeftRightBottom)
{
  auto shape16 = Load(Fsp(1, 5) + Anchor16(10, 20, 110, 70));
  EXPECT_EQ(shape16->Anchor, (TRect{10, 20, 110, 70}));
  EXPECT_EQ(shape16->Id, 5);
  EXPECT_EQ(shape16->ShapeType, 1);
  auto shape8 = Load(Rec(0xF010, 0, TBin().U16s({120, 60, 660, 420}).Str()));
  EXPECT_EQ(shape8->Anchor, (TRect{10, 20, 110, 70}));
  auto odd = Load(Rec(0xF010, 0, std::string(12, '\x10')));
  EXPECT_EQ(odd->Anchor, TRect{});
}

TEST(OfficeArtShapeRecords, ClientTextboxTakesTheOwnersOutlineText)
{
  TTestOwner owner;
  owner.OutlineText.Text = u"Outline";
  owner.OutlineText.ParagraphRuns.push_back({1, 8, 0, u"", nullptr, 0, -1});
  const std::string indents = Rec(0x0FA2, 0, TBin().U32(3).U16(0).U32(4).U16(1).Str() + "x");
  const std::string textbox =
      Rec(0xF00D, 0, Rec(0x0F9F, 0, TBin().U32(1).Str()) + Rec(0x0F9E, 0, TBin().U32(7).Str()) + indents);
  auto shape = Load(Fsp(1, 1) + textbox, &owner);
  EXPECT_EQ(shape->Text, u"Outline");
  EXPECT_EQ(shape->TextType, 1);
  EXPECT_EQ(shape->OutlineTextIndex, 7);
  EXPECT_EQ(shape->ParagraphRuns.size(), 1u);
  ASSERT_EQ(shape->IndentRuns.size(), 2u);
  EXPECT_EQ(shape->IndentLevelAt(2), 0);
  EXPECT_EQ(shape->IndentLevelAt(5), 1);
  EXPECT_EQ(shape->IndentLevelAt(100), 0);
}

TEST(OfficeArtShapeRecords, ClientDataAndFlags)
{
  const std::string data = Rec(0xF011, 0,
                               Rec(0x0BC1, 0, TBin().U32(42).Str()) + Rec(0x0BC3, 0, TBin().U32(3).U8(15).U8(1).U16(0).Str()) +
                                   Rec(0x0BDB, 0, TBin().U8(0xFF).Str()));
  auto shape = Load(Fsp(1, 1, 0x400) + data + Opt({{0x3BF, (1 << 17) | (1 << 1)}, {0x301, 9}}));
  EXPECT_EQ(shape->OLEObjectId, 42);
  EXPECT_EQ(shape->Placeholder.Type, 15);
  EXPECT_EQ(shape->FlagA, 1);
  EXPECT_TRUE(shape->IsBackground());
  EXPECT_TRUE(shape->IsHidden());
  EXPECT_FALSE(shape->IsUserDrawn());
  EXPECT_EQ(shape->MasterShapeId(), 9);
  EXPECT_EQ(shape->VPositionAnchor(), TShapeVPositionAnchor::vaParagraph);
}

// --- Picture records

TOfficeArtPicture ReadBlip(const std::string& Record)
{
  qvx::TMemoryStream stream(Record);
  TOfficeArtRecordHeader header;
  ReadOfficeArtHeader(stream, header);
  TOfficeArtPicture picture;
  ReadOfficeArtBlip(header, stream, picture);
  return picture;
}

std::string Bytes(const TOfficeArtPicture& Picture)
{
  return std::string(Picture.Bytes.begin(), Picture.Bytes.end());
}

std::string DIB(std::int32_t W, std::int32_t H, std::uint16_t Bits, std::uint32_t Compression, const std::string& Pixels)
{
  return TBin().U32(40).I32(W).I32(H).U16(1).U16(Bits).U32(Compression).U32(0).I32s({0, 0, 0, 0}).Str() + Pixels;
}

class TPNGService : public qvx::testing::TNullImageService {
public:
  bool EncodePNG(const THtBitmapData& Bitmap, TBytes& Res) override
  {
    Width = Bitmap.Width();
    Res = {'p', 'n', 'g'};
    return true;
  }
  int Width = 0;
};

TEST(OfficeArtPictures, JpegWithSecondUidKeepsTheBytesAfterItsHeader)
{
  const std::string body = std::string(32, 'u') + "t" + "JPEGDATA";
  const TOfficeArtPicture picture = ReadBlip(Rec(0xF01D, 0x6E3, body));
  EXPECT_EQ(picture.Kind, u"JPEG");
  EXPECT_EQ(Bytes(picture), "JPEGDATA");
  EXPECT_EQ(Bytes(ReadBlip(Rec(0xF01E, 0x6E0, std::string(16, 'u') + "t" + "PNG!"))), "PNG!");
  EXPECT_TRUE(ReadBlip(Rec(0xF0FF, 0, "x")).Kind.empty());
}

TEST(OfficeArtPictures, DibsBecomePng)
{
  const TOfficeArtPicture kept = ReadBlip(Rec(0xF01F, 0x7A8, std::string(16, 'u') + "t" + DIB(2, 2, 24, 5, "PNGBYTES")));
  EXPECT_EQ(kept.Kind, u"PNG");
  EXPECT_EQ(Bytes(kept), "PNGBYTES");

  auto service = std::make_shared<TPNGService>();
  THtDocumentConverter::RegisterImageConverter(service);
  const std::string pixels = std::string(8, '\x7F') + std::string(8, '\x10');  // 2 x 2, rows of 8 bytes
  const TOfficeArtPicture png = ReadBlip(Rec(0xF01F, 0x7A8, std::string(16, 'u') + "t" + DIB(2, 2, 24, 0, pixels)));
  EXPECT_EQ(png.Kind, u"PNG");
  EXPECT_EQ(Bytes(png), "png");
  EXPECT_EQ(service->Width, 2);
  EXPECT_EQ(png.Width, 2);

  // Over the pixel cap: nothing is sized, the picture stays empty.
  service->Width = 0;
  const TOfficeArtPicture huge = ReadBlip(Rec(0xF01F, 0x7A8, std::string(16, 'u') + "t" + DIB(65535, 65535, 24, 0, "")));
  EXPECT_TRUE(huge.Bytes.empty());
  EXPECT_EQ(service->Width, 0);
  THtDocumentConverter::UnRegisterImageConverter();
}

std::string MetafileBlip(const std::string& Data, std::uint32_t CbSize, bool Deflate, std::uint16_t Type,
                         std::uint16_t Instance)
{
  return Rec(Type, Instance, std::string(16, 'u') + html::testing::MetafileBlipBody(Data, CbSize, Deflate));
}

std::string SmallEMF()
{
  return html::testing::TEMFWriter(0, 0, 100, 50).Record(43, TBin().I32s({0, 0, 100, 50})).End();
}

TEST(OfficeArtPictures, MetafilesAreInflatedWhateverTheirSizeClaims)
{
  struct TCase {
    std::uint16_t Type, Instance;
    const char16_t* Kind;
    std::string Data;
  };
  // The PICT picture: its size word, frame, version opcode and end opcode.
  const TCase cases[] = {{0xF01A, 0x3D4, u"EMF", SmallEMF()},
                         {0xF01C, 0x542, u"PICT", std::string("\0\0\0\0\0\0\0\x32\0\x64\0\x11\x02\xFF\0\xFF", 16)}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(U8(c.Kind));
    for (const std::uint32_t claimed : {std::uint32_t(c.Data.size()), 0xFFFFFFFFu, 4u}) {
      const TOfficeArtPicture picture = ReadBlip(MetafileBlip(c.Data, claimed, true, c.Type, c.Instance));
      EXPECT_EQ(picture.Kind, c.Kind);
      EXPECT_EQ(Bytes(picture), c.Data);
      EXPECT_EQ(picture.Width, 952500);
    }
    EXPECT_EQ(Bytes(ReadBlip(MetafileBlip(c.Data, 0, false, c.Type, c.Instance))), c.Data);
    // Damaged deflate data leaves the picture empty.
    std::string broken = MetafileBlip(c.Data, 100, true, c.Type, c.Instance);
    broken.resize(broken.size() - 6);
    broken[5 + 4] = 0;  // keep the record length honest enough to read
    EXPECT_TRUE(ReadBlip(broken).Bytes.empty());
  }
}

TEST(OfficeArtPictures, StoreEntrySkipsTheNameOfAnEmbeddedPicture)
{
  std::string entry = TBin().U8(5).U8(5).Str() + std::string(16, 'u') + TBin().U16(0xFF).U32(0).U32(1).U32(0xFFFFFFFF).U8(0).U8(3).U16(0).Str();
  qvx::TMemoryStream stream(entry + "abc" + Rec(0xF01D, 0x46A, std::string(16, 'u') + "t" + "J"));
  TOfficeArtStoreEntry e;
  ASSERT_TRUE(ReadOfficeArtStoreEntry(stream, e));
  EXPECT_EQ(e.NameLength, 3);
  TOfficeArtPicture picture;
  ReadOfficeArtRecord(e, stream, picture);
  EXPECT_EQ(Bytes(picture), "J");
}

// --- Shapes as HTML

TEST(OfficeArtHTML, FilledRectangleWithoutLine)
{
  auto shape = Load(Fsp(1, 3) + Opt({{0x181, 0x00FF00}}) + Anchor16(10, 20, 110, 70));
  const std::string html = U8(Html(*shape));
  EXPECT_NE(html.find("background: #00ff00;"), std::string::npos) << html;
  EXPECT_EQ(html.find("border"), std::string::npos) << html;
  EXPECT_NE(html.find("left: 10px; top: 20px; width: 100px; height: 50px;"), std::string::npos) << html;

  auto empty = Load(Fsp(1, 4));
  EXPECT_EQ(Html(*empty), u"");
}

TEST(OfficeArtHTML, LineWidthWritesFourSidesInOrder)
{
  auto shape = Load(Fsp(1, 3) + Opt({{0x1CB, 12700}, {0x1C0, 0}}) + Anchor16(0, 0, 10, 10));
  const std::string html = U8(Html(*shape));
  const std::string side = ": solid #000000 1.33px;";
  const std::size_t top = html.find("border-top" + side), left = html.find("border-left" + side),
                    bottom = html.find("border-bottom" + side), right = html.find("border-right" + side);
  ASSERT_NE(top, std::string::npos) << html;
  EXPECT_LT(top, left);
  EXPECT_LT(left, bottom);
  EXPECT_LT(bottom, right);
  EXPECT_NE(right, std::string::npos);

  // The default border keeps the width the shape gives.
  auto framed = std::make_unique<TOfficeArtShape>(nullptr, true);
  qvx::TMemoryStream stream(Fsp(1, 3) + Opt({{0x1CB, 12700}, {0x1C0, 0}}) + Anchor16(0, 0, 10, 10));
  framed->LoadFromStream(stream, stream.Size());
  EXPECT_NE(U8(Html(*framed)).find("border-top" + side), std::string::npos) << U8(Html(*framed));
}

TEST(OfficeArtHTML, RotationNearRightAnglesSwapsTheBox)
{
  struct TCase {
    int Degrees;
    const char* Box;
  };
  for (const TCase& c : {TCase{90, "left: 30px; top: -30px; height: 100px; width: 40px;"},
                         TCase{45, "left: 0px; top: 0px; width: 100px; height: 40px;"},
                         TCase{135, "left: 0px; top: 0px; width: 100px; height: 40px;"}}) {
    auto shape = Load(Fsp(1, 3) + Opt({{0x181, 0xFF}, {0x004, c.Degrees << 16}}) + Anchor16(0, 0, 100, 40));
    const std::string html = U8(Html(*shape));
    EXPECT_NE(html.find(c.Box), std::string::npos) << c.Degrees << " " << html;
    EXPECT_NE(html.find("rotate(" + std::to_string(c.Degrees) + "deg)"), std::string::npos);
  }
}

TEST(OfficeArtHTML, GradientStopsNeedTheBytesTheirCountClaims)
{
  const std::string stops = TBin().U16(2).U16(2).U16(8).U32(0x0000FF).U32(0).U32(0xFF0000).U32(0x10000).Str();
  auto whole = Load(Fsp(1, 3) + Opt({{0x181, 0xFF}, {0x197, 0, stops}}) + Anchor16(0, 0, 10, 10));
  EXPECT_NE(U8(Html(*whole)).find("linear-gradient(to bottom, #ff0000 0%,#0000ff 100%)"), std::string::npos)
      << U8(Html(*whole));
  auto cut = Load(Fsp(1, 3) + Opt({{0x181, 0xFF}, {0x197, 0, stops.substr(0, 18)}}) + Anchor16(0, 0, 10, 10));
  const std::string html = U8(Html(*cut));
  EXPECT_EQ(html.find("gradient"), std::string::npos);
  EXPECT_NE(html.find("background: #ff0000;"), std::string::npos) << html;
}

TEST(OfficeArtHTML, SystemIndexesFollowOtherPropertiesOneStep)
{
  auto shape = Load(Fsp(1, 3) + Opt({{0x181, 0x100000F2}, {0x1C0, 0x0000FF}, {0x183, 0x100000F5}}));
  EXPECT_EQ(shape->ResolveColor(0x100000F2), 0xFFFF0000u);
  EXPECT_EQ(shape->ResolveColor(0x100000F5), 0u);  // points at itself
  EXPECT_EQ(shape->ResolveColor(0x10000005), 0xFFFFFFFFu);  // COLOR_WINDOW
  EXPECT_EQ(shape->ResolveColor(0x100000C8), 0xFF000000u);  // outside the table
  EXPECT_EQ(shape->ResolveColor(0xFF000000), 0u);
  auto self = Load(Fsp(1, 3) + Opt({{0x181, 0x100000F0}}) + Anchor16(0, 0, 10, 10));
  EXPECT_EQ(Html(*self), u"");
}

std::string Vertices16(std::initializer_list<std::int32_t> XY)
{
  TBin b;
  b.U16(XY.size() / 2).U16(XY.size() / 2).U16(0xFFF0).U16s(XY);
  return b.Str();
}

TEST(OfficeArtHTML, CustomGeometryCurvesAndScales)
{
  const std::string segments = TBin().U16(2).U16(2).U16(2).U16(0x4001).U16(0x2002).Str();  // moveTo, curveTo x2
  auto shape = Load(Fsp(0, 3) + Opt({{0x142, 200}, {0x143, 100}, {0x145, 0, Vertices16({0, 0, 10, 10, 20, 20, 30, 30, 40, 40, 50, 50, 60, 60, 70, 70})},
                                     {0x146, 0, segments}}) +
                    Anchor16(0, 0, 100, 50));
  const std::string html = U8(Html(*shape));
  EXPECT_EQ(Count(html, " C "), 2u) << html;
  EXPECT_NE(html.find("M 0 0 C 5 5,10 10,15 15 C 20 20,25 25,30 30"), std::string::npos) << html;
  EXPECT_EQ(html.find("35 35"), std::string::npos);

  TBin wide;
  wide.U16(2).U16(2).U16(8).I32s({0, 0, 400, 200});
  auto shape32 = Load(Fsp(0, 3) + Opt({{0x142, 400}, {0x143, 200}, {0x145, 0, wide.Str()}}) + Anchor16(0, 0, 100, 50));
  EXPECT_NE(U8(Html(*shape32)).find("M 0 0 L 100 50"), std::string::npos) << U8(Html(*shape32));
}

TEST(OfficeArtHTML, HostileVerticesAndZeroGroupsStayBounded)
{
  // A million 16-bit vertices claimed, one segment: only what the data holds is read.
  const std::string segments = TBin().U16(1).U16(1).U16(2).U16(0x0000 | 0xFF).Str();
  std::string vertices = TBin().U16(0xFFFF).U16(0xFFFF).U16(0xFFF0).Str() + std::string(4 * 1000, '\x01');
  auto shape = Load(Fsp(0, 3) + Opt({{0x145, 0, vertices}, {0x146, 0, segments}}) + Anchor16(0, 0, 100, 50));
  EXPECT_LE(Count(U8(Html(*shape)), " L "), 255u);

  // A group of zero width maps its child unchanged.
  TOfficeArtShape group(nullptr, false);
  group.Anchor = {0, 0, 100, 100};
  auto child = std::make_unique<TOfficeArtShape>(nullptr, false);
  child->ChildAnchor = {5, 6, 7, 8};
  child->Parent = &group;
  EXPECT_EQ(child->GetBounds(), (TRect{5, 6, 7, 8}));
  group.GroupRect = {0, 0, 10, 10};
  EXPECT_EQ(child->GetBounds(), (TRect{50, 60, 70, 80}));

  // Sides at the ends of the 32-bit range are kept where their sums fit.
  for (const std::int32_t type : {1, 5, 75}) {
    auto wide = Load(Fsp(std::uint16_t(type), 3) + Opt({{0x181, 0xFF}, {0x1CB, 12700}, {0x004, 90 << 16}}) +
                     Rec(0xF00F, 0, TBin().I32s({INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}).Str()));
    EXPECT_EQ(wide->GetBounds(), (TRect{-TOfficeArtShape::kMaxCoordinate, -TOfficeArtShape::kMaxCoordinate,
                                        TOfficeArtShape::kMaxCoordinate, TOfficeArtShape::kMaxCoordinate}));
    EXPECT_FALSE(Html(*wide).empty());
  }
}

TEST(OfficeArtHTML, PresetTriangleAndRoundRectangle)
{
  auto triangle = Load(Fsp(5, 3) + Opt({{0x181, 0xFF}, {0x147, 10800}}) + Anchor16(10, 10, 110, 60) +
                           Rec(0xF00D, 0, Rec(0x0FA0, 0, TBin().U16s({'H', 'i'}).Str())));
  const std::string html = U8(Html(*triangle));
  EXPECT_NE(html.find("<svg"), std::string::npos) << html;
  EXPECT_LT(html.find("<svg"), html.find("<div shape-id"));
  // The shape's div holds the text in the triangle's text rectangle.
  EXPECT_NE(html.find("left: 35px; top: 35px; width: 50px; height: 25px;\"><div style=\"margin-left: 10px;margin-right: "
                      "10px;margin-top: 5px;margin-bottom: 5px;\">Hi</div>"),
            std::string::npos)
      << html;
  EXPECT_EQ(html.find("background:"), std::string::npos) << html;

  auto round = Load(Fsp(2, 3) + Opt({{0x181, 0xFF}}) + Anchor16(0, 0, 10, 10));
  EXPECT_NE(U8(Html(*round)).find("border-radius: 20px;"), std::string::npos);
  EXPECT_EQ(PresetShapeName(5), u"triangle");
  EXPECT_EQ(PresetShapeName(200), u"actionButtonMovie");
  EXPECT_EQ(PresetShapeName(150), u"");
  EXPECT_EQ(PresetShapeName(-1), u"");
}

TEST(OfficeArtHTML, PicturesGoThroughTheOwner)
{
  TTestOwner owner;
  owner.Pictures[0] = {{'J', 'P'}, u"JPEG", 0, 0};
  const std::string emfBytes = SmallEMF();
  owner.Pictures[1] = {TBytes(emfBytes.begin(), emfBytes.end()), u"EMF", 0, 0};
  auto jpeg = Load(Fsp(75, 3) + Opt({{0x104, 1}, {0x107, 0xFFFFFF}}) + Anchor16(0, 0, 40, 20), &owner);
  const std::string html = U8(Html(*jpeg));
  EXPECT_NE(html.find("<img index=\"0\""), std::string::npos) << html;
  EXPECT_NE(html.find("src=\"data:image/JPEG;base64,SlA=\""), std::string::npos) << html;
  ASSERT_EQ(owner.TransparentColors.size(), 1u);
  EXPECT_EQ(owner.TransparentColors[0], 0xFFFFFFu);

  owner.EmbedImages = false;
  owner.ImagePrefix = u"pic:";
  EXPECT_NE(U8(Html(*jpeg)).find("src=\"pic:0\""), std::string::npos);

  auto emf = Load(Fsp(75, 3) + Opt({{0x104, 2}}) + Anchor16(0, 0, 40, 20), &owner);
  // The metafile is drawn into the shape's box.
  EXPECT_NE(U8(Html(*emf)).find("height: 20px;\"><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"20\""),
            std::string::npos)
      << U8(Html(*emf));
  auto missing = Load(Fsp(75, 3) + Opt({{0x104, 9}}) + Anchor16(0, 0, 40, 20), &owner);
  EXPECT_EQ(Html(*missing), u"");
}

TEST(OfficeArtHTML, TextRunsAreClippedToTheText)
{
  TTestOwner owner;
  auto shape = Load(Fsp(1, 3) + Anchor16(0, 0, 100, 50), &owner);
  shape->Text = u"ab\rcd";
  shape->ParagraphRuns.push_back({1, 1000, 0, u"", nullptr, 0, -1});
  shape->CharacterRuns.push_back({2, 0x7FFFFFFF, 0, u"", nullptr, 3, 0});
  const std::string html = U8(Html(*shape));
  EXPECT_EQ(Count(html, "<div style=\"margin-left:10px;position:relative;"), 2u) << html;
  // The font name is escaped; the run's end is cut at the text's end.
  EXPECT_NE(html.find("<span style=\"color: #ff0000;font-family: &quot;Ar\\27 ial\\22 \\3c x&gt;&quot;;\">b<br></span>"),
            std::string::npos)
      << html;
  EXPECT_NE(html.find(">cd</span></div></div>"), std::string::npos);
  EXPECT_EQ(OfficeTextToHTML(u" a<b\vc"), u"&nbsp;a&lt;b<br>c");

  // Indented paragraphs become list items.
  auto indented = Load(Fsp(1, 3) + Anchor16(0, 0, 100, 50), &owner);
  indented->Text = u"ab\rcdef";
  indented->ParagraphRuns = {{1, 3, 0, u"", nullptr, 0, -1}, {4, 4, 0, u"", nullptr, 0, -1}};
  indented->IndentRuns = {{2, 0}, {5, 1}};
  const std::string list = U8(Html(*indented));
  EXPECT_NE(list.find(">ab<br></div><li "), std::string::npos) << list;
  EXPECT_NE(list.find(">cdef</li>"), std::string::npos) << list;
}

}  // namespace
