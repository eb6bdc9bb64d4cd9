#include "Converter/Core/Formats/PDF/xPDF.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <qpdf/QPDFPageDocumentHelper.hh>

#include "Common/xUnicode.h"
#include "Converter/Core/Formats/PDF/PDFDrawing.h"
#include "Converter/Core/Formats/PDF/PDFObjects.h"
#include "Converter/Core/Formats/PDF/PDFOutlines.h"
#include "Converter/Core/Formats/PDF/PDFPageRanges.h"
#include "Converter/Core/Formats/PDF/PDFRender.h"
#include "Converter/Core/Formats/PDF/PDFSecurity.h"

namespace qvx {

namespace {

constexpr double kA4Width = 595.28;
constexpr double kA4Height = 841.89;
// Empty pages one call may insert.
constexpr int kMaxInsertPages = 10000;

// The information keys 1 to 8 of GetInformation and SetInformation.
constexpr const char* kInfoKeys[] = {"Author", "Title", "Subject", "Keywords", "Creator", "Producer", "CreationDate",
                                     "ModDate"};

const char* ErrorText(int code)
{
  switch (code) {
    case 101: return "The Strength parameter was invalid";
    case 102: return "The Permissions parameter was invalid";
    case 103: return "The document already encrypted";
    case 104: return "The Encrypt function failed for an unknown reason";
    case 201: return "The SetInformation function failed because the document is encrypted";
    case 202: return "The Key parameter passed to the SetInformation function was out of range";
    case 301: return "An invalid combination of barcode and option was sent to the DrawBarcode";
    case 302: return "Non-numeric characters were sent to DrawBarcode using EAN-13";
    case 303: return "The EAN-13 barcode has an invalid checksum character";
    case 401: return "Could not open input file";
    case 402: return "Output file already exists and could not be deleted";
    case 403: return "Could not open output file";
    case 404: return "Invalid password";
    case 405: return "Document is not encrypted";
    case 406: return "Document is already encrypted";
    case 407: return "Invalid encryption strength";
    case 408: return "Invalid permissions";
    case 409: return "Invalid file structure, file is damaged";
    case 410: return "One of the input files is encrypted";
    case 411: return "File not found";
    case 412: return "Invalid page range list";
    case 501: return "The specified FileHandle was invalid";
    default: return nullptr;
  }
}

std::vector<QPDFPageObjectHelper> PagesOf(QPDF& pdf) { return QPDFPageDocumentHelper(pdf).getAllPages(); }

int PageCountOf(QPDF& pdf) { return static_cast<int>(PagesOf(pdf).size()); }

// qpdf copies a link to another page as a link to nothing (it never copies a page
// it meets inside another object): point such a destination at the page's copy.
void MendDestination(QPDFObjectHandle original, QPDFObjectHandle copy,
                     const std::map<QPDFObjGen, QPDFObjectHandle>& copies)
{
  if (!original.isArray() || !copy.isArray() || original.getArrayNItems() < 1 ||
      copy.getArrayNItems() != original.getArrayNItems())
    return;
  const auto found = copies.find(original.getArrayItem(0).getObjGen());
  if (found != copies.end()) copy.setArrayItem(0, found->second);
}

void MendLinks(QPDFObjectHandle original, QPDFObjectHandle copy, const std::map<QPDFObjGen, QPDFObjectHandle>& copies)
{
  QPDFObjectHandle originals = original.getKey("/Annots");
  QPDFObjectHandle copied = copy.getKey("/Annots");
  if (!originals.isArray() || !copied.isArray() || originals.getArrayNItems() != copied.getArrayNItems()) return;
  for (int i = 0; i < originals.getArrayNItems(); ++i) {
    QPDFObjectHandle from = originals.getArrayItem(i);
    QPDFObjectHandle to = copied.getArrayItem(i);
    if (!from.isDictionary() || !to.isDictionary()) continue;
    MendDestination(from.getKey("/Dest"), to.getKey("/Dest"), copies);
    QPDFObjectHandle fromAction = from.getKey("/A");
    QPDFObjectHandle toAction = to.getKey("/A");
    if (fromAction.isDictionary() && toAction.isDictionary())
      MendDestination(fromAction.getKey("/D"), toAction.getKey("/D"), copies);
  }
}

// Appends pages of another document to output; links between them stay links.
void AddForeignPages(QPDF& output, const std::vector<QPDFPageObjectHelper>& pages)
{
  QPDFPageDocumentHelper helper(output);
  std::map<QPDFObjGen, QPDFObjectHandle> copies;
  std::vector<QPDFObjectHandle> added;
  for (const QPDFPageObjectHelper& page : pages) {
    added.push_back(output.copyForeignObject(QPDFPageObjectHelper(page).getObjectHandle()));
    helper.addPage(added.back(), false);
    copies.emplace(page.getObjectHandle().getObjGen(), added.back());
  }
  for (std::size_t i = 0; i < pages.size(); ++i)
    MendLinks(QPDFPageObjectHelper(pages[i]).getObjectHandle(), added[i], copies);
}

constexpr const char* kPageModes[] = {"/UseNone", "/UseOutlines", "/UseThumbs", "/FullScreen", "/UseOC",
                                      "/UseAttachments"};
constexpr const char* kPageLayouts[] = {"/SinglePage", "/OneColumn", "/TwoColumnLeft", "/TwoColumnRight",
                                        "/TwoPageLeft", "/TwoPageRight"};
constexpr int kNoLayoutPreference = 6;

int SetCatalogPageMode(QPDF& pdf, int mode)
{
  if (mode < 0 || mode >= static_cast<int>(std::size(kPageModes))) return 0;
  pdf.getRoot().replaceKey("/PageMode", QPDFObjectHandle::newName(kPageModes[mode]));
  return 1;
}

int SetCatalogPageLayout(QPDF& pdf, int layout)
{
  if (layout == kNoLayoutPreference) {
    pdf.getRoot().removeKey("/PageLayout");
    return 1;
  }
  if (layout < 0 || layout >= static_cast<int>(std::size(kPageLayouts))) return 0;
  pdf.getRoot().replaceKey("/PageLayout", QPDFObjectHandle::newName(kPageLayouts[layout]));
  return 1;
}

}  // namespace

struct TxPDF::TDocument {
  explicit TDocument(std::shared_ptr<QPDF> pdf) : Pdf(std::move(pdf)), Outlines(*Pdf) {}

  // Page number (from 1) of a page object; 0 when it is not a page of this document.
  int PageNumberOf(QPDFObjectHandle page)
  {
    if (FPageNumbers.empty()) {
      int number = 0;
      for (QPDFPageObjectHelper& p : PagesOf(*Pdf)) FPageNumbers.emplace(p.getObjectHandle().getObjGen(), ++number);
    }
    const auto found = FPageNumbers.find(page.getObjGen());
    return found == FPageNumbers.end() ? 0 : found->second;
  }
  void PagesChanged()
  {
    FPageNumbers.clear();
    Page = std::min(Page, PageCountOf(*Pdf));
  }
  // The selected page; none while the document has no page.
  std::optional<QPDFPageObjectHelper> SelectedPage()
  {
    std::vector<QPDFPageObjectHelper> pages = PagesOf(*Pdf);
    if (Page < 1 || Page > static_cast<int>(pages.size())) return std::nullopt;
    return pages[static_cast<std::size_t>(Page - 1)];
  }

  std::shared_ptr<QPDF> Pdf;
  // Documents whose pages were copied here: their stream data is read when this one is written.
  std::vector<std::shared_ptr<QPDF>> Sources;
  TPdfOutlines Outlines;
  int Page = 0;
  std::string Version;
  std::optional<TPdfEncryption> Encryption;

private:
  std::map<QPDFObjGen, int> FPageNumbers;
};

struct TxPDF::TDAFile {
  std::shared_ptr<QPDF> Pdf;
  String FileName;
  String Password;
  bool ReadOnly = false;
  std::unique_ptr<TPopplerDocument> Poppler;  // opened on the first render
};

TxPDF::TxPDF() = default;
TxPDF::~TxPDF() = default;

TxPDF::TDrawTarget TxPDF::DrawTarget()
{
  TDocument* doc = Selected();
  if (!doc) return {};
  return {doc->Pdf.get(), doc->Page, &doc->Sources};
}

int TxPDF::Fail(int code)
{
  FLastError = code;
  return 0;
}

String TxPDF::ErrorString(int code)
{
  const char* text = ErrorText(code);
  return text ? AsciiToString(text) : u"Unknown error: " + IntToStr(code);
}

TxPDF::TDocument* TxPDF::FindDocument(int documentID)
{
  const auto found = FDocuments.find(documentID);
  return found == FDocuments.end() ? nullptr : found->second.get();
}

TxPDF::TDocument* TxPDF::Selected() { return FindDocument(FSelected); }

template <class T, class F>
T TxPDF::OnSelected(T failure, F&& body)
{
  TDocument* doc = Selected();
  return doc ? Guarded(FLastError, failure, [&] { return body(*doc); }) : failure;
}

// ---- documents

int TxPDF::LoadFromFile(const String& fileName, const String& password)
{
  int error = 0;
  std::shared_ptr<QPDF> pdf = OpenPdfFile(fileName, password, error);
  if (!pdf) return Fail(error);
  const int id = FNextID++;
  auto doc = std::make_unique<TDocument>(std::move(pdf));
  doc->Page = PageCountOf(*doc->Pdf) > 0 ? 1 : 0;
  FDocuments.emplace(id, std::move(doc));
  FSelected = id;
  return 1;
}

int TxPDF::NewDocument()
{
  auto doc = std::make_unique<TDocument>(NewPdf());
  QPDFPageDocumentHelper(*doc->Pdf).addPage(NewPdfPage(*doc->Pdf, kA4Width, kA4Height), false);
  doc->Page = 1;
  const int id = FNextID++;
  FDocuments.emplace(id, std::move(doc));
  FSelected = id;
  return id;
}

int TxPDF::SelectDocument(int documentID)
{
  if (!FindDocument(documentID)) return 0;
  FSelected = documentID;
  FActionURLs.clear();
  return 1;
}

int TxPDF::SelectedDocument() const { return FSelected; }

int TxPDF::RemoveDocument(int documentID)
{
  if (!FDocuments.erase(documentID)) return 0;
  if (FSelected == documentID) FSelected = FDocuments.empty() ? 0 : FDocuments.begin()->first;
  return 1;
}

int TxPDF::GetDocumentID(int index) const
{
  if (index < 1 || index > static_cast<int>(FDocuments.size())) return 0;
  return std::next(FDocuments.begin(), index - 1)->first;
}

int TxPDF::SaveToFile(const String& fileName)
{
  TDocument* doc = Selected();
  if (!doc) return 0;
  const int error = Guarded(FLastError, int{pdfErrDamaged}, [&] {
    FlushDrawing(*doc->Pdf, doc->Sources);
    doc->Outlines.WriteCounts();
    return WritePdfFile(*doc->Pdf, fileName, [&](QPDFWriter& writer) {
      if (!doc->Version.empty()) writer.forcePDFVersion(doc->Version);
      if (doc->Encryption) ApplyEncryption(writer, *doc->Encryption);
    });
  });
  return error ? Fail(error) : 1;
}

int TxPDF::Encrypt(const String& owner, const String& user, int strength, int permissions)
{
  TDocument* doc = Selected();
  if (!doc) return 0;
  TPdfEncryption encryption{StringToUtf8(owner), StringToUtf8(user), strength, permissions};
  if (const int error = EncryptionError(encryption)) return Fail(error);
  doc->Encryption = std::move(encryption);
  return 1;
}

// ---- pages

int TxPDF::PageCount()
{
  return OnSelected(0, [&](TDocument& doc) { return PageCountOf(*doc.Pdf); });
}

int TxPDF::SelectPage(int pageNumber)
{
  return OnSelected(0, [&](TDocument& doc) {
    if (pageNumber < 1 || pageNumber > PageCountOf(*doc.Pdf)) return 0;
    doc.Page = pageNumber;
    FActionURLs.clear();
    return 1;
  });
}

int TxPDF::SetOrigin(int origin)
{
  if (origin != 0 && origin != 1) return 0;
  FOrigin = origin;
  return 1;
}

double TxPDF::PageSize(bool width)
{
  return OnSelected(0.0, [&](TDocument& doc) {
    const std::optional<QPDFPageObjectHelper> page = doc.SelectedPage();
    if (!page) return 0.0;
    const TPdfPageSize size = PdfPageSize(*page);
    return width ? size.Width : size.Height;
  });
}

double TxPDF::PageWidth() { return PageSize(true); }

double TxPDF::PageHeight() { return PageSize(false); }

int TxPDF::SetPageDimensions(double width, double height)
{
  TDocument* doc = Selected();
  if (!doc || !std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0) return 0;
  return Guarded(FLastError, 0, [&] {
    std::optional<QPDFPageObjectHelper> page = doc->SelectedPage();
    if (!page) return 0;
    const QPDFObjectHandle box = QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, width, height));
    page->getObjectHandle().replaceKey("/MediaBox", box);
    page->getObjectHandle().replaceKey("/CropBox", box);
    return 1;
  });
}

namespace {

// The size new pages get: the selected page's, A4 when there is none.
TPdfPageSize NewPageSize(const std::optional<QPDFPageObjectHelper>& selected)
{
  const TPdfPageSize size = selected ? PdfPageSize(*selected) : TPdfPageSize{};
  return size.Width > 0 && size.Height > 0 ? size : TPdfPageSize{kA4Width, kA4Height};
}

}  // namespace

int TxPDF::NewPage()
{
  return OnSelected(0, [&](TDocument& doc) {
    const TPdfPageSize size = NewPageSize(doc.SelectedPage());
    QPDFPageDocumentHelper(*doc.Pdf).addPage(NewPdfPage(*doc.Pdf, size.Width, size.Height), false);
    doc.PagesChanged();
    doc.Page = PageCountOf(*doc.Pdf);
    return 1;
  });
}

int TxPDF::InsertPages(int startPage, int pageCount)
{
  TDocument* doc = Selected();
  if (!doc || pageCount < 1 || pageCount > kMaxInsertPages) return 0;
  return Guarded(FLastError, 0, [&] {
    std::vector<QPDFPageObjectHelper> pages = PagesOf(*doc->Pdf);
    if (startPage < 1 || startPage > static_cast<int>(pages.size()) + 1) return 0;
    const TPdfPageSize size = NewPageSize(doc->SelectedPage());
    QPDFPageDocumentHelper helper(*doc->Pdf);
    for (int i = 0; i < pageCount; ++i) {
      QPDFObjectHandle page = NewPdfPage(*doc->Pdf, size.Width, size.Height);
      if (startPage > static_cast<int>(pages.size()))
        helper.addPage(page, false);
      else
        helper.addPageAt(page, true, pages[static_cast<std::size_t>(startPage - 1)]);
    }
    doc->PagesChanged();
    return 1;
  });
}

int TxPDF::DeletePages(int startPage, int pageCount)
{
  return OnSelected(0, [&](TDocument& doc) {
    std::vector<QPDFPageObjectHelper> pages = PagesOf(*doc.Pdf);
    if (startPage < 1 || pageCount < 1 || pageCount > static_cast<int>(pages.size()) - startPage + 1) return 0;
    QPDFPageDocumentHelper helper(*doc.Pdf);
    for (int i = 0; i < pageCount; ++i) helper.removePage(pages[static_cast<std::size_t>(startPage - 1 + i)]);
    doc.PagesChanged();
    return 1;
  });
}

int TxPDF::CopyPageRanges(int documentID, const String& rangeList)
{
  TDocument* doc = Selected();
  TDocument* source = FindDocument(documentID);
  if (!doc || !source) return 0;
  return Guarded(FLastError, 0, [&] {
    std::vector<QPDFPageObjectHelper> pages = PagesOf(*source->Pdf);
    const std::optional<std::vector<int>> numbers = ParsePageRanges(rangeList, static_cast<int>(pages.size()));
    if (!numbers) return Fail(pdfErrPageRange);
    std::vector<QPDFPageObjectHelper> chosen;
    for (const int number : *numbers) chosen.push_back(pages[static_cast<std::size_t>(number - 1)]);
    if (source == doc) {
      // A page already in the document goes in again as a copy of its own.
      QPDFPageDocumentHelper helper(*doc->Pdf);
      for (QPDFPageObjectHelper& page : chosen) helper.addPage(page.shallowCopyPage(), false);
    } else {
      AddForeignPages(*doc->Pdf, chosen);
      doc->Sources.push_back(source->Pdf);
    }
    doc->PagesChanged();
    return 1;
  });
}

// ---- information

String TxPDF::GetInformation(int key)
{
  TDocument* doc = Selected();
  if (!doc) return {};
  if (key < 0 || key > 8) {
    Fail(pdfErrInfoKey);
    return {};
  }
  return Guarded(FLastError, String(), [&] {
    if (key == 0) return AsciiToString(doc->Version.empty() ? doc->Pdf->getPDFVersion() : doc->Version);
    return GetPdfInfo(*doc->Pdf, kInfoKeys[key - 1]);
  });
}

int TxPDF::SetInformation(int key, const String& value)
{
  TDocument* doc = Selected();
  if (!doc) return 0;
  if (key < 0 || key > 8 || (key == 0 && !IsPdfVersionText(value))) return Fail(pdfErrInfoKey);
  if (key == 0) {
    doc->Version = StringToUtf8(value);
    return 1;
  }
  if (doc->Pdf->isEncrypted()) return Fail(pdfErrInfoEncrypted);
  return Guarded(FLastError, 0, [&] {
    SetPdfInfo(*doc->Pdf, kInfoKeys[key - 1], value);
    return 1;
  });
}

// ---- outlines

int TxPDF::GetFirstOutline()
{
  return OnSelected(0, [&](TDocument& doc) { return doc.Outlines.First(); });
}

int TxPDF::GetNextOutline(int outlineID)
{
  return OnSelected(0, [&](TDocument& doc) { return doc.Outlines.Next(outlineID); });
}

int TxPDF::GetFirstChildOutline(int outlineID)
{
  return OnSelected(0, [&](TDocument& doc) { return doc.Outlines.FirstChild(outlineID); });
}

String TxPDF::OutlineTitle(int outlineID)
{
  return OnSelected(String(), [&](TDocument& doc) {
    QPDFObjectHandle item = doc.Outlines.Item(outlineID);
    return item.isDictionary() ? TextOfPdfString(item.getKey("/Title")) : String();
  });
}

int TxPDF::GetOutlinePage(int outlineID)
{
  return OnSelected(0, [&](TDocument& doc) {
    QPDFObjectHandle item = doc.Outlines.Item(outlineID);
    return item.isDictionary() ? doc.PageNumberOf(OutlineTargetPage(*doc.Pdf, item)) : 0;
  });
}

int TxPDF::OutlineCount()
{
  return OnSelected(0, [&](TDocument& doc) { return doc.Outlines.Count(); });
}

int TxPDF::GetOutlineID(int index)
{
  return OnSelected(0, [&](TDocument& doc) { return doc.Outlines.IDAt(index); });
}

int TxPDF::NewOutline(int parent, const String& title, int destPage, double destPosition)
{
  TDocument* doc = Selected();
  if (!doc || !std::isfinite(destPosition)) return 0;
  return Guarded(FLastError, 0, [&] {
    std::vector<QPDFPageObjectHelper> pages = PagesOf(*doc->Pdf);
    if (destPage < 1 || destPage > static_cast<int>(pages.size())) return 0;
    QPDFPageObjectHelper page = pages[static_cast<std::size_t>(destPage - 1)];
    // The position is a y coordinate in the current origin; the destination's is from the bottom.
    const double y = FOrigin == 1 ? PdfPageSize(page).Height - destPosition : destPosition;
    QPDFObjectHandle dest = QPDFObjectHandle::newArray();
    dest.appendItem(page.getObjectHandle());
    dest.appendItem(QPDFObjectHandle::newName("/XYZ"));
    dest.appendItem(QPDFObjectHandle::newInteger(0));
    dest.appendItem(QPDFObjectHandle::newReal(y, 2));
    dest.appendItem(QPDFObjectHandle::newInteger(0));
    return doc->Outlines.Add(parent, title, dest);
  });
}

int TxPDF::RemoveOutline(int outlineID)
{
  return OnSelected(0, [&](TDocument& doc) { return doc.Outlines.Remove(outlineID) ? 1 : 0; });
}

int TxPDF::MoveOutlineBefore(int outlineID, int siblingID)
{
  return OnSelected(0, [&](TDocument& doc) { return doc.Outlines.MoveBefore(outlineID, siblingID) ? 1 : 0; });
}

int TxPDF::SetOutlineTitle(int outlineID, const String& newTitle)
{
  return OnSelected(0, [&](TDocument& doc) {
    QPDFObjectHandle item = doc.Outlines.Item(outlineID);
    if (!item.isDictionary()) return 0;
    item.replaceKey("/Title", PdfTextString(newTitle));
    return 1;
  });
}

// ---- view settings

int TxPDF::SetPageMode(int newPageMode)
{
  return OnSelected(0, [&](TDocument& doc) { return SetCatalogPageMode(*doc.Pdf, newPageMode); });
}

int TxPDF::SetPageLayout(int newPageLayout)
{
  return OnSelected(0, [&](TDocument& doc) { return SetCatalogPageLayout(*doc.Pdf, newPageLayout); });
}

int TxPDF::SetOpenActionDestination(int openPage, int zoom)
{
  return OnSelected(0, [&](TDocument& doc) {
    std::vector<QPDFPageObjectHelper> pages = PagesOf(*doc.Pdf);
    if (openPage < 1 || openPage > static_cast<int>(pages.size()) || zoom == 0 || zoom < -2) return 0;
    QPDFObjectHandle dest = QPDFObjectHandle::newArray();
    dest.appendItem(pages[static_cast<std::size_t>(openPage - 1)].getObjectHandle());
    if (zoom == -1) {
      dest.appendItem(QPDFObjectHandle::newName("/Fit"));
    } else if (zoom == -2) {
      dest.appendItem(QPDFObjectHandle::newName("/FitH"));
      dest.appendItem(QPDFObjectHandle::newNull());
    } else {
      dest.appendItem(QPDFObjectHandle::newName("/XYZ"));
      dest.appendItem(QPDFObjectHandle::newNull());
      dest.appendItem(QPDFObjectHandle::newNull());
      dest.appendItem(QPDFObjectHandle::newReal(zoom / 100.0, 2));
    }
    doc.Pdf->getRoot().replaceKey("/OpenAction", dest);
    return 1;
  });
}

int TxPDF::RemoveOpenAction()
{
  return OnSelected(0, [&](TDocument& doc) {
    doc.Pdf->getRoot().removeKey("/OpenAction");
    return 1;
  });
}

// ---- rendering

int TxPDF::RenderPageToStream(double dpi, int page, int options, TStream& target)
{
  TDocument* doc = Selected();
  if (!doc || options != kRenderPageImage) return 0;
  return Guarded(FLastError, 0, [&] {
    doc->Outlines.WriteCounts();
    const std::unique_ptr<TPopplerDocument> poppler = OpenPopplerData(WritePdfToMemory(*doc->Pdf, doc->Version));
    return poppler && RenderPagePng(*poppler, page, dpi, target) ? 1 : 0;
  });
}

// ---- direct access

TxPDF::TDAFile* TxPDF::FindFile(int fileHandle)
{
  const auto found = FFiles.find(fileHandle);
  if (found != FFiles.end()) return found->second.get();
  Fail(pdfErrFileHandle);
  return nullptr;
}

int TxPDF::OpenFile(const String& fileName, const String& password, bool readOnly)
{
  int error = 0;
  std::shared_ptr<QPDF> pdf = OpenPdfFile(fileName, password, error);
  if (!pdf) return Fail(error);
  const int handle = FNextID++;
  FFiles.emplace(handle, std::make_unique<TDAFile>(TDAFile{std::move(pdf), fileName, password, readOnly, nullptr}));
  return handle;
}

int TxPDF::DAOpenFile(const String& fileName, const String& password) { return OpenFile(fileName, password, false); }

int TxPDF::DAOpenFileReadOnly(const String& fileName, const String& password)
{
  return OpenFile(fileName, password, true);
}

int TxPDF::DAGetPageCount(int fileHandle)
{
  TDAFile* file = FindFile(fileHandle);
  return file ? Guarded(FLastError, 0, [&] { return PageCountOf(*file->Pdf); }) : 0;
}

int TxPDF::DAFindPage(int fileHandle, int page)
{
  const int count = DAGetPageCount(fileHandle);
  return page >= 1 && page <= count ? page : 0;
}

double TxPDF::DAPageSize(int fileHandle, int pageRef, bool width)
{
  TDAFile* file = FindFile(fileHandle);
  if (!file) return 0;
  return Guarded(FLastError, 0.0, [&] {
    std::vector<QPDFPageObjectHelper> pages = PagesOf(*file->Pdf);
    if (pageRef < 1 || pageRef > static_cast<int>(pages.size())) return 0.0;
    const TPdfPageSize size = PdfPageSize(pages[static_cast<std::size_t>(pageRef - 1)]);
    return width ? size.Width : size.Height;
  });
}

double TxPDF::DAGetPageWidth(int fileHandle, int pageRef) { return DAPageSize(fileHandle, pageRef, true); }

double TxPDF::DAGetPageHeight(int fileHandle, int pageRef) { return DAPageSize(fileHandle, pageRef, false); }

String TxPDF::DAGetInformation(int fileHandle, const String& key)
{
  TDAFile* file = FindFile(fileHandle);
  if (!file) return {};
  if (!IsPdfInfoKey(key)) {
    Fail(pdfErrInfoKey);
    return {};
  }
  return Guarded(FLastError, String(), [&] { return GetPdfInfo(*file->Pdf, StringToUtf8(key)); });
}

int TxPDF::DASetInformation(int fileHandle, const String& key, const String& newValue)
{
  TDAFile* file = FindFile(fileHandle);
  if (!file) return 0;
  if (file->ReadOnly) return Fail(pdfErrFileHandle);
  if (!IsPdfInfoKey(key)) return Fail(pdfErrInfoKey);
  if (file->Pdf->isEncrypted()) return Fail(pdfErrInfoEncrypted);
  return Guarded(FLastError, 0, [&] {
    SetPdfInfo(*file->Pdf, StringToUtf8(key), newValue);
    return 1;
  });
}

int TxPDF::DASaveAsFile(int fileHandle, const String& outputFileName)
{
  TDAFile* file = FindFile(fileHandle);
  if (!file) return 0;
  const int error = WritePdfFile(*file->Pdf, outputFileName, "");
  return error ? Fail(error) : 1;
}

template <class F>
int TxPDF::OnWritableFile(int fileHandle, F&& body)
{
  TDAFile* file = FindFile(fileHandle);
  if (!file) return 0;
  if (file->ReadOnly) return Fail(pdfErrFileHandle);
  return Guarded(FLastError, 0, [&] { return body(*file->Pdf); });
}

int TxPDF::DASetPageMode(int fileHandle, int newMode)
{
  return OnWritableFile(fileHandle, [&](QPDF& pdf) { return SetCatalogPageMode(pdf, newMode); });
}

int TxPDF::DASetPageLayout(int fileHandle, int newLayout)
{
  return OnWritableFile(fileHandle, [&](QPDF& pdf) { return SetCatalogPageLayout(pdf, newLayout); });
}

int TxPDF::DAAppendFile(int fileHandle)
{
  TDAFile* file = FindFile(fileHandle);
  if (!file) return 0;
  if (file->ReadOnly) return Fail(pdfErrFileHandle);
  const int error = WritePdfFile(*file->Pdf, file->FileName, "");
  return error ? Fail(error) : 1;
}

int TxPDF::DARenderPageToStream(int fileHandle, int pageRef, int options, double dpi, TStream& target)
{
  TDAFile* file = FindFile(fileHandle);
  if (!file || options != kRenderPageImage) return 0;
  return Guarded(FLastError, 0, [&] {
    if (!file->Poppler) file->Poppler = OpenPopplerFile(file->FileName, file->Password);
    return file->Poppler && RenderPagePng(*file->Poppler, pageRef, dpi, target) ? 1 : 0;
  });
}

int TxPDF::DACloseFile(int fileHandle)
{
  if (!FFiles.erase(fileHandle)) return Fail(pdfErrFileHandle);
  return 1;
}

// ---- file lists and merging

int TxPDF::AddToFileList(const String& listName, const String& fileName)
{
  FFileLists[listName].push_back(fileName);
  return 1;
}

int TxPDF::ClearFileList(const String& listName)
{
  FFileLists.erase(listName);
  return 1;
}

int TxPDF::FileListCount(const String& listName) const
{
  const auto found = FFileLists.find(listName);
  return found == FFileLists.end() ? 0 : static_cast<int>(found->second.size());
}

String TxPDF::FileListItem(const String& listName, int index) const
{
  const auto found = FFileLists.find(listName);
  if (found == FFileLists.end() || index < 1 || index > static_cast<int>(found->second.size())) return {};
  return found->second[static_cast<std::size_t>(index - 1)];
}

namespace {

// Appends every page of input to output; on failure the pages added so far go again.
bool AppendPages(QPDF& output, QPDF& input)
{
  QPDFPageDocumentHelper helper(output);
  const std::size_t before = PagesOf(output).size();
  try {
    AddForeignPages(output, PagesOf(input));
    return true;
  } catch (const std::exception&) {
    std::vector<QPDFPageObjectHelper> pages = PagesOf(output);
    for (std::size_t i = before; i < pages.size(); ++i) helper.removePage(pages[i]);
    return false;
  }
}

}  // namespace

int TxPDF::MergeFileList(const String& listName, const String& outputFileName)
{
  const std::vector<String> files = FFileLists[listName];
  std::vector<String> results;
  std::vector<std::shared_ptr<QPDF>> inputs;  // their stream data is read when the output is written
  const std::shared_ptr<QPDF> output = NewPdf();
  int error = 0;
  for (const String& file : files) {
    int fileError = 0;
    std::shared_ptr<QPDF> input = OpenPdfFile(file, u"", fileError);
    if (fileError == pdfErrPassword || (input && input->isEncrypted())) fileError = pdfErrInputEncrypted;
    if (!fileError && !AppendPages(*output, *input)) fileError = pdfErrDamaged;
    if (fileError) {
      error = fileError;
      results.push_back(ErrorString(fileError));
      continue;
    }
    inputs.push_back(std::move(input));
    results.push_back(u"successfully");
  }
  FFileLists[kMergeListResult] = results;
  if (inputs.empty()) return Fail(error ? error : pdfErrOpenInput);
  const int writeError = WritePdfFile(*output, outputFileName, "");
  if (writeError) return Fail(writeError);
  if (error) FLastError = error;
  return static_cast<int>(inputs.size());
}

int TxPDF::MergeFileListFast(const String& listName, const String& outputFileName)
{
  return MergeFileList(listName, outputFileName);
}

}  // namespace qvx
