// The document's resources: the text behind an address, images, the script
// hook and the names of installed web fonts.
#include <cmath>

#include "Common/xCodePage.h"
#include "Common/xFileUtil.h"
#include "Common/xStartup.h"
#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "html/base/htChecksum.h"
#include "html/base/htEncoding.h"
#include "html/base/htTextUtils.h"
#include "html/canvas/htCanvasClass.h"
#include "html/canvas/htMetaCanvas.h"
#include "html/layout/htDocument.h"
#include "html/layout/htGlobal.h"
#include "html/layout/htImageElement.h"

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

// Markup that a data: address carries as an SVG picture.
bool IsSvgMarkup(const RawByteString& Bytes)
{
  return Bytes.starts_with("<svg") || Bytes.starts_with("<?xml");
}

// A picture fetched by its address is SVG when the address says so.
bool IsSvgName(StringView Url)
{
  return qvx::AsciiLower(Url).find(u".svg") != String::npos;
}

std::unique_ptr<THtImage> SvgPicture(THtDocument& Doc, StringView Markup)
{
  std::unique_ptr<THtImage> image = Doc.Surface->CreateImage();
  Doc.RenderSVGImage(*image, Markup);
  return image;
}

// The picture behind fetched bytes: SVG markup drawn, anything else decoded.
std::unique_ptr<THtImage> PictureOf(THtDocument& Doc, const RawByteString& Bytes, bool Svg)
{
  if (Svg) return SvgPicture(Doc, ResourceText(Bytes));
  return DecodedImage(*Doc.Surface, TBytes(Bytes.begin(), Bytes.end()));
}

}  // namespace

THtImage* THtDocument::GetImage(StringView Url, TElement* Element)
{
  if (!Images) Images = std::make_unique<THtImages>();
  if (Url.starts_with(u"data:")) {
    const String key = DataUrlKey(Url);
    if (const std::optional<THtImage*> cached = Images->FindImage(key)) return *cached;
    RawByteString bytes;
    if (!DecodeDataURL(Url, kMaxResourceSize, bytes)) return Images->Add(key, nullptr);
    return Images->Add(key, PictureOf(*this, bytes, IsSvgMarkup(bytes)));
  }
  const String key(Url);
  if (const std::optional<THtImage*> cached = Images->FindImage(key)) return *cached;
  if (HtGlobal().IsVirtualImage(Url)) {
    TBytes bytes;
    if (HtGlobal().GetImage(*this, Url, bytes))
      return Images->Add(key, PictureOf(*this, RawByteString(bytes.begin(), bytes.end()), IsSvgName(Url)));
  }
  // The loader's events reach the document through the window thread.
  if (BackgroundImageLoading && qvx::IsWindowThread()) {
    THtImage* image = Images->Add(key, Surface->CreateImage());
    HtGlobal().LoadImage(*this, Url, *image,
                         [](THtDocument& Doc, THtImage& Image, StringView Markup) { Doc.RenderSVGImage(Image, Markup); });
    return image;
  }
  RawByteString bytes;
  if (UrlResolver) {
    const bool served = UrlResolver->Resolve(Url, hrkImage, bytes);
    return Images->Add(key, served ? PictureOf(*this, bytes, IsSvgName(Url)) : nullptr);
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
      return Images->Add(key + u"_" + qvx::IntToStr(Images->Count()),
                         PictureOf(*this, RawByteString(hostBytes.begin(), hostBytes.end()), IsSvgName(Url)));
  }
  if (!OnGetUrl && ReadDocumentFile(CurrentFile, Url, bytes))
    return Images->Add(key, PictureOf(*this, bytes, IsSvgName(Url)));
  // Without a handler GetURL would only read the same file again.
  if (!OnGetUrl && !HtGlobal().OnGetUrl) return Images->Add(key, nullptr);
  const String text = GetURL(Url, Element, hrkImage);
  if (text.empty()) return Images->Add(key, nullptr);
  return Images->Add(key, IsSvgName(Url) ? SvgPicture(*this, text) : DecodedImage(*Surface, WideStrToBytes(text)));
}

void THtDocument::RenderSVGImage(THtImage& Image, StringView Markup)
{
  Image.LoadState = ilsFailed;
  const THtCanvasClass& recording = CanvasClass->PrintCanvasClass();
  if (!recording.RecordsPages()) return;
  const std::unique_ptr<THtDocument> nested = MakeNestedDocument(&recording);
  if (!nested) return;
  THtDocument& svg = *nested;
  svg.UrlResolver = UrlResolver;
  svg.CurrentFile = CurrentFile;
  svg.OnGetUrl = OnGetUrl;
  svg.OnGetImage = OnGetImage;
  svg.OnGetImageObject = OnGetImageObject;
  svg.Parse(Markup, heUTF16, 0);
  svg.DoubleBuffered = false;
  svg.DefaultBackgroundColor = 0;
  svg.CalcSize(TRect{0, 0, 300, 150});
  // The picture's size is its outermost element's; a side without one is 1000.
  const auto* root = dynamic_cast<const TElement*>(svg.FindNode(u"svg"));
  const auto side = [](float Size) { return Size >= 0.5f ? static_cast<int>(std::lround(Size)) : 1000; };
  const TRect viewport{0, 0, side(root ? root->FInnerWidth : 0), side(root ? root->FInnerHeight : 0)};
  THtDrawTarget target;  // the recording canvas draws nowhere else
  svg.Draw(&target, viewport);
  Image.SetDrawing(static_cast<THtMetaCanvas&>(*svg.Surface).TakeDrawing(), viewport.Right, viewport.Bottom);
  Image.LoadState = ilsLoaded;
}

bool THtDocument::CanNest() const
{
  return NestingLevel < kMaxNestingLevel && FTopDocument->FNestedDocuments < kMaxNestedDocuments;
}

std::unique_ptr<THtDocument> THtDocument::MakeNestedDocument(const THtCanvasClass* Class)
{
  if (!CanNest()) return nullptr;
  auto nested = std::make_unique<THtDocument>(Class, false);
  nested->NestingLevel = NestingLevel + 1;
  nested->FTopDocument = FTopDocument;
  ++FTopDocument->FNestedDocuments;
  return nested;
}

void THtDocument::ClearSharedImages()
{
  if (FTopDocument == this) FNestedDocuments = 0;
  HtGlobal().UnsubscribeLoads(*this);
  CanvasChanged();
  if (Images) Images->Clear();
}

bool THtDocument::AllImagesLoaded() const
{
  return !Images || !Images->AnyLoading();
}

void THtDocument::SetCanvasClass(const THtCanvasClass& next)
{
  if (&next == CanvasClass) return;
  if (BackgroundImageLoading && !AllImagesLoaded())
    throw EHtmlParserException(u"Cannot change canvas class while loading images");
  // A class and its recording form measure alike: fonts and pictures stay.
  const bool rebuild = &next.MeasuringClass() != CanvasClass && &CanvasClass->MeasuringClass() != &next;
  const float scale = Surface->ScaleFactor;
  CanvasClass = &next;
  Surface = CanvasClass->CreateCanvas();
  Surface->ScaleFactor = scale;
  Surface->DPI = DPI;
  if (rebuild) {
    ClearSharedImages();
    FOwnFontCollection.reset();
    FontCollection = qvx::IsWindowThread() ? CanvasClass->SharedFontCollection() : nullptr;
    if (!FontCollection) MakeOwnFontCollection();
    DoubleBuffered = CanvasClass->GetFlags().Has(hcfNeedBuffer);
    B.reset();
  }
  Surface->UseFontCollection(FontCollection);
}

String THtDocument::GetURL(StringView Url, TElement* Element, THtResourceKind Kind)
{
  if (UrlResolver) {
    RawByteString bytes;
    return UrlResolver->Resolve(Url, Kind, bytes) ? ResourceText(bytes) : String();
  }
  return OnGetUrl ? OnGetUrl(this, String(Url), Element) : HtGlobal().GetURL(*this, Url, Element);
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
    if (!service || !FetchFont(font->URL, bytes)) continue;
    try {
      const TBytes sfnt = service->UnpackWebFont(TBytes(bytes.begin(), bytes.end()), fontName);
      qvx::TMemoryStream stream(RawByteString(sfnt.begin(), sfnt.end()));
      // The document's fonts never enter a collection other documents share.
      if (FontCollection->Shared()) {
        MakeOwnFontCollection();
        Surface->UseFontCollection(FontCollection);
      }
      FontCollection->AddFontStream(fontName, stream);
    } catch (const qvx::Exception&) {
      // A font that is no WOFF or that the canvas cannot use is skipped; the
      // text falls back to the next family.
    }
  }
}

bool THtDocument::FetchFont(StringView Url, RawByteString& Bytes)
{
  if (HtGlobal().IsVirtualImage(Url)) {
    TBytes virtualBytes;
    if (!HtGlobal().GetImage(*this, Url, virtualBytes)) return false;
    Bytes.assign(virtualBytes.begin(), virtualBytes.end());
    return true;
  }
  // A font the document carries inline is its own: decoded here as pictures
  // are, whether or not a resolver would serve fonts from elsewhere.
  if (Url.starts_with(u"data:")) return DecodeDataURL(Url, kMaxResourceSize, Bytes);
  if (UrlResolver) return UrlResolver->Resolve(Url, hrkFont, Bytes);
  return ReadDocumentFile(CurrentFile, Url, Bytes);
}

String THtDocument::ResolveFontFamily(StringView Name) const
{
  const TCSSCustomFont* font = Styles.CustomFont(Name);
  return font && !font->FontName.empty() ? font->FontName : String(Name);
}

}  // namespace html
