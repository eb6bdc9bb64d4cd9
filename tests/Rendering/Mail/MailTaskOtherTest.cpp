// Messages converted to PDF through the page composer, the mail route and
// the post-processing of the rendered-output mail task.
#include "Rendering/Mail/MailTaskOther.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "Common/xBase64.h"
#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "Converter/Core/ConvMan.h"
#include "Converter/Core/cmTaskController.h"
#include "Converter/Core/Formats/PDF/xPDF.h"
#include "Converter/Mail/FileMailMsg.h"
#include "Converter/Mail/MailEMLTask.h"
#include "Converter/Mail/MailHTMLTask.h"
#include "Converter/Mail/MailProp.h"
#include "Converter/Mail/MailUnits.h"
#include "Converter/Mail/dmMail.h"
#include "support/MailPageSupport.h"
#include "html/layout/htDocument.h"
#include "support/ElementById.h"
#include "support/FakeMail.h"
#include "support/FixedMetricsCanvas.h"
#include "support/PdfFixtures.h"
#include "support/PdfLinks.h"
#include "support/PdfPictures.h"
#include "support/QpdfCheck.h"
#include "support/ToolRun.h"

namespace qvx {
namespace {

using testing::PicturesIn;
using testing::PictureObjectsIn;
using testing::Quoted;
using testing::RunTool;

// QVX_FIXTURES has to be a string literal: it is joined with the slash by placing the two side by
// side.
const String kFixtures = Utf8ToString(QVX_FIXTURES "/");

// Returns -1 for a file that cannot be looked up, which matches none of the expected dates.
// Fractions of a second are dropped.
std::int64_t ModifiedSeconds(const std::string& Path)
{
  struct stat st {};
  return ::stat(Path.c_str(), &st) == 0 ? st.st_mtim.tv_sec : -1;
}

// Fixture for the PDF route. Convert sends one message through a task of its own, and the log
// handler collects what went wrong. HeaderBlockTest and CombinedRunTest build on it: the first
// lays the page out without making a PDF, the second runs whole lists through the converter.
class MailTaskOtherTest : public testing::TTempFolderTest {
protected:
  MailTaskOtherTest()
  {
    InitMailUnits();
    FJob.SetConvertType(mctPDF);
    FJob.UseFileNameTemplate = false;
    // Keeps warnings and errors together in the order they came. FErrors records separately
    // whether a real error was among them, since a part that fails to merge may warn but not fail
    // the message.
    FJob.OnLog = [this](TCustomProperties&, TLogInfo Info, const String&, const String& Msg) {
      if (Info == liError || Info == liWarning) FProblems.push_back(StringToUtf8(Msg));
      FErrors = FErrors || Info == liError;
    };
  }

  // Converts the message file (a fixture) into the temporary folder.
  std::string Convert(const String& Source, const char* Name)
  {
    TFileList& list = FJob.List();
    list.Add(Source);
    // The list grows with each call in a test, so the new message is its last entry.
    const int index = list.Count() - 1;
    TMailProjectData::GetCustomInfo({&list, index}, Source);
    TMailTaskOther task(FJob);
    const std::string dest = PathOf(Name);
    // Not fatal, because the function returns a value and a fatal assertion would need void.
    EXPECT_EQ(task.DoConvert(Source, Utf8ToString(dest), TCustomInfoRef{&list, index}), crOK);
    // This is the path asked for. The task may have renamed the file or packed it into an archive,
    // so it need not exist afterwards.
    return dest;
  }

  TMailProperties FJob;
  std::vector<std::string> FProblems;
  // Once set it stays set for the rest of the test; clearing FProblems does not reset it.
  bool FErrors = false;
};

TEST_F(MailTaskOtherTest, MessagesBecomeCheckedPDFsWithTheirTextInformationAndDate)
{
  QVX_NEED_TOOL(testing::HaveTool("/usr/bin/pdftotext") && testing::HaveTool("/usr/bin/pdfinfo"), "poppler-utils");
  struct TCase {
    const char* Fixture;
    std::vector<std::string> Texts;
    std::int64_t Date;  // seconds since 1970, UTC
  };
  const TCase cases[] = {
      {"samples/mail/html.eml", {"HTML message", "caf", "Ada Lovelace"}, 1714987800},
      {"samples/mail/plain.eml", {"Plain text", "Ada Lovelace", "this is a plain text message"}, 1714987800},
      {"samples/mail/attachments.eml", {"Two attachments", "Ada Lovelace", "notes.txt"}, 1714987800},
      {"mail/corpus/01-plain-ascii.eml", {"Plain", "Ann Example"}, 1717406100},
      {"mail/corpus/07-subject-koi8r.eml", {"Привет", "Ann Example"}, 1717406100},
      {"samples/mail/outlook.msg", {"Outlook message", "Ada Lovelace", "saved by Outlook"}, 1714987800},
      // Sent 14:30:15; file times keep whole even seconds.
      {"samples/mail/winmail.dat", {"Hello TNEF", "Body of the message"}, 1709649014},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Fixture);
    // The cases share one folder, so each gets its own name, from m1.pdf to m7.pdf.
    const std::string name = "m" + std::to_string(++n) + ".pdf";
    const std::string pdf = Convert(kFixtures + Utf8ToString(c.Fixture), name.c_str());
    testing::ExpectQpdfClean(pdf);
    const std::string text = RunTool("/usr/bin/pdftotext -enc UTF-8 " + Quoted(pdf) + " - 2>&1").Output;
    for (const std::string& expected : c.Texts)
      EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    const std::string info = RunTool("/usr/bin/pdfinfo " + Quoted(pdf) + " 2>&1").Output;
    EXPECT_NE(info.find("Creator:         Vantrel"), std::string::npos) << info;
    EXPECT_NE(info.find("Producer:        Vantrel"), std::string::npos) << info;
    // The PDF's modification time is set to the message's date, not to the time of the conversion.
    EXPECT_EQ(ModifiedSeconds(pdf), c.Date);
  }
  // The text after << is evaluated just when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(FProblems.empty()) << FProblems.front();
}

TEST_F(MailTaskOtherTest, PagesAreStampedAndNamedAfterRendering)
{
  QVX_NEED_TOOL(testing::HaveTool("/usr/bin/pdftotext"), "pdftotext");
  TCommentBlock& footer = FJob.Title().Footer().EnsureBlock(cpCenter);
  footer.Text = u"Page [page] of [pages]";
  const std::string pdf = Convert(kFixtures + u"mail/corpus/01-plain-ascii.eml", "plain [last page].pdf");
  // The name asked for holds a placeholder whose value is known only after rendering, so the
  // finished file is renamed: one page turns "plain [last page].pdf" into "plain 1.pdf".
  EXPECT_FALSE(FileExists(Utf8ToString(pdf)));
  EXPECT_TRUE(FileExists(Utf8ToString(PathOf("plain 1.pdf"))));
  const std::string text = RunTool("/usr/bin/pdftotext " + Quoted(PathOf("plain 1.pdf")) + " - 2>&1").Output;
  EXPECT_NE(text.find("Page 1 of 1"), std::string::npos) << text;
}

TEST_F(MailTaskOtherTest, PictureAddressesNameOnlyPicturesOfTheList)
{
  auto msg = std::make_shared<testing::FakeMessage>();
  msg->SubjectValue = u"Pictures";
  msg->TextBody = u"x";
  // The eight signature bytes mark the data as a PNG; what follows is no real picture, and the
  // list is expected to take it all the same.
  const RawByteString png = std::string("\x89PNG\r\n\x1A\n", 8) + "png data";
  for (const char16_t* name : {u"first.png", u"my photo.png"}) {
    auto attach = std::make_shared<testing::FakeAttach>(name, String(), u"image/png");
    attach->SetData(png);
    msg->AttachValues->Items.push_back(attach);
  }
  FJob.SetAttach(Bit(aotEmbedImages));
  TMailTaskOther task(FJob);
  EXPECT_EQ(task.PageImage(u"attach://0"), nullptr);  // no message yet
  // The message has to be set before its attachments are gathered; the picture list that addresses
  // refer to comes from this step.
  task.SetMsg(msg);
  task.GatherAttachments();
  ASSERT_TRUE(task.AttachImages());
  ASSERT_EQ(task.AttachImages()->Count(), 2);
  // The number after the scheme counts from zero, so with two pictures 0 and 1 are the valid ones.
  // The scheme is matched without regard to case.
  EXPECT_NE(task.PageImage(u"attach://1"), nullptr);
  EXPECT_NE(task.PageImage(u"ATTACH://0"), nullptr);
  // A body may write anything after the scheme.
  for (const char16_t* src : {u"attach://99", u"attach://-1", u"attach://1x", u"attach://", u"attach://99999999999"})
    EXPECT_EQ(task.PageImage(src), nullptr) << StringToUtf8(src);
  // The link text as the page writes it, and with its blank written "%20".
  const String link = task.GetAttachURL(task.AttachImages()->Item(1), 1);
  SCOPED_TRACE(StringToUtf8(link));
  const std::shared_ptr<TStream> byLink = task.PageImage(link);
  // Fatal, because the next line reads through the pointer.
  ASSERT_NE(byLink, nullptr);
  EXPECT_EQ(byLink->ReadRest(), png);
  String spaced = link;
  // The search goes on from the replaced place; "%20" holds no blank, so the loop moves forward
  // and ends.
  for (std::size_t at = spaced.find(u' '); at != String::npos; at = spaced.find(u' ', at))
    spaced.replace(at, 1, u"%20");
  EXPECT_NE(task.PageImage(spaced), nullptr);
  EXPECT_EQ(task.PageImage(u"other.png"), nullptr);
}

TEST_F(MailTaskOtherTest, BodyPicturesComeOnlyFromAddressesOfTheList)
{
  QVX_NEED_TOOL(testing::HaveTool("/usr/bin/pdfimages"), "poppler-utils");
  const std::string png = ReadFileHead(kFixtures + u"image/png/palette4.png", 0);
  FJob.SetAttach(Bit(aotEmbedImages));
  // The pictures of a message whose HTML body is Body, with one PNG attached as "my photo.png".
  const auto picturesOf =
      [&](const std::string& Name, const std::string& Body) {
        // Files are named by case, so one call does not overwrite the message or the PDF of
        // another.
        const std::string eml = PathOf((Name + ".eml").c_str());
        std::ofstream(eml, std::ios::binary)
            << ("From: Ann Example <ann@example.org>\r\nSubject: Pictures\r\nMIME-Version: 1.0\r\n"
                "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
                "Content-Type: text/html; charset=utf-8\r\n\r\n<html><body><p>Start</p>" +
                Body +
                "<p>End</p></body></html>\r\n--b\r\nContent-Type: image/png\r\n"
                "Content-Disposition: attachment; filename=\"my photo.png\"\r\n"
                "Content-Transfer-Encoding: base64\r\n\r\n" +
                EncodeBase64Lines(png) + "\r\n--b--\r\n");
        return PicturesIn(Convert(Utf8ToString(eml), (Name + ".pdf").c_str()));
      };
  // The page shows the attached picture below the body.
  ASSERT_EQ(picturesOf("without", ""), 1);
  // A body may write any number after the scheme: outside the list it names no picture.
  EXPECT_EQ(picturesOf("hostile", "<img src=\"attach://99\"><img src=\"attach://-1\">"), 1);
  // Named by the body, the picture stands there instead of below it.
  EXPECT_EQ(picturesOf("spaced", "<img src=\"my%20photo.png\">"), 1);
}

// A picture part the body shows only as a CSS or attribute background by its
// Content-ID is drawn in the PDF.
TEST_F(MailTaskOtherTest, APictureNamedByCidAsABackgroundIsDrawn)
{
  QVX_NEED_TOOL(testing::HaveTool("/usr/bin/qpdf"), "qpdf");
  const std::string png = ReadFileHead(kFixtures + u"image/png/palette4.png", 0);
  const struct {
    const char* Name;
    const char* Body;
  } cases[] = {
      {"css", "<div style=\"width:60px;height:60px;background:url(cid:pic@example.org)\"></div>"},
      {"quoted", "<div style='width:60px;height:60px;background-image:url(\"cid:pic@example.org\")'></div>"},
      {"attribute", "<table background=\"cid:pic@example.org\" width=60 height=60><tr><td>x</td></tr></table>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string eml = PathOf((std::string(c.Name) + ".eml").c_str());
    // The part's Content-ID stands in angle brackets, while the "cid:" address gives the same name
    // without them; the two have to be matched despite this.
    std::ofstream(eml, std::ios::binary)
        << ("From: Ann Example <ann@example.org>\r\nSubject: Background\r\nMIME-Version: 1.0\r\n"
            "Content-Type: multipart/related; boundary=\"b\"\r\n\r\n--b\r\n"
            "Content-Type: text/html; charset=utf-8\r\n\r\n<html><body><p>Start</p>" +
            std::string(c.Body) +
            "<p>End</p></body></html>\r\n--b\r\nContent-Type: image/png\r\n"
            "Content-ID: <pic@example.org>\r\nContent-Disposition: inline\r\n"
            "Content-Transfer-Encoding: base64\r\n\r\n" +
            EncodeBase64Lines(png) + "\r\n--b--\r\n");
    // The 16 x 8 picture tiles the 60 x 60 box through a pattern.
    EXPECT_GE(PictureObjectsIn(Convert(Utf8ToString(eml), (std::string(c.Name) + ".pdf").c_str())), 1);
  }
}

// A missing file gives an empty string rather than an error, so a comparison with expected
// contents fails by itself.
std::string FileBytes(const std::string& Path)
{
  std::ifstream file(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Data the image format registry does not take for a picture (a TIFF header
// with nothing behind it) stays an ordinary attachment, listed and saved, in
// both outputs; a BMP the body shows through "cid:" is drawn like the PNG.
TEST_F(MailTaskOtherTest, DataThatIsNoPictureStaysAListedAndSavedAttachment)
{
  QVX_NEED_TOOL(testing::HaveTool("/usr/bin/pdftotext"), "pdftotext");
  const std::string bmp = ReadFileHead(kFixtures + u"image/bmp/bits8.bmp", 0);
  // A valid signature followed by 30 filler bytes: it looks like a TIFF at first sight but holds
  // no picture.
  const std::string tif = std::string("II*\0", 4) + std::string(30, '\2');
  const std::string png = ReadFileHead(kFixtures + u"image/png/palette4.png", 0);
  // Builds one base64 part. Headers carries just the disposition, "inline" or "attachment", as the
  // filename is appended right behind it. The part starts with "--b", so inserting at position 3
  // puts a further header line directly after the boundary, as is done for the BMP's Content-ID.
  const auto part = [](const char* Type, const char* Name, const char* Headers, const std::string& Bytes) {
    return std::string("--b\r\nContent-Type: ") + Type + "\r\nContent-Disposition: " + Headers +
           "; filename=\"" + Name + "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + EncodeBase64Lines(Bytes) +
           "\r\n";
  };
  const std::string source = PathOf("pictures.eml");
  std::ofstream(source, std::ios::binary)
      << ("From: Ann Example <ann@example.org>\r\nSubject: Pictures\r\nMIME-Version: 1.0\r\n"
          "Content-Type: multipart/related; boundary=\"b\"\r\n\r\n--b\r\n"
          "Content-Type: text/html; charset=utf-8\r\n\r\n<p>Seen</p><img src=\"cid:bmp@x\">\r\n" +
          part("image/bmp", "inline.bmp", "inline", bmp).insert(3, "\r\nContent-ID: <bmp@x>") +
          part("image/tiff", "scan.tif", "attachment", tif) + part("image/png", "photo.png", "attachment", png) +
          "--b--\r\n");
  FJob.SetAttach(Bit(aotEmbedImages) | Bit(aotSave) | Bit(aotSeparateDocuments) | Bit(aotInfo));
  const std::string pdf = Convert(Utf8ToString(source), "pictures.pdf");
  const std::string text = RunTool("/usr/bin/pdftotext -enc UTF-8 " + Quoted(pdf) + " - 2>&1").Output;
  // Gathers the files of the whole tree by bare name, wherever the attachment folder was put. The
  // source message and the PDF are in it as well.
  std::map<std::string, std::string> saved;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(PathOf("")))
    if (entry.is_regular_file()) saved[entry.path().filename().string()] = FileBytes(entry.path().string());
  EXPECT_NE(text.find("scan.tif"), std::string::npos) << text;
  // Indexing creates an empty entry when the file was not saved, so a missing file fails the
  // comparison instead of stopping the test.
  EXPECT_EQ(saved["scan.tif"], tif);
  // The PNG and the BMP are drawn on the page, not filed.
  EXPECT_EQ(saved.count("photo.png"), 0u);
  EXPECT_EQ(saved.count("inline.bmp"), 0u);
  EXPECT_EQ(text.find("inline.bmp"), std::string::npos) << text;

  const IMailMessagePtr msg = Supports<IMailMessage>(TFileMailMsgRequest::Create(Utf8ToString(source), true));
  ASSERT_TRUE(msg);
  // The same message now goes through the HTML task, to show that both outputs sort the parts
  // alike.
  FJob.SetConvertType(mctHTML);
  TMailHTMLTask page(FJob);
  page.SetMsg(msg);
  page.GatherAttachments();
  // One part in each list: the BMP the body shows, the PNG drawn as an attached picture, and the
  // TIFF data left as an ordinary attachment.
  EXPECT_EQ(page.HTMLImages()->Count(), 1);
  EXPECT_EQ(page.AttachImages()->Count(), 1);
  EXPECT_EQ(page.Attaches()->Count(), 1);
}

TEST_F(MailTaskOtherTest, AttachedPDFsAreMergedIntoTheMessagePDF)
{
  QVX_NEED_TOOL(testing::HaveTool("/usr/bin/qpdf"), "qpdf");
  testing::MakePdf(PathOf("first.pdf"), testing::TextPages("First", 3));
  testing::MakePdf(PathOf("second.pdf"), testing::TextPages("Second", 4));
  const std::string first = FileBytes(PathOf("first.pdf"));
  const std::string second = FileBytes(PathOf("second.pdf"));
  // The first quarter keeps the PDF header but loses the end of the file, where the
  // cross-reference is found; so it passes for a PDF and then fails to merge.
  const std::string cut = second.substr(0, second.size() / 4);
  // A body of two pages.
  std::string body;
  // Ninety lines fill two pages. The page counts and link targets in the cases build on this.
  for (int line = 1; line <= 90; ++line) body += "Line " + std::to_string(line) + " of the body\r\n";
  struct TAttached {
    const char* Name;
    // Points to the strings above, which outlive the cases.
    const std::string* Bytes;
  };
  struct TCase {
    const char* Name;
    TAttachOptions Attach;
    std::vector<TAttached> Attached;
    int Pages;
    std::map<int, int> LinkPages;  // the link targets, from the top link down
    const char* Kept;              // a part written beside the output, or none
  };
  const std::string notPDF = "no PDF at all";
  std::string longName;
  // Sixty times five characters and the extension make 304, more than the 255 that common file
  // systems allow for a name. The string must not change after this, since a case keeps its
  // c_str().
  for (int word = 0; word < 60; ++word) longName += "part ";
  longName += ".pdf";
  // Pages add up from the body's 2, "first" with 3 and "second" with 4. In "linked" that is 9: the
  // body takes pages 1 and 2, so the first part starts at 3 and the second at 6. In "cut" it is 2
  // + 3 = 5, as the damaged part adds none.
  const TCase cases[] = {
      // The links of the attachment list lead to the parts; the one to a file not merged is gone.
      {"linked", Bit(aotSave) | Bit(aotInfo), {{"first.pdf", &first}, {"second.pdf", &second}, {"other.pdf", &notPDF}},
       9, {{0, 3}, {1, 6}}, nullptr},
      // Written with the options for unsupported attachments, in their folder beside the output.
      {"cut", Bit(aotInfo), {{"first.pdf", &first}, {"cut.pdf", &cut}}, 5, {}, "message/cut.pdf"},
      // A name no file system takes, and one that would name a folder.
      {"names", Bit(aotInfo), {{longName.c_str(), &first}, {"..", &second}}, 9, {}, nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    FJob.SetAttach(c.Attach | Bit(aotConvertDocuments));
    FJob.UnsupportedAttach().Options = Bit(aotSave) | Bit(aotSeparateDocuments);
    const std::string folder = PathOf(c.Name);
    // A folder for each case keeps the parts written beside one output apart from those of the
    // others. The message itself lies next to the folder, not in it.
    std::filesystem::create_directory(folder);
    std::string eml =
        "From: Ann Example <ann@example.org>\r\nSubject: Parts\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\n" +
        body;
    // The names go into the header exactly as given, so the overlong one and ".." reach the
    // converter unchanged.
    for (const TAttached& attached : c.Attached)
      eml += "--b\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; filename=\"" +
             std::string(attached.Name) + "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
             EncodeBase64Lines(*attached.Bytes) + "\r\n";
    eml += "--b--\r\n";
    const String source = Utf8ToString(folder + ".eml");
    std::ofstream(folder + ".eml", std::ios::binary) << eml;
    TFileList& list = FJob.List();
    list.Add(source);
    const int index = list.Count() - 1;
    TMailProjectData::GetCustomInfo({&list, index}, source);
    const String dest = Utf8ToString(folder + "/message.pdf");
    {
      TMailTaskOther task(FJob);
      task.SetController(std::make_shared<TCustomTaskController>(nullptr));
      // The result is not looked at here; the page count, the links and the logged problems below
      // judge the conversion.
      task.DoConvert(source, dest, TCustomInfoRef{&list, index});
    }
    TxPDF pdf;
    // A return value of 1 means the document was loaded; without it the checks below would have
    // nothing to look at.
    ASSERT_EQ(pdf.LoadFromFile(dest, u""), 1);
    EXPECT_EQ(pdf.PageCount(), c.Pages);
    const std::string objects =
        RunTool("/usr/bin/qpdf --json=2 --json-key=qpdf " + Quoted(StringToUtf8(dest)) + " 2>&1").Output;
    // The file that is no PDF may leave no trace, neither a link nor an annotation naming it.
    EXPECT_EQ(objects.find("other.pdf"), std::string::npos);
    // By the order of the links on the page.
    std::map<int, int> byOrder;
    // Turns positions into ranks from the top. The lowest link comes first and gets the highest
    // rank: of two links, the first gets 2 - 1 - 0 = 1 and the next 0. A link too many gets a
    // negative rank, so the maps differ and the check fails.
    for (const auto& [bottom, page] : testing::LinkTargetPages(objects))
      byOrder[static_cast<int>(c.LinkPages.size()) - 1 - static_cast<int>(byOrder.size())] = page;
    EXPECT_EQ(byOrder, c.LinkPages);
    if (c.Kept) {
      EXPECT_EQ(FileBytes(folder + "/" + c.Kept), cut);
    }
    // Only the part that failed to merge is a problem: a warning (the message
    // converted) with the merge's status and one that names the part's file.
    EXPECT_EQ(FProblems.size(), c.Kept ? 2u : 0u);
    if (c.Kept) EXPECT_NE(FProblems.back().find("\"" + std::filesystem::path(c.Kept).filename().string() + "\" could not be merged"), std::string::npos)
        << FProblems.back();
    EXPECT_FALSE(FErrors) << "a part that failed to merge made the message fail";
    // Each case counts its own messages. FErrors is not reset, so an error in one case also shows
    // in those after it.
    FProblems.clear();
  }
}

// The member names of a ZIP archive, one per line, as python3's zipfile reads them.
std::string ZipMembers(const std::string& Path)
{
  // Error output is joined in, so when the archive cannot be read the comparison prints Python's
  // message.
  return RunTool("python3 -c 'import sys, zipfile; print(\"\\n\".join(zipfile.ZipFile(sys.argv[1]).namelist()))' " +
                 Quoted(Path) + " 2>&1")
      .Output;
}

TEST_F(MailTaskOtherTest, ZipHoldsTheSourceMessageAndThePDF)
{
  QVX_NEED_TOOL(testing::HaveTool("/usr/bin/python3"), "python3");
  FJob.SetAttach(Bit(aotZipOriginal));
  const std::string pdf = Convert(kFixtures + u"mail/corpus/01-plain-ascii.eml", "m.pdf");
  // The PDF is moved into the archive, not copied: the path Convert returns no longer exists.
  EXPECT_FALSE(FileExists(Utf8ToString(pdf)));
  // The archive takes the PDF's name with the extension changed, and the source message comes
  // before the PDF.
  EXPECT_EQ(ZipMembers(PathOf("m.zip")), "01-plain-ascii.eml\nm.pdf\n");
  // The archive is the one thing left in the folder; no work file or second copy stays.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(FFolder), std::filesystem::directory_iterator()), 1);
}

TEST_F(MailTaskOtherTest, ZipWithoutSourceFileHoldsTheMessageAsEML)
{
  QVX_NEED_TOOL(testing::HaveTool("/usr/bin/python3"), "python3");
  // The message has to be written out as EML for the archive, which needs that task to be
  // registered.
  RegisterMailEMLTask();
  auto msg = std::make_shared<testing::FakeMessage>();
  msg->SubjectValue = u"Made here";
  msg->TextBody = u"Body";
  FJob.SetAttach(Bit(aotZipOriginal));
  TFileList& list = FJob.List();
  const String source = Utf8ToString(PathOf("source.eml"));
  // The file exists but holds a single byte and no message, so its contents cannot be what ends up
  // in the archive as a mail.
  TFileStream(source, fmCreate).WriteBytes("x");
  list.Add(source);
  // Puts the message straight into the list entry in place of reading it from the file.
  list.SetInfo(0, kMailInfo, TFileListInfo{msg, nullptr});
  std::filesystem::create_directory(PathOf("out"));
  {
    TMailTaskOther task(FJob);
    ASSERT_EQ(task.DoConvert(source, Utf8ToString(PathOf("out/m.pdf")), TCustomInfoRef{&list, 0}), crOK);
    // The task reports the archive as its output once the PDF has gone into it.
    EXPECT_EQ(task.Destination(), Utf8ToString(PathOf("out/m.zip")));
  }
  // The message written for the archive is named after the output, "m.eml", not after the listed
  // "source.eml".
  EXPECT_EQ(ZipMembers(PathOf("out/m.zip")), "m.eml\nm.pdf\n");
  EXPECT_FALSE(FileExists(Utf8ToString(PathOf("out/m.pdf"))));
}

// The bookmarks of a PDF, depth first: "title@page".
std::vector<std::string> Bookmarks(const std::string& Path)
{
  std::vector<std::string> marks;
  TxPDF pdf;
  // A file that does not load gives an empty list, which a test sees as missing bookmarks.
  if (pdf.LoadFromFile(Utf8ToString(Path), u"") != 1) return marks;
  // Siblings are walked by the loop and children by the recursion, so a parent stands directly
  // before its children. An id of zero or less ends a level. It is a std::function because the
  // lambda has to call itself.
  const std::function<void(int)> walk = [&](int id) {
    for (; id > 0; id = pdf.GetNextOutline(id)) {
      marks.push_back(StringToUtf8(pdf.OutlineTitle(id)) + "@" + std::to_string(pdf.GetOutlinePage(id)));
      walk(pdf.GetFirstChildOutline(id));
    }
  };
  walk(pdf.GetFirstOutline());
  return marks;
}

// The text of one page.
std::string PageText(const std::string& Path, int Page)
{
  // Pages count from one here, as pdftotext does; first and last page are the same, which limits
  // the output to that page.
  const std::string page = std::to_string(Page);
  return RunTool("/usr/bin/pdftotext -enc UTF-8 -f " + page + " -l " + page + " " + Quoted(Path) + " - 2>&1").Output;
}

// Drives several sources through TCustomConverter, which takes its list and destination from the
// job, instead of calling a task directly.
class CombinedRunTest : public MailTaskOtherTest {
protected:
  CombinedRunTest()
  {
    // The converter looks its task up in a process-wide registry, while this constructor runs for
    // each test; hence the question before registering.
    if (!ConverterManager().GetTask(mctPDF)) RegisterMailTaskOther();  // once a process
    FJob.SetCombineFiles(true);
  }

  // Converts the listed files (fixtures, or files of the temporary folder)
  // through the converter into one PDF; true when the run succeeded.
  bool Run(const std::vector<String>& Sources, const std::string& Dest)
  {
    // Sources are added to what the list already holds, so a test with several runs has to clear
    // it in between.
    TFileList& list = FJob.List();
    for (const String& source : Sources) {
      list.Add(source);
      try {
        TMailProjectData::GetCustomInfo({&list, list.Count() - 1}, source);
      } catch (const Exception&) {
        // No reader knows the file: the task meets it without a message.
      }
    }
    FJob.SetDestination(Utf8ToString(Dest));
    TCustomConverter converter(FJob);
    return converter.Execute();
  }
};

TEST_F(CombinedRunTest, MessagesBecomeOnePDFWithABookmarkPerMessage)
{
  QVX_NEED_TOOL(testing::HaveTool("/usr/bin/pdftotext"), "poppler-utils");
  const String plain = kFixtures + u"mail/corpus/01-plain-ascii.eml";
  const String base64 = kFixtures + u"mail/corpus/04-utf8-base64.eml";
  const String koi8 = kFixtures + u"mail/corpus/07-subject-koi8r.eml";
  struct TCase {
    const char* Name;
    // May be empty; the loop checks it before the call.
    std::function<void(TMailProperties& Job, const std::string& Dest)> Prepare;
    std::vector<String> Sources;
    std::vector<std::string> Pages;      // a text each page shows, in order
    std::vector<std::string> Messages;   // the last bookmarks: one per message
    const char* Absent;                  // a text no page shows, or none
  };
  // The number after "@" is the page the bookmark leads to. With a table of contents in front, the
  // messages start on page 2 instead of 1.
  const TCase cases[] = {
      {"three messages", nullptr, {plain, base64, koi8}, {"Plain", "Base64 body", "Привет"},
       {"01-plain-ascii@1", "04-utf8-base64@2", "07-subject-koi8r@3"}, nullptr},
      // Numbered once, as one document, not per message first.
      {"footer", [](TMailProperties& Job, const std::string&) {
         Job.Title().Footer().EnsureBlock(cpCenter).Text = u"Page [page] of [pages]";
       },
       {plain, base64, koi8}, {"Page 1 of 3", "Page 2 of 3", "Page 3 of 3"},
       {"01-plain-ascii@1", "04-utf8-base64@2", "07-subject-koi8r@3"}, "of 1"},
      // A file that is no message is left out; the names stay with their messages.
      {"no message between", [this](TMailProperties&, const std::string&) {
         std::ofstream(PathOf("notes.txt")) << "no message";
       },
       {plain, Utf8ToString(PathOf("notes.txt")), koi8}, {"Plain", "Привет"},
       {"01-plain-ascii@1", "07-subject-koi8r@2"}, "notes"},
      {"destination there", [](TMailProperties&, const std::string& Dest) { std::ofstream(Dest) << "old"; },
       {plain, base64}, {"Plain", "Base64 body"}, {"01-plain-ascii@1", "04-utf8-base64@2"}, "old"},
      // The job's contents options reach the merge.
      {"contents", [](TMailProperties& Job, const std::string&) { Job.TOC().Visible = true; },
       {plain, base64}, {"Table of Contents", "Plain", "Base64 body"}, {"01-plain-ascii@2", "04-utf8-base64@3"}, nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Brings the shared job back to its starting state, so the footer or contents of one case do
    // not reach the next.
    FJob.List().Clear();
    FJob.Title().Footer().EnsureBlock(cpCenter).Text.clear();
    FJob.TOC().Visible = false;
    const std::string pdf = PathOf((std::string(c.Name) + ".pdf").c_str());
    // Has to come after the resets, which would undo its settings, and before the run, which needs
    // them and the files it writes.
    if (c.Prepare) c.Prepare(FJob, pdf);
    ASSERT_TRUE(Run(c.Sources, pdf));
    testing::ExpectQpdfClean(pdf);
    const std::string all = RunTool("/usr/bin/pdftotext -enc UTF-8 " + Quoted(pdf) + " - 2>&1").Output;
    if (c.Absent) EXPECT_EQ(all.find(c.Absent), std::string::npos) << all;
    // pdftotext ends each page with a form feed, so their number is the page count.
    EXPECT_EQ(std::count(all.begin(), all.end(), '\f'), static_cast<std::ptrdiff_t>(c.Pages.size())) << all;
    for (std::size_t page = 0; page < c.Pages.size(); ++page)
      EXPECT_NE(PageText(pdf, static_cast<int>(page) + 1).find(c.Pages[page]), std::string::npos) << page;
    const std::vector<std::string> marks = Bookmarks(pdf);
    // There must be at least one bookmark more than messages, the folder's. The subtraction
    // further down relies on it to stay at zero or above.
    ASSERT_GT(marks.size(), c.Messages.size());
    // Below the bookmarks of the sources' folders.
    EXPECT_EQ(std::vector<std::string>(marks.end() - static_cast<std::ptrdiff_t>(c.Messages.size()), marks.end()),
              c.Messages);
    // The folder's bookmark stands right before its first message and leads to the same page: with
    // "01-plain-ascii@2" first, it has to be "corpus@2".
    const std::string& first = c.Messages.front();
    EXPECT_EQ(marks[marks.size() - c.Messages.size() - 1], "corpus" + first.substr(first.find('@')));
  }
  // Only the outputs are left: the message files went with the merge.
  std::vector<std::string> left;
  // Work files of any case would show here. "notes.txt" stays because it is a source the test
  // itself wrote.
  for (const auto& entry : std::filesystem::directory_iterator(FFolder)) left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"contents.pdf", "destination there.pdf", "footer.pdf",
                                            "no message between.pdf", "notes.txt", "three messages.pdf"}));
}

TEST_F(MailTaskOtherTest, ZipStoresFilesFromElsewhereUnderTheirNames)
{
  QVX_NEED_TOOL(testing::HaveTool("/usr/bin/python3"), "python3");
  for (const char* folder : {"out", "out/sub", "far"}) std::filesystem::create_directory(PathOf(folder));
  for (const char* file : {"out/m.pdf", "out/sub/part.pdf", "far/other.pdf"}) std::ofstream(PathOf(file)) << file;
  // Remembered so the check below can show that packing with relative names leaves the process's
  // working directory as it was.
  const std::filesystem::path current = std::filesystem::current_path();
  TMailTaskOther task(FJob);
  // Further outputs of the message: one below the PDF's folder and one outside it.
  task.Destinations() = {Utf8ToString(PathOf("out/sub/part.pdf")), Utf8ToString(PathOf("far/other.pdf"))};
  task.ZipWithSourceMessage(Utf8ToString(PathOf("out/m.pdf")));
  // The PDF comes first. A file below its folder keeps its relative path, "sub/part.pdf", while
  // one from elsewhere has no such path and goes in under its bare name.
  EXPECT_EQ(ZipMembers(PathOf("out/m.zip")), "m.pdf\nsub/part.pdf\nother.pdf\n");
  EXPECT_EQ(std::filesystem::current_path(), current);
  // Packed files are removed, and the subfolder that became empty goes with them.
  EXPECT_FALSE(std::filesystem::exists(PathOf("out/sub")));
  EXPECT_FALSE(std::filesystem::exists(PathOf("far/other.pdf")));
}

TEST_F(CombinedRunTest, AttachmentsOfTheMessagesAreEmbeddedInTheCombinedPDF)
{
  QVX_NEED_TOOL(testing::HaveTool("/usr/bin/pdfdetach"), "poppler-utils");
  FJob.SetAttach(Bit(aotAttachPDF) | Bit(aotInfo));
  const std::string pdf = PathOf("all.pdf");
  ASSERT_TRUE(Run({kFixtures + u"samples/mail/attachments.eml", kFixtures + u"samples/mail/html.eml"}, pdf));
  testing::ExpectQpdfClean(pdf);
  const std::string list = RunTool("/usr/bin/pdfdetach -list " + Quoted(pdf) + " 2>&1").Output;
  // Both names come from the first of the two messages: its attachments have to survive the merge
  // into the combined document.
  EXPECT_NE(list.find("notes.txt"), std::string::npos) << list;
  EXPECT_NE(list.find("table.csv"), std::string::npos) << list;
}

TEST_F(MailTaskOtherTest, ExtraStyleSheetCarriesThePrintableWidth)
{
  TMailTaskOther task(FJob);
  String css;
  task.PageCSS(css);
  // The printable width is cut to whole pixels and then lowered by one: 718.6 would give 717.
  // FWidth in HeaderBlockTest uses the same formula and has to follow when it changes.
  const int width = static_cast<int>(FJob.Paper().RealWidth(puPixels)) - 1;
  EXPECT_NE(css.find(u"#image_table {\r\nwidth: " + IntToStr(width) + u";\r\n"), String::npos);
  // The sheet has to end with this rule.
  EXPECT_TRUE(css.ends_with(u"#rfcheaders_caption {\r\nwhite-space: nowrap;\r\n}"));
}

// The header block of a message page laid out as the PDF route lays it out:
// the page's own sheets, then the route's extra sheet, at the printable width.
class HeaderBlockTest : public MailTaskOtherTest {
protected:
  HeaderBlockTest()
  {
    // The doubled backslashes are C++ escapes: the name holds one backslash before each
    // parenthesis, as quoted in a mail header.
    FMsg->SenderValue = std::make_shared<testing::FakeRecipient>(u"Jan", u"jan@example.org", u"Jan \\(Kees\\)");
    FMsg->SubjectValue = u"Report";
    FMsg->HTMLBody = u"<p>Hello</p>";
  }

  // Builds the page from FMsg, parses it and computes its layout. Each call makes a new document,
  // so elements fetched earlier are gone, while boxes were copied out and stay valid. A non-empty
  // BodyStyle replaces the message body, and later calls without one keep that body.
  html::THtDocument& Layout(const String& BodyStyle = {})
  {
    if (!BodyStyle.empty()) FMsg->HTMLBody = u"<style>" + BodyStyle + u"</style><p>Hello <a href=x>link</a></p>";
    const std::string page = testing::BuildMessagePage(FJob, FMsg);
    EXPECT_FALSE(page.empty());
    // A canvas with fixed metrics makes the measured boxes independent of the fonts installed on
    // the machine.
    FDocument = std::make_unique<html::THtDocument>(&testing::TFixedMetricsCanvas::Class(), false);
    FDocument->Parse(Utf8ToString(page), html::heUTF16, 0);
    TMailTaskOther task(FJob);
    String css;
    task.PageCSS(css);
    // The extra sheet is added after the page's own, so at equal weight its rules win. Styles are
    // computed next and sizes last, because each step needs the result of the one before.
    FDocument->ParseStyles(css);
    FDocument->RecalcStyles();
    FDocument->CalcSize(FWidth, 1000);
    return *FDocument;
  }
  // Needs a call of Layout first; until then there is no document to search.
  html::TElement& ById(const char16_t* Id) { return testing::ElementById(*FDocument, Id); }
  // The border box of the element in document coordinates.
  html::TRectF Box(const char16_t* Id) { return ById(Id).GetBoundingClientRect(); }

  std::shared_ptr<testing::PageMessage> FMsg = std::make_shared<testing::PageMessage>();
  std::unique_ptr<html::THtDocument> FDocument;
  // Initialised from FJob, which belongs to the base class and is therefore already built.
  const int FWidth = static_cast<int>(FJob.Paper().RealWidth(puPixels)) - 1;
};

TEST_F(HeaderBlockTest, TheShadedRowsStayInsideTheFrame)
{
  Layout();
  const html::TRectF frame = Box(u"msg_header");
  const html::TRectF table = Box(u"header_table");
  // Rules out a frame without width, for which the comparisons below would say little.
  ASSERT_GT(frame.Right, frame.Left);
  EXPECT_LE(frame.Right, FWidth);
  // Inside the frame's border and padding, as wide as the room it leaves.
  EXPECT_LT(table.Right, frame.Right);
  EXPECT_GT(table.Left, frame.Left);
  // Compares the gaps on both sides: a frame from 0 to 700 and a table from 10 to 690 give -10 and
  // -10. Half a pixel is allowed for rounding.
  EXPECT_NEAR(table.Right - frame.Right, frame.Left - table.Left, 0.5);
}

TEST_F(HeaderBlockTest, EveryAddressRowDropsTheQuotingBackslashes)
{
  const std::string page = testing::BuildMessagePage(FJob, FMsg);
  // The parentheses appear as character references once the backslashes before them are dropped.
  EXPECT_NE(page.find(">Jan &#40;Kees&#41;</a>"), std::string::npos) << page;
  // Searches the whole page, so no other address row may keep a backslash either.
  EXPECT_EQ(page.find("\\"), std::string::npos);
}

TEST_F(HeaderBlockTest, TheMessagesRulesDoNotRestyleTheHeader)
{
  Layout();
  // The boxes are taken by value from a layout without extra rules, and they still hold after
  // Layout has replaced the document.
  const html::TRectF caption = Box(u"from_caption"), text = Box(u"from_text");
  // Looks the element up at each call, so it answers for the current layout and not for the first
  // one.
  const auto bold = [&] { return ById(u"header_link").Style()->CalculatedTextStyle.Has(html::hfsBold); };
  EXPECT_FALSE(bold());
  for (const char16_t* rule : {u"td{width:415px}", u"a{font-weight:bold}", u"td{width:415px} a{font-weight:bold}"}) {
    SCOPED_TRACE(StringToUtf8(rule));
    // The body now also holds a link, so the rule for "a" has something of the message's own to
    // act on while the header's link has to stay as it was.
    Layout(rule);
    // Exact equality is possible since both layouts use the same fixed metrics and the same width.
    EXPECT_EQ(Box(u"from_caption"), caption);
    EXPECT_EQ(Box(u"from_text"), text);
    EXPECT_FALSE(bold());
  }
}

}  // namespace
}  // namespace qvx
