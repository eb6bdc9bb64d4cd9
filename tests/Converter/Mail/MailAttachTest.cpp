// Attachments of converted messages written beside the output, archives
// unpacked into attachments, attached messages converted.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "Common/xBase64.h"
#include "Common/xDateTime.h"
#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "Converter/Core/ArchiveFiles.h"
#include "Converter/Mail/MailEMLTask.h"
#include "Converter/Mail/MailUnits.h"
#include "Converter/Mail/dmMail.h"
#include "Converter/Mail/FileMailMsg.h"
#include "Converter/Mail/mime/mpMailMessage.h"
#include "Converter/Mail/msg/MapiTags.h"
#include "Converter/Mail/msg/smMSGWriter.h"
#include "support/MailPageSupport.h"
#include "html/canvas/htDocumentConverter.h"
#include "html/image/htImage.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieFileFormats.h"
#include "imaging/ieImgKitIO.h"
#include "imaging/ieUnits.h"
#include "support/HostilePictures.h"
#include "support/MSGFixture.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"

using namespace qvx;
using namespace qvx::testing;

namespace {

// Ends with a slash, so relative paths can be appended directly.
const String kFixtures = Utf8ToString(QVX_FIXTURES "/");

// Returns whole seconds since 1970, or -1 when the file cannot be queried, so a missing file fails
// a date comparison instead of stopping the test.
std::int64_t ModifiedSeconds(const String& Path)
{
  struct stat st {};
  return ::stat(StringToUtf8(Path).c_str(), &st) == 0 ? st.st_mtim.tv_sec : -1;
}

void WriteFileBytes(const String& Path, const RawByteString& Bytes)
{
  // The stream is a temporary and is destroyed at the end of this statement, so the file is closed
  // before anyone reads it.
  TFileStream(Path, fmCreate).WriteBytes(Bytes);
}

bool Listed(const TStringList& List, const String& Name)
{
  return std::find(List.begin(), List.end(), Name) != List.end();
}

// Runs real conversions and looks at what they leave behind. A test adds a message with AddSource,
// sets the attachment options on Job and calls Convert; then it checks the files in Out, the list
// of produced files, and the log messages gathered in Errors and Warnings. Tests that need the
// task itself create a PageTask instead. Both log lists keep growing during a test, so loops over
// several cases have to clear the one they count.
class MailAttach : public ::testing::Test {
protected:
  void SetUp() override
  {
    InitMailUnits();
    RegisterMailHTMLTask();
    RegisterMailEMLTask();
    Job.SetConvertType(mctHTML);
    Job.UseFileNameTemplate = false;
    // Warnings are kept as the file name, a bar and the text, so tests can check which attachment
    // was meant. Errors keep the text alone, and other log levels are dropped.
    Job.OnLog = [this](TCustomProperties&, TLogInfo Info, const String& FileName, const String& Msg) {
      if (Info == liError) Errors.push_back(Msg);
      if (Info == liWarning) Warnings.push_back(FileName + u"|" + Msg);
    };
  }
  // The message file as the job's only entry.
  void AddSource(const String& Path)
  {
    // Entries are appended and never replaced. A test that adds several sources has to convert
    // index Count() - 1 to get the newest one.
    TFileList& list = Job.List();
    list.Add(Path);
    TMailProjectData::GetCustomInfo({&list, list.Count() - 1}, Path);
  }
  // Attached messages converted into an HTML job: the job's rule keeps them
  // for PDF and TIFF outputs only, and a preview job keeps its options as set.
  void ConvertMessages(TAttachOptions Options)
  {
    // The preview flag is set first so that it is already on when the options arrive.
    Job.SetPreview(true);
    // Attached messages follow the documents: with aotSeparateDocuments they get pages of their
    // own, without it they are placed in the page of the outer message.
    Job.SetAttach(Options | Bit(aotConvertMsg) | Bit(aotInfo) | (Has(Options, aotSeparateDocuments) ? Bit(aotSeparateMsg) : 0));
  }
  // Converts the entry with a task of its own; the task's produced files.
  TStringList Convert(const String& Dest, int Index = 0)
  {
    // The task ends with this function, so files that the tests find afterwards have outlived it.
    // Files tied to the task's lifetime have to be checked inside a block that holds the task.
    PageTask task(Job);
    EXPECT_EQ(task.DoConvert(Job.List().GetPath(Index), Dest, TCustomInfoRef{&Job.List(), Index}), crOK);
    return task.Destinations();
  }

  TempFolder Out;
  TMailProperties Job;
  std::vector<String> Errors, Warnings;
};

// A ZIP file of the members (name, size in bytes of "x"; a size above 1 MiB
// is a sparse file of zeros), read into memory.
RawByteString MakeZip(const TempFolder& Folder, const std::vector<std::pair<String, std::int64_t>>& Members)
{
  std::vector<TArchiveMember> members;
  for (const auto& [name, size] : Members) {
    // The prefix keeps the source files apart from other files in the folder; the archive entry
    // gets the plain name.
    const String path = Folder / (u"member-" + name);
    if (size > (1 << 20)) {
      // Setting the size makes a large file without writing its content from memory.
      TFileStream(path, fmCreate).SetSize(size);
    } else {
      Folder.File(u"member-" + name, String(static_cast<std::size_t>(size), u'x'));
    }
    members.push_back({path, name});
  }
  WriteZipArchive(Folder / u"made.zip", members);
  // A limit of 0 returns the whole file, here and in the comparisons below.
  return ReadFileHead(Folder / u"made.zip", 0);
}

// The file names of a list.
std::vector<String> Names(const IDynamicAttachListPtr& List)
{
  std::vector<String> names;
  for (const IMailAttachPtr& item : *List) names.push_back(item->FileName());
  return names;
}

// A message with one attachment of the type, name and data.
RawByteString MessageWith(const std::string& Type, const std::string& Name, const RawByteString& Data)
{
  // The data is sent as base64, so binary content passes through the text format unchanged. Type
  // and Name are inserted as they are, so a quote in the name would end the filename early.
  return "From: a@example.org\r\nSubject: Outer\r\nDate: Mon, 06 May 2024 09:30:00 +0000\r\n"
         "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
         "--b\r\nContent-Type: text/plain\r\n\r\nBody\r\n"
         "--b\r\nContent-Type: " + Type + "\r\nContent-Disposition: attachment; filename=\"" + Name +
         "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + EncodeBase64Lines(Data) + "\r\n--b--\r\n";
}

// A message that holds the given message, Levels times over; the innermost
// says "level 0".
RawByteString NestedMessage(int Levels)
{
  // Works from the inside out. With Levels = 2 the level 0 text is wrapped into level 1 with
  // boundary b1, and that into level 2 with boundary b2, so the outermost message has the highest
  // number. The boundaries differ so that an inner delimiter does not end an outer part.
  RawByteString msg = "Subject: level 0\r\nContent-Type: text/plain\r\n\r\nlevel 0 body\r\n";
  for (int level = 1; level <= Levels; ++level) {
    const std::string n = std::to_string(level);
    msg = "Subject: level " + n + "\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b" + n +
          "\"\r\n\r\n--b" + n + "\r\nContent-Type: text/plain\r\n\r\nlevel " + n + " body\r\n--b" + n +
          "\r\nContent-Type: message/rfc822\r\nContent-Disposition: attachment; filename=\"l" + n + ".eml\"\r\n\r\n" +
          msg + "\r\n--b" + n + "--\r\n";
  }
  return msg;
}

// An Outlook contact item, as the bytes of its MSG file.
RawByteString ContactItem(const TempFolder& Folder)
{
  TSMMessage item;
  // The message class makes this item a contact and not a mail, although the file has the same
  // .msg format.
  Put(item.Properties(), PidTagMessageClass_W, String(u"IPM.Contact"));
  Put(item.Properties(), PidTagDisplayName_W, String(u"Grace Hopper"));
  SavePropertiesToMsgFile(item.Properties(), Folder / u"made.msg");
  return ReadFileHead(Folder / u"made.msg", 0);
}

// The date of attachments.eml.
constexpr std::int64_t kSampleDate = 1714987800;  // 2024-05-06 09:30:00 UTC

}  // namespace

TEST_F(MailAttach, SeparateDocumentsAreWrittenBesideThePageWithTheMessageDate)
{
  AddSource(kFixtures + u"samples/mail/attachments.eml");
  // aotSeparateDocuments is what has the files written; the next test leaves it out and gets links
  // alone.
  Job.SetAttach(Bit(aotSave) | Bit(aotInfo) | Bit(aotSeparateDocuments));
  const TStringList produced = Convert(Out / u"page.html");
  for (const char16_t* name : {u"page/notes.txt", u"page/table.csv"}) {
    SCOPED_TRACE(StringToUtf8(name));
    EXPECT_TRUE(FileExists(Out / name));
    EXPECT_TRUE(Listed(produced, Out / name));
    // The file's modification time is taken from the Date field of the message, not from the time
    // of the conversion.
    EXPECT_EQ(ModifiedSeconds(Out / name), kSampleDate);
  }
  EXPECT_EQ(ReadFileHead(Out / u"page/table.csv", 0), "a,b\n1,2\n");
  // The link is relative to the page, so page and folder can be moved together.
  EXPECT_NE(ReadFileHead(Out / u"page.html", 0).find("href=\"page/table.csv\""), std::string::npos);
  EXPECT_TRUE(Errors.empty());
}

TEST_F(MailAttach, SaveAloneGivesLinksButNoFiles)
{
  AddSource(kFixtures + u"samples/mail/attachments.eml");
  Job.SetAttach(Bit(aotSave) | Bit(aotInfo));
  const TStringList produced = Convert(Out / u"page.html");
  const std::string page = ReadFileHead(Out / u"page.html", 0);
  EXPECT_NE(page.find("href=\"page/notes.txt\""), std::string::npos) << page;
  // The links name a folder that this conversion does not create, not even empty.
  EXPECT_FALSE(FolderExists(Out / u"page"));
  EXPECT_EQ(produced, TStringList{Out / u"page.html"});
}

TEST_F(MailAttach, FilesForAPDFAreUnlistedAndGoWithTheLastTask)
{
  AddSource(kFixtures + u"samples/mail/attachments.eml");
  Job.SetConvertType(mctPDF);
  Job.SetAttach(Bit(aotAttachPDF) | Bit(aotInfo));
  {
    // The task is held in a block of its own, because the attachment files are expected to exist
    // as long as it does and to be gone after the closing brace.
    PageTask task(Job);
    ASSERT_EQ(task.DoConvert(Job.List().GetPath(0), Out / u"page.pdf", TCustomInfoRef{&Job.List(), 0}), crOK);
    EXPECT_EQ(task.Destinations(), TStringList{Out / u"page.pdf"});
    const TMailAttachFiles& files = GetMailContextManager().Attaches(task);
    ASSERT_EQ(files.Count(), 2);
    // For a PDF the files lie directly beside the output, not in a folder named after the page.
    EXPECT_EQ(files.GetFile(0).Name, Out / u"notes.txt");
    EXPECT_EQ(files.GetFile(0).ContentType, u"text/plain");
    EXPECT_EQ(files.GetFile(1).Name, Out / u"table.csv");
    EXPECT_TRUE(FileExists(Out / u"notes.txt"));
    EXPECT_TRUE(FileExists(Out / u"table.csv"));
  }
  EXPECT_FALSE(FileExists(Out / u"notes.txt"));
  EXPECT_FALSE(FileExists(Out / u"table.csv"));
}

TEST_F(MailAttach, AFileThatCannotBeWrittenIsLoggedAndTheOthersAreWritten)
{
  AddSource(kFixtures + u"samples/mail/attachments.eml");
  Job.SetAttach(Bit(aotSave) | Bit(aotInfo) | Bit(aotSeparateDocuments));
  Out.Folder(u"page/notes.txt");  // a folder where the file should go
  const TStringList produced = Convert(Out / u"page.html");
  ASSERT_EQ(Errors.size(), 1u);
  // This is the system's text for opening a directory as a file, so the cause reaches the log and
  // not just the fact of a failure.
  EXPECT_NE(Errors[0].find(u"Is a directory"), String::npos) << StringToUtf8(Errors[0]);
  EXPECT_TRUE(FileExists(Out / u"page/table.csv"));
  EXPECT_FALSE(Listed(produced, Out / u"page/notes.txt"));
}

TEST(MailAttachStorage, FoldersKeepTheirFirstOptionsAndOrder)
{
  TMailAttachStorage storage;
  TMailAttachProperties own;
  const auto a = DataAttach(u"a.txt", "a");
  // After the three calls the first folder holds a and then b, the second holds b. The third call
  // passes no options, yet the first folder keeps the ones it was created with.
  const auto b = DataAttach(u"b.txt", "b");
  storage.Add(a, u"/out/one/", &own);
  storage.Add(b, u"/out/two/", nullptr);
  storage.Add(b, u"/out/one/", nullptr);
  ASSERT_EQ(storage.Count(), 2);
  const IAttachmentStorageList& one = storage.GetList(0);
  EXPECT_EQ(one.Folder(), u"/out/one/");
  EXPECT_EQ(one.Properties(), &own);
  ASSERT_EQ(one.Attaches().Count(), 2);
  EXPECT_EQ(one.Attaches().Item(1), b);
  EXPECT_EQ(storage.GetList(1).Properties(), nullptr);
  EXPECT_THROW(storage.GetList(2), Exception);
}

TEST_F(MailAttach, AnAttachedOutlookMessageIsSavedAsEML)
{
  const RawByteString msg = ReadFileHead(kFixtures + u"samples/mail/outlook.msg", 0);
  const String source = Out / u"outer.eml";
  WriteFileBytes(source, MessageWith("application/vnd.ms-outlook", "inner.msg", msg));
  AddSource(source);
  // Attached messages take a path of their own: inner.eml is written and listed although
  // aotSeparateDocuments is not set.
  Job.SetAttach(Bit(aotSave) | Bit(aotInfo));  // no attachment file is written, the message is
  const TStringList produced = Convert(Out / u"page.html");
  EXPECT_FALSE(FileExists(Out / u"page/inner.msg"));
  ASSERT_TRUE(FileExists(Out / u"page/inner.eml"));
  EXPECT_TRUE(Listed(produced, Out / u"page/inner.eml"));
  const std::string page = ReadFileHead(Out / u"page.html", 0);
  EXPECT_NE(page.find("href=\"page/inner.eml\""), std::string::npos) << page;
  // A copy of the original under a new extension would still start with the source's first eight
  // bytes and would have no Subject line in plain text.
  const RawByteString eml = ReadFileHead(Out / u"page/inner.eml", 0);
  EXPECT_NE(eml.find("Subject:"), std::string::npos);
  EXPECT_NE(eml.substr(0, 8), msg.substr(0, 8));  // not the compound file
}

TEST_F(MailAttach, AZipIsUnpackedIntoItsMembers)
{
  Job.SetAttach(Bit(aotSave) | Bit(aotUnpack));
  PageTask task(Job);
  auto msg = std::make_shared<PageMessage>();
  // The extension is in capitals, so recognising the archive must not depend on case.
  msg->AttachValues->Items = std::vector<IMailAttachPtr>{
      DataAttach(u"Two.ZIP", MakeZip(Out, {{u"a.txt", 3}, {u"b.csv", 5}}), {}, u"application/zip")};
  (void)task.Page(msg, Out / u"page.html");
  // The members take the place of the archive, which is no longer listed itself.
  EXPECT_EQ(Names(task.Attaches()), (std::vector<String>{u"a.txt", u"b.csv"}));
  ASSERT_EQ(task.Attaches()->Count(), 2);
  EXPECT_EQ(task.Attaches()->Item(1)->Content()->ReadRest(), "xxxxx");
  EXPECT_TRUE(Warnings.empty());
  // Without aotSave nothing is unpacked (a PDF job keeps the options as set).
  Job.SetConvertType(mctPDF);
  Job.SetAttach(Bit(aotInfo) | Bit(aotUnpack));
  (void)task.Page(msg, Out / u"page.pdf");
  // The message object is the same as in the first run, so this also shows that unpacking left its
  // own attachment list as it was.
  EXPECT_EQ(Names(task.Attaches()), std::vector<String>{u"Two.ZIP"});
}

TEST_F(MailAttach, AnArchiveThatCannotBeUnpackedStaysOneAttachmentWithAWarning)
{
  struct TCase {
    const char* What;
    std::vector<std::pair<String, std::int64_t>> Members;
    RawByteString Data;  // used when there are no members
  };
  // The second case holds one member of 268,439,552 bytes, which is 256 MiB and 4,096 bytes more.
  // It is a proper archive, so it fails by its size and not by its format.
  const TCase cases[] = {
      {"not an archive", {}, "these bytes are no archive at all"},
      {"past the size budget", {{u"zeros.bin", (std::int64_t(256) << 20) + 4096}}, {}},
  };
  Job.SetAttach(Bit(aotSave) | Bit(aotUnpack));
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // The fixture collects warnings over the whole test; clearing them lets the count below belong
    // to this case alone.
    Warnings.clear();
    PageTask task(Job);
    auto msg = std::make_shared<PageMessage>();
    msg->AttachValues->Items =
        std::vector<IMailAttachPtr>{DataAttach(u"bad.zip", c.Members.empty() ? c.Data : MakeZip(Out, c.Members))};
    (void)task.Page(msg, Out / u"page.html");
    EXPECT_EQ(Names(task.Attaches()), std::vector<String>{u"bad.zip"});
    ASSERT_EQ(Warnings.size(), 1u);
    EXPECT_TRUE(Warnings[0].starts_with(u"bad.zip|Can not unpack attachment.")) << StringToUtf8(Warnings[0]);
  }
}

// A contact card is no message to convert or to write as EML: as an Outlook
// item it stays the file it came as, just as a .vcf does.
TEST_F(MailAttach, AnAttachedContactCardStaysTheFileItCameAs)
{
  // The same contact twice, as an Outlook item and as a vCard, because both have to be treated
  // alike.
  const std::pair<String, RawByteString> cards[] = {
      {u"grace.msg", ContactItem(Out)}, {u"grace.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Grace Hopper\r\nEND:VCARD\r\n"}};
  for (const auto& [name, bytes] : cards) {
    const String source = Out / (u"with-" + name + u".eml");
    WriteFileBytes(source, MessageWith("application/octet-stream", StringToUtf8(name), bytes));
    for (const bool convertMessages : {false, true}) {
      SCOPED_TRACE(StringToUtf8(name) + (convertMessages ? " with attached messages converted" : ""));
      AddSource(source);
      Warnings.clear();
      if (convertMessages)
        ConvertMessages(Bit(aotSave) | Bit(aotSeparateDocuments));
      else
        Job.SetAttach(Bit(aotSave) | Bit(aotInfo) | Bit(aotSeparateDocuments));
      // The two modes write to different pages, so one cannot pass because of files left by the
      // other.
      const String page = Out / (convertMessages ? u"converted" : u"page");
      const String saved = page + u"/" + name;
      const TStringList produced = Convert(page + u".html", Job.List().Count() - 1);
      EXPECT_TRUE(Listed(produced, saved));
      EXPECT_EQ(ReadFileHead(saved, 0), bytes);
      // The closing quote ties the match to the end of an attribute value, so a longer file name
      // does not count.
      EXPECT_NE(ReadFileHead(page + u".html", 0).find(StringToUtf8(name) + "\""), std::string::npos);
      // The text after the check is evaluated only when the check fails, so front() is not called
      // on an empty list.
      EXPECT_TRUE(Warnings.empty()) << StringToUtf8(Warnings.front());
      std::filesystem::remove(StringToUtf8(saved));
    }
    // An EML output keeps the card's own bytes as its part.
    const String eml = Out / u"out.eml";
    TMailEMLTask task(Job);
    ASSERT_TRUE(task.SaveMsg(Supports<IMailMessage>(TFileMailMsgRequest::Create(source, true)), eml));
    const std::string written = ReadFileHead(eml, 0);
    EXPECT_EQ(written.find("message/rfc822"), std::string::npos) << written;
    // Forty base64 characters stand for the first 30 bytes of the card, which is enough to
    // recognise it without depending on how the writer breaks lines.
    EXPECT_NE(written.find(EncodeBase64Lines(bytes).substr(0, 40)), std::string::npos) << written;
  }
}

// A picture is written under the extension of the bytes it holds (a GIF the
// page shows as PNG, a PNG named ".gif": "red.png"), and the page's links
// name that file; the body still finds its picture by the part's own name.
TEST_F(MailAttach, APictureIsWrittenUnderTheExtensionOfItsBytes)
{
  // Sets up the picture conversion the page uses. The converter is shared by the whole program, so
  // it is unregistered again at the end of the test.
  html::InitImageUnits();
  // Both pictures are sent as image/gif under a .gif name, so neither the type nor the name tells
  // the cases apart, just the bytes.
  const std::pair<const char*, RawByteString> cases[] = {
      {"a GIF converted", ReadFileHead(kFixtures + u"image/gif/transparent.gif", 0)},
      {"a PNG named .gif", ReadFileHead(kFixtures + u"image/png/rgb.png", 0)}};
  int n = 0;
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    const String page = Out / (u"page" + IntToStr(++n));
    const std::string folder = "page" + std::to_string(n) + "/";
    const std::string picture = "Content-Type: image/gif\r\nContent-Transfer-Encoding: base64\r\n";
    // The picture appears twice: as an inline part that the HTML refers to by its Content-ID, and
    // as an ordinary attachment in the outer part. Both ways have to arrive at the .png name.
    WriteFileBytes(page + u".eml",
                   "Subject: Pictures\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"m\"\r\n\r\n"
                   "--m\r\nContent-Type: multipart/related; boundary=\"r\"\r\n\r\n"
                   "--r\r\nContent-Type: text/html\r\n\r\n<p>Hi</p><img src=\"cid:red\">\r\n"
                   "--r\r\n" + picture + "Content-ID: <red>\r\nContent-Disposition: inline; filename=\"red.gif\"\r\n\r\n" + EncodeBase64Lines(bytes) +
                   "\r\n--r--\r\n--m\r\n" + picture + "Content-Disposition: attachment; filename=\"att.gif\"\r\n\r\n" +
                   EncodeBase64Lines(bytes) + "\r\n--m--\r\n");
    AddSource(page + u".eml");
    Job.SetAttach(Bit(aotSave) | Bit(aotInfo) | Bit(aotSeparateDocuments) | Bit(aotEmbedImages));
    const TStringList produced = Convert(page + u".html", Job.List().Count() - 1);
    const std::string html = ReadFileHead(page + u".html", 0);
    for (const char* name : {"red", "att"}) {
      SCOPED_TRACE(name);
      const String written = Utf8ToString(StringToUtf8(page) + "/" + name);
      EXPECT_TRUE(Listed(produced, written + u".png"));
      // These eight bytes are the signature that a PNG file begins with, so the content is checked
      // as well as the name.
      EXPECT_EQ(ReadFileHead(written + u".png", 8), "\x89PNG\r\n\x1A\n");
      EXPECT_FALSE(FileExists(written + u".gif"));
      EXPECT_NE(html.find("src=\"" + folder + name + ".png\""), std::string::npos) << html;
    }
  }
  html::THtDocumentConverter::UnRegisterImageConverter();
}

// A picture of 16 x 16 red pixels in the format, by our own writer.
RawByteString WrittenPicture(int FileType)
{
  // The imaging units have to be ready before the writer is used.
  imaging::EnsureImagingUnits();
  imaging::TImgKitIO io;
  io.IEBitmap()->Allocate(16, 16, imaging::ie24RGB);
  // The colour is given blue first, then green, red and alpha, so 0, 0, 255, 255 is opaque red.
  io.IEBitmap()->Fill(imaging::TRGBA{0, 0, 255, 255});
  TMemoryStream data;
  io.SaveToStream(data, FileType);
  return data.Data();
}

// The message of one picture attached as Name, of the MIME type.
RawByteString PictureMessage(const std::string& Name, const std::string& Type, const RawByteString& Bytes)
{
  return "Subject: Pictures\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"m\"\r\n\r\n"
         "--m\r\nContent-Type: text/html\r\n\r\n<p>Hi</p>\r\n"
         "--m\r\nContent-Type: " + Type + "\r\nContent-Transfer-Encoding: base64\r\n"
         "Content-Disposition: attachment; filename=\"" + Name + "\"\r\n\r\n" + EncodeBase64Lines(Bytes) + "\r\n--m--\r\n";
}

// Pictures the page shows converted to PNG are written as ".png" files and
// linked so, whatever their own extension said.
TEST_F(MailAttach, AConvertedPictureIsNamedPNG)
{
  html::InitImageUnits();
  struct TCase {
    const char* Name;
    const char* Type;
    int FileType;
  };
  // Name, type and bytes agree in each case, unlike in the GIF test above, so the .png name can
  // come only from the conversion.
  const TCase cases[] = {{"logo.ico", "image/x-icon", imaging::ioICO},
                         {"logo.tga", "image/x-tga", imaging::ioTGA},
                         {"logo.ppm", "image/x-portable-pixmap", imaging::ioPXM},
                         {"logo.wbmp", "image/vnd.wap.wbmp", imaging::ioWBMP},
                         {"logo.jp2", "image/jp2", imaging::ioJP2}};
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const RawByteString bytes = WrittenPicture(c.FileType);
    // An empty result would mean that the format could not be written, and the rest of the case
    // would then test nothing.
    ASSERT_FALSE(bytes.empty());
    // A number per case keeps the outputs apart, since all five cases produce a file called
    // logo.png.
    const String page = Out / (u"page" + IntToStr(++n));
    WriteFileBytes(page + u".eml", PictureMessage(c.Name, c.Type, bytes));
    AddSource(page + u".eml");
    Job.SetAttach(Bit(aotSave) | Bit(aotInfo) | Bit(aotSeparateDocuments) | Bit(aotEmbedImages));
    const TStringList produced = Convert(page + u".html", Job.List().Count() - 1);
    const String written = page + u"/logo.png";
    EXPECT_TRUE(Listed(produced, written));
    EXPECT_EQ(ReadFileHead(written, 8), "\x89PNG\r\n\x1A\n");
    EXPECT_FALSE(FileExists(page + u"/" + Utf8ToString(c.Name)));
    const std::string html = ReadFileHead(page + u".html", 0);
    EXPECT_NE(html.find("src=\"page" + std::to_string(n) + "/logo.png\""), std::string::npos) << html;
  }
  html::THtDocumentConverter::UnRegisterImageConverter();
}

// A GIF of three frames moves on an HTML page: it is written as it is; a
// rendered output gets its first frame.
TEST_F(MailAttach, AnAnimatedGIFStaysItselfInHTMLAndIsItsFirstFrameElsewhere)
{
  // The animated GIF is made with Python's Pillow library, so the test first checks that it can be
  // imported.
  QVX_NEED_TOOL(RunTool("/usr/bin/python3 -c 'import PIL' 2>/dev/null").ExitCode == 0, "python3-pil");
  html::InitImageUnits();
  const String gif = Out / u"made.gif";
  // Three frames of 16 x 16 pixels in red, lime and blue, in that order. The different colours
  // show later which frame was taken.
  ASSERT_EQ(RunTool("/usr/bin/python3 -c \"from PIL import Image; f = [Image.new('RGB', (16, 16), c) for c in "
                    "('red', 'lime', 'blue')]; f[0].save('" + StringToUtf8(gif) +
                    "', save_all=True, append_images=f[1:], duration=100, loop=0)\"")
                .ExitCode,
            0);
  const RawByteString bytes = ReadFileHead(gif, 0);
  WriteFileBytes(Out / u"page.eml", PictureMessage("anim.gif", "image/gif", bytes));
  AddSource(Out / u"page.eml");
  Job.SetAttach(Bit(aotSave) | Bit(aotInfo) | Bit(aotSeparateDocuments) | Bit(aotEmbedImages));
  const TStringList produced = Convert(Out / u"page.html");
  EXPECT_TRUE(Listed(produced, Out / u"page/anim.gif"));
  // Identical bytes mean that all three frames are still there.
  EXPECT_EQ(ReadFileHead(Out / u"page/anim.gif", 0), bytes);
  EXPECT_NE(ReadFileHead(Out / u"page.html", 0).find("src=\"page/anim.gif\""), std::string::npos);

  // The second half passes the same bytes to a PDF job, whose output cannot move.
  Job.SetConvertType(mctPDF);
  PageTask task(Job);
  auto msg = std::make_shared<PageMessage>();
  msg->AttachValues->Items.push_back(DataAttach(u"anim.gif", bytes, {}, u"image/gif"));
  task.Page(msg);
  ASSERT_TRUE(task.AttachImages());
  ASSERT_EQ(task.AttachImages()->Count(), 1);
  TStream& shown = *task.AttachImages()->Item(0)->Content();
  // The stream may have been read while the page was made, so it is rewound before it is decoded.
  shown.SetPosition(0);
  imaging::TImgKitIO io;
  ASSERT_TRUE(io.LoadFromStream(shown, 0));
  EXPECT_EQ(io.OwnParams().FileType, imaging::ioPNG);
  // The pixel is read as 24-bit RGB below, so the bitmap is brought to that format first.
  io.IEBitmap()->SetPixelFormat(imaging::ie24RGB);
  // With blue first, 0, 0, 255 is the red of frame one. Lime would give 0, 255, 0 and blue 255, 0,
  // 0. The point lies in the middle of the 16 x 16 picture.
  EXPECT_EQ(io.IEBitmap()->GetPixel24RGB(8, 8), (imaging::TRGB{0, 0, 255}));
  html::THtDocumentConverter::UnRegisterImageConverter();
}

// A picture whose header claims 16384 x 8191 pixels over 64 bytes is refused
// by the picture guard: it is not embedded but stays an ordinary attachment,
// written beside the page, and a warning names it.
TEST_F(MailAttach, APictureTheGuardRefusesStaysAnOrdinaryAttachment)
{
  html::InitImageUnits();
  // The claimed size comes to 134,201,344 pixels, far more than 64 bytes could describe, so the
  // picture has to be judged by its header before memory is set aside for it.
  const imaging::testing::TBytes bmp = imaging::testing::ClaimingBMP();
  WriteFileBytes(Out / u"page.eml",
                 "Subject: A picture\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"m\"\r\n\r\n"
                 "--m\r\nContent-Type: text/plain\r\n\r\nSee the picture.\r\n"
                 "--m\r\nContent-Type: image/bmp\r\nContent-Transfer-Encoding: base64\r\n"
                 "Content-Disposition: attachment; filename=\"huge.bmp\"\r\n\r\n" +
                     EncodeBase64Lines(RawByteString(bmp.begin(), bmp.end())) + "\r\n--m--\r\n");
  AddSource(Out / u"page.eml");
  Job.SetAttach(Bit(aotSave) | Bit(aotSeparateDocuments) | Bit(aotEmbedImages));
  const TStringList produced = Convert(Out / u"page.html");
  EXPECT_TRUE(Listed(produced, Out / u"page/huge.bmp"));
  // An embedded picture would appear as an img tag of this class; its absence shows that the file
  // was kept as an attachment alone.
  EXPECT_EQ(ReadFileHead(Out / u"page.html", 0).find("<img class=mail_image"), std::string::npos);
  ASSERT_EQ(Warnings.size(), 1u);
  EXPECT_TRUE(Warnings[0].starts_with(u"huge.bmp|")) << StringToUtf8(Warnings[0]);
  html::THtDocumentConverter::UnRegisterImageConverter();
}

TEST_F(MailAttach, AnAttachedMessageOfItsOwnIsLinkedFromThePage)
{
  AddSource(kFixtures + u"mail/corpus/18-attached-message.eml");
  ConvertMessages(Bit(aotSave) | Bit(aotSeparateDocuments));
  // In the template [mail] becomes the folder named after the page, and the backslash separates
  // folder and file, which gives page/child.html.
  Job.SetAttachNameTemplate(u"[mail]\\child.html");
  const TStringList produced = Convert(Out / u"page.html");
  // The order counts as well: the attached message is finished and listed before the page that
  // links to it.
  EXPECT_EQ(produced, (TStringList{Out / u"page/child.html", Out / u"page.html"}));
  const std::string child = ReadFileHead(Out / u"page/child.html", 0);
  EXPECT_EQ(CountMatches(child, "<head>"), 1);  // a page, not the message's bytes
  EXPECT_NE(child.find("Inner body"), std::string::npos);
  const std::string page = ReadFileHead(Out / u"page.html", 0);
  EXPECT_NE(page.find("href=\"page/child.html\""), std::string::npos) << page;
  // The inner text has to be in the child page alone, not repeated in the outer one.
  EXPECT_EQ(page.find("Inner body"), std::string::npos);
}

TEST_F(MailAttach, AnAttachedMessageNotOfItsOwnComesBeforeTheMessage)
{
  AddSource(kFixtures + u"mail/corpus/18-attached-message.eml");
  // Without aotSeparateDocuments the helper leaves out aotSeparateMsg too, so the attached message
  // has no file of its own.
  ConvertMessages(0);
  const TStringList produced = Convert(Out / u"page.html");
  EXPECT_EQ(produced, TStringList{Out / u"page.html"});
  const std::string page = ReadFileHead(Out / u"page.html", 0);
  // One head element for each message: the output file holds two complete pages, one after the
  // other.
  EXPECT_EQ(CountMatches(page, "<head>"), 2);
  EXPECT_NE(page.find("Inner body"), std::string::npos);
  // The inner message comes first in the file, ahead of the text of the message that carries it.
  EXPECT_LT(page.find("Inner body"), page.find("Forwarding."));
}

TEST_F(MailAttach, NestedAttachedMessagesStopAtTheReadersCap)
{
  const String source = Out / u"nested.eml";
  // Forty levels are meant to lie beyond the reader's limit; the test needs kMaxMimeNesting to
  // stay below that number.
  WriteFileBytes(source, NestedMessage(40));
  AddSource(source);
  ConvertMessages(0);
  Convert(Out / u"page.html");
  const std::string page = ReadFileHead(Out / u"page.html", 0);
  // The outermost message gives one page and each nested level up to the limit one more, hence the
  // limit plus one.
  EXPECT_EQ(CountMatches(page, "<head>"), kMaxMimeNesting + 1);
  EXPECT_NE(page.find("level 40 body"), std::string::npos);
  // Numbers fall towards the inside, so level 0 is the deepest message and the first to be out of
  // reach.
  EXPECT_EQ(page.find("level 0 body"), std::string::npos);
}
