/*
 * Opens the about box and the command-line help and checks what they show, how they are sized and
 * drawn, and where the help window reopens. The dialogs run modally, so each such test hands
 * WhenModalShows a handler first; the handler inspects and closes the window, and the test goes on
 * once the opening call returns. The layout and toggle-image tests build their dialog directly
 * instead. Screen density, project hooks and the config folder are process-wide, so the tests that
 * replace them put them back.
 */
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QUrl>
#include <cstdlib>
#include <gtest/gtest.h>

#include "Common/xUnicode.h"
#include "Converter/Core/CommandKeys.h"
#include "Converter/Core/CoreUnits.h"
#include "Converter/Core/ConvOptions.h"
#include "Converter/Core/dmProject.h"
#include "gui/AboutDlg.h"
#include "gui/GuiUnits.h"
#include "platform/ui/uiQtString.h"
#include "platform/ui/uiHtmlView.h"
#include "support/ModalDialog.h"
#include "support/TempFolder.h"

namespace qvx::gui {
namespace {

// The version the build gives: numbers separated by dots.
bool IsBuildVersion(const String& Text)
{
  int parts = 1;
  for (const char16_t c : Text) {
    if (c == u'.') ++parts;
    else if (c < u'0' || c > u'9') return false;
  }
  return !Text.empty() && parts == 4;
}

class AboutBox : public ::testing::Test {
protected:
  static void SetUpTestSuite() { InitGuiUnits(); }
};

TEST_F(AboutBox, ShowsTheBuildsVersionAndClosesOnEscape)
{
  bool closed = false;
  testing::WhenModalShows([&](QDialog& dialog) {
    auto& about = dynamic_cast<TUniAboutDlg&>(dialog);
    EXPECT_TRUE(IsBuildVersion(about.Info().FVersion)) << StringToUtf8(about.Info().FVersion);
    EXPECT_EQ(FromQString(about.VersionLabel()->text()), about.Info().FVersion);
    EXPECT_TRUE(about.VersionLabel()->isVisible());
    QTest::keyClick(&dialog, Qt::Key_Escape);
    // Proves that the handler ran; without it, a dialog that never appeared would skip the
    // expectations above unnoticed.
    closed = true;
  });
  ShowAboutDialog();
  EXPECT_TRUE(closed);
}

TEST(CommandLineHelp, ShowsTheVersionAndTheKeyTable)
{
  TConverterOptions owner;
  TCommandKeys keys(&owner);
  keys.Add(u"ShowLogDialog", u"showlog", u"Show the log window", u"Logging");
  String page;
  testing::WhenModalShows([&](QDialog& dialog) {
    // Copied out because the page is checked after the dialog has closed.
    page = dynamic_cast<TCmdHelpDialog&>(dialog).Page();
    dialog.findChild<QPushButton*>()->click();
  });
  ShowCommandLineHelp(&keys, u"<p>Before</p>");
  EXPECT_TRUE(page.starts_with(u"<p>Before</p>"));
  EXPECT_NE(page.find(u"-showlog"), String::npos);
  EXPECT_NE(page.find(u"Show the log window"), String::npos);
  EXPECT_NE(page.find(u"Version: " + TRegInfo::Create().FVersion), String::npos);
}

TEST_F(AboutBox, TheWingsWidenTheWindowWhichTakesThePicturesShape)
{
  // The density is replaced only while the window is created; the sizes below are read with the
  // handler already removed.
  SetScreenDPIHandler([] { return 144; });
  const std::unique_ptr<TUniAboutDlg> about = TCustomSVGMessageDialog::Create<TUniAboutDlg>();
  SetScreenDPIHandler(nullptr);
  // At 144 pixels per inch the picture (420 x 260) scales by 2.25 and the 60-pixel wing by 1.5.
  EXPECT_EQ(about->ShiftX(), 63);
  // 420 x 2.25 = 945, plus 63 on each side, makes 1071.
  EXPECT_EQ(about->width(), 945 + 2 * 63);
  EXPECT_EQ(about->height(), 585);
  const QPushButton* contact = about->findChild<QPushButton*>(QStringLiteral("Rectangle 2.4"));
  ASSERT_NE(contact, nullptr);
  // 150 x 2.25 = 337.5, rounded up to 338, so the button starts at 401.
  EXPECT_EQ(contact->x(), 63 + 338) << "150 x 2.25, past the left wing";
  const QImage& layout = about->LayoutPicture();
  const int middle = about->height() / 2;
  // Columns run from 0 to width - 1, so in a window 1071 wide the mirror of column 30 is 1040.
  const QPoint inWing(30, middle), mirrored(about->width() - 1 - 30, middle);
  EXPECT_GT(qAlpha(layout.pixel(inWing)), 0);
  EXPECT_EQ(qAlpha(layout.pixel(inWing)), qAlpha(layout.pixel(mirrored)));
  EXPECT_EQ(qAlpha(layout.pixel(0, 0)), 0);
  const QRegion shape = about->mask();
  EXPECT_TRUE(shape.contains(inWing));
  EXPECT_TRUE(shape.contains(mirrored));
  EXPECT_TRUE(shape.contains(QPoint(about->width() / 2, middle)));
  EXPECT_FALSE(shape.contains(QPoint(0, 0)));
  // The last pixel inside the window; one further would lie outside any mask and prove nothing.
  EXPECT_FALSE(shape.contains(QPoint(about->width() - 1, about->height() - 1)));
}

TEST(CommandLineHelp, TheToggleImagesAreDrawnForThePage)
{
  const struct {
    bool Plus;
    QRgb Centre;
  } cases[] = {{true, qRgb(0, 0, 0)}, {false, qRgb(255, 255, 255)}};
  for (const auto& c : cases) {
    const QImage image = TCmdHelpDialog::ToggleImage(c.Plus);
    EXPECT_EQ(image.size(), QSize(16, 16));
    EXPECT_EQ(image.pixel(3, 3), qRgb(128, 128, 128));
    EXPECT_EQ(image.pixel(14, 14), qRgb(128, 128, 128));
    // The horizontal stroke, black in both images; the pixel at (8, 5) lies above it and is black
    // only in the plus.
    EXPECT_EQ(image.pixel(5, 8), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(8, 5), c.Centre);
    EXPECT_EQ(image.pixel(1, 1), qRgb(255, 255, 255));
  }
  TConverterOptions owner;
  TCommandKeys keys(&owner);
  keys.Add(u"ShowLogDialog", u"showlog", u"Show the log window", u"Logging");
  TCmdHelpDialog dialog(keys, {});
  ASSERT_NE(dialog.Page().find(u"plus.gif"), String::npos);
  for (const auto& c : cases) {
    const QVariant shown = dialog.View().document()->resource(QTextDocument::ImageResource,
                                                              QUrl(c.Plus ? QStringLiteral("plus.gif") : QStringLiteral("minus.gif")));
    // A name the document doesn't know gives a null image, which fails this comparison.
    EXPECT_EQ(shown.value<QImage>(), TCmdHelpDialog::ToggleImage(c.Plus));
  }
}

class TPlacementTestData final : public TProjectData {};

TEST(CommandLineHelp, OpensWhereTheUserLeftIt)
{
  // Declared before the project, so the folder outlives it.
  const testing::TempFolder config;
  ::setenv("XDG_CONFIG_HOME", StringToUtf8(config.Path()).c_str(), 1);
  InitCoreUnits();
  ProductModuleName = u"Quorvex";
  SchemeID.clear();
  OnCheckProjectXml = [](TxmlNode&) {};
  {
    // The inner block destroys the project while the check handler and the config folder are still
    // set.
    const std::unique_ptr<TPlacementTestData> project = TProjectData::Create<TPlacementTestData>();
    TConverterOptions owner;
    TCommandKeys keys(&owner);
    keys.Add(u"ShowLogDialog", u"showlog", u"Show the log window", u"Logging");
    const QRect moved(140, 150, 610, 420);
    testing::WhenModalShows([&](QDialog& dialog) {
      // The geometry has to change before the dialog is accepted, as closing ends the call whose
      // stored placement is read below.
      dialog.setGeometry(moved);
      dialog.accept();
    });
    ShowCommandLineHelp(&keys, {});
    IXMLIni& ini = project->DesktopIni();
    ASSERT_TRUE(ini.OpenKey(u"Desktop\\CmdHelpDialog", false));
    // The last two numbers are sizes: as edges, the same window would end at 750 and 570.
    EXPECT_EQ(ini.ReadRect(u"Rect", {}), (TRect{140, 150, 610, 420})) << "left, top, width, height";
    // Starts as a null rectangle, so a second dialog that never shows fails the comparison.
    QRect reopened;
    testing::WhenModalShows([&](QDialog& dialog) {
      reopened = dialog.geometry();
      dialog.accept();
    });
    ShowCommandLineHelp(&keys, {});
    EXPECT_EQ(reopened, moved);
  }
  OnCheckProjectXml = nullptr;
  ::unsetenv("XDG_CONFIG_HOME");
}

TEST(CommandLineHelp, WithoutKeysShowsNothing)
{
  // The text isn't empty, so the missing keys alone keep the window from opening. No handler waits
  // here to close one.
  ShowCommandLineHelp(nullptr, u"text");
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
}  // namespace qvx::gui
