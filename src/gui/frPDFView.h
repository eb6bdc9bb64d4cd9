#pragma once
// The pane that shows a PDF attachment page by page: a toolbar to move between
// pages and zoom above the page panel. Each page is drawn by the PDF engine at
// the screen's resolution only when the panel first shows it.
#include <memory>

#include "gui/frInfo.h"

class QAction;
class QLabel;
class QLineEdit;
class QToolBar;

namespace qvx {
class TNicePreview;
class TPDFEngine;
class TStream;
}  // namespace qvx

namespace qvx::gui {

class TPDFViewFrame : public TInfoFrame {
public:
  explicit TPDFViewFrame(QWidget* Parent = nullptr);
  ~TPDFViewFrame() override;

  // Opens a ".pdf" file (any case) and shows its first page; a file the
  // engine cannot read shows no pages and " / 0". Nothing is opened while the
  // pane is narrower than 30 pixels or the file is missing.
  void FileChanged(const String& FileName) override;
  // The page shown, from 1.
  virtual int CurrentPage() const;
  // Shows page N, limited to the document's pages.
  void GoToPage(int N);
  // The page box's text on Enter: the first run of digits in it is the page.
  // A number outside the pages (or none) is refused; otherwise the page is
  // shown and NewText becomes the box's new text.
  void edPageAcceptText(String& NewText, bool& Accept);

  QToolBar* tb1;
  QAction* miNextPage;
  QAction* miPrevPage;
  QLabel* lbPageSpace;
  QLineEdit* edPage;
  QLabel* lbPageCount;
  QAction* miZoomIn;
  QAction* miZoomOut;
  QAction* miActualSize;
  QAction* miFitToWidth;
  QAction* miWholePage;
  TNicePreview* View;

private:
  void UpdateControls();
  void BuildPages();
  void PageRequest(int Index, std::unique_ptr<TStream>& Page);
  void Zoom(double Change);

  std::unique_ptr<TPDFEngine> FPDF;
};

// Registers "PDFView" in the class registry.
void RegisterPDFViewFrame();

}  // namespace qvx::gui
