// The message pane's text for the sample folder's non-Unicode Japanese
// Outlook message: its 8-bit strings read in the locale's code page.
#include <gtest/gtest.h>

#include "Common/xUnicode.h"
#include "Converter/Mail/MailUnits.h"
#include "gui/frEMLInfo.h"

using namespace qvx;

TEST(SamplePreview, ShowsTheJapaneseSubjectOfTheNonUnicodeSample)
{
  InitMailUnits();
  const String text = gui::MessagePreviewText(Utf8ToString(QVX_FIXTURES "/samples/mail/japanese.msg"));
  EXPECT_NE(text.find(u"Subject: \u65E5\u672C\u8A9E Non Unicode \u30BF\u30A4\u30C8\u30EB\n"), String::npos)
      << StringToUtf8(text);
  EXPECT_NE(text.find(u"\n\n\u672C\u6587\u3067\u3059\u3002"), String::npos) << StringToUtf8(text);
}
