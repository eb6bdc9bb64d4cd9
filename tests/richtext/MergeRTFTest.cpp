// The merge of RTF files: headings, page breaks and the table of contents in
// order, inputs without headings, packages as inputs and outputs, repeated
// calls, and the outputs as our reader, python3-docx and unrtf see them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Common/xFileList.h"
#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "TestDocument.h"
#include "richtext/MergeRTF.h"
#include "richtext/RVRTFReaderProps.h"
#include "richtext/RVStyle.h"
#include "richtext/RVZip.h"
#include "richtext/RichTextUnits.h"
#include "support/ToolRun.h"

using namespace richtext;
using richtext::testing::TTestDocument;

namespace {

class MergeRTF : public qvx::testing::TTempFolderTest {
protected:
  // Runs once before the first test of the suite, so the tests below do not call it themselves,
  // unlike those in the list tests.
  static void SetUpTestSuite() { InitRichTextUnits(); }

  // An RTF input holding one paragraph of Text.
  String Input(const char* Name, const std::string& Text, const std::string& Extra = "")
  {
    // Extra is raw RTF put before Text, which lets a test add a chapter or a whole table. An input
    // of the same name is overwritten.
    const std::string path = PathOf(Name);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before its path is handed to a merge.
    std::ofstream(path, std::ios::binary) << "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 " << Extra << Text << "\\par}";
    return qvx::Utf8ToString(path);
  }
  // Gives a path and creates nothing. That matters, as a merge adds to an output that already
  // exists.
  String Out(const char* Name) const { return qvx::Utf8ToString(PathOf(Name)); }
  // The folder in front is kept by the merge, so the expected headings read "/jobs/one.msg" and
  // not just the file name.
  static void AddHeadings(qvx::TFileList& Headings, std::initializer_list<const char16_t*> Names)
  {
    for (const char16_t* name : Names) Headings.Add(String(u"/jobs/") + name);
  }
};

// The paragraphs our reader finds in an RTF file: "^" before one on a new
// page, "<n>" for an item of kind n; with Levels each paragraph ends with
// ":" and its outline level.
std::string ReadBack(const String& FileName, bool Levels = false)
{
  TTestDocument doc;
  TRVRTFReaderProperties reader(&doc.Data);
  // Makes the reader keep a table-of-contents field as an item of its own, which the read-back
  // then shows as kTOC.
  reader.SetFlag(TRVRTFReaderProperties::ReadTOCFields, true);
  // LoadRTF takes no reader, so it gets this one, with its flag, through the document's owner.
  doc.Owner.RTFProperties = &reader;
  EXPECT_TRUE(doc.Data.LoadRTF(FileName));
  std::string out;
  for (int i = 0; i < doc.Data.ItemCount(); ++i) {
    const TCustomRVItemInfo* item = doc.Data.GetItem(i);
    // An item that does not continue the previous one starts a paragraph. The level printed here
    // belongs to the paragraph just ended, hence the index i - 1; the last paragraph has no
    // successor and gets its level after the loop.
    if (i > 0 && !item->SameAsPrev()) {
      if (Levels) out += ":" + std::to_string(doc.Style.ParaStyles().Items(doc.Data.GetItem(i - 1)->ParaNo).OutlineLevel);
      out += "\n";
    }
    if (item->PageBreakBefore()) out += "^";
    // Text items have a style number of 0 or more; negative numbers are the kinds of other items.
    out += item->StyleNo >= 0 ? qvx::StringToUtf8(doc.Data.GetItemTextW(i)) : "<" + std::to_string(item->StyleNo) + ">";
  }
  if (Levels && doc.Data.ItemCount() > 0)
    out += ":" + std::to_string(doc.Style.ParaStyles().Items(doc.Data.GetItem(doc.Data.ItemCount() - 1)->ParaNo).OutlineLevel);
  return out;
}

// A table-of-contents item, as the read-back writes it.
const std::string kTOC = "<-210>";

// A length of 0 asks for the whole file and not for an empty head.
std::string FileBytes(const String& FileName) { return qvx::ReadFileHead(FileName, 0); }

TEST_F(MergeRTF, HeadingsOnNewPagesFollowTheTableOfContents)
{
  qvx::TFileList headings;
  AddHeadings(headings, {u"one.msg", u"two.msg", u"three.msg"});
  const String out = Out("merged.rtf");
  // The three flags are, in order, the table of contents, a new page before each heading, and DOCX
  // instead of RTF as the output.
  ASSERT_TRUE(CombineRtfFiles({Input("1.rtf", "Input one"), Input("2.rtf", "Input two"), Input("3.rtf", "Input three")},
                              out, headings, true, true, false));
  EXPECT_EQ(ReadBack(out), kTOC +
                               "\n^/jobs/one.msg\nInput one\n^/jobs/two.msg\nInput two\n^/jobs/three.msg\nInput three");
  // The table-of-contents field, and the headings at the first outline level.
  const std::string rtf = FileBytes(out);
  // The field's switch is written with a backslash, which RTF text must escape, so the file holds
  // two of them before the "o".
  EXPECT_NE(rtf.find("TOC \\\\o \"1-3\""), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("\\outlinelevel0"), std::string::npos);
}

// Headings and inputs are paired by position, and the inputs set the pace: an input past the last
// heading is added without one, and a heading past the last input is dropped.
TEST_F(MergeRTF, HeadingsAndInputsThatDoNotPairUp)
{
  struct TCase {
    int Inputs;
    std::initializer_list<const char16_t*> Headings;
    const char* Expected;
  };
  for (const TCase& c : {TCase{3, {u"one.msg"}, "/jobs/one.msg\nInput 1\nInput 2\nInput 3"},
                         TCase{1, {u"one.msg", u"two.msg", u"three.msg"}, "/jobs/one.msg\nInput 1"},
                         TCase{2, {}, "Input 1\nInput 2"}}) {
    qvx::TFileList headings;
    AddHeadings(headings, c.Headings);
    qvx::TStringList inputs;
    for (int i = 1; i <= c.Inputs; ++i)
      inputs.push_back(Input(("in" + std::to_string(i) + ".rtf").c_str(), "Input " + std::to_string(i)));
    // Each case needs an output of its own, because a merge into an existing file would add to the
    // previous case's text.
    const String out = Out(("out" + std::to_string(c.Inputs) + ".rtf").c_str());
    ASSERT_TRUE(CombineRtfFiles(inputs, out, headings, false, false, false));
    EXPECT_EQ(ReadBack(out), c.Expected) << c.Inputs;
  }
}

TEST_F(MergeRTF, InputsKeepTheirOutlineLevelsOneBelowTheHeadings)
{
  qvx::TFileList first, second;
  AddHeadings(first, {u"one.msg"});
  AddHeadings(second, {u"two.msg"});
  const String out = Out("merged.rtf");
  // Outline level 2 ("\outlinelevel1"), then body text, centred as the headings are.
  const std::string chapter = "\\outlinelevel1 Chapter\\par\\pard\\qc ";
  ASSERT_TRUE(CombineRtfFiles({Input("1.rtf", "Body", chapter)}, out, first, true, false, false));
  // The heading takes level 1, so the chapter moves from 2 to 3 and stays below it. Body text has
  // level 0, meaning none, and must not be shifted, or it would show up in the table of contents.
  EXPECT_EQ(ReadBack(out, true), kTOC + ":0\n/jobs/one.msg:1\nChapter:3\nBody:0");
  // A second call leaves the first one's levels where they are.
  ASSERT_TRUE(CombineRtfFiles({Input("2.rtf", "Body", chapter)}, out, second, true, false, false));
  // The second call reads the first one's result back in. Were the shift applied to the whole
  // document, the first chapter would now be at 4.
  EXPECT_EQ(ReadBack(out, true), kTOC + ":0\n/jobs/one.msg:1\nChapter:3\nBody:0\n" + kTOC +
                                     ":0\n/jobs/two.msg:1\nChapter:3\nBody:0");
}

TEST_F(MergeRTF, APackageInputAddsOnlyItsHeadingAndNoFileBesideIt)
{
  const std::string package = PathOf("a.docx");
  // The four signature bytes make this a package by content, but nothing after them can be
  // unpacked. The merge still succeeds and writes the heading, so the reader sees that the input
  // was there.
  std::ofstream(package, std::ios::binary) << std::string("PK\x03\x04 not read", 14);
  qvx::TFileList headings;
  AddHeadings(headings, {u"a.docx", u"b.msg"});
  const String out = Out("merged.rtf");
  ASSERT_TRUE(CombineRtfFiles({qvx::Utf8ToString(package), Input("b.rtf", "Input b")}, out, headings, false, false,
                              false));
  EXPECT_EQ(ReadBack(out), "/jobs/a.docx\n/jobs/b.msg\nInput b");
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(FFolder)) files.push_back(entry.path().filename());
  // A directory is listed in no fixed order, so the names are sorted before they are compared.
  std::sort(files.begin(), files.end());
  // A package is converted through a file, and no such file may stay behind next to the input or
  // the output.
  EXPECT_EQ(files, (std::vector<std::string>{"a.docx", "b.rtf", "merged.rtf"}));
}

TEST_F(MergeRTF, ASecondCallAppendsToTheSameOutput)
{
  qvx::TFileList first, second;
  AddHeadings(first, {u"one.msg"});
  AddHeadings(second, {u"two.msg"});
  const String out = Out("merged.rtf");
  ASSERT_TRUE(CombineRtfFiles({Input("1.rtf", "Input one")}, out, first, true, false, false));
  // The existing output is loaded first and the new table of contents, heading and input go after
  // it; starting from an empty document would lose the first call's work.
  ASSERT_TRUE(CombineRtfFiles({Input("2.rtf", "Input two")}, out, second, true, false, false));
  // The first call's table of contents reads back as one, and stays.
  EXPECT_EQ(ReadBack(out), kTOC + "\n/jobs/one.msg\nInput one\n" + kTOC + "\n/jobs/two.msg\nInput two");
}

TEST_F(MergeRTF, AnOutputThatCannotBeReadOrWrittenAnswersFalse)
{
  qvx::TFileList headings;
  AddHeadings(headings, {u"one.msg"});
  const qvx::TStringList inputs{Input("1.rtf", "Input one")};
  // A package this model cannot read back stays as it was.
  const String package = Out("merged.docx");
  const std::string bytes("PK\x03\x04 an earlier package", 24);
  std::ofstream(PathOf("merged.docx"), std::ios::binary) << bytes;
  // Adding to an output means reading it first. When that fails the call has to stop before
  // writing, or the earlier contents would be replaced by the new input alone.
  EXPECT_FALSE(CombineRtfFiles(inputs, package, headings, true, true, true));
  EXPECT_EQ(FileBytes(package), bytes);
  // With a missing folder both formats fail in the same way, and the merge does not create the
  // folder.
  for (bool docx : {false, true}) {
    EXPECT_FALSE(CombineRtfFiles(inputs, Out("missing/merged.out"), headings, true, true, docx)) << docx;
    EXPECT_FALSE(qvx::FileOrFolderExists(Out("missing")));
  }
}

TEST_F(MergeRTF, PackagesAreKnownByTheirFirstFourBytes)
{
  struct TCase {
    const char* Name;
    std::string Bytes;
    bool Zip;
  };
  // "short" ends one byte before the signature is complete, and "empty" has nothing to compare, so
  // both check that a short read is not taken for a match.
  for (const TCase& c : {TCase{"zip", std::string("PK\x03\x04", 4), true}, TCase{"short", "PK\x03", false},
                         TCase{"rtf", "{\\rtf1}", false}, TCase{"empty", "", false}}) {
    std::ofstream(PathOf(c.Name), std::ios::binary) << c.Bytes;
    EXPECT_EQ(IsZipPackage(Out(c.Name)), c.Zip) << c.Name;
  }
  EXPECT_FALSE(IsZipPackage(Out("absent")));
  // The signature alone is enough to be recognised but not to be converted, and a failed
  // conversion leaves no target file.
  EXPECT_FALSE(ConvertPackageToRtf(Out("zip"), Out("converted.rtf")));
  EXPECT_FALSE(qvx::FileExists(Out("converted.rtf")));
}

// A cell of an input's table widened over a later row's boundary holds just
// its own paragraph in a DOCX output, as in the input.
TEST_F(MergeRTF, AWidenedTableCellKeepsOnlyItsParagraphInADocxOutput)
{
  qvx::TFileList headings;
  AddHeadings(headings, {u"one.msg"});
  // The rows' boundaries together give a grid at 2000, 3000, 4000 and 6000. D12 runs from 2000 to
  // 4000 across the second row's boundary at 3000, so it has to span two grid columns.
  const String input = Input("1.rtf", "",
                             "\\trowd\\cellx2000\\cellx4000\\cellx6000\\pard\\intbl D11\\cell D12\\cell D13\\cell\\row"
                             "\\trowd\\cellx3000\\cellx6000\\pard\\intbl D21\\cell D22\\cell\\row\\pard ");
  const String out = Out("merged.docx");
  ASSERT_TRUE(CombineRtfFiles({input}, out, headings, false, false, true));
  TRVZipUnpacker zip;
  ASSERT_TRUE(zip.OpenZipFile(out));
  const auto part = zip.ExtractFile(u"word/document.xml");
  ASSERT_NE(part, nullptr);
  const std::string xml = part->Data();
  const std::size_t d12 = xml.find(">D12<");
  ASSERT_NE(d12, std::string::npos) << xml;
  // Searching back from the text finds the start of the cell that holds D12, so the checks below
  // are about that cell and not its neighbours.
  const std::size_t cell = xml.rfind("<w:tc>", d12);
  ASSERT_NE(cell, std::string::npos);
  EXPECT_NE(xml.find("<w:gridSpan w:val=\"2\"/>", cell), std::string::npos);
  const std::string text = xml.substr(cell, xml.find("</w:tc>", d12) - cell);
  // The column D12 was widened over must not leave an empty paragraph behind, and equal first and
  // last positions of <w:p> mean there is exactly one.
  EXPECT_EQ(text.find("<w:p/>"), std::string::npos) << text;
  EXPECT_EQ(text.find("<w:p>"), text.rfind("<w:p>")) << text;
}

// python3-docx sees the headings of a DOCX output, unrtf the text of an RTF one.
TEST_F(MergeRTF, TheToolsReadBothOutputs)
{
  // Importing the module, and not just starting Python, shows that the library is there.
  QVX_NEED_TOOL(qvx::testing::RunTool("/usr/bin/python3 -c 'import docx'").ExitCode == 0, "python3-docx");
  QVX_NEED_TOOL(qvx::testing::HaveTool("/usr/bin/unrtf"), "unrtf");
  qvx::TFileList headings;
  AddHeadings(headings, {u"one.msg", u"two.msg"});
  const qvx::TStringList inputs{Input("1.rtf", "Input one"), Input("2.rtf", "Input two")};
  const String docx = Out("merged.docx"), rtf = Out("merged.rtf");
  ASSERT_TRUE(CombineRtfFiles(inputs, docx, headings, true, true, true));
  ASSERT_TRUE(CombineRtfFiles(inputs, rtf, headings, true, true, false));
  // Blank paragraphs are left out and the rest joined with "|", so one comparison covers both the
  // texts and their order. Errors go into the same output and appear in the failure message.
  const auto read = qvx::testing::RunTool(
      "/usr/bin/python3 -c 'import sys, docx; d = docx.Document(sys.argv[1]); "
      "print(\"|\".join(p.text for p in d.paragraphs if p.text.strip()))' " +
      qvx::testing::Quoted(PathOf("merged.docx")) + " 2>&1");
  EXPECT_EQ(read.ExitCode, 0) << read.Output;
  EXPECT_EQ(read.Output, "/jobs/one.msg|Input one|/jobs/two.msg|Input two\n");
  const auto text =
      qvx::testing::RunTool("/usr/bin/unrtf --text " + qvx::testing::Quoted(PathOf("merged.rtf")) + " 2>/dev/null");
  EXPECT_EQ(text.ExitCode, 0);
  // The converter lays out the text in its own way, so the test looks for each part and does not
  // compare the whole output.
  for (const char* part : {"/jobs/one.msg", "Input one", "/jobs/two.msg", "Input two"})
    EXPECT_NE(text.Output.find(part), std::string::npos) << part << "\n" << text.Output;
}

}  // namespace
