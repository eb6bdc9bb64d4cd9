#pragma once
// The options dialog: one tab per page named by the scheme's "options"
// element (the log page without one); OK saves every page into the global
// options and stores them, Cancel changes nothing.
#include "Converter/Core/ClassMan.h"
#include "gui/cmDialog.h"
#include "gui/cmFrame.h"

class QCheckBox;
class QLineEdit;
class QTabWidget;

namespace qvx {
class TConverterOptions;
class TxmlNode;
}

namespace qvx::gui {

class TCommonOptionsFrame : public TCommonFrame {
public:
  using TCommonFrame::TCommonFrame;
  // Fill the page from the options / write the page into them.
  virtual void Load(TConverterOptions& Options) = 0;
  virtual void Save(TConverterOptions& Options) = 0;
};

// Log folder, log window, the desktop integration and the order of folders and files.
class TOptionsLogFrame : public TCommonOptionsFrame {
public:
  TOptionsLogFrame();
  void Load(TConverterOptions& Options) override;
  void Save(TConverterOptions& Options) override;

  QLineEdit* edLogPath;
  QCheckBox* cbShowLogDialog;
  QCheckBox* cbRightClick;
  QCheckBox* cbSortOrder;

protected:
  QWidget* pnBkgnd;

private:
  bool FInitialConverterState = false;
};

// The log page with the log template of options that publish "LogTemplate".
class TOptionsMailLogFrame : public TOptionsLogFrame {
public:
  TOptionsMailLogFrame();
  void Load(TConverterOptions& Options) override;
  void Save(TConverterOptions& Options) override;

  QLineEdit* edtLogTemplate;
};

class TOptionsDialog : public TCommonDialog {
public:
  // The pages of Scheme's "options" element (none: the log page) editing Options.
  TOptionsDialog(TxmlNode* Scheme, TConverterOptions& Options, QWidget* Parent = nullptr);
  // Shows the dialog for the project's options; true when closed with OK (the options are then saved).
  static bool Run();
  QTabWidget* Tabs() const { return tcMain; }
  // Writes every page into the options, in tab order.
  void SaveAll();

private:
  void AddPage(const String& Name, const String& Caption);
  TConverterOptions& FOptions;
  QTabWidget* tcMain;
};

void RegisterOptionsPages();

}  // namespace qvx::gui
