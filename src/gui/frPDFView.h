#pragma once
// The pane that shows a PDF attachment page by page: a toolbar to move between
// pages and zoom above the page panel. Each page is drawn by the PDF engine at
// the screen's resolution only when the panel first shows it. A file that gives
// no pages shows the document pane's "Can not preview attachment" instead.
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

// The second line of the label for a file that opens only with a password.
inline constexpr char16_t kPasswordProtected[] = u"The PDF is protected by a password.";

class TPDFViewFrame : public TInfoFrame {
public:
  explicit TPDFViewFrame(QWidget* Parent = nullptr);
  ~TPDFViewFrame() override;

  // Opens a ".pdf" file (any case) and shows its first page. A file of
  // another type, or one that gives no pages (damaged, or locked by a
  // password, which the label's second line says), shows lbError in place
  // of the page panel, with the arrows and page box disabled and no counter.
  // Nothing is opened while the pane is narrower than 30 pixels or the file
  // is missing.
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
  // "Can not preview attachment", centred; a double-click on it opens the file too.
  QLabel* lbError;

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void UpdateControls();
  void BuildPages();
  // Shows the pages (Error empty) or the label with Error in place of them.
  void ShowError(const String& Error);

  std::unique_ptr<TPDFEngine> FPDF;
};

// Answers the panel's request for a page (from 0) of the PDF: the engine's PNG
// at the panel's resolution; nothing without an engine or when none is drawn.
void RenderPanelPage(TPDFEngine* PDF, const TNicePreview& View, int Index, std::unique_ptr<TStream>& Page);

// Registers "PDFView" in the class registry.
void RegisterPDFViewFrame();

}  // namespace qvx::gui
