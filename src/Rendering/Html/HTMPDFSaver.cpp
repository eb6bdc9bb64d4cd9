/*
 * Turns the recorded pages of a laid-out document into a PDF file, with the links that may stay in
 * it. Save creates an exporter and hands it to the page canvas. Once a page is written, RenderPage
 * fits it to the paper and tells the controller, whose task answers through the saver's AddLink
 * while that page is still the current one. The callback finds the exporter in FExport, which is
 * therefore set only while Save runs. File addresses must lie in the output's or the page's
 * folder; other addresses given to AddLink become URI links.
 */
#include "Rendering/Html/HTMPDFSaver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "html/base/htEncoding.h"
#include "html/canvas/htMetaCanvas.h"
#include "html/canvas/htMetaList.h"
#include "html/layout/htDocument.h"
#include "pdf/pdfDoc.h"

namespace qvx {

namespace {

constexpr double kPointsPerPixel = 72.0 / 96.0;
constexpr StringView kFileScheme = u"file://";

bool IsFileURL(StringView URL) { return URL.size() >= 7 && SameTextAscii(URL.substr(0, 7), kFileScheme); }

// The path made absolute and free of "." and ".." (links of existing parts
// resolved), as a folder check needs it.
std::filesystem::path ResolvedPath(StringView Path)
{
  std::error_code ec;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(std::filesystem::path(StringToUtf8(Path)), ec);
  // An empty path stands for failure, and IsInsideFolder refuses it.
  return ec ? std::filesystem::path() : resolved;
}

bool IsInsideFolder(const std::filesystem::path& File, StringView Folder)
{
  if (File.empty() || Folder.empty()) return false;
  const std::filesystem::path folder = ResolvedPath(Folder);
  if (folder.empty()) return false;
  // Compared part by part, not as text, so "/out/ab/x.pdf" is not inside "/out/a". Every part of
  // the folder must match, and the folder itself does not count as a file in it.
  const auto [end, ignored] = std::mismatch(folder.begin(), folder.end(), File.begin(), File.end());
  (void)ignored;
  return end == folder.end() && folder != File;
}

}  // namespace

void SetupPDFDocument(pdf::TPdfDocument& Doc, THTMLConvertProperties& Properties, bool Shaping)
{
  TPDFFileProperties& options = Properties.PDF();
  Doc.ForceJPEGCompression = 80;
  Doc.UseUniscribe = Shaping;
  // Any version but 3, 4 or 5 leaves the document's own file format in place.
  switch (options.VersionInt()) {
    case 3: Doc.FileFormat = pdf::pdf13; break;
    case 4: Doc.FileFormat = pdf::pdf14; break;
    case 5: Doc.FileFormat = pdf::pdf15; break;
    default: break;
  }
  // A new PDF/A document starts over, before any page.
  if (options.PDFA) Doc.SetPDFA(pdf::pdfa1B);
  const TPDFInfoProperties& info = options.Info();
  Doc.Author = info.Author;
  // Set on the class, not on Doc; an empty option leaves the value already there.
  if (!info.Producer.empty()) pdf::TPdfDocument::Producer() = info.Producer;
  Doc.Creator = info.Creator.empty() ? String(kPDFInfoDefault) : info.Creator;
  Doc.Keywords = info.Keywords;
  Doc.Subject = info.Subject;
  Doc.Title = info.Title;
  Doc.CompressionMethod = pdf::cmFlateDecode;
  // poNoSearchable turns embedding on even when FontEmbedding is feNone.
  Doc.EmbeddedTTF = options.FontEmbedding != feNone || (options.Options & poNoSearchable) != 0;
}

// ---- THCLPDFExport

THCLPDFExport::THCLPDFExport(IhclHTMPDFController& Controller, bool Shaping, const String& FileName)
    : FController(Controller), FShaping(Shaping), FFileName(FileName)
{
}

void THCLPDFExport::BeginDocument()
{
  THtNativePDFExport::BeginDocument();
  SetupPDFDocument(*FPDF, FController.Properties(), FShaping);
}

void THCLPDFExport::EndDocument()
{
  THtNativePDFExport::EndDocument();
  if (!FPDF) return;
  const std::vector<char32_t>& uncovered = FPDF->UncoveredCharacters();
  if (uncovered.empty()) return;
  String names;
  for (const char32_t c : uncovered) {
    char name[16];
    // Each name brings its own leading blank, as in " U+05D0", so the list can follow the
    // message's colon directly. Even eight hex digits fit the 16 bytes.
    std::snprintf(name, sizeof name, " U+%04X", static_cast<unsigned>(c));
    names += Utf8ToString(name);
  }
  if (FPDF->MoreUncoveredCharacters()) names += u" and more";
  FController.Properties().AddLog(liWarning, FFileName,
                                  u"No installed font has these characters; they are written as missing glyphs:" + names);
}

bool THCLPDFExport::RenderPage(const html::THtMetaList& meta, int pageWidthPixels, int pageHeightPixels)
{
  const bool rendered = THtNativePDFExport::RenderPage(meta, pageWidthPixels, pageHeightPixels);
  if (!rendered) return false;
  FitPageToPaper(pageWidthPixels, pageHeightPixels);
  // The links arrive during this call, so it must come after the page exists and before the next
  // one starts. The index counts from 0, as THRefData::Page does: after the first page it is 1 - 1
  // = 0.
  FController.PageRendered(static_cast<int>(FPDF->Pages().size()) - 1);
  return true;
}

void THCLPDFExport::FitPageToPaper(int PageWidthPixels, int PageHeightPixels)
{
  // A page of the paper (in either orientation) gets the paper's own size in
  // points: whole pixels would make A4 596 points wide.
  const TPaperProperties& paper = FController.Properties().Paper();
  const auto [narrow, wide] = std::minmax({paper.Width(puPixels), paper.Height(puPixels)});
  const auto [narrowPoints, widePoints] = std::minmax({paper.Width(puPoints), paper.Height(puPoints)});
  // A4 is about 793.7 by 1122.5 pixels, so a page of 794 by 1123 matches and becomes 595 by 842
  // points. A page that matches in neither orientation keeps its size.
  const auto near = [](int Pixels, double Side) { return std::fabs(Pixels - Side) < 1; };
  pdf::TPdfPage* page = FPDF->CurrentPage();
  if (near(PageWidthPixels, narrow) && near(PageHeightPixels, wide)) {
    page->SetPageWidth(static_cast<int>(std::lround(narrowPoints)));
    page->SetPageHeight(static_cast<int>(std::lround(widePoints)));
  } else if (near(PageWidthPixels, wide) && near(PageHeightPixels, narrow)) {
    page->SetPageWidth(static_cast<int>(std::lround(widePoints)));
    page->SetPageHeight(static_cast<int>(std::lround(narrowPoints)));
  }
}

THCLPDFExport::TPointRect THCLPDFExport::PageRect(const html::TRectF& R) const
{
  const html::TRectF r = CurrentMatrix() ? CurrentMatrix()->TransformRect(R) : R;
  // PDF measures y from the bottom edge, so top and bottom are subtracted from the height. On a
  // page 1123 pixels high, a bottom of 120 becomes (1123 - 120) * 0.75 = 752.25 points.
  const double height = PageHeightPixels();
  return {r.Left * kPointsPerPixel, (height - r.Bottom) * kPointsPerPixel, r.Right * kPointsPerPixel,
          (height - r.Top) * kPointsPerPixel};
}

void THCLPDFExport::ExportLink(const html::THtMetaLinkRec& rec)
{
  // Recorded file links skip the base class, so the folder check applies to them too; without a
  // placeholder only PDFs pass.
  if (!rec.IsAnchor && IsFileURL(rec.Href)) {
    AddFileLink(PageRect(rec.R), rec.Href, false);
    return;
  }
  if (!rec.IsAnchor && rec.Href.starts_with(u'#')) return;
  THtNativePDFExport::ExportLink(rec);
}

// HRef.Page is not looked at: the link lands on the current page, so the caller must pass only
// that page's links. IsWebLink matters for file addresses alone, where it asks for the
// placeholder.
void THCLPDFExport::AddLink(const THRefData& HRef, bool IsWebLink)
{
  const TPointRect rect = PageRect(HRef.R);
  if (IsFileURL(HRef.URL))
    AddFileLink(rect, HRef.URL, IsWebLink);
  else
    AddURILink(rect, HRef.URL);
}

void THCLPDFExport::AddURILink(const TPointRect& Rect, const String& URL)
{
  String uri = URL;
  std::replace(uri.begin(), uri.end(), u'\\', u'/');
  FPDF->CreateUriLink(Rect.Left, Rect.Bottom, Rect.Right, Rect.Top, StringToUtf8(uri));
}

void THCLPDFExport::AddFileLink(const TPointRect& Rect, const String& FileURL, bool Placeholder)
{
  const String path = html::URLDecode(StringView(FileURL).substr(kFileScheme.size()), false);
  if (!IsConversionFile(path)) return;
  if (Placeholder)
    FPDF->CreateFileUriLink(Rect.Left, Rect.Bottom, Rect.Right, Rect.Top, path);
  else if (GetFileExtLower(path) == u"pdf")
    FPDF->CreateFileLink(Rect.Left, Rect.Bottom, Rect.Right, Rect.Top, path);
}

bool THCLPDFExport::IsConversionFile(const String& Path) const
{
  const String folder = ExtractFilePathAny(FFileName);
  // A relative path names a file beside the output, as a PDF reader reads it.
  const std::filesystem::path file = ResolvedPath(Path.starts_with(u'/') ? Path : folder + Path);
  // Dots are already resolved here, so a relative "../x.pdf" is judged by where it really leads.
  return IsInsideFolder(file, folder) || IsInsideFolder(file, FController.URLRoot());
}

// ---- savers

THCLHTMPDFDefaultSaver::THCLHTMPDFDefaultSaver(std::shared_ptr<IhclHTMPDFController> AController)
    : THCLHTMPDFDefaultSaver(std::move(AController), false)
{
}

THCLHTMPDFDefaultSaver::THCLHTMPDFDefaultSaver(std::shared_ptr<IhclHTMPDFController> AController, bool Shaping)
    : FController(std::move(AController)), FShaping(Shaping)
{
}

THCLHTMPDFDefaultSaver::~THCLHTMPDFDefaultSaver() = default;

bool THCLHTMPDFDefaultSaver::Save(html::THtDocument& HTDoc, const String& FileName)
{
  // Pages must be prepared before Save; a surface of another kind throws before any exporter
  // exists.
  auto* pages = dynamic_cast<html::THtMetaCanvas*>(HTDoc.Surface.get());
  if (!pages) throw Exception(u"The document has no recorded pages");
  // Clears FExport on every way out, exceptions included, so no later AddLink reaches a finished
  // export.
  struct TExportGuard {
    std::unique_ptr<THCLPDFExport>& Export;
    ~TExportGuard() { Export.reset(); }
  } guard{FExport};
  FExport = std::make_unique<THCLPDFExport>(*FController, FShaping, FileName);
  pages->ExportTo(*FExport);
  FExport->SavetoFile(FileName);
  return true;
}

void THCLHTMPDFDefaultSaver::AddLink(const THRefData& HRef, bool IsWebLink)
{
  // Outside Save there is no page to write on, and the link is dropped.
  if (FExport) FExport->AddLink(HRef, IsWebLink);
}

ThclHTMOutsidePDFSaver::ThclHTMOutsidePDFSaver(std::shared_ptr<IhclHTMPDFController> AController)
    : THCLHTMPDFDefaultSaver(std::move(AController), true)
{
}

}  // namespace qvx
