/*
 * Checks how pictures in an HTML mail body are tied to attachments, how image tags are cut out of
 * text that arrives in pieces, and how the web addresses in them are queued ahead of use. The
 * matching tests work on small messages and attachments held in memory. The scanner tests feed
 * pieces and look at the tags handed to a callback. The read-ahead tests store parsed messages in
 * a file list, call Execute, and pump a dispatcher on the test's thread while another thread
 * queues addresses. A recording cache shared by both threads shows which addresses were queued and
 * in what order.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "Common/xDispatcher.h"
#include "Common/xFileList.h"
#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "Converter/Core/cmTask.h"
#include "Converter/Mail/FileMailMsg.h"
#include "Converter/Mail/MailHTMLImage.h"
#include "support/TempFolder.h"

using namespace qvx;
using namespace std::chrono_literals;

namespace {

const std::string kCorpus = QVX_FIXTURES "/mail/corpus/";

// Carries just the three strings an HTML source can be compared with: name, content ID and
// location. The stream is null, so no answer may depend on the content.
class TTestAttach final : public IMailAttach {
public:
  TTestAttach(String name, String id = {}, String location = {})
    : FName(std::move(name)), FID(std::move(id)), FLocation(std::move(location))
  {
  }
  String FileName() const override { return FName; }
  TStream* Content() override { return nullptr; }
  String ContentID() const override { return FID; }
  String ContentType() const override { return {}; }
  String ContentDisposition() const override { return {}; }
  String ContentLocation() const override { return FLocation; }
  std::shared_ptr<IMailMessage> AsMailMessage() override { return nullptr; }

private:
  String FName, FID, FLocation;
};

// A message that has only an HTML body.
class THTMLMessage final : public IMailMessage {
public:
  explicit THTMLMessage(String html) : FHTML(std::move(html)) {}
  IMailRecipientPtr Sender() override { return nullptr; }
  String SenderIP() override { return {}; }
  String Subject() override { return {}; }
  IMailRecipientListPtr Recipients(TMailRecipientType) override { return nullptr; }
  // Only mbtHTML has text. The sender and the lists are null, so code run on this message has to
  // manage with the body alone.
  String Body(TMailBodyType type) override { return type == mbtHTML ? FHTML : String(); }
  TDateTime Date(TMailDateType) override { return 0; }
  String Headers() override { return {}; }
  IMailAttachListPtr Attaches() override { return nullptr; }

private:
  String FHTML;
};

// The rows fix these rules: case does not matter, a "\htmlbase " prefix is passed over, "+" and
// "%20" both match a blank, and "%C3%A9" is read as UTF-8. A broken escape such as "%zz" stays as
// it is, and "&amp;" is decoded before the location is compared. An empty source matches nothing,
// even an attachment whose strings are all empty.
TEST(MailHTMLImage, SourcesNameAttachments)
{
  const struct {
    const char16_t* Source;
    TTestAttach Attach;
    bool Match;
  } cases[] = {
    {u"CID:Part1", {u"x.png", u"Part1"}, true},
    {u"cid:Part2", {u"x.png", u"Part1"}, false},
    {u"\\htmlbase part1", {u"x.png", u"Part1"}, true},
    {u"my%20photo.jpg", {u"my photo.jpg"}, true},
    {u"a+b.png", {u"a b.png"}, true},
    {u"100%zz.png", {u"100%zz.png"}, true},
    {u"caf%C3%A9.png", {u"caf\u00e9.png"}, true},
    {u"\\htmlbase A.PNG", {u"a.png"}, true},
    {u"http://x/a.png", {u"y.png", u"", u"HTTP://X/A.PNG"}, true},
    {u"http://x/a&amp;b.png", {u"y.png", u"", u"http://x/a&b.png"}, true},
    {u"other.png", {u"x.png", u"id", u"http://x/x.png"}, false},
    {u"", {u"", u"", u""}, false},
  };
  for (auto c : cases) EXPECT_EQ(MatchAttachSource(c.Source, c.Attach), c.Match) << StringToUtf8(c.Source);
}

// One TMailHTMLImage answers for several attachments of a message and then for other messages, so
// results it keeps from one body must not reach the next.
TEST(MailHTMLImage, BodyShowsAttachmentsByImageOrVML)
{
  const auto msg = std::make_shared<THTMLMessage>(
    u"<p><img src=\"cid:logo\" alt=\"ignored\"><IMG SRC=\"http://x/y.png\" ALT=\"inline.png\"></p>"
    u"<v:imagedata src=\"first.png\" o:title=\"\"/><p>text</p>"
    u"<v:imagedata o:title=\"\" src=\"image001.png\"/><p>end</p>");
  TMailHTMLImage images;
  const struct {
    TTestAttach Attach;
    bool Shown;
  } cases[] = {
    {{u"logo.gif", u"LOGO"}, true},       // by content ID
    {{u"inline.png"}, true},              // a reference only in alt
    {{u"image001.png"}, true},            // the last VML source before the last "/>"
    {{u"first.png"}, false},              // the greedy pattern passes over it
    {{u"other.png", u"other"}, false},
  };
  for (auto c : cases) EXPECT_EQ(images.IsHTMLNeedImage(msg, c.Attach), c.Shown) << StringToUtf8(c.Attach.FileName());

  // Has the content ID that was found in the first message, so a false answer can only come from
  // looking at the new, empty body.
  TTestAttach logo(u"logo.gif", u"logo");
  EXPECT_FALSE(images.IsHTMLNeedImage(std::make_shared<THTMLMessage>(u""), logo));  // another message is parsed anew
  EXPECT_FALSE(images.IsHTMLNeedImage(nullptr, logo));
}

TEST(MailHTMLImage, EndlessVMLElementsAnswerWithoutHanging)
{
  // 4 MiB of UTF-16 is about two million characters, or some 123,000 repeats of the 17-character
  // opening. A search that ran to the end from each of them would need billions of steps. No "/>"
  // ever closes an element, so the answer has to be false.
  String body;
  while (body.size() < (std::size_t(4) << 20) / sizeof(char16_t)) body += u"<v:imagedata src=";
  body += u">";  // a ">" makes the search try every "src=" instead of failing at once
  TMailHTMLImage images;
  TTestAttach attach(u"image001.png");
  EXPECT_FALSE(images.IsHTMLNeedImage(std::make_shared<THTMLMessage>(body), attach));
}

// One scanner takes all the pieces, so a tag begun in one can end in a later one. Each tag is
// copied, as the view is only relied on during the callback; returning true asks for more.
std::vector<std::string> ScanTags(const std::vector<std::string>& pieces)
{
  TImageTagScanner scanner;
  std::vector<std::string> tags;
  for (const std::string& piece : pieces)
    scanner.Feed(piece, [&](std::string_view tag) {
      tags.emplace_back(tag);
      return true;
    });
  return tags;
}

TEST(ImageTagScanner, FindsTagsAcrossPieces)
{
  using V = std::vector<std::string>;
  EXPECT_EQ(ScanTags({"a <img src=x> b <IMG\r\nsrc=y>"}), (V{"<img src=x>", "<IMG\r\nsrc=y>"}));
  // The cuts fall inside the tag name and inside an attribute name, and the tag still comes out
  // whole.
  EXPECT_EQ(ScanTags({"<i", "mg a", "lt=1>"}), (V{"<img alt=1>"}));
  // In "<img>a>" the first ">" follows "<img" directly and does not close the tag, so it runs to
  // the second. In "<<img b>" the tag starts at the second "<".
  EXPECT_EQ(ScanTags({"<img>a> <<img b>"}), (V{"<img>a>", "<img b>"}));  // one byte at least before ">"
  EXPECT_EQ(ScanTags({"<im g> <imgx"}), V{});
}

// Feeds 1024 chunks of 64 KiB to a tag that never closes and records the largest amount held after
// each. The complete tag sent at the end must still be found, so giving up on the endless one may
// not leave the scanner stuck.
TEST(ImageTagScanner, AnEndlessTagIsHeldInBoundedMemory)
{
  TImageTagScanner scanner;
  int found = 0;
  const auto count = [&](std::string_view) { return ++found, true; };
  scanner.Feed("<img src=", count);
  const std::string chunk(1 << 16, 'a');
  std::size_t most = 0;
  for (int i = 0; i < 1024; ++i) {  // 64 MiB
    scanner.Feed(chunk, count);
    most = std::max(most, scanner.Pending());
  }
  EXPECT_LE(most, kMaxImageTagBytes);
  EXPECT_EQ(found, 0);
  scanner.Feed("<img src=\"http://late/x.png\">", count);
  EXPECT_EQ(found, 1);
}

TEST(ImageTagScanner, StopsWhenAsked)
{
  TImageTagScanner scanner;
  int found = 0;
  // The callback answers true for the first tag (1 < 2) and false for the second, so the third is
  // never reported and Feed passes the false on.
  EXPECT_FALSE(scanner.Feed("<img a><img b><img c>", [&](std::string_view) { return ++found < 2; }));
  EXPECT_EQ(found, 2);
}

TEST(MailImageReadAhead, AddressesOfOneTag)
{
  // An empty address means the tag has nothing to fetch from the web, as with cid: and ftp:
  // sources. The "=" before a line break is a quoted-printable soft break and vanishes with it.
  // Numeric entities and "&amp;" are decoded while "&nbsp;" stays. "%2520" ends as a blank, but in
  // the address that also holds a malformed "%zz" the "%2541" stops at "%41".
  const struct {
    const char* Tag;
    const char16_t* Address;
  } cases[] = {
    {"<img src=\"http://example.org/a.png\">", u"http://example.org/a.png"},
    {"<img src=https://www.example.org/a.png alt=x>", u"https://www.example.org/a.png"},
    {"<img src=\"http://example.org/long=\r\npath.png\">", u"http://example.org/longpath.png"},
    {"<img src=\"http://example.org/q?a&amp;b&#61;c&#x3B;&nbsp;\">", u"http://example.org/q?a&b=c;&nbsp;"},
    {"<img src=\"http://example.org/my%2520pic.png\">", u"http://example.org/my pic.png"},
    {"<img src=\"http://example.org/a%2541%25zz\">", u"http://example.org/a%41%zz"},
    {"<img src=\"http://example.org/%zz\">", u"http://example.org/%zz"},
    {"<img src=\"http://example.org/caf%C3%A9.png\">", u"http://example.org/caf\u00e9.png"},
    {"<img src=\"cid:part1@example.org\" alt=\"picture\">", u""},
    {"<img src=\"ftp://example.org/a.png\">", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(ExtractImageURL(c.Tag), c.Address) << c.Tag;
}

// Records the queued addresses; can hold the first one until the read-ahead is stopped.
class TTestWebCache final : public IWebCache {
public:
  void Queue(const String& URL) override
  {
    {
      // Queue runs on the read-ahead's thread and Queued on the test's, so both take the lock. It
      // is released before the wait below, which would otherwise block Queued for as long as the
      // hold lasts.
      const std::lock_guard lock(FLock);
      FQueued.push_back(URL);
    }
    // Set after the address is stored, so a test that sees the flag also finds the address in the
    // list.
    FFirstQueued = true;
    // Only a stop request ends this wait, so a test that sets HoldUntilStopped has to call Cancel.
    if (TMailImageReadAhead* held = HoldUntilStopped)
      while (!held->StopRequested()) std::this_thread::sleep_for(1ms);
  }
  std::unique_ptr<TStream> GetStream(const String&) override { return nullptr; }
  void Clear() override {}
  std::vector<String> Queued()
  {
    const std::lock_guard lock(FLock);
    return FQueued;
  }

  std::atomic<TMailImageReadAhead*> HoldUntilStopped = nullptr;
  std::atomic<bool> FFirstQueued = false;

private:
  std::mutex FLock;
  std::vector<String> FQueued;
};

void WriteFileBytes(const String& fileName, std::string bytes)
{
  TMemoryStream(std::move(bytes)).SaveToFile(fileName);
}

// Reads the file into a message and stores it as the list entry's "mail" information.
void AddMessage(TFileList& list, const String& fileName)
{
  // The message is attached to the entry under kMailInfo; an entry added without it, like
  // "no-message.eml" below, adds no addresses.
  const int index = list.Add(fileName);
  list.SetInfo(index, kMailInfo, TFileListInfo{Supports<IMailMessage>(TFileMailMsgRequest::Create(fileName, true)), nullptr});
}

// Has no time limit, and must not be used on a read-ahead without a cache, whose Terminated()
// stays false.
void PumpUntilDone(TMailImageReadAhead& readAhead, TQueuedDispatcher& dispatcher)
{
  while (!readAhead.Terminated()) dispatcher.Pump(5ms);
}

// The body is quoted-printable, so "=3D" stands for "=" and the long address is broken by a soft
// line break that has to be joined again. Of the six image tags the first is a cid: reference and
// must not be queued.
const char kCrafted[] =
  "From: a@example.org\r\nTo: b@example.org\r\nSubject: pictures\r\nMIME-Version: 1.0\r\n"
  "Content-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
  "<p><img src=3D\"cid:part1@example.org\"></p>\r\n"
  "<p><IMG alt=3D\"one\" src=3D\"http://example.org/one.png\"></p>\r\n"
  "<p><img src=3D\"https://www.example.org/a/very/long/path/to/a/picture/that/is/=\r\n"
  "broken.png\"></p>\r\n"
  "<p><img src=3D\"http://example.org/q?a&amp;b\"></p>\r\n"
  "<p><img src=3D\"http://example.org/my%2520pic.png\"></p>\r\n"
  "<p><img src=3D\"http://example.org/a%2541%25zz\"></p>\r\n";

TEST(MailImageReadAhead, QueuesWebAddressesInTagOrder)
{
  // Declared first and so destroyed last, after the objects that may still use the file in it.
  qvx::testing::TempFolder dir;
  const String crafted = dir / u"crafted.eml";
  WriteFileBytes(crafted, kCrafted);
  TFileList list;
  // This message, the entry without one and the plain text mail add nothing to the queue, so the
  // five expected addresses all come from the crafted mail, in the order of its tags.
  AddMessage(list, Utf8ToString(kCorpus + "13-related-image.eml"));
  list.Add(u"no-message.eml");
  AddMessage(list, crafted);
  AddMessage(list, Utf8ToString(kCorpus + "01-plain-ascii.eml"));
  auto cache = std::make_shared<TTestWebCache>();
  auto dispatcher = std::make_shared<TQueuedDispatcher>();
  TMailImageReadAhead readAhead(list, cache, dispatcher);
  readAhead.Execute();
  PumpUntilDone(readAhead, *dispatcher);
  const std::vector<String> expected = {
    u"http://example.org/one.png",
    u"https://www.example.org/a/very/long/path/to/a/picture/that/is/broken.png",
    u"http://example.org/q?a&b",
    u"http://example.org/my pic.png",
    u"http://example.org/a%41%zz",
  };
  EXPECT_EQ(cache->Queued(), expected);
}

TEST(MailImageReadAhead, CancelStopsAtTheNextTag)
{
  qvx::testing::TempFolder dir;
  std::string message = "Subject: many\r\nContent-Type: text/html\r\n\r\n";
  for (int i = 0; i < 2000; ++i) message += "<img src=\"http://example.org/" + std::to_string(i) + ".png\">\r\n";
  WriteFileBytes(dir / u"many.eml", message);
  TFileList list;
  AddMessage(list, dir / u"many.eml");
  AddMessage(list, dir / u"many.eml");
  auto cache = std::make_shared<TTestWebCache>();
  auto dispatcher = std::make_shared<TQueuedDispatcher>();
  TMailImageReadAhead readAhead(list, cache, dispatcher);
  // Has to be set before Execute, or the worker could pass the first address without being held.
  // The loop below then waits until that address is stored, since an earlier Cancel might find
  // nothing queued.
  cache->HoldUntilStopped = &readAhead;
  readAhead.Execute();
  while (!cache->FFirstQueued) dispatcher->Pump(5ms);
  readAhead.Cancel();
  EXPECT_TRUE(readAhead.Terminated());
  // With the worker held at address 0 until the stop, neither the other 1999 tags nor the second
  // message may add anything.
  EXPECT_EQ(cache->Queued(), std::vector<String>{u"http://example.org/0.png"});
}

TEST(MailImageReadAhead, NothingStartsWithoutACacheAndCancelWaitsForNothing)
{
  TFileList list;
  auto dispatcher = std::make_shared<TQueuedDispatcher>();
  // With a null cache Execute starts no work, so Cancel has nothing to wait for and Terminated()
  // stays false, unlike after the cancelled run above.
  TMailImageReadAhead readAhead(list, nullptr, dispatcher);  // no cache is registered in this test
  readAhead.Execute();
  readAhead.Cancel();
  EXPECT_FALSE(readAhead.Terminated());
}

}  // namespace
