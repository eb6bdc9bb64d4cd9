/*
 * Fills one shape from the records of its container and answers questions about its colour,
 * position and flags. LoadFromStream walks the records and passes client data and textbox bodies
 * to two nested readers, each of which uses the same bounded walker, so an inner record cannot
 * carry the reader beyond the body that holds it. The results land in public fields, and the const
 * queries below work from those fields, from the property list and from the parent links. Text can
 * come from the textbox itself or from the owner's outline. Bounds and colours are worked out on
 * request, so they follow later changes to the fields.
 */
#include "import/drawings/htOfficeArtShape.h"

#include <algorithm>
#include <cmath>

#include "Common/xByteOrder.h"
#include "import/base/htImportHelpers.h"

namespace html {

namespace {

// Shape container records.
constexpr std::uint16_t kFSPGR = 0xF009, kFSP = 0xF00A, kPrimaryOPT = 0xF00B, kSecondaryOPT = 0xF121,
                        kTertiaryOPT = 0xF122, kClientTextbox = 0xF00D, kChildAnchor = 0xF00F,
                        kClientAnchor = 0xF010, kClientData = 0xF011;
// Client data and textbox records of slides.
constexpr std::uint16_t kExObjRefAtom = 0x0BC1, kPlaceholderAtom = 0x0BC3, kShapeFlagAtom = 0x0BDB,
                        kShapeFlags10Atom = 0x0BDC, kOutlineTextRefAtom = 0x0F9E, kTextHeaderAtom = 0x0F9F,
                        kTextCharsAtom = 0x0FA0, kStyleTextPropAtom = 0x0FA1, kMasterTextPropAtom = 0x0FA2,
                        kTextBytesAtom = 0x0FA8, kCString = 0x0FBA;

constexpr std::uint16_t kLTxid = 0x0080, kPosV = 0x0391, kPosRelV = 0x0392, kGroupBooleans = 0x03BF,
                        kHspMaster = 0x0301;
// Master units are 1/576 inch and a CSS pixel is 1/96 inch, hence 576 / 96 = 6.
constexpr std::int32_t kMasterUnitsPerPixel = 6;

// Zero once the position has passed End, so callers can use the result as a size without a sign
// check.
std::int64_t Remaining(qvx::TStream& AStream, std::int64_t End)
{
  return std::max<std::int64_t>(0, End - AStream.Position());
}

// Up to Count bytes of the body, fewer when it ends first.
RawByteString ReadBody(qvx::TStream& AStream, std::int64_t End, std::int64_t Count)
{
  // The size is clamped to what is left before End prior to allocating, so a huge Count taken from
  // a record cannot ask for more memory than the body holds.
  RawByteString out(static_cast<std::size_t>(std::clamp<std::int64_t>(Count, 0, Remaining(AStream, End))), '\0');
  // The stream itself may deliver less than was asked. The string shrinks to the bytes really
  // read, which is why callers test size() before they decode fields.
  out.resize(AStream.Read(out.data(), out.size()));
  return out;
}

// Does no bounds check: the caller must have made sure that At + 4 bytes are present.
std::int32_t LE32(const RawByteString& Bytes, std::size_t At)
{
  return static_cast<std::int32_t>(qvx::GetLE32(Bytes.data() + At));
}

// Walks the records between the stream's position and End, handing each
// header and body end to Visit; the stream continues behind each body.
template <class TVisit>
void ForEachRecord(qvx::TStream& AStream, std::int64_t End, TVisit&& Visit)
{
  TOfficeArtRecordHeader header;
  // Eight bytes is the size of a record header; a shorter tail is left unread.
  while (Remaining(AStream, End) >= 8 && ReadOfficeArtHeader(AStream, header)) {
    // A record that claims more than its container is cut to End, which also bounds the nested
    // walks started from Visit.
    const std::int64_t bodyEnd = std::min(OfficeArtBodyEnd(AStream, header), End);
    Visit(header, bodyEnd);
    // Visitors may read part of a body or none of it. Setting the position here puts the next
    // header read in the right place either way.
    AStream.SetPosition(bodyEnd);
  }
}

// Windows' default scheme for the system colour indexes (COLOR_SCROLLBAR
// to COLOR_MENUBAR) as RGB.
constexpr std::uint32_t kSystemColors[] = {
    0xc8c8c8, 0x000000, 0x99b4d1, 0xbfcddb, 0xf0f0f0, 0xffffff, 0x646464, 0x000000, 0x000000, 0x000000, 0xb4b4b4,
    0xf4f7fc, 0xababab, 0x0078d7, 0xffffff, 0xf0f0f0, 0xa0a0a0, 0x6d6d6d, 0x000000, 0x000000, 0xffffff, 0x696969,
    0xe3e3e3, 0x000000, 0xffffe1, 0x000000, 0x0066cc, 0xb9d1ea, 0xd7e4f2, 0x0078d7, 0xf0f0f0,
};

}  // namespace

// Swaps the red and blue bytes and replaces the top byte with full opacity: 0x00112233 becomes
// 0xFF332211.
std::uint32_t OfficeColorToARGB(std::uint32_t Value)
{
  return 0xFF000000u | ((Value & 0xFF) << 16) | (Value & 0xFF00) | ((Value >> 16) & 0xFF);
}

std::uint32_t SystemColor(std::uint32_t Index)
{
  return 0xFF000000u | (Index < std::size(kSystemColors) ? kSystemColors[Index] : 0);
}

TOfficeArtShape::TOfficeArtShape(TOfficeObject* AOwner, bool ADefaultBorder)
    : Owner(AOwner), DefaultBorder(ADefaultBorder)
{
}

void TOfficeArtShape::LoadFromStream(qvx::TStream& AStream, std::int64_t EndPosition)
{
  ForEachRecord(AStream, std::min(EndPosition, AStream.Size()), [&](const TOfficeArtRecordHeader& h, std::int64_t end) {
    const std::int64_t length = end - AStream.Position();
    switch (h.Type) {
      case kFSPGR:
      case kChildAnchor: {
        const RawByteString b = ReadBody(AStream, end, 16);
        if (b.size() < 16) break;
        // Both records hold left, top, right, bottom as four 32-bit values, unlike the client
        // anchor below, which starts with top.
        TRect& r = h.Type == kFSPGR ? GroupRect : ChildAnchor;
        r = {LE32(b, 0), LE32(b, 4), LE32(b, 8), LE32(b, 12)};
        break;
      }
      case kFSP: {
        const RawByteString b = ReadBody(AStream, end, 8);
        if (b.size() < 8) break;
        Id = LE32(b, 0);
        ShapeFlags = static_cast<std::uint32_t>(LE32(b, 4));
        // The shape type is not in the body; it travels in the instance field of the record
        // header.
        ShapeType = h.Instance();
        break;
      }
      case kPrimaryOPT:
      case kSecondaryOPT:
      case kTertiaryOPT: {
        TOfficeArtRecordHeader bounded = h;
        // The property reader works from the header's length, so it gets a copy whose length is
        // already cut to this container.
        bounded.Length = static_cast<std::uint32_t>(length);
        ReadOfficeArtProperties(Properties, AStream, bounded);
        break;
      }
      case kClientTextbox:
        if (length >= 8) ReadClientTextbox(AStream, end);
        break;
      case kClientAnchor: {
        // Top, left, right, bottom in master units, 16 or 32 bits each.
        const RawByteString b = ReadBody(AStream, end, length);
        // The body size alone tells the 16-bit form (8 bytes) from the 32-bit form (16 bytes).
        // With other sizes Anchor keeps its value.
        if (b.size() != 8 && b.size() != 16) break;
        std::int32_t v[4];
        for (int i = 0; i < 4; ++i)
          v[i] = b.size() == 8 ? static_cast<std::int16_t>(qvx::GetLE16(b.data() + 2 * i)) : LE32(b, 4 * i);
        // Reorders to left, top, right, bottom and converts to pixels. Stored values 60, 120, 600,
        // 300 give left 20, top 10, right 100, bottom 50. The integer division drops fractions
        // towards zero.
        Anchor = {v[1] / kMasterUnitsPerPixel, v[0] / kMasterUnitsPerPixel, v[2] / kMasterUnitsPerPixel,
                  v[3] / kMasterUnitsPerPixel};
        break;
      }
      case kClientData:
        if (length >= 8) ReadClientData(AStream, end);
        break;
      default:
        break;
    }
  });
  // Runs after all records, because the textbox may come behind the properties. The text id
  // property is only a fallback for a shape that got no text from its textbox.
  if (Text.empty())
    if (const TOfficeArtProperty* txid = Find(kLTxid); txid && txid->Value >= 0) LoadOutlineText(txid->Value);
}

void TOfficeArtShape::ReadClientData(qvx::TStream& AStream, std::int64_t End)
{
  ForEachRecord(AStream, End, [&](const TOfficeArtRecordHeader& h, std::int64_t end) {
    switch (h.Type) {
      case kExObjRefAtom:
        if (const RawByteString b = ReadBody(AStream, end, 4); b.size() == 4) OLEObjectId = LE32(b, 0);
        break;
      case kPlaceholderAtom:
        if (const RawByteString b = ReadBody(AStream, end, 8); b.size() == 8)
          Placeholder = {LE32(b, 0), static_cast<std::uint8_t>(b[4]), static_cast<std::uint8_t>(b[5])};
        break;
      case kShapeFlagAtom:
        if (const RawByteString b = ReadBody(AStream, end, 1); !b.empty()) FlagA = b[0] & 0x01;
        break;
      case kShapeFlags10Atom:
        // Keeps the masked bit in place, so FlagB is 0 or 4; test it for non-zero, not for 1.
        if (const RawByteString b = ReadBody(AStream, end, 1); !b.empty()) FlagB = b[0] & 0x04;
        break;
      default:
        break;
    }
  });
}

void TOfficeArtShape::ReadClientTextbox(qvx::TStream& AStream, std::int64_t End)
{
  ForEachRecord(AStream, End, [&](const TOfficeArtRecordHeader& h, std::int64_t end) {
    const std::int64_t length = end - AStream.Position();
    switch (h.Type) {
      case kOutlineTextRefAtom:
        if (const RawByteString b = ReadBody(AStream, end, 4); b.size() == 4) {
          OutlineTextIndex = LE32(b, 0);
          LoadOutlineText(OutlineTextIndex);
        }
        break;
      case kTextHeaderAtom:
        if (const RawByteString b = ReadBody(AStream, end, 4); b.size() == 4) TextType = static_cast<std::uint8_t>(b[0]);
        break;
      case kTextCharsAtom:
      case kCString: {
        // Text is in 16-bit units, so an odd last byte is dropped: a 5-byte body gives two
        // characters.
        const RawByteString b = ReadBody(AStream, end, length & ~std::int64_t{1});
        Text.resize(b.size() / 2);
        for (std::size_t i = 0; i < Text.size(); ++i) Text[i] = static_cast<char16_t>(qvx::GetLE16(b.data() + 2 * i));
        break;
      }
      case kTextBytesAtom:
        Text = ReadEncodedString(AStream, static_cast<std::size_t>(length), 0);
        break;
      case kStyleTextPropAtom:
        // The budget depends on the text read so far, so the text record has to come before this
        // one. It is one more than the text length: 4 for a text of three characters.
        if (StyleTextReader)
          StyleTextReader(AStream, end, static_cast<std::int32_t>(Text.size()) + 1, ParagraphRuns, CharacterRuns);
        break;
      case kMasterTextPropAtom:
        // Each entry takes 6 bytes, a 32-bit count and a 16-bit level. A shorter remainder is
        // skipped by the walker.
        while (Remaining(AStream, end) >= 6) {
          const RawByteString b = ReadBody(AStream, end, 6);
          IndentRuns.push_back({LE32(b, 0), static_cast<std::int16_t>(qvx::GetLE16(b.data() + 4))});
        }
        break;
      default:  // the text ruler, special info and others carry nothing shown here
        break;
    }
  });
}

// Replaces Text only when the owner returns some; otherwise the shape stays as it was. Runs
// already read from the shape's own textbox take precedence over the outline's runs.
void TOfficeArtShape::LoadOutlineText(std::int32_t Index)
{
  if (!Owner) return;
  TOfficeText text = Owner->GetTextRuns(Index);
  if (text.Text.empty()) return;
  Text = std::move(text.Text);
  if (ParagraphRuns.empty()) ParagraphRuns = std::move(text.ParagraphRuns);
  if (CharacterRuns.empty()) CharacterRuns = std::move(text.CharacterRuns);
}

// Positions count from 1. Both ends of a run's range are included and the earlier run wins where
// two meet: with counts 5 and 4, positions 1 to 6 take the first level and 7 to 10 the second.
// Position 0 and positions behind the last run give level 0.
std::int32_t TOfficeArtShape::IndentLevelAt(std::int32_t Position) const
{
  // 64 bits wide, so adding up large counts from the file does not overflow.
  std::int64_t start = 1;
  for (const TOfficeArtIndentRun& run : IndentRuns) {
    if (Position >= start && Position <= start + run.Count) return run.Level;
    start += run.Count;
  }
  return 0;
}

TShapeVPositionAnchor TOfficeArtShape::VPositionAnchor() const
{
  const TOfficeArtProperty* posV = Find(kPosV);
  const TOfficeArtProperty* posRelV = Find(kPosRelV);
  const std::int32_t v = posV ? posV->Value : 0;
  // Without the relative-to property the answer is the paragraph, whatever the position property
  // says.
  if (!posRelV) return TShapeVPositionAnchor::vaParagraph;
  switch (posRelV->Value) {
    case 1:
      return v == 3 ? TShapeVPositionAnchor::vaBottomMargin
                    : v == 0 ? TShapeVPositionAnchor::vaPage : TShapeVPositionAnchor::vaTopMargin;
    case 2:
      return v == 3 ? TShapeVPositionAnchor::vaBottomMargin : TShapeVPositionAnchor::vaPage;
    case 4:
      return TShapeVPositionAnchor::vaLine;
    default:
      return TShapeVPositionAnchor::vaParagraph;
  }
}

bool TOfficeArtShape::IsHidden() const
{
  const TOfficeArtProperty* p = Find(kGroupBooleans);
  // In these packed booleans the upper half says which bits of the lower half are set explicitly.
  // Bit 17 vouches for bit 1, so both are needed; IsUserDrawn pairs bits 26 and 10 in the same
  // way.
  return p && (p->Value & (1 << 17)) && (p->Value & (1 << 1));
}

bool TOfficeArtShape::IsUserDrawn() const
{
  const TOfficeArtProperty* p = Find(kGroupBooleans);
  return p && (p->Value & (1 << 26)) && (p->Value & (1 << 10));
}

std::int32_t TOfficeArtShape::MasterShapeId() const
{
  const TOfficeArtProperty* p = Find(kHspMaster);
  return p ? p->Value : 0;
}

// Climbs from the shape to the nearest group with an anchor of its own, then maps each child
// anchor from its group's coordinates into the pixel bounds found so far. With a group rectangle
// from 0 to 100 shown at 10 to 60 px, the scale is 0.5 and a child from 20 to 40 lands at 20 to 30
// px.
TRect TOfficeArtShape::GetBounds() const
{
  const auto clamp = [](double V) {
    // Clamped while still a double, because converting an out-of-range double to int is undefined.
    return static_cast<int>(std::clamp(std::round(V), double(-kMaxCoordinate), double(kMaxCoordinate)));
  };
  const auto clampRect = [&](const TRect& R) { return TRect{clamp(R.Left), clamp(R.Top), clamp(R.Right), clamp(R.Bottom)}; };
  // An anchor counts as empty when its width is zero; its height is not looked at.
  const auto own = [](const TOfficeArtShape& S) { return S.Anchor.Right != S.Anchor.Left ? S.Anchor : S.ChildAnchor; };
  // The chain of groups up to one with its own anchor, then mapped down again.
  std::vector<const TOfficeArtShape*> chain{this};
  // The depth limit also ends the climb if the parent links ever form a loop.
  while (chain.size() < kMaxGroupDepth && chain.back()->Parent && chain.back()->Anchor.Right == chain.back()->Anchor.Left)
    chain.push_back(chain.back()->Parent);
  TRect bounds = clampRect(own(*chain.back()));
  for (std::size_t i = chain.size() - 1; i-- > 0;) {
    const TRect& g = chain[i + 1]->GroupRect;
    const TRect& c = chain[i]->ChildAnchor;
    // A group rectangle without width or height would divide by zero, so the child anchor is then
    // taken as pixels unscaled.
    if (g.Right == g.Left || g.Bottom == g.Top) {
      bounds = clampRect(c);
      continue;
    }
    const double sx = (double(bounds.Right) - bounds.Left) / (double(g.Right) - g.Left);
    const double sy = (double(bounds.Bottom) - bounds.Top) / (double(g.Bottom) - g.Top);
    bounds = {clamp((double(c.Left) - g.Left) * sx + bounds.Left), clamp((double(c.Top) - g.Top) * sy + bounds.Top),
              clamp((double(c.Right) - g.Left) * sx + bounds.Left), clamp((double(c.Bottom) - g.Top) * sy + bounds.Top)};
  }
  return bounds;
}

std::uint32_t TOfficeArtShape::SchemeColor(std::uint32_t Value) const
{
  if (!Owner) return 0;
  const std::uint32_t rgb = static_cast<std::uint32_t>(Owner->GetItemValue(static_cast<int>(Value)));
  return OfficeColorToARGB(rgb);
}

std::uint32_t TOfficeArtShape::ResolveColor(std::uint32_t Value) const
{
  return ResolveColorStep(Value, true);
}

std::uint32_t TOfficeArtShape::ResolveColorStep(std::uint32_t Value, bool FollowProperties) const
{
  constexpr std::uint32_t kSysIndex = 0x10000000, kSchemeIndex = 0x08000000;
  // Must come first: a top byte of 0xFF also has both index bits set and would otherwise be taken
  // for a system colour. The result 0 means no colour.
  if ((Value >> 24) == 0xFF) return 0;
  if (Value & kSysIndex) {
    const std::uint32_t index = Value & 0xFFFF;
    // Indexes below 0xF0 are plain system colours: 0x1000000F is index 15 and gives 0xFFF0F0F0.
    // From 0xF0 on, the index names another property of this shape as the source.
    if (index < 0xF0) return SystemColor(index);
    // A colour taken from another property is followed one step only, so
    // properties that name each other cannot loop.
    const auto property = [&](std::uint16_t Id) -> const TOfficeArtProperty* { return Find(Id); };
    const auto either = [&](std::uint16_t First, std::uint16_t Second) {
      const TOfficeArtProperty* p = property(First);
      return p ? p : property(Second);
    };
    const TOfficeArtProperty* source = nullptr;
    switch (index) {
      case 0xF0: source = property(0x0181); break;
      case 0xF1: source = either(0x01C0, 0x0181); break;
      case 0xF2: source = property(0x01C0); break;
      case 0xF3: source = property(0x0201); break;
      case 0xF5: source = property(0x0183); break;
      case 0xF6: source = property(0x01C2); break;
      case 0xF7: source = either(0x0181, 0x01C0); break;
      default: return OfficeColorToARGB(Value);
    }
    // Also stops the second step: if property 0x0181 itself holds 0x100000F0, the nested call
    // arrives here with FollowProperties false and returns no colour.
    if (!source || !FollowProperties) return 0;
    return ResolveColorStep(static_cast<std::uint32_t>(source->Value), false);
  }
  if (Value & kSchemeIndex) return SchemeColor(Value & 0xFF);
  return OfficeColorToARGB(Value);
}

}  // namespace html
