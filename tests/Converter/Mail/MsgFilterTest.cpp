/*
 * Runs a mail filter against fake messages and checks the text form of its settings. Each filter
 * case starts from enabled default properties, changes a few of them, builds a filter and asks
 * whether one message is allowed. The command tests go the other way: they feed text to SetCmd and
 * read back the fields, or the text that Cmd makes of them. The expected results depend on the
 * exact wording, recipients and date of the shared sample letter, so a change there can turn many
 * cases.
 */
#include "Converter/Mail/MsgFilter.h"

#include <functional>

#include <gtest/gtest.h>

#include "Common/xUnicode.h"
#include "support/FakeMail.h"

using namespace qvx;
using namespace qvx::testing;

namespace {

std::shared_ptr<FakeMessage> Letter()
{
  auto msg = std::make_shared<FakeMessage>();
  msg->SenderValue = std::make_shared<FakeRecipient>(u"Ann", u"ann@example.org", u"Ann Smith <ann@example.org>");
  msg->AddRecipient(mrtTo, u"Bob", u"bob@example.org", u"Bob Stone");
  msg->AddRecipient(mrtCC, u"Carl", u"carl@example.org", u"Carl Weber");
  msg->SubjectValue = u"Quarterly Report";
  // The time of day matters: 14:30 lies after midnight of 5 March, which the date limits in the
  // table rely on.
  msg->DateValue = EncodeDateTime(2024, 3, 5, 14, 30, 0, 0);
  msg->TextBody = u"See the figures. To unsubscribe reply STOP.";
  return msg;
}

// The image's content id matches the cid: link in the HTML, which is what makes it inline and
// keeps it from counting as an attachment.
std::shared_ptr<FakeMessage> WithInlineImageOnly()
{
  auto msg = Letter();
  msg->HTMLBody = u"<p>Logo</p><img src=\"cid:logo1\">";
  msg->AddAttach(u"logo.png", u"logo1");
  return msg;
}

// Keeps the inline image and adds a file that no HTML refers to, so the filter has to tell the two
// apart within one message.
std::shared_ptr<FakeMessage> WithRealAttachment()
{
  auto msg = WithInlineImageOnly();
  msg->AddAttach(u"figures.xlsx");
  return msg;
}

TEST(MsgFilter, Table)
{
  struct Case {
    const char* What;
    std::function<void(TMsgFilterProperties&)> Set;
    // A function and not a finished message, so each case gets a message of its own and can alter
    // it without touching the others.
    std::function<std::shared_ptr<FakeMessage>()> Msg;
    bool Allowed;
  };
  const auto letter = [] { return Letter(); };
  // NotFilter and Heuristic are bit sets: 1u << mfnSender turns round the sender test alone. A
  // date limit without a time means midnight, so ToDate 5 March refuses the letter of 14:30 that
  // day, 6 March lets it pass, and inverting the first limit lets it pass too. The subscription
  // heuristic accepts "unsubscribe reply" but not "unsubscribe.", and with an HTML body present
  // the matching plain text does not help.
  const Case cases[] = {
      {"disabled lets everything pass", [](auto& p) { p.Sender = u"nobody"; p.Enabled = false; }, letter, true},
      {"lower-case sender text, capitalised caption", [](auto& p) { p.Sender = u"ann smith"; }, letter, true},
      {"sender elsewhere", [](auto& p) { p.Sender = u"zoe"; }, letter, false},
      {"sender inverted", [](auto& p) { p.Sender = u"zoe"; p.NotFilter = 1u << mfnSender; }, letter, true},
      {"To recipient counts", [](auto& p) { p.Recipient = u"bob"; }, letter, true},
      {"CC recipient does not", [](auto& p) { p.Recipient = u"carl"; }, letter, false},
      {"subject", [](auto& p) { p.Subject = u"REPORT"; }, letter, true},
      {"subject inverted", [](auto& p) { p.Subject = u"report"; p.NotFilter = 1u << mfnSubject; }, letter, false},
      {"non-ASCII letters ignore case", [](auto& p) { p.Subject = u"\u00e4rger"; },
       [] { auto m = Letter(); m->SubjectValue = u"\u00c4rger im B\u00fcro"; return m; }, true},
      {"inline images are no attachments (include)", [](auto& p) { p.Attachments = mfaInclude; },
       WithInlineImageOnly, false},
      {"inline images are no attachments (exclude)", [](auto& p) { p.Attachments = mfaExclude; },
       WithInlineImageOnly, true},
      {"a real attachment (include)", [](auto& p) { p.Attachments = mfaInclude; }, WithRealAttachment, true},
      {"a real attachment (exclude)", [](auto& p) { p.Attachments = mfaExclude; }, WithRealAttachment, false},
      {"include still checks the date",
       [](auto& p) { p.Attachments = mfaInclude; p.FromDate = EncodeDate(2024, 4, 1); }, WithRealAttachment, false},
      {"from date", [](auto& p) { p.FromDate = EncodeDate(2024, 3, 5); }, letter, true},
      {"to date without time refuses later that day", [](auto& p) { p.ToDate = EncodeDate(2024, 3, 5); }, letter,
       false},
      {"to date the next day", [](auto& p) { p.ToDate = EncodeDate(2024, 3, 6); }, letter, true},
      {"date inverted", [](auto& p) { p.ToDate = EncodeDate(2024, 3, 5); p.NotFilter = 1u << mfnDate; }, letter,
       true},
      {"body text", [](auto& p) { p.Body = u"FIGURES"; }, letter, true},
      {"body in HTML", [](auto& p) { p.Body = u"logo"; }, WithInlineImageOnly, true},
      {"body inverted", [](auto& p) { p.Body = u"figures"; p.NotFilter = 1u << mfnBody; }, letter, false},
      {"subscription heuristic", [](auto& p) { p.Heuristic = 1u << mfhSubscription; }, letter, true},
      {"the heuristic wants the blank", [](auto& p) { p.Heuristic = 1u << mfhSubscription; },
       [] { auto m = Letter(); m->TextBody = u"Click to unsubscribe."; return m; }, false},
      {"the heuristic reads the HTML body first", [](auto& p) { p.Heuristic = 1u << mfhSubscription; },
       WithInlineImageOnly, false},
  };
  for (const Case& c : cases) {
    TMsgFilterProperties props;
    // Enabled is set before the case's own changes, so the first case can switch the filter off
    // again.
    props.Enabled = true;
    c.Set(props);
    TMsgFilter filter(props);
    EXPECT_EQ(filter.Allow(c.Msg()), c.Allowed) << c.What;
  }
}

TEST(MsgFilter, CommandForm)
{
  TMsgFilterProperties props;
  EXPECT_EQ(props.Cmd(), u"");
  props.SetCmd(u"sender=a,attach=include");
  EXPECT_TRUE(props.Enabled);
  EXPECT_EQ(props.Sender, u"a");
  EXPECT_EQ(props.Attachments, mfaInclude);
  EXPECT_EQ(props.Cmd(), u"sender=a,attach=include");

  // A blank command switches the filter off, and a filter that is off gives an empty command.
  props.SetCmd(u"  ");
  EXPECT_FALSE(props.Enabled);
  EXPECT_EQ(props.Cmd(), u"");

  // SetCmd changes what its text names and leaves the rest: the subject set beforehand survives.
  // An attach value it does not know leaves mfaAll, which Cmd does not write out, yet the filter
  // still becomes enabled.
  TMsgFilterProperties other;
  other.Subject = u"kept";
  other.SetCmd(u"attach=maybe");
  EXPECT_TRUE(other.Enabled);
  EXPECT_EQ(other.Attachments, mfaAll);
  EXPECT_EQ(other.Subject, u"kept");
  EXPECT_EQ(other.Cmd(), u"subject=kept");

  // Keys and the attach value ignore case, blanks around them are dropped and an unknown key is
  // skipped. Cmd writes lower-case keys in its own order, so the subject comes between rcpt and
  // body although it was set first.
  other.SetCmd(u"RCPT=bob,Body=x, ATTACH = Exclude,unknown=1");
  EXPECT_EQ(other.Cmd(), u"rcpt=bob,subject=kept,body=x,attach=exclude");
}

TEST(MsgFilter, CommandDates)
{
  struct Case {
    const char16_t* Text;
    TDateTime Expected;
  };
  // Slash dates are read month first, so 3/5/2024 is 5 March. With "am" 12:05:09 becomes hour 0,
  // and 2:30 PM becomes 14:30. Hour 13 is fine alone but not with PM. Text that is no valid date
  // gives 0, as do 30 February and a dashed date without leading zeros.
  for (const Case& c : {Case{u"2024-03-05", EncodeDate(2024, 3, 5)},
                        Case{u"2024-03-05 14:30", EncodeDateTime(2024, 3, 5, 14, 30, 0, 0)},
                        Case{u"2024-03-05 14:30:15", EncodeDateTime(2024, 3, 5, 14, 30, 15, 0)},
                        Case{u"3/5/2024", EncodeDate(2024, 3, 5)},
                        Case{u"12/31/2023 2:30 PM", EncodeDateTime(2023, 12, 31, 14, 30, 0, 0)},
                        Case{u"1/2/2024 12:05:09 am", EncodeDateTime(2024, 1, 2, 0, 5, 9, 0)},
                        Case{u"1/2/2024 13:00", EncodeDateTime(2024, 1, 2, 13, 0, 0, 0)},
                        Case{u"1/2/2024 13:00 PM", 0}, Case{u"2/30/2024", 0}, Case{u"yesterday", 0},
                        Case{u"2024-3-5", 0}, Case{u"", 0}}) {
    TMsgFilterProperties props;
    // Starting from 1 shows that unreadable or empty text really resets the date to 0 and does not
    // just leave the field as it was.
    props.FromDate = props.ToDate = 1;
    props.SetCmd(u"from=" + String(c.Text) + u",to=" + String(c.Text));
    EXPECT_EQ(props.FromDate, c.Expected) << StringToUtf8(c.Text);
    EXPECT_EQ(props.ToDate, c.Expected) << StringToUtf8(c.Text);
  }
}

}  // namespace
