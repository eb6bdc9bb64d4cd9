// What a browser would run is taken out of a message's HTML; all else stays.
#include <gtest/gtest.h>

#include "Common/xUnicode.h"
#include "Converter/Mail/MailActiveContent.h"
#include "support/Linearity.h"

namespace qvx {
namespace {

struct TCase {
  const char16_t* Html;
  const char16_t* Kept;
};

TEST(MailActiveContent, DropsScriptsHandlersScriptLinksAndEmbeddedFrames)
{
  const TCase cases[] = {
      // Nothing active: unchanged, unit for unit.
      {u"<p class=a>Text &amp; <b>bold</b><img src=\"cid:x\" alt='y'></p>",
       u"<p class=a>Text &amp; <b>bold</b><img src=\"cid:x\" alt='y'></p>"},
      {u"a < b > c </> <!DOCTYPE html><?x?>", u"a < b > c </> <!DOCTYPE html><?x?>"},
      // Scripts go with their content, whatever it holds.
      {u"a<script>alert('</p>')</script>b", u"ab"},
      {u"a<SCRIPT type=x>if (a<b) x()</script >b", u"ab"},
      {u"a<script>x</scripty></script>b", u"ab"},
      {u"a<script src=x.js></script x=\">\">b", u"ab"},
      {u"a<script>never closed", u"a"},
      // Frames go with their content; object and embed tags go, what lies between them stays.
      {u"a<iframe src=\"http://x\">inside <b>x</b></iframe>b", u"ab"},
      {u"<object data=x.swf><param name=a value=b>fallback</object><embed src=y>", u"<param name=a value=b>fallback"},
      // Handlers go, in any case and however written; other attributes stay.
      {u"<img src=x onerror=alert(1)>", u"<img src=x >"},
      {u"<img src=\"x\"onerror=\"a\" alt=y>", u"<img src=\"x\" alt=y>"},
      {u"<img/OnError  =  'a'/src=x>", u"<img//src=x>"},
      {u"<body onload=\"x()\" bgcolor=white>", u"<body  bgcolor=white>"},
      {u"<img alt=\"onerror=x\" title='a > b'>", u"<img alt=\"onerror=x\" title='a > b'>"},
      // Script addresses go, however spelled.
      {u"<a href=\"javascript:alert(1)\">link</a>", u"<a >link</a>"},
      {u"<a href=\" JaVaScRiPt:x\">l</a>", u"<a >l</a>"},
      {u"<a href=\"java\tscr\nipt:x\">l</a>", u"<a >l</a>"},
      {u"<a href=\"&#106;ava&#x73;cript&colon;x\">l</a>", u"<a >l</a>"},
      {u"<a href=&#0000106avascript:x>l</a>", u"<a >l</a>"},
      {u"<form action=javascript:x><a href=\"http://x/javascript:y\">l</a>",
       u"<form ><a href=\"http://x/javascript:y\">l</a>"},
      // Comments and raw text hide from a browser only what they hide here.
      {u"<!-- <script>x</script> -->b", u"<!-- <script>x</script> -->b"},
      {u"<!--><script>x</script>-->", u"<!-->-->"},
      {u"<!---><img onerror=x>", u"<!---><img >"},
      {u"<!-- a --!><script>x</script>", u"<!-- a --!>"},
      {u"<title><!--</title><script>x</script>--></title>", u"<title><!--</title>--></title>"},
      {u"<style>a{}</style><script>x</script><style><img onerror=x></style>", u"<style>a{}</style><style><img ></style>"},
      {u"<textarea><img src=x onerror=y></textarea>", u"<textarea><img src=x ></textarea>"},
      {u"<noscript><img src=x onerror=y></noscript>", u"<noscript><img src=x ></noscript>"},
      // A tag the text (or its raw text) cuts off is dropped, as a browser drops it.
      {u"a<img src=x onerror=\"y", u"a"},
      {u"<style><img onerror=\"</style>\" src=x>", u"<style></style>\" src=x>"},
      {u"x</a", u"x"},
  };
  for (const TCase& c : cases) EXPECT_EQ(StringToUtf8(RemoveActiveContent(c.Html)), StringToUtf8(c.Kept)) << StringToUtf8(c.Html);
}

TEST(MailActiveContent, HostileRunsTakeLinearTime)
{
  for (const String& unit : {String(u"<title>"), String(u"<a onclick=x "), String(u"<!-- "), String(u"<a href=\"&#106;"),
                            String(u"<style><a b=\"</style>"), String(u"</script ")}) {
    SCOPED_TRACE(StringToUtf8(unit));
    EXPECT_TRUE(testing::GrowsLinearly(
        [&](int size) {
          String html;
          while (static_cast<int>(html.size()) < size) html += unit;
          EXPECT_LE(RemoveActiveContent(html).size(), html.size());
        },
        1 << 16));
  }
}

}  // namespace
}  // namespace qvx
