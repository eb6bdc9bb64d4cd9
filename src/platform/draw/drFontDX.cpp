/*
 * Finds a face for a font request and derives the layout metrics from it. Constructing a THtFontDX
 * runs MakeTextFormat, which looks in the owning collection, then the shared one, then among
 * installed fonts, and afterwards Measure, which needs the face found. A THtDXFontCollection makes
 * such fonts with itself as owner and keeps added fonts under lower-cased names, so lookups ignore
 * ASCII case. Faces are held by shared pointers, so a font keeps its face when the collection
 * entry is replaced.
 */
#include "platform/draw/drFontDX.h"

#include <hb.h>

#include <cmath>

#include "Common/xUnicode.h"
#include "html/base/htNumUtils.h"
#include "html/canvas/htCanvas.h"
#include "html/fonts/htOTFData.h"
#include "html/fonts/htFontLookup.h"

namespace html {

namespace {

// Larger fonts are refused before they are read: no real font comes near it.
constexpr std::int64_t kMaxFontBytes = 64 * 1024 * 1024;

// Text is upper case and starts with the blank, so EXTRABOLD is not mistaken for BOLD; only a
// whole last word matches.
struct TSuffix {
  StringView Text;
  int Weight;  // 0: unchanged
  bool Italic;
};
// Tested in this order; only the first that matches is cut off.
constexpr TSuffix kSuffixes[] = {{u" NARROW", 0, false},   {u" BLACK", 900, false},      {u" BOLD", 700, false},
                                 {u" EXTRABOLD", 800, false}, {u" MEDIUM", 500, false},  {u" LIGHT", 300, false},
                                 {u" EXTRALIGHT", 200, false}, {u" REGULAR", 400, false}, {u" ITALIC", 0, true}};

std::int16_t BigEndian16(const QByteArray& table, int offset)
{
  // A missing or short table reads as 0. Bytes FF 9C give -100; the unsigned casts keep a byte
  // above 7F from spreading its sign.
  if (offset + 2 > table.size()) return 0;
  return static_cast<std::int16_t>((static_cast<std::uint8_t>(table[offset]) << 8) |
                                   static_cast<std::uint8_t>(table[offset + 1]));
}

}  // namespace

std::vector<TFontFeature> MakeTypography(const std::vector<String>& featureSettings)
{
  std::vector<TFontFeature> res;
  for (const String& entry : featureSettings) {
    const std::size_t eq = entry.find(u'=');
    const String tag = entry.substr(0, eq);
    if (tag == u"auto" || tag.size() != 4) continue;
    std::uint32_t value = 1;
    if (eq != String::npos) {
      // Only a whole number from 0 up replaces the 1: kern=0 turns kerning off, liga=0.5 leaves
      // liga at 1.
      const auto number = TryFastStrToFloat(StringView(entry).substr(eq + 1));
      if (number && *number >= 0 && *number == std::trunc(*number)) value = static_cast<std::uint32_t>(*number);
    }
    res.push_back({qvx::draw::FeatureTag(qvx::StringToUtf8(tag)), value});
  }
  if (res.empty()) return res;
  // Taken before the loop, which appends to res: kern=0 alone yields kern 0 and the other nine
  // defaults, smcp alone yields eleven entries.
  const std::size_t given = res.size();
  for (const TFontFeature& f : qvx::draw::DefaultFontFeatures()) {
    bool named = false;
    for (std::size_t i = 0; i < given; ++i) named = named || res[i].Tag == f.Tag;
    if (!named) res.push_back(f);
  }
  return res;
}

// --- THtFontDX ---

THtFontDX::THtFontDX(String family, float height, THtFontStyles style, String realName,
                     const THtDXFontCollection* owner)
    : THtFont(std::move(family), height, style, std::move(realName))
{
  MakeTextFormat(owner);
  Measure();
}

void THtFontDX::MakeTextFormat(const THtDXFontCollection* owner)
{
  FWeight = Style().Has(hfsBold) ? 700 : Style().Has(hfsUltraLight) ? 200 : Style().Has(hfsLight) ? 300 : 400;
  bool italic = Style().Has(hfsItalic);
  String name = qvx::AsciiUpper(RealName);
  FFace = owner ? owner->HasFont(name) : nullptr;
  const THtDXFontCollection& shared = THtDXFontCollection::Shared();
  // A font made by the shared collection has already searched it.
  if (!FFace && owner != &shared && shared.HasCustomFonts()) FFace = shared.HasFont(name);
  Custom = FFace != nullptr;
  if (!Custom) {
    for (const TSuffix& suffix : kSuffixes)
      if (name.ends_with(suffix.Text)) {
        name.resize(name.size() - suffix.Text.size());
        // ARIAL LIGHT asked for with the bold style becomes ARIAL at weight 300, as the suffix
        // weight wins; ARIAL BOLD ITALIC loses only ITALIC.
        if (suffix.Weight) FWeight = suffix.Weight;
        italic = italic || suffix.Italic;
        break;
      }
    // The PDF writer takes the family by the same rule, so it draws the face measured here.
    auto resolved = html::ResolveSystemFont(name, FWeight, italic);
    if (!resolved) throw EHtFontException(u"Invalid font parameter");
    name = std::move(resolved->Family);
    FFace = TFontFace::Installed(resolved->Face);
  }
  RealName = name;
  IsTimes = qvx::AsciiLower(Family()).starts_with(u"times");
  FFeatures = MakeTypography(FontFeatureSettings);
  FRawFonts = qvx::draw::TRawFonts(FFace, std::max(Height(), 1.0f));
}

float THtFontDX::Measure(StringView text, bool rtl, bool editorMode) const
{
  // An empty list passed by pointer still counts as given: Shape then hands HarfBuzz no features
  // and its own defaults apply, not DefaultFontFeatures().
  static const std::vector<TFontFeature> plain;
  const std::vector<TFontFeature>& features = editorMode ? plain : FFeatures;
  return FFace->Shape(text, Height(), {.RTL = rtl, .Features = &features}).Width;
}

void THtFontDX::Measure()
{
  const qvx::draw::TFaceMetrics& m = FFace->Metrics();
  const auto units = static_cast<float>(m.UnitsPerEm);
  // Points to pixels at 96 per inch: 12 becomes 16. Underline and strike-out scale with it, the
  // cell metrics below with Height().
  const float pixelSize = Size() * 96 / 72;
  const QByteArray post = FFace->Table(HB_TAG('p', 'o', 's', 't'));
  const QByteArray os2 = FFace->Table(HB_TAG('O', 'S', '/', '2'));
  const float underlinePosition = BigEndian16(post, 8), underlineThickness = BigEndian16(post, 10);
  Underline = (-underlinePosition - underlineThickness / 2) / units * pixelSize;
  // Truncated to whole pixels: 100 of 2000 units at 16 pixels is 0.8, so 1 is used.
  UnderlineHeight = std::max(static_cast<int>(underlineThickness / units * pixelSize), 1);
  Strike = BigEndian16(os2, 28) / units * pixelSize;
  StrikeHeight = std::max(BigEndian16(os2, 26) / units * pixelSize, 1.0f);
  // Leaves before any text is shaped; MinCharWidth, LineHeight and Fixed are not set here.
  if (Height() == 0) {
    SpaceWidth = Ascent = Descent = 0;
    return;
  }
  Ascent = static_cast<float>(m.CellAscent) / units * Height();
  Descent = static_cast<float>(m.CellDescent) / units * Height();
  MinCharWidth = Measure(u"i", false, false);
  LineHeight = Ascent + Descent + LineSpacing;
  SpaceWidth = Measure(u"     ", false, false) / 5;
  Fixed = false;
}

// --- THtDXFontCollection ---

namespace {

// The family as the screen canvas's fonts see it: generic names decoded, the
// base canvas's rule, which the screen canvas keeps.
String DecodedFamily(const String& family)
{
  String res = family;
  DecodeGenericFontFamily(res);
  return res;
}

}  // namespace

THtDXFontCollection::THtDXFontCollection(bool shared)
    : THtFontCollection(
          [this](const String& family, float height, THtFontStyles style) {
            // Passing this as owner makes the fonts created here search this collection first.
            return std::make_unique<THtFontDX>(family, height, style, DecodedFamily(family), this);
          },
          shared)
{
}

void THtDXFontCollection::AddFontStream(const String& fontName, qvx::TStream& stream)
{
  if (stream.Size() - stream.Position() > kMaxFontBytes)
    throw EHtFontException(u"The font cannot be used: it is too large");
  const qvx::RawByteString data = stream.ReadRest();
  AddFontBytes(fontName, TBytes(data.begin(), data.end()));
}

void THtDXFontCollection::AddFontBytes(const String& fontName, TBytes bytes)
{
  std::shared_ptr<const TFontFace> face;
  std::shared_ptr<const TBytes> shared;
  // Equal bytes under another name reuse the face and the buffer; if the matching entry has the
  // very same name, nothing is left to do.
  for (const auto& [key, entry] : FFonts)
    if (*entry.Bytes == bytes) {
      if (entry.FontName == fontName) return;
      face = entry.Face;
      shared = entry.Bytes;
      break;
    }
  if (!face) {
    shared = std::make_shared<const TBytes>(bytes);
    // Throws for data it cannot read, before FFonts or FCustomFonts is touched, so a refused font
    // leaves an earlier one of that name in place.
    face = TFontFace::FromBytes(std::move(bytes));
  }
  const String lower = qvx::AsciiLower(fontName);
  FFonts.insert_or_assign(lower, TEntry{fontName, std::move(face), shared});
  // The record the print collection copies the font from (AddFontsFrom).
  THtCustomFont* record = nullptr;
  if (!FCustomFonts.TryGetValue(lower, record))
    record = FCustomFonts.AddObject(std::make_unique<THtCustomFont>(THtCustomFont{lower, fontName, {}}));
  record->FontData = FKeepFontData ? *shared : TBytes{};
}

std::shared_ptr<const TFontFace> THtDXFontCollection::HasFont(const String& fontName) const
{
  const auto it = FFonts.find(qvx::AsciiLower(fontName));
  return it == FFonts.end() ? nullptr : it->second.Face;
}

THtDXFontCollection& THtDXFontCollection::Shared()
{
  static THtDXFontCollection shared(true);
  return shared;
}

}  // namespace html
