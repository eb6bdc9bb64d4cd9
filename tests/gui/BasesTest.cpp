/*
 * Drives the base classes of frames, forms and dialogs with a private bus, timers and a one-word
 * translation catalogue, and checks when they translate themselves, which bus events reach them
 * and what goes when they are destroyed. The fixture installs these globals before a test creates
 * a window. A frame is translated from the event loop after its creation, a dialog when it is
 * shown.
 */
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include "Common/MessageBus.h"
#include "Converter/Core/dmProject.h"
#include "gui/cmDialog.h"
#include "gui/cmForm.h"
#include "gui/cmFrame.h"
#include "platform/ui/uiTranslate.h"
#include "support/MoCatalogue.h"

namespace qvx::gui {
namespace {

// Logs each converter event as its number and each Translate call as -1. Translate does nothing
// else here, so a label that changes its text was not translated by this override.
class TRecordingFrame : public TCommonFrame {
public:
  explicit TRecordingFrame(std::vector<int>& Log) : FLog(Log) { FLabel = new QLabel(QStringLiteral("Cancel"), this); }
  void Notify(TConverterNotify Event) override { FLog.push_back(Event); }
  void Translate() override { FLog.push_back(-1); }
  QLabel* FLabel;

private:
  std::vector<int>& FLog;
};

class BasesTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    GlobalBus = &FBus;
    GlobalTimers = &FTimers;
    SetTranslationCatalogue(std::make_shared<TMoCatalogue>(TMoCatalogue::FromBytes(testing::MakeMo({{"Cancel", "Abbrechen"}}))));
  }
  void TearDown() override
  {
    SetTranslationCatalogue(nullptr);
    SetScreenDPIHandler(nullptr);
    GlobalBus = nullptr;
    GlobalTimers = nullptr;
  }
  TMessageBus FBus;
  TTimers FTimers;
};

TEST_F(BasesTest, FrameDestroyedBeforeTheLoopRunsLeavesNothingBehind)
{
  std::vector<int> log;
  auto frame = std::make_unique<TRecordingFrame>(log);
  FTimers.AddTimer(1000, TTimerEvent(frame.get(), [] {}), u"FrameTimer", 0);
  // The frame dies with its first translation still waiting for the event loop; running the loop
  // afterwards must not call into it.
  frame.reset();
  QCoreApplication::processEvents();
  FBus.Publish(u"language.change");
  FBus.Publish(u"frame.notify", Variant(0));
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(FTimers.NextDueIn()) << "the frame's timer goes with it";
}

TEST_F(BasesTest, FrameTranslatesOnceTheCreatingCodeHasFinished)
{
  std::vector<int> log;
  TRecordingFrame frame(log);
  EXPECT_EQ(frame.FLabel->text(), QStringLiteral("Cancel"));
  QCoreApplication::processEvents();
  EXPECT_EQ(frame.FLabel->text(), QStringLiteral("Abbrechen"));
}

TEST_F(BasesTest, EveryLiveFrameHearsTheBus)
{
  std::vector<int> first, second;
  TRecordingFrame a(first), b(second);
  FBus.Publish(u"frame.notify", Variant(0));
  FBus.Publish(u"frame.notify", Variant(1));
  FBus.Publish(u"language.change");
  const std::vector<int> expected{cnStartConvert, cnStopConvert, -1};
  EXPECT_EQ(first, expected);
  EXPECT_EQ(second, expected);
}

TEST_F(BasesTest, FormsAndDialogsTakeTheScaledFontAndTranslateWhenShown)
{
  const struct {
    // 13 pixels at 96 DPI scale to 16.25 at 120, giving 16, and to 19.5 at 144, giving 20.
    int Dpi, Height;
  } cases[] = {{96, 13}, {120, 16}, {144, 20}};
  for (const auto& c : cases) {
    SetScreenDPIHandler([&c] { return c.Dpi; });
    TCommonDialog dialog;
    TCustomConverterForm form;
    EXPECT_EQ(dialog.font().pixelSize(), c.Height) << c.Dpi;
    EXPECT_EQ(form.font().pixelSize(), c.Height) << c.Dpi;
  }
  // The last handler refers to the loop's c, so it is removed before another dialog asks for the
  // DPI.
  SetScreenDPIHandler(nullptr);
  TCommonDialog dialog;
  auto* label = new QLabel(QStringLiteral("Cancel"), &dialog);
  EXPECT_EQ(label->text(), QStringLiteral("Cancel"));
  dialog.show();
  EXPECT_EQ(label->text(), QStringLiteral("Abbrechen"));
}

}  // namespace
}  // namespace qvx::gui
