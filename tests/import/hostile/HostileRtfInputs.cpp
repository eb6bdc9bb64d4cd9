#include <gtest/gtest.h>

#include <string>

#include "Common/xUnicode.h"
#include "HostileInputs.h"
#include "richtext/RVRtfBody.h"
#include "support/EncodedPictures.h"

namespace qvx::hostile {

namespace {

// The message-body road: native RTF to the page a message shows.
THostileRun BodyToHtml(const RawByteString& Bytes)
{
  THostileRun run;
  run.Html = richtext::RtfBodyToHtml(Bytes);
  return run;
}

// 10,000 lists and as many overrides, each naming its list by \listid (the
// last list first), then a paragraph in the last override.
RawByteString ManyListsAndOverrides()
{
  constexpr int kLists = 10000;
  std::string rtf = "{\\rtf1{\\*\\listtable";
  for (int i = 0; i < kLists; ++i)
    rtf += "{\\list{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}}\\listid" + std::to_string(i) + "}";
  rtf += "}{\\*\\listoverridetable";
  for (int i = 0; i < kLists; ++i)
    rtf += "{\\listoverride\\listid" + std::to_string(kLists - 1 - i) + "\\ls" + std::to_string(i + 1) + "}";
  return rtf + "}\\pard\\ls" + std::to_string(kLists) + " item\\par}";
}

// A one-row table whose cell gap and height are 2^31 - 1 twips, then a picture
// of that size and a paragraph in a font of that many half-points.
RawByteString LengthsAtTheLargestNumber()
{
  std::string picture;
  for (const std::uint8_t b : testing::SolidPNG(2, 2, 0xFF0000FF)) {
    static constexpr char kDigits[] = "0123456789abcdef";
    picture += kDigits[b >> 4];
    picture += kDigits[b & 15];
  }
  return "{\\rtf1\\trowd\\trgaph2147483647\\trrh2147483647\\cellx2000\\cellx4000"
         "\\pard\\intbl cell one\\cell cell two\\cell\\row\\pard"
         "{\\pict\\pngblip\\picwgoal2147483647\\pichgoal2147483647 " + picture + "}\\par"
         "\\fs2147483647 after\\par}";
}

// The attachment road: the RTF importer.
THostileRun ImportRtf(const RawByteString& Bytes) { return ImportAsHTML(Bytes, u"RTF"); }

// 20,000 paragraphs, each in a table one level deeper than the one before
// (the \itap value growing far past the deepest level kept), then "end".
RawByteString CellsNestedEverDeeper()
{
  std::string rtf = "{\\rtf1";
  for (int d = 1; d <= 20000; ++d) rtf += "\\pard\\intbl\\itap" + std::to_string(d) + " x\\nestcell";
  return rtf + "\\pard\\intbl end\\cell\\row}";
}

// 8,000 notes, each with a note in it and that one with another.
RawByteString NotesInNotes()
{
  std::string rtf = "{\\rtf1";
  for (int i = 0; i < 8000; ++i) rtf += "t{\\super\\chftn}{\\footnote{\\super\\chftn} a{\\footnote b{\\footnote c}}}";
  return rtf + " end}";
}

void ChecksEnd(const THostileRun& Run)
{
  EXPECT_NE(StringToUtf8(Run.Html).find("end"), std::string::npos);
}

void ChecksCellsAndAfter(const THostileRun& Run)
{
  const std::string html = StringToUtf8(Run.Html);
  for (const char* text : {"cell one", "cell two", "after"}) EXPECT_NE(html.find(text), std::string::npos) << text;
}

}  // namespace

std::vector<THostileInput> HostileRtfInputs()
{
  return {
      {"RtfListsWithListIdOverrides", THostileOutcome::Whole, ManyListsAndOverrides, BodyToHtml},
      {"RtfLengthsAtTheLargestNumber", THostileOutcome::Whole, LengthsAtTheLargestNumber, BodyToHtml,
       ChecksCellsAndAfter},
      {"RtfImportCellsNestedEverDeeper", THostileOutcome::Whole, CellsNestedEverDeeper, ImportRtf, ChecksEnd},
      {"RtfImportNotesInNotes", THostileOutcome::Whole, NotesInNotes, ImportRtf, ChecksEnd},
  };
}

}  // namespace qvx::hostile
