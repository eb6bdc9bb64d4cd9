// The HTML body of a message read again in its detected code page, and only
// when it was decoded through the wrong one.
#include <gtest/gtest.h>

#include "Common/xCodePage.h"
#include "Common/xUnicode.h"
#include "Converter/Mail/MailBodyCharset.h"
#include "support/Linearity.h"

using namespace qvx;
using namespace qvx::testing;

// Checks when RepairBodyHTML recovers French text whose UTF-8 bytes were decoded as Windows-1252,
// and when it must return the body unchanged. The samples are made by encoding good text and
// decoding it wrongly, so the expected result is known. A charset in a meta tag or a quoted one in
// a text/html header stops the repair; an unquoted header charset does not. The last test requires
// linear time on long repetitive input.
TEST(BodyCharset, RepairsOnlyWhatWasDecodedThroughTheWrongCodePage)
{
  const String good = u"<html><body><p>Cet \u00e9t\u00e9 \u00e0 la plage, tr\u00e8s chaud et tr\u00e8s long, "
                      u"la m\u00eame id\u00e9e \u00e9tait d\u00e9j\u00e0 l\u00e0.</p></body></html>";
  // U+00E9 becomes the bytes C3 A9 in UTF-8, which Windows-1252 reads as the two characters U+00C3
  // U+00A9; the assertion below confirms that the sample really is damaged.
  const String garbled = DecodeText(StringToUtf8(good), CP_WINDOWS1252);
  ASSERT_NE(garbled.find(u"\u00c3\u00a9t\u00c3\u00a9"), String::npos);
  const String russian = u"<p>\u041f\u0440\u0438\u0432\u0435\u0442, \u043a\u0430\u043a \u0434\u0435\u043b\u0430? "
                         u"\u042d\u0442\u043e \u043f\u0438\u0441\u044c\u043c\u043e.</p>";
  // The damaged text is the same as in the first row, so the meta tag alone accounts for the body
  // being kept.
  const String meta = u"<meta charset=\"windows-1252\">" + garbled;
  const struct {
    String Body;
    const char16_t* Headers;
    String Shown;
  } cases[] = {
      {garbled, u"", good},
      {garbled, u"Content-Type: text/html; charset=\"UTF-8\"\r\n", garbled},
      {garbled, u"Content-Type: text/html; charset=UTF-8\r\n", good},
      {meta, u"", meta},
      {russian, u"", russian},
      {u"plain ascii", u"", u"plain ascii"},
  };
  for (const auto& c : cases) EXPECT_EQ(RepairBodyHTML(c.Body, c.Headers), c.Shown) << StringToUtf8(c.Headers);
}

TEST(BodyCharset, MetaAndHeaderCharsetsAsDeclared)
{
  const String garbled = DecodeText(StringToUtf8(u"\u00e9t\u00e9 \u00e0 la plage, tr\u00e8s chaud"), CP_WINDOWS1252);
  const String repaired = RepairBodyHTML(garbled, u"");
  // If nothing were repaired, kept and repaired rows would expect the same text and the table
  // would prove nothing.
  ASSERT_NE(repaired, garbled);
  const struct {
    const char16_t* Before;
    const char16_t* Headers;
    bool Kept;
  } cases[] = {
      {u"<META http-equiv=Content-Type content=\"text/html; charset=iso-8859-1\">", u"", true},
      {u"<meta charset='utf-8' >", u"", true},
      {u"<meta name=charset content=x><meta content=\"charset=x\">", u"", true},
      {u"<meta name=\"description\" content=\"charset=x\">", u"", false},
      {u"<meta value = 1 charset=x>", u"", false},
      {u"<meta charset=\"\"><meta charset=utf-8>", u"", false},  // the first meta decides
      {u"<meta http-equiv=x> charset=utf-8", u"", false},
      {u"<meta<meta charset=x", u"", true},
      {u"", u"Content-Type: text/html;\r\n charset=\"utf-8\"", true},
      {u"", u"content-type: TEXT/HTML; charset=\"x\"; y charset=\"Utf-8\"", true},
      {u"", u"Content-Type: text/html; charset=\"utf-8", false},
      {u"", u"Content-Type: text/plain; charset=\"utf-8\"", false},
      {u"", u"Content-Type: text/html; charset=\"utf-8\" charset=\"x", true},
  };
  for (const auto& c : cases) {
    const String body = c.Before + garbled;
    EXPECT_EQ(RepairBodyHTML(body, c.Headers), c.Kept ? body : c.Before + repaired)
        << StringToUtf8(c.Before) << " " << StringToUtf8(c.Headers);
  }
}

TEST(BodyCharset, HostileMetaTagsAndHeadersTakeLinearTime)
{
  EXPECT_TRUE(GrowsLinearly(
      [](int N) {
        // One closing bracket follows N unclosed tags; searching for it afresh from each tag would
        // take quadratic time.
        String html;
        for (int i = 0; i < N; ++i) html += u"<meta";
        RepairBodyHTML(html + u">charset=x", u"");
      },
      2000));
  EXPECT_TRUE(GrowsLinearly(
      [](int N) {
        // The charset quote at the end is never closed, so scanning to the end from each of the N
        // header lines would be quadratic.
        String headers;
        for (int i = 0; i < N; ++i) headers += u"Content-type: text/html\r\n";
        RepairBodyHTML(u"x", headers + u"charset=\"x");
      },
      1000));
}

