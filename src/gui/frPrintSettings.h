#pragma once
// The left panel of the print form: the Print button, copies, the printer
// with its state, which pages, the orientation and the paper, and links to
// the printer and page setup dialogs. It edits the form's print options and
// keeps the program-wide print settings (CurrentPrinterSettings) in step with
// them; changes that alter the page layout are reported through OnChange.
#include <functional>
#include <vector>

#include "Converter/Core/Formats/cmPaperProp.h"
#include "Converter/Core/PrinterList.h"
#include "gui/cmFrame.h"

class QAction;
class QActionGroup;
class QLabel;
class QLineEdit;
class QMenu;
class QSpinBox;
class QToolButton;

namespace qvx::gui {

class TPrintSettingsFrame : public TCommonFrame {
public:
  using TNotifyEvent = std::function<void()>;
  using TPaperInfo = TPrinterPaper;

  // The printer shown and its papers.
  struct TPrinterInfo {
    String Name;
    unsigned Status = psfError;
    std::vector<TPaperInfo> Papers;
    // Asks the print system for the printer's state and papers.
    void Fill(const String& AName);
    // The state as a word; empty for a status made of several flags.
    String StatusCaption() const;
  };

  explicit TPrintSettingsFrame(QWidget* Parent = nullptr);

  // Binds the options and lists the printers; false when there is none.
  bool Open(TPrintProperties& Properties);
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate() { --FUpdateCount; }
  // Shows the options' paper and orientation and applies them to the printer
  // without firing OnChange.
  void LoadPaper();

  // "21 cm x 29.7 cm" or "8.27 inch x 11.7 inch".
  static String SizeCaption(const TPaperInfo& Paper, bool MetricUnits);
  // A margin of the paper as the page setup dialog takes it: hundredths of a
  // millimetre, or thousandths of an inch.
  static int PageSetupMargin(const TPaperProperties& Paper, TPaperMargin Margin, TPaperUnit Unit);
  static void SetPageSetupMargin(TPaperProperties& Paper, TPaperMargin Margin, TPaperUnit Unit, int Value);

  const TPrinterInfo& PrinterInfo() const { return FPrinterInfo; }

  TNotifyEvent OnChange;
  TNotifyEvent OnPrintRequest;

  QLabel* lblPrint;
  QToolButton* btnPrint;
  QLabel* lblCopies;
  QSpinBox* edCopies;
  QLabel* lblPrinter;
  QToolButton* btnPrinter;
  QMenu* pmPrinter;
  QLabel* lblPrinterProps;
  QLabel* lblSettings;
  QToolButton* btnPages;
  QMenu* pmPages;
  QAction* miPrintAllPages;
  QAction* miPrintSelection;
  QAction* miPrinCurrentPage;
  QLabel* lblPrintPages;
  QLineEdit* edtPrintPages;
  QToolButton* btnPaperOrientation;
  QMenu* pmPaperOrientation;
  QAction* miPortrait;
  QAction* miLandscape;
  QToolButton* btnPaperSize;
  QMenu* pmPaperSize;
  QLabel* lblPageSetup;

private:
  void ApplySettings();
  void ReadPrinterSettings();
  const TPaperInfo* SelectedPaper() const;
  bool FillPrinters();
  void SelectPrinterItem(QAction* Item);
  void FillPapers();
  void SelectPaperItem(QAction* Item);
  void btnPrintClick();
  void lblPrinterPropsClick();
  void lblPageSetupClick();
  void miPagesClick(QAction* Item);
  void miOrientationClick(QAction* Item);
  void edtPrintPagesChange();
  void edCopiesChange();

  TPrintProperties* FProperties = nullptr;
  TPrinterInfo FPrinterInfo;
  int FUpdateCount = 0;
  bool FMetricUnits;
  QActionGroup* FPrinterGroup;
  QActionGroup* FPaperGroup;
};

}  // namespace qvx::gui
