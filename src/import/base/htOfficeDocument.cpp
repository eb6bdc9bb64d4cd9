/*
 * Carries a document from its source to HTML, plain text, PNG or a saved file, with the importer's
 * overrides doing the format's own work. A load sets Stream and its ownership first and then calls
 * OpenContainer, which fills the document; output is asked for afterwards. The class-level
 * conversions create a document, set its options, and run load and output under one work budget,
 * falling back to the HTML written so far when it runs out. Picture renderers are shared by the
 * whole process behind a lock.
 */
#include "import/base/htOfficeDocument.h"

#include <cmath>
#include <cstdlib>
#include <mutex>

#include "Common/xByteOrder.h"
#include "Common/xFileUtil.h"
#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "Common/xWorkBudget.h"
#include "html/dom/htNode.h"
#include "import/base/htBufferedFile.h"

namespace html {

namespace {

// Parses the markup into a temporary node tree and takes its text, so the cost grows with the
// whole HTML, not just its text.
String HTMLInnerText(StringView html)
{
  THtmlNode node;
  node.Parse(html);
  return node.GetInnerText();
}

// Both renderers are read and replaced under Lock, because documents on different threads share
// this one record.
struct TPictureRenderers {
  std::mutex Lock;
  THtPictureRenderer Metafile;
  THtPictureRenderer Pict;
};

TPictureRenderers& Renderers()
{
  // Built on first use, which lets start-up code register renderers whatever the order of static
  // initialisation.
  static TPictureRenderers renderers;
  return renderers;
}

// Returns a copy taken under the lock. The caller then runs the renderer unlocked, so a slow
// drawing does not hold up other threads and a replacement does not disturb a call in progress.
THtPictureRenderer RendererOf(THtPictureRenderer TPictureRenderers::*which)
{
  TPictureRenderers& r = Renderers();
  const std::lock_guard lock(r.Lock);
  return r.*which;
}

// Reads a little-endian 32-bit value; false when fewer than 4 bytes are left.
bool ReadUInt32(qvx::TStream& s, std::uint32_t& value)
{
  std::uint8_t b[4];
  if (s.Read(b, 4) != 4) return false;
  value = qvx::GetLE32(b);
  return true;
}

// Moves forward Count bytes; false when the stream holds fewer.
bool SkipBytes(qvx::TStream& s, std::uint64_t Count)
{
  const std::int64_t pos = s.Position();
  // Comparing with the bytes left, instead of adding Count to the position, keeps a huge count
  // from overflowing.
  if (Count > static_cast<std::uint64_t>(s.Size() - pos)) return false;
  s.SetPosition(pos + static_cast<std::int64_t>(Count));
  return true;
}

constexpr std::uint32_t kCFMetafilePict = 3;
constexpr std::uint32_t kCFEnhMetafile = 14;
// The four bytes are the ASCII letters "PICT".
constexpr std::uint32_t kCFMacPict = 0x50494354;

// The HTML in a style block of the document's style when it has one.
String WithStyle(THtOfficeDocument& Doc, String Html)
{
  const String style = Doc.GetStyle();
  return style.empty() ? Html : u"<style>" + style + u"</style>" + Html;
}

}  // namespace

String TOfficeObject::GetText(const THtTextCallback&)
{
  return HTMLInnerText(GetHTML());
}

THtOfficeDocument& TOfficeObject::GetDocument()
{
  return dynamic_cast<THtOfficeDocument&>(*this);
}

THtOfficeDocument::THtOfficeDocument() : HTML(std::make_unique<TFastString>(kHTMLCapacity)) {}

// The owned stream goes first, so Stream may already dangle while the rest is destroyed. Derived
// classes must release whatever reads from it in their own destructors, which run earlier.
THtOfficeDocument::~THtOfficeDocument()
{
  FOwnedStream.reset();
  HTML.reset();
}

void THtOfficeDocument::MakeTransparent(TBytes& Data, String& Ext, std::uint32_t Color)
{
  if (const auto service = THtDocumentConverter::ImageConverter()) service->MakeTransparent(Data, Ext, Color);
}

String THtOfficeDocument::GetHTML()
{
  return HTML ? HTML->AsString() : String();
}

String THtOfficeDocument::GetText(const THtTextCallback&)
{
  // Copies the three flags before they are cleared and writes them back in its destructor. That
  // runs after the return expression is evaluated, so GetHTML still sees them off.
  struct TRestore {
    THtOfficeDocument& D;
    bool Images, EmbedImages, EmbedFonts;
    ~TRestore()
    {
      D.Images = Images;
      D.EmbedImages = EmbedImages;
      D.EmbedFonts = EmbedFonts;
    }
  } restore{*this, Images, EmbedImages, EmbedFonts};
  Images = EmbedImages = EmbedFonts = false;
  return HTMLInnerText(GetHTML());
}

TOfficeObject& THtOfficeDocument::GetPart(int)
{
  throw EHtOfficeException(ClassName() + u" do not support parts");
}

// AStream must not be null, since its size is read at once. A stream owned before is destroyed
// here, so nothing may still be reading from it.
void THtOfficeDocument::SetOwnedStream(std::unique_ptr<qvx::TStream> AStream)
{
  FOwnedStream = std::move(AStream);
  Stream = FOwnedStream.get();
  StreamNotOwned = false;
  StreamSize = Stream->Size();
}

void THtOfficeDocument::LoadFromFile(const String& AFileName)
{
  QVX_ASSERT(TextOnly || THtDocumentConverter::ImageConverter(), "the image service is registered before documents load");
  // The names are set before OpenContainer so that an importer can use them while it loads.
  FileName = AFileName;
  ShortFileName = qvx::ExtractFileNameAny(AFileName);
  SetOwnedStream(std::make_unique<THtBufferedFileStream>(AFileName));
  OpenContainer();
}

// Passes on OpenContainer's answer, which the other two loads do not return.
bool THtOfficeDocument::LoadFromBytes(const RawByteString& ABytes)
{
  SetOwnedStream(std::make_unique<qvx::TMemoryStream>(ABytes));
  return OpenContainer();
}

// Any stream owned from an earlier load is released. The caller's stream must live as long as the
// document reads from it. StreamSize is the full size, even when reading starts further in.
void THtOfficeDocument::LoadFromStream(qvx::TStream& AStream)
{
  QVX_ASSERT(TextOnly || THtDocumentConverter::ImageConverter(), "the image service is registered before documents load");
  FOwnedStream.reset();
  Stream = &AStream;
  StreamNotOwned = true;
  StreamSize = AStream.Size();
  OpenContainer();
}

TBytes THtOfficeDocument::GetImage(StringView Name)
{
  int index = 0;
  return qvx::TryStrToInt(Name, index) ? GetImageData(index) : TBytes();
}

String THtOfficeDocument::GetStyledHTML()
{
  return WithStyle(*this, GetHTML());
}

// A document without parts is drawn whole; otherwise only part 0 is drawn, with the document's
// style. The page size stays 0 x 0 unless the document has parts and is paged.
bool THtOfficeDocument::RenderToPNG(int MaxWidth, int MaxHeight, TBytes& Res)
{
  const auto service = THtDocumentConverter::ImageConverter();
  if (!service) return false;
  String html;
  int pageWidth = 0, pageHeight = 0;
  if (GetPartCount() == 0) {
    html = GetStyledHTML();
  } else {
    TOfficeObject& part = GetPart(0);
    html = u"<style>" + GetStyle() + u"</style>" + part.GetHTML();
    if (IsPaged()) {
      pageWidth = static_cast<int>(std::nearbyint(part.Width));
      pageHeight = static_cast<int>(std::nearbyint(part.Height));
    }
  }
  const String prefix = ImagePrefix;
  const THtImageBytesEvent onImage = [this, prefix](const String& url) {
    // Image addresses carry ImagePrefix, while GetImage expects the bare name: with the prefix
    // "img/", "img/3" asks for image 3. An address without the prefix is passed on unchanged.
    return GetImage(url.starts_with(prefix) ? StringView(url).substr(prefix.size()) : StringView(url));
  };
  return service->HTMLtoPNG(html, MaxWidth, MaxHeight, pageWidth, pageHeight, onImage, Res, IsPaged());
}

void THtOfficeDocument::SaveToStream(qvx::TStream& AStream)
{
  const String style = GetStyle();
  const String text = (style.empty() ? String() : u"<style>" + style + u"</style>") + GetHTML();
  std::string bytes(text.size() * 2, '\0');
  // Writes each code unit low byte first whatever the machine's byte order: "A" becomes 41 00. The
  // buffer therefore holds two bytes per unit.
  for (std::size_t i = 0; i < text.size(); ++i) qvx::SetLE16(bytes.data() + 2 * i, text[i]);
  AStream.WriteBytes(bytes);
}

void THtOfficeDocument::SaveToFile(const String& AFileName)
{
  qvx::TFileStream file(AFileName, qvx::fmCreate);
  SaveToStream(file);
}

// Call it before loading, since the load's assertion already reads TextOnly. Turning it off again
// does not bring Images and LoadFonts back.
void THtOfficeDocument::SetTextOnly(bool Value)
{
  TextOnly = Value;
  if (Value) Images = LoadFonts = false;
}

void THtOfficeDocument::SetMetafileRenderer(THtPictureRenderer Renderer)
{
  const std::lock_guard lock(Renderers().Lock);
  Renderers().Metafile = std::move(Renderer);
}

void THtOfficeDocument::SetPictRenderer(THtPictureRenderer Renderer)
{
  const std::lock_guard lock(Renderers().Lock);
  Renderers().Pict = std::move(Renderer);
}

THtPictureRenderer THtOfficeDocument::MetafileRenderer()
{
  return RendererOf(&TPictureRenderers::Metafile);
}

// Walks the stream's header field by field to reach the picture bytes, then hands them to the
// renderer registered for their format. A header that ends early gives an empty result instead of
// an exception.
String THtOfficeDocument::OLEPreviewToHTML(qvx::TStream& AStream, StringView Target, int Width, int Height)
{
  const qvx::TCDFContainer container(AStream);
  const String name = u"\002OlePres000";
  if (container.IndexOf(name) < 0) return {};
  const std::unique_ptr<qvx::TMemoryStream> pres = container.GetStream(name);
  // Every size below comes from the file: nothing is read or skipped past
  // the bytes the stream holds.
  std::uint32_t format = 0, deviceSize = 0, width = 0, height = 0, dataSize = 0;
  if (!ReadUInt32(*pres, format)) return {};
  // Either of these two values is a marker, and the real format number is the next four bytes.
  if ((format == 0xFFFFFFFE || format == 0xFFFFFFFF) && !ReadUInt32(*pres, format)) return {};
  if (!ReadUInt32(*pres, deviceSize)) return {};
  // The size counts its own four bytes, already read: 20 skips 16 more, and anything up to 4 skips
  // nothing.
  if (deviceSize > 4 && !SkipBytes(*pres, deviceSize - 4)) return {};
  // Width and height are read only to get past them; the drawing uses the caller's size.
  if (!SkipBytes(*pres, 16) || !ReadUInt32(*pres, width) || !ReadUInt32(*pres, height) ||
      !ReadUInt32(*pres, dataSize))
    return {};
  const std::uint64_t left = static_cast<std::uint64_t>(pres->Size() - pres->Position());
  // The buffer is limited to the bytes left, so a false size in the file cannot cause a huge
  // allocation. A picture cut short is still passed on with what there is.
  RawByteString data(static_cast<std::size_t>(std::min<std::uint64_t>(dataSize, left)), '\0');
  pres->ReadBuffer(data.data(), data.size());

  THtPictureRenderer renderer;
  if (format == kCFMetafilePict || format == kCFEnhMetafile)
    renderer = RendererOf(&TPictureRenderers::Metafile);
  else if (format == kCFMacPict)
    renderer = RendererOf(&TPictureRenderers::Pict);
  // Empty both for a format not listed above and for one whose renderer was never registered.
  if (!renderer) return {};
  return renderer(data, TRect{0, 0, Width, Height}, !Images, Target);
}

std::int64_t THtOfficeDocument::MillimetresToPixels(double Value)
{
  // An inch is 25.4 mm and 96 px: 210 mm is 793.7 and gives 794.
  return static_cast<std::int64_t>(std::nearbyint(Value / 25.4 * 96));
}

String THtOfficeDocument::PageSizeCSS(double Width, double Height)
{
  struct TPaper {
    const char16_t* Name;
    int Width, Height;  // mm, portrait
  };
  static constexpr TPaper kPapers[] = {
      {u"A5", 148, 210},     {u"A4", 210, 297},     {u"A3", 297, 420},      {u"A2", 420, 594},
      {u"B5", 176, 250},     {u"B4", 250, 353},     {u"letter", 216, 279},  {u"legal", 216, 356},
      {u"ledger", 279, 432}, {u"9x11", 229, 279},   {u"10x11", 254, 279},   {u"folio", 216, 330},
      {u"executive", 184, 267},
  };
  // Two pixels of slack absorb rounding between units. Letter is 816 x 1054 px from the table's
  // whole millimetres, so a page of 816 x 1056 still matches as "letter portrait", and 1056 x 816
  // as "letter landscape".
  const auto near = [](double a, double b) { return std::fabs(a - b) <= 2; };
  for (const TPaper& paper : kPapers) {
    const double w = static_cast<double>(MillimetresToPixels(paper.Width));
    const double h = static_cast<double>(MillimetresToPixels(paper.Height));
    if (near(Width, w) && near(Height, h)) return String(paper.Name) + u" portrait";
    if (near(Width, h) && near(Height, w)) return String(paper.Name) + u" landscape";
  }
  return qvx::IntToStr(static_cast<long long>(std::nearbyint(Width))) + u"px " +
         qvx::IntToStr(static_cast<long long>(std::nearbyint(Height))) + u"px";
}

// Container was opened on the stream that the base class may own. This destructor runs before the
// base's, so the container is gone before that stream is.
THtOfficeBinaryDocument::~THtOfficeBinaryDocument()
{
  Container.reset();
  MainStream.reset();
}

// Stream must be set already, which the load methods see to. Failure shows only as an exception,
// as the answer is always true.
bool THtOfficeBinaryDocument::OpenContainer()
{
  Container = std::make_unique<qvx::TCDFContainer>(*Stream);
  return true;
}

namespace {

// One document of the class for the length of one conversion.
std::unique_ptr<THtOfficeDocument> NewDocument(const THtOfficeDocumentClass& cls, const THtPasswordEvent& onPassword)
{
  std::unique_ptr<THtOfficeDocument> doc = cls.Create();
  // Set before the load, because the password may be needed while the container is being opened.
  doc->OnPassword = onPassword;
  return doc;
}

// Loads the document and answers its output under the budget of its input
// (the outer input's when it is nested). When the budget runs out after some
// HTML was written, that first part is the answer (the HTML engine closes
// what it leaves open), made by FirstPart and marked shortened; with nothing
// written the exception goes on and the caller reports the file too large.
String ConvertWithinBudget(THtOfficeDocument& Doc, std::uint64_t InputBytes, const std::function<void()>& Load,
                           const std::function<String()>& Output, const std::function<String(String)>& FirstPart)
{
  // The budget covers both steps below, so running out while the output is made also falls back to
  // the first part.
  qvx::TInputBudget budget(InputBytes);
  try {
    Load();
    return Output();
  } catch (const qvx::EWorkBudgetExceeded&) {
    if (!Doc.HTML || Doc.HTML->TotalLength() == 0) throw;
    budget.Budget().MarkShortened();
  }
  // The first part is no larger than what the budget allowed: turning it into
  // the answer is not charged again (every charge would be refused now).
  qvx::TWorkBudget unbounded(UINT64_MAX);
  // Must stay in scope until FirstPart returns, since adding the style or parsing the text can do
  // charged work too.
  const qvx::TWorkBudgetScope scope(unbounded);
  // The qualified call bypasses an importer's GetHTML override and takes exactly what HTML holds
  // so far.
  return FirstPart(Doc.THtOfficeDocument::GetHTML());
}

std::uint64_t SizeOf(qvx::TStream& AStream)
{
  // A negative size counts as 0; cast directly, it would become an enormous budget.
  return static_cast<std::uint64_t>(std::max<std::int64_t>(AStream.Size(), 0));
}

}  // namespace

String THtOfficeDocumentClass::FiletoHTML(const String& AFileName, const THtPasswordEvent& OnPassword) const
{
  // The document is held by a unique_ptr and the lambdas only borrow it, so it is freed on return
  // and on an exception alike.
  const auto doc = NewDocument(*this, OnPassword);
  return ConvertWithinBudget(
      *doc, static_cast<std::uint64_t>(std::max<std::int64_t>(qvx::GetFileSize64(AFileName), 0)),
      [&] { doc->LoadFromFile(AFileName); }, [&] { return doc->GetStyledHTML(); },
      [&](String html) { return WithStyle(*doc, std::move(html)); });
}

String THtOfficeDocumentClass::StreamtoHTML(qvx::TStream& AStream, const THtPasswordEvent& OnPassword) const
{
  const auto doc = NewDocument(*this, OnPassword);
  return ConvertWithinBudget(
      *doc, SizeOf(AStream), [&] { doc->LoadFromStream(AStream); }, [&] { return doc->GetStyledHTML(); },
      [&](String html) { return WithStyle(*doc, std::move(html)); });
}

String THtOfficeDocumentClass::StreamtoText(qvx::TStream& AStream, const THtTextCallback& AOnText,
                                            const THtPasswordEvent& OnPassword) const
{
  const auto doc = NewDocument(*this, OnPassword);
  // The options must be set before the load so that importers can skip work while reading. Images
  // and fonts are turned off separately because a class without text mode never gets SetTextOnly.
  if (SupportsTextMode) doc->SetTextOnly(true);
  doc->SetImages(false);
  doc->LoadFonts = false;
  // A shortened answer is the text of the HTML written so far; the style is left out, since it is
  // not text.
  return ConvertWithinBudget(
      *doc, SizeOf(AStream), [&] { doc->LoadFromStream(AStream); }, [&] { return doc->GetText(AOnText); },
      [](const String& html) { return HTMLInnerText(html); });
}

const THtOfficeDocumentClass& TBaseConverterInt::OfficeClass() const
{
  throw qvx::Exception(u"DocumentClass not implemented");
}

// The converter interface has no password parameter, so these three calls leave OnPassword empty
// and no one is asked for a password.
String TBaseConverterInt::FiletoHTML(const String& fileName)
{
  return OfficeClass().FiletoHTML(fileName);
}

String TBaseConverterInt::StreamtoHTML(qvx::TStream& stream)
{
  return OfficeClass().StreamtoHTML(stream);
}

String TBaseConverterInt::StreamtoText(qvx::TStream& stream, const THtTextCallback& onText)
{
  return OfficeClass().StreamtoText(stream, onText);
}

}  // namespace html
