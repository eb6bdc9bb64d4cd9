/*
 * Drives the advanced filter dialog through its own buttons and checks what is left in the filter
 * it was opened on. Each test fills a sample filter and passes a callback to a helper, which runs
 * it inside the modal dialog and then presses the button that ends it. Since the filter goes in by
 * reference, the test reads the outcome from the same object: OK must store the edits, Cancel must
 * leave it as it was, and Clear reaches it only through OK.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "gui/AdvancedFilterDlg.h"
#include "platform/ui/uiDateEdit.h"
#include "support/ModalDialog.h"

using namespace qvx;
using namespace qvx::gui;

namespace {

TFilterProperties SampleFilter()
{
  TFilterProperties filter(u"eml;msg");
  filter.NameContains = u"invoice";
  filter.NameNotContains = u"draft";
  filter.SizeMoreThan = u"1 KB";
  filter.SizeLessThan = u"2 MB";
  // The .75 is a part of a day, so that a date cut to 45000 can be told from one merely copied
  // back.
  filter.DateNewerThan = 45000.75;
  filter.DateOlderThan = 45100;
  return filter;
}

// Runs Open on the filter; once the dialog is up, Edit works in it and Button is pressed.
bool OpenAndPress(TFilterProperties& Filter, QPushButton* TAdvancedFilterDialog::*Button,
                  const std::function<void(TAdvancedFilterDialog&)>& Edit)
{
  // This has to be arranged before Open, which does not return until the dialog has been closed by
  // the button.
  qvx::testing::WhenModalShows([&](QDialog& shown) {
    auto& dialog = dynamic_cast<TAdvancedFilterDialog&>(shown);
    Edit(dialog);
    QTest::mouseClick(dialog.*Button, Qt::LeftButton);
  });
  return TAdvancedFilterDialog::Open(Filter);
}

}  // namespace

TEST(AdvancedFilterDlgTest, OKWritesTheTextsAsTypedAndTheDatesAsWholeDays)
{
  TFilterProperties filter = SampleFilter();
  EXPECT_TRUE(OpenAndPress(filter, &TAdvancedFilterDialog::bnOK, [](TAdvancedFilterDialog& d) {
    EXPECT_EQ(d.edFileNameContains->text(), QStringLiteral("invoice"));
    EXPECT_EQ(d.edDateNewer->Value(), 45000);
    d.edSizeMore->setText(QStringLiteral("300K"));
    d.edDateOlder->Clear();
  }));
  EXPECT_EQ(filter.NameContains, u"invoice");
  EXPECT_EQ(filter.SizeMoreThan, u"300K");
  EXPECT_EQ(filter.DateNewerThan, 45000);
  EXPECT_EQ(filter.DateOlderThan, 0);
}

TEST(AdvancedFilterDlgTest, ClearEmptiesEverythingAndCancelChangesNothing)
{
  TFilterProperties filter = SampleFilter();
  EXPECT_FALSE(OpenAndPress(filter, &TAdvancedFilterDialog::bnCancel, [](TAdvancedFilterDialog& d) {
    QTest::mouseClick(d.btnClear, Qt::LeftButton);
    EXPECT_TRUE(d.isVisible());
  }));
  EXPECT_EQ(filter.NameContains, u"invoice");
  EXPECT_EQ(filter.DateOlderThan, 45100);

  EXPECT_TRUE(OpenAndPress(filter, &TAdvancedFilterDialog::bnOK,
                           [](TAdvancedFilterDialog& d) { QTest::mouseClick(d.btnClear, Qt::LeftButton); }));
  const TFilterProperties cleared(u"eml;msg");
  EXPECT_EQ(filter.NameContains, cleared.NameContains);
  EXPECT_EQ(filter.NameNotContains, cleared.NameNotContains);
  EXPECT_EQ(filter.SizeMoreThan, cleared.SizeMoreThan);
  EXPECT_EQ(filter.SizeLessThan, cleared.SizeLessThan);
  EXPECT_EQ(filter.DateNewerThan, 0);
  EXPECT_EQ(filter.DateOlderThan, 0);
  EXPECT_FALSE(filter.AdvancedUsed());
}
