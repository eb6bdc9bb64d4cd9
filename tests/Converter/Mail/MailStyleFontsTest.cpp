/*
 * Checks that AddUnicodeFontFamily inserts "Arial Unicode MS" into font-family lists that name
 * Arial, Helvetica or Verdana, and leaves other text as it was. One test compares exact output for
 * style sheets, style attributes and look-alikes; the other repeats awkward fragments to check
 * that the running time grows in step with the input.
 */
#include <gtest/gtest.h>

#include "Common/xUnicode.h"
#include "Converter/Mail/MailStyleFonts.h"
#include "support/Linearity.h"

namespace qvx {
namespace {

struct TCase {
  const char16_t* Html;
  const char16_t* Rewritten;
};

TEST(MailStyleFonts, TheUnicodeFamilyFollowsTheNamedOneInStyleRulesOnly)
{
  // The new family goes right after the first of the three that is found, so before any
  // "!important" and before a generic family. In the unquoted span Tahoma is passed over and
  // Helvetica is followed; the value also gains quotes, because the spaces in the new name would
  // otherwise end it. A sheet cut off by the end of the text is still rewritten, a cut-off tag is
  // not.
  const TCase cases[] = {
      {u"<style>p {font-family: Arial, serif} td{font-family:Verdana}</style>",
       u"<style>p {font-family: Arial, Arial Unicode MS, serif} td{font-family:Verdana, Arial Unicode MS}</style>"},
      {u"<STYLE type=text/css><!-- p{FONT-FAMILY:\"helvetica\" !important;} --></STYLE>",
       u"<STYLE type=text/css><!-- p{FONT-FAMILY:\"helvetica\", Arial Unicode MS !important;} --></STYLE>"},
      // Style attributes, quoted or not; only the first named family is followed.
      {u"<p style='color:red;font-family:\"Arial\",Verdana,sans-serif'>x</p>",
       u"<p style='color:red;font-family:\"Arial\", Arial Unicode MS,Verdana,sans-serif'>x</p>"},
      {u"<span STYLE=font-family:Tahoma,Helvetica>x</span>",
       u"<span STYLE=\"font-family:Tahoma,Helvetica, Arial Unicode MS\">x</span>"},
      // The message's text, comments, other attributes and other properties stay.
      {u"<p>C: Verdana, Arial, sans-serif</p><p>font-family: Arial, serif</p>",
       u"<p>C: Verdana, Arial, sans-serif</p><p>font-family: Arial, serif</p>"},
      {u"<!-- <p style='font-family:Arial'> --><p title='font-family:Arial'>x</p>",
       u"<!-- <p style='font-family:Arial'> --><p title='font-family:Arial'>x</p>"},
      {u"<title><b style='font-family:Arial'></title><textarea>font-family:Arial}</textarea>",
       u"<title><b style='font-family:Arial'></title><textarea>font-family:Arial}</textarea>"},
      {u"<p style='mso-bidi-font-family:Arial;font:Arial'>x</p>",
       u"<p style='mso-bidi-font-family:Arial;font:Arial'>x</p>"},
      // A list naming the Unicode family already, or none of the three, stays.
      {u"<style>p{font-family:Arial,'Arial Unicode MS'} b{font-family:Arials, Calibri}</style>",
       u"<style>p{font-family:Arial,'Arial Unicode MS'} b{font-family:Arials, Calibri}</style>"},
      // A sheet or tag the text cuts off.
      {u"<style>p{font-family:Arial", u"<style>p{font-family:Arial, Arial Unicode MS"},
      {u"<p style='font-family:Arial", u"<p style='font-family:Arial"},
  };
  for (const TCase& c : cases) EXPECT_EQ(AddUnicodeFontFamily(c.Html), c.Rewritten) << StringToUtf8(c.Html);
}

TEST(MailStyleFonts, HostileRunsTakeLinearTime)
{
  // None of these units closes what it opens: no end of style element, comment or quoted value. A
  // scan that searched to the end of the text again for each opening would take quadratic time
  // here.
  for (const String& unit : {String(u"<style>font-family:Arial,"), String(u"<p style=font-family:"),
                             String(u"<style>a{font-family:x,,,,,,,,,,,,,,,,,,,,,,,,,,,,,Arial}"), String(u"<!-- "),
                             String(u"<b s='")}) {
    SCOPED_TRACE(StringToUtf8(unit));
    EXPECT_TRUE(testing::GrowsLinearly(
        [&](int size) {
          String html;
          while (static_cast<int>(html.size()) < size) html += unit;
          // The rewrite only inserts text, so the result can't be shorter than the input.
          EXPECT_GE(AddUnicodeFontFamily(html).size(), html.size());
        },
        1 << 16));
  }
}

}  // namespace
}  // namespace qvx
