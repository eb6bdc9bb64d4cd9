// The PDF file options' operations on files: information, encryption,
// linearization and the initial view.
#include <gtest/gtest.h>

#include "Common/xException.h"
#include "Common/xUnicode.h"
#include "Converter/Core/Formats/PDF/xPDF.h"
#include "Converter/Core/Formats/cmPDFProp.h"
#include "support/PdfFixtures.h"
#include "support/QpdfCheck.h"
#include "support/ToolRun.h"

namespace qvx {
namespace {

using testing::MakePdf;
using testing::Quoted;
using testing::RunTool;
using testing::TextPages;

// Exercises the options object on real files: the fixture writes a three-page a.pdf before each
// test, the test sets values on FOptions and applies them to that file, and pdfinfo, qpdf or a
// TxPDF then reads the result. The operations change a.pdf in place, so each step within a test
// starts from what the step before it left on disk. Many checks search the tools' printed text and
// so depend on its exact wording and column spacing.
class PDFFileOptionsTest : public testing::TTempFolderTest {
protected:
  PDFFileOptionsTest() { MakePdf(PathOf("a.pdf"), TextPages("A", 3)); }

  String File() const { return Utf8ToString(PathOf("a.pdf")); }
  std::string Tool(const std::string& command) const
  {
    // Error output is merged into Output, so a tool's complaint shows up in the searched text and
    // in the failure message.
    return RunTool(command + " " + Quoted(PathOf("a.pdf")) + " 2>&1").Output;
  }
  std::string Objects() const { return Tool("/usr/bin/qpdf --json=2 --json-key=qpdf"); }

  TPDFFileProperties FOptions{nullptr};
};

TEST_F(PDFFileOptionsTest, InformationWritesTheProgramForAnEmptyCreatorOrProducer)
{
  QVX_NEED_TOOL(testing::HaveTool("/usr/bin/pdfinfo"), "pdfinfo");
  FOptions.Info().Title = u"Café";
  FOptions.Info().Author = u"Ann";
  // Empty fields must not be written as blanks: pdfinfo has to show Vantrel for both of them
  // below.
  FOptions.Info().Creator.clear();
  FOptions.Info().Producer.clear();
  TxPDF pdf;
  ASSERT_EQ(pdf.LoadFromFile(File(), u""), 1);
  FOptions.SetInfo(pdf);
  ASSERT_EQ(pdf.SaveToFile(File()), 1);
  const std::string info = Tool("/usr/bin/pdfinfo");
  for (const char* line :
       {"Title:           Café", "Author:          Ann", "Creator:         Vantrel", "Producer:        Vantrel"})
    EXPECT_NE(info.find(line), std::string::npos) << line << "\n" << info;

  FOptions.Info().Subject = u"Direct";
  // The second half goes through a direct-access handle: the new Subject is appended to the file,
  // and the handle is closed before pdfinfo reads it.
  const int handle = pdf.DAOpenFile(File(), u"");
  ASSERT_GT(handle, 0);
  FOptions.DASetInfo(pdf, handle);
  ASSERT_EQ(pdf.DAAppendFile(handle), 1);
  pdf.DACloseFile(handle);
  EXPECT_NE(Tool("/usr/bin/pdfinfo").find("Subject:         Direct"), std::string::npos);

  // A handle opened read-only must be refused with an assertion instead of the change being
  // dropped silently.
  const int readOnly = pdf.DAOpenFileReadOnly(File(), u"");
  EXPECT_THROW(FOptions.DASetInfo(pdf, readOnly), EAssertionFailed);
}

TEST_F(PDFFileOptionsTest, OwnerPasswordAloneAlsoGuardsOpening)
{
  FOptions.Encrypt().SetOwnerPassword(u"secret");
  FOptions.Encrypt().Strength = es256AES;
  FOptions.EncryptFile(File());
  // With --requires-password qpdf exits with 0 when the file can't be opened without a password.
  // Only the owner password was set, so 0 shows that opening is guarded as well.
  EXPECT_EQ(RunTool("/usr/bin/qpdf --requires-password " + Quoted(PathOf("a.pdf"))).ExitCode, 0);
  const std::string shown = Tool("/usr/bin/qpdf --password=secret --show-encryption");
  EXPECT_NE(shown.find("R = 6"), std::string::npos) << shown;
  EXPECT_NE(shown.find("print low resolution: not allowed"), std::string::npos) << shown;
  TxPDF reader;
  EXPECT_EQ(reader.LoadFromFile(File(), u"secret"), 1);
}

TEST_F(PDFFileOptionsTest, WithoutOwnerPasswordNothingIsEncrypted)
{
  FOptions.Encrypt().SetUserPassword(u"user");
  FOptions.EncryptFile(File());
  // A non-zero code means no password is needed to open the file, so the user password alone had
  // no effect.
  EXPECT_NE(RunTool("/usr/bin/qpdf --requires-password " + Quoted(PathOf("a.pdf"))).ExitCode, 0);
}

TEST_F(PDFFileOptionsTest, FixProducerEncryptsWithAes128AndTheUserPermissions)
{
  FOptions.Encrypt().SetOwnerPassword(u"owner");
  FOptions.Encrypt().SetUserPassword(u"user");
  FOptions.Encrypt().UserPermissions = eupPrint;
  FOptions.Info().Title = u"Fixed";
  // No Strength is set here, yet the file must come out as AESv2, which is AES with a 128-bit key.
  // Of the permissions checked below, eupPrint grants printing and leaves extraction refused.
  FOptions.FixProducer(File(), &FOptions.Info());
  const std::string shown = Tool("/usr/bin/qpdf --password=user --show-encryption");
  EXPECT_NE(shown.find("stream encryption method: AESv2"), std::string::npos) << shown;
  EXPECT_NE(shown.find("print low resolution: allowed"), std::string::npos) << shown;
  EXPECT_NE(shown.find("extract for any purpose: not allowed"), std::string::npos) << shown;
  EXPECT_NE(Tool("/usr/bin/pdfinfo -upw user").find("Title:           Fixed"), std::string::npos);
}

TEST_F(PDFFileOptionsTest, FixProducerWithoutPasswordsWritesTheInformationOnly)
{
  FOptions.Info().Title = u"Only info";
  FOptions.FixProducer(File(), &FOptions.Info());
  EXPECT_NE(RunTool("/usr/bin/qpdf --requires-password " + Quoted(PathOf("a.pdf"))).ExitCode, 0);
  EXPECT_NE(Tool("/usr/bin/pdfinfo").find("Title:           Only info"), std::string::npos);
}

TEST_F(PDFFileOptionsTest, LinearizeOnlyWhenAskedAndAlsoEncrypted)
{
  // Without poLinearized the call must return false, and qpdf must still find an ordinary file.
  EXPECT_FALSE(FOptions.Linearize(File()));
  EXPECT_NE(Tool("/usr/bin/qpdf --check-linearization").find("not linearized"), std::string::npos);
  FOptions.Options |= poLinearized;
  FOptions.Encrypt().SetOwnerPassword(u"owner");
  // Encryption comes first, so Linearize is handed an encrypted file and its result must still
  // open with the owner password.
  FOptions.EncryptFile(File());
  EXPECT_TRUE(FOptions.Linearize(File()));
  const auto checked = RunTool("/usr/bin/qpdf --password=owner --check-linearization " + Quoted(PathOf("a.pdf")));
  EXPECT_EQ(checked.ExitCode, 0) << checked.Output;
  EXPECT_NE(checked.Output.find("no linearization errors"), std::string::npos) << checked.Output;
  testing::ExpectQpdfClean(PathOf("a.pdf"), "owner");
}

TEST_F(PDFFileOptionsTest, ViewReachesTheCatalog)
{
  struct TCase {
    TPDFPageLayout Layout;
    TPDFPageMode Mode;
    TPDFZoomMode Zoom;
    const char* Expected[3];
  };
  for (const TCase& c :
       {TCase{plTwoColumnsOddLeft, ppmShowOutlines, pzmFitWidth, {"/TwoColumnLeft", "/UseOutlines", "/FitH"}},
        TCase{plSinglePage, ppmShowAttachments, pzmDefault, {"/SinglePage", "/UseAttachments", "/SinglePage"}}}) {
    // The file is built anew for each case, so names written by the case before can't satisfy the
    // search.
    MakePdf(PathOf("a.pdf"), TextPages("A", 2));
    FOptions.View().PageLayout = c.Layout;
    FOptions.View().PageMode = c.Mode;
    FOptions.View().PageZoom = c.Zoom;
    FOptions.View().UpdateDocument(File());
    testing::ExpectQpdfClean(PathOf("a.pdf"));
    const std::string objects = Objects();
    for (const char* expected : c.Expected) EXPECT_NE(objects.find(expected), std::string::npos) << expected;
    // An /OpenAction has to exist for pzmFitWidth and be absent for pzmDefault. The default case
    // has no zoom name to look for, which is why its list repeats /SinglePage.
    EXPECT_EQ(objects.find("/OpenAction") != std::string::npos, c.Zoom != pzmDefault);
  }
}

}  // namespace
}  // namespace qvx
