/*
 * Runs the mail file browser on real files in a temporary folder and checks listing, search, focus
 * reports and the attachment mark. Time and background results are under the test's control: Wait
 * moves a fake clock and pumps the timers, while PumpUntil delivers what workers have posted to
 * the window dispatcher. Neither does the other's work, so a test can look at the list after the
 * delayed search has started but before body matches come in. Visible then reads the rows the view
 * still shows.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <QLineEdit>
#include <QPixmap>

#include "Common/MessageBus.h"
#include "Common/Timers.h"
#include "Converter/Core/dmProject.h"
#include "Converter/Core/FileFilter.h"
#include "Converter/Mail/List/EMLFileStore.h"
#include "Converter/Mail/FileMailMsg.h"
#include "Converter/Mail/MailUnits.h"
#include "Converter/Mail/SmartMailMessage.h"
#include "gui/GuiUnits.h"
#include "gui/frEMLBrowse.h"
#include "support/TempFolder.h"

using namespace qvx;
using namespace qvx::gui;
using namespace qvx::testing;

namespace {

class EMLBrowse : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    static std::once_flag once;
    std::call_once(once, [] {
      InitGuiUnits();
      InitMailUnits();
    });
  }
  EMLBrowse()
  {
    // Timers, bus, dispatcher and store class are installed before the frame is created, and the
    // destructor takes the frame down before it removes them.
    GlobalTimers = &FTimers;
    GlobalBus = &FBus;
    SetWindowDispatcher(FDispatcher);
    RegisterEMLFileStore();
    FFrame = std::make_unique<TEMLBrowseFrame>();
    FFrame->Init(nullptr);
    FFrame->OnFileChange = [this](TBrowseFrame&, const String& FileName) { Reported.push_back(FileName); };
  }
  ~EMLBrowse() override
  {
    FFrame.reset();
    FileStoreClass = nullptr;
    SetWindowDispatcher(std::make_shared<TQueuedDispatcher>());
    GlobalBus = nullptr;
    GlobalTimers = nullptr;
  }
  void Wait(std::int64_t Ms)
  {
    for (const std::int64_t end = FNow + Ms; FNow < end;) {
      // Steps of 10 ms let timers fire at about their due time, one after another. No real time
      // has to pass: Wait(400) is 40 pumps.
      FNow += 10;
      FTimers.Pump();
    }
  }
  // Pumps the window dispatcher until Done, for at most about ten seconds.
  void PumpUntil(const std::function<bool()>& Done)
  {
    // Giving up is silent, so a caller has to check the result itself afterwards.
    for (int i = 0; i < 100 && !Done(); ++i) FDispatcher->Pump(std::chrono::milliseconds(100));
  }
  // The main column's text of the rows the view shows.
  std::vector<String> Visible()
  {
    std::vector<String> names;
    for (int row = 0; row < FFrame->View().Model().NodeCount(); ++row) {
      // Locate makes the row the store's current record, from which the next line reads; calling
      // Visible therefore moves that record.
      if (FFrame->View().isRowHidden(row, QModelIndex()) || !FFrame->View().Model().Locate(row)) continue;
      names.push_back(FFrame->Store().Data().FieldByName(u"FileName").AsString());
    }
    return names;
  }

  std::int64_t FNow = 0;
  TTimers FTimers{[this] { return FNow; }};
  TMessageBus FBus;
  std::shared_ptr<TQueuedDispatcher> FDispatcher = std::make_shared<TQueuedDispatcher>();
  TempFolder dir;
  std::unique_ptr<TEMLBrowseFrame> FFrame;
  std::vector<String> Reported;
};

}  // namespace

// The body is read on the list's information worker: the header columns match
// at once, body matches arrive through the window dispatcher.
TEST_F(EMLBrowse, SearchesTheBodyOnTheInformationWorker)
{
  // Messages of this extension note the thread that reads them. The notes are
  // shared with the reader: a search still running on the worker when the test
  // ends must not write into the test's gone locals.
  struct TReaders {
    std::mutex Lock;
    std::vector<std::thread::id> Ids;
  };
  const auto notes = std::make_shared<TReaders>();
  // The provider is registered with a shared instance and can outlast the test, so its lambda
  // holds its own reference to the notes.
  TFileMailExt::Instance().RegisterProvider(
      u"bodytest", [notes](TMailController& controller, const String&, TStream* stream, bool attachNeeded) {
        {
          const std::lock_guard<std::mutex> guard(notes->Lock);
          notes->Ids.push_back(std::this_thread::get_id());
        }
        return std::make_unique<TSmartMailMessage>(controller, *stream, attachNeeded, 0, false);
      });
  dir.File(u"a.bodytest", u"Subject: one\r\n\r\nthe needle is here\r\n");
  dir.File(u"b.eml", u"Subject: two\r\n\r\nonly hay\r\n");
  dir.File(u"c.eml", u"Subject: a needle\r\n\r\nhay\r\n");
  int finished = 0;
  FBus.Subscribe(u"files.file.update.finish",
                 TMessageBusClientEvent(this, [&](IMessageBusEx&, const String&, const Variant&) { ++finished; }));
  FFrame->FolderChanged(dir.Path());
  PumpUntil([&] { return finished > 0; });
  // The handler counts in a local of this test, so it must be gone before the test returns.
  FBus.Unsubscribe(this);
  ASSERT_EQ(finished, 1);

  FFrame->SearchBox().Edit()->setText(QStringLiteral("NEEDLE"));
  // 400 ms lets the search's delay run out. Only c.eml, with the word in its subject, is there
  // yet: Wait does not pump the dispatcher, so the body match in a.bodytest is still to come.
  Wait(400);
  EXPECT_EQ(Visible(), std::vector<String>{u"c.eml"});
  const std::vector<String> both{u"a.bodytest", u"c.eml"};
  PumpUntil([&] { return Visible() == both; });
  EXPECT_EQ(Visible(), both);
  EXPECT_EQ(FFrame->FileCount(), 2);
  {
    const std::lock_guard<std::mutex> guard(notes->Lock);
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(notes->Ids.empty());
    for (const std::thread::id reader : notes->Ids) EXPECT_NE(reader, std::this_thread::get_id());
  }

  // hay is in the bodies of b.eml and c.eml, b.eml matches by file name, and an empty text brings
  // the three rows back.
  const struct {
    QString Text;
    std::vector<String> Visible;
  } cases[] = {{QStringLiteral("hay"), {u"b.eml", u"c.eml"}},
               {QStringLiteral("b.eml"), {u"b.eml"}},
               {QString(), {u"a.bodytest", u"b.eml", u"c.eml"}}};
  for (const auto& c : cases) {
    FFrame->SearchBox().Edit()->setText(c.Text);
    Wait(400);
    PumpUntil([&] { return Visible() == c.Visible; });
    EXPECT_EQ(Visible(), c.Visible) << c.Text.toStdString();
  }
}

TEST_F(EMLBrowse, EveryFileTheMailReadersOpenIsListedWhateverTheExtensionFilter)
{
  // winmail.dat is known by its whole name, in any case: WINMAIL.DAT is listed while other.dat is
  // not. The filter below names only msg and eml, and the other mail files are listed all the
  // same.
  const std::vector<String> mail{u"a.eml", u"b.msg", u"c.vcf", u"d.emlx", u"e.mim", u"f.p7m", u"g.ics", u"WINMAIL.DAT"};
  for (const String& name : mail) dir.File(name, u"x");
  for (const char16_t* name : {u"notes.txt", u"other.dat", u"noext"}) dir.File(name, u"x");
  TFilterProperties filter(u"msg;eml");
  FFrame->FilterChanged(&filter);
  FFrame->FolderChanged(dir.Path());
  std::vector<String> listed = Visible();
  std::vector<String> expected = mail;
  std::sort(listed.begin(), listed.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listed, expected);
  EXPECT_FALSE(OpensAsMail(u"/m/notes.txt"));
  EXPECT_TRUE(OpensAsMail(u"/m/sub/winmail.dat"));
}

TEST_F(EMLBrowse, LocatingAnUnlistedExistingFileReportsItAsFocused)
{
  dir.Folder(u"list");
  const String outside = dir.File(u"outside.eml", u"Subject: x\r\n\r\nx\r\n");
  FFrame->FolderChanged(dir.Path() + u"list/");
  Wait(600);
  // Drops what opening the folder may have reported, so that Reported holds only the effect of
  // Locate.
  Reported.clear();
  // Both names lie outside the listed folder; the missing one must report nothing, the existing
  // one its path exactly once.
  FFrame->Locate(dir.Path() + u"missing.eml");
  Wait(600);
  EXPECT_TRUE(Reported.empty());
  FFrame->Locate(outside);
  Wait(600);
  EXPECT_EQ(Reported, (std::vector<String>{outside}));
}

TEST_F(EMLBrowse, MessagesWithAttachmentsShowAPaperClip)
{
  dir.File(u"plain.eml", u"Subject: plain\r\n\r\ntext\r\n");
  dir.File(u"attached.eml", u"Subject: attached\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                            u"--b\r\nContent-Type: text/plain\r\n\r\ntext\r\n"
                            u"--b\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=\"a.bin\"\r\n"
                            u"Content-Transfer-Encoding: base64\r\n\r\nAAEC\r\n--b--\r\n");
  int finished = 0;
  FBus.Subscribe(u"files.file.update.finish",
                 TMessageBusClientEvent(this, [&](IMessageBusEx&, const String&, const Variant&) { ++finished; }));
  FFrame->resize(900, 300);
  FFrame->show();
  FFrame->FolderChanged(dir.Path());
  for (int i = 0; i < 200 && finished == 0; ++i) FDispatcher->Pump(std::chrono::milliseconds(100));
  ASSERT_EQ(finished, 1);
  TFileViewTree& view = FFrame->View();
  const int column = view.Model().ColByName(u"Attachments");
  ASSERT_GE(column, 0);
  view.showColumn(column);
  view.setColumnWidth(column, 40);
  // A selected row's colour could count as dark pixels.
  view.selectionModel()->clear();
  // One picture serves both messages. It is taken before clipPixels calls Locate, so moving the
  // current record cannot change it.
  const QImage shot = view.viewport()->grab().toImage();
  const auto clipPixels = [&](const String& Name) {
    // The record is located first, then its number is turned into the row the view shows it in.
    FFrame->Store().Locate(dir.Path() + Name);
    const QRect cell = view.visualRect(view.Model().index(view.Model().RowOfRecNo(FFrame->Store().Data().RecNo()), column));
    int dark = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
      for (int x = cell.left(); x <= cell.right(); ++x) dark += qGray(shot.pixel(x, y)) < 160;
    return dark;
  };
  EXPECT_GT(clipPixels(u"attached.eml"), 5);
  EXPECT_EQ(clipPixels(u"plain.eml"), 0);
  FBus.Unsubscribe(this);
}
