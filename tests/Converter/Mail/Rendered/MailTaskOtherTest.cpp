// Messages converted to PDF through the page composer, the mail route and
// the post-processing of the rendered-output mail task.
#include "Converter/Mail/Rendered/MailTaskOther.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "Converter/Core/ConvMan.h"
#include "Converter/Mail/MailProp.h"
#include "Converter/Mail/MailUnits.h"
#include "Converter/Mail/dmMail.h"
#include "support/FakeMail.h"
#include "support/QpdfCheck.h"
#include "support/ToolRun.h"

namespace qvx {
namespace {

using testing::Quoted;
using testing::RunTool;

// Ends with a slash, so relative fixture names are appended directly.
const String kFixtures = Utf8ToString(QVX_FIXTURES "/");

// Returns whole seconds, or -1 when the file is missing, which matches none of the expected dates
// and so shows up as a failed comparison.
std::int64_t ModifiedSeconds(const std::string& Path)
{
  struct stat st {};
  return ::stat(Path.c_str(), &st) == 0 ? st.st_mtim.tv_sec : -1;
}

// Holds one PDF job for a test, and its log handler gathers warnings and errors. Convert adds a
// message to that job's list and runs a new TMailTaskOther on it, so several conversions in one
// test share the settings and the growing list.
class MailTaskOtherTest : public testing::TTempFolderTest {
protected:
  MailTaskOtherTest()
  {
    InitMailUnits();
    FJob.SetConvertType(mctPDF);
    // The output name is the one handed to Convert; only placeholders inside it, such as [last
    // page], are still replaced.
    FJob.UseFileNameTemplate = false;
    FJob.OnLog = [this](TCustomProperties&, TLogInfo Info, const String&, const String& Msg) {
      if (Info == liError || Info == liWarning) FProblems.push_back(StringToUtf8(Msg));
    };
  }

  // Converts the message file (a fixture) into the temporary folder.
  std::string Convert(const String& Source, const char* Name)
  {
    TFileList& list = FJob.List();
    list.Add(Source);
    // The entry just added is the last one: the fourth call in a test works on index 3.
    const int index = list.Count() - 1;
    // Called before the conversion, for the same list and index that the task receives below.
    TMailProjectData::GetCustomInfo({&list, index}, Source);
    TMailTaskOther task(FJob);
    const std::string dest = PathOf(Name);
    // EXPECT, so the path is returned after a failure too and the caller's checks still run.
    EXPECT_EQ(task.DoConvert(Source, Utf8ToString(dest), TCustomInfoRef{&list, index}), crOK);
    // This is the requested path; with a placeholder in the name, the file written has another
    // one.
    return dest;
  }

  TMailProperties FJob;
  std::vector<std::string> FProblems;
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
      {"samples/mail/attachments.eml", {"Two attachments", "Ada Lovelace", "notes.txt"}, 1714987800},
      {"mail/corpus/01-plain-ascii.eml", {"Plain", "Ann Example"}, 1717406100},
      {"mail/corpus/07-subject-koi8r.eml", {"Привет", "Ann Example"}, 1717406100},
  };
  // Gives the files separate names, m1.pdf to m4.pdf, so no conversion meets the output of an
  // earlier one.
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Fixture);
    const std::string name = "m" + std::to_string(++n) + ".pdf";
    const std::string pdf = Convert(kFixtures + Utf8ToString(c.Fixture), name.c_str());
    testing::ExpectQpdfClean(pdf);
    // UTF-8 is requested because the expected texts include Cyrillic letters. Error output is
    // merged in, so a failing tool explains itself in the test's message.
    const std::string text = RunTool("/usr/bin/pdftotext -enc UTF-8 " + Quoted(pdf) + " - 2>&1").Output;
    for (const std::string& expected : c.Texts)
      EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    const std::string info = RunTool("/usr/bin/pdfinfo " + Quoted(pdf) + " 2>&1").Output;
    EXPECT_NE(info.find("Creator:         Vantrel"), std::string::npos) << info;
    EXPECT_NE(info.find("Producer:        Vantrel"), std::string::npos) << info;
    // The PDF takes over the date of its message as modification time, so it is not the time of
    // the conversion.
    EXPECT_EQ(ModifiedSeconds(pdf), c.Date);
  }
  // front() is evaluated only when the check fails, and then the vector has an element.
  EXPECT_TRUE(FProblems.empty()) << FProblems.front();
}

TEST_F(MailTaskOtherTest, PagesAreStampedAndNamedAfterRendering)
{
  QVX_NEED_TOOL(testing::HaveTool("/usr/bin/pdftotext"), "pdftotext");
  TCommentBlock& footer = FJob.Title().Footer().EnsureBlock(cpCenter);
  footer.Text = u"Page [page] of [pages]";
  // The page count is known only after rendering, so the final name is made then: one page turns
  // "plain [last page].pdf" into "plain 1.pdf".
  const std::string pdf = Convert(kFixtures + u"mail/corpus/01-plain-ascii.eml", "plain [last page].pdf");
  // The returned path still contains the placeholder, and no file may be left under it.
  EXPECT_FALSE(FileExists(Utf8ToString(pdf)));
  EXPECT_TRUE(FileExists(Utf8ToString(PathOf("plain 1.pdf"))));
  const std::string text = RunTool("/usr/bin/pdftotext " + Quoted(PathOf("plain 1.pdf")) + " - 2>&1").Output;
  EXPECT_NE(text.find("Page 1 of 1"), std::string::npos) << text;
}

TEST_F(MailTaskOtherTest, PictureAddressesNameOnlyPicturesOfTheList)
{
  auto msg = std::make_shared<testing::FakeMessage>();
  msg->SubjectValue = u"Pictures";
  msg->HTMLBody = u"<p>x</p>";
  // The task has converted nothing, so it holds no pictures. The addresses below cover a first
  // index, one too large, a negative one, a number followed by a letter, no number and a name
  // without the attach scheme; each must give null and not fail.
  TMailTaskOther task(FJob);
  // Without pictures every address answers none.
  for (const char* src : {"attach://0", "attach://99", "attach://-1", "attach://1x", "attach://", "a.png"})
    EXPECT_EQ(task.PageImage(Utf8ToString(src)), nullptr) << src;
}

TEST_F(MailTaskOtherTest, ExtraStyleSheetCarriesThePrintableWidth)
{
  TMailTaskOther task(FJob);
  String css;
  task.PageCSS(css);
  // The fraction is cut off before 1 is taken away: a printable width of 700.6 pixels gives 699.
  // The task's style sheet has to round the same way.
  const int width = static_cast<int>(FJob.Paper().RealWidth(puPixels)) - 1;
  EXPECT_NE(css.find(u"width: " + IntToStr(width) + u";\r\n"), String::npos);
  // Together with the next check this fixes the first and the last rule, so rules added at either
  // end make the test fail.
  EXPECT_TRUE(css.starts_with(u"#header_table,\r\n#image_table {\r\n"));
  EXPECT_TRUE(css.ends_with(u"#rfcheaders_caption {\r\nwhite-space: nowrap;\r\n}"));
}

}  // namespace
}  // namespace qvx
