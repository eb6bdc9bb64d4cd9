/*
 * Drives a search box, its helper and a fake list of three mails on a clock the tests move by
 * hand. A text change arms a wait on the timers; once Wait has pumped them past 400 ms, the helper
 * reads the view's field texts node by node and writes back which nodes are filtered. The fixture
 * lends its timers to the global pointer, so the helper must go before that pointer is cleared.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include "Converter/Core/dmProject.h"
#include "gui/SearchEdit.h"

using namespace qvx;
using namespace qvx::gui;

namespace {

// A list of mails: node 0 is a group without a row, node i shows row i.
class TFakeSearchView final : public ISearchView {
public:
  struct TRow {
    String Subject;
    String From;
  };
  // FRows is declared before Filtered and Checked, so its size is read after the move has filled
  // it. Three rows give four flags, 0 to 3, all starting false.
  explicit TFakeSearchView(std::vector<TRow> Rows) : FRows(std::move(Rows)), Filtered(FRows.size() + 1), Checked(Filtered.size()) {}

  QWidget* Widget() override { return &List; }
  void BeginUpdate() override { ++Searches; }
  void EndUpdate() override {}
  int NodeCount() const override { return static_cast<int>(Filtered.size()); }
  // Must return true before FieldText is called: it sets FRow, which FieldText dereferences. Node
  // 2 selects FRows[1]; node 0 clears the pointer, and at() throws past the last row.
  bool Locate(int Node) override
  {
    FRow = Node == 0 ? nullptr : &FRows.at(Node - 1);
    return FRow != nullptr;
  }
  // Any field name other than Subject reads From, so a test must search no third field.
  String FieldText(const String& Field) const override { return Field == u"Subject" ? FRow->Subject : FRow->From; }
  void SetFiltered(int Node, bool Value) override { Filtered[Node] = Value; }
  bool IsChecked(int Node) const override { return Checked[Node]; }
  // Logs the node and leaves its check mark alone, so a test can tell the event from a change of
  // state.
  void DoChecked(int Node) override { CheckEvents.push_back(Node); }

  // The nodes left visible.
  std::vector<int> Visible() const
  {
    std::vector<int> nodes;
    for (int node = 0; node < NodeCount(); ++node)
      if (!Filtered[node]) nodes.push_back(node);
    return nodes;
  }

private:
  std::vector<TRow> FRows;
  const TRow* FRow = nullptr;

public:
  QTreeWidget List;
  int Searches = 0;
  std::vector<bool> Filtered;
  std::vector<bool> Checked;
  std::vector<int> CheckEvents;
};

class SearchEditTest : public ::testing::Test {
protected:
  SearchEditTest() { GlobalTimers = &FTimers; }
  ~SearchEditTest() override
  {
    // The helper is released while the global timers still exist; the other members outlive it.
    FHelper.reset();
    GlobalTimers = nullptr;
  }

  // Moves the clock by Ms, pumping the timers every 10 ms.
  void Wait(std::int64_t Ms)
  {
    // Steps are whole 10 ms, so a wait of 290 pumps 29 times and one of 95 would run on to 100.
    for (const std::int64_t end = FNow + Ms; FNow < end;) {
      FNow += 10;
      FTimers.Pump();
    }
  }
  void Search(const QString& Text)
  {
    FEdit.Edit()->setText(Text);
    Wait(400);
  }

  std::int64_t FNow = 0;
  // The clock reads FNow through this, which is why FNow is declared above it.
  TTimers FTimers{[this] { return FNow; }};
  TSearchEdit FEdit;
  TFakeSearchView FView{{{u"Meeting abc", u"ann"}, {u"Invoice", u"xABCy"}, {u"Holiday", u"bob"}}};
  std::unique_ptr<TSearchHelper> FHelper = std::make_unique<TSearchHelper>(FEdit, TSearchFields{u"Subject", u"From"}, FView);
};

}  // namespace

TEST_F(SearchEditTest, FastTypingRunsOneSearch400MsAfterTheLastKey)
{
  for (const char* key : {"a", "b", "c"}) {
    QTest::keyClicks(FEdit.Edit(), QString::fromLatin1(key));
    Wait(100);
  }
  // The keys come at 0, 100 and 200 ms, so the clock now goes from 300 to 590. A wait counted from
  // the first key would have ended at 400; counted from the last it ends at 600, on the next pump.
  Wait(290);
  EXPECT_EQ(FView.Searches, 0);
  Wait(10);
  EXPECT_EQ(FView.Searches, 1);
  EXPECT_EQ(FView.Visible(), (std::vector<int>{0, 1, 2}));
  Wait(1000);
  EXPECT_EQ(FView.Searches, 1);
}

TEST_F(SearchEditTest, MatchesAnySearchedFieldIgnoringCase)
{
  // Node 0 stays visible throughout because Locate gives it no row to test. The text abc is in the
  // subject of node 1 and the sender of node 2, and the empty text brings back what zzz hid.
  const struct {
    QString Text;
    std::vector<int> Visible;
  } cases[] = {
      {QStringLiteral("ABC"), {0, 1, 2}},
      {QStringLiteral("abc"), {0, 1, 2}},
      {QStringLiteral("BOB"), {0, 3}},
      {QStringLiteral("day"), {0, 3}},
      {QStringLiteral("zzz"), {0}},
      {QString(), {0, 1, 2, 3}},
  };
  for (const auto& c : cases) {
    Search(c.Text);
    EXPECT_EQ(FView.Visible(), c.Visible) << c.Text.toStdString();
  }
}

TEST_F(SearchEditTest, HiddenCheckedRowsRaiseTheCheckEventOnEveryRun)
{
  // Neither text matches nodes 2 and 3. The second run finds them hidden already and still reports
  // them, hence the repeated pair.
  FView.Checked[2] = FView.Checked[3] = true;
  Search(QStringLiteral("meeting"));
  Search(QStringLiteral("meeting!"));
  EXPECT_EQ(FView.CheckEvents, (std::vector<int>{2, 3, 2, 3}));
  EXPECT_TRUE(FView.Checked[2]);
}

// Rows no window-thread field matches are hidden at once and searched further
// by the worker search; the rows it finds come back, until a later run stops it.
TEST_F(SearchEditTest, RowsTheWorkerSearchFindsAreShownAgain)
{
  // Keeps what the helper hands to the worker search, so the test can play the worker later, at a
  // moment it chooses.
  struct TCall {
    std::vector<int> Nodes;
    TSearchHelper::TTextMatch Matches;
    TSearchHelper::TFoundNodes Found;
    std::stop_token Stop;
  };
  std::vector<TCall> calls;
  FHelper.reset();  // the old helper lets go of the box's OnChange
  FHelper = std::make_unique<TSearchHelper>(
      FEdit, TSearchFields{u"Subject"}, FView,
      [&calls](const std::vector<int>& Nodes, TSearchHelper::TTextMatch Matches, TSearchHelper::TFoundNodes Found,
               std::stop_token Stop) { calls.push_back({Nodes, std::move(Matches), std::move(Found), std::move(Stop)}); });
  Search(QStringLiteral("abc"));
  EXPECT_EQ(FView.Visible(), (std::vector<int>{0, 1}));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].Nodes, (std::vector<int>{2, 3}));
  EXPECT_TRUE(calls[0].Matches(u"xAbCx"));
  EXPECT_FALSE(calls[0].Matches(u"ab c"));
  int searches = 0;
  FHelper->AfterSearch = [&searches] { ++searches; };
  // Reporting node 3 unhides it and leaves node 2 hidden; AfterSearch runs once for the report.
  calls[0].Found({3});
  EXPECT_EQ(FView.Visible(), (std::vector<int>{0, 1, 3}));
  EXPECT_EQ(searches, 1);
  // A later run stops the earlier one: what it still finds is dropped.
  Search(QStringLiteral("meeting"));
  EXPECT_TRUE(calls[0].Stop.stop_requested());
  calls[0].Found({2});
  EXPECT_EQ(FView.Visible(), (std::vector<int>{0, 1}));
  // Nothing is left to search for an empty text.
  Search(QString());
  // The empty text adds no third call but still stops the second.
  EXPECT_EQ(calls.size(), 2u);
  EXPECT_TRUE(calls[1].Stop.stop_requested());
}

TEST_F(SearchEditTest, EscapeInTheBoxClearsIt)
{
  FEdit.SetText(u"abc");
  QTest::keyClick(FEdit.Edit(), Qt::Key_Escape);
  EXPECT_EQ(FEdit.Text(), u"");
}

TEST_F(SearchEditTest, PrintableKeysInTheListMoveIntoTheSearchBox)
{
  // Space and the asterisk are printable but stay with the list, as do letters typed with Ctrl or
  // Alt.
  const struct {
    Qt::Key Key;
    QString Text;
    Qt::KeyboardModifiers Modifiers;
    bool Taken;
  } cases[] = {
      {Qt::Key_A, QStringLiteral("a"), Qt::NoModifier, true},
      {Qt::Key_5, QStringLiteral("5"), Qt::NoModifier, true},
      {Qt::Key_Eacute, QStringLiteral("é"), Qt::NoModifier, true},
      {Qt::Key_Exclam, QStringLiteral("!"), Qt::ShiftModifier, true},
      {Qt::Key_AsciiTilde, QStringLiteral("~"), Qt::ShiftModifier, true},
      {Qt::Key_Space, QStringLiteral(" "), Qt::NoModifier, false},
      {Qt::Key_Asterisk, QStringLiteral("*"), Qt::ShiftModifier, false},
      {Qt::Key_A, QStringLiteral("a"), Qt::ControlModifier, false},
      {Qt::Key_A, QStringLiteral("a"), Qt::AltModifier, false},
  };
  for (const auto& c : cases) {
    FEdit.SetText(u"old");
    QKeyEvent press(QEvent::KeyPress, c.Key, c.Modifiers, c.Text);
    QApplication::sendEvent(&FView.List, &press);
    EXPECT_EQ(FEdit.Text() != u"old", c.Taken) << c.Text.toStdString();
    if (c.Taken) {
      EXPECT_EQ(FEdit.Text(), c.Text.toStdU16String());
      // The caret stands behind the moved character, so the next key typed continues the word.
      EXPECT_EQ(FEdit.SelStart(), 1);
    }
  }
}
