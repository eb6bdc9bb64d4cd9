#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

#include "gui/MessageDlg.h"
#include "platform/ui/uiQtString.h"
#include "platform/ui/uiTranslate.h"
#include "support/ModalDialog.h"
#include "support/MoCatalogue.h"

namespace qvx::gui {
namespace {

// The dialog's buttons from left to right.
std::vector<QPushButton*> ButtonRow(const QDialog& Dialog)
{
  auto buttons = Dialog.findChildren<QPushButton*>();
  std::sort(buttons.begin(), buttons.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
  return {buttons.begin(), buttons.end()};
}

QPushButton* ButtonCaptioned(const QDialog& Dialog, const char* Caption)
{
  for (QPushButton* button : ButtonRow(Dialog))
    if (button->text() == QLatin1String(Caption)) return button;
  return nullptr;
}

TEST(MessageDlgTest, SlashNBreaksLines)
{
  const String text = ConvertMessageLineBreaks(u"File %s already exists/nOverwrite?");
  EXPECT_EQ(text, u"File %s already exists\r\nOverwrite?");
  TSpTBXDialog dialog;
  dialog.Prepare(FormatMessage(text, {u"a.eml"}), TDialogButton::Yes | TDialogButton::No, -1, {}, mtWarning);
  EXPECT_EQ(dialog.Message().text(), QStringLiteral("File a.eml already exists\nOverwrite?"));
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Warning"));
}

TEST(MessageDlgTest, ButtonsAppearInBitOrderFollowedByCustomButtons)
{
  TSpTBXDialog dialog;
  dialog.Prepare(u"Question", TDialogButtons::FromBits(0xFFF), 1, {u"Auto rename", u"Second", u"Beyond the count"}, mtConfirmation);
  const struct {
    const char* Caption;
    int Result;
  } expected[] = {{"Yes", 6},    {"No", 7},         {"OK", 1},          {"Cancel", 2}, {"Abort", 3},
                  {"Retry", 4},  {"Ignore", 5},     {"All", 12},        {"No to All", 13},
                  {"Yes to All", 14}, {"Help", 0}, {"Close", 8},        {"Auto rename", 9}, {"Second", 10}};
  const std::vector<QPushButton*> row = ButtonRow(dialog);
  ASSERT_EQ(row.size(), std::size(expected));
  for (std::size_t i = 0; i < row.size(); ++i) {
    EXPECT_EQ(row[i]->text(), QLatin1String(expected[i].Caption)) << i;
    EXPECT_EQ(row[i]->y(), row[0]->y()) << "one row";
  }
  for (const auto& c : expected) {
    TSpTBXDialog one;
    one.Prepare(u"Question", TDialogButtons::FromBits(0xFFF), 1, {u"Auto rename", u"Second"}, mtConfirmation);
    one.show();
    QTest::mouseClick(ButtonCaptioned(one, c.Caption), Qt::LeftButton);
    EXPECT_EQ(one.result(), c.Result) << c.Caption;
    EXPECT_FALSE(one.isVisible()) << c.Caption;
  }
}

TEST(MessageDlgTest, EscapeAnswersTheCancelButtonOrNothing)
{
  const struct {
    TDialogButtons Buttons;
    bool Closes;
    TDialogResult Result;
  } cases[] = {
      {TDialogButton::OK, true, TDialogResult::Ok},                       // a lone button is also the cancel button
      {TDialogButton::Yes | TDialogButton::No | TDialogButton::Cancel, true, TDialogResult::Cancel},  // Cancel, not No
      {TDialogButton::Yes | TDialogButton::No, true, TDialogResult::No},
      {TDialogButton::Yes | TDialogButton::Ignore, false, TDialogResult::None},         // no cancel button: Escape does nothing
  };
  for (const auto& c : cases) {
    TSpTBXDialog dialog;
    dialog.Prepare(u"Text", c.Buttons, -1, {}, mtInformation);
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(!dialog.isVisible(), c.Closes) << static_cast<int>(c.Result);
    EXPECT_EQ(DialogResult(dialog), c.Result) << static_cast<int>(c.Result);
  }
}

TEST(MessageDlgTest, EnterPressesYesOrOk)
{
  TSpTBXDialog dialog;
  dialog.Prepare(u"Text", TDialogButton::No | TDialogButton::Yes | TDialogButton::Cancel, -1, {}, mtConfirmation);
  dialog.show();
  QTest::keyClick(&dialog, Qt::Key_Return);
  EXPECT_EQ(DialogResult(dialog), TDialogResult::Yes);
}

TEST(MessageDlgTest, WideCustomCaptionWidensItsButton)
{
  TSpTBXDialog dialog;
  const String caption = u"A very long caption for one button";
  dialog.Prepare(u"Text", TDialogButton::OK, 0, {caption, u"x"}, mtCustom);
  QPushButton* wide = ButtonCaptioned(dialog, "A very long caption for one button");
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide->width(), wide->fontMetrics().horizontalAdvance(ToQString(caption)) + 16);
  EXPECT_EQ(ButtonCaptioned(dialog, "x"), nullptr) << "past the custom count";
}

TEST(MessageDlgTest, LongMessageWrapsWithinThreeQuartersOfTheScreen)
{
  TSpTBXDialog shortOne, longOne;
  shortOne.Prepare(u"Short", TDialogButton::OK, -1, {}, mtInformation);
  String text;
  for (int i = 0; i < 200; ++i) text += u"word ";
  longOne.Prepare(text, TDialogButton::OK, -1, {}, mtInformation);
  EXPECT_LE(longOne.width(), longOne.screen()->geometry().width() * 3 / 4);
  EXPECT_GT(longOne.height(), shortOne.height());
  const QPushButton* ok = ButtonRow(longOne).front();
  EXPECT_GE(ok->y(), longOne.Message().geometry().bottom()) << "the buttons stay below the text";
}

TEST(MessageDlgTest, CtrlCCopiesTheMessage)
{
  TSpTBXDialog dialog;
  dialog.Prepare(u"Copy me", TDialogButton::OK, -1, {}, mtError);
  dialog.show();
  QTest::keyClick(&dialog, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Copy me"));
  EXPECT_TRUE(dialog.isVisible());
}

TEST(MessageDlgTest, FormatsWithArgumentsAndFallsBackToEnglish)
{
  EXPECT_EQ(FormatMessage(u"100%% of %s", {u"x"}), u"100% of x");
  EXPECT_THROW(FormatMessage(u"%s and %s", {u"x"}), EConvertError);
  EXPECT_THROW(FormatMessage(u"%d", {u"x"}), EConvertError);

  // A translation that asks for more arguments than the caller gives.
  SetTranslationCatalogue(std::make_shared<TMoCatalogue>(
      TMoCatalogue::FromBytes(testing::MakeMo({{"File %s not found", "Datei %s %s fehlt"}}))));
  QString shown;
  testing::WhenModalShows([&](QDialog& d) {
    shown = d.findChild<QLabel*>(QStringLiteral("lbMessage"))->text();
    d.reject();
  });
  EXPECT_EQ(ShowMessageDialogCustom(u"File %s not found", {u"a.eml"}, TDialogButton::Cancel | TDialogButton::Ignore, mtError, {}), TDialogResult::Cancel);
  EXPECT_EQ(shown, QStringLiteral("File a.eml not found"));
  EXPECT_THROW(ShowMessageDialogFmt(u"File %s not found", {u"a.eml"}, mtError, TDialogButton::OK), EConvertError)
      << "fails before any dialog shows";
  SetTranslationCatalogue(nullptr);
}

TEST(MessageDlgTest, ProjectQuestionsUseTheDialog)
{
  InstallMessageDialogs();
  QString title;
  testing::WhenModalShows([&](QDialog& d) {
    title = d.windowTitle();
    QTest::mouseClick(ButtonCaptioned(d, "Auto rename"), Qt::LeftButton);
  });
  EXPECT_EQ(qvx::ShowMessageDialogCustom(u"File a already exists/nOverwrite?", mtWarning,
                                         qvx::mbYes | qvx::mbNo | qvx::mbCancel, {u"Auto rename"}),
            qvx::mrCustom);
  EXPECT_EQ(title, QStringLiteral("Warning"));
  testing::WhenModalShows([](QDialog& d) { QTest::mouseClick(ButtonCaptioned(d, "No"), Qt::LeftButton); });
  EXPECT_EQ(qvx::ShowMessageDialogCustom(u"Sure?", mtConfirmation, qvx::mbYes | qvx::mbNo), qvx::mrNo);
  SetMessageDialogHandler(nullptr);
  SetShowMessageHandler(nullptr);
}

}  // namespace
}  // namespace qvx::gui
