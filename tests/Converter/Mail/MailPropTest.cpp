#include "Converter/Mail/MailProp.h"

#include <gtest/gtest.h>

#include "Common/MessageBus.h"
#include "Converter/Core/dmProject.h"
#include "Converter/Mail/Contacts/ContactIntf.h"
#include "support/FakeMail.h"
#include "support/ProjectConfig.h"
#include "support/TempFolder.h"

using namespace qvx;
using namespace qvx::testing;

namespace {

std::shared_ptr<FakeMessage> HelloMessage(String Subject = u"Hello")
{
  auto msg = std::make_shared<FakeMessage>();
  msg->SubjectValue = std::move(Subject);
  msg->DateValue = EncodeDateTime(2024, 3, 5, 14, 30, 0, 0);
  msg->SenderValue = std::make_shared<FakeRecipient>(u"", u"ann@example.org", u"Ann Smith");
  msg->AddRecipient(mrtCC, u"Carl", u"carl@example.org");
  msg->AddRecipient(mrtTo, u"Bob", u"bob@example.org");
  msg->TextBody = u"Thanks for your Order 4711 of today.";
  return msg;
}

class ContactMessage final : public FakeMessage, public IContact {
public:
  TContactValue GetField(TContactField index) override { return index == cfNickName ? TContactValue(Nick) : TContactValue(); }
  String Nick;
};

// A job whose file list holds Count files of a fresh folder.
class MailNames : public ::testing::Test {
protected:
  void AddFiles(int Count)
  {
    for (int i = 1; i <= Count; ++i) Job.List().Add(Folder.File(u"m" + IntToStr(i) + u".eml"));
  }
  String Name(const String& Template, const IMailMessagePtr& Msg, int Index = 1)
  {
    Job.SetFileNameTemplate(Template);
    return Job.GetFileNameByTemplate(Msg, Index);
  }
  String AttachName(const String& Template, const String& AttachFileName, int AttachIndex = 1,
                    const IMailMessagePtr& Msg = HelloMessage())
  {
    Job.SetAttachNameTemplate(Template);
    FakeAttach attach(AttachFileName);
    return Job.GetAttachNameByTemplate(u"/out/01. Hello.pdf", Msg, nullptr, AttachIndex, attach, 1);
  }

  TempFolder Folder;
  TMailProperties Job;
};

TEST_F(MailNames, DefaultTemplateNumbersToTheWidthOfTheFileCount)
{
  AddFiles(10);
  ASSERT_TRUE(Job.InitDestination());
  const auto msg = HelloMessage();
  EXPECT_EQ(Job.GetFileNameByTemplate(msg, 1), u"01. 2024-03-05 - Hello.pdf");
  EXPECT_EQ(Job.GetFileNameByTemplate(msg, 10), u"10. 2024-03-05 - Hello.pdf");

  TMailProperties nine;
  for (int i = 1; i <= 9; ++i) nine.List().Add(Folder.File(u"n" + IntToStr(i) + u".eml"));
  ASSERT_TRUE(nine.InitDestination());
  EXPECT_EQ(nine.GetFileNameByTemplate(msg, 9), u"9. 2024-03-05 - Hello.pdf");
}

TEST_F(MailNames, SubjectCleaning)
{
  struct Case {
    const char16_t* Subject;
    bool Clear;
    const char16_t* Expected;
  };
  for (const Case& c : {Case{u"Re: Fwd: Hello", true, u"Hello"}, Case{u"  Re:  ", true, u"Re:"},
                        Case{u"Re:", true, u"Re:"}, Case{u"Meeting: agenda", true, u"Meeting: agenda"},
                        Case{u"Re: Fwd: Hello", false, u"Re: Fwd: Hello"}, Case{u"\t Hi \r\n", true, u"Hi"}})
    EXPECT_EQ(CleanSubject(c.Subject, c.Clear), c.Expected) << "subject " << StringToUtf8(c.Subject);
}

TEST_F(MailNames, DestinationTemplateMacros)
{
  struct Case {
    const char16_t* Template;
    const char16_t* Expected;
  };
  const auto msg = HelloMessage(u"Re: Fwd: Hello world");
  msg->AddAttach(u"a.txt");
  for (const Case& c : {
           Case{u"[subject]", u"Hello world.pdf"},
           Case{u"x[Subject]", u"x.pdf"},  // a capital name without parameter is not a known macro
           Case{u"[Subject:5]", u"Hello.pdf"},
           Case{u"[subject:5]", u"Hello.pdf"},
           Case{u"[page] [subject]", u"[page] Hello world.pdf"},
           Case{u"[attach:3]", u"[attach=3].pdf"},
           Case{u"[last page:2]", u"[last page=2].pdf"},
           Case{u"[dest_index]-[n:3]", u"[dest_index]-001.pdf"},
           Case{u"[body:Order (\\d+)/1]", u"4711.pdf"},
           Case{u"[body:Order \\d+]", u"Order 4711.pdf"},
           Case{u"x[body:Invoice (\\d+)]", u"x.pdf"},
           Case{u"[sender]", u"Ann Smith.pdf"},
           Case{u"[sender.email]", u"ann@example.org.pdf"},
           Case{u"[recipient] [Recipient.Email]", u"Bob bob@example.org.pdf"},
           Case{u"[date:yyyy-mm-dd hh.nn]", u"2024-03-05 14.30.pdf"},
           Case{u"[ifattach:with files]", u"with files.pdf"},
           Case{u"[unknown:1]x", u"x.pdf"},
           Case{u"[nonsense]", u""},
       })
    EXPECT_EQ(Name(c.Template, msg), c.Expected) << "template " << StringToUtf8(c.Template);
}

TEST_F(MailNames, ContactsAreNamedByTheirFirstField)
{
  Job.SetConvertType(mctVCard);
  auto contact = std::make_shared<ContactMessage>();
  EXPECT_EQ(Job.GetFileNameByTemplate(contact, 3), u"Contact 3.vcf");
  contact->Nick = u"  Bobby ";
  EXPECT_EQ(Job.GetFileNameByTemplate(contact, 3), u"Bobby.vcf");
}

TEST_F(MailNames, WithoutTemplateTheDestinationNames)
{
  Job.UseFileNameTemplate = false;
  Job.SetDestination(Folder / u"chosen.pdf");
  EXPECT_EQ(Job.GetFileNameByTemplate(HelloMessage(), 1), u"chosen.pdf");
}

TEST_F(MailNames, AttachmentNames)
{
  struct Case {
    const char16_t* Template;
    const char16_t* File;
    const char16_t* Expected;
  };
  for (const Case& c : {
           Case{u"[mail]\\[attach]", u"report.docx", u"01. Hello/report.docx"},
           Case{u"[mail]/[attach]", u"report.docx", u"01. Hello/report.docx"},
           Case{u"files\\", u"report.docx", u"files/report.docx"},
           Case{u"[mail]\\[attach]", u".pdf", u"01. Hello/attach 2.pdf"},
           Case{u"[attach:3]", u"report.docx", u"rep.docx"},
           Case{u"[mail_index:2]-[attach_index]-[subject]", u"r.txt", u"01-2-Hello"},
           Case{u"", u"report.docx", u"report.docx"},
           Case{u"[nothing]", u"report.docx", u"report.docx"},
       })
    EXPECT_EQ(AttachName(c.Template, c.File, 2), c.Expected) << "template " << StringToUtf8(c.Template);
}

TEST_F(MailNames, EmbeddedInThePDFAnAttachmentKeepsItsOwnName)
{
  Job.SetAttach(Bit(aotAttachPDF));
  EXPECT_EQ(AttachName(u"[mail]\\[attach]", u"report.docx"), u"report.docx");
}

TEST_F(MailNames, ALongAttachmentNameKeepsItsExtension)
{
  for (const String& stem : {String(296, u'a'), String(296, u'\u00e9')}) {
    const String name = AttachName(u"[mail]\\[attach]", stem + u".txt");
    EXPECT_TRUE(name.starts_with(u"01. Hello/aaa") || name.starts_with(u"01. Hello/\u00e9")) << StringToUtf8(name);
    EXPECT_TRUE(name.ends_with(u".txt")) << StringToUtf8(name);
    EXPECT_LE(name.size(), 254u);
    EXPECT_LE(StringToUtf8(name.substr(name.find(u'/') + 1)).size(), 255u);
  }
}

TEST_F(MailNames, HostileNamesStayInsideTheDestination)
{
  struct Case {
    const char16_t* Subject;
    const char16_t* File;
    const char16_t* Expected;
  };
  for (const Case& c : {
           Case{u"../../x", u"../../x", u".._.._x/.._.._x"},
           Case{u"..\\evil", u"..\\evil", u".._evil/.._evil"},
           Case{u"/etc/passwd", u"/etc/passwd", u"_etc_passwd/_etc_passwd"},
           Case{u"..", u"a.txt", u"a.txt"},
           Case{u" .. ", u"a.txt", u"a.txt"},  // blanks trimmed by the cleaning
           Case{u".", u"..", u"attach 1"},
       }) {
    const String name = AttachName(u"[subject]\\[attach]", c.File, 1, HelloMessage(c.Subject));
    EXPECT_EQ(name, c.Expected) << "subject " << StringToUtf8(c.Subject);
    EXPECT_FALSE(name.starts_with(u'/'));
    EXPECT_FALSE(name == u".." || name.starts_with(u"../") || name.ends_with(u"/..") || name.find(u"/../") != String::npos);
  }
  EXPECT_EQ(AttachName(u"\\..\\..\\[attach]", u"a.txt"), u"a.txt") << "a template cannot leave either";
}

// ---------------------------------------------------------------- output types

TEST(MailOutputTypes, DefaultExtensionAndEffects)
{
  // Render: the rendering type chosen; htSVG (set before) where it is left as it was.
  struct Case {
    TMailConvertType Type;
    const char16_t* Ext;
    THTMLConvertType Render;
    bool NameTemplate, Combine;
  };
  for (const Case& c :
       {Case{mctHTML, u"html", htSVG, true, false}, Case{mctPDF, u"pdf", htPDF, true, false},
        Case{mctTXT, u"txt", htSVG, true, false}, Case{mctDOC, u"docx", htDOC, true, false},
        Case{mctRTF, u"rtf", htRTF, true, false}, Case{mctXLS, u"xlsx", htXLS, true, false},
        Case{mctTIFF, u"tiff", htTIFF, true, false}, Case{mctJPEG, u"jpg", htJPG, true, false},
        Case{mctEMF, u"emf", htEMF, true, false}, Case{mctEML, u"eml", htSVG, true, false},
        Case{mctMSG, u"msg", htSVG, true, false}, Case{mctXHTML, u"html", htSVG, true, false},
        Case{mctPST, u"pst", htSVG, false, false}, Case{mctXPS, u"xps", htPDF, true, false},
        Case{mctMBox, u"mbox", htSVG, false, true}, Case{mctVCard, u"vcf", htSVG, true, false}}) {
    TMailProperties job;
    job.HTMLProperties().SetConvertType(htSVG);
    job.TIFF().SetImageOptions(iffOneLongPage);
    job.TIFF().SetMultipage(false);
    job.SetConvertType(c.Type);
    const String name = MailConvertTypeInfo().Names[c.Type];
    EXPECT_EQ(job.DefaultExt, c.Ext) << StringToUtf8(name);
    EXPECT_EQ(job.HTMLProperties().ConvertType(), c.Render) << StringToUtf8(name);
    // TIFF output puts the pages of a message in one file.
    EXPECT_EQ(job.TIFF().ImageOptions(), c.Type == mctTIFF ? iffBreakByPages : iffOneLongPage) << StringToUtf8(name);
    EXPECT_EQ(job.TIFF().Multipage(), c.Type == mctTIFF) << StringToUtf8(name);
    EXPECT_EQ(job.UseFileNameTemplate, c.NameTemplate) << StringToUtf8(name);
    EXPECT_EQ(job.CombineFiles(), c.Combine) << StringToUtf8(name);
    const bool converts = c.Type == mctPDF || c.Type == mctTIFF;
    job.SetAttach(Bit(aotConvertDocuments) | Bit(aotConvertMsg) | Bit(aotSeparateDocuments));
    EXPECT_EQ(job.Attach(), converts ? Bit(aotConvertDocuments) | Bit(aotConvertMsg) | Bit(aotSeparateDocuments) |
                                           Bit(aotSeparateMsg)
                                     : Bit(aotSave) | Bit(aotSeparateDocuments) | Bit(aotSeparateMsg))
        << StringToUtf8(name);
  }
}

TEST(MailOutputTypes, PdfaSelectsPdfWithPdfA)
{
  TMailProperties job;
  job.SetConvertType(mctEML);
  job.SetConvertTypeStr(u"PDFA");
  EXPECT_EQ(job.ConvertType(), mctPDF);
  EXPECT_EQ(job.HTMLProperties().ConvertType(), htPDF);
  EXPECT_TRUE(job.PDF().PDFA);
  EXPECT_EQ(&job.PDF(), &job.HTMLProperties().PDF());
}

// The shortcuts reach the rendering options' objects by name too (command-line keys, wizard).
TEST(MailOutputTypes, ShortcutsAreTheRenderingOptionsObjects)
{
  TMailProperties job;
  for (const char16_t* name : {u"PDF", u"Paper", u"TIFF", u"Title", u"Picture"}) {
    const TPropInfo* info = FindPropInfo(job, name);
    ASSERT_NE(info, nullptr) << StringToUtf8(name);
    EXPECT_TRUE(info->ReadOnly());
    EXPECT_EQ(std::get<TPersistent*>(info->Get(job)), job.HTMLProperties().FindProperty(name)) << StringToUtf8(name);
  }
  EXPECT_EQ(job.HTMLProperties().Owner, &job);
}

// Web pictures are opt-in: a new job renders without fetching them.
TEST(MailOutputTypes, WebPicturesAreOffUntilAskedFor)
{
  TMailProperties job;
  EXPECT_TRUE(job.HTMLProperties().DisableINet);
  const TPropInfo* info = FindPropInfo(job.HTMLProperties(), u"DisableINet");
  SetPropText(job.HTMLProperties(), *info, u"False");
  EXPECT_FALSE(job.HTMLProperties().DisableINet);
}

TEST(MailOutputTypes, LeavingPDFSavesAttachmentsInsteadOfConvertingThem)
{
  TMailProperties job;
  job.SetAttach(Bit(aotConvertDocuments) | Bit(aotConvertMsg) | Bit(aotInfo));
  ASSERT_EQ(job.Attach(), Bit(aotConvertDocuments) | Bit(aotConvertMsg) | Bit(aotInfo));
  job.SetConvertType(mctEML);
  EXPECT_EQ(job.Attach(), Bit(aotSave) | Bit(aotInfo));
}

TEST(MailOutputTypes, WizardFlagsByFileCount)
{
  struct Case {
    TMailConvertType Type;
    int Files;
    bool SelectFolder, SimpleFolder, ShowFile, ShowTemplate;
  };
  TempFolder folder;
  for (const Case& c : {Case{mctPDF, 1, false, false, true, false}, Case{mctPDF, 2, true, false, false, true},
                        Case{mctHTML, 1, false, false, true, false}, Case{mctHTML, 2, false, true, false, true},
                        Case{mctVCard, 1, false, true, false, false}, Case{mctVCard, 2, false, true, false, false},
                        Case{mctXLS, 1, false, false, false, false}, Case{mctXLS, 2, false, false, false, false},
                        Case{mctMBox, 2, false, false, false, false}, Case{mctPST, 1, false, false, false, false},
                        Case{mctTXT, 3, true, false, false, true}, Case{mctEML, 3, false, true, false, true}}) {
    TMailProperties job;
    job.SetConvertType(c.Type);
    for (int i = 0; i < c.Files; ++i) job.List().Add(folder.File(u"f" + IntToStr(i) + u".eml"));
    const std::string what = StringToUtf8(MailConvertTypeInfo().Names[c.Type]) + " x" + std::to_string(c.Files);
    EXPECT_EQ(job.wizardSelectFolder(), c.SelectFolder) << what;
    EXPECT_EQ(job.wizardSimpleFolder(), c.SimpleFolder) << what;
    EXPECT_EQ(job.wizardShowFile(), c.ShowFile) << what;
    EXPECT_EQ(job.wizardShowTemplate(), c.ShowTemplate) << what;
  }
  TMailProperties single;
  single.List().Add(folder.File(u"one.eml"));
  single.UseTemplateForSingleItem = true;
  EXPECT_TRUE(single.wizardShowTemplate());
}

TEST(MailOutputTypes, FilterAndCombineAreCopiedWithTheJob)
{
  TMailProperties source;
  source.Filter().SetCmd(u"sender=ann,attach=exclude");
  source.Combine().By = mcbLimitMails;
  source.Combine().LimitMails = 25;
  source.SetAttachNameTemplate(u"[attach]");
  TMailProperties copy;
  CopyPersistentProperties(source, copy);
  EXPECT_EQ(copy.Filter().Cmd(), u"sender=ann,attach=exclude");
  EXPECT_EQ(copy.Combine().By, mcbLimitMails);
  EXPECT_EQ(copy.Combine().LimitMails, 25);
  EXPECT_EQ(copy.AttachNameTemplate(), u"[attach]");
}

// ---------------------------------------------------------------- InitDestination

class MailDestination : public MailNames {
protected:
  MailDestination() { GlobalBus = &Bus; }
  ~MailDestination() override { GlobalBus = nullptr; }
  void Answer(std::function<void(TMailMessage&)> Reply)
  {
    Bus.Subscribe(u"request.mail",
                  TMessageBusClientDataEvent(this,
                                             [Reply](IMessageBusEx&, const String&, TBusData* Data) {
                                               ++Requests;
                                               Reply(*dynamic_cast<TMailMessage*>(Data));
                                             }),
                  nullptr);
  }
  void OneFile()
  {
    Job.List().Add(Folder.File(u"source.eml"));
    Job.List().SetInfo(0, kMailInfo, TFileListInfo{});
  }

  TMessageBus Bus;
  static inline int Requests = 0;
};

TEST_F(MailDestination, OneFileAsksForItsMessage)
{
  OneFile();
  Requests = 0;
  Answer([](TMailMessage& Record) { Record.Msg = HelloMessage(); });
  ASSERT_TRUE(Job.InitDestination());
  EXPECT_EQ(Requests, 1);
  EXPECT_EQ(Job.Destination(), IncludePathDelimiterEx(Job.GetStartFolder()) + u"0. 2024-03-05 - Hello.pdf");
}

TEST_F(MailDestination, AnEmptyTemplateNameFallsBackToTheSourceName)
{
  OneFile();
  Answer([](TMailMessage& Record) { Record.Msg = HelloMessage(); });
  Job.SetFileNameTemplate(u"[nonsense]");
  ASSERT_TRUE(Job.InitDestination());
  EXPECT_EQ(ExtractFileNameAny(Job.Destination()), u"source.pdf");
}

TEST_F(MailDestination, AFailedRequestFails)
{
  OneFile();
  Answer([](TMailMessage&) { throw EConvertError(u"unreadable"); });
  EXPECT_FALSE(Job.InitDestination());

  TMailProperties noAnswer;
  noAnswer.List().Add(Folder.File(u"other.eml"));
  noAnswer.List().SetInfo(0, kMailInfo, TFileListInfo{});
  EXPECT_FALSE(noAnswer.InitDestination()) << "the subscriber leaves no message";

  TMailProperties noInfo;
  noInfo.List().Add(Folder.File(u"third.eml"));
  EXPECT_FALSE(noInfo.InitDestination());
}

TEST_F(MailDestination, MailboxAndPSTNameTheBaseFolder)
{
  Job.SetConvertType(mctMBox);
  AddFiles(2);
  Job.List().SetBasePath(Folder.Path());
  ASSERT_TRUE(Job.InitDestination());
  const String base = Folder.Path().substr(0, Folder.Path().size() - 1);
  EXPECT_TRUE(Job.Destination().ends_with(u"/" + ExtractFileNameAny(base) + u".mbox")) << StringToUtf8(Job.Destination());
  EXPECT_TRUE(Job.CombineFiles());
  EXPECT_FALSE(Job.UseFileNameTemplate);
}

// ---------------------------------------------------------------- counter

TEST(MailCounter, ContinuesFromTheStoredNumber)
{
  const ProjectConfig config;
  auto module = TProjectData::Create<TProjectData>();
  TMailProperties job;
  EXPECT_EQ(job.FirstNumber(), 1);
  job.SetLastProcessedNumber(41);
  job.Counter = -1;
  EXPECT_EQ(job.FirstNumber(), 41);
  TXMLIni stored(UserFolder + u"desktop.xml");
  ASSERT_TRUE(stored.OpenKey(u"Settings", false)) << "the number is flushed at once";
  EXPECT_EQ(stored.ReadInteger(u"LastProcessedNumber", 0), 41);
  TMailProperties next;
  next.Counter = -1;
  EXPECT_EQ(next.FirstNumber(), 41);
  next.Counter = 7;
  EXPECT_EQ(next.FirstNumber(), 7);
}

}  // namespace
