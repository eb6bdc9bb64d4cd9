// Form elements in the HTML panel, offscreen: the Qt controls they get, where
// those lie, and what the user's typing and choosing does to the elements.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimeEdit>

#include "html/layout/htDocument.h"
#include "html/layout/htFormElements.h"
#include "platform/ui/uiHtPanel.h"
#include "platform/ui/uiQtString.h"

namespace qvx {
namespace {

// Shows a 400 x 300 panel for each test. A test loads markup, fetches an element by its id, and
// passes that element's control to Widget to reach the Qt widget behind it.
class HtFormControls : public ::testing::Test {
protected:
  HtFormControls()
  {
    Panel.resize(400, 300);
    Panel.show();
  }
  // Loads and paints, which creates and places the controls.
  void Load(StringView Html)
  {
    Panel.LoadFromString(String(Html));
    QCoreApplication::processEvents();
    Panel.viewport()->grab();
  }
  // The id must be in the loaded document and T must fit the element's class, or the cast gives
  // null.
  template <class T>
  T& ById(StringView Id)
  {
    auto* E = dynamic_cast<T*>(Panel.Doc().FindNodebyAttr(u"", u"id", Id));
    EXPECT_NE(E, nullptr);
    return *E;
  }
  // Finds the widget by its place: the viewport's descendant of type W whose geometry equals the
  // bounds the control reports. A match therefore also proves that the widget lies where the
  // control says it does. Null when none matches.
  template <class W>
  W* Widget(const html::IHtControl* C)
  {
    for (W* Child : Panel.viewport()->findChildren<W*>()) {
      const QRect G = Child->geometry();
      const html::TRect R = C->BoundsRect();
      // Right and Bottom are exclusive edges here, while QRect takes a width and a height, hence
      // the differences.
      if (G == QRect(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top)) return Child;
    }
    return nullptr;
  }

  THtPanel Panel;
};

TEST_F(HtFormControls, ATextInputGetsALineEditOverItsContentBoxAndTypingChangesItsValue)
{
  Load(u"<body style='margin:0'><p>before</p><input id=i value=abc maxlength=6 placeholder=hint></body>");
  auto& I = ById<html::TInputElement>(u"i");
  ASSERT_NE(I.Control(), nullptr);
  auto* Edit = Widget<QLineEdit>(I.Control());
  ASSERT_NE(Edit, nullptr);
  EXPECT_TRUE(Edit->isVisible());
  EXPECT_EQ(Edit->geometry().topLeft(), QPoint(I.ControlOriginX(), I.ControlOriginY()));
  // The paragraph above pushes the input down, so a control left at the viewport's origin would
  // fail here.
  EXPECT_GT(Edit->geometry().top(), 0);
  EXPECT_EQ(Edit->maxLength(), 6);
  EXPECT_EQ(Edit->placeholderText(), "hint");
  EXPECT_EQ(Edit->text(), "abc");
  // The three letters go in after abc and just fill the six characters that maxlength allows.
  QTest::keyClicks(Edit, "xyz");
  EXPECT_EQ(I.GetValue(), u"abcxyz");
  // The change handling copied the value into the attribute.
  EXPECT_EQ(I.GetAttribute(u"value"), u"abcxyz");
  // Set by the engine: no change handling.
  I.SetValue(u"set");
  EXPECT_EQ(Edit->text(), "set");
}

TEST_F(HtFormControls, DatesTimesAndNumbersGetTheirEditors)
{
  Load(
      u"<input id=d type=date value=2024-03-05><input id=t type=time value=07:45>"
      u"<input id=n type=number valuetype=float decimaldigits=1 maxvalue=50 value=12.5>");
  auto& D = ById<html::TInputElement>(u"d");
  auto* DateEdit = Widget<QDateEdit>(D.Control());
  ASSERT_NE(DateEdit, nullptr);
  EXPECT_EQ(DateEdit->date(), QDate(2024, 3, 5));
  // The value keeps the year-month-day form of the markup.
  EXPECT_EQ(D.GetValue(), u"2024-03-05");
  auto* TimeEdit = Widget<QTimeEdit>(ById<html::TInputElement>(u"t").Control());
  ASSERT_NE(TimeEdit, nullptr);
  EXPECT_EQ(TimeEdit->time(), QTime(7, 45));
  auto* Spin = Widget<QDoubleSpinBox>(ById<html::TInputElement>(u"n").Control());
  ASSERT_NE(Spin, nullptr);
  // The one decimal comes from decimaldigits and the limit below from maxvalue.
  EXPECT_EQ(Spin->decimals(), 1);
  EXPECT_EQ(Spin->maximum(), 50);
  EXPECT_EQ(ById<html::TInputElement>(u"n").GetValue(), u"12.5");
}

TEST_F(HtFormControls, OptionMarkupIsLiteralInADropDownAndHtmlInAList)
{
  // The plain select becomes a drop-down, while the one with size=3 and multiple becomes a list.
  Load(
      u"<body style='margin:0'><select id=d><option value=1>&lt;b&gt;one</option></select>"
      u"<select id=l size=3 multiple><option value=r><span style='background:#ff0000'>red</span></option>"
      u"<option value=g>green</option></select><textarea id=t cols=10 rows=2>a text</textarea></body>");
  auto& D = ById<html::TSelectElement>(u"d");
  auto* Combo = Widget<QComboBox>(D.Control());
  ASSERT_NE(Combo, nullptr);
  // The entities stay undecoded: the item's text is the option's markup as written.
  EXPECT_EQ(Combo->itemText(0), "&lt;b&gt;one");
  auto& L = ById<html::TSelectElement>(u"l");
  auto* List = Widget<QListWidget>(L.Control());
  ASSERT_NE(List, nullptr);
  // The item holds the option's markup as the document writes it out again, so the single quotes
  // of the style come back as double ones.
  EXPECT_EQ(List->item(0)->text(), "<span style=\"background:#ff0000\">red</span>");
  // The first item paints its red background: the markup was laid out.
  const QImage Image = List->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // Format_RGB32 pixels read back as opaque, so they can be compared directly with qRgb; the scan
  // stops at the first pure red one.
  bool Red = false;
  for (int Y = 0; Y < Image.height() && !Red; ++Y)
    for (int X = 0; X < Image.width() && !Red; ++X) Red = Image.pixel(X, Y) == qRgb(255, 0, 0);
  EXPECT_TRUE(Red);
  // Choosing items writes the value and the options' selected attributes.
  List->item(1)->setSelected(true);
  EXPECT_EQ(L.GetValue(), u"g");
  List->item(0)->setSelected(true);
  // The values are joined by commas in the order of the items, not of the choosing: green was
  // chosen first, yet r comes before g.
  EXPECT_EQ(L.GetValue(), u"r,g");
  auto* Memo = Widget<QPlainTextEdit>(ById<html::TTextAreaElement>(u"t").Control());
  ASSERT_NE(Memo, nullptr);
  EXPECT_EQ(Memo->toPlainText(), "a text");
}

}  // namespace
}  // namespace qvx
