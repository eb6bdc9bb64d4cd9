/*
 * Hands out fonts by request, keeping each one it makes, and holds one font service for the whole
 * process. GetFont first compares the request with the last one, then looks up a text key in
 * FFonts, and calls the back-end's factory only on a miss. Loading is left to subclasses:
 * AddFontFile opens the file and passes the stream to the virtual AddFontStream, which does
 * nothing here. The service sits in a single locked slot that RegisterFontService fills and
 * FontService reads.
 */
#include "html/canvas/htFontCollection.h"

#include <mutex>

#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "html/base/htNumUtils.h"

namespace html {

namespace {

constexpr std::size_t kFontTableSize = 1023;
constexpr std::size_t kCustomFontTableSize = 15;
constexpr std::size_t kMaxFamilyLength = 31;

struct TFontServiceSlot {
  std::mutex Lock;
  std::shared_ptr<IHtFontService> Service;
};

TFontServiceSlot& ServiceSlot()
{
  // Built on the first call, so a registration made while other statics are still being
  // initialised already finds it.
  static TFontServiceSlot slot;
  return slot;
}

}  // namespace

THtFontCollection::THtFontCollection(THtFontFactory AFontClass, bool AShared)
    : FCustomFonts(kCustomFontTableSize, nullptr, &THtCustomFont::FontNameLower),
      FFontClass(std::move(AFontClass)),
      FShared(AShared),
      FFonts(kFontTableSize, nullptr, &THtFont::FontKey)
{
}

THtFontCollection::~THtFontCollection() = default;

THtFont& THtFontCollection::GetFont(const String& Family, THtFontStyles Style,
                                    const std::vector<String>& FeatureSettings, float Height)
{
  THtFontStyles shape = Style;
  shape.Exclude(hfsUnderline);
  shape.Exclude(hfsStrikeOut);
  char16_t shapeBits = 0;
  for (int style = hfsBold; style <= hfsBlack; ++style)
    if (shape.Has(static_cast<THtFontStyle>(style))) shapeBits |= static_cast<char16_t>(1u << style);
  // Text mostly asks for the font it asked for just before: that one is
  // answered without building its key.
  if (FLast.Font && FLast.Height == Height && FLast.ShapeBits == shapeBits && FLast.Family == Family &&
      FLast.FeatureSettings == FeatureSettings) {
    // The object may still carry another underline or strike-out, as requests differing only in
    // those share it.
    FLast.Font->SetStyle(Style);
    return *FLast.Font;
  }
  // Height counts to two decimals here, so 12.001 and 12.004 share one font, made with whichever
  // height came first.
  String key = qvx::AsciiLower(Family) + u'|' + FloatToStrDecimals(Height, 2) + u'|' + shapeBits;
  for (const String& setting : FeatureSettings) key += u'|' + setting;
  THtFont* font = nullptr;
  if (!FFonts.TryGetValue(key, font)) {
    auto made = FFontClass(Family.substr(0, kMaxFamilyLength), Height, shape);
    // Must be set before AddObject, since FFonts finds its objects through this field.
    made->FontKey = std::move(key);
    font = FFonts.AddObject(std::move(made));
  }
  FLast = {Family, Height, shapeBits, FeatureSettings, font};
  font->SetStyle(Style);
  return *font;
}

void THtFontCollection::AddFontFile(const String& FontName, const String& FileName)
{
  if (!qvx::FileExists(FileName)) return;
  qvx::TFileStream stream(FileName, qvx::fmOpenRead);
  AddFontStream(FontName, stream);
}

std::vector<const THtCustomFont*> THtFontCollection::CustomFonts() const
{
  std::vector<const THtCustomFont*> fonts;
  std::size_t position = 0;
  while (const THtCustomFont* font = FCustomFonts.Next(position)) fonts.push_back(font);
  return fonts;
}

void THtFontCollection::AddFontStream(const String& /*FontName*/, qvx::TStream& /*Stream*/) {}

void THtFontCollection::AddFontsFrom(const THtFontCollection& /*Source*/) {}

TBytes THtFontCollection::GetFontData(const String& /*FontName*/) const
{
  return {};
}

void RegisterFontService(std::shared_ptr<IHtFontService> AFontService)
{
  TFontServiceSlot& slot = ServiceSlot();
  std::lock_guard lock(slot.Lock);
  slot.Service = std::move(AFontService);
}

std::shared_ptr<IHtFontService> FontService()
{
  TFontServiceSlot& slot = ServiceSlot();
  std::lock_guard lock(slot.Lock);
  // The copy is taken under the lock and keeps the service alive for the caller after a
  // replacement.
  return slot.Service;
}

}  // namespace html
