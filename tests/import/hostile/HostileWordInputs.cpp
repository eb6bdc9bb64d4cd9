#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/xUnicode.h"
#include "HostileInputs.h"
#include "support/DOCXPackage.h"
#include "support/StoredZip.h"

namespace qvx::hostile {

namespace {

constexpr char kParagraph[] = "<w:p><w:r><w:t>a</w:t></w:r></w:p>";

// A package whose body is Megabytes of one-letter paragraphs, deflated as it is made.
RawByteString OneLetterParagraphs(std::uint64_t Megabytes)
{
  const std::uint64_t count = Megabytes * 1'000'000 / (sizeof kParagraph - 1);
  return testing::DeflatedZip({{"word/document.xml",
                                "<?xml version=\"1.0\"?><w:document" + testing::kDOCXNamespaces + "><w:body>",
                                kParagraph, count, "</w:body></w:document>"}});
}

THostileRun AsDOCX(const RawByteString& Bytes)
{
  return ImportAsHTML(Bytes, u"DOCX");
}

// The first paragraphs of the body are there.
void HasFirstParagraphs(const THostileRun& Run)
{
  EXPECT_GE(Count(Run.Html, u">a<"), 1000u);
}

}  // namespace

std::vector<THostileInput> HostileWordInputs()
{
  return {
      {"DOCX_body_of_20_MB_one_letter_paragraphs", THostileOutcome::Shortened, [] { return OneLetterParagraphs(20); },
       AsDOCX, HasFirstParagraphs},
      {"DOCX_body_of_100_MB_one_letter_paragraphs", THostileOutcome::Shortened, [] { return OneLetterParagraphs(100); },
       AsDOCX, HasFirstParagraphs},
      // 20,000 list instances of one list whose levels start at a million,
      // spell letters eight times over and reach level 2^31, in 60,000
      // paragraphs: the first are read, and each distinct marker is written
      // once, not once per instance.
      {"DOCX_numbering_of_20000_instances", THostileOutcome::Shortened,
       [] { return Fixture("regress/docx/numbering-20000-instances-hostile-levels.docx"); }, AsDOCX,
       [](const THostileRun& Run) {
         EXPECT_GE(Count(Run.Html, u"<li"), 1000u);
         EXPECT_LE(Count(Run.Html, u"::marker"), 64u);
       }},
  };
}

}  // namespace qvx::hostile
