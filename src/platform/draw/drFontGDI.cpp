#include "platform/draw/drFontGDI.h"

#include <cmath>

#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "html/canvas/htCanvas.h"
#include "html/fonts/htOTFData.h"

namespace html {

namespace {

constexpr float kEm = 1000;  // the measuring em, in pixels

int ToEm(int designUnits, int unitsPerEm)
{
  return static_cast<int>(std::lround(static_cast<double>(designUnits) * kEm / std::max(unitsPerEm, 1)));
}

}  // namespace

void DecodeFamilyGDI(String& family)
{
  if (qvx::SameTextAscii(family, u"Font Awesome 5 Free")) {
    family = u"Font Awesome 5 Free Solid";
    return;
  }
  DecodeGenericFontFamily(family);
}

// --- THtFontCollectionGDI ---

THtFontCollectionGDI::THtFontCollectionGDI(bool shared)
    : THtFontCollection(
          [this](const String& family, float height, THtFontStyles style) {
            String realName = family;
            DecodeFamilyGDI(realName);
            return std::make_unique<THtFontGDI>(family, height, style, std::move(realName), this);
          },
          shared)
{
}

THtFontCollectionGDI& THtFontCollectionGDI::Shared()
{
  // Never freed: its realized fonts hold Qt font engines, and Qt tears its
  // font storage down before the process's static objects go.
  static auto* const shared = new THtFontCollectionGDI(true);
  return *shared;
}

void THtFontCollectionGDI::AddFontFile(const String&, const String& fileName)
{
  if (!qvx::FileExists(fileName)) return;
  try {
    FFaces.push_back(TFontFace::FromFile(qvx::StringToUtf8(fileName)));
  } catch (const EHtFontException&) {
    // An unreadable font file adds nothing, as a refused font resource does.
  }
}

void THtFontCollectionGDI::AddFontStream(const String&, qvx::TStream& stream)
{
  stream.SetPosition(0);
  const qvx::RawByteString raw = stream.ReadRest();
  FFaces.push_back(TFontFace::FromBytes(TBytes(raw.begin(), raw.end())));
}

std::shared_ptr<const TFontFace> THtFontCollectionGDI::FindFamily(const String& family) const
{
  for (const auto& face : FFaces)
    if (qvx::SameTextAscii(face->FamilyName(), family)) return face;
  return nullptr;
}

// --- THtFontGDI ---

THtFontGDI::THtFontGDI(String family, float height, THtFontStyles style, String realName,
                       const THtFontCollectionGDI* owner)
    : THtFont(std::move(family), height, style, std::move(realName)), FOwner(owner)
{
  FindFace();
  Measure();
}

void THtFontGDI::SetStyle(THtFontStyles style)
{
  const bool cut = style.Has(hfsBold) != Style().Has(hfsBold) || style.Has(hfsItalic) != Style().Has(hfsItalic);
  THtFont::SetStyle(style);
  if (cut) FindFace();
}

void THtFontGDI::FindFace()
{
  FFace = FOwner ? FOwner->FindFamily(RealName) : nullptr;
  if (!FFace) FFace = THtFontCollectionGDI::Shared().FindFamily(RealName);
  Custom = FFace != nullptr;
  if (!Custom) {
    const bool bold = Style().Has(hfsBold);
    const bool italic = Style().Has(hfsItalic);
    FFace = InstalledFace(RealName, bold, italic);
    if (!FFace) FFace = InstalledFace(u"Arial", bold, italic);
    if (!FFace) throw EHtFontException(u"Invalid font parameter");
  }
  RealName = FFace->FamilyName();
  FRawFonts = qvx::draw::TRawFonts(FFace, std::max(Height(), 1.0f));
}

qvx::draw::TShapedRun THtFontGDI::Place(StringView text, bool rtl, bool editorMode) const
{
  qvx::draw::TShapedRun run = FFace->Shape(text, kEm, {.RTL = rtl, .EditorMode = editorMode});
  run.Width = 0;
  for (float& advance : run.Advances) {
    advance = std::nearbyint(advance);
    run.Width += advance;
  }
  return run;
}

float THtFontGDI::Measure(StringView text, bool rtl, bool editorMode) const
{
  return Place(text, rtl, editorMode).Width * Height() / kEm;
}

void THtFontGDI::Measure()
{
  const qvx::draw::TFaceMetrics& m = FFace->Metrics();
  const float k = Height() / kEm;
  const int tmAscent = ToEm(m.CellAscent, m.UnitsPerEm);
  const int tmDescent = ToEm(m.CellDescent, m.UnitsPerEm);
  const int tmHeight = tmAscent + tmDescent;
  const int tmExternalLeading = std::max(ToEm(m.LineSpacing, m.UnitsPerEm) - tmHeight, 0);
  Fixed = m.FixedPitch;
  Ascent = k * static_cast<float>(tmAscent);
  Descent = k * static_cast<float>(tmDescent);
  LineHeight = k * static_cast<float>(tmHeight + tmExternalLeading);
  // A cell more than twice the em: the ascent is brought back to the em box.
  if (2 * kEm < static_cast<float>(tmHeight) && tmHeight > 0) {
    Ascent = k * static_cast<float>(tmAscent) * kEm / static_cast<float>(tmHeight);
    LineHeight = Ascent + Descent;
  }
  MinCharWidth = Measure(u"i", false, false);
  SpaceWidth = Measure(u" ", false, false);
  if (Fixed) FixedCharWidth = SpaceWidth;
  UnderlinePosition = Descent;
  StrikeoutPosition = 0.7f * Ascent - Ascent;
}

}  // namespace html
