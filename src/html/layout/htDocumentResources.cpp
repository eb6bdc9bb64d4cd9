// The document's resources: the text behind an address, images, the script
// hook and the names of installed web fonts.
#include "Common/xCodePage.h"
#include "Common/xFileUtil.h"
#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "html/base/htChecksum.h"
#include "html/base/htTextUtils.h"
#include "html/canvas/htCanvasClass.h"
#include "html/layout/htDocument.h"

namespace html {

namespace {

// The cache key of a data: address: a checksum and the length of the whole
// payload and its first characters, so that long payloads make short keys.
// (Pictures that differ only after their first kilobytes get keys of their own.)
String DataUrlKey(StringView Url)
{
  const std::size_t comma = Url.find(u',');
  const StringView payload = comma == StringView::npos ? StringView{} : Url.substr(comma + 1);
  return qvx::IntToStr(StrCRC32(payload)) + u"_" + qvx::IntToStr(static_cast<long long>(payload.size())) +
         u"_" + String(payload.substr(0, 100));
}

// An image of the surface's class from encoded bytes; failed when the canvas
// cannot decode them.
std::unique_ptr<THtImage> DecodedImage(const THtCanvas& Surface, const TBytes& Bytes)
{
  std::unique_ptr<THtImage> image = Surface.CreateImage();
  image->LoadFromBytes(Bytes);
  image->LoadState = image->Valid() ? ilsLoaded : ilsFailed;
  return image;
}

std::unique_ptr<THtImage> DecodedImage(const THtCanvas& Surface, const RawByteString& Bytes)
{
  return DecodedImage(Surface, TBytes(Bytes.begin(), Bytes.end()));
}

}  // namespace

THtImage* THtDocument::GetImage(StringView Url, TElement* Element)
{
  if (!Images) Images = std::make_unique<THtImages>();
  const bool data = Url.starts_with(u"data:");
  const String key = data ? DataUrlKey(Url) : String(Url);
  if (const std::optional<THtImage*> cached = Images->FindImage(key)) return *cached;

  RawByteString bytes;
  if (UrlResolver) {
    const bool served = UrlResolver->Resolve(Url, hrkImage, bytes);
    return Images->Add(key, served ? DecodedImage(*Surface, bytes) : nullptr);
  }
  if (data) {
    const bool decoded = DecodeDataURL(Url, kMaxResourceSize, bytes);
    return Images->Add(key, decoded ? DecodedImage(*Surface, bytes) : nullptr);
  }
  if (OnGetImageObject) {
    if (std::unique_ptr<THtImage> image = OnGetImageObject(this, key, Element)) {
      image->LoadState = ilsLoaded;
      return Images->Add(key, std::move(image));
    }
  }
  if (OnGetImage) {
    // The host's bytes may differ per element: such images are never shared.
    if (const TBytes hostBytes = OnGetImage(this, key, Element); !hostBytes.empty())
      return Images->Add(key + u"_" + qvx::IntToStr(Images->Count()), DecodedImage(*Surface, hostBytes));
  }
  const String text = GetURL(Url, Element, hrkImage);
  return Images->Add(key, text.empty() ? nullptr : DecodedImage(*Surface, WideStrToBytes(text)));
}

String THtDocument::GetURL(StringView Url, TElement* Element, THtResourceKind Kind)
{
  if (UrlResolver) {
    RawByteString bytes;
    if (!UrlResolver->Resolve(Url, Kind, bytes)) return {};
    String text = qvx::AnsiToString(bytes);
    if (text.starts_with(u'\xFEFF')) text.erase(0, 1);
    return text;
  }
  return OnGetUrl ? OnGetUrl(this, String(Url), Element) : String();
}

THtScriptAdapter* THtDocument::GetScriptAdapter() const
{
  if (UrlResolver && !UrlResolver->ScriptsAllowed()) return nullptr;
  return ScriptAdapter.get();
}

void THtDocument::LoadCustomFonts()
{
  const std::shared_ptr<IHtFontService> service = FontService();
  for (const TCSSCustomFont* font : Styles.CustomFonts()) {
    if (!font->FontName.empty()) continue;
    // "F" and 20 hexadecimal digits of a new GUID, so no installed family is named so.
    String guid = qvx::NewGuidText();
    std::erase(guid, u'-');
    const String fontName = service ? u"F" + guid.substr(1, 20) : font->Family;
    Styles.SetCustomFontName(font->Family, fontName);
    RawByteString bytes;
    const bool loaded = UrlResolver ? UrlResolver->Resolve(font->URL, hrkFont, bytes)
                                    : DecodeDataURL(font->URL, kMaxResourceSize, bytes);
    if (!service || !loaded) continue;
    try {
      const TBytes sfnt = service->UnpackWebFont(TBytes(bytes.begin(), bytes.end()), fontName);
      qvx::TMemoryStream stream(RawByteString(sfnt.begin(), sfnt.end()));
      std::unique_lock<std::mutex> guard(SharedFontCollectionLock(), std::defer_lock);
      if (FontCollection->Shared()) guard.lock();
      FontCollection->AddFontStream(fontName, stream);
    } catch (const qvx::Exception&) {
      // A font that is no WOFF or that the canvas cannot use is skipped; the
      // text falls back to the next family.
    }
  }
}

String THtDocument::ResolveFontFamily(StringView Name) const
{
  const TCSSCustomFont* font = Styles.CustomFont(Name);
  return font && !font->FontName.empty() ? font->FontName : String(Name);
}

}  // namespace html
