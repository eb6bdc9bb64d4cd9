/*
 * Checks TMailProperties, the options object of a mail conversion job, together with its macro
 * helper and the list of files to combine. The table tests build a fresh job for each row, so
 * settings derived from one output type cannot leak into the next. Members are reached directly
 * or, through Text and SetText, by property name and text. The setters depend on each other:
 * setting the convert type also moves fields and extensions, so rows set the type before the
 * attachment options, and switch preview on where a set must be stored unchanged.
 */
#include <gtest/gtest.h>

#include "Common/xFileUtil.h"
#include "Common/xResources.h"
#include "Common/xUnicode.h"
#include "Converter/Mail/MailCombineList.h"
#include "Converter/Mail/MailCommentHelper.h"
#include "Converter/Mail/MailProp.h"
#include "Converter/Mail/dmMail.h"
#include "support/ProjectConfig.h"
#include "support/TempFolder.h"

using namespace qvx;
using namespace qvx::testing;

namespace {

// A newly built job shows exactly these five fields. The expected sets below are built from this
// constant by adding or removing single bits.
constexpr TMailFields kPageFields =
    Bit(mitSender) | Bit(mitRecipient) | Bit(mitDate) | Bit(mitSubject) | Bit(mitBody);
// EML, MSG, PST and MBox expect this larger set after SetConvertType; the other types, vCard among
// them, stay with the five page fields.
constexpr TMailFields kUpToRawHeaders = kPageFields | Bit(mitCC) | Bit(mitBCC) | Bit(mitRFCHeaders);

String Text(const TPersistent& Obj, StringView Name)
{
  // An unknown name is reported with EXPECT, because ASSERT cannot be used in a function that
  // returns a value. The caller gets an empty string and goes on.
  const TPropInfo* info = FindPropInfo(Obj, Name);
  EXPECT_NE(info, nullptr) << StringToUtf8(Name);
  return info ? GetPropText(Obj, *info) : String();
}

void SetText(TPersistent& Obj, StringView Name, StringView Value)
{
  // A failed ASSERT leaves only this helper, not the calling test. The test then continues with
  // the property unset, so its later checks may fail as well.
  const TPropInfo* info = FindPropInfo(Obj, Name);
  ASSERT_NE(info, nullptr) << StringToUtf8(Name);
  SetPropText(Obj, *info, Value);
}

// ---------------------------------------------------------------- output types

TEST(MailJobTypes, FieldsAndAttachmentTypeFollowTheOutputType)
{
  // Inches is the expected CommentInInches. EmbedsImages is the answer while FormatOptions is
  // still as SetConvertType left it, before the loop body sets the embedding flag.
  struct Case {
    TMailConvertType Type;
    TMailFields Fields;
    bool Inches, MailFormat, EmbedsImages;
  };
  // Two rows break the pattern that raw headers and mail format go together: mctMBox has the
  // headers but is no mail format, and mctVCard is a mail format with the page fields only.
  for (const Case& c :
       {Case{mctHTML, kPageFields, false, false, false}, Case{mctPDF, kPageFields, true, false, true},
        Case{mctTXT, kPageFields, false, false, false}, Case{mctDOC, kPageFields, true, false, true},
        Case{mctRTF, kPageFields, true, false, true}, Case{mctXLS, kPageFields, false, false, true},
        Case{mctTIFF, kPageFields, false, false, true}, Case{mctJPEG, kPageFields, false, false, true},
        Case{mctEMF, kPageFields, false, false, true}, Case{mctEML, kUpToRawHeaders, false, true, false},
        Case{mctMSG, kUpToRawHeaders, false, true, false}, Case{mctXHTML, kPageFields, false, false, false},
        Case{mctPST, kUpToRawHeaders, false, true, false}, Case{mctXPS, kPageFields, true, false, true},
        Case{mctMBox, kUpToRawHeaders, false, false, false}, Case{mctVCard, kPageFields, false, true, false}}) {
    TMailProperties job;
    job.SetConvertType(c.Type);
    const std::string what = StringToUtf8(MailConvertTypeInfo().Names[c.Type]);
    EXPECT_EQ(job.Fields, c.Fields) << what;
    // As long as no attachment type was set by itself, it follows the output type, and its
    // extension does too.
    EXPECT_EQ(job.AttachConvertType(), c.Type) << what;
    EXPECT_EQ(job.AttachDefaultExt, job.DefaultExt) << what;
    EXPECT_EQ(Text(job, u"CommentInInches"), c.Inches ? u"True" : u"False") << what;
    EXPECT_EQ(job.IsMailFormat(), c.MailFormat) << what;
    EXPECT_EQ(job.IsEmbeddImages(), c.EmbedsImages) << what;
    // Asked for, every output embeds its pictures.
    job.FormatOptions = Bit(fotHTMLEmbedImages);
    EXPECT_TRUE(job.IsEmbeddImages()) << what;
  }
}

TEST(MailJobTypes, AnAttachmentTypeOfItsOwnKeepsItsExtension)
{
  // A new job writes PDF without any call of SetConvertType. Setting the attachment type to TIFF
  // must therefore leave the main type and the extension pdf alone.
  TMailProperties job;
  SetText(job, u"AttachConvertType", u"mctTIFF");
  EXPECT_EQ(job.AttachDefaultExt, u"tiff");
  EXPECT_EQ(job.ConvertType(), mctPDF);
  EXPECT_EQ(job.DefaultExt, u"pdf");
}

TEST(MailJobTypes, OnlyAttachmentsWithoutPageFields)
{
  TMailProperties job;
  EXPECT_FALSE(job.OnlyAttachments());
  // CC is not among the five default fields, yet it alone is enough for a page. The answer thus
  // cannot be had by comparing Fields with the default set.
  job.Fields = Bit(mitCC);
  EXPECT_FALSE(job.OnlyAttachments());
  // These three bits do not make a page of their own, so a job with only them writes nothing but
  // attachments.
  job.Fields = Bit(mitRFCHeaders) | Bit(mitDateUTC) | Bit(mitSenderIP);
  EXPECT_TRUE(job.OnlyAttachments()) << "only the fields up to the body count";
}

// ---------------------------------------------------------------- wizard flags

// The names of the wizard flags that read true, in table order.
String TrueFlags(const TPersistent& Job)
{
  String names;
  // The flags come out in the order of the property table, so moving a wizard property there
  // changes the expected strings of the test below.
  for (const TPropInfo& info : Job.PropTable().Props()) {
    // The two flags named here are skipped whatever they read, so the expected strings say nothing
    // about them.
    if (!info.Name.starts_with(u"wizard") || info.Name == u"wizardShowThreads" ||
        info.Name == u"wizardShowSelectConvertType" || GetPropText(Job, info) != u"True")
      continue;
    if (!names.empty()) names += u' ';
    // Six characters are the length of "wizard": wizardShowFile is listed as ShowFile.
    names += info.Name.substr(6);
  }
  return names;
}

TEST(MailJobWizard, FlagsByFileCountAndOutputType)
{
  struct Case {
    TMailConvertType Type;
    int Files;
    TAttachOptions Attach;
    bool Combine;
    const char16_t* Flags;
  };
  // Rows with this set also have aotSave, yet expect ShowAttachConvert and not ShowAttachSave:
  // converting documents takes precedence over plain saving.
  const TAttachOptions convert = Bit(aotConvertDocuments) | Bit(aotSave);
  TempFolder folder;
  // The target flag depends on type and file count. One PDF gives ShowFile and two give
  // SelectFolder, while two HTML files give SimpleFolder. ShowTemplate comes with several separate
  // outputs, so the combined DOC row lacks it. PST and MBox have selectors of their own, and vCard
  // asks for a folder even for a single file.
  for (const Case& c : {
           Case{mctPDF, 1, Bit(aotSave), false, u"ShowFile ShowHeader ShowCSS ShowComment ShowFields ShowAttachments "
                                                u"ShowAttachSave CanAttachConvert"},
           Case{mctPDF, 2, convert, false, u"SelectFolder ShowHeader ShowTemplate ShowCSS ShowComment ShowFields "
                                           u"ShowAttachments ShowTextFont ShowAttachConvert CanAttachConvert"},
           Case{mctHTML, 2, Bit(aotInfo), false,
                u"SimpleFolder ShowTemplate ShowCSS ShowFields ShowAttachments ShowAttachSave"},
           Case{mctTXT, 1, Bit(aotSave), false, u"ShowFile ShowFields ShowAttachments ShowAttachSave"},
           Case{mctDOC, 2, Bit(aotSave), true, u"SelectFolder ShowHeader ShowCSS ShowFields ShowAttachments "
                                               u"ShowDocCombineOptions ShowAttachSave"},
           Case{mctXLS, 3, Bit(aotSave), false, u"SelectSimpleFile ShowHeader ShowFields"},
           Case{mctTIFF, 1, convert, false, u"ShowFile ShowHeader ShowCSS ShowComment ShowFields ShowAttachments "
                                            u"ShowTextFont ShowAttachConvert CanAttachConvert"},
           Case{mctJPEG, 2, Bit(aotSave), false, u"SimpleFolder ShowHeader ShowTemplate ShowCSS ShowComment "
                                                 u"ShowFields ShowAttachments ShowAttachSave"},
           Case{mctEML, 2, Bit(aotSave), false, u"SimpleFolder ShowTemplate"},
           Case{mctPST, 1, Bit(aotSave), false, u"ShowHeader SelectPST"},
           Case{mctMBox, 2, Bit(aotSave), false, u"ShowHeader SelectMBox"},
           Case{mctVCard, 1, Bit(aotSave), false, u"SimpleFolder"},
       }) {
    TMailProperties job;
    job.SetConvertType(c.Type);
    job.SetAttach(c.Attach);
    // Combining is switched on only where the row asks for it, so the other rows also test the
    // state a new job has.
    if (c.Combine) job.SetCombineFiles(true);
    for (int i = 0; i < c.Files; ++i) job.List().Add(folder.File(u"f" + IntToStr(i) + u".eml"));
    EXPECT_EQ(TrueFlags(job), c.Flags) << StringToUtf8(MailConvertTypeInfo().Names[c.Type]) << " x" << c.Files;
  }
}

// ---------------------------------------------------------------- command-line forms

TEST(MailJobCommandLine, EachFormWritesItsMember)
{
  // Each row states both complete sets, Fields and Attach, so a form that writes its own bit but
  // disturbs another one, or the other set, is caught.
  struct Case {
    const char16_t* Name;
    const char16_t* Value;
    TMailFields Fields;
    TAttachOptions Attach;
  };
  const TMailFields fields = kPageFields;
  // The starting set already holds two bits, so the forms given False have something to clear:
  // cmdAttachInfo False leaves aotFitImages, and cmdAttachFitImages False leaves aotInfo.
  const TAttachOptions attach = Bit(aotInfo) | Bit(aotFitImages);
  // Two forms set more than the bit they are named after. cmdAttachEmbedPDF adds aotSave to
  // aotAttachPDF, and cmdAttachSeparateMsg adds aotConvertMsg to aotSeparateMsg. The other forms
  // change a single bit.
  for (const Case& c : {
           Case{u"cmdSender", u"False", fields & ~Bit(mitSender), attach},
           Case{u"cmdCC", u"True", fields | Bit(mitCC), attach},
           Case{u"cmdBCC", u"True", fields | Bit(mitBCC), attach},
           Case{u"cmdHeaders", u"True", fields | Bit(mitRFCHeaders), attach},
           Case{u"cmdDateUTC", u"True", fields | Bit(mitDateUTC), attach},
           Case{u"cmdBody", u"False", fields & ~Bit(mitBody), attach},
           Case{u"cmdAttachInfo", u"False", fields, Bit(aotFitImages)},
           Case{u"cmdAttachSave", u"True", fields, attach | Bit(aotSave)},
           Case{u"cmdAttachEmbedPDF", u"True", fields, attach | Bit(aotAttachPDF) | Bit(aotSave)},
           Case{u"cmdAttachSeparateMsg", u"True", fields, attach | Bit(aotSeparateMsg) | Bit(aotConvertMsg)},
           Case{u"cmdAttachUnpack", u"True", fields, attach | Bit(aotUnpack)},
           Case{u"cmdAttachEmbedImages", u"True", fields, attach | Bit(aotEmbedImages)},
           Case{u"cmdAttachFitImages", u"False", fields, Bit(aotInfo)},
       }) {
    TMailProperties job;
    job.SetConvertType(mctHTML);  // cannot convert attachments: the rule of Attach must not run
    // Preview is on only around SetAttach, which then stores the set unchanged. It is off again
    // before the form is written, so the form works on a job in its normal state.
    job.SetPreview(true);
    job.SetAttach(attach);
    job.SetPreview(false);
    SetText(job, c.Name, c.Value);
    EXPECT_EQ(job.Fields, c.Fields) << StringToUtf8(c.Name);
    EXPECT_EQ(job.Attach(), c.Attach) << StringToUtf8(c.Name);
    // The form has to read back the text it was given, so reading and writing must agree on what
    // the bits mean.
    EXPECT_EQ(Text(job, c.Name), c.Value) << StringToUtf8(c.Name);
  }
}

TEST(MailJobCommandLine, OtherForms)
{
  TMailProperties job;
  SetText(job, u"cmdLastCounter", u"True");
  // The form has no member of its own: True is kept as the counter value -1, and a counter such as
  // 5 reads as False.
  EXPECT_EQ(job.Counter, -1);
  job.Counter = 5;
  EXPECT_EQ(Text(job, u"cmdLastCounter"), u"False");
  SetText(job, u"cmdLastCounter", u"True");
  SetText(job, u"cmdLastCounter", u"False");
  // Writing False does not bring back an earlier counter. After 5, True and False the counter
  // starts again at 1.
  EXPECT_EQ(job.Counter, 1) << "not the former 5";

  SetText(job, u"cmdExternalCSS", u"/home/u/mail.css");
  EXPECT_EQ(job.ExternalCSSFile, u"/home/u/mail.css");
  // One form writes two members, the path and the switch that makes the job use it.
  EXPECT_TRUE(job.UseExternalCSS);
  EXPECT_EQ(Text(job, u"cmdExternalCSS"), u"/home/u/mail.css");

  SetText(job, u"cmdHTMLEmbedImages", u"True");
  EXPECT_EQ(job.FormatOptions, Bit(fotHTMLEmbedImages));
  SetText(job, u"cmdTextUseHTMLBody", u"True");
  EXPECT_EQ(job.TextExportOptions, Bit(tetUseHTMLBody));
  SetText(job, u"cmdClearSubject", u"False");
  SetText(job, u"cmdFileSharepoint", u"True");
  SetText(job, u"cmdAnsiFileNames", u"True");
  // The whole set is compared, so cmdClearSubject given False must leave no bit behind, and the
  // two forms after it must add exactly one each.
  EXPECT_EQ(job.FileNameOptions, Bit(fnoSharepointCompatible) | Bit(fnoAnsiOnly));

  SetText(job.UnsupportedAttach(), u"cmdSave", u"False");
  SetText(job.UnsupportedAttach(), u"cmdAttachPDF", u"True");
  // Here cmdAttachPDF does not bring aotSave along, unlike cmdAttachEmbedPDF of the job itself:
  // saving was switched off first and stays off. aotSeparateDocuments is expected although neither
  // form is named after it.
  EXPECT_EQ(job.UnsupportedAttach().Options, Bit(aotAttachPDF) | Bit(aotSeparateDocuments));
}

TEST(MailJobCommandLine, FormsAreNotStoredButTheirValuesAre)
{
  TMailProperties source;
  // The cmd forms are another view of members such as this one. Storing both would write the same
  // value twice, so only the member may appear in the list collected below.
  source.Fields = Bit(mitSubject) | Bit(mitCC);
  source.FormatOptions = Bit(fotXHTML);
  source.CSSStyleName = u"MAILCSS3";
  source.PrintMeta = TPrintMeta::pmNext;
  source.SetAttachConvertType(mctTIFF);
  source.UnsupportedAttach().FileNameTemplate = u"odd\\[attach]";
  source.ProblemAttach().Options = Bit(aotInfo);
  source.Text().WordWrap = false;
  source.Doc().CombineOptions = cdoEveryFileNewPage;
  source.DocConverterOFF = true;
  TPersistPropList list;
  CollectPersistentProperties(source, list);
  for (const TPersistProp& prop : list) EXPECT_FALSE(prop.Name.starts_with(u"cmd")) << StringToUtf8(prop.Name);

  TMailProperties copy;
  CopyPersistentProperties(source, copy);
  EXPECT_EQ(copy.Fields, Bit(mitSubject) | Bit(mitCC));
  EXPECT_EQ(copy.FormatOptions, Bit(fotXHTML));
  EXPECT_EQ(copy.CSSStyleName, u"MAILCSS3");
  EXPECT_EQ(copy.PrintMeta, TPrintMeta::pmNext);
  EXPECT_EQ(copy.AttachConvertType(), mctTIFF);
  // The source never sets this extension directly. It follows from SetAttachConvertType, and the
  // copy must arrive at the same one.
  EXPECT_EQ(copy.AttachDefaultExt, u"tiff");
  EXPECT_EQ(copy.UnsupportedAttach().FileNameTemplate, u"odd\\[attach]");
  EXPECT_EQ(copy.ProblemAttach().Options, Bit(aotInfo));
  EXPECT_FALSE(copy.Text().WordWrap);
  EXPECT_EQ(copy.Doc().CombineOptions, cdoEveryFileNewPage);
  EXPECT_TRUE(copy.DocConverterOFF);
}

TEST(MailJobCommandLine, CommitCmd)
{
  // KeepsTemplate tells whether the attachment name template is still non-empty after CommitCmd,
  // and After is the attachment set that remains.
  struct Case {
    TMailConvertType Type;
    TAttachOptions Attach;
    bool KeepsTemplate;
    TAttachOptions After;
  };
  const TAttachOptions both = Bit(aotConvertMsg) | Bit(aotConvertDocuments);
  // The template is emptied when messages and documents are both converted and neither is kept
  // separate; either separate bit, or converting documents alone, keeps it. Types that cannot
  // convert documents lose that bit: HTML ends with aotConvertMsg and EML with aotSave. The HTML
  // row still loses its template although only one of the two bits remains.
  for (const Case& c : {Case{mctPDF, both, false, both},
                        Case{mctPDF, both | Bit(aotSeparateMsg), true, both | Bit(aotSeparateMsg)},
                        Case{mctPDF, both | Bit(aotSeparateDocuments), true, both | Bit(aotSeparateDocuments)},
                        Case{mctPDF, Bit(aotConvertDocuments), true, Bit(aotConvertDocuments)},
                        Case{mctHTML, both, false, Bit(aotConvertMsg)},
                        Case{mctEML, Bit(aotConvertDocuments) | Bit(aotSave), true, Bit(aotSave)}}) {
    TMailProperties job;
    job.SetConvertType(c.Type);
    job.SetPreview(true);  // stored as given, as a loaded job has it
    job.SetAttach(c.Attach);
    job.SetPreview(false);
    job.CommitCmd();
    EXPECT_EQ(job.AttachNameTemplate().empty(), !c.KeepsTemplate) << c.Attach;
    EXPECT_EQ(job.Attach(), c.After) << c.Attach;
  }
}

}  // namespace

namespace {

TEST(MailJobCommandLine, ADestinationNamingOneFileSwitchesTheTemplateOff)
{
  TempFolder folder;
  const String sub = folder.Folder(u"sub");
  // Template is the expected UseFileNameTemplate after the destination was set for a job with this
  // number of files.
  struct Case {
    String Destination;
    int Files;
    bool Template;
  };
  // Only a plain file name for a single message switches the template off. A folder keeps it on,
  // with or without the closing separator (the substr row cuts that off), and so does a wildcard.
  // So does a second message, since two outputs cannot share one name.
  for (const Case& c : {Case{folder / u"out.pdf", 1, false}, Case{sub, 1, true},
                        Case{sub.substr(0, sub.size() - 1), 1, true}, Case{folder / u"*.pdf", 1, true},
                        Case{folder / u"out.pdf", 2, true}}) {
    TMailProperties job;
    // The messages go into the list before the destination is set, because CmdSetDestination takes
    // their number into account.
    for (int i = 0; i < c.Files; ++i) job.List().Add(folder / (u"m" + IntToStr(i) + u".eml"));
    String type;
    job.CmdSetDestination(c.Destination, type);
    EXPECT_EQ(job.UseFileNameTemplate, c.Template) << StringToUtf8(c.Destination) << " x" << c.Files;
  }
  TMailProperties one;
  one.List().Add(folder / u"m.eml");
  // The call needs this second argument; its value is not looked at here.
  String type;
  one.CmdSetDestination(folder / u"sub/../out.pdf", type);
  // The path is normalised: sub and the ".." after it cancel out.
  EXPECT_EQ(one.Destination(), folder / u"out.pdf");
}

// ---------------------------------------------------------------- print route, style sheet, identity

TEST(MailJob, ThePrintRouteShowsEveryAddressField)
{
  const auto job = CreatePropertiesPrint(ClassReference<TMailProperties, TCustomProperties>(u"TMailProperties"));
  EXPECT_TRUE(job->GetPreview());
  EXPECT_EQ(static_cast<TMailProperties&>(*job).Fields, kPageFields | Bit(mitCC) | Bit(mitBCC));
  // A job built directly has only the five fields, so CC and BCC above come from the print route
  // and not from the constructor.
  EXPECT_EQ(TMailProperties().Fields, kPageFields);
}

TEST(MailJob, DefaultStyleSheetByNameElseTheFirst)
{
  RegisterResource(u"MAILCSS1", "body { color: black }\n");
  RegisterResource(u"MAILCSSTEST", "a { }\r\nb { }");
  TMailProperties job;
  EXPECT_EQ(job.GetDefaultCSS(), u"body { color: black }\n");
  // The name is matched without regard to case, as the sheet was registered in capitals.
  job.CSSStyleName = u"mailcsstest";
  // The text is rebuilt line by line: CRLF becomes LF, and the last line gets an end although the
  // resource had none.
  EXPECT_EQ(job.GetDefaultCSS(), u"a { }\nb { }\n");
  job.CSSStyleName = u"NOSUCHSHEET";
  EXPECT_EQ(job.GetDefaultCSS(), u"body { color: black }\n");
}

TEST(MailJob, EachJobHasItsOwnGUIDAndCountsDestinations)
{
  TMailProperties first, second;
  // 38 characters are the braced form of a GUID: 32 hexadecimal digits, 4 hyphens and 2 braces.
  EXPECT_EQ(first.GUID().size(), 38u);
  EXPECT_NE(first.GUID(), second.GUID());
  EXPECT_EQ(first.DestinationIndex(), 0);
  first.NextDestinationFile();
  first.NextDestinationFile();
  EXPECT_EQ(first.DestinationIndex(), 2);
}

TEST(MailJob, TakesTheLogTemplateOfTheMailOptions)
{
  const ProjectConfig config;
  const auto module = TProjectData::Create<TEMLProjectData>();
  auto* options = dynamic_cast<TMailConverterOptions*>(&module->GlobalOptions());
  ASSERT_NE(options, nullptr);
  // The option is changed before the job is built, because the job is expected to have the
  // template from its construction on.
  options->LogTemplate = u"[file]: [status]";
  TMailProperties job;
  EXPECT_EQ(Text(job, u"LogTemplate"), u"[file]: [status]");
}

// ---------------------------------------------------------------- helpers of the job

TEST(MailCommentHelper, AddsTheMailSamples)
{
  // The additions are compared as one exact string, so the order of the macros and the CRLF before
  // each of them are part of the contract.
  EXPECT_EQ(TMailCommentHelper().MacroList(), TCommentHelper().MacroList() + u"\r\n[attachment]\r\n[received]");
  // A mail job's header and footer offer them.
  TMailProperties job;
  String list;
  job.Title().MacroList(list);
  EXPECT_EQ(list, TMailCommentHelper().MacroList());
}

// ---------------------------------------------------------------- commit, loading, logs, contents page

TEST(MailJob, CommitLeavesRoomForHeaderAndFooterWhenAsked)
{
  // Top and Bottom are the comment margins expected on the paper after Commit.
  struct Case {
    bool Shrink;
    StringView Header, Footer;
    bool FooterVisible;
    double Top, Bottom;
  };
  // Header margin 0.5, footer margin 0.75 inch.
  for (const Case& c : {Case{true, u"Page [page]", u"[date]", true, 0.5, 0.75},
                        Case{true, u"Page [page]", u"", true, 0.5, 0},
                        Case{true, u"  ", u"[date]", true, 0, 0.75},
                        Case{true, u"Page [page]", u"[date]", false, 0.5, 0},
                        Case{false, u"Page [page]", u"[date]", true, 0, 0}}) {
    TMailProperties job;
    job.TitleShrinkDocument = c.Shrink;
    job.Title().Header().SetMargins(0.25f, 0.5f);
    job.Title().Footer().SetMargins(0.25f, 0.75f);
    job.Title().Header().EnsureBlock(cpLeft).Text = String(c.Header);
    job.Title().Footer().EnsureBlock(cpRight).Text = String(c.Footer);
    job.Title().Footer().SetVisible(c.FooterVisible);
    // A former commit's room goes when it is no longer asked for.
    job.Paper().SetCommentMarginIdx(pmTop, 2);
    job.Paper().SetCommentMarginIdx(pmBottom, 2);
    job.Commit();
    const std::string what = StringToUtf8(String(c.Header) + u"|" + String(c.Footer)) + (c.Shrink ? " shrink" : "");
    // The margins are given as float, but 0.5 and 0.75 are exact in binary, so comparing them as
    // double holds.
    EXPECT_DOUBLE_EQ(job.Paper().GetCommentMarginIdx(pmTop), c.Top) << what;
    EXPECT_DOUBLE_EQ(job.Paper().GetCommentMarginIdx(pmBottom), c.Bottom) << what;
    EXPECT_DOUBLE_EQ(job.Paper().GetCommentMarginIdx(pmLeft), 0) << what;
  }
}

TEST(MailJob, ALoadedJobSizesPicturesByTheirHeight)
{
  TMailProperties saved;
  saved.Picture().SizeType = pstDPI;
  saved.Picture().Width = 300;
  saved.Picture().Height = 200;
  TXMLIni ini;
  ini.OpenKey(u"properties", true);
  saved.SaveToIni(ini);

  TMailProperties loaded;
  // The same key is opened again before loading, so that the job reads what was written above.
  ini.OpenKey(u"properties", false);
  loaded.LoadFromIni(ini);
  EXPECT_EQ(loaded.Picture().SizeType, pstSize);
  // The saved width of 300 is lost: loading turns the DPI setting into a size and uses the height,
  // 200, for both sides.
  EXPECT_EQ(loaded.Picture().Width, 200);
  EXPECT_EQ(loaded.Picture().Height, 200);
}

TEST(MailJob, TheRenderingOptionsWriteToTheJobsLogs)
{
  TempFolder folder;
  TXMLLog other;  // outlives the job that uses it
  TMailProperties job;
  THTMLConvertProperties& html = job.HTMLProperties();
  // There is no text log until a file name is given, whereas the XML log is shared with the
  // rendering options from the start.
  EXPECT_EQ(html.Log(), nullptr);
  EXPECT_EQ(html.XMLLog(), job.XMLLog());

  job.SetLogFileName(folder / u"mail.log");
  ASSERT_NE(job.Log(), nullptr);
  EXPECT_EQ(html.Log(), job.Log());
  job.SetLogFileName(folder / u"other.log");  // the same log object, another file
  EXPECT_EQ(html.GetLogFileName(), folder / u"other.log");
  job.SetLogFileName(String());
  // An empty file name takes the log away again, and the rendering options must drop their pointer
  // with it.
  EXPECT_EQ(html.Log(), nullptr);

  job.SetXMLLog(&other);
  EXPECT_EQ(html.XMLLog(), &other);
  job.SetXMLLogFileName(folder / u"mail.xml");
  // A log handed in from outside stays in use; naming an XML log file afterwards does not put
  // another one in its place.
  EXPECT_EQ(html.XMLLog(), &other);
}

TEST(MailJob, TheContentsPageOptionsAreKeptAndCopied)
{
  TMailProperties source;
  const TPropInfo* info = FindPropInfo(source, u"TOC");
  ASSERT_NE(info, nullptr);
  // The property has to hand out the job's own object and not a copy, otherwise values set through
  // it would be lost.
  EXPECT_EQ(std::get<TPersistent*>(info->Get(source)), &source.TOC());
  source.TOC().SetMarginIdx(cmTop, 1.5);
  TMailProperties copy;
  CopyPersistentProperties(source, copy);
  EXPECT_DOUBLE_EQ(copy.TOC().GetMarginIdx(cmTop), 1.5);
}

TEST(MailCombineList, ClearDeletesAllButTheDestination)
{
  TempFolder folder;
  // File creates the file on disk and returns its path, which the FileExists checks at the end
  // depend on.
  const String dest = folder.File(u"out.pdf");
  const String upper = folder.File(u"OUT.pdf");  // another file on Linux
  const String part = folder.File(u"part.pdf");
  const String renamed = folder.File(u"part2.pdf");

  TMailCombineList list;
  list.Add(dest, u"Message 1");
  list.Add(upper, u"Message 2");
  list.Add(part, u"Message 3");
  list.Add(part, u"Message 3 again");
  // The list allows duplicates, and files and titles are kept in step by index. Removing part
  // drops index 2, and the second entry for the same path moves into its place.
  list.Remove(part);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Map()[2], u"Message 3 again") << "only the first entry goes";
  // The path is replaced and the title stays. From here on the list knows part2.pdf and no longer
  // part.pdf, which decides what Clear deletes.
  list.Update(part, renamed);
  EXPECT_EQ(list.Files()[2], renamed);
  EXPECT_EQ(list.Map()[2], u"Message 3 again");

  // Clear deletes the listed files from disk except the one passed in, and then empties the list.
  list.Clear(dest);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_TRUE(list.Map().empty());
  EXPECT_TRUE(FileExists(dest));
  EXPECT_FALSE(FileExists(upper)) << "paths are compared exactly";
  EXPECT_TRUE(FileExists(part)) << "no longer listed";
  EXPECT_FALSE(FileExists(renamed));
}

}  // namespace
