// The last steps on message PDFs: page stamps, PDF options, embedded
// attachments, page macros in names, splitting, the file date and the links
// between a message PDF and the parts merged into it.
#include "Rendering/Mail/MailPDFTask.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <regex>

#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "Converter/Core/Formats/PDF/xPDF.h"
#include "Converter/Core/cmTaskController.h"
#include "Converter/Mail/MailProp.h"
#include "Converter/Mail/MailUnits.h"
#include "support/FakeMail.h"
#include "support/PdfFixtures.h"
#include "support/PdfLinks.h"
#include "support/PopplerLeaks.h"
#include "support/QpdfCheck.h"
#include "support/ToolRun.h"

namespace qvx {
namespace {

using testing::Dict;
using testing::MakePdf;
using testing::Quoted;
using testing::RunTool;
using testing::TextPages;

// US Letter in points, 8.5 by 11 inches at 72 to the inch. The header test works out its expected
// text positions from this width, so the fixtures and the checks have to share it.
constexpr double kLetterWidth = 612;
constexpr double kLetterHeight = 792;

// Takes the text pages of the shared fixture and overrides their size only. Tests that measure
// positions need a page size they know.
std::vector<testing::TFixturePage> LetterPages(const std::string& prefix, int count)
{
  std::vector<testing::TFixturePage> pages = TextPages(prefix, count);
  for (testing::TFixturePage& page : pages) {
    page.Width = kLetterWidth;
    page.Height = kLetterHeight;
  }
  return pages;
}

// A letter-size PDF whose first page carries a link annotation per action,
// 100 points apart from y 600 down.
void MakeLinkedPdf(const std::string& path, int pages, const std::vector<std::string>& actions)
{
  MakePdf(path, LetterPages("Body", pages), [&](QPDF& pdf, std::vector<QPDFObjectHandle>& objects) {
    QPDFObjectHandle annots = QPDFObjectHandle::newArray();
    // Three actions give rectangles with their bottoms at 600, 500 and 400, each 20 points high.
    // The merge test tells its links apart by these bottoms, so changing the start or the step
    // changes its expected map.
    int y = 600;
    for (const std::string& action : actions) {
      // The action is pasted in as raw PDF syntax, so a caller passes a complete dictionary, with
      // its strings in parentheses.
      annots.appendItem(Dict(pdf, "<< /Type /Annot /Subtype /Link /Rect [72 " + std::to_string(y) + " 200 " +
                                      std::to_string(y + 20) + "] /A " + action + " >>"));
      y -= 100;
    }
    // The links go on the first page object, so the document needs at least one page.
    objects[0].replaceKey("/Annots", annots);
  });
}

// Answers every question with crOK.
class QuietController final : public ITaskController {
public:
  // The empty bodies leave the file name and the result just as the caller passed them in.
  void AskOverwrite(void*, String&, TConvertResult&) override {}
  void FileNotFound(void*, String&, TConvertResult&) override {}
  void CustomEvent(void*, std::int32_t, TConvertResult&, TGUIEventData*) override {}
};

// A toolkit that counts the files it loads.
class SpyPDF final : public TxPDF {
public:
  // The counter belongs to the task, not to the toolkit, so the count outlives each toolkit and
  // adds up over all those the task creates.
  explicit SpyPDF(int& loads) : FLoads(loads) {}
  int LoadFromFile(const String& fileName, const String& password) override
  {
    // Counted before the load is tried, so a failed load counts as well.
    ++FLoads;
    return TxPDF::LoadFromFile(fileName, password);
  }

private:
  int& FLoads;
};

// Replaces the task's toolkit factory with one that counts loads. A count of 0 shows that a file
// was finished without being opened by the toolkit, and 1 that all its page work shared a single
// load.
class SpiedTask final : public TMailPDFTask {
public:
  using TMailPDFTask::TMailPDFTask;
  int Loads = 0;
  void SetAttachFolder(const String& Folder) { FAttachFolder = Folder; }

protected:
  std::unique_ptr<TxPDF> CreatePDF() override { return std::make_unique<SpyPDF>(Loads); }
};

// Holds one job, one fake message and one task over a temporary folder. A test sets up FJob and
// its files first, then calls Process, which builds the task on first use, and at last inspects
// the file with outside tools or a fresh toolkit.
class MailPDFTaskTest : public testing::TTempFolderTest {
protected:
  MailPDFTaskTest()
  {
    InitMailUnits();
    FJob.SetConvertType(mctPDF);
    // Starts with no attachment option set, so each test switches on just the bits it is about.
    FJob.SetAttach(0);
    // A log line reads level, bare file name and message with bars between them. Searching for
    // "|m.pdf|" therefore finds a line about that file at any level.
    FJob.OnLog = [this](TCustomProperties&, TLogInfo Info, const String& FileName, const String& Msg) {
      FLog.push_back(IntToStr(static_cast<int>(Info)) + u"|" + ExtractFileNameAny(FileName) + u"|" + Msg);
    };
    auto msg = std::make_shared<testing::FakeMessage>();
    msg->SubjectValue = u"Report";
    // The tests expect this date as the modification time of the finished PDF.
    msg->DateValue = EncodeDateTime(2023, 3, 4, 10, 20, 30, 0);
    FMsg = msg;
  }

  String Path(const char* name) const { return Utf8ToString(PathOf(name)); }
  // Error output is joined to the normal output, so a tool's complaint shows up in the message of
  // the failed check.
  std::string Tool(const std::string& command, const char* name) const
  {
    return RunTool(command + " " + Quoted(PathOf(name)) + " 2>&1").Output;
  }
  // Dumps the PDF's objects as JSON, which the tests search as plain text for keys, names and
  // strings.
  std::string Objects(const char* name) const { return Tool("/usr/bin/qpdf --json=2 --json-key=qpdf", name); }

  // Made once and kept: the attachment list is looked up by task and Loads adds up on it, so a
  // test has to reach the same object each time.
  SpiedTask& Task()
  {
    if (!FTask) {
      FTask = std::make_unique<SpiedTask>(FJob);
      FTask->SetMsg(FMsg);
    }
    return *FTask;
  }
  // The name is passed by reference because the task may rename the file; afterwards it holds the
  // final path.
  TConvertResult Process(String& fileName) { return Task().ProcessConvertedPDF(fileName, false); }

  // A block of the header or footer with the text and a margin of half an inch.
  TCommentBlock& Block(TCommentProperties& comment, TCommentPosition position, const String& text)
  {
    TCommentBlock& block = comment.EnsureBlock(position);
    block.Text = text;
    block.Margin = 0.5f;
    return block;
  }

  bool Logged(const String& text) const
  {
    return std::any_of(FLog.begin(), FLog.end(), [&](const String& line) { return line.find(text) != String::npos; });
  }

  TMailProperties FJob;
  std::shared_ptr<IMailMessage> FMsg;
  // Declared after the job it was built on, so it is destroyed before that job.
  std::unique_ptr<SpiedTask> FTask;
  std::vector<String> FLog;
};

// ---- page headers and footers

struct TWord {
  // Distances in points from the left edge of the page.
  double XMin, XMax;
  std::string Text;
};

// The words pdftotext finds on the page, with their horizontal extent.
std::vector<TWord> WordsOnPage(const std::string& path, int page)
{
  // The same number as first and last page limits the output to one page, and the lone dash sends
  // it to standard output.
  const std::string html = RunTool("/usr/bin/pdftotext -bbox -f " + std::to_string(page) + " -l " +
                                   std::to_string(page) + " " + Quoted(path) + " - 2>&1")
                               .Output;
  std::vector<TWord> words;
  // Captures the two horizontal edges and the text; the vertical ones are matched but dropped. The
  // text stays as the HTML has it, so an escaped character would not be turned back.
  const std::regex word(R"re(<word xMin="([0-9.]+)" yMin="[0-9.]+" xMax="([0-9.]+)" yMax="[0-9.]+">([^<]*)</word>)re");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it)
    words.push_back({std::stod((*it)[1]), std::stod((*it)[2]), (*it)[3]});
  return words;
}

// Gives the first exact match or null. The pointer leads into the caller's vector, so with a
// temporary vector, as in the Bates test, it may serve only as a yes or no within the same
// expression.
const TWord* FindWord(const std::vector<TWord>& words, const std::string& text)
{
  for (const TWord& word : words)
    if (word.Text == text) return &word;
  return nullptr;
}

TEST_F(MailPDFTaskTest, HeaderBlocksStandWhereTheirPositionsPutThem)
{
  QVX_NEED_TOOL(testing::HaveTool("/usr/bin/pdftotext"), "pdftotext");
  MakePdf(PathOf("m.pdf"), LetterPages("Body", 3));
  TCommentProperties& header = FJob.Title().Header();
  Block(header, cpLeft, u"Left");
  Block(header, cpCenter, u"Centre");
  Block(header, cpRight, u"Right");
  Block(FJob.Title().Footer(), cpCenter, u"[page] / [pages]");
  String file = Path("m.pdf");
  ASSERT_EQ(Process(file), crOK);
  testing::ExpectQpdfClean(PathOf("m.pdf"));
  // The header and the footer are stamped on all three pages in one load.
  EXPECT_EQ(Task().Loads, 1);
  for (int page = 1; page <= 3; ++page) {
    SCOPED_TRACE(page);
    const std::vector<TWord> words = WordsOnPage(PathOf("m.pdf"), page);
    const TWord* left = FindWord(words, "Left");
    const TWord* centre = FindWord(words, "Centre");
    const TWord* right = FindWord(words, "Right");
    ASSERT_TRUE(left && centre && right);
    // The margin of 0.5 lands at 48 points, that is 0.5 times 96. A check built on 72 to the inch
    // would expect 36 and fail.
    EXPECT_NEAR(left->XMin, 48, 1);
    // The expected start is worked out from the measured width: a word 36 points wide would begin
    // at (612 - 36) / 2 = 288. The tolerance takes up the rounding.
    const double width = std::round(centre->XMax - centre->XMin);
    EXPECT_NEAR(centre->XMin, std::floor((kLetterWidth - width) / 2), 1.5);
    EXPECT_NEAR(right->XMax, kLetterWidth - 48, 1.5);
    const std::string number = std::to_string(page);
    // The spaces in the footer split it into separate words, so page 2 yields "2", "/" and "3". On
    // page 3 the page number and the total are the same text, and one match satisfies both
    // lookups.
    EXPECT_TRUE(FindWord(words, number) && FindWord(words, "/") && FindWord(words, "3"));
  }
}

TEST_F(MailPDFTaskTest, BatesNumbersStartAtStartPaddedToLen)
{
  QVX_NEED_TOOL(testing::HaveTool("/usr/bin/pdftotext"), "pdftotext");
  MakePdf(PathOf("m.pdf"), LetterPages("Body", 2));
  FJob.Title().BatesNumbering = true;
  // Page 1 takes the start value itself and each page adds one: 100 padded to six digits gives
  // 000100, then 000101.
  FJob.Title().Numeration().SetStart(100);
  FJob.Title().Numeration().Len = 6;
  Block(FJob.Title().Footer(), cpRight, u"[bates]");
  String file = Path("m.pdf");
  ASSERT_EQ(Process(file), crOK);
  EXPECT_TRUE(FindWord(WordsOnPage(PathOf("m.pdf"), 1), "000100"));
  EXPECT_TRUE(FindWord(WordsOnPage(PathOf("m.pdf"), 2), "000101"));
}

TEST_F(MailPDFTaskTest, AttachmentMacroPrintsTheBookmarkOfThePage)
{
  QVX_NEED_TOOL(testing::HaveTool("/usr/bin/pdftotext"), "pdftotext");
  MakePdf(PathOf("m.pdf"), LetterPages("Body", 3));
  {
    // The inner scope destroys this toolkit before the task opens the saved file.
    TxPDF pdf;
    ASSERT_EQ(pdf.LoadFromFile(Path("m.pdf"), u""), 1);
    pdf.NewOutline(0, u"Message", 1, 0);
    pdf.NewOutline(0, u"report.pdf", 2, 0);
    // A second bookmark on page 2. The macro has to print the later of the two, so "sheet.pdf" is
    // expected there and "report.pdf" is not.
    pdf.NewOutline(0, u"sheet.pdf", 2, 0);
    ASSERT_EQ(pdf.SaveToFile(Path("m.pdf")), 1);
  }
  Block(FJob.Title().Header(), cpLeft, u"[attachment]");
  String file = Path("m.pdf");
  ASSERT_EQ(Process(file), crOK);
  EXPECT_TRUE(FindWord(WordsOnPage(PathOf("m.pdf"), 1), "Message"));
  EXPECT_TRUE(FindWord(WordsOnPage(PathOf("m.pdf"), 2), "sheet.pdf"));
  EXPECT_FALSE(FindWord(WordsOnPage(PathOf("m.pdf"), 2), "report.pdf"));
  // The title's own macro handler is back.
  EXPECT_FALSE(FJob.Title().OnGetMacro == nullptr);
}

// ---- the PDF options

TEST_F(MailPDFTaskTest, WithoutPageWorkTheFileIsNeverLoadedYetEncryptedLinearizedAndDated)
{
  // No header, footer, attachment or page macro is set, so nothing calls for the toolkit;
  // encryption and linearization must work on the file alone.
  MakePdf(PathOf("m.pdf"), LetterPages("Body", 2));
  FJob.PDF().Encrypt().SetOwnerPassword(u"owner");
  FJob.PDF().Encrypt().SetUserPassword(u"user");
  FJob.PDF().Encrypt().Strength = es128AES;
  FJob.PDF().Encrypt().UserPermissions = eupPrint;
  FJob.PDF().Options |= poLinearized;
  String file = Path("m.pdf");
  ASSERT_EQ(Process(file), crOK);
  EXPECT_EQ(Task().Loads, 0);
  // Opened with the user password. Printing is the only permission granted, so low resolution
  // printing shows as allowed and extraction as not allowed. AESv2 is the PDF name of the 128-bit
  // AES method.
  const std::string shown = Tool("/usr/bin/qpdf --password=user --show-encryption", "m.pdf");
  EXPECT_NE(shown.find("stream encryption method: AESv2"), std::string::npos) << shown;
  EXPECT_NE(shown.find("print low resolution: allowed"), std::string::npos) << shown;
  EXPECT_NE(shown.find("extract for any purpose: not allowed"), std::string::npos) << shown;
  const auto linear = RunTool("/usr/bin/qpdf --password=user --check-linearization " + Quoted(PathOf("m.pdf")));
  EXPECT_NE(linear.Output.find("no linearization errors"), std::string::npos) << linear.Output;
  // Encrypting rewrites the file and would leave the current time on it, so the message date has
  // to be applied after that step.
  EXPECT_EQ(GetFileModifiedDate(file), EncodeDateTime(2023, 3, 4, 10, 20, 30, 0));
}

TEST_F(MailPDFTaskTest, FullPathAppliesVersionViewInformationAndAnOwnerOnlyPassword)
{
  QVX_NEED_TOOL(testing::HaveTool("/usr/bin/pdfinfo"), "pdfinfo");
  MakePdf(PathOf("m.pdf"), LetterPages("Body", 2));
  // The footer is page work, which sends this file through the toolkit, unlike the test above.
  Block(FJob.Title().Footer(), cpCenter, u"[page]");
  FJob.PDF().SetVersion(u"1.4");
  FJob.PDF().View().PageLayout = plTwoPagesOddLeft;
  FJob.PDF().View().PageMode = ppmShowOutlines;
  FJob.PDF().View().PageZoom = pzmFitWidth;
  // With the creator emptied, the check below expects a default name in its place.
  FJob.PDF().Info().Creator.clear();
  FJob.PDF().Encrypt().SetOwnerPassword(u"owner");
  String file = Path("m.pdf");
  ASSERT_EQ(Process(file), crOK);
  EXPECT_EQ(ReadFileHead(file, 8), "%PDF-1.4");
  // Exit code 0 means that a password is required and none was supplied: an owner password alone
  // still keeps the file from opening without one. The tool calls below pass it for that reason.
  EXPECT_EQ(RunTool("/usr/bin/qpdf --requires-password " + Quoted(PathOf("m.pdf"))).ExitCode, 0);
  const std::string info = Tool("/usr/bin/pdfinfo -upw owner", "m.pdf");
  EXPECT_NE(info.find("Creator:         Vantrel"), std::string::npos) << info;
  EXPECT_NE(info.find("Producer:        Vantrel"), std::string::npos) << info;
  const std::string objects = Tool("/usr/bin/qpdf --password=owner --json=2 --json-key=qpdf", "m.pdf");
  // The view settings as the PDF names them: the odd-left layout becomes TwoPageLeft, and fitting
  // the width becomes a FitH destination.
  for (const char* entry : {"\"/PageLayout\": \"/TwoPageLeft\"", "\"/PageMode\": \"/UseOutlines\"", "/FitH"})
    EXPECT_NE(objects.find(entry), std::string::npos) << entry;
  EXPECT_EQ(GetFileModifiedDate(file), EncodeDateTime(2023, 3, 4, 10, 20, 30, 0));
}

TEST_F(MailPDFTaskTest, FailedEncryptionLeavesNoUnencryptedFile)
{
  // A PDF header with no objects behind it, so encryption has nothing it can read and fails.
  std::ofstream(PathOf("m.pdf")) << "%PDF-1.4\nno document\n";
  FJob.PDF().Encrypt().SetOwnerPassword(u"owner");
  String file = Path("m.pdf");
  EXPECT_EQ(Process(file), crSkip);
  EXPECT_FALSE(FileExists(file));
  EXPECT_TRUE(Logged(u"|m.pdf|"));
  // Neither the plain source nor a temporary file may stay behind.
  EXPECT_TRUE(std::filesystem::is_empty(FFolder));
}

TEST_F(MailPDFTaskTest, FailedSignatureLeavesNoUnsignedFile)
{
  MakePdf(PathOf("m.pdf"), LetterPages("Body", 1));
  Block(FJob.Title().Footer(), cpCenter, u"[page]");
  // The certificate file does not exist, so signing fails after a valid PDF was given. The task
  // must then remove the PDF instead of leaving it without the signature that was asked for.
  FJob.PDF().Sign().PFXFile = Path("missing.pfx");
  FJob.PDF().Sign().PFXPassword = u"x";
  String file = Path("m.pdf");
  EXPECT_EQ(Process(file), crSkip);
  EXPECT_FALSE(FileExists(file));
}

// ---- attachments

TEST_F(MailPDFTaskTest, AttachmentsAreEmbeddedAndTheirLinksLeadToThem)
{
  QVX_NEED_TOOL(testing::HaveTool("/usr/bin/pdfdetach"), "pdfdetach");
  // The first link has an escaped space and a folder other than the test's, so it can match its
  // attachment by file name only. The second names a file that is not in the list and must lose
  // its target. The web link must stay.
  MakeLinkedPdf(PathOf("m.pdf"), 1,
                {"<< /S /URI /URI (file:///tmp/att/my%20notes.txt) >>",
                 "<< /S /URI /URI (FILE:///tmp/att/missing.doc) >>", "<< /S /URI /URI (https://example.org/) >>"});
  std::ofstream(PathOf("my notes.txt")) << "notes";
  std::ofstream(PathOf("photo.jpg")) << "jpeg bytes";
  // 200 characters in all. Cut to 180 it keeps 176 x's and the extension, and two digits go in
  // between, which is the pattern searched for below.
  const std::string longName = std::string(196, 'x') + ".csv";
  std::ofstream(PathOf(longName.c_str())) << "a,b";
  FJob.SetAttach(Bit(aotAttachPDF) | Bit(aotInfo));
  TMailAttachFiles& files = GetMailContextManager().Attaches(Task());
  files.Add(Path("my notes.txt"), u"text/plain");
  files.Add(Path("photo.jpg"), u"image/jpeg");
  files.Add(Utf8ToString(PathOf(longName.c_str())), u"text/csv");
  String file = Path("m.pdf");
  ASSERT_EQ(Process(file), crOK);
  testing::ExpectQpdfClean(PathOf("m.pdf"));
  // The embedded files are gone with the list, the long-named one too.
  EXPECT_EQ(files.Count(), 0);
  // One entry is left in the folder, the PDF itself.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(FFolder), std::filesystem::directory_iterator()), 1);

  const std::string list = Tool("/usr/bin/pdfdetach -list", "m.pdf");
  EXPECT_NE(list.find("my notes.txt"), std::string::npos) << list;
  EXPECT_NE(list.find("photo.jpg"), std::string::npos) << list;
  // The long name cut to 180 characters with a number before its extension.
  EXPECT_TRUE(std::regex_search(list, std::regex("[^x]x{176}[0-9]{2}\\.csv"))) << list;
  const std::string objects = Objects("m.pdf");
  EXPECT_EQ(objects.find("file://"), std::string::npos);
  EXPECT_EQ(objects.find("FILE://"), std::string::npos);
  EXPECT_NE(objects.find("https://example.org/"), std::string::npos);
  for (const char* type : {"\"/text/plain\"", "\"/image/jpeg\"", "\"/text/csv\""})
    EXPECT_NE(objects.find(type), std::string::npos) << type;
  // None of the three attachments is a PDF, so this type would mean that the one given to Add was
  // ignored.
  EXPECT_EQ(objects.find("application/pdf"), std::string::npos);
  // The linked file over its link's rectangle; the other two as icons on page 1.
  EXPECT_NE(objects.find("Open attached file"), std::string::npos);
  // The left edge of the link rectangle made by MakeLinkedPdf; the JSON puts each number of an
  // array on a line of its own.
  EXPECT_NE(objects.find("72,\n"), std::string::npos);
  // One annotation for the linked file and two icons for the others make three.
  std::size_t annotations = 0;
  for (std::size_t at = objects.find("/FileAttachment"); at != std::string::npos;
       at = objects.find("/FileAttachment", at + 1))
    ++annotations;
  EXPECT_EQ(annotations, 3);
}

TEST_F(MailPDFTaskTest, WithoutInfoAttachmentsAreListedByNumber)
{
  MakePdf(PathOf("m.pdf"), LetterPages("Body", 1));
  std::ofstream(PathOf("a.txt")) << "a";
  // Without the aotInfo bit the file is still embedded, but under a number counted from zero and
  // with no annotation on the page.
  FJob.SetAttach(Bit(aotAttachPDF));
  GetMailContextManager().Attaches(Task()).Add(Path("a.txt"), u"text/plain");
  String file = Path("m.pdf");
  ASSERT_EQ(Process(file), crOK);
  EXPECT_EQ(Task().Loads, 1);
  const std::string objects = Objects("m.pdf");
  EXPECT_NE(objects.find("Attach 0"), std::string::npos);
  EXPECT_EQ(objects.find("/FileAttachment"), std::string::npos);
}

// ---- names

TEST_F(MailPDFTaskTest, PageMacrosFillNamesAndBookmarks)
{
  MakePdf(PathOf("m [page]-[last page].pdf"), LetterPages("Body", 12), [](QPDF&, std::vector<QPDFObjectHandle>&) {});
  {
    TxPDF pdf;
    ASSERT_EQ(pdf.LoadFromFile(Path("m [page]-[last page].pdf"), u""), 1);
    // The number after the equals sign is a minimum width, so 12 pages give "012". "[other]" is no
    // page macro and stays as it is.
    pdf.NewOutline(0, u"Pages [page]-[last page=3] [other]", 1, 0);
    ASSERT_EQ(pdf.SaveToFile(Path("m [page]-[last page].pdf")), 1);
  }
  String file = Path("m [page]-[last page].pdf");
  ASSERT_EQ(Process(file), crOK);
  // The first page is 1 and the last is 12. The task has renamed the file on disk and written the
  // new path back into the variable.
  EXPECT_EQ(file, Path("m 1-12.pdf"));
  EXPECT_TRUE(FileExists(file));
  EXPECT_FALSE(FileExists(Path("m [page]-[last page].pdf")));
  TxPDF pdf;
  ASSERT_EQ(pdf.LoadFromFile(file, u""), 1);
  EXPECT_EQ(pdf.OutlineTitle(pdf.GetFirstOutline()), u"Pages 1-012 [other]");

  MakePdf(PathOf("n [last page=3].pdf"), LetterPages("Body", 12));
  String fast = Path("n [last page=3].pdf");
  // The same task handles a second file, so nothing kept from the first may leak into this name.
  ASSERT_EQ(Process(fast), crOK);
  EXPECT_EQ(fast, Path("n 012.pdf"));
  // A bracket that holds no page macro leaves the name alone.
  EXPECT_EQ(Task().GetAttachOutputName(u"/x/[draft] a[b.pdf", nullptr), u"/x/[draft] a[b.pdf");
}

// Pages whose content streams hold bytes that do not compress.
void MakeLargePdf(const std::string& path, int pages, std::size_t bytesPerPage)
{
  // The fixed seed makes the same bytes, and so the same file size, on each run.
  std::mt19937 random(7);
  MakePdf(path, LetterPages("Body", pages), [&](QPDF& pdf, std::vector<QPDFObjectHandle>& objects) {
    for (QPDFObjectHandle& page : objects) {
      std::string noise(bytesPerPage, ' ');
      // Ninety printable values from "!" to "z" carry about 6.5 bits each, so 600000 bytes
      // compress to no less than roughly 487000. Ten such pages stay above the 4000000 bytes the
      // split test asks for.
      for (char& c : noise) c = static_cast<char>('!' + random() % 90);
      // A percent sign starts a comment that runs to the end of the line. The first byte is one
      // and the noise holds no line break, so the whole stream is a comment and no random bytes
      // are read as drawing operators.
      for (std::size_t i = 0; i < noise.size(); i += 80) noise[i] = '%';
      page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, noise));
    }
  });
}

TEST_F(MailPDFTaskTest, LargeFileIsSplitIntoCheckedPartsAndRemoved)
{
  MakeLargePdf(PathOf("m.pdf"), 10, 600000);
  // Guards the test's own premise: the file must exceed twice the split size, or the count of
  // parts below would prove nothing.
  ASSERT_GT(GetFileSize64(Path("m.pdf")), 4000000);
  FJob.PDF().SplitSize = 2000000;
  String file = Path("m.pdf");
  ASSERT_EQ(Process(file), crOK);
  EXPECT_FALSE(FileExists(file));
  int parts = 0;
  for (const auto& entry : std::filesystem::directory_iterator(FFolder)) {
    ++parts;
    EXPECT_LE(entry.file_size(), 2000000u) << entry.path();
    testing::ExpectQpdfClean(entry.path().string());
  }
  // Two parts of at most 2000000 bytes could not hold more than 4000000, so at least three are
  // needed.
  EXPECT_GE(parts, 3);
}

// ---- merged parts

TEST_F(MailPDFTaskTest, LinksToMergedPartsLandOnTheirFirstPages)
{
  // The links name the parts in the reverse of their merge order, so matching them by position
  // would give wrong pages. The first also needs its escaped space decoded, and the third names a
  // file that is not merged.
  MakeLinkedPdf(PathOf("message.pdf"), 2,
                {"<< /S /GoToR /F (second%20part.pdf) /D [0 /Fit] >>", "<< /S /URI /URI (first.pdf) >>",
                 "<< /S /URI /URI (elsewhere.pdf) >>"});
  MakePdf(PathOf("first.pdf"), LetterPages("F", 3));
  MakePdf(PathOf("second part.pdf"), LetterPages("S", 4));
  TStringList files{Path("message.pdf"), Path("first.pdf"), Path("second part.pdf")};
  // The titles run parallel to the list of files, one for each entry in the same order.
  TStringList map{u"message", u"first", u"second part"};
  TCombineSettings settings = TCombineSettings::Create(true, &files, fbtPDFBookmarks, &map);
  // The links are rewritten while the merged PDF is still open and before it is saved over the
  // message.
  settings.OnBeforeSave = [this](TCombineSettings& s, TPDFCombineInstuctions& i, TxPDF& pdf) {
    Task().LinkMergedParts(s, i, pdf);
  };
  ASSERT_EQ(CombinePDFFiles(Task(), Path("message.pdf"), settings), crOK);
  TxPDF pdf;
  ASSERT_EQ(pdf.LoadFromFile(Path("message.pdf"), u""), 1);
  // The message takes pages 1 and 2, the first part 3 to 5 and the second 6 to 9. The link at 500
  // therefore leads to page 3 and the one at 600 to page 6.
  ASSERT_EQ(pdf.PageCount(), 9);
  pdf.SelectPage(1);
  // The count is that of the selected page. Of the three links two are left, since the one to the
  // unmerged file is removed.
  EXPECT_EQ(pdf.AnnotationCount(), 2);
  const std::string objects = Objects("message.pdf");
  EXPECT_EQ(objects.find("elsewhere.pdf"), std::string::npos);
  EXPECT_EQ(objects.find("/GoToR"), std::string::npos);
  // Each link's target page by the bottom of its rectangle.
  EXPECT_EQ(testing::LinkTargetPages(objects), (std::map<int, int>{{500, 3}, {600, 6}}));
}

TEST_F(MailPDFTaskTest, PartThatFailsToMergeIsKeptBesideTheOutput)
{
  MakePdf(PathOf("message.pdf"), LetterPages("M", 2));
  std::filesystem::create_directory(PathOf("parts"));
  MakePdf(PathOf("parts/first.pdf"), LetterPages("F", 3));
  MakePdf(PathOf("parts/cut.pdf"), LetterPages("C", 4));
  const std::uintmax_t whole = std::filesystem::file_size(PathOf("parts/cut.pdf"));
  // Keeping only the first quarter cuts off the cross-reference data and trailer at the end of the
  // file, so this part cannot be merged.
  std::filesystem::resize_file(PathOf("parts/cut.pdf"), whole / 4);
  std::ifstream cutFile(PathOf("parts/cut.pdf"), std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration. The bytes are
  // read now because the file is expected to move during the merge.
  const std::string cut((std::istreambuf_iterator<char>(cutFile)), std::istreambuf_iterator<char>());
  cutFile.close();
  FJob.UnsupportedAttach().Options = Bit(aotSave) | Bit(aotSeparateDocuments);
  // The test does not create this folder, so the task has to make it before it moves the part
  // there.
  Task().SetAttachFolder(Path("out/"));
  Task().SetController(std::make_shared<QuietController>());
  TStringList files{Path("message.pdf"), Path("parts/first.pdf"), Path("parts/cut.pdf")};
  TStringList map{u"message", u"first", u"cut"};
  TCombineSettings settings = TCombineSettings::Create(true, &files, fbtPDFBookmarks, &map);
  // Installs the task's own merge handlers, so it has to come before the files are combined.
  Task().SetMergeEvents(settings);
  // The failed part turns the result into a skip, yet the output is still saved with what did
  // merge: 2 + 3 = 5 pages.
  EXPECT_EQ(CombinePDFFiles(Task(), Path("message.pdf"), settings), crSkip);
  TxPDF pdf;
  ASSERT_EQ(pdf.LoadFromFile(Path("message.pdf"), u""), 1);
  EXPECT_EQ(pdf.PageCount(), 5);
  // The part stands beside the output, byte for byte, and left its own place.
  EXPECT_FALSE(std::filesystem::exists(PathOf("parts/cut.pdf")));
  std::ifstream keptFile(PathOf("out/cut.pdf"), std::ios::binary);
  const std::string kept((std::istreambuf_iterator<char>(keptFile)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, cut);
  // A part that merged stays where it was and gets no copy beside the output.
  EXPECT_TRUE(std::filesystem::exists(PathOf("parts/first.pdf")));
  EXPECT_FALSE(std::filesystem::exists(PathOf("out/first.pdf")));
}

}  // namespace
}  // namespace qvx
