#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTest>

#include "Converter/Core/dmProject.h"
#include "gui/EnumProgressDlg.h"
#include "gui/InfiniteProgress.h"

using namespace qvx;
using namespace qvx::gui;

namespace {

class EnumProgressDlgTest : public ::testing::Test {
protected:
  EnumProgressDlgTest()
  {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    GlobalTimers = &FTimers;
  }
  ~EnumProgressDlgTest() override
  {
    GlobalTimers = nullptr;
    QLocale::setDefault(QLocale::system());
  }
  void Wait(std::int64_t Ms)
  {
    FNow += Ms;
    FTimers.Pump();
  }
  std::unique_ptr<TEnumerateFilesProgressDialog> NewDialog()
  {
    return std::make_unique<TEnumerateFilesProgressDialog>(&FMain, [this] { return FNow; });
  }

  std::int64_t FNow = 0;
  TTimers FTimers{[this] { return FNow; }};
  QWidget FMain;
};

}  // namespace

TEST_F(EnumProgressDlgTest, CountHasThousandsSeparatorsAndTwoDigits)
{
  const struct {
    std::int64_t Count;
    String Text;
  } cases[] = {{0, u"00 files found"}, {5, u"05 files found"}, {42, u"42 files found"},
               {1234, u"1,234 files found"}, {1234567, u"1,234,567 files found"}};
  for (const auto& c : cases) EXPECT_EQ(FormatFilesFound(c.Count), c.Text) << c.Count;
}

TEST_F(EnumProgressDlgTest, AnEnumerationEndingWithinHalfASecondNeverShowsIt)
{
  auto dialog = NewDialog();
  Wait(499);
  bool cancel = false;
  dialog->ShowProgress(u"/mail/", 3, cancel);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(dialog->Spinner(), nullptr);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  dialog.reset();
  Wait(1000);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(EnumProgressDlgTest, ShownAfterHalfASecondWithTheCountBlockingTheMainWindow)
{
  auto dialog = NewDialog();
  Wait(500);
  ASSERT_TRUE(dialog->isVisible());
  EXPECT_EQ(QApplication::activeModalWidget(), dialog.get());
  const auto* spinner = dialog->Spinner();
  ASSERT_NE(spinner, nullptr);
  EXPECT_TRUE(spinner->Active());
  EXPECT_EQ(spinner->Interval(), 120);
  EXPECT_EQ(spinner->size(), QSize(67, 67));
  bool cancel = false;
  dialog->ShowProgress(u"/mail/2024/", 1234, cancel);
  EXPECT_EQ(dialog->FoundLabel()->text(), QStringLiteral("1,234 files found"));
  EXPECT_FALSE(cancel);
  dialog.reset();
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(EnumProgressDlgTest, CancelAndTheCloseBoxBothStopTheNextProgressCall)
{
  const std::function<void(TEnumerateFilesProgressDialog&)> stops[] = {
      [](TEnumerateFilesProgressDialog& d) { QTest::mouseClick(d.CancelButton(), Qt::LeftButton); },
      [](TEnumerateFilesProgressDialog& d) { d.close(); },
      [](TEnumerateFilesProgressDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); },
  };
  for (const auto& stop : stops) {
    auto dialog = NewDialog();
    Wait(500);
    stop(*dialog);
    EXPECT_TRUE(dialog->isVisible());
    bool cancel = false;
    dialog->ShowProgress(u"/mail/", 1, cancel);
    EXPECT_TRUE(cancel);
  }
}
