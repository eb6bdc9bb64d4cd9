#include <gtest/gtest.h>

#include "HostileInputs.h"
#include "richtext/RVRtfBody.h"

namespace qvx::hostile {

namespace {

// 500,000 one-letter paragraphs (3.5 MB), bold and plain by turns: two text
// styles, each used 250,000 times.
RawByteString ShortFormattedParagraphs()
{
  RawByteString rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}}";
  for (int i = 0; i < 250000; ++i) rtf += "{\\b a}\\par b\\par";
  return rtf + "}";
}

}  // namespace

std::vector<THostileInput> HostileRtfBodyInputs()
{
  return {
      // An RTF message body of 500,000 short formatted paragraphs (3 MB): each
      // style is written once, so the page stays within 8 characters a byte.
      {"RtfBodyOf500000ShortFormattedParagraphs", THostileOutcome::Whole, ShortFormattedParagraphs,
       [](const RawByteString& Bytes) {
         THostileRun run;
         run.Html = richtext::RtfBodyToHtml(Bytes);
         return run;
       },
       [](const THostileRun& Run) {
         const std::size_t rtfBytes = ShortFormattedParagraphs().size();
         EXPECT_LE(Run.Html.size(), 8 * rtfBytes + 65536);
         // Read to the last paragraph.
         const std::size_t last = Run.Html.rfind(u">b</span></p>");
         EXPECT_TRUE(last != String::npos && last + 200 > Run.Html.size());
       }},
  };
}

}  // namespace qvx::hostile
