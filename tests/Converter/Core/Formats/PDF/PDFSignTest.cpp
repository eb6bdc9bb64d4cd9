#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string_view>

#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "Converter/Core/Formats/PDF/PDFFileUtils.h"
#include "Converter/Core/Formats/PDF/PDFSecurity.h"
#include "Converter/Core/Formats/PDF/PDFSignature.h"
#include "Converter/Core/Formats/PDF/xPDF.h"
#include "FolderFiles.h"
#include "support/PdfFixtures.h"
#include "support/QpdfCheck.h"
#include "support/ToolRun.h"

namespace qvx {
namespace {

namespace fs = std::filesystem;
using testing::MakePdf;
using testing::NamesIn;
using testing::ReadAll;
using testing::Quoted;
using testing::RunTool;
using testing::TextPages;

// Not ASCII, so that the password's encoding counts.
constexpr char kPassword[] = "pässwörd€-7";

// What a reader finds in the file's first signature field.
struct TSignatureSeen {
  std::string FieldName, Reason, Location, Contact;
  bool HasReason = false, HasLocation = false, HasContact = false;
  std::vector<long long> ByteRange;
  int Pages = 0;
  bool Encrypted = false;
};

TSignatureSeen ReadSignature(const std::string& path, const std::string& password)
{
  TSignatureSeen seen;
  QPDF pdf;
  pdf.processFile(path.c_str(), password.c_str());
  seen.Pages = static_cast<int>(QPDFPageDocumentHelper(pdf).getAllPages().size());
  seen.Encrypted = pdf.isEncrypted();
  QPDFObjectHandle fields = pdf.getRoot().getKey("/AcroForm").getKey("/Fields");
  if (!fields.isArray() || fields.getArrayNItems() < 1) return seen;
  QPDFObjectHandle field = fields.getArrayItem(0);
  seen.FieldName = field.getKey("/T").getUTF8Value();
  QPDFObjectHandle sig = field.getKey("/V");
  const auto text = [&](const char* key, std::string& value, bool& has) {
    has = sig.hasKey(key);
    if (has) value = sig.getKey(key).getUTF8Value();
  };
  text("/Reason", seen.Reason, seen.HasReason);
  text("/Location", seen.Location, seen.HasLocation);
  text("/ContactInfo", seen.Contact, seen.HasContact);
  for (QPDFObjectHandle& item : sig.getKey("/ByteRange").getArrayAsVector()) seen.ByteRange.push_back(item.getIntValue());
  return seen;
}

// Every text string in the file, decoded, one to a line.
std::string TextsOf(const std::string& path)
{
  QPDF pdf;
  pdf.processFile(path.c_str());
  std::string texts;
  const std::function<void(QPDFObjectHandle)> walk = [&](QPDFObjectHandle object) {
    if (object.isString()) texts += object.getUTF8Value() + "\n";
    if (object.isStream()) object = object.getDict();
    if (object.isArray())
      for (QPDFObjectHandle& item : object.getArrayAsVector()) walk(item);
    if (object.isDictionary())
      for (const std::string& key : object.getKeys()) {
        QPDFObjectHandle item = object.getKey(key);
        if (!item.isIndirect()) walk(item);
      }
  };
  for (QPDFObjectHandle& object : pdf.getAllObjects()) walk(object);
  return texts;
}

// The signed ranges are the whole file but for the /Contents string, which
// holds hex digits only.
void ExpectRangesCoverAllButTheContents(const std::string& file, const std::vector<long long>& range)
{
  ASSERT_EQ(range.size(), 4u);
  EXPECT_EQ(range[0], 0);
  ASSERT_LT(range[1], range[2]);
  EXPECT_EQ(range[2] + range[3], static_cast<long long>(file.size()));
  const std::string_view contents = std::string_view(file).substr(range[1], range[2] - range[1]);
  EXPECT_EQ(contents.front(), '<');
  EXPECT_EQ(contents.back(), '>');
  EXPECT_TRUE(std::all_of(contents.begin() + 1, contents.end() - 1,
                          [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }));
}

class PDFSignTest : public testing::TTempFolderTest {
protected:
  // One certificate for the suite, made by the fixture script with openssl.
  static void SetUpTestSuite()
  {
    if (!testing::HaveTool("/usr/bin/openssl")) return;
    FCertificates = new testing::TempFolder;
    setenv("QVX_PFX_PASSWORD", kPassword, 1);
    const auto made = RunTool("sh " + Quoted(testing::FixturePath("pdf/make_sign_certificate.sh")) + " " +
                              Quoted(StringToUtf8(FCertificates->Path())) + " 2>&1");
    unsetenv("QVX_PFX_PASSWORD");
    ASSERT_EQ(made.ExitCode, 0) << made.Output;
  }
  static void TearDownTestSuite()
  {
    delete FCertificates;
    FCertificates = nullptr;
  }
  void SetUp() override
  {
    QVX_NEED_TOOL(FCertificates && testing::HaveTool("/usr/bin/pdfsig"), "openssl and pdfsig (poppler-utils)");
  }

  static String Certificate() { return *FCertificates / u"signer.p12"; }
  static String Password() { return Utf8ToString(kPassword); }
  String Path(const char* name) const { return Utf8ToString(PathOf(name)); }

  // pdfsig's report; the certificate is self-signed, so its trust is not asked.
  std::string PdfSig(const std::string& path, const std::string& ownerPassword = "") const
  {
    const std::string password = ownerPassword.empty() ? "" : " -opw " + Quoted(ownerPassword);
    return RunTool("/usr/bin/pdfsig -nocert" + password + " " + Quoted(path) + " 2>&1").Output;
  }

  void ExpectValid(const std::string& path, const std::string& ownerPassword = "") const
  {
    const std::string report = PdfSig(path, ownerPassword);
    EXPECT_NE(report.find("Signature Validation: Signature is Valid."), std::string::npos) << report;
    EXPECT_NE(report.find("Total document signed"), std::string::npos) << report;
    EXPECT_NE(report.find("Signature Type: adbe.pkcs7.detached"), std::string::npos) << report;
    EXPECT_NE(report.find("Signer Certificate Common Name: Nestwick Test Signer"), std::string::npos) << report;
  }

  static inline testing::TempFolder* FCertificates = nullptr;
};

TEST_F(PDFSignTest, SignedFilesVerifyWithTheirTexts)
{
  MakePdf(PathOf("plain.pdf"), TextPages("A", 2));
  {
    // The writer of our own PDF 1.5 files puts objects into object streams.
    QPDF pdf;
    pdf.processFile(PathOf("plain.pdf").c_str());
    const std::string streams = PathOf("streams.pdf");  // the writer keeps the pointer
    QPDFWriter writer(pdf, streams.c_str());
    writer.setObjectStreamMode(qpdf_o_generate);
    writer.write();
  }
  TxPDF toolkit;
  ASSERT_EQ(toolkit.EncryptFile(Path("plain.pdf"), Path("encrypted.pdf"), u"owner", u"user", 2, pdfPermPrint), 1);
  ASSERT_EQ(toolkit.LinearizeFile(Path("plain.pdf"), u"", Path("linearized.pdf")), 1);

  struct TCase {
    const char* Input;
    const char16_t* OpenPassword;
    const char16_t* FieldName;
    const char16_t* Reason;
    const char16_t* Location;
    const char16_t* Contact;
    const char* ExpectedField;
  };
  const TCase cases[] = {
      {"plain.pdf", u"", u"", u"Approved “é”", u"Zürich", u"ann@example.org", "Nestwick Viewer"},
      {"streams.pdf", u"", u"Approval", u"Checked", u"Bern", u"", "Approval"},
      {"encrypted.pdf", u"owner", u"", u"Sealed", u"Basel", u"bob@example.org", "Nestwick Viewer"},
      {"linearized.pdf", u"", u"", u"", u"", u"", "Nestwick Viewer"},
      // Texts that look like the values filled in after writing stay texts.
      {"plain.pdf", u"", u"", u"/Contents <00> (", u"/ByteRange [0 1 2 3] \\", u") /Contents <", "Nestwick Viewer"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Input) + " " + StringToUtf8(c.Reason));
    const std::string out = PathOf("signed.pdf");
    ASSERT_EQ(SignPDFFile(Path(c.Input), c.OpenPassword, c.FieldName, Utf8ToString(out), Certificate(), Password(),
                          c.Reason, c.Location, c.Contact),
              1);
    const bool encrypted = std::u16string_view(c.OpenPassword) == u"owner";
    ExpectValid(out, encrypted ? "owner" : "");
    testing::ExpectQpdfClean(out, StringToUtf8(c.OpenPassword));
    const TSignatureSeen seen = ReadSignature(out, StringToUtf8(c.OpenPassword));
    EXPECT_EQ(seen.FieldName, c.ExpectedField);
    EXPECT_EQ(seen.Reason, StringToUtf8(c.Reason));
    EXPECT_EQ(seen.Location, StringToUtf8(c.Location));
    EXPECT_EQ(seen.Contact, StringToUtf8(c.Contact));
    // Empty texts are left out.
    EXPECT_EQ(seen.HasReason, *c.Reason != 0);
    EXPECT_EQ(seen.HasContact, *c.Contact != 0);
    EXPECT_EQ(seen.Pages, 2);
    EXPECT_EQ(seen.Encrypted, encrypted);
    ExpectRangesCoverAllButTheContents(ReadAll(out), seen.ByteRange);
    const auto linearization = RunTool("/usr/bin/qpdf --check-linearization " + Quoted(out) + " 2>&1");
    EXPECT_EQ(linearization.Output.find("no linearization errors") != std::string::npos,
              std::string_view(c.Input) == "linearized.pdf")
        << linearization.Output;
  }
}

TEST_F(PDFSignTest, OutputEqualToInputReplacesTheInput)
{
  MakePdf(PathOf("doc.pdf"), TextPages("A", 1));
  fs::permissions(PathOf("doc.pdf"), fs::perms(0640));
  ASSERT_EQ(SignPDFFile(Path("doc.pdf"), u"", u"", Path("doc.pdf"), Certificate(), Password(), u"R", u"L", u"C"), 1);
  ExpectValid(PathOf("doc.pdf"));
  EXPECT_EQ(NamesIn(FFolder), std::vector<std::string>{"doc.pdf"});
  EXPECT_EQ(fs::status(PathOf("doc.pdf")).permissions(), fs::perms(0640));
}

// A file on another file system than the temporary folder is signed in place
// too: the signed copy is made beside it, never moved across file systems.
TEST_F(PDFSignTest, InPlaceSigningWorksOnAnotherFileSystem)
{
  struct stat shm {}, temp {};
  if (stat("/dev/shm", &shm) != 0 || stat(StringToUtf8(GetTempFolder()).c_str(), &temp) != 0 ||
      shm.st_dev == temp.st_dev)
    GTEST_SKIP() << "no second file system at /dev/shm";
  std::string folder = "/dev/shm/qvx-sign-XXXXXX";
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  const std::string doc = folder + "/doc.pdf";
  MakePdf(doc, TextPages("A", 1));
  int result = 0;
  EXPECT_NO_THROW(result = SignPDFFile(Utf8ToString(doc), u"", u"", Utf8ToString(doc), Certificate(), Password(),
                                       u"R", u"L", u""));
  EXPECT_EQ(result, 1);
  ExpectValid(doc);
  EXPECT_EQ(NamesIn(folder), std::vector<std::string>{"doc.pdf"});
  fs::remove_all(folder);
}

TEST_F(PDFSignTest, FailuresLeaveTheInputAsItWas)
{
  MakePdf(PathOf("doc.pdf"), TextPages("A", 1));
  TxPDF toolkit;
  ASSERT_EQ(toolkit.EncryptFile(Path("doc.pdf"), Path("locked.pdf"), u"owner", u"user", 2, pdfPermAll), 1);
  std::ofstream(PathOf("garbage.p12")) << "not a certificate";
  // A certificate file larger than any PKCS#12 file is refused unread.
  std::ofstream(PathOf("huge.p12")) << std::string((1 << 20) + 1, '0');
  struct TCase {
    const char* Input;
    const char16_t* OpenPassword;
    String CertificateFile;
    String CertificatePassword;
    const char16_t* Error;
  };
  const TCase cases[] = {
      {"doc.pdf", u"", Certificate(), u"wrong", u"Invalid password"},
      {"doc.pdf", u"", Certificate(), u"", u"Invalid password"},
      {"doc.pdf", u"", Path("missing.p12"), Password(), u"File not found"},
      {"doc.pdf", u"", Path("garbage.p12"), Password(), u"Could not open input file"},
      {"doc.pdf", u"", Path("huge.p12"), Password(), u"Could not open input file"},
      {"locked.pdf", u"wrong", Certificate(), Password(), u"Invalid password"},
  };
  const std::vector<std::string> names = NamesIn(FFolder);
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Input) + " " + StringToUtf8(c.CertificateFile) + " " + StringToUtf8(c.Error));
    const std::string before = ReadAll(PathOf(c.Input));
    EXPECT_EQ(SignPDFFile(Path(c.Input), c.OpenPassword, u"", Path(c.Input), c.CertificateFile, c.CertificatePassword,
                          u"R", u"L", u"C"),
              0);
    EXPECT_EQ(ReadAll(PathOf(c.Input)), before);
    EXPECT_EQ(toolkit.SignFile(Path(c.Input), c.OpenPassword, u"F", Path("out.pdf"), c.CertificateFile,
                               c.CertificatePassword, u"R", u"L", u"C"),
              0);
    EXPECT_EQ(toolkit.LastErrorStr(), c.Error);
    EXPECT_EQ(NamesIn(FFolder), names) << "no output and no temporary file";
  }
}

TEST_F(PDFSignTest, CertificatePasswordIsNeverShown)
{
  MakePdf(PathOf("doc.pdf"), TextPages("A", 1));
  const std::string wrong = std::string(kPassword) + "x";
  TxPDF toolkit;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const int signedOk = toolkit.SignFile(Path("doc.pdf"), u"", u"F", Path("ok.pdf"), Certificate(), Password(), u"R",
                                        u"L", u"C");
  const String afterSuccess = toolkit.LastErrorStr();
  const int signedWrong = toolkit.SignFile(Path("doc.pdf"), u"", u"F", Path("no.pdf"), Certificate(),
                                           Utf8ToString(wrong), u"R", u"L", u"C");
  const String afterFailure = toolkit.LastErrorStr();
  const int inPlace = SignPDFFile(Path("doc.pdf"), u"", u"", Path("doc.pdf"), Certificate(), Password(), u"", u"", u"");
  const std::string shown = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(signedOk, 1);
  ASSERT_EQ(signedWrong, 0);
  ASSERT_EQ(inPlace, 1);
  // Neither password, in UTF-8 or in the UTF-16 of PDF text strings.
  for (const std::string& secret : {std::string(kPassword), wrong}) {
    std::string utf16;
    for (const char16_t c : Utf8ToString(secret)) {
      utf16 += static_cast<char>(c >> 8);
      utf16 += static_cast<char>(c & 0xFF);
    }
    EXPECT_EQ(shown.find(secret), std::string::npos) << shown;
    EXPECT_EQ(StringToUtf8(afterSuccess + afterFailure).find(secret), std::string::npos);
    for (const std::string& name : NamesIn(FFolder)) {
      const std::string bytes = ReadAll(PathOf(name.c_str()));
      EXPECT_EQ(bytes.find(secret), std::string::npos) << name;
      EXPECT_EQ(bytes.find(utf16), std::string::npos) << name;
      EXPECT_EQ(TextsOf(PathOf(name.c_str())).find(secret), std::string::npos) << name;
    }
  }
}

// The values are found in the written dictionary whatever the texts before
// them hold; a shape the writer does not make is refused.
TEST(PDFSignatureSpans, FoundOnlyInTheDictionaryItself)
{
  struct TCase {
    const char* Name;
    std::string_view File;
    bool Found;
    std::string_view ByteRange;
    std::string_view Contents;
  };
  const TCase cases[] = {
      {"plain", "5 0 obj\n<< /ByteRange [0 1 2 3] /Contents <00AB> /Type /Sig >>\nendobj", true, "[0 1 2 3]",
       "<00AB>"},
      {"look-alike text before",
       "5 0 obj\n<< /ByteRange [ 0 9 9 9 ] /ContactInfo (x /Contents <11> \\) (y) /ByteRange [7]) "
       "/Contents <0000> /Reason (/Contents <22>) >>",
       true, "[ 0 9 9 9 ]", "<0000>"},
      {"no contents", "5 0 obj << /ByteRange [0 1 2 3] /Type /Sig >>", false, "", ""},
      {"no byte range", "5 0 obj << /Contents <00> >>", false, "", ""},
      {"unterminated text", "5 0 obj << /ByteRange [0 1 2 3] /Reason (abc /Contents <00> >>", false, "", ""},
      {"escape at the end", "5 0 obj << /ByteRange [0 1 2 3] /Reason (abc\\", false, "", ""},
      {"unterminated array", "5 0 obj << /ByteRange [0 1 2 3", false, "", ""},
      {"unterminated string", "5 0 obj << /Contents <00", false, "", ""},
      {"no end", "5 0 obj << /ByteRange [0 1 2 3] /Contents <00>", false, "", ""},
      {"nested dictionary", "5 0 obj << /Prop << /A 1 >> /ByteRange [0 1 2 3] /Contents <00> >>", false, "", ""},
      {"reference value", "5 0 obj << /Reason 7 0 R /ByteRange [0 1 2 3] /Contents <00> >>", false, "", ""},
      {"not an object", "5 0 R << /ByteRange [0 1 2 3] /Contents <00> >>", false, "", ""},
      {"empty", "", false, "", ""},
  };
  for (const TCase& c : cases) {
    TSignatureSpans spans;
    ASSERT_EQ(FindSignatureSpans(c.File, 0, spans), c.Found) << c.Name;
    if (!c.Found) continue;
    EXPECT_EQ(c.File.substr(spans.ByteRangeBegin, spans.ByteRangeEnd - spans.ByteRangeBegin), c.ByteRange) << c.Name;
    EXPECT_EQ(c.File.substr(spans.ContentsBegin, spans.ContentsEnd - spans.ContentsBegin), c.Contents) << c.Name;
  }
  TSignatureSpans spans;
  EXPECT_FALSE(FindSignatureSpans(cases[0].File, cases[0].File.size() + 10, spans)) << "offset past the end";
}

}  // namespace
}  // namespace qvx
