// The document pane converts on a worker thread: the window answers while a
// large attachment converts, a page deleted mid-conversion stops its worker,
// the first part of a document too large shows with the shortened line, and
// one load lays its document out once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <atomic>
#include <latch>
#include <mutex>
#include <pthread.h>
#include <string>
#include <time.h>

#include "Common/Timers.h"
#include "Common/xDispatcher.h"
#include "Common/xUnicode.h"
#include "Common/xWorkBudget.h"
#include "Converter/Core/dmProject.h"
#include "Converter/Mail/MailUnits.h"
#include "PreviewWait.h"
#include "gui/GuiUnits.h"
#include "gui/ImageLoader.h"
#include "gui/frMailAttachment.h"
#include "gui/frMailAttachmentHCL.h"
#include "html/canvas/htDocumentConverter.h"
#include "html/image/htImage.h"
#include "html/layout/htDocument.h"
#include "import/base/htOfficeDocument.h"
#include "import/htImporterUnits.h"
#include "platform/ui/uiHtPanel.h"
#include "platform/ui/uiQtString.h"
#include "support/FakeMail.h"
#include "support/Linearity.h"
#include "support/StoredZip.h"

using namespace qvx;
using namespace qvx::gui;
using namespace qvx::testing;

namespace {

// A workbook of one sheet of Rows rows of Columns numbers, deflated.
RawByteString NumberWorkbook(int Rows, int Columns)
{
  const std::string ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  const std::string main = "application/vnd.openxmlformats-officedocument.spreadsheetml";
  std::string sheet = "<?xml version=\"1.0\"?><worksheet xmlns=\"" + ns + "\"><sheetData>";
  // Tags take 14 characters of each cell and its digits and share of the row tags come on top, so
  // 24 is an estimate. The string can still grow past it; the reserve only saves repeated copying.
  // The product is formed in size_t, not int.
  sheet.reserve(static_cast<std::size_t>(Rows) * static_cast<std::size_t>(Columns) * 24);
  for (int r = 1; r <= Rows; ++r) {
    sheet += "<row r=\"" + std::to_string(r) + "\">";
    // Row 3 gives 30, 31, 32 and so on, which keeps the numbers distinct for up to 10 columns.
    for (int c = 0; c < Columns; ++c) sheet += "<c><v>" + std::to_string(r * 10 + c) + "</v></c>";
    sheet += "</row>";
  }
  sheet += "</sheetData></worksheet>";
  // The parts form a chain: the package relations lead to the workbook, and its rId1 leads through
  // the workbook's relations to sheet1.xml. A changed path or id has to be changed at both ends.
  return StoredZip(
      {{"[Content_Types].xml",
        "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" ContentType=\"" + main + ".sheet.main+xml\"/>"
        "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"" + main + ".worksheet+xml\"/></Types>"},
       {"_rels/.rels",
        "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"" + rel + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
       {"xl/_rels/workbook.xml.rels",
        "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"" + rel + "/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
       {"xl/workbook.xml", "<?xml version=\"1.0\"?><workbook xmlns=\"" + ns + "\" xmlns:r=\"" + rel +
                               "\"><sheets><sheet name=\"Numbers\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
       {"xl/worksheets/sheet1.xml", sheet}},
      true);
}

std::shared_ptr<FakeAttach> Attach(String Name, RawByteString Data)
{
  auto attach = std::make_shared<FakeAttach>(std::move(Name));
  attach->SetData(std::move(Data));
  return attach;
}

// Gives the HTML the test sets, whatever the stream holds.
class FixedConverter final : public html::IHtDocumentConverter {
public:
  explicit FixedConverter(String Html) : FHtml(std::move(Html)) {}
  String FiletoHTML(const String&) override { return FHtml; }
  String StreamtoHTML(TStream&) override { return FHtml; }
  String StreamtoText(TStream&, const html::THtTextCallback&) override { return {}; }
  String DocumentClass() const override { return u"TFixed"; }

private:
  String FHtml;
};

// Writes HTML a chunk at a time until its budget runs out, as an importer
// of a file too large does; Written chunks first when it catches the end.
class BudgetEatingConverter final : public html::IHtDocumentConverter {
public:
  explicit BudgetEatingConverter(bool WriteFirst) : FWriteFirst(WriteFirst) {}
  String FiletoHTML(const String&) override { return {}; }
  String StreamtoHTML(TStream& Stream) override
  {
    // Each call builds a new TEating through the factory, so no state of one conversion reaches
    // the next.
    return html::THtOfficeDocumentClass{u"TEating", [this] { return std::make_unique<TEating>(FWriteFirst); }}
        .StreamtoHTML(Stream);
  }
  String StreamtoText(TStream&, const html::THtTextCallback&) override { return {}; }
  String DocumentClass() const override { return u"TEating"; }

private:
  class TEating final : public html::THtOfficeDocument {
  public:
    explicit TEating(bool WriteFirst) : FWriteFirst(WriteFirst) {}
    bool OpenContainer() override
    {
      // Charging the largest possible amount uses the budget up before the first chunk, which
      // gives the case with nothing to show.
      if (!FWriteFirst) ChargeWork(UINT64_MAX);
      HTML->Add(u"<table>");
      // The loop has no exit of its own. It ends only by an exception, so this converter needs a
      // budget that runs out.
      for (int row = 0;; ++row) HTML->Add(u"<tr><td>row ").AddInt(row).Add(u"</td></tr>");
    }
    bool FWriteFirst;
  };
  bool FWriteFirst;
};

// The window thread's queue, counting what workers posted.
class TCountingDispatcher final : public IDispatcher {
public:
  void Post(std::function<void()> Proc) override
  {
    ++Posted;
    FQueue.Post(std::move(Proc));
  }
  std::size_t Pump(std::chrono::milliseconds Timeout = std::chrono::milliseconds(0)) { return FQueue.Pump(Timeout); }
  // Atomic because workers post from their own threads while the test reads the count.
  std::atomic<int> Posted{0};

private:
  TQueuedDispatcher FQueue;
};

// CPU seconds used on the clock, or Last when it can no longer be read. A caller that passes its
// previous reading thus keeps the final known value, and differences never jump back to zero.
double ClockSeconds(clockid_t Clock, double Last)
{
  timespec now{};
  if (clock_gettime(Clock, &now) != 0) return Last;  // the thread ended
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

class PreviewWorker : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    InitMailUnits();
    InitGuiUnits();
    html::InitImageUnits();
    html::InitImporterUnits();
  }
  PreviewWorker()
  {
    GlobalTimers = &FTimers;
    SetWindowDispatcher(FDispatcher);
  }
  ~PreviewWorker() override
  {
    // The workers are joined while the dispatcher and timers still stand, so none is left to post
    // into a queue being replaced. GlobalTimers is cleared last but before the member it points to
    // is destroyed.
    JoinImageLoaderWorkers();
    SetWindowDispatcher(std::make_shared<TQueuedDispatcher>());
    GlobalTimers = nullptr;
  }
  // Moves the test's own clock and runs what has come due, so delays pass without real waiting and
  // only when a test says so.
  void AdvanceTimers(std::int64_t Ms)
  {
    FNow += Ms;
    FTimers.Pump();
  }
  static std::shared_ptr<html::IHtDocumentConverter> Converter(StringView Format)
  {
    return html::THtDocumentConverter::GetConverter(String(Format));
  }

  // Each round of waiting also pumps the window queue for up to 25 ms. A finished conversion comes
  // back through that queue, so without the pump the pane would never see its result.
  bool Wait(const TMailAttachmentHCLFrame& Pane)
  {
    return WaitForPreview(Pane, [this] { FDispatcher->Pump(std::chrono::milliseconds(25)); });
  }

  // Declared ahead of FTimers, whose clock reads it, and therefore initialised first and destroyed
  // last.
  std::int64_t FNow = 0;
  TTimers FTimers{[this] { return FNow; }};
  std::shared_ptr<TCountingDispatcher> FDispatcher = std::make_shared<TCountingDispatcher>();
};

// Holds a worker until released, once its conversion has charged MidWay
// units (at its start for 0), and tells its CPU clock and its budget.
struct TWorkerHold {
  std::uint64_t MidWay = 0;
  // Two one-way gates: the test waits on Started until the worker has arrived, and the worker
  // waits on Released. Clock and Budget are written before Started opens, so the test may read
  // them after its wait.
  std::latch Started{1}, Released{1};
  clockid_t Clock{};
  std::shared_ptr<const TWorkBudget> Budget;
  bool Held = false;  // the worker's own

  TMailAttachmentHCLFrame::TWorkerStartEvent Hook()
  {
    return [this](std::stop_token, std::shared_ptr<TWorkBudget> budget) {
      pthread_getcpuclockid(pthread_self(), &Clock);
      Budget = budget;
      if (MidWay == 0) return Hold();
      budget->OnCharge = [this](std::uint64_t used) {
        // Charges come in lumps and may step over MidWay, hence >= and not ==. The charges after
        // release are over the mark too, and Held keeps them from counting the latch down a second
        // time, below zero.
        if (used >= MidWay && !Held) Hold();
      };
    };
  }
  void Hold()
  {
    Held = true;
    Started.count_down();
    Released.wait();
  }
};

// Far enough into the large workbook that its rows are being read.
constexpr std::uint64_t kMidImport = std::uint64_t{8} << 20;

const RawByteString& LargeWorkbook()
{
  // A million cells, built on first use and then shared by the tests that need a long conversion.
  static const RawByteString bytes = NumberWorkbook(200000, 5);
  return bytes;
}

}  // namespace

// Holds the worker in the middle of the import and uses the window meanwhile: a posted call,
// typing, resizing, the loading label and a second pane. Then it releases the worker and compares
// the CPU time of the two threads, which shows that the work is not done on the window's side.
TEST_F(PreviewWorker, TheWindowAnswersWhileALargeSheetConverts)
{
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* edit = new QLineEdit(&window);
  auto* pane = new TMailAttachmentHCLFrame(&window);
  auto* other = new TMailAttachmentHCLFrame(&window);
  layout->addWidget(edit);
  layout->addWidget(pane);
  layout->addWidget(other);
  window.resize(400, 300);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  TWorkerHold hold{kMidImport};
  // The hook must be in place before Open, which is what starts the worker.
  pane->OnWorkerStart = hold.Hook();
  pane->Open(Attach(u"numbers.xlsx", LargeWorkbook()), Converter(u"XLSX"));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "no application-wide wait cursor";
  hold.Started.wait();
  ASSERT_GE(hold.Budget->Used(), kMidImport);

  // The worker is held mid-import: the window thread goes on.
  bool posted = false;
  WindowDispatcher()->Post([&posted] { posted = true; });
  FDispatcher->Pump();
  EXPECT_TRUE(posted);
  edit->setFocus();
  QTest::keyClicks(edit, QStringLiteral("abc"));
  EXPECT_EQ(edit->text(), QStringLiteral("abc"));
  window.resize(640, 480);
  QApplication::processEvents();
  EXPECT_EQ(pane->width(), 640);
  AdvanceTimers(TMailAttachmentHCLFrame::kLoadingDelay);
  EXPECT_FALSE(pane->lbError->isHidden());
  EXPECT_EQ(pane->lbError->text(), ToQString(kLoadingPreview));
  other->Open(Attach(u"minutes.txt", "Hello other"), Converter(u"TXT"));
  // The second pane finishes while the first is still held, so conversions do not queue behind one
  // another.
  ASSERT_TRUE(Wait(*other));
  EXPECT_NE(other->FView->Doc().GetInnerText().find(u"Hello other"), String::npos);
  EXPECT_TRUE(pane->Loading());

  // While the worker converts, the window thread only waits for events. The
  // test's polling and the window's own timers wake it too, at a cost that
  // grows with the wall time a busy machine stretches the conversion over:
  // that cost is measured first, while the worker is still held, and left out.
  constexpr int kPollMs = 50;
  const double idleStart = ThreadCpuSeconds();
  constexpr int kIdleRounds = 10;
  for (int round = 0; round < kIdleRounds; ++round) QTest::qWait(kPollMs);
  const double idlePerRound = (ThreadCpuSeconds() - idleStart) / kIdleRounds;
  const double windowStart = ThreadCpuSeconds();
  const double workerStart = ClockSeconds(hold.Clock, 0);
  hold.Released.count_down();
  double worker = workerStart;
  int rounds = 0;
  // Ends after one second of worker CPU time, or after 3000 rounds of 50 ms, about 150 s, if the
  // worker gets no further.
  for (; rounds < 3000 && worker - workerStart < 1.0; ++rounds) {
    QTest::qWait(kPollMs);
    worker = ClockSeconds(hold.Clock, worker);
  }
  // With 20 rounds, 0.001 s of idle cost each and 0.05 s used in all, 0.03 s is left as the
  // window's own share.
  const double windowCpu = ThreadCpuSeconds() - windowStart - rounds * idlePerRound;
  // A worker that had hardly run would make the ratio below meaningless, so at least half a second
  // is asked for.
  EXPECT_GT(worker - workerStart, 0.5);
  EXPECT_LT(windowCpu, (worker - workerStart) / 10)
      << "window " << windowCpu << " s beyond waiting, worker " << worker - workerStart << " s";
}

TEST_F(PreviewWorker, DeletingThePageMidConversionStopsTheWorkerAndTouchesNoWidget)
{
  TWorkerHold hold{kMidImport};
  auto* page = new TMailAttachmentFrame;
  auto* pane = new TMailAttachmentHCLFrame(page);
  pane->OnWorkerStart = hold.Hook();
  pane->Open(Attach(u"numbers.xlsx", LargeWorkbook()), Converter(u"XLSX"));
  hold.Started.wait();
  // The pane is a child of the page and goes with it. The worker is still held at this point, so
  // the delete has to return without waiting for it.
  delete page;
  // The budget is shared with the worker and outlives the page. As the worker stands still, this
  // reading is exact, and what it uses after release can be measured against it.
  const std::uint64_t atStop = hold.Budget->Used();
  hold.Released.count_down();
  JoinImageLoaderWorkers();
  // Runs whatever was left behind, in the queue and in the timers. Anything that still reached for
  // the deleted pane would do so here.
  FDispatcher->Pump();
  AdvanceTimers(TMailAttachmentHCLFrame::kLoadingDelay);
  EXPECT_LE(hold.Budget->Used() - atStop, std::uint64_t{1} << 20);
  EXPECT_TRUE(hold.Budget->StopRequested());

  // A result posted before its page went is dropped.
  const int posted = FDispatcher->Posted;
  auto* done = new TMailAttachmentHCLFrame;
  done->Open(Attach(u"minutes.txt", "Hello"), Converter(u"TXT"));
  // qWait serves Qt's events but not the test's queue, so the result is posted and stays there
  // undelivered. The wait gives up after about 30 s.
  for (int round = 0; round < 3000 && FDispatcher->Posted == posted; ++round) QTest::qWait(10);
  ASSERT_EQ(FDispatcher->Posted, posted + 1);
  delete done;
  // The posted call does run, as the count of 1 shows, but its pane no longer exists and it must
  // do nothing.
  EXPECT_EQ(FDispatcher->Pump(), 1u);
}

TEST_F(PreviewWorker, TheFirstPartOfADocumentTooLargeShowsWithTheShortenedLine)
{
  struct Case {
    const char* Name;
    std::shared_ptr<html::IHtDocumentConverter> Converter;
    bool Shown;         // the document shows (else the label)
    StringView Label;   // the label's text when it shows
    StringView Holds;   // text of the page shown
  };
  String cells;
  const auto cellText = [](std::size_t I) { return u"c" + IntToStr(static_cast<long long>(I)); };
  // Counting up to and including the cap makes one row too many. With a cap of 1000, c0 to c999
  // would show and c1000 would be the first one cut.
  for (std::size_t i = 0; i <= kPaneMaxTableCells; ++i) cells += u"<tr><td>" + cellText(i) + u"</td></tr>";
  const String lastShown = cellText(kPaneMaxTableCells - 1), firstCut = cellText(kPaneMaxTableCells);
  // The attachment itself is only a few bytes in each case, so it is the converter's work or
  // output that is too large. In the length case the x's alone fill the cap and the two tags push
  // it over.
  const Case cases[] = {
      {"over the budget, written", std::make_shared<BudgetEatingConverter>(true), true, {}, u"row 1"},
      {"over the budget, nothing written", std::make_shared<BudgetEatingConverter>(false), false, kTooLargeToPreview, {}},
      {"over the cell cap", std::make_shared<FixedConverter>(u"<table>" + cells + u"</table>"), true, {}, lastShown},
      {"over the length cap", std::make_shared<FixedConverter>(u"<p>" + String(kPaneMaxHTMLLength, u'x') + u"</p>"),
       true, {}, u"xxxx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TMailAttachmentHCLFrame pane;
    pane.Open(Attach(u"doc.bin", "small"), c.Converter);
    ASSERT_TRUE(Wait(pane));
    EXPECT_EQ(pane.FView->isHidden(), !c.Shown);
    if (!c.Shown) {
      EXPECT_EQ(pane.lbError->text(), ToQString(String(c.Label)));
      continue;
    }
    const String text = pane.FView->Doc().GetInnerText();
    EXPECT_NE(text.find(c.Holds), String::npos);
    EXPECT_NE(text.find(kShortened), String::npos);
    EXPECT_EQ(text.find(firstCut), String::npos);
  }
}

TEST_F(PreviewWorker, ALoadLaysItsDocumentOutOnce)
{
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* pane = new TMailAttachmentHCLFrame(&window);
  layout->addWidget(pane);
  window.resize(500, 400);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  String rows;
  for (int i = 0; i < 200; ++i) rows += u"<p>line " + IntToStr(i) + u"</p>";
  // Showing the window may already have laid the empty view out, so only the layouts after this
  // point are counted.
  const int before = pane->FView->LayoutCount();
  pane->Open(Attach(u"doc.bin", "x"), std::make_shared<FixedConverter>(rows));
  // Makes the loading label due while the document is on its way: showing and hiding it must not
  // cost another layout.
  AdvanceTimers(TMailAttachmentHCLFrame::kLoadingDelay);
  ASSERT_TRUE(Wait(*pane));
  for (int i = 0; i < 5; ++i) QTest::qWait(10);  // shown and painted
  EXPECT_EQ(pane->FView->LayoutCount() - before, 1);
  // The last paragraph proves that the single layout was of the whole document and not of an empty
  // or partial one.
  EXPECT_NE(pane->FView->Doc().GetInnerText().find(u"line 199"), String::npos);
}
