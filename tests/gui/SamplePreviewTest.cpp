// The message view on the sample folder's non-Unicode Japanese Outlook
// message: its 8-bit strings read in the locale's code page.
#include <gtest/gtest.h>

#include "Common/xUnicode.h"
#include "Converter/Mail/MailUnits.h"
#include "gui/frEMLInfo.h"
#include "html/layout/htDocument.h"

using namespace qvx;

TEST(SamplePreview, ShowsTheJapaneseSubjectOfTheNonUnicodeSample)
{
  InitMailUnits();
  gui::TEMLInfoFrame view;
  view.FileChanged(Utf8ToString(QVX_FIXTURES "/samples/mail/japanese.msg"));
  ASSERT_FALSE(view.NoMail());
  const String header = view.HeaderHTML->Doc().GetInnerText();
  EXPECT_NE(header.find(u"\u65E5\u672C\u8A9E Non Unicode \u30BF\u30A4\u30C8\u30EB"), String::npos) << StringToUtf8(header);
  const String body = view.BodyText->Doc().GetInnerText();
  EXPECT_NE(body.find(u"\u672C\u6587\u3067\u3059\u3002"), String::npos) << StringToUtf8(body);
}
