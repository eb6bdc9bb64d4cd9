/*
 * Checks what the mail readers report about damaged files. Each test writes a file with one chosen
 * defect, reads it through a TFileMailMsgRequest and compares the diagnostics: source, offset and
 * text. Asking the request for IMailMessage is what starts the reading, so the diagnostics are
 * fetched after that. Damage that leaves part of a message readable gives the message and an
 * entry; a file that cannot be read at all raises EInvalidMailFormat.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "Common/xByteOrder.h"
#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "Converter/Mail/FileMailMsg.h"
#include "Converter/Mail/OutlookContact.h"
#include "Converter/Mail/OutlookMessage.h"
#include "Converter/Mail/TNEFFileMsg.h"
#include "Converter/Mail/msg/MapiTags.h"
#include "Converter/Mail/msg/smMSGWriter.h"
#include "storage/CDFContainer.h"
#include "support/CDFEdit.h"
#include "support/MSGFixture.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"

namespace qvx {
namespace {

using testing::Put;

// Reads files through the request with the real MSG and TNEF readers.
class ReadDiagnostics : public ::testing::Test {
protected:
  // The readers are registered in the shared TFileMailExt instance, so they outlive a test unless
  // TearDown removes them.
  void SetUp() override
  {
    RegisterOutlookMessageReader();
    RegisterTnefMailProvider();
  }
  void TearDown() override
  {
    // An empty value takes the reader out again, so tests of other suites do not find it.
    TFileMailExt::Instance().SetCompoundReader({});
    TFileMailExt::Instance().SetTnefProvider({});
  }

  // Writes the bytes unchanged and returns the full path, which the tests expect to see again as
  // the source of an entry.
  String Write(StringView name, const RawByteString& bytes) const
  {
    const String path = FFolder / name;
    TMemoryStream(bytes).SaveToFile(path);
    return path;
  }

  // The request's diagnostics after its message was read.
  static std::vector<TReadDiagnostic> DiagnosticsOf(const String& path, IMailMessagePtr* message = nullptr)
  {
    const auto request = TFileMailMsgRequest::Create(path, true);
    const IMailMessagePtr msg = Supports<IMailMessage>(request);
    EXPECT_NE(msg, nullptr);
    if (message) *message = msg;
    // Returned by value, since the request and its list end with this function.
    return request->Diagnostics()->Entries();
  }

  testing::TempFolder FFolder;
};

// Binary mode keeps the bytes as they are, which the offsets patched later depend on. A file that
// cannot be opened gives an empty string.
RawByteString ReadAll(const String& path)
{
  std::ifstream in(StringToUtf8(path), std::ios::binary);
  return RawByteString(std::istreambuf_iterator<char>(in), {});
}

TEST_F(ReadDiagnostics, AnMsgWhoseBodyChainIsCut)
{
  TSMMessage source;
  Put(source.Properties(), PidTagSubject_W, String(u"Cut body"));
  // 3000 UTF-16 units of 2 bytes each. Being above the 4096-byte limit of the compound format's
  // mini stream, the body gets a chain of ordinary 512-byte sectors that can be cut.
  Put(source.Properties(), PidTagBody_W, String(3000, u'b'));  // 6000 bytes: whole sectors
  const String written = FFolder / u"written.msg";
  SavePropertiesToMsgFile(source.Properties(), written);
  RawByteString bytes = ReadAll(written);
  TMemoryStream probe(bytes);
  const TCDFContainer container(probe);
  // The first sector of the body stream, looked up in the written file because its place depends
  // on the writer.
  const std::int32_t start =
    container.Entries()[static_cast<std::size_t>(container.IndexOf(u"__substg1.0_1000001F"))].StartSector;
  // Overwrites the first sector's entry in the allocation table with the end-of-chain mark, so one
  // sector of 512 bytes is left of the 6000. The directory still states the full size, and that
  // contradiction is what gets reported.
  SetLE32(&bytes[testing::FATEntryOffset(bytes, static_cast<std::uint32_t>(start))], 0xFFFFFFFE);
  const String path = Write(u"cut.msg", bytes);

  IMailMessagePtr msg;
  const std::vector<TReadDiagnostic> entries = DiagnosticsOf(path, &msg);
  EXPECT_EQ(msg->Subject(), u"Cut body");  // the rest of the message is there
  // ASSERT, because the lines below index the first entry.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].Source, path);
  // The header takes the first 512 bytes, so sector n begins at (n + 1) * 512; sector 3, for
  // example, lies at 2048.
  EXPECT_EQ(entries[0].Offset, (start + 1) * 512);
  EXPECT_EQ(entries[0].Message, u"Stream \"__substg1.0_1000001F\" is cut short: its sector chain ends after 512 of "
                                u"6000 bytes, at sector " + IntToStr(start));
}

TEST_F(ReadDiagnostics, ATnefWhoseAttributeLengthIsWrong)
{
  std::ifstream in(testing::FixturePath("tnef/normal.tnef"), std::ios::binary);
  RawByteString bytes(std::istreambuf_iterator<char>(in), {});
  // The attribute after the version one (6 + 15 bytes in) claims more than there is.
  ASSERT_GT(bytes.size(), 30u);
  // An attribute starts with a level byte and a 4-byte id, so its length is 5 bytes in: bytes 26
  // to 29 here, which the size check above covers.
  SetLE32(&bytes[21 + 5], 0x7FFFFFF0);
  const String path = Write(u"winmail.dat", bytes);

  const std::vector<TReadDiagnostic> entries = DiagnosticsOf(path);
  ASSERT_EQ(entries.size(), 1u);
  // The offset is 21, the start of the attribute, and not 26, where the wrong length is.
  EXPECT_EQ(entries[0].Describe(), u"TNEF message attributes are damaged (Stream read error); reading goes on with the "
                                   u"attachments (in " + path + u", at offset 21)");
}

TEST_F(ReadDiagnostics, AnEmlWhoseMultipartIsNeverClosed)
{
  const String path = Write(u"cut.eml",
                            "Subject: cut\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
                            "--b\r\nContent-Type: text/plain\r\n\r\nbody that goes on\r\n");
  IMailMessagePtr msg;
  const std::vector<TReadDiagnostic> entries = DiagnosticsOf(path, &msg);
  // The text up to the end of the file is kept, including its last line break.
  EXPECT_EQ(msg->Body(mbtText), u"body that goes on\r\n");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].Describe(), u"MIME part opened at line 4 is never closed (boundary \"b\") (in " + path + u")");
}

// Damage inside an attached message is reported under the part path, in the
// list of the request that holds the part.
TEST_F(ReadDiagnostics, AnAttachedMessageReportsUnderItsPartPath)
{
  // The outer boundary is closed properly while "--i" is not, so only the inner message is
  // damaged.
  const String path = Write(u"outer.eml",
                            "Subject: outer\r\nContent-Type: multipart/mixed; boundary=o\r\n\r\n"
                            "--o\r\nContent-Type: text/plain\r\n\r\nouter body\r\n"
                            "--o\r\nContent-Type: message/rfc822\r\nContent-Disposition: attachment; filename=inner.eml\r\n\r\n"
                            "Subject: inner\r\nContent-Type: multipart/mixed; boundary=i\r\n\r\n"
                            "--i\r\nContent-Type: text/plain\r\n\r\ninner body\r\n"
                            "--o--\r\n");
  const auto request = TFileMailMsgRequest::Create(path, true);
  const IMailMessagePtr msg = Supports<IMailMessage>(request);
  ASSERT_EQ(msg->Attaches()->Count(), 1);
  // Nothing is reported yet: the attached message is not parsed until AsMailMessage asks for it.
  EXPECT_TRUE(request->Diagnostics()->Entries().empty());
  const IMailMessagePtr inner = msg->Attaches()->GetAttach(0)->AsMailMessage();
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->Subject(), u"inner");
  // Fetched again after the attachment was opened, since the new entry goes into the outer
  // request's list.
  const std::vector<TReadDiagnostic> entries = request->Diagnostics()->Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].Source, path + u"/inner.eml");
  // The line is counted from the start of the inner message, not of the outer file.
  EXPECT_EQ(entries[0].Message, u"MIME part opened at line 4 is never closed (boundary \"i\")");
}

TEST_F(ReadDiagnostics, UnreadableFilesAreNamed)
{
  TSMMessage source;
  Put(source.Properties(), PidTagSubject_W, String(u"whole"));
  const String whole = FFolder / u"whole.msg";
  SavePropertiesToMsgFile(source.Properties(), whole);
  // A file no reader takes, and a compound file cut short (which a batch must
  // count as failed, not convert as an empty message): the error names the file.
  const struct {
    // The path is also the expected Source of the error, which names the file even where the
    // message text does not. The code after the loop uses cases[1], so the order of the rows
    // matters.
    String Path;
    String Message;
  } cases[] = {
    {Write(u"notes.xyz", "data"), u"Can not determine format of file " + FFolder / u"notes.xyz"},
    {Write(u"truncated.msg", ReadAll(whole).substr(0, 300)), u"The Outlook message can not be read"},
  };
  for (const auto& c : cases) {
    const auto request = TFileMailMsgRequest::Create(c.Path, true);
    try {
      // The result is dropped, as the call itself is expected to throw.
      Supports<IMailMessage>(request);
      ADD_FAILURE() << "no error for " << StringToUtf8(c.Path);
    } catch (const EInvalidMailFormat& e) {
      EXPECT_EQ(e.Message(), c.Message);
      EXPECT_EQ(e.Source(), c.Path);
    }
  }
  // The diagnostics say why and where.
  const auto request = TFileMailMsgRequest::Create(cases[1].Path, true);
  // The request stays usable after the exception, so its diagnostics can still be read.
  EXPECT_THROW(Supports<IMailMessage>(request), EInvalidMailFormat);
  const std::vector<TReadDiagnostic> entries = request->Diagnostics()->Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].Describe(), u"Office container file is corrupted (in " + cases[1].Path + u", at offset 0)");
  // Inside another message the cut-short one shows as an empty message.
  TMemoryStream cut(ReadAll(whole).substr(0, 300));
  const IMailMessagePtr attached = RequestStreamMessageReader(cut, 1);
  ASSERT_NE(attached, nullptr);
  EXPECT_EQ(attached->Subject(), u"");
}

}  // namespace
}  // namespace qvx
