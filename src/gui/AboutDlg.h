#pragma once
// The about box (the program's title, its version from the build and its web
// site over an SVG picture framed by two wings, a "Contact Us" button and an
// X; the window is shaped to the picture) and the command-line help (the key
// table as an HTML page with its own toggle pictures, placed where the user
// left it last time).
#include <QImage>

#include "gui/SVGDialog.h"
#include "gui/cmDialog.h"

class QLabel;

namespace qvx {
class TCommandKeys;
class THtmlView;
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
  // The width each wing adds on either side of the picture.
  int ShiftX() const { return FShiftX; }
  // The composed window picture: the wings and the SVG picture between them.
  const QImage& LayoutPicture() const { return FLayout; }

protected:
  String GetSVGResourceName() const override { return u"ABOUTBOXSVG"; }
  void AddButtons() override;
  QRect PictureRect() const override { return rect().adjusted(FShiftX, 0, -FShiftX, 0); }
  void paintEvent(QPaintEvent* Event) override;

private:
  // Widens the window by the wings, composes its picture and shapes the window to it.
  void ComposeLayout();

  TRegInfo FInfo;
  int FShiftX = 0;
  QImage FLayout;
  TCloseButton* FBtnClose = nullptr;
  QLabel* FVersion = nullptr;
};

void ShowAboutDialog();

class TCmdHelpDialog : public TCommonDialog {
public:
  TCmdHelpDialog(TCommandKeys& Keys, const String& Text, QWidget* Parent = nullptr);
  // The page shown: Text, then the keys by category.
  const String& Page() const { return FPage; }
  // The picture of a shown (plus) or hidden (minus) toggle: a grey square, a black minus, and for plus a bar across it.
  static QImage ToggleImage(bool Plus);
  THtmlView& View() const { return *FView; }

private:
  String FPage;
  THtmlView* FView;
};

// Opens an http or https link in the desktop's browser; anything else, or a
// link the desktop cannot open, ends in a message naming the link.
void OpenLinkWithFallback(const String& Link);

// Shows the command-line help of Keys with Text before it; nothing without keys.
// Its placement is kept under "Desktop" in the desktop settings; the first time
// it opens 50 pixels inside the main window (the active window).
void ShowCommandLineHelp(TCommandKeys* Keys, const String& Text);

}  // namespace qvx::gui
