/*
 * Checks the import helpers one group at a time: colours and units of metafiles, EMF+ objects,
 * text decoding, the search for drawing shapes, bit fields of the Word header and quoting for CSS.
 * Most tests call a helper with literal values; Object builds the EMF+ bytes from 32-bit words,
 * and TShape and TLink supply shape trees. Several cases pass cut or overstated input and expect a
 * default or a shortened result.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "Common/xByteOrder.h"
#include "import/base/htImportHelpers.h"

namespace {

using namespace html;

TEST(ImportHelpers, ColourPacking)
{
  EXPECT_EQ(MakeRGB(1, 2, 3), 0x030201u);
  EXPECT_EQ(MakeRGBA(1, 2, 3, 4), 0x04030201u);
  // Halfway between 255 and 0 is 127.5, which rounds up to 0x80.
  EXPECT_EQ(BlendColor(0xFFFFFFFF, 0xFF000000, 0.5), 0xFF808080u);
  EXPECT_EQ(BlendChannel(255, 255, 0.5), 255);
}

TEST(ImportHelpers, LogicalUnitsByMappingMode)
{
  // Each X but the last is one inch in its mode's unit: 1440 twips, 254 tenths of a millimetre,
  // 2540 hundredths, 100 hundredths of an inch, 1000 thousandths. All give 96 pixels. Mode 1 is
  // already in pixels.
  const struct {
    int Mode;
    double X;
    float Expected;
  } cases[] = {{6, 1440, 96}, {2, 254, 96}, {3, 2540, 96}, {4, 100, 96}, {5, 1000, 96}, {1, 7, 7}};
  for (const auto& c : cases) {
    TEMFColorState state;
    state.MapMode = c.Mode;
    EXPECT_FLOAT_EQ(LogicalToPixels(state, c.X), c.Expected) << c.Mode;
  }
}

TEST(ImportHelpers, BrushAndPenColoursByKind)
{
  TEMFColorState s;
  s.BrushColor = 0xFF102030;
  s.TextColor = 0x0000FF;        // red as a colour reference
  s.BackgroundColor = 0xFFFFFF;  // white
  // Kinds 0 and 7 make the brush colour half transparent, 8 and 9 take the text colour and 10 and
  // 11 the background. In mode 2, kinds 3 and 9 are mixed half and half with the background, so
  // red on white gives 0xFFFF8080. The remaining kinds keep the brush colour.
  const struct {
    int Kind, BkMode;
    std::uint32_t Expected;
  } cases[] = {
      {0, 1, 0x80102030}, {7, 1, 0x80102030}, {3, 2, BlendColor(0xFFFFFFFF, 0xFF102030, 0.5)},
      {8, 1, 0xFFFF0000}, {9, 1, 0xFFFF0000}, {9, 2, 0xFFFF8080},
      {10, 1, 0xFFFFFFFF}, {11, 2, 0xFFFFFFFF}, {-1, 2, 0xFF102030}, {6, 1, 0xFF102030},
  };
  for (const auto& c : cases) {
    s.BrushHatch = c.Kind;
    s.BkMode = c.BkMode;
    EXPECT_EQ(ResolveBrushColor(s), c.Expected) << c.Kind << " " << c.BkMode;
  }
  s.PenColor = 0;
  s.PenWidth = 0;
  s.PenHatch = 8;
  EXPECT_EQ(ResolvePenColor(s), 0u);
  // The hatch takes the text colour only once the pen has a width.
  s.PenWidth = 1;
  EXPECT_EQ(ResolvePenColor(s), 0xFFFF0000u);
}

TBytes Object(std::initializer_list<std::uint32_t> words)
{
  TBytes bytes(words.size() * 4);
  std::size_t i = 0;
  for (const std::uint32_t w : words) qvx::SetLE32(bytes.data() + 4 * i++, w);
  return bytes;
}

std::uint32_t FloatBits(float f)
{
  std::uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

TEST(ImportHelpers, EmfPlusObjects)
{
  EXPECT_EQ(EmfPlusBrushColor(Object({0, 0, 0xFF123456})), 0xFF123456u);
  EXPECT_EQ(EmfPlusBrushColor(Object({0, 1, 12, 0xFFFFFFFF, 0xFFFFFFFF})), 0xFFFFFFFFu);
  EXPECT_EQ(EmfPlusBrushColor(Object({0, 1, 12, 0xFFFFFFFF})), 0u);  // cut before the back colour
  EXPECT_EQ(EmfPlusBrushColor(Object({0, 2, 0})), 0u);
  EXPECT_EQ(EmfPlusBrushColor(TBytes(11, 0)), 0u);
  // Sizes become pixels at 96 to the inch: 12 points are 12 * 96 / 72 = 16, and one inch is 96. An
  // object too short to hold a size gives 1.
  EXPECT_FLOAT_EQ(EmfPlusFontEmSize(Object({0, FloatBits(12), 3})), 16);
  EXPECT_FLOAT_EQ(EmfPlusFontEmSize(Object({0, FloatBits(1), 4})), 96);
  EXPECT_FLOAT_EQ(EmfPlusFontEmSize(TBytes(11, 0)), 1);
  // Only the low bits are kept: 0x13 becomes 3.
  EXPECT_EQ(EmfPlusFontStyle(Object({0, 0, 0, 0x13})), 3u);
  // "Arial" with its count, and a count of a million over the same bytes.
  TBytes font = Object({0, 0, 0, 0, 0, 5});
  for (const char16_t c : std::u16string(u"Arial")) font.insert(font.end(), {static_cast<std::uint8_t>(c), 0});
  EXPECT_EQ(EmfPlusFontFamily(font), u"Arial");
  // The count lies at byte 20. A million characters cannot fit, so the name ends with the bytes
  // that are there.
  qvx::SetLE32(font.data() + 20, 1000000);
  EXPECT_EQ(EmfPlusFontFamily(font), u"Arial");
  EXPECT_EQ(EmfPlusFontFamily(TBytes(24, 0)), u"");
}

TEST(ImportHelpers, TextDecodersStayInsideTheirBytes)
{
  EXPECT_EQ(BytesToASCII({'a', 'b', 'c'}, 1, 10), u"bc");
  EXPECT_EQ(BytesToASCII({'a'}, 5, 1), u"");
  qvx::TMemoryStream stream("\xC0\xC1");
  EXPECT_EQ(ReadEncodedString(stream, 1000000000, 1251), u"\u0410\u0411");
  qvx::TMemoryStream latin("\xE9");
  EXPECT_EQ(ReadEncodedString(latin, 1, 0), u"\u00E9");
}

// Owns its children and lends out plain pointers. These stay valid as more children are added,
// because the vector moves the owners and not the shapes. Add returns the new child, so chained
// calls nest one level deeper each time.
class TShape : public IOfficeArtShapeNode {
public:
  explicit TShape(std::int32_t Id) : FId(Id) {}
  std::int32_t ShapeId() const override { return FId; }
  std::size_t ChildCount() const override { return FChildren.size(); }
  IOfficeArtShapeNode* Child(std::size_t Index) const override { return FChildren[Index].get(); }
  TShape* Add(std::int32_t Id) { return FChildren.emplace_back(std::make_unique<TShape>(Id)).get(); }

private:
  std::int32_t FId;
  std::vector<std::unique_ptr<TShape>> FChildren;
};

// A group with one child, borrowed: chains of any length free without recursion.
struct TLink : IOfficeArtShapeNode {
  std::int32_t Id = 0;
  TLink* Next = nullptr;
  std::int32_t ShapeId() const override { return Id; }
  std::size_t ChildCount() const override { return Next ? 1 : 0; }
  IOfficeArtShapeNode* Child(std::size_t) const override { return Next; }
};

TEST(ImportHelpers, OfficeArtShapesByIdAtAnyDepth)
{
  TShape first(1), group(2);
  TShape* inner = group.Add(3)->Add(4)->Add(5);
  TShape* deep = inner->Add(6);
  const TOfficeArtShapeList list{&first, &group};
  EXPECT_EQ(FindOfficeArtShape(list, 3), group.Child(0));
  // The plain search goes no deeper than the children of a listed group: 3 is found, 6, four
  // levels below the group, is not.
  EXPECT_EQ(FindOfficeArtShape(list, 6), nullptr);
  EXPECT_EQ(FindOfficeArtShapeDeep(list, 6), deep);
  EXPECT_EQ(FindOfficeArtShapeDeep(list, 1), &first);
  EXPECT_EQ(FindOfficeArtShapeDeep(list, 9), nullptr);
  // Groups nested a million deep are walked without recursion.
  std::vector<TLink> chain(1000000);
  // The vector has its full size before the links are set, so the addresses stay good.
  for (std::size_t i = 0; i < chain.size(); ++i) {
    chain[i].Id = static_cast<std::int32_t>(1000 + i);
    chain[i].Next = i + 1 < chain.size() ? &chain[i + 1] : nullptr;
  }
  EXPECT_EQ(FindOfficeArtShapeDeep({&chain[0]}, 1000 + 999999), &chain.back());
}

TEST(ImportHelpers, DocFieldDecoders)
{
  EXPECT_TRUE(IsEncrypted(0x0100));
  EXPECT_TRUE(IsFarEast(0x4000));
  EXPECT_EQ(TableStreamIndex(0x0200), 1);
  // 42475 is 0xA5EB; the next value, 0xA5EC, is the ident of Word 97.
  EXPECT_TRUE(IsOldIdent(42475));
  EXPECT_FALSE(IsOldIdent(42476));
  const int types[] = {0, 1, 2, 3, 0};
  // The type sits in the bits from 5 up, so 3 is stored as 0x60; the unknown value 4 falls back to
  // 0.
  for (int v = 0; v < 5; ++v) EXPECT_EQ(WrapType(static_cast<std::uint16_t>(v << 5)), types[v]);
  const int sides[] = {0, 2, 1, 3};
  // The side sits in the bits from 9 up, and the values 1 and 2 trade places.
  for (int v = 0; v < 4; ++v) EXPECT_EQ(WrapSide(static_cast<std::uint16_t>(v << 9)), sides[v]);
}

TEST(ImportHelpers, DocumentValuesAreEscapedForCSS)
{
  EXPECT_EQ(CSSQuoted(u"Times New Roman"), u"\"Times New Roman\"");
  // The blank after each escape ends it; without it the "b" after \22 would be read as another
  // hexadecimal digit. Escaping "<" keeps a name from closing the style element.
  EXPECT_EQ(CSSQuoted(u"a\"b'c\\d\ne\r</style>"), u"\"a\\22 b\\27 c\\5c d\\a e\\d \\3c /style>\"");
}

}  // namespace
