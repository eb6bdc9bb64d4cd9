#include <gtest/gtest.h>

#include <vector>

#include "Converter/Mail/MailMsgIntf.h"
#include "Converter/Mail/MeetingIntf.h"

using namespace qvx;

namespace {

class TFakeRecipient : public TEmptySender {
public:
  explicit TFakeRecipient(String caption) : FCaption(std::move(caption)) {}
  String Caption() const override { return FCaption; }

private:
  String FCaption;
};

class TFakeRecipientList : public TCustomMailRecipientList {
public:
  explicit TFakeRecipientList(std::vector<String> captions)
  {
    for (auto& c : captions) FItems.push_back(std::make_shared<TFakeRecipient>(std::move(c)));
  }
  IMailRecipientPtr GetRecipient(int index) const override { return FItems.at(static_cast<std::size_t>(index)); }
  int Count() const override { return static_cast<int>(FItems.size()); }

private:
  std::vector<IMailRecipientPtr> FItems;
};

}  // namespace

TEST(MailRecipientList, CaptionJoinsWithCommasAndMarksRecipientsLeftOver)
{
  struct Case { std::vector<String> captions; int maxChars; String expected; };
  const Case cases[] = {
    {{}, 0, u""},
    {{u"a"}, 0, u"a"},
    {{u"a", u"b", u"c"}, 0, u"a,b,c"},
    {{u"a", u"b", u"c"}, 2, u"a,b,..."},  // the limit is tested before each recipient
    {{u"abc", u"d"}, 1, u"abc,..."},
    {{u"a", u"b"}, 4, u"a,b"},
  };
  for (const auto& c : cases) {
    const auto list = std::make_shared<TFakeRecipientList>(c.captions);
    EXPECT_EQ(list->Caption(c.maxChars), c.expected) << c.maxChars;
  }
}

TEST(MailRecipientList, IteratesAndAnswersOnlyTheInterfacesItHas)
{
  const IMailRecipientListPtr list = std::make_shared<TFakeRecipientList>(std::vector<String>{u"x", u"y"});
  String joined;
  for (const auto& r : *list) joined += r->Caption();
  EXPECT_EQ(joined, u"xy");
  EXPECT_NE(Supports<IMailRecipientList2>(list), nullptr);
  EXPECT_EQ(Supports<IMailMessage4>(list), nullptr);
}

TEST(Meeting, TimeRangeShowsTheEndDateOnlyOnAnotherDay)
{
  const TDateTime start = EncodeDateTime(2024, 3, 5, 9, 30, 0, 0);
  EXPECT_EQ(MeetingTimeRangeText(start, EncodeDateTime(2024, 3, 5, 11, 0, 0, 0)), u"2024-03-05 09:30:00 - 11:00:00");
  EXPECT_EQ(MeetingTimeRangeText(start, EncodeDateTime(2024, 3, 6, 8, 0, 0, 0)),
            u"2024-03-05 09:30:00 - 2024-03-06 08:00:00");
  EXPECT_EQ(MeetingTimeRangeText(0, EncodeDateTime(2024, 3, 6, 8, 0, 0, 0)), u" - 2024-03-06 08:00:00");
  EXPECT_EQ(MeetingTimeRangeText(start, 0), u"2024-03-05 09:30:00");
}
