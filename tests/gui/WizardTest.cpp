/*
 * Runs XML-described wizards modally against a small job and checks which pages are listed, how
 * navigation behaves and how large the window becomes. The fixture writes the description, and the
 * callback given to Run receives the open dialog, copies what it needs into locals and must close
 * the dialog so that the modal run can return. The wizard makes the page objects itself, so the
 * page class reports through static members, which SetUp resets before each test.
 */
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "Converter/Core/cmProp.h"
#include "Converter/Core/dmProject.h"
#include "gui/cmWizard.h"
#include "WizardRun.h"
#include "support/ModalDialog.h"

namespace qvx::gui {
namespace {

// A job whose two published properties are what the descriptions' "if" conditions refer to.
// Conditions use the published name, so "wizardShowFolder" reads ShowFolder.
class TWizardJob final : public TCustomProperties {
public:
  static const TPropTable& Table()
  {
    using C = TWizardJob;
    // Built once on first use and chained to the base class's table, so inherited properties stay
    // reachable through this one.
    static const TPropTableOf<C> table = [] {
      TPropTableOf<C> t(u"TWizardJob", &TCustomProperties::Table());
      t.Field(u"wizardShowFolder", &C::ShowFolder).Field(u"Mode", &C::Mode);
      return t;
    }();
    return table;
  }
  const TPropTable& PropTable() const override { return Table(); }
  bool ShowFolder = false;
  String Mode = u"PDF";
};

// A page that edits the job's Mode and counts its loads; it records the order
// of its making hooks.
class TModePage : public TCommonWizardFrame {
public:
  // The text shows whether WizardNode was already set when the hook ran; the hook test expects the
  // plain form, so the node must still be null here.
  void AfterCreate() override { Hooks.push_back(WizardNode ? "AfterCreate with node" : "AfterCreate"); }
  void Prepare() override
  {
    Hooks.push_back("Prepare");
    TCommonWizardFrame::Prepare();
  }
  void Load() override { ++Loads; }
  static inline std::vector<std::string> Hooks;
  bool CanNext() override { return Valid; }
  static inline int Loads = 0;
  static inline bool Valid = true;
};

class WizardTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    RegisterWizardPage<TModePage>(u"Page");
    FJob.List().Add(u"/mail/a.eml");
    TModePage::Loads = 0;
    TModePage::Valid = true;
    TModePage::Hooks.clear();
  }
  // The DPI handler is global, so one installed by a test would otherwise stay in force for the
  // tests after it.
  void TearDown() override { SetScreenDPIHandler(nullptr); }
  void Describe(const std::string& Pages, const std::string& Attributes = {}) { FWizard.Describe(Pages, Attributes); }
  bool Run(std::function<void(TCustomWizard&)> Act) { return FWizard.Run(FJob, std::move(Act)); }
  // Clicks a row counted from 0 as drawn, group headings included. Row 1 gives y = 16 + 32 + 10 =
  // 58, which is 10 pixels into that row.
  static void ClickRow(TCustomWizard& Wizard, int VisibleRow)
  {
    QTest::mouseClick(&Wizard.PageBox(), Qt::LeftButton, {}, QPoint(60, 16 + 32 * VisibleRow + 10));
  }

  testing::WizardRun FWizard;
  TWizardJob FJob;
};

// The "Always" page keeps the list from being empty, so the window opens in each case and can be
// cancelled, which makes Run return false. The third case shows that the comparison ignores case:
// "pdf" does not count as different from "PDF".
TEST_F(WizardTest, ConditionsDecideWhichPagesAreListed)
{
  struct Case {
    std::string If;
    bool ShowFolder;
    String Mode;
    bool Listed;
  };
  for (const Case& c : std::vector<Case>{{"wizardShowFolder=True", false, u"PDF", false},
                                         {"wizardShowFolder=True", true, u"PDF", true},
                                         {"Mode&lt;&gt;PDF", false, u"pdf", false},
                                         {"Mode&lt;&gt;PDF", false, u"TIFF", true}}) {
    Describe(R"(<page class="Page" caption="Always"/><page class="Page" caption="Maybe" if=")" + c.If + R"("/>)");
    FJob.ShowFolder = c.ShowFolder;
    FJob.Mode = c.Mode;
    int rows = 0;
    EXPECT_FALSE(Run([&](TCustomWizard& wizard) {
      rows = wizard.Pages().Count();
      wizard.Button(wbCancel)->click();
    }));
    EXPECT_EQ(rows, c.Listed ? 2 : 1) << c.If;
  }
}

// The default job has ShowFolder false and Mode "PDF", so both conditions fail, and the one on the
// category also removes the page inside it. Success is then reported without a dialog.
TEST_F(WizardTest, AWizardWithoutPagesFinishesWithoutAWindow)
{
  Describe(R"(<page class="Page" caption="Folder" if="wizardShowFolder=True"/>
              <category if="Mode=TIFF"><page class="Page" caption="Tiff"/></category>)");
  bool shown = false;
  qvx::testing::WhenModalShows([&](QDialog& dialog) { shown = true; dialog.reject(); }, 0);
  EXPECT_TRUE(ExecuteXMLWizard(u"w", FJob, nullptr));
  // Lets the event loop run, so that a window shown late would still be noticed.
  QTest::qWait(20);
  EXPECT_FALSE(shown);
}

// The rows are Destination, the Options heading, PDF and TIFF. Clicking row 1 ends at index 2, so
// page indexes count headings too, and the page keeps its full caption path.
TEST_F(WizardTest, ClickingAHeadingSelectsTheFirstPageOfItsGroup)
{
  Describe(R"(<page class="Page" caption="Destination"/><page class="Page" caption="Options\PDF"/>
              <page class="Page" caption="Options\TIFF"/>)");
  int index = -1;
  String frameCaption;
  EXPECT_TRUE(Run([&](TCustomWizard& wizard) {
    ClickRow(wizard, 1);
    index = wizard.PageBox().PageIndex();
    frameCaption = wizard.CurrentFrame()->WizardNode->GetValues(u"caption");
    wizard.Button(wbStart)->click();
  }));
  EXPECT_EQ(index, 2);
  EXPECT_EQ(frameCaption, u"Options\\PDF");
}

// 144 DPI scales by 144 / 96 = 1.5. A width of 560 becomes 840, below the default 1200, so the
// default stays; 1000 by 700 becomes 1500 by 1050 and wins.
TEST_F(WizardTest, TheDescriptionsSizeOnlyEnlargesTheScaledDefault)
{
  SetScreenDPIHandler([] { return 144; });
  struct Case {
    std::string Attributes;
    QSize Expected;
  };
  for (const Case& c : std::vector<Case>{{R"( width="560")", {1200, 900}}, {R"( width="1000" height="700")", {1500, 1050}}}) {
    Describe(R"(<page class="Page" caption="Only"/>)", c.Attributes);
    QSize size;
    Run([&](TCustomWizard& wizard) {
      size = wizard.size();
      wizard.reject();
    });
    EXPECT_EQ(size, c.Expected) << c.Attributes;
  }
}

TEST_F(WizardTest, NextIsDisabledWhileThePageIsInvalidButBackStillGoesBack)
{
  Describe(R"(<page class="Page" caption="One"/><page class="Page" caption="Two"/>)");
  bool nextWhileInvalid = true;
  int afterBack = -1;
  Run([&](TCustomWizard& wizard) {
    wizard.Button(wbNext)->click();
    TModePage::Valid = false;
    // Changing the static flag notifies nobody, so the buttons have to be refreshed by hand.
    wizard.SetButtons();
    EXPECT_FALSE(wizard.Button(wbNext)->isEnabled());
    wizard.Button(wbBack)->click();
    afterBack = wizard.PageBox().PageIndex();
    nextWhileInvalid = wizard.Button(wbNext)->isEnabled();
    wizard.reject();
  });
  EXPECT_EQ(afterBack, 0);
  EXPECT_FALSE(nextWhileInvalid);
  // One load each for page One at opening, page Two after Next and page One again after Back.
  EXPECT_EQ(TModePage::Loads, 3);
}

TEST_F(WizardTest, EachPageGetsAfterCreateOnceBeforePrepare)
{
  Describe(R"(<page class="Page" caption="One"/><page class="Page" caption="Two"/>)");
  Run([&](TCustomWizard& wizard) {
    wizard.Button(wbNext)->click();
    wizard.Button(wbBack)->click();
    wizard.reject();
  });
  // Two pairs for two pages: returning to page One loads it again but neither remakes nor prepares
  // it.
  EXPECT_EQ(TModePage::Hooks, (std::vector<std::string>{"AfterCreate", "Prepare", "AfterCreate", "Prepare"}));
}

TEST_F(WizardTest, AnUnregisteredPageClassIsAnAssertion)
{
  Describe(R"(<page class="Missing" caption="X"/>)");
  EXPECT_THROW(ExecuteXMLWizard(u"w", FJob, nullptr), EAssertionFailed);
}

}  // namespace
}  // namespace qvx::gui
