/*
 * Exercises the job that converts mail files: how it names its outputs, how it settles on a
 * destination, when the wizard offers a folder and what a print job starts with. Messages come
 * from a fixture file or from a fake that has no file behind it. The destination test also plays
 * the part that answers message requests, by subscribing to the bus that the jobs reach through a
 * global pointer.
 */
#include "Converter/Mail/EMLProp.h"

#include <gtest/gtest.h>

#include "Common/MessageBus.h"
#include "Common/xUnicode.h"
#include "Converter/Core/dmProject.h"
#include "Converter/Mail/FileMailMsg.h"
#include "support/FakeMail.h"
#include "support/TempFolder.h"

using namespace qvx;
using namespace qvx::testing;

namespace {

String Fixture(const char* name) { return Utf8ToString(QVX_FIXTURES "/mail/") + Utf8ToString(name); }

IMailMessagePtr FileMessage(const String& FileName)
{
  // Asks the request object for its message interface; null would mean that it offers none.
  return Supports<IMailMessage>(TFileMailMsgRequest::Create(FileName, true));
}

TEST(EMLJob, NamesOutputsAfterTheSourceFile)
{
  TEMLProperties job;
  EXPECT_EQ(job.FileNameTemplate(), u"[name]");
  EXPECT_EQ(job.PropertyOptions(), potFiles | potFileDestination);
  EXPECT_EQ(job.FileNameTemplateStyle, fntsKeepOriginal);
  // The extension comes from the output type and not from the template, as the fake message below
  // shows, which has no file name to borrow one from.
  job.SetConvertType(mctEML);
  const IMailMessagePtr msg = FileMessage(Fixture("sender.eml"));
  ASSERT_NE(msg, nullptr);
  EXPECT_EQ(job.GetFileNameByTemplate(msg, 1), u"sender.eml");
  job.SetFileNameTemplate(u"[MAIL] - [subject]");
  EXPECT_EQ(job.GetFileNameByTemplate(msg, 1), u"sender - Two attachments.eml") << "any case";

  auto fake = std::make_shared<FakeMessage>();
  fake->SubjectValue = u"Hello";
  // [MAIL] has no file name to give and leaves nothing. The blank before the dash goes too, so the
  // name starts with the dash.
  EXPECT_EQ(job.GetFileNameByTemplate(fake, 1), u"- Hello.eml") << "no file behind the message";
}

TEST(EMLJob, OneFileKeepsThePlainDestination)
{
  TempFolder folder;
  TMessageBus bus;
  GlobalBus = &bus;
  int requests = 0;
  bus.Subscribe(u"request.mail",
                TMessageBusClientDataEvent(&requests,
                                           [&requests](IMessageBusEx&, const String&, TBusData* Data) {
                                             ++requests;
                                             // Answers the request by filling in its data. A cast
                                             // to a reference throws if the bus passes data of
                                             // another type.
                                             dynamic_cast<TMailMessage&>(*Data).Msg = std::make_shared<FakeMessage>();
                                           }),
                nullptr);
  const String source = folder.File(u"letter.eml");
  {
    TEMLProperties job;
    job.List().Add(source);
    ASSERT_TRUE(job.InitDestination());
    EXPECT_EQ(requests, 0);
    EXPECT_EQ(job.TemplateCountChars, 0) << "the mail job's preparation did not run";
  }
  {
    // A workbook is named by the mail job; the files of an assigned list wait for their messages.
    TEMLProperties job;
    job.SetConvertType(mctXLS);
    TFileList files;
    files.Add(source);
    job.List().Assign(files);
    ASSERT_TRUE(job.InitDestination());
    // The count runs on across the blocks, so 1 means a single request for this job's single file.
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(ExtractFileNameAny(job.Destination()), u"letter.xlsx");
  }
  {
    TMailProperties job;
    job.SetConvertType(mctXLS);
    TFileList files;
    files.Add(source);
    job.List().Assign(files);
    EXPECT_FALSE(job.InitDestination()) << "without the EML job's list handler the file has no message record";
  }
  // The bus is a local object, so the global must let go of it before it is destroyed.
  GlobalBus = nullptr;
}

TEST(EMLJob, WizardShowsTheFolderPage)
{
  struct Case {
    TMailConvertType Type;
    int Files;
    bool ShowFolder;
  };
  TempFolder folder;
  // For PDF, 0 and 2 files show the page and 1 hides it; EML, XLS, PST, MBox and VCard hide it
  // even with two files.
  for (const Case& c : {Case{mctPDF, 2, true}, Case{mctPDF, 1, false}, Case{mctPDF, 0, true}, Case{mctEML, 2, false},
                        Case{mctXLS, 2, false}, Case{mctPST, 2, false}, Case{mctMBox, 2, false},
                        Case{mctVCard, 2, false}, Case{mctTXT, 3, true}}) {
    TEMLProperties job;
    job.SetConvertType(c.Type);
    for (int i = 0; i < c.Files; ++i) job.List().Add(folder / (u"f" + IntToStr(i) + u".eml"));
    // Found by its name and read as text, so renaming the property without changing this string
    // gives a null info.
    const TPropInfo* info = FindPropInfo(job, u"wizardShowFolder");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(GetPropText(job, *info), c.ShowFolder ? u"True" : u"False")
        << StringToUtf8(MailConvertTypeInfo().Names[c.Type]) << " x" << c.Files;
  }
}

TEST(EMLJob, ThePrintRouteJob)
{
  const auto job = CreatePropertiesPrint(ClassReference<TEMLProperties, TCustomProperties>(u"TEMLProperties"));
  auto& eml = dynamic_cast<TEMLProperties&>(*job);
  EXPECT_TRUE(eml.GetPreview());
  // Compares the whole mask, so an extra field fails the test just as a missing one does.
  EXPECT_EQ(eml.Fields, Bit(mitSender) | Bit(mitRecipient) | Bit(mitCC) | Bit(mitBCC) | Bit(mitDate) |
                            Bit(mitSubject) | Bit(mitBody));
  EXPECT_EQ(eml.FileNameTemplate(), u"[name]");
}

}  // namespace
