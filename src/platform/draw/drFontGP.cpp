#include "platform/draw/drFontGP.h"

#include <cmath>

#include "Common/xUnicode.h"
#include "html/canvas/htCanvas.h"
#include "html/fonts/htFontLookup.h"
#include "html/fonts/htOTFData.h"

namespace html {

// --- TGPPrivateFonts ---

void TGPPrivateFonts::AddFont(const String& fontName, const std::string& fileName)
{
  const String key = qvx::AsciiLower(fontName);
  if (!FFonts.contains(key)) FFonts.emplace(key, TFontFace::FromFile(fileName));
}

void TGPPrivateFonts::AddFontData(const String& fontName, TBytes fontData)
{
  const String key = qvx::AsciiLower(fontName);
  if (!FFonts.contains(key)) FFonts.emplace(key, TFontFace::FromBytes(std::move(fontData)));
}

std::shared_ptr<const TFontFace> TGPPrivateFonts::GetFont(const String& fontName) const
{
  const auto it = FFonts.find(qvx::AsciiLower(fontName));
  return it == FFonts.end() ? nullptr : it->second;
}

// --- THtGPFontCollection ---

THtGPFontCollection::THtGPFontCollection(bool shared)
    : THtFontCollection(
          [this](const String& family, float height, THtFontStyles style) {
            String realName = family;
            DecodeGenericFontFamily(realName);
            return std::make_unique<THtFontGP>(family, height, style, std::move(realName), this);
          },
          shared)
{
}

THtGPFontCollection& THtGPFontCollection::Shared()
{
  // Never freed: its realized fonts hold Qt font engines, and Qt tears its
  // font storage down before the process's static objects go.
  static auto* const shared = new THtGPFontCollection(true);
  return *shared;
}

void THtGPFontCollection::AddFontFile(const String& fontName, const String& fileName)
{
  if (!FPrivateFonts) FPrivateFonts = std::make_unique<TGPPrivateFonts>();
  FPrivateFonts->AddFont(fontName, qvx::StringToUtf8(fileName));
}

void THtGPFontCollection::AddFontStream(const String& fontName, qvx::TStream& stream)
{
  stream.SetPosition(0);
  const qvx::RawByteString raw = stream.ReadRest();
  TBytes bytes(raw.begin(), raw.end());
  if (!FPrivateFonts) FPrivateFonts = std::make_unique<TGPPrivateFonts>();
  FPrivateFonts->AddFontData(fontName, FKeepFontData ? bytes : std::move(bytes));
  const String lower = qvx::AsciiLower(fontName);
  THtCustomFont* known = nullptr;
  if (FCustomFonts.TryGetValue(lower, known)) return;
  auto record = std::make_unique<THtCustomFont>(THtCustomFont{lower, fontName, {}});
  if (FKeepFontData) record->FontData = TBytes(raw.begin(), raw.end());
  FCustomFonts.AddObject(std::move(record));
}

void THtGPFontCollection::AddFontsFrom(const THtFontCollection& source)
{
  THtCustomFont* known = nullptr;
  for (const THtCustomFont* font : source.CustomFonts())
    if (!font->FontData.empty() && !FCustomFonts.TryGetValue(font->FontNameLower, known)) {
      qvx::TMemoryStream stream(qvx::RawByteString(font->FontData.begin(), font->FontData.end()));
      AddFontStream(font->FontName, stream);
    }
}

std::shared_ptr<const TFontFace> THtGPFontCollection::GetPrivateFont(const String& fontName) const
{
  return FPrivateFonts ? FPrivateFonts->GetFont(fontName) : nullptr;
}

// --- THtFontGP ---

namespace {

// Weight and width words a family name may end in, and what each does to bold.
struct TSuffix {
  StringView Text;
  bool Bold;
};
constexpr TSuffix kSuffixes[] = {{u" NARROW", false},     {u" BLACK", true},   {u" BOLD", true},
                                 {u" EXTRABOLD", true},   {u" MEDIUM", false}, {u" LIGHT", false},
                                 {u" EXTRALIGHT", false}, {u" REGULAR", false}};

String AsciiUpper(StringView s)
{
  String res(s);
  for (char16_t& c : res)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return res;
}

}  // namespace

std::shared_ptr<const TFontFace> InstalledFace(const String& family, bool bold, bool italic)
{
  const auto location = html::LocateSystemFont(family, bold, italic);
  if (!location) return nullptr;
  return TFontFace::Installed(*location);
}

String InstalledFamilyFor(const String& family)
{
  if (html::LocateSystemFont(family, false, false)) return family;
  const auto substitute = html::SubstituteSystemFont(family, 400, false);
  return substitute ? substitute->Family : family;
}

THtFontGP::THtFontGP(String family, float height, THtFontStyles style, String realName,
                     const THtGPFontCollection* owner)
    : THtFont(std::move(family), height, style, std::move(realName)), FOwner(owner)
{
  Realize();
}

void THtFontGP::SetStyle(THtFontStyles style)
{
  const bool realize = style.Has(hfsBold) != Style().Has(hfsBold) || style.Has(hfsItalic) != Style().Has(hfsItalic);
  THtFont::SetStyle(style);
  if (realize) Realize();
}

float THtFontGP::Measure(StringView text, bool rtl, bool editorMode) const
{
  return FFace->Shape(text, Height(), {.RTL = rtl, .EditorMode = editorMode}).Width;
}

void THtFontGP::FindFace()
{
  bool bold = Style().Has(hfsBold);
  const bool italic = Style().Has(hfsItalic);
  String name = AsciiUpper(RealName);
  for (const TSuffix& suffix : kSuffixes)
    if (name.ends_with(suffix.Text)) {
      name.resize(name.size() - suffix.Text.size());
      bold = suffix.Bold;
      break;
    }
  FFace = InstalledFace(name, bold, italic);
  if (!FFace) FFace = InstalledFace(u"Arial", bold, italic);
  if (!FFace) throw EHtFontException(u"Invalid font parameter");
}

void THtFontGP::Realize()
{
  const float height = Height();
  FFace = FOwner ? FOwner->GetPrivateFont(RealName) : nullptr;
  if (!FFace) FFace = THtGPFontCollection::Shared().GetPrivateFont(RealName);
  Custom = FFace != nullptr;
  if (Custom) {
    Fixed = false;
    MinCharWidth = height / 3;
  } else {
    FindFace();
  }
  RealName = FFace->FamilyName();
  FRawFonts = qvx::draw::TRawFonts(FFace, std::max(height, 1.0f));

  const qvx::draw::TFaceMetrics& m = FFace->Metrics();
  const float emPixels = std::max(height, 1.0f);
  LineHeight = emPixels * static_cast<float>(m.LineSpacing) / static_cast<float>(m.UnitsPerEm);
  const float s = static_cast<float>(m.CellAscent + m.CellDescent);
  Ascent = static_cast<float>(m.CellAscent);
  Descent = static_cast<float>(m.CellDescent);
  if (s != 0) {
    InternalLeading = (s - static_cast<float>(m.UnitsPerEm)) * LineHeight / s;
    Ascent = LineHeight * Ascent / s;
    Descent = LineHeight * Descent / s;
  }
  if (!Custom) {
    Fixed = m.FixedPitch;
    if (Fixed) Ascent = std::ceil(Ascent);
    MinCharWidth = Measure(u"i", false, false);
  }
  UnderlinePosition = Descent / 2 - std::trunc(std::abs(height) / 18) / 2;
  StrikeoutPosition = 0.7f * Ascent - Ascent;
  SpaceWidth = Measure(u"Z Z", false, false) - Measure(u"ZZ", false, false);
  if (!Custom) FixedCharWidth = SpaceWidth;
}

}  // namespace html
