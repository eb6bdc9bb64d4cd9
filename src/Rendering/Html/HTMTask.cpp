#include "Rendering/Html/HTMTask.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "Common/TextFileLines.h"
#include "Common/xFileUtil.h"
#include "Common/xHelpers.h"
#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "Common/xXML.h"
#include "Converter/Core/ClassMan.h"
#include "Rendering/Html/GoogleEmo.h"
#include "Rendering/Html/LinkCanvas.h"
#include "html/canvas/htCanvasClass.h"
#include "html/layout/htDocument.h"

namespace qvx {

namespace {

constexpr StringView kImgTag = u"<img ";

// The position of What in Text[From, To), ASCII letters matched without case.
std::size_t FindNoCase(StringView Text, StringView What, std::size_t From, std::size_t To)
{
  if (To < What.size()) return StringView::npos;
  for (std::size_t i = From; i + What.size() <= To; ++i)
    if (SameTextAscii(Text.substr(i, What.size()), What)) return i;
  return StringView::npos;
}

bool IsFitBlank(char16_t c) { return c == u' ' || c == u'"' || c == u'\'' || c == u'='; }

// One value of a tag: [Start, End) in the text, and what it counts in pixels.
struct TFitToken {
  std::size_t Start = 0, End = 0;
  std::int64_t Pixels = 0;
};

// The value after the attribute name that ends at From: blanks skipped, a
// ":" passed over; the token ends at a blank or the tag's end.
TFitToken ReadFitToken(StringView Text, std::size_t From, std::size_t To)
{
  const auto next = [&](std::size_t i) {
    while (i < To && IsFitBlank(Text[i])) ++i;
    std::size_t end = i;
    while (end < To && !IsFitBlank(Text[end])) ++end;
    return std::pair{i, end};
  };
  auto [start, end] = next(From);
  if (end - start == 1 && Text[start] == u':') std::tie(start, end) = next(end);
  TFitToken token{start, end, 0};
  const std::string value = StringToUtf8(Text.substr(start, end - start));
  const std::size_t inches = value.find("in", 1);
  double number = 0;
  const char* last = inches != std::string::npos ? value.data() + inches : value.data() + value.size();
  if (inches != std::string::npos) {
    if (std::from_chars(value.data(), last, number).ptr == last) token.Pixels = std::llround(std::min(number, 1e6) * 96);
  } else {
    std::int64_t whole = 0;
    const auto [end, error] = std::from_chars(value.data(), last, whole);
    if (!value.empty() && end == last) token.Pixels = error == std::errc::result_out_of_range ? kMaxFitImageSide : whole;
  }
  token.Pixels = std::clamp<std::int64_t>(token.Pixels, std::numeric_limits<std::int32_t>::min(), kMaxFitImageSide);
  return token;
}

// The tag's text from After "<img " to End, fitted to Width.
void FitTag(StringView Text, std::size_t After, std::size_t End, int Width, String& Out)
{
  const std::size_t widthAt = FindNoCase(Text, u"width", After, End);
  if (widthAt == StringView::npos) {
    Out += u" style=\"max-width: " + IntToStr(Width) + u"\" ";
    Out += Text.substr(After, End - After);
    return;
  }
  const TFitToken width = ReadFitToken(Text, widthAt + 5, End);
  if (width.Pixels <= Width) {
    Out += Text.substr(After, End - After);
    return;
  }
  TFitToken height;
  const std::size_t heightAt = FindNoCase(Text, u"height", After, End);
  if (heightAt != StringView::npos) height = ReadFitToken(Text, heightAt + 6, End);
  const bool scaleHeight = heightAt != StringView::npos && height.Pixels >= 1 &&
                           (height.End <= width.Start || height.Start >= width.End);
  const String newWidth = IntToStr(Width);
  const String newHeight =
      scaleHeight ? IntToStr(static_cast<int>(std::llround(static_cast<double>(Width) * height.Pixels / width.Pixels)))
                  : String();
  // Both replacements in text order.
  std::size_t at = After;
  const auto replace = [&](const TFitToken& token, const String& value) {
    Out += Text.substr(at, token.Start - at);
    Out += value;
    at = token.End;
  };
  if (scaleHeight && height.Start < width.Start) replace(height, newHeight);
  replace(width, newWidth);
  if (scaleHeight && height.Start > width.Start) replace(height, newHeight);
  Out += Text.substr(at, End - at);
}

// At most this many bytes of a style sheet, font or picture are read.
bool ReadBounded(TStream& Stream, RawByteString& Bytes)
{
  Bytes.clear();
  char buffer[65536];
  while (const std::size_t got = Stream.Read(buffer, sizeof buffer)) {
    if (Bytes.size() + got > html::kMaxResourceSize) {
      Bytes.clear();
      return false;
    }
    Bytes.append(buffer, got);
  }
  return true;
}

bool IsWebAddress(StringView URL)
{
  const std::size_t colon = URL.find(u':');
  return colon != StringView::npos &&
         (SameTextAscii(URL.substr(0, colon), u"http") || SameTextAscii(URL.substr(0, colon), u"https"));
}

bool IsContentId(StringView URL) { return URL.size() >= 4 && SameTextAscii(URL.substr(0, 4), u"cid:"); }

// The canvases that report the links they draw.
const html::THtCanvasClass& LinkCanvasClass(THCLMode Mode)
{
  static const html::THtCanvasClass screen([] { return std::make_unique<THtCanvasBLDX>(); });
  static const html::THtCanvasClass plain([] { return std::make_unique<THtCanvasBLGDI>(); });
  return Mode == hclDX ? screen : plain;
}

// Serves a document's resources through its task.
class THTMTaskResolver final : public html::IHtUrlResolver {
public:
  explicit THTMTaskResolver(ThclHTMTask& Task) : FTask(Task) {}
  bool Resolve(StringView Url, html::THtResourceKind Kind, RawByteString& Content) override
  {
    return Kind == html::hrkImage ? FTask.DoGetImage(String(Url), Content, nullptr)
                                  : FTask.DoGetURL(String(Url), Content);
  }
  bool ScriptsAllowed() const override { return false; }
  bool ControlClassAllowed(StringView) const override { return false; }

private:
  ThclHTMTask& FTask;
};

}  // namespace

String FitImages(StringView Text, int Width)
{
  String out;
  out.reserve(Text.size());
  std::size_t copied = 0;
  // The next ">" is looked for again only once a tag lies beyond it, so a
  // text of tags without ">" is read once.
  std::size_t close = 0;
  bool closeKnown = false;
  std::size_t tag = FindNoCase(Text, kImgTag, 0, Text.size());
  while (tag != StringView::npos) {
    const std::size_t after = tag + kImgTag.size();
    const std::size_t nextTag = FindNoCase(Text, kImgTag, after, Text.size());
    const std::size_t limit = nextTag == StringView::npos ? Text.size() : nextTag;
    if (!closeKnown || (close != StringView::npos && close < after)) {
      close = Text.find(u'>', after);
      closeKnown = true;
    }
    const std::size_t end = close == StringView::npos || close > limit ? limit : close;
    out += Text.substr(copied, after - copied);
    FitTag(Text, after, end, Width, out);
    copied = end;
    tag = nextTag;
  }
  out += Text.substr(copied);
  return out;
}

ThclHTMTask::ThclHTMTask(THTMLConvertProperties& Properties) : TCustomHTMLTask(Properties) {}

ThclHTMTask::~ThclHTMTask() = default;

const html::THtCanvasClass& ThclHTMTask::DocumentCanvasClass() const
{
  return LinkCanvasClass(HTMLProperties().HCLMode());
}

std::unique_ptr<html::THtDocument> ThclHTMTask::NewDocument()
{
  return std::make_unique<html::THtDocument>(&DocumentCanvasClass(), false);
}

void ThclHTMTask::SetupDocument()
{
  HTDoc->Media = html::cmPrint;
  HTDoc->UrlResolver = std::make_shared<THTMTaskResolver>(*this);
  if (MaxPageCount > 0) HTDoc->MaxPageCount = MaxPageCount;
}

int ThclHTMTask::GetPageWidth()
{
  return static_cast<int>(std::lround(HTMLProperties().Paper().RealWidth(puPixels)));
}

String ThclHTMTask::LoadPageText(const String& FileName)
{
  if (OnGetStrings) {
    const std::shared_ptr<const TStringList> lines = OnGetStrings(FileName);
    String text;
    // Each line ends with a line break, as a list's text has it.
    if (lines)
      for (const String& line : *lines) text += line + u"\n";
    return text;
  }
  RawByteString bytes;
  if (OnGetStream) {
    if (const std::unique_ptr<TStream> stream = OnGetStream(FileName)) {
      stream->SetPosition(0);
      bytes = stream->ReadRest();
    }
  } else {
    bytes = ReadFileHead(FileName, 0);
  }
  return DecodeTextFile(bytes);
}

TConvertResult ThclHTMTask::InternalConvert(const String& FileName, const String& Dest)
{
  FProperties.AddLog(liDebug, Dest, u"ThclHTMTask.InternalConvert begin");
  struct TDocumentGuard {
    std::unique_ptr<html::THtDocument>& Doc;
    std::unique_ptr<html::THtMailUrlResolver>& Resolver;
    ~TDocumentGuard()
    {
      Doc.reset();
      Resolver.reset();
    }
  } guard{HTDoc, FFolderResolver};
  FCutAfterPages = 0;
  FFolderResolver = std::make_unique<html::THtMailUrlResolver>(FURLRoot);
  HTDoc = NewDocument();
  SetupDocument();
  CurrentHTML = PrepareHTML(LoadPageText(FileName));
  ParseCurrentHTML();
  HTDoc->ClearSharedImages();
  const TConvertResult result = SaveFile(Dest);
  // The document goes with this call: what its paging left out is kept.
  if (HTDoc && HTDoc->PageCapReached()) FCutAfterPages = PageCount();
  return result;
}

void ThclHTMTask::ParseCurrentHTML()
{
  HTDoc->Parse(CurrentHTML, html::heDefault, 0);
}

String ThclHTMTask::PrepareHTML(const String& Text)
{
  String text = Text;
  const THTMViewOptions view = HTMLProperties().ViewOptions;
  if (view & (1u << htvGoogleEmoji)) {
    // The page text is UTF-8 on this system, so the bytes keep every character.
    TMemoryStream bytes(StringToUtf8(text));
    // PNG for every output: the PDF writer takes it with its transparency.
    const std::unique_ptr<TMemoryStream> replaced = THTMLGoogleEmo::SetEmoIcons(bytes, false);
    text = Utf8ToString(replaced->Data());
  }
  if (view & (1u << htvFitImages)) {
    try {
      text = FitImages(text, GetPageWidth());
    } catch (const std::exception&) {
    }
  }
  return text;
}

bool ThclHTMTask::LoadResource(const String& URL, html::THtResourceKind Kind, RawByteString& Bytes)
{
  if (!IsWebAddress(URL)) return FFolderResolver && FFolderResolver->Resolve(URL, Kind, Bytes);
  const std::shared_ptr<IWebCache> cache = ClassManager().GetInterface<IWebCache>();
  if (!cache) return false;
  const std::unique_ptr<TStream> stream = cache->GetStream(URL);
  return stream && ReadBounded(*stream, Bytes) && !Bytes.empty();
}

bool ThclHTMTask::DoGetImage(const String& SRC, RawByteString& Bytes, html::TElement* Element)
{
  Bytes.clear();
  bool found = false;
  if (OnGetImage)
    if (const std::shared_ptr<TStream> stream = OnGetImage(*this, SRC)) {
      stream->SetPosition(0);
      found = ReadBounded(*stream, Bytes);
    }
  if (!found && !IsContentId(SRC)) {
    if (IsWebAddress(SRC) && HTMLProperties().DisableINet)
      LogSkippedURL(SRC, u"access to internet disabled by user");
    else if (!(found = LoadResource(SRC, html::hrkImage, Bytes)))
      LogSkippedURL(SRC, u"can not access URL");
  }
  if (!found) return false;
  FilterImageStream(Bytes, Element);
  return !Bytes.empty();
}

bool ThclHTMTask::DoGetURL(const String& URL, RawByteString& Bytes)
{
  Bytes.clear();
  if (IsContentId(URL) || (IsWebAddress(URL) && HTMLProperties().DisableINet)) return false;
  return LoadResource(URL, html::hrkStyleSheet, Bytes);
}

void ThclHTMTask::LogSkippedURL(const String& URI, const String& Reason)
{
  TXMLLog* log = FProperties.XMLLog();
  if (!log || !log->IsOpen()) return;
  TxmlNode* entry = log->AddInfo(u"url");
  entry->SetValues(u"uri", URI);
  entry->SetValues(u"status", u"skipped");
  entry->SetValues(u"reason", Reason);
}

int IhclMetaFile::Width() const
{
  return FPage->WidthPx * FScale;
}

int IhclMetaFile::Height() const
{
  return FPage->HeightPx * FScale;
}

IhclMetaFile ThclHTMTask::GetPageMetafile(int Page) const
{
  auto& pages = dynamic_cast<html::THtMetaCanvas&>(*HTDoc->Surface);
  const html::THtPageMeta& page = pages.GetMetaPage(Page);
  return IhclMetaFile(page, dynamic_cast<const html::THtPageDX*>(&page) ? 2 : 1);
}

String ThclHTMTask::GetPageFileName(const String& FileName, int PageNumber) const
{
  const int count = PageCount();
  const THTMLConvertType type = HTMLProperties().ConvertType();
  const bool longPage = (type == htJPG || type == htTIFF || type == htGIF || type == htPNG) &&
                        ImageFormat().ImageOptions() == iffOneLongPage;
  if (count == 1 || longPage) return FileName;
  const String number = count >= 10 ? IntToStrZeroPad(PageNumber, static_cast<int>(IntToStr(count).size()))
                                    : IntToStr(PageNumber);
  const String stem = StripFileExt(FileName, true);
  return stem + u" Page " + number + FileName.substr(stem.size());
}

TImageFormatProperties& ThclHTMTask::ImageFormat() const
{
  THTMLConvertProperties& html = HTMLProperties();
  switch (html.ConvertType()) {
    case htTIFF: return html.TIFF();
    case htJPG: return html.JPEG();
    default: return html.Image();
  }
}

int ThclHTMTask::PageCount() const
{
  const auto* pages = HTDoc ? dynamic_cast<const html::THtMetaCanvas*>(HTDoc->Surface.get()) : nullptr;
  return pages ? pages->GetPageCount() : 0;
}

String ThclHTMTask::PageStyle() const
{
  return u"@page {" + FMargins + u"}";
}

void ThclHTMTask::GeneratePages(bool FitInOnePage)
{
  TPaperProperties& paper = HTMLProperties().Paper();
  HTDoc->GeneratePagesForPrint(static_cast<float>(paper.Width(puMM)), static_cast<float>(paper.Height(puMM)),
                               FitInOnePage, 0);
}

void ThclHTMTask::PreparePages()
{
  FProperties.AddLog(liDebug, String(), u"ThclHTMTask.PreparePages begin");
  if (HTDoc->CanvasClass != &DocumentCanvasClass()) RecreateDocument();
  TPaperProperties& paper = HTMLProperties().Paper();
  const THTMLConvertType type = HTMLProperties().ConvertType();
  const bool autoRotate =
      (type == htDOC || type == htPDF) && (paper.Options() & ppoAutoRotate) && paper.Orientation() == poPortrait;
  InternalPreparePages(MarginRule(1), autoRotate);
  FProperties.AddLog(liDebug, String(), u"ThclHTMTask.PreparePages end");
}

String ThclHTMTask::MarginRule(double Scale) const
{
  const TPaperProperties& paper = HTMLProperties().Paper();
  String rule = u"margin:";
  for (const TPaperMargin side : {pmTop, pmRight, pmBottom, pmLeft}) {
    // Whole millimetres on the paper; a page drawn smaller lays them out wider.
    const double mm = static_cast<double>(std::lround(paper.GetMargin(side, puMM))) / Scale;
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, mm).ptr;
    rule += u" " + Utf8ToString(std::string_view(text, written - text)) + u"mm";
  }
  return rule;
}

void ThclHTMTask::PageWithStyles()
{
  BeforePaging();
  HTDoc->ParseStyles(PageStyle());
  if (OnCustomCSS) {
    String css;
    OnCustomCSS(*this, css);
    if (!css.empty()) HTDoc->ParseStyles(css);
  }
  // Paging computes the styles and lays the document out for print itself
  // (as the turned and the second tries rely on): a screen layout first
  // only doubled the work, a whole layout of a long body.
  GeneratePages(false);
}

bool ThclHTMTask::WiderThanPrintable() const
{
  // Wider than the printable width and than the width it was laid out for
  // (the page rule's margins are whole millimetres).
  return HTDoc->DocumentWidth >
         std::max(HTMLProperties().Paper().RealWidth(puPixels), static_cast<double>(HTDoc->ClientWidth));
}

void ThclHTMTask::InternalPreparePages(const String& Margins, bool AutoRotate)
{
  FProperties.AddLog(liDebug, String(), u"ThclHTMTask.InternalPreparePages begin");
  FMargins = Margins;
  PageWithStyles();
  TPaperProperties& paper = HTMLProperties().Paper();
  // The portrait pages' own layout decides the turn, so a body that fits is
  // laid out once.
  const bool rotate = AutoRotate && WiderThanPrintable();
  struct TPortraitAgain {
    TPaperProperties& Paper;
    bool Rotated;
    ~TPortraitAgain()
    {
      if (Rotated) Paper.SetOrientation(poPortrait);
    }
  } portraitAgain{paper, rotate};
  if (rotate) {
    paper.SetOrientation(poLandscape);
    RecreateDocument();
    PageWithStyles();
  }
  const bool again = (HTMLProperties().FitToPage() && IsShortTwoPages()) || WiderThanPrintable();
  if (again) {
    THTMState state;
    SaveState(state);
    BeforePaging();
    RecreateDocument();
    HTDoc->ParseStyles(PageStyle());
    GeneratePages(true);
    if (PageCount() > 1 || WiderThanPrintable()) {
      RestoreState(state);
      // Content is never cut at the page's edge: what is still wider is
      // drawn smaller.
      if (WiderThanPrintable()) ScaleToPageWidth();
    }
  }
  FProperties.AddLog(liDebug, String(), u"ThclHTMTask.PreparePages end");
}

bool ThclHTMTask::IsShortTwoPages() const
{
  return PageCount() == 2 && HTDoc->DocumentHeight < 30 * HTMLProperties().Paper().Height(puMM) / 100;
}

void ThclHTMTask::ScaleToPageWidth()
{
  const double printable = HTMLProperties().Paper().RealWidth(puPixels);
  const int documentWidth = HTDoc->DocumentWidth;
  const double scale = documentWidth > printable ? std::max(printable / documentWidth, kMinPageScale) : 1.0;
  RecreateDocument();
  // The pages are laid out as wide as the content (the margins with them)
  // and drawn at the paper's size.
  HTDoc->Surface->ScaleFactor = static_cast<float>(scale);
  FMargins = MarginRule(scale);
  // Only the links of the pages written now belong to the output.
  PageWithStyles();
}

void ThclHTMTask::RecreateDocument()
{
  HTDoc.reset();
  HTDoc = NewDocument();
  SetupDocument();
  ParseCurrentHTML();
}

void ThclHTMTask::SaveState(THTMState& State)
{
  State.Save(std::move(HTDoc));
}

void ThclHTMTask::RestoreState(THTMState& State)
{
  HTDoc = State.Restore<std::unique_ptr<html::THtDocument>>();
}

}  // namespace qvx
