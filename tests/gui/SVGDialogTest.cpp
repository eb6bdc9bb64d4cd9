/*
 * Checks that a message dialog drawn from an SVG picture places real buttons over the picture's
 * elements. Create loads the registered picture, sizes the dialog to it and calls AddButtons,
 * where each button takes its place from the element with the given id. The pictures must be
 * registered before that, and small subclasses choose between them by resource name.
 */
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "Common/xResources.h"
#include "Converter/Core/dmProject.h"
#include "gui/MessageDlg.h"
#include "gui/SVGDialog.h"

namespace qvx::gui {
namespace {

// The button element sits inside a moved group, so its place is right only if the group's
// transform is applied.
constexpr std::string_view kPicture = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="200" viewBox="0 0 200 200">
  <rect id="title_bar_background" x="0" y="0" width="200" height="20" fill="#333"/>
  <g transform="translate(10,150)"><rect id="ok_bg" width="80" height="30" fill="#0a0"/></g>
  <rect id="close_button_bg_normal" x="100" y="150" width="80" height="30" fill="#eee"/>
</svg>)svg";

// Has neither a title bar nor a close element, which the dialog must tolerate.
constexpr std::string_view kPlainPicture =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100"><rect id="ok_bg" width="50" height="20"/></svg>)";

// Keeps what AddButton returns so that tests can inspect it. It has to be built through Create,
// since virtual calls made in a base constructor would not reach these overrides.
class TTestDialog : public TCustomSVGMessageDialog {
public:
  String Resource = u"TESTSVGDIALOG";
  QPushButton* Ok = nullptr;
  QPushButton* Missing = nullptr;

protected:
  String GetSVGResourceName() const override { return Resource; }
  void AddButtons() override
  {
    Ok = AddButton(u"ok_bg", {.Color = Qt::green, .Hot = Qt::yellow, .Down = Qt::red, .Font = Qt::black,
                              .FontSize = 12, .Caption = u"OK", .OnClick = [this] { DoneWith(*this, TDialogResult::Ok); }});
    // No picture here has this id. AddButton then returns null and creates nothing, so callers
    // must check the pointer before using it.
    Missing = AddButton(u"no_such_element", {.Caption = u"never"});
  }
};

class TPlainDialog : public TTestDialog {
protected:
  String GetSVGResourceName() const override { return u"TESTSVGPLAIN"; }
};

class TMissingDialog : public TTestDialog {
protected:
  String GetSVGResourceName() const override { return u"TESTSVGMISSING"; }
};

class SVGDialogTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    RegisterResource(u"TESTSVGDIALOG", kPicture);
    RegisterResource(u"TESTSVGPLAIN", kPlainPicture);
  }
};

TEST_F(SVGDialogTest, ButtonsLieOverTheirElementsAtTheDialogsScale)
{
  const auto dialog = TCustomSVGMessageDialog::Create<TTestDialog>();
  // The picture is 200 units wide and the dialog 300 pixels.
  EXPECT_DOUBLE_EQ(dialog->GetScale(), 1.5);
  EXPECT_EQ(dialog->size(), QSize(300, 300));
  ASSERT_NE(dialog->Ok, nullptr);
  // The group moves the element to (10, 150), and times 1.5 that is (15, 225). Its 80 by 30
  // becomes 120 by 45, and the font size 12 becomes 18.
  EXPECT_EQ(dialog->Ok->geometry(), QRect(15, 225, 120, 45)) << "the group's transform applies";
  EXPECT_EQ(dialog->Ok->font().pixelSize(), 18);
  EXPECT_EQ(dialog->Missing, nullptr);
  EXPECT_EQ(dialog->CaptionRect(), QRect(0, 0, 300, 30));
  EXPECT_TRUE(dialog->GetElementRect(u"nothing").isEmpty());
}

TEST_F(SVGDialogTest, NoThanksClosesWithClose)
{
  const auto dialog = TCustomSVGMessageDialog::Create<TTestDialog>();
  dialog->show();
  // AddButtons never asks for this button. The base class adds it when the picture has the
  // element, and the element's id serves as its object name.
  auto* noThanks = dialog->findChild<QPushButton*>(QStringLiteral("close_button_bg_normal"));
  ASSERT_NE(noThanks, nullptr);
  EXPECT_EQ(noThanks->text(), QStringLiteral("No, thanks"));
  QTest::mouseClick(noThanks, Qt::LeftButton);
  EXPECT_EQ(DialogResult(*dialog), TDialogResult::Close);

  const auto plain = TCustomSVGMessageDialog::Create<TPlainDialog>();
  EXPECT_EQ(plain->findChild<QPushButton*>(QStringLiteral("close_button_bg_normal")), nullptr);
  EXPECT_TRUE(plain->CaptionRect().isEmpty());
  EXPECT_NE(plain->Ok, nullptr);
}

TEST_F(SVGDialogTest, MissingPictureFailsAtCreation)
{
  // A picture that was never registered stops the creation with an exception, so no half-built
  // dialog reaches the caller.
  EXPECT_THROW(TCustomSVGMessageDialog::Create<TMissingDialog>(), EResNotFound);
}

}  // namespace
}  // namespace qvx::gui
