#pragma once
// The HTML-to-PDF tasks: the laid-out pages become one PDF file through a
// saver chosen by the job's options; the links the canvas draws while the
// document is paged reach the saver page by page, so the PDF keeps working
// links.
#include <memory>
#include <vector>

#include "Rendering/Html/HTMPDFSaver.h"
#include "Rendering/Html/HTMTask.h"

namespace qvx {

class ThclHTMPDFTask : public ThclHTMTask {
public:
  explicit ThclHTMPDFTask(THTMLConvertProperties& Properties);
  ~ThclHTMPDFTask() override;

  // By PDFEngine; hpeAuto takes the shaping saver when the page text holds
  // a decimal reference of an Armenian, Hebrew, Arabic or Indic letter
  // (1400-1599, 2300-2499, four digits).
  std::shared_ptr<IhclHTMPDFSaver> CreatePDFSaver();
  // The saver gets the links of the page, in the order they were drawn.
  void AddLinks(int Page);

  // Not a "file://" address.
  virtual bool IsWebLink(const THRefData& HRef) const;
  // True stops paging before the page.
  virtual bool IsPageLimit(int PageIndex) const;

  // The links of the document that is written.
  const std::vector<THRefData>& Links() const { return FHRef; }

protected:
  TConvertResult SaveFile(const String& FileName) override;
  void SetupDocument() override;
  void BeforePaging() override;
  void SaveState(THTMState& State) override;
  void RestoreState(THTMState& State) override;

  // The document's page callback: links of the page are collected; false
  // stops paging.
  bool DoNewPage(int PageIndex);
  void AddHRef(const html::TRectF& R, const String& Href);

private:
  std::vector<THRefData> FHRef;
  int FCurrentPage = 0;
  std::shared_ptr<IhclHTMPDFSaver> FPDFSaver;
};

// The mail route's PDF task: at most 10,001 pages, and with attachments
// embedded into the PDF local file links are written for that embedding.
class ThclMailPDFTask : public ThclHTMPDFTask {
public:
  using ThclHTMPDFTask::ThclHTMPDFTask;

  bool IsWebLink(const THRefData& HRef) const override;
  bool IsPageLimit(int PageIndex) const override { return PageIndex > 10000; }
};

// The controller a task gives its saver.
class THMLPDFController final : public IhclHTMPDFController {
public:
  explicit THMLPDFController(ThclHTMPDFTask& Owner) : FOwner(Owner) {}
  void PageRendered(int Page) override { FOwner.AddLinks(Page); }
  THTMLConvertProperties& Properties() override { return FOwner.HTMLProperties(); }
  String URLRoot() const override { return FOwner.URLRoot(); }

private:
  ThclHTMPDFTask& FOwner;
};

}  // namespace qvx
