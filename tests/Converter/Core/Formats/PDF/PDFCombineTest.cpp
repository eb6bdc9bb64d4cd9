/*
 * Checks the combining of several PDF files into one destination: the merge, its bookmarks, the
 * cover and contents pages, the version header, and what is reported when inputs fail. The fixture
 * holds a job and a task made from it; a test fills the task's file list, or passes its own lists
 * in the settings, and runs either the registered routine or the combine functions directly. A
 * recording controller stands in for the user interface and keeps what it is sent. Results are
 * judged from the destination file, through the toolkit, pikepdf, qpdf and pdftotext, and from the
 * returned code.
 */
#include "Converter/Core/Formats/PDF/PDFCombine.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "Converter/Core/ConvMan.h"
#include "Converter/Core/cmProp.h"
#include "Converter/Core/cmTaskController.h"
#include "OutlinedPdf.h"
#include "support/PdfFixtures.h"
#include "support/QpdfCheck.h"

namespace qvx {
namespace {

using testing::PikeOutlines;

// A task whose combine instructions a test adjusts.
class TCombineTask final : public TCustomTask {
public:
  using TCustomTask::TCustomTask;
  TConvertResult Convert(const String&, const String&, const TCustomInfoRef&) override { return crOK; }
  // The cast is to a reference, so instructions of another type would throw instead of being
  // skipped. Without a function in Adjust the instructions stay as the combine made them.
  void ProcessCombineInstructions(TCombineInstructions& instructions) override
  {
    if (Adjust) Adjust(dynamic_cast<TPDFCombineInstuctions&>(instructions));
  }
  std::function<void(TPDFCombineInstuctions&)> Adjust;
};

// Keeps the messages and merge reports a combine sends.
class TRecordingController final : public ITaskController {
public:
  void AskOverwrite(void*, String&, TConvertResult&) override {}
  void FileNotFound(void*, String&, TConvertResult& CheckResult) override { CheckResult = crCancel; }
  // The event type decides what the data pointer really is, so each cast depends on its own check.
  // The payloads are copied, because the tests read them after the combine has returned. The
  // result is not touched, so the sender's preset answer stands.
  void CustomEvent(void*, std::int32_t type, TConvertResult&, TGUIEventData* data) override
  {
    if (type == gtMessage) Messages.push_back(static_cast<TGUIMessageData*>(data)->Message);
    if (type == gtPDFMerge) Reports.push_back(*static_cast<TGUIPDFMergeData*>(data));
  }
  std::vector<String> Messages;
  std::vector<TGUIPDFMergeData> Reports;
};

// The registered routine, with contents titles in German.
void RegisterCombineOnce()
{
  // SetUp runs before each test, but the converter manager is shared by the whole process, so the
  // registration is done once.
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterPDFCombine([](const String& text) { return text == u"Table of Contents" ? u"Inhalt" : text; });
  });
}

class PDFCombineTest : public testing::TTempFolderTest {
protected:
  void SetUp() override { RegisterCombineOnce(); }

  String Path(const std::string& name) const { return Utf8ToString(PathOf(name.c_str())); }
  std::string Dest() const { return PathOf("out/combined.pdf"); }

  // The files, in order, as the task's combine list.
  void List(const std::vector<std::string>& names)
  {
    // emplace starts a new empty list, so a test can call this again for another round without
    // keeping the files of the last one.
    FTask.CombineFiles().emplace();
    for (const std::string& name : names) FTask.CombineFiles()->push_back({Path(name), u""});
  }
  TConvertResult RunRegistered() { return (*ConverterManager().GetCombine(u"PDF"))(FTask, Utf8ToString(Dest())); }
  // Gives -1 for a file that does not load, which no expected page count can match.
  int Pages(const std::string& path) const
  {
    TxPDF pdf;
    return pdf.LoadFromFile(Utf8ToString(path), u"") == 1 ? pdf.PageCount() : -1;
  }
  // The tests use size 0 to get the whole file, and 8 to get just the header, as in "%PDF-1.4".
  std::string Head(const std::string& path, std::size_t size) const
  {
    return ReadFileHead(Utf8ToString(path), static_cast<std::int64_t>(size));
  }
  void MakeABC()
  {
    testing::MakeOutlinedPdf(Path("a.pdf"), 2, {{u"A one", 1}, {u"A two", 2}});
    testing::MakeOutlinedPdf(Path("b.pdf"), 3, {{u"B one", 1}, {u"B three", 3}});
    testing::MakeOutlinedPdf(Path("c.pdf"), 1, {{u"C one", 1}, {u"C again", 1}});
  }

  // The job must be declared before the task, because members are built in this order and the task
  // is constructed from the job.
  TCustomProperties FJob;
  TCombineTask FTask{FJob};
};

TEST_F(PDFCombineTest, ThreeFilesWithDefaultSettingsKeepTheirOwnShiftedOutlines)
{
  MakeABC();
  List({"a.pdf", "b.pdf", "c.pdf"});
  EXPECT_EQ(RunRegistered(), crOK);
  testing::ExpectQpdfClean(Dest());
  EXPECT_EQ(Pages(Dest()), 6);
  // The files have 2, 3 and 1 pages, so the outlines of b move by 2 and those of c by 5.
  EXPECT_EQ(PikeOutlines(Dest()), "A one:1 A two:2 B one:3 B three:5 C one:6 C again:6 ");
  // The destination's name with "~" added must not be left behind after a combine.
  EXPECT_FALSE(FileExists(Utf8ToString(Dest()) + u"~"));
}

TEST_F(PDFCombineTest, BeforeSaveChangesTheMergedDocumentWithItsBookmarks)
{
  MakeABC();
  TStringList files{Path("a.pdf"), Path("b.pdf")};
  // The display names run parallel to the files, the first name for the first file. They replace
  // the captions made from the file names.
  TStringList names{u"first", u"second"};
  TCombineSettings settings = TCombineSettings::Create(false, &files, fbtPDFBookmarks, &names);
  int calls = 0;
  settings.OnBeforeSave = [&](TCombineSettings& s, TPDFCombineInstuctions& instructions, TxPDF& pdf) {
    ++calls;
    EXPECT_EQ(s.MapFiles, &names);
    EXPECT_EQ(instructions.FBookmarks.BType, btFile);
    EXPECT_EQ(pdf.PageCount(), 5);
    // Parent 0 makes a top-level outline. It shows up last in the result, so the callback runs
    // when the file bookmarks are already in the document and before it is written.
    pdf.NewOutline(0, u"Added", 4, 0);
  };
  EXPECT_EQ(CombinePDFFiles(FTask, Utf8ToString(Dest()), settings), crOK);
  EXPECT_EQ(calls, 1);
  // File bookmarks carry the display names; the files' outlines go under them.
  EXPECT_EQ(PikeOutlines(Dest()), "first:1[A one:1 A two:2 ] second:3[B one:3 B three:5 ] Added:4 ");
  EXPECT_EQ(files.size(), 2u);
}

TEST_F(PDFCombineTest, OneFileIsMovedNotMerged)
{
  testing::MakeOutlinedPdf(Path("a.pdf"), 2, {{u"A one", 1}, {u"A two", 2}});
  // The bytes are read beforehand, as the source is gone after the move.
  const std::string original = Head(PathOf("a.pdf"), 0);
  List({"a.pdf"});
  TCombineSettings settings = TCombineSettings::Init();
  settings.FileBookmarks = fbtFolders | fbtPDFBookmarks;  // would add folder and file bookmarks to a merge
  EXPECT_EQ(CombinePDFFiles(FTask, Utf8ToString(Dest()), settings), crOK);
  EXPECT_FALSE(FileExists(Path("a.pdf")));
  // Equal bytes show that the file was not loaded and saved again, and so also that the bookmark
  // flags set above had no effect.
  EXPECT_EQ(Head(Dest(), 0), original);
  EXPECT_EQ(*settings.FDestinations, TStringList{Utf8ToString(Dest())});
}

// The files' folders are bookmarked from below the folder the job's files
// were chosen from, not from the file system's root.
TEST_F(PDFCombineTest, FolderBookmarksStartBelowTheJobsSourceFolder)
{
  MakeABC();
  FJob.List().SetBasePath(Path("src/"));
  FTask.CombineFiles().emplace();
  // The first path is the PDF to merge, the second the source it came from, which supplies the
  // folders. Relative to "src/" the first source has the folder "inbox" and the second has none,
  // so b stands at the top level, on page 3 after the two pages of a.
  FTask.CombineFiles()->push_back({Path("a.pdf"), Path("src/inbox/a.eml")});
  FTask.CombineFiles()->push_back({Path("b.pdf"), Path("src/b.eml")});
  TCombineSettings settings = TCombineSettings::Init();
  settings.FileBookmarks = fbtFolders;
  EXPECT_EQ(CombinePDFFiles(FTask, Utf8ToString(Dest()), settings), crOK);
  EXPECT_EQ(PikeOutlines(Dest()), "inbox:1[a:1 ] b:3 ");
}

TEST_F(PDFCombineTest, OneFileThatCannotBeMovedIsReported)
{
  // A list of one file goes through the move and not the merge, so a missing file is reported
  // here, while in a longer list it is just left out. The text after the path is the system's own
  // error message.
  List({"missing.pdf"});
  auto controller = std::make_shared<TRecordingController>();
  FTask.SetController(controller);
  EXPECT_EQ(DefaultPDFCombine(FTask, Utf8ToString(Dest())), crOK);  // the recorder answers crOK
  ASSERT_EQ(controller->Messages.size(), 1u);
  EXPECT_EQ(controller->Messages[0], Path("missing.pdf") + u": No such file or directory");
}

TEST_F(PDFCombineTest, TheDestinationAloneStaysAndLeavesBothLists)
{
  // The destination lies in a subfolder that the fixture does not create. A combine makes it by
  // itself, but here a file has to be there before the combine starts.
  ForceFolder(ExtractFilePathAny(Utf8ToString(Dest())));
  testing::MakeOutlinedPdf(Utf8ToString(Dest()), 1, {});
  TStringList files{Utf8ToString(Dest())};
  TStringList names{u"the message"};
  TCombineSettings settings = TCombineSettings::Create(true, &files, fbtPDFBookmarks, &names);
  EXPECT_EQ(CombinePDFFiles(FTask, Utf8ToString(Dest()), settings), crOK);
  // Both lists must shrink together, or the remaining names would belong to the wrong files.
  EXPECT_TRUE(files.empty());
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(Pages(Dest()), 1);
}

TEST_F(PDFCombineTest, EmptyAndMissingFilesAreLeftOutOfMergeAndBookmarks)
{
  MakeABC();
  // Opening the stream is enough to create the file, which stays at zero bytes.
  std::ofstream(PathOf("empty.pdf")).flush();
  List({"a.pdf", "empty.pdf", "missing.pdf", "b.pdf"});
  auto controller = std::make_shared<TRecordingController>();
  FTask.SetController(controller);
  EXPECT_EQ(DefaultPDFCombine(FTask, Utf8ToString(Dest())), crOK);
  EXPECT_EQ(Pages(Dest()), 5);
  // The files left out take no pages, so b follows a directly and "B one" is on page 3.
  EXPECT_EQ(PikeOutlines(Dest()), "A one:1 A two:2 B one:3 B three:5 ");
  EXPECT_TRUE(controller->Reports.empty());
}

TEST_F(PDFCombineTest, CustomCoverComesFirstAndContentsFollowIt)
{
  QVX_NEED_TOOL(testing::HaveTool("/usr/bin/pdftotext"), "pdftotext");
  MakeABC();
  // The cover file has three pages on purpose: only its first one may get into the result.
  testing::MakePdf(PathOf("cover.pdf"), testing::TextPages("Cover", 3));
  List({"a.pdf", "b.pdf", "c.pdf"});
  FTask.Adjust = [&](TPDFCombineInstuctions& instructions) {
    instructions.FContent.Cover().SetCmdFilePath(Path("cover.pdf"));
    instructions.FContent.Visible = true;
  };
  EXPECT_EQ(RunRegistered(), crOK);
  testing::ExpectQpdfClean(Dest());
  // Cover page 1, contents page 2, then the six pages of the files.
  EXPECT_EQ(Pages(Dest()), 8);
  // One cover page and one contents page move the files by 2, so "A one" goes from 1 to 3 and "C
  // one" from 6 to 8. The contents bookmark has the German title, which shows that the registered
  // translation is used.
  EXPECT_EQ(PikeOutlines(Dest()), "Inhalt:2 A one:3 A two:4 B one:5 B three:7 C one:8 C again:8 ");
  const std::string first =
      testing::RunTool("/usr/bin/pdftotext -f 1 -l 2 " + testing::Quoted(Dest()) + " - 2>&1").Output;
  EXPECT_NE(first.find("Cover1"), std::string::npos) << first;
  EXPECT_EQ(first.find("Cover2"), std::string::npos) << first;
  EXPECT_NE(first.find("Inhalt"), std::string::npos) << first;
}

TEST(PDFCoverPageTest, CoverDocumentIsAOnePagePdf)
{
  const testing::TempFolder temp;
  const String folder = temp.Path();
  testing::MakePdf(StringToUtf8(folder + u"one.pdf"), testing::TextPages("One", 1));
  testing::MakePdf(StringToUtf8(folder + u"three.pdf"), testing::TextPages("Three", 3));
  // The file has a PDF header and nothing usable after it, so a check of the first bytes alone
  // would accept it.
  std::ofstream(StringToUtf8(folder + u"broken.pdf")) << "%PDF-1.4\nno PDF\n";
  const auto pages = [](const String& file) {
    TxPDF pdf;
    return pdf.LoadFromFile(file, u"") == 1 ? pdf.PageCount() : -1;
  };

  TPDFCoverPage one;
  one.SetCmdFilePath(folder + u"one.pdf");
  // A file that already has one page is used as it is, without a copy.
  EXPECT_EQ(one.GetCoverDocument(), folder + u"one.pdf");
  EXPECT_TRUE(one.CoverPages());

  String copy;
  {
    TPDFCoverPage three;
    three.SetCmdFilePath(folder + u"three.pdf");
    // With three pages a separate one-page file is made, and asking again gives the same one. It
    // belongs to the cover object, so it has to disappear when the block ends.
    copy = three.GetCoverDocument();
    EXPECT_NE(copy, folder + u"three.pdf");
    EXPECT_EQ(pages(copy), 1);
    EXPECT_EQ(three.GetCoverDocument(), copy);
    TPDFCoverPage assigned;
    assigned.Assign(three);  // examines its own copy
    EXPECT_EQ(pages(assigned.GetCoverDocument()), 1);
    // The assigned cover needs a file of its own. With a shared one, the first of the two objects
    // to be destroyed would take the file from the other.
    EXPECT_NE(assigned.GetCoverDocument(), copy);
  }
  EXPECT_FALSE(FileExists(copy));

  struct TCase {
    const char16_t* File;
    TPDFCoverPageStyle Style;
    TPDFCoverPageStyle Checked;
    bool Pages;
  };
  // Each row gives a cover's file and style, the style that Check must leave, and whether there
  // are cover pages before that check. A custom cover that cannot be used falls back to none,
  // while a first-page cover needs no file.
  const TCase cases[] = {
      {u"broken.pdf", cpsCustom, cpsNone, false},
      {u"missing.pdf", cpsCustom, cpsNone, false},
      {u"one.txt", cpsCustom, cpsNone, false},
      {u"", cpsFirstPage, cpsFirstPage, true},
      {u"", cpsNone, cpsNone, false},
  };
  for (const TCase& c : cases) {
    TPDFCoverPage cover;
    // An empty name must stay empty; adding the folder to it would turn it into a path.
    cover.FilePath = *c.File ? folder + c.File : u"";
    cover.Style = c.Style;
    EXPECT_EQ(cover.CoverPages(), c.Pages) << StringToUtf8(c.File);
    cover.Check();
    EXPECT_EQ(cover.Style, c.Checked) << StringToUtf8(c.File);
    if (c.Style == cpsCustom) {
      EXPECT_EQ(cover.FilePath, u"") << StringToUtf8(c.File);
    }
  }
}

TEST_F(PDFCombineTest, DamagedFileIsReportedAndSkipped)
{
  MakeABC();
  testing::MakeOutlinedPdf(Path("d.pdf"), 1, {{u"D", 1}});
  // This overwrites the good b.pdf made above, so the damaged file stands in the middle of the
  // list with good ones on both sides.
  std::ofstream(PathOf("b.pdf")) << "%PDF-1.4\nthis is no PDF at all\n%%EOF\n";
  List({"a.pdf", "b.pdf", "c.pdf", "d.pdf"});
  auto controller = std::make_shared<TRecordingController>();
  FTask.SetController(controller);
  TCombineSettings settings = TCombineSettings::Init();
  std::vector<String> errors;
  settings.OnError = [&](const String& file, const String& reason, const String& dest) {
    errors.push_back(file + u"|" + reason + u"|" + dest);
  };
  EXPECT_EQ(CombinePDFFiles(FTask, Utf8ToString(Dest()), settings), crSkip);

  const String damaged = u"Invalid file structure, file is damaged";
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], Path("b.pdf") + u"|" + damaged + u"|" + Utf8ToString(Dest()));
  EXPECT_EQ(FJob.LogInfo(liSuccess), 3);
  EXPECT_EQ(FJob.LogInfo(liError), 1);
  ASSERT_EQ(controller->Reports.size(), 1u);
  const TGUIPDFMergeData& report = controller->Reports[0];
  EXPECT_EQ(report.Info, u"");
  EXPECT_FALSE(report.AutoClose);
  ASSERT_EQ(report.Chunks.size(), 1u);
  // Files and statuses are two texts with one line per file, matched by position, so the failed
  // file keeps its line in both.
  EXPECT_EQ(report.Chunks[0].Files,
            Path("a.pdf") + u"\n" + Path("b.pdf") + u"\n" + Path("c.pdf") + u"\n" + Path("d.pdf"));
  EXPECT_EQ(report.Chunks[0].Status, u"successfully\n" + damaged + u"\nsuccessfully\nsuccessfully");
  EXPECT_EQ(report.Chunks[0].MergeFileCount, 3);
  // The merged files stand in the destination, without bookmarks.
  EXPECT_EQ(Pages(Dest()), 4);
  EXPECT_EQ(PikeOutlines(Dest()), "");

  // With OnComplete the report goes there instead.
  std::vector<int> counts;
  settings.OnComplete = [&](TGUIPDFMergeData& data) { counts.push_back(data.Chunks.at(0).MergeFileCount); };
  // The task's list is not filled again, so this run depends on the first one having left the list
  // and its files in place. The controller's count stays at 1, as the callback takes the report in
  // its stead.
  EXPECT_EQ(CombinePDFFiles(FTask, Utf8ToString(Dest()), settings), crSkip);
  EXPECT_EQ(counts, std::vector<int>{3});
  EXPECT_EQ(controller->Reports.size(), 1u);
}

TEST_F(PDFCombineTest, ExistingDestinationKeepsItsVersionHeader)
{
  MakeABC();
  ForceFolder(ExtractFilePathAny(Utf8ToString(Dest())));
  struct TCase {
    const char* Existing;  // the destination before: none, an older PDF, or no PDF
    bool KeepsHeader;
  };
  // The row without a destination must come first, because its result supplies the header that the
  // last row is compared with.
  const TCase cases[] = {{"", false}, {"pdf-1.4", true}, {"not a PDF at all", false}};
  std::string fresh;  // the header of a merge into no destination
  for (const TCase& c : cases) {
    ::unlink(Dest().c_str());
    if (std::string(c.Existing) == "pdf-1.4")
      testing::MakePdf(Dest(), testing::TextPages("Old", 1), {}, "1.4");
    else if (*c.Existing)
      std::ofstream(Dest()) << c.Existing;
    List({"a.pdf", "c.pdf"});
    EXPECT_EQ(DefaultPDFCombine(FTask, Utf8ToString(Dest())), crOK) << c.Existing;
    if (fresh.empty()) fresh = Head(Dest(), 8);
    EXPECT_EQ(Head(Dest(), 8), c.KeepsHeader ? "%PDF-1.4" : fresh) << c.Existing;
    // The pages are 2 from a and 1 from c. The old destination gives at most its header, never its
    // page.
    EXPECT_EQ(Pages(Dest()), 3) << c.Existing;
    testing::ExpectQpdfClean(Dest());
  }
}

TEST_F(PDFCombineTest, MergedHeaderIsAtLeastTheHighestVersionOfTheInputs)
{
  ForceFolder(ExtractFilePathAny(Utf8ToString(Dest())));
  struct TCase {
    const char* Existing;  // the destination's version, merged in first
    const char* First;     // the versions of the two other files
    const char* Second;
    const char* Header;    // the merged file's header
  };
  // The highest version is in turn in an added file, in an existing 2.0 destination and in an
  // existing 1.5 one, so neither the first nor the last file can decide the header by its place
  // alone.
  const TCase cases[] = {{"1.4", "1.3", "1.7", "%PDF-1.7"},
                         {"2.0", "1.3", "1.4", "%PDF-2.0"},
                         {"1.5", "1.3", "1.4", "%PDF-1.5"}};
  for (const TCase& c : cases) {
    testing::MakePdf(Dest(), testing::TextPages("Old", 1), {}, c.Existing);
    testing::MakePdf(PathOf("first.pdf"), testing::TextPages("First", 1), {}, c.First);
    testing::MakePdf(PathOf("second.pdf"), testing::TextPages("Second", 1), {}, c.Second);
    // The destination is also the first input here, so its old page must be read before the file
    // is replaced, and it counts among the three pages.
    TStringList files{Utf8ToString(Dest()), Path("first.pdf"), Path("second.pdf")};
    TCombineSettings settings = TCombineSettings::Create(true, &files, 0, nullptr);
    EXPECT_EQ(CombinePDFFiles(FTask, Utf8ToString(Dest()), settings), crOK) << c.Existing;
    EXPECT_EQ(Head(Dest(), 8), c.Header) << c.Existing;
    EXPECT_EQ(Pages(Dest()), 3) << c.Existing;
    testing::ExpectQpdfClean(Dest());
  }
}

TEST_F(PDFCombineTest, NothingMergedKeepsTheDestinationAndReportsWhy)
{
  std::ofstream(PathOf("x.pdf")) << "%PDF-1.4\nbroken\n";
  std::ofstream(PathOf("y.pdf")) << "%PDF-1.4\nbroken too\n";
  ForceFolder(ExtractFilePathAny(Utf8ToString(Dest())));
  std::ofstream(Dest()) << "the old destination";
  List({"x.pdf", "y.pdf"});
  auto controller = std::make_shared<TRecordingController>();
  FTask.SetController(controller);
  EXPECT_EQ(DefaultPDFCombine(FTask, Utf8ToString(Dest())), crSkip);
  // The old text is no PDF either, which shows that the destination is left alone whatever it
  // contains.
  EXPECT_EQ(Head(Dest(), 0), "the old destination");
  EXPECT_FALSE(FileExists(Utf8ToString(Dest()) + u"~"));
  // Two files failed, but a single message is sent, and it names the destination and not the
  // inputs.
  ASSERT_EQ(controller->Messages.size(), 1u);
  EXPECT_EQ(controller->Messages[0], Utf8ToString(Dest()) + u": Invalid file structure, file is damaged");
  EXPECT_TRUE(controller->Reports.empty());
}

TEST_F(PDFCombineTest, FirstFileDamagedLeavesNoMergedFileBehind)
{
  MakeABC();
  std::ofstream(PathOf("b.pdf")) << "%PDF-1.4\nthis is no PDF at all\n%%EOF\n";
  // The two files after the damaged one are good, yet with the first file unreadable the combine
  // gives no destination at all.
  List({"b.pdf", "a.pdf", "c.pdf"});
  FTask.SetController(std::make_shared<TRecordingController>());
  EXPECT_EQ(DefaultPDFCombine(FTask, Utf8ToString(Dest())), crSkip);
  EXPECT_FALSE(FileExists(Utf8ToString(Dest())));
  EXPECT_FALSE(FileExists(Utf8ToString(Dest()) + u"~"));
}

// A file whose one outline chain is 500 levels deep, with contents: the
// bookmarks stop at 64 levels and the contents fit on their pages.
TEST_F(PDFCombineTest, DeepOutlinesAreCutAndTheirContentsStayOnThePages)
{
  testing::MakePdf(PathOf("deep.pdf"), testing::TextPages("Deep", 2), [](QPDF& pdf, std::vector<QPDFObjectHandle>& pages) {
    QPDFObjectHandle root = testing::Dict(pdf, "<< /Type /Outlines >>");
    QPDFObjectHandle parent = root;
    // Each item is the first and the last child of the one before it, which gives a single chain
    // going down.
    for (int level = 0; level < 500; ++level) {
      QPDFObjectHandle item = testing::Dict(pdf, "<< /Title (Level " + std::to_string(level) + ") >>");
      item.replaceKey("/Parent", parent);
      item.replaceKey("/Dest", QPDFObjectHandle::parse("[null /XYZ 0 0 0]"));
      // The parsed text cannot name the page object, so it holds a null that is replaced here.
      item.getKey("/Dest").setArrayItem(0, pages[0]);
      parent.replaceKey("/First", item);
      parent.replaceKey("/Last", item);
      parent = item;
    }
    // A second top-level item, so that the file's outlines are copied.
    QPDFObjectHandle second = testing::Dict(pdf, "<< /Title (Second) /Dest [null /XYZ 0 0 0] >>");
    second.getKey("/Dest").setArrayItem(0, pages[1]);
    second.replaceKey("/Parent", root);
    root.getKey("/First").replaceKey("/Next", second);
    second.replaceKey("/Prev", root.getKey("/First"));
    root.replaceKey("/Last", second);
    pdf.getRoot().replaceKey("/Outlines", root);
  });
  testing::MakeOutlinedPdf(Path("b.pdf"), 1, {{u"B one", 1}, {u"B two", 1}});
  List({"deep.pdf", "b.pdf"});
  FTask.Adjust = [](TPDFCombineInstuctions& instructions) { instructions.FContent.Visible = true; };
  EXPECT_EQ(RunRegistered(), crOK);
  testing::ExpectQpdfClean(Dest());
  const std::string outlines = PikeOutlines(Dest());
  // Levels count from 0, so "Level 63" is the 64th and last one kept. The reader goes down to 200
  // levels, so the cut seen here is not its own.
  EXPECT_NE(outlines.find("Level 63:"), std::string::npos);
  EXPECT_EQ(outlines.find("Level 64:"), std::string::npos);
  // The deepest entries wrap every word, but the contents stay a few pages.
  const int pages = Pages(Dest());
  // The files have 2 + 1 = 3 pages. More than 3 shows that contents were painted, and the limit
  // leaves them at most 10 pages.
  EXPECT_GT(pages, 3);
  EXPECT_LE(pages, 3 + 10);
}

}  // namespace
}  // namespace qvx
