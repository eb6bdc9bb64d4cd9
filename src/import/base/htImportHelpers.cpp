/*
 * Turns raw values from office documents and metafiles into colours, pixel lengths, text and
 * flags. The functions share no state; each works from its arguments, and only ReadEncodedString
 * moves a stream. Brush and pen colours both go through ResolveColor, which brings colour
 * references to ARGB before mixing them with BlendColor. The EMF+ readers test the object's size
 * first, because ObjectUInt32 does not.
 */
#include "import/base/htImportHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "Common/xByteOrder.h"
#include "Common/xCodePage.h"
#include "html/dom/htColors.h"

namespace html {

std::uint32_t MakeRGB(std::uint8_t R, std::uint8_t G, std::uint8_t B)
{
  // For example, 0x11, 0x22, 0x33 gives 0x332211.
  return (std::uint32_t{B} << 16) | (std::uint32_t{G} << 8) | R;
}

std::uint32_t MakeRGBA(std::uint8_t R, std::uint8_t G, std::uint8_t B, std::uint8_t A)
{
  return (std::uint32_t{A} << 24) | MakeRGB(R, G, B);
}

String ReadEncodedString(qvx::TStream& AStream, std::size_t Count, int CodePage)
{
  const std::int64_t left = AStream.Size() - AStream.Position();
  // A position past the end makes left negative, hence the clamp before the cast. Sizing by what
  // is left also keeps a huge Count from allocating more than the stream holds.
  RawByteString bytes(std::min<std::size_t>(Count, static_cast<std::size_t>(std::max<std::int64_t>(left, 0))), '\0');
  bytes.resize(AStream.Read(bytes.data(), bytes.size()));
  return qvx::DecodeText(bytes, CodePage == 0 ? qvx::FallbackCodePage() : CodePage);
}

String BytesToASCII(const TBytes& Bytes, std::size_t Index, std::size_t Count)
{
  if (Index >= Bytes.size()) return {};
  // Compared by subtraction, since Index + Count could wrap round.
  Count = std::min(Count, Bytes.size() - Index);
  return String(Bytes.begin() + static_cast<std::ptrdiff_t>(Index),
                Bytes.begin() + static_cast<std::ptrdiff_t>(Index + Count));
}

float LogicalToPixels(const TEMFColorState& State, double X)
{
  // One inch comes out as 96 in each scaled mode: 254 units in mode 2, 1440 in mode 6.
  switch (State.MapMode) {
    case 2: return static_cast<float>(X * 9.6 / 25.4);   // 0.1 mm
    case 3: return static_cast<float>(X * 9.6 / 254);    // 0.01 mm
    case 4: return static_cast<float>(X * 96 / 100);     // 0.01 inch
    case 5: return static_cast<float>(X * 96 / 1000);    // 0.001 inch
    case 6: return static_cast<float>(X / 15);           // twips
    default: return static_cast<float>(X);
  }
}

std::uint8_t BlendChannel(double A, double B, double X)
{
  // X is the weight of A: 1 gives A, 0 gives B. The clamp covers an X outside that range.
  const double v = std::nearbyint(B * (1 - X) + A * X);
  return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
}

std::uint32_t BlendColor(std::uint32_t C1, std::uint32_t C2, double X)
{
  std::uint32_t result = 0;
  for (int shift = 0; shift < 32; shift += 8)
    result |= std::uint32_t{BlendChannel((C1 >> shift) & 0xFF, (C2 >> shift) & 0xFF, X)} << shift;
  return result;
}

namespace {

std::uint32_t Opaque(std::uint32_t ColorRef)
{
  return StyledColorToARGB(static_cast<qvx::TColor>(ColorRef));
}

std::uint32_t Half(std::uint32_t Color)
{
  // Replaces the alpha byte, whatever it was, with 0x80.
  return (Color & 0xFFFFFF) | 0x80000000;
}

std::uint32_t ResolveColor(const TEMFColorState& S, std::int32_t Kind, std::uint32_t Own)
{
  // A hatch is drawn as one flat colour. Over an opaque background it is the midpoint of the two
  // colours, so black on white gives 0xFF808080; over a transparent one the colour keeps its RGB
  // at half alpha. Kinds not listed, -1 among them, return Own unchanged.
  const bool transparent = S.BkMode == 1;
  switch (Kind) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 7:
      return transparent ? Half(Own) : BlendColor(Opaque(S.BackgroundColor), Own, 0.5);
    case 8: return Opaque(S.TextColor);
    case 9: return transparent ? Opaque(S.TextColor) : BlendColor(Opaque(S.TextColor), Opaque(S.BackgroundColor), 0.5);
    case 10: case 11: return Opaque(S.BackgroundColor);
    default: return Own;
  }
}

}  // namespace

std::uint32_t ResolveBrushColor(const TEMFColorState& State)
{
  return ResolveColor(State, State.BrushHatch, State.BrushColor);
}

std::uint32_t ResolvePenColor(const TEMFColorState& State)
{
  // Both must be zero to mean no pen: a zero colour with a width still goes on, as its kind may
  // take the text or background colour instead.
  if (State.PenColor == 0 && State.PenWidth == 0) return 0;
  return ResolveColor(State, State.PenHatch, State.PenColor);
}

namespace {

std::uint32_t ObjectUInt32(const TBytes& Object, std::size_t Offset)
{
  // Unchecked: the caller must know that four bytes exist at Offset.
  return qvx::GetLE32(Object.data() + Offset);
}

double HatchForeWeight(std::uint32_t Style)
{
  // The share of the foreground colour in the flat tone that replaces the hatch; unlisted styles
  // mix evenly.
  switch (Style) {
    case 0: case 1: case 2: case 3: case 4: case 11: return 0.4;
    case 6: return 0.05;
    case 7: return 0.1;
    case 8: return 0.2;
    case 9: case 18: case 19: case 24: case 25: return 0.25;
    case 10: return 0.3;
    case 13: return 0.6;
    case 14: return 0.7;
    case 15: case 20: case 21: case 22: case 23: return 0.75;
    case 16: return 0.8;
    case 17: return 0.9;
    default: return 0.5;
  }
}

}  // namespace

std::uint32_t EmfPlusBrushColor(const TBytes& Object)
{
  // Twelve bytes cover the type at 4 and the field at 8; the hatch branch reads up to 20 and so
  // checks again.
  if (Object.size() <= 11) return 0;
  switch (ObjectUInt32(Object, 4)) {
    case 0: return ObjectUInt32(Object, 8);
    case 1: {
      if (Object.size() < 20) return 0;
      const double f = HatchForeWeight(ObjectUInt32(Object, 8));
      const std::uint32_t fore = ObjectUInt32(Object, 12), back = ObjectUInt32(Object, 16);
      std::uint32_t result = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        // The terms are rounded apart, so they can pass 255: two bytes of 255 at weight 0.5 give
        // 128 + 128 = 256. Without the cap that would carry into the next channel.
        const double sum = std::nearbyint(((fore >> shift) & 0xFF) * f) + std::nearbyint(((back >> shift) & 0xFF) * (1 - f));
        result |= static_cast<std::uint32_t>(std::min(sum, 255.0)) << shift;
      }
      return result;
    }
    default: return 0;
  }
}

String EmfPlusFontFamily(const TBytes& Object)
{
  if (Object.size() < 25) return {};
  // The count is cut to the characters the object holds.
  const std::size_t count = std::min<std::size_t>(ObjectUInt32(Object, 20), (Object.size() - 24) / 2);
  String family(count, u'\0');
  for (std::size_t i = 0; i < count; ++i) family[i] = qvx::GetLE16(Object.data() + 24 + 2 * i);
  return family;
}

float EmfPlusFontEmSize(const TBytes& Object)
{
  if (Object.size() < 12) return 1;
  float size;
  const std::uint32_t bits = ObjectUInt32(Object, 4);
  std::memcpy(&size, &bits, sizeof size);
  // The unit at offset 8 picks the scale to pixels at 96 per inch: a size of 12 in unit 3 gives
  // 16. Other units pass the size through.
  switch (ObjectUInt32(Object, 8)) {
    case 3: return size * 96 / 72;
    case 4: return size * 96;
    case 5: return size * 96 / 300;
    case 6: return static_cast<float>(size * 96 / 25.4);
    default: return size;
  }
}

std::uint32_t EmfPlusFontStyle(const TBytes& Object)
{
  return Object.size() < 16 ? 0 : ObjectUInt32(Object, 12) & 0xF;
}

IOfficeArtShapeNode* FindOfficeArtShape(const TOfficeArtShapeList& List, std::int32_t ShapeId)
{
  // The whole top level is searched before any child, so a top-level shape wins over a group's
  // child with the same id.
  for (IOfficeArtShapeNode* shape : List)
    if (shape && shape->ShapeId() == ShapeId) return shape;
  for (IOfficeArtShapeNode* shape : List) {
    if (!shape) continue;
    for (std::size_t i = 0; i < shape->ChildCount(); ++i)
      if (IOfficeArtShapeNode* child = shape->Child(i); child && child->ShapeId() == ShapeId) return child;
  }
  return nullptr;
}

IOfficeArtShapeNode* FindOfficeArtShapeDeep(const TOfficeArtShapeList& List, std::int32_t ShapeId)
{
  // Pre-order: a shape, then its children, then its next sibling.
  std::vector<IOfficeArtShapeNode*> stack(List.rbegin(), List.rend());
  while (!stack.empty()) {
    IOfficeArtShapeNode* shape = stack.back();
    stack.pop_back();
    if (!shape) continue;
    if (shape->ShapeId() == ShapeId) return shape;
    // Pushed last to first, so that the first child is popped next. A null child is pushed too and
    // skipped when popped.
    for (std::size_t i = shape->ChildCount(); i-- > 0;) stack.push_back(shape->Child(i));
  }
  return nullptr;
}

bool IsEncrypted(std::uint16_t Flags) { return (Flags >> 8) & 1; }
bool IsFarEast(std::uint16_t Flags) { return (Flags >> 14) & 1; }
int TableStreamIndex(std::uint16_t Flags) { return (Flags >> 9) & 1; }
bool IsOldIdent(std::uint16_t Ident) { return Ident < 42476; }

int WrapType(std::uint16_t Flags)
{
  const int v = (Flags >> 5) & 0xF;
  // Values outside 1 to 3 count as 0; flags of 0x0040 give 2.
  return v >= 1 && v <= 3 ? v : 0;
}

int WrapSide(std::uint16_t Flags)
{
  // Codes 1 and 2 trade places in the result, so flags of 0x0200 give 2; codes above 2 all become
  // 3.
  switch ((Flags >> 9) & 0xF) {
    case 0: return 0;
    case 1: return 2;
    case 2: return 1;
    default: return 3;
  }
}

String CSSEscape(StringView Value)
{
  String out;
  out.reserve(Value.size());
  // The blank after each escape ends its hex digits. Without it a quote followed by "a" would read
  // as the single code 22a.
  for (const char16_t c : Value) {
    switch (c) {
      case u'"': out += u"\\22 "; break;
      case u'\'': out += u"\\27 "; break;
      case u'\\': out += u"\\5c "; break;
      case u'\n': out += u"\\a "; break;
      case u'\r': out += u"\\d "; break;
      case u'\f': out += u"\\c "; break;
      case u'<': out += u"\\3c "; break;
      default: out += c;
    }
  }
  return out;
}

String CSSQuoted(StringView Value)
{
  // The outer quotes are bare, so text going into a double-quoted HTML attribute still needs
  // encoding afterwards.
  return u"\"" + CSSEscape(Value) + u"\"";
}

}  // namespace html
