#include "Converter/Core/Formats/PDF/PDFFileUtils.h"

#include <chrono>
#include <memory>
#include <filesystem>
#include <thread>


#include "Common/xException.h"
#include "Common/xFileUtil.h"
#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "Converter/Core/CommandKeys.h"
#include "Converter/Core/Formats/PDF/PDFImagePages.h"
#include "Converter/Core/Formats/PDF/PDFObjects.h"
#include "Converter/Core/Formats/PDF/PDFRender.h"
#include "Converter/Core/Formats/cmPDFProp.h"
#include "Converter/Core/Formats/PDF/xPDF.h"

namespace qvx {

namespace fs = std::filesystem;

namespace {

// Files this large keep their document information.
constexpr std::int64_t kMaxInfoRewriteSize = 1048576;
constexpr auto kReleaseWait = std::chrono::milliseconds(700);

fs::path PathOf(const String& fileName) { return fs::path(StringToUtf8(fileName)); }

bool Rename(const String& from, const String& to)
{
  std::error_code ec;
  fs::rename(PathOf(from), PathOf(to), ec);
  return !ec;
}

void Remove(const String& fileName)
{
  std::error_code ec;
  fs::remove(PathOf(fileName), ec);
}

String OrDefault(const String& value) { return value.empty() ? String(kPDFInfoDefault) : value; }

// Opens the file under its temporary name, writes the information and saves it as
// fileName + "~". True when that file was written.
bool SaveWithInformation(const String& temp, const String& saved, const TPDFInfoProperties* info)
{
  TxPDF pdf;
  const int handle = pdf.DAOpenFile(temp, u"");
  if (!handle) return false;
  pdf.DASetInformation(handle, u"Creator", ProgramFileName());
  pdf.DASetInformation(handle, u"Producer", kPDFInfoDefault);
  if (info) {
    pdf.DASetInformation(handle, u"Author", info->Author);
    pdf.DASetInformation(handle, u"Creator", OrDefault(info->Creator));
    pdf.DASetInformation(handle, u"Keywords", info->Keywords);
    pdf.DASetInformation(handle, u"Subject", info->Subject);
    pdf.DASetInformation(handle, u"Title", info->Title);
    pdf.DASetInformation(handle, u"Producer", OrDefault(info->Producer));
  }
  const int written = pdf.DASaveAsFile(handle, saved);
  pdf.DACloseFile(handle);
  return written && FileExists(saved);
}

}  // namespace

void WritePDFFileInformation(const String& fileName, const TPDFInfoProperties* info, bool wait)
{
  try {
    // Checked before the file is moved: a large file is left where it is.
    const std::int64_t size = GetFileSize64(fileName);
    if (size < 0 || size >= kMaxInfoRewriteSize) return;
    // Reserved (created empty) so nobody else takes the name; the rename replaces it.
    const String temp = MakeUniqueFileName(fileName + u"~~");
    if (!Rename(fileName, temp)) {
      Remove(temp);
      return;
    }
    if (wait) std::this_thread::sleep_for(kReleaseWait);
    const String saved = fileName + u"~";
    bool done = false;
    try {
      done = SaveWithInformation(temp, saved, info) && Rename(saved, fileName);
    } catch (...) {
    }
    if (done)
      Remove(temp);
    else
      Rename(temp, fileName);
  } catch (...) {
  }
}

// ---- pictures of pages

bool MakePDFFileNonSearchable(const String& source, const String& destination)
{
  const std::unique_ptr<TPopplerDocument> doc = OpenPopplerFile(source, u"");
  if (!doc) return false;
  // Written beside the destination and moved over it: the source may be the destination.
  return WriteThroughTempFile(destination, [&](const String& temp) {
           TFileStream out(temp, fmCreate);
           WriteImagePages(*doc, out);
         }) == 0;
}

// ---- splitting

bool SplitPDFFileBySize(const String& source, const String& destination, std::int64_t limit)
{
  if (GetFileSize64(source) < limit) return source == destination || Rename(source, destination);
  const String base = StripFileExt(destination, true) + u" ";
  ForceFolder(ExtractFilePathAny(destination));
  TxPDF pdf;
  const int handle = pdf.DAOpenFileReadOnly(source, u"");
  const int count = handle ? pdf.DAGetPageCount(handle) : 0;
  pdf.DACloseFile(handle);
  if (count < 1) return false;
  const String extract = base + u"tmp.pdf";
  const String previous = base + u"tmp_prev.pdf";
  const auto partName = [&](int first, int last) { return base + IntToStr(first) + u"-" + IntToStr(last) + u".pdf"; };
  // The part grows page by page while its extraction fits; the last fitting one
  // waits as "tmp_prev.pdf". Each page is extracted at most twice.
  bool pending = false;
  int first = 1;
  for (int last = 1; last <= count; ++last) {
    if (!pdf.ExtractFilePagesEx(source, u"", extract, IntToStr(first) + u"-" + IntToStr(last))) {
      Remove(extract);
      Remove(previous);
      return false;
    }
    if (GetFileSize64(extract) <= limit) {
      pending = Rename(extract, previous);
    } else if (pending) {
      Remove(extract);
      Rename(previous, partName(first, last - 1));
      pending = false;
      first = last--;  // this page starts the next part
    } else {
      Rename(extract, partName(first, last));
      first = last + 1;
    }
  }
  if (pending) Rename(previous, partName(first, count));
  return true;
}

// ---- signing

int SignPDFFile(const String& input, const String& openPassword, const String& fieldName, const String& output,
                const String& certificateFile, const String& certificatePassword, const String& reason,
                const String& location, const String& contact)
{
  // The toolkit writes each file beside its target and renames it over it, so an
  // output equal to the input replaces it in one step, with the input's mode,
  // and the input is there until that moment.
  TxPDF pdf;
  const int result = pdf.SignFile(input, openPassword, fieldName.empty() ? ApplicationTitle() : fieldName, output,
                                  certificateFile, certificatePassword, reason, location, contact);
  if (!result && output == input && pdf.LastErrorCode() == pdfErrOpenOutput)
    throw EInOutError(pdf.LastErrorStr() + u" (" + input + u")");
  return result;
}

// ---- outlines

TOutlineStore::TOutlineStore(TxPDF& pdf) : FPdf(pdf) { Store(FPdf.GetFirstOutline(), FItems); }

void TOutlineStore::Store(int outlineID, std::vector<TPDFOutline>& into)
{
  // The toolkit's walk visits each outline once and bounds the depth.
  for (int id = outlineID; id; id = FPdf.GetNextOutline(id)) {
    into.push_back({FPdf.OutlineTitle(id), FPdf.GetOutlinePage(id), {}});
    Store(FPdf.GetFirstChildOutline(id), into.back().Children);
  }
}

void TOutlineStore::Restore()
{
  FPdf.SelectPage(1);
  FPdf.SetOrigin(0);
  Recreate(FItems, 0, FPdf.PageHeight());
}

void TOutlineStore::Recreate(const std::vector<TPDFOutline>& items, int parent, double top)
{
  for (const TPDFOutline& item : items) {
    // An outline that cannot be made (no page of that number) takes its children along.
    const int id = FPdf.NewOutline(parent, item.Title, item.Page, top);
    if (id) Recreate(item.Children, id, top);
  }
}

// ---- the toolkit's operations that rebuild its selected document through these

int TxPDF::SetVersion(const String& version)
{
  const std::size_t dot = version.find(u'.');
  const int minor = dot == String::npos ? 0 : std::atoi(StringToUtf8(version.substr(dot + 1)).c_str());
  const int source = SelectedDocument();
  // A version text the writer takes is one digit after the point.
  if (!source || minor <= 0 || minor > 9 || version == GetVersion()) return 0;
  TOutlineStore outlines(*this);
  if (!NewDocumentFrom(source, u"1-" + IntToStr(PageCount()))) {
    SelectDocument(source);
    return 0;
  }
  SetInformation(0, u"1." + IntToStr(minor));
  outlines.Restore();
  RemoveDocument(source);
  return 1;
}

int TxPDF::MakeNonSearchable()
{
  const int source = SelectedDocument();
  if (!source) return 0;
  String temp;
  try {
    temp = MakeTempFileName(u".pdf");
  } catch (const std::exception&) {
    return Fail(pdfErrOpenOutput);
  }
  const int made = SaveToFile(temp) && MakePDFFileNonSearchable(temp, temp) && LoadFromFile(temp, u"");
  // The loaded copy is read from its open file; the name is not needed.
  std::error_code ec;
  std::filesystem::remove(std::filesystem::path(StringToUtf8(temp)), ec);
  if (!made) {
    SelectDocument(source);
    return 0;
  }
  RemoveDocument(source);
  return 1;
}

}  // namespace qvx
