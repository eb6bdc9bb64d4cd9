#pragma once
// The PDF savers: the laid-out pages of one document become a PDF file of
// the in-process writer, with the links the task collected. The task reaches
// a saver only through IhclHTMPDFSaver, the saver the task only through
// IhclHTMPDFController.
#include <memory>

#include "Converter/Core/Formats/cmHTMLProp.h"
#include "html/base/htGraphics.h"
#include "pdf/pdfNativeExport.h"

namespace html {
class THtDocument;
}

namespace pdf {
class TPdfDocument;
}

namespace qvx {

// One link drawn on a page: its page (from 0), its rectangle in page
// pixels (96 per inch, origin top left) and its address.
struct THRefData {
  int Page = 0;
  html::TRectF R;
  String URL;
};

class IhclHTMPDFController {
public:
  virtual ~IhclHTMPDFController() = default;
  // Page (from 0) was written: its links come through the saver's AddLink.
  virtual void PageRendered(int Page) = 0;
  virtual THTMLConvertProperties& Properties() = 0;
  // The folder of the page being converted: file links may open the files
  // this conversion wrote there.
  virtual String URLRoot() const = 0;
};

class IhclHTMPDFSaver {
public:
  virtual ~IhclHTMPDFSaver() = default;
  // Writes the document's pages into FileName; true when it was written.
  virtual bool Save(html::THtDocument& HTDoc, const String& FileName) = 0;
  // A link annotation on the page being written.
  virtual void AddLink(const THRefData& HRef, bool IsWebLink) = 0;
};

// The writer's settings from the job's PDF options: JPEG quality 80,
// shaping as asked, the file format of Version, PDF/A-1b, the information
// texts (Creator "Vantrel" when empty), deflate, embedded TrueType fonts.
void SetupPDFDocument(pdf::TPdfDocument& Doc, THTMLConvertProperties& Properties, bool Shaping);

// The exporter of the recorded pages with the job's settings; it reports
// each written page to the controller and writes file links by this
// system's rule: a PDF that this conversion wrote (beside the output or in
// the page's folder) opens through "GoToR"; no other file gets a link, and
// nothing is ever launched.
class THCLPDFExport : public pdf::THtNativePDFExport {
public:
  THCLPDFExport(IhclHTMPDFController& Controller, bool Shaping, const String& FileName);

  void BeginDocument() override;
  // Logs the characters of a PDF/A document that no font covers, each once.
  void EndDocument() override;
  bool RenderPage(const html::THtMetaList& meta, int pageWidthPixels, int pageHeightPixels) override;

  // A link of the task on the page just written.
  void AddLink(const THRefData& HRef, bool IsWebLink);

protected:
  void ExportLink(const html::THtMetaLinkRec& rec) override;

private:
  struct TPointRect {
    double Left, Bottom, Right, Top;
  };
  void FitPageToPaper(int PageWidthPixels, int PageHeightPixels);
  // Page pixels (through the current matrix) to points, y up.
  TPointRect PageRect(const html::TRectF& R) const;
  // A URI action for http, https, mailto and "#name" addresses.
  void AddURILink(const TPointRect& Rect, const String& URL);
  // "GoToR" to a PDF of this conversion; with Placeholder, the "file://"
  // URI that the embedding of attachments replaces, for any of its files.
  void AddFileLink(const TPointRect& Rect, const String& FileURL, bool Placeholder);
  bool IsConversionFile(const String& Path) const;

  IhclHTMPDFController& FController;
  bool FShaping;
  String FFileName;
};

// The in-process writer without shaping.
class THCLHTMPDFDefaultSaver : public IhclHTMPDFSaver {
public:
  explicit THCLHTMPDFDefaultSaver(std::shared_ptr<IhclHTMPDFController> AController);
  ~THCLHTMPDFDefaultSaver() override;

  bool Save(html::THtDocument& HTDoc, const String& FileName) override;
  void AddLink(const THRefData& HRef, bool IsWebLink) override;

protected:
  THCLHTMPDFDefaultSaver(std::shared_ptr<IhclHTMPDFController> AController, bool Shaping);

private:
  std::shared_ptr<IhclHTMPDFController> FController;
  std::unique_ptr<THCLPDFExport> FExport;  // alive during Save
  bool FShaping;
};

// The saver for complex scripts: on this system the same writer with
// HarfBuzz shaping on (no outside library, no metafiles).
class ThclHTMOutsidePDFSaver final : public THCLHTMPDFDefaultSaver {
public:
  explicit ThclHTMOutsidePDFSaver(std::shared_ptr<IhclHTMPDFController> AController);
};

}  // namespace qvx
