#pragma once
// The right-hand part of the print form: the temporary PDF of the job shown
// page by page in the page panel, each page drawn only when the panel first
// needs it, with page navigation and zoom below; and printing that PDF on the
// program's printer.
#include <memory>

#include "gui/cmFrame.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPaintDevice;
class QPainter;
class QSlider;
class QToolBar;

namespace qvx {
class TNicePreview;
class TPDFEngine;
class TPrintProperties;
}  // namespace qvx

namespace qvx::gui {

// The size of a document's first page, in points.
struct TPageSettings {
  double Width = 0;
  double Height = 0;
};

class TPrintPreviewFrame : public TCommonFrame {
public:
  explicit TPrintPreviewFrame(QWidget* Parent = nullptr);
  ~TPrintPreviewFrame() override;

  // Shows the PDF file: reports its first page's size (OnAdjustSettings),
  // takes the page size from the printer's paper, lists its pages and shows
  // the first whole. A file that cannot be read shows no pages and "/ 0".
  void Open(const String& PDFFileName);
  // Lets go of the file opened last.
  void Close();
  // Prints the file on the program's printer (CurrentPrinterSettings) with
  // the options' page choice: all pages, the typed pages, or the current one.
  // EPrintError when the typed pages are not a list of the file's pages, the
  // file cannot be read or the print system refuses the job; the preview stays.
  void DoPrint(const TPrintProperties& Properties);
  // The title the print system shows for the job; the file's name when empty.
  String JobTitle;

  // The user asked to print (Enter, Ctrl+P or "Print").
  std::function<void(TPrintPreviewFrame& Sender)> OnPrintRequest;
  std::function<void(TPrintPreviewFrame& Sender, const TPageSettings& Settings)> OnAdjustSettings;

  QToolBar* tbNavigation;
  QAction* miPrev;
  QLineEdit* edPage;
  QLabel* liPages;
  QAction* miNext;
  QLabel* liZoom;
  QAction* miZoomOut;
  QSlider* tbZoom;
  QAction* miZoomIn;
  QAction* miZoomToFit;
  QMenu* pmView;
  QAction* miPrint;
  QAction* miPrint2;
  QAction* miPageUp;
  QAction* miPageDown;
  QAction* miUp;
  QAction* miDown;
  QAction* miClose2;
  TNicePreview* View;

private:
  // After the panel was laid out for a new size: the track bar's range
  // follows the magnification.
  void Resize();
  void GoToPage(int N);
  void UpdateNavigation();
  void tbZoomChange(int Position);
  void UpdateZoomBar();
  void UpdateZoomLabel();

  std::unique_ptr<TPDFEngine> FPDF;
  String FFileName;
};

// A painter on the device that draws anti-aliased and scales pictures smoothly.
std::unique_ptr<QPainter> CreateCanvasGraphics(QPaintDevice& Canvas);

}  // namespace qvx::gui
