#include <gtest/gtest.h>

#include "HostileInputs.h"
#include "richtext/RVRtfBody.h"

namespace qvx::hostile {

namespace {

// One-letter paragraphs, bold and plain by turns: two text styles, each used
// by half of them. 20,000 paragraphs (140 KB) keep the reader within the
// runner's CPU limit under the sanitizers; what counts here is HTML per byte.
constexpr int kParagraphs = 20000;

RawByteString ShortFormattedParagraphs()
{
  RawByteString rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}}";
  for (int i = 0; i < kParagraphs / 2; ++i) rtf += "{\\b a}\\par b\\par";
  return rtf + "}";
}

}  // namespace

std::vector<THostileInput> HostileRtfBodyInputs()
{
  return {
      // An RTF message body of short formatted paragraphs: each style is
      // written once, so the page stays within 8 characters a byte.
      {"RtfBodyOf20000ShortFormattedParagraphs", THostileOutcome::Whole, ShortFormattedParagraphs,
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
