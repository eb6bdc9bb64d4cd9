/*
 * Opens calendar files as mail messages and checks what comes out. A test writes text to a
 * temporary file, passes its path to TFileMailMsgRequest::Create and queries the result through
 * IMailMessage. The file becomes a message with blank fields whose attachments are its events. An
 * event can be read as a small calendar stream or, through AsMailMessage, as a meeting. The tests
 * also fix how long streams and events live and what broken input does.
 */
#include <gtest/gtest.h>

#include "Common/xFileUtil.h"
#include "Converter/Mail/FileMailMsg.h"
#include "Converter/Mail/ICSMailMsg.h"
#include "Converter/Mail/MailUnits.h"
#include "Converter/Mail/MeetingIntf.h"

namespace qvx {
namespace {

// The bytes are written unchanged. The caller's name supplies the extension, which the tests vary:
// .ICS, .ics, .ifb and .icalendar.
String WriteTemp(StringView name, const RawByteString& bytes)
{
  const String path = MakeTempFolder() + u"/" + String(name);
  TMemoryStream(bytes).SaveToFile(path);
  return path;
}

// Three events, each with less detail: the first has start, end, place and markup characters, the
// second a date without a time, the third no date.
constexpr char kCalendar[] =
  "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n"
  "BEGIN:VEVENT\r\nUID:one\r\nSUMMARY:Review: <b>Q1</b>\r\nDTSTART:20240305T093000\r\nDTEND:20240305T103000\r\n"
  "LOCATION:Room 5\r\nDESCRIPTION:Bring <notes>\r\nEND:VEVENT\r\n"
  "BEGIN:VEVENT\r\nUID:two\r\nSUMMARY:Lunch\r\nDTSTART;VALUE=DATE:20240306\r\nEND:VEVENT\r\n"
  "BEGIN:VEVENT\r\nUID:three\r\nSUMMARY:Retro\r\nEND:VEVENT\r\n"
  "END:VCALENDAR\r\n";

class ICSMailMsg : public testing::Test {
protected:
  void SetUp() override { InitMailUnits(); }
};

TEST_F(ICSMailMsg, EventsAreTheAttachmentsOfACalendarFile)
{
  const IMailMessagePtr msg = Supports<IMailMessage>(TFileMailMsgRequest::Create(WriteTemp(u"plan.ICS", kCalendar), true));
  ASSERT_NE(msg, nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<IFakeMailMessage>(msg), nullptr);
  EXPECT_EQ(msg->Subject(), u"");
  EXPECT_EQ(msg->Body(mbtText), u"");
  EXPECT_EQ(msg->Date(mdClientSubmit), 0);
  EXPECT_EQ(msg->Headers(), u"1.2.0.0");
  EXPECT_EQ(msg->Sender()->Caption(), u"");
  EXPECT_NE(Supports<IMailMessageFile>(msg), nullptr);

  const IMailAttachListPtr attaches = msg->Attaches();
  ASSERT_EQ(attaches->Count(), 3);
  const TStringList names = {u"Review: <b>Q1</b>.ics", u"Lunch.ics", u"Retro.ics"};
  for (int i = 0; i < 3; ++i) {
    const IMailAttachPtr attach = attaches->GetAttach(i);
    EXPECT_EQ(attach->FileName(), names[static_cast<std::size_t>(i)]);
    EXPECT_EQ(attach->ContentType(), u"text/calendar");
    const RawByteString content = attach->Content()->ReadRest();
    // The source says VERSION:2.0 and has a PRODID line, so this prefix shows that an event's
    // stream is built anew around its VEVENT block, not cut from the file.
    EXPECT_TRUE(content.starts_with("BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\n")) << content;
    EXPECT_TRUE(content.ends_with("END:VEVENT\r\nEND:VCALENDAR\r\n")) << content;
  }
  EXPECT_THROW(attaches->GetAttach(3), EListError);

  // The same stream on every request, from its start.
  const IMailAttachPtr first = attaches->GetAttach(0);
  TStream* content = first->Content();
  // Reading to the end first makes the position check below meaningful: Content has to rewind the
  // stream.
  content->ReadRest();
  EXPECT_EQ(first->Content(), content);
  EXPECT_EQ(content->Position(), 0);
}

// The content stream belongs to the message: it stays valid while the list is
// held, after the attachment object that handed it out is gone.
TEST_F(ICSMailMsg, AnAttachmentsContentLivesAsLongAsTheList)
{
  // The message pointer is a temporary that ends with this statement, so the list alone has to
  // keep the data alive.
  const IMailAttachListPtr list =
    Supports<IMailMessage>(TFileMailMsgRequest::Create(WriteTemp(u"plan.ics", kCalendar), true))->Attaches();
  EXPECT_TRUE(list->GetAttach(0)->Content()->ReadRest().starts_with("BEGIN:VCALENDAR"));
  TStream* held = list->GetAttach(1)->Content();
  EXPECT_NE(held->ReadRest().find("SUMMARY:Lunch"), std::string::npos);
  EXPECT_EQ(list->GetAttach(1)->Content(), held);
  EXPECT_EQ(list->GetAttach(2)->AsMailMessage()->Subject(), u"Retro");
}

TEST_F(ICSMailMsg, AnEventOpensAsAMeetingMessage)
{
  IMailMessagePtr event;
  {
    const IMailMessagePtr msg =
      Supports<IMailMessage>(TFileMailMsgRequest::Create(WriteTemp(u"plan.ifb", kCalendar), true));
    event = msg->Attaches()->GetAttach(0)->AsMailMessage();
  }
  // The event keeps its calendar alive after the file's message is gone.
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(event->Subject(), u"Review: <b>Q1</b>");
  EXPECT_EQ(event->Headers(), u"one");
  EXPECT_EQ(event->Date(mdClientSubmit), 0);
  EXPECT_EQ(event->Attaches()->Count(), 0);
  EXPECT_EQ(event->Body(mbtText), u"Review: <b>Q1</b>\r\nBring <notes>\r\n");
  // The HTML body escapes the colon as well as the angle brackets; the plain body above keeps both
  // as they are.
  EXPECT_EQ(event->Body(mbtHTML), u"<h1>Review&#58; &lt;b&gt;Q1&lt;/b&gt;</h1>\r\nBring &lt;notes&gt;\r\n");
  EXPECT_EQ(event->Body(mbtRTF), u"");
  const IMeetingPtr meeting = std::dynamic_pointer_cast<IMeeting>(event);
  ASSERT_NE(meeting, nullptr);
  // The calendar gives no zone for these times, so 20240305T093000 is expected back as 9:30
  // unshifted.
  EXPECT_DOUBLE_EQ(meeting->AppoitmentStart(), EncodeDateTime(2024, 3, 5, 9, 30, 0, 0));
  EXPECT_DOUBLE_EQ(meeting->AppoitmentEnd(), EncodeDateTime(2024, 3, 5, 10, 30, 0, 0));
  EXPECT_EQ(meeting->Location(), u"Room 5");
}

TEST_F(ICSMailMsg, AFileWithoutEventsHasNoAttachments)
{
  const IMailMessagePtr msg =
    Supports<IMailMessage>(TFileMailMsgRequest::Create(WriteTemp(u"empty.icalendar", "not a calendar"), true));
  EXPECT_EQ(msg->Attaches()->Count(), 0);
}

// Opened straight through the dispatcher, a zone block with a malformed UTC
// offset leaves the calendar readable.
TEST_F(ICSMailMsg, MalformedZoneOffsetsLeaveTheCalendarReadable)
{
  // The offsets are cut short in three ways: nothing after the colon, a sign alone, and a sign
  // with one digit.
  const struct {
    const char* block;
    const char* property;
  } cases[] = {
    {"STANDARD", "TZOFFSETTO:"},   {"STANDARD", "TZOFFSETTO:+1"}, {"STANDARD", "TZOFFSETFROM:-"},
    {"DAYLIGHT", "TZOFFSETTO:+"},  {"DAYLIGHT", "TZOFFSETFROM:-7"},
  };
  for (const auto& c : cases) {
    // The event's DTSTART names the same TZID as the damaged zone, so the bad offset belongs to
    // the zone its time refers to.
    const std::string text = std::string("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VTIMEZONE\r\nTZID:Test Zone\r\n") +
                             "BEGIN:" + c.block + "\r\nDTSTART:19701025T030000\r\n" + c.property + "\r\nEND:" + c.block +
                             "\r\nEND:VTIMEZONE\r\nBEGIN:VEVENT\r\nUID:1\r\nSUMMARY:Still readable\r\n"
                             "DTSTART;TZID=Test Zone:20240305T093000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    IMailMessagePtr msg;
    ASSERT_NO_THROW(msg = Supports<IMailMessage>(TFileMailMsgRequest::Create(WriteTemp(u"zone.ics", text), true)))
      << c.block << " " << c.property;
    ASSERT_EQ(msg->Attaches()->Count(), 1) << c.block << " " << c.property;
    EXPECT_EQ(msg->Attaches()->GetAttach(0)->AsMailMessage()->Subject(), u"Still readable");
  }
}

// A source that fails with a standard library error, as a broken device would.
class TBrokenStream : public TMemoryStream {
public:
  std::size_t Read(void*, std::size_t) override { throw std::runtime_error("device error"); }
};

// shared_from_this needs an object already owned by a shared_ptr, so the test creates the
// controller with make_shared; a local object would throw here.
class TTestController : public TMailController, public std::enable_shared_from_this<TTestController> {
public:
  std::shared_ptr<void> Anchor() override { return shared_from_this(); }
};

TEST_F(ICSMailMsg, OnlyTheProgramsOwnErrorsLeaveTheReader)
{
  const auto controller = std::make_shared<TTestController>();
  TBrokenStream stream;
  // Writing still works because the class replaces Read alone. The first read then throws
  // std::runtime_error, and the reader must turn it into EInvalidMailFormat.
  stream.WriteBytes("BEGIN:VCALENDAR\r\n");
  stream.SetPosition(0);
  EXPECT_THROW(TFileMailExt::Instance().Get(u".ics")(*controller, u"broken.ics", &stream, true), EInvalidMailFormat);
}

}  // namespace
}  // namespace qvx
