#pragma once
// The about box (the program's title, its version from the build and its web
// site over an SVG picture, a "Contact Us" button and an X) and the
// command-line help (the key table as an HTML page).
#include "gui/SVGDialog.h"
#include "gui/cmDialog.h"

class QLabel;

namespace qvx {
class TCommandKeys;
}

namespace qvx::gui {

// What the about box shows.
struct TRegInfo {
  static TRegInfo Create();
  String FVersion;  // "major.minor.release.build" of the build, "-" without one
  String FCaption;  // the application title
  String FWebSite;  // a host name
};

class TUniAboutDlg : public TCustomSVGMessageDialog {
public:
  TUniAboutDlg();
  // Shows the about box modally.
  static void Execute();
  const TRegInfo& Info() const { return FInfo; }
  QLabel* VersionLabel() const { return FVersion; }

protected:
  String GetSVGResourceName() const override { return u"ABOUTBOXSVG"; }
  void AddButtons() override;

private:
  TRegInfo FInfo;
  TCloseButton* FBtnClose = nullptr;
  QLabel* FVersion = nullptr;
};

void ShowAboutDialog();

class TCmdHelpDialog : public TCommonDialog {
public:
  TCmdHelpDialog(TCommandKeys& Keys, const String& Text, QWidget* Parent = nullptr);
  // The page shown: Text, then the keys by category.
  const String& Page() const { return FPage; }

private:
  String FPage;
};

// Shows the command-line help of Keys with Text before it; nothing without keys.
void ShowCommandLineHelp(TCommandKeys* Keys, const String& Text);

}  // namespace qvx::gui
