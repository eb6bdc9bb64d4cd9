#pragma once
// The options of a mail conversion job and the names it gives its outputs: the
// destination file of each message and the file of each saved attachment, both
// made from templates of macros filled from the message.
#include <memory>

#include "Common/xFileUtil.h"
#include "Common/xTemplate.h"
#include "Converter/Core/Formats/cmHTMLProp.h"
#include "Converter/Core/Formats/cmImageProp.h"
#include "Converter/Core/Formats/cmPDFProp.h"
#include "Converter/Core/cmProp.h"
#include "Converter/Mail/MailMsgIntf.h"
#include "Converter/Mail/MsgFilter.h"

namespace qvx {

enum TMailConvertType {
  mctHTML, mctPDF, mctTXT, mctDOC, mctRTF, mctXLS, mctTIFF, mctJPEG,
  mctEMF, mctEML, mctMSG, mctXHTML, mctPST, mctXPS, mctMBox, mctVCard
};
const TEnumInfo& MailConvertTypeInfo();
// Default output extension without its dot ("pdf").
String MailConvertTypeExt(TMailConvertType Type);

enum TAttachOptionType {
  aotSave, aotAttachPDF, aotInfo, aotUnpack, aotEmbedImages, aotFitImages, aotConvertMsg, aotSeparateMsg,
  aotZipOriginal, aotConvertDocuments, aotSeparateDocuments, aotAttachesFirst, aotOneAttachPerMail, aotManualSelect
};
using TAttachOptions = unsigned;  // bit 1 << TAttachOptionType
// Whether the attachment files (and a web page's pictures) are written beside
// the output: saved as separate documents, or to be attached to the PDF. An
// output links only the files written.
bool WritesAttachmentFiles(TAttachOptions Options);
const TEnumInfo& AttachOptionInfo();

enum TFileNameOptionType { fnoClearSubject, fnoSharepointCompatible, fnoAnsiOnly };
using TFileNameOptions = unsigned;  // bit 1 << TFileNameOptionType
const TEnumInfo& FileNameOptionInfo();

// The header fields and parts the message page shows.
enum TMailFieldType {
  mitSender, mitRecipient, mitCC, mitBCC, mitDate, mitSubject, mitBody, mitRFCHeaders, mitDateUTC, mitSenderIP
};
using TMailFields = unsigned;  // bit 1 << TMailFieldType
const TEnumInfo& MailFieldInfo();

enum TFormatOptionType { fotXHTML, fotHTMLEmbedImages };
using TFormatOptions = unsigned;  // bit 1 << TFormatOptionType
const TEnumInfo& FormatOptionInfo();

enum TTextExportOptionType { tetUseHTMLBody };
using TTextExportOptions = unsigned;  // bit 1 << TTextExportOptionType
const TEnumInfo& TextExportOptionInfo();

// Scoped: the paper margins own the names pmTop and friends.
enum class TPrintMeta { pmNone, pmTop, pmNext };
const TEnumInfo& PrintMetaInfo();

enum TPageBreakPosition { pbpBefore, pbpAfter };

constexpr unsigned Bit(unsigned member) { return 1u << member; }
// Whether the set holds member's bit.
constexpr bool Has(unsigned set, unsigned member) { return (set & Bit(member)) != 0; }

// The subject trimmed; with Clear, reply and forward prefixes (a ":" within the
// first seven characters) are removed, unless nothing would be left.
String CleanSubject(StringView Subject, bool Clear);

// Names made by a name template may keep macros ("[page]") for a later stage.
// A "[" that a macro's value brings is escaped as "[[]" (a macro that stands
// for the bracket), so that text from a message or a file name never acts as
// a macro. HasNameMacros: the name still holds a macro of the template;
// UnescapeNameMacros gives the final name.
String EscapeNameMacros(StringView Value);
String UnescapeNameMacros(StringView Name);
bool HasNameMacros(StringView Name);
// The name of a macro that stands for a literal "[".
inline constexpr StringView kLiteralBracketMacro = u"[";

// Options for one class of attachments.
class TMailAttachProperties final : public TPersistent {
public:
  static const TPropTable& Table();
  const TPropTable& PropTable() const override { return Table(); }
  String FileNameTemplate = u"[mail]\\[attach]";
  TAttachOptions Options = Bit(aotSave) | Bit(aotSeparateDocuments);
};

enum TMailCombineType { mcbNone, mcbOneFile, mcbLimitMails };
const TEnumInfo& MailCombineTypeInfo();

// Combining limits: with mcbLimitMails each combined file holds LimitMails messages.
class TMailCombineProperties final : public TPersistent {
public:
  static const TPropTable& Table();
  const TPropTable& PropTable() const override { return Table(); }
  TMailCombineType By = mcbNone;
  int LimitMails = 1000;
};

// Page breaks the message page composer inserts at every match of a pattern.
class TMailLayoutProperties final : public TPersistent {
public:
  static const TPropTable& Table();
  const TPropTable& PropTable() const override { return Table(); }
  String InsertPageBreak;  // a regular expression; empty inserts nothing
  TPageBreakPosition InsertPosition = pbpBefore;
};

class TMailProperties : public TCustomProperties, public IAttachPDFOptions {
public:
  TMailProperties();
  ~TMailProperties() override;
  static const TPropTable& Table();
  const TPropTable& PropTable() const override { return Table(); }

  // Before a run: the counter width and, for one file, its named destination.
  bool InitDestination() override;
  // The print route shows every address field.
  void InitPrint() override;
  // A job given both conversions of attachments without separate outputs gets
  // no attachment names; without attachment conversion no documents are converted.
  void CommitCmd() override;
  // A destination that names a file (no pattern, no folder) switches the name template off.
  void CmdSetDestination(const String& FileName, String& CmdConvertType) override;
  // With TitleShrinkDocument the page content leaves room for the header and
  // footer: their margins become the paper's comment margins.
  void Commit() override;
  // A loaded job sizes its pictures by their height.
  void LoadFromIni(IXMLIni& Ini) override;

  // The destination file name of one message (no folder).
  String GetFileNameByTemplate(const IMailMessagePtr& Msg, int Index);
  // The file name of one attachment relative to the destination folder, "/"
  // between folders. Properties, when given, supplies template and options.
  String GetAttachNameByTemplate(const String& MsgFileName, const IMailMessagePtr& Msg,
                                 const TMailAttachProperties* Properties, int AttachIndex, IMailAttach& Attach,
                                 int Index);
  // Fills the value of one macro of a name template from the message.
  virtual void ProcessTemplateMacro(IMailMessage& Msg, int Index, TMacro& Macro);
  // ProcessTemplateMacro for a name: "[last page]" kept for the pages, any
  // other value escaped (EscapeNameMacros).
  void FillNameMacro(IMailMessage& Msg, int Index, TMacro& Macro);
  TPrepareFileNameOptions PrepareFileNameOptions() const;

  // The rendering options' settling of page numbering.
  bool SaveAfterConvert() const override { return FHTMLProperties.SaveAfterConvert(); }

  TMailConvertType ConvertType() const { return FConvertType; }
  // Also chooses the rendering type and, for TIFF, pages in one file.
  void SetConvertType(TMailConvertType Value);
  const String& FileNameTemplate() const { return FFileNameTemplate; }
  void SetFileNameTemplate(const String& Value);
  const String& AttachNameTemplate() const { return FAttachNameTemplate; }
  void SetAttachNameTemplate(const String& Value);
  TAttachOptions Attach() const { return FAttach; }
  bool AttachPDF() const override { return Has(FAttach, aotAttachPDF); }
  // Stores the set; outside loading and preview, aotSeparateMsg follows
  // aotSeparateDocuments and the attachment rule runs.
  void SetAttach(TAttachOptions Value);

  TMailConvertType AttachConvertType() const { return FAttachConvertType; }
  // Also gives converted attached messages that type's extension.
  void SetAttachConvertType(TMailConvertType Value);

  // Outputs measured in inches (header and footer margins).
  bool CommentInInches() const;
  // Outputs that are messages or contacts themselves.
  bool IsMailFormat() const;
  // Pictures go into the output itself (paged outputs, or HTML when asked).
  bool IsEmbeddImages() const;
  // The page shows no header field and no body.
  bool OnlyAttachments() const;
  // The built-in style sheet named CSSStyleName ("MAILCSS1" when there is none of
  // that name), with "\n" after each line; empty when neither exists.
  String GetDefaultCSS() const;

  // Attached documents and messages are converted only into PDF and TIFF.
  bool wizardCanAttachConvert() const { return FConvertType == mctPDF || FConvertType == mctTIFF; }
  bool wizardSelectFolder() const;
  bool wizardSimpleFolder() const;
  bool wizardShowFile() const;
  bool wizardShowTemplate() const;
  bool wizardSelectSimpleFile() const { return FConvertType == mctXLS; }
  bool wizardShowHeader() const;
  bool wizardShowCSS() const;
  bool wizardShowComment() const;
  bool wizardSelectPST() const { return FConvertType == mctPST; }
  bool wizardSelectMBox() const { return FConvertType == mctMBox; }
  bool wizardShowFields() const;
  bool wizardShowAttachments() const;
  bool wizardShowTextFont() const;
  bool wizardShowDocCombineOptions() const;
  bool wizardShowAttachConvert() const;
  bool wizardShowAttachSave() const;

  // Tells option sets apart: a new random GUID for every job.
  const String& GUID() const { return FGUID; }
  // Counts the destinations written in a run.
  int DestinationIndex() const { return FDestinationIndex; }
  void NextDestinationFile() { ++FDestinationIndex; }

  // The first message number of a run: LastProcessedNumber when Counter is -1.
  int FirstNumber() const { return Counter == -1 ? FLastProcessedNumber : Counter; }
  int LastProcessedNumber() const { return FLastProcessedNumber; }
  // Stores the number at once in the desktop settings.
  void SetLastProcessedNumber(int Value);

  THTMLConvertProperties& HTMLProperties() { return FHTMLProperties; }
  const THTMLConvertProperties& HTMLProperties() const { return FHTMLProperties; }
  // Shortcuts to the rendering options' own objects.
  TPDFFileProperties& PDF() { return FHTMLProperties.PDF(); }
  TPaperProperties& Paper() { return FHTMLProperties.Paper(); }
  TTIFFileProperties& TIFF() { return FHTMLProperties.TIFF(); }
  TPageTitle& Title() { return FHTMLProperties.Title(); }
  TPictureProperties& Picture() { return FHTMLProperties.Picture(); }
  TMailCombineProperties& Combine() { return FCombine; }
  TMsgFilterProperties& Filter() { return FFilter; }
  // The contents page of combined PDFs.
  TPDFContentProperties& TOC() { return FTOC; }
  TMailLayoutProperties& Layout() { return FLayout; }
  TTXTFileProperties& Text() { return FText; }
  TDocFileProperties& Doc() { return FDoc; }
  // Kept and copied with the job.
  TMailAttachProperties& ProblemAttach() { return FProblemAttach; }
  // Name template and options of attachments the mail task cannot convert.
  TMailAttachProperties& UnsupportedAttach() { return FUnsupportedAttach; }

  bool UseExternalCSS = false;  // the message page takes its style sheet from ExternalCSSFile
  String ExternalCSSFile;
  String CSSStyleName = u"MAILCSS1";
  bool TitleShrinkDocument = false;  // the page content leaves room for header and footer
  TTextExportOptions TextExportOptions = 0;
  TMailFields Fields = Bit(mitSender) | Bit(mitRecipient) | Bit(mitDate) | Bit(mitSubject) | Bit(mitBody);
  TFormatOptions FormatOptions = 0;
  TPrintMeta PrintMeta = TPrintMeta::pmNone;
  String ExcludeAttachDocuments;
  String AttachDefaultExt = u"pdf";  // extension of converted attached messages
  bool DocConverterOFF = false;
  bool UseFileNameTemplate = true;
  bool UseTemplateForSingleItem = false;  // offer the name template for one message too
  TFileNameOptions FileNameOptions = Bit(fnoClearSubject);
  int Counter = 1;
  int TemplateCountChars = 0;  // width to which "[nn]" is padded

protected:
  // The rendering options write to this job's logs.
  void LogsChanged() override { ShareLogs(FHTMLProperties); }

private:
  // Without conversion of attachments they are saved instead.
  void ApplyAttachRule();
  // A cleaned attachment file name.
  String CleanAttachName(IMailAttach& Attach) const;
  String ValidName(StringView Name) const { return MakeValidFileName(Name, PrepareFileNameOptions()); }

  TMailConvertType FConvertType = mctPDF;
  TMailConvertType FAttachConvertType = mctPDF;
  String FGUID;
  int FDestinationIndex = 0;
  String FFileNameTemplate = u"[nn]. [date:yyyy-mm-dd] - [subject:150]";
  String FAttachNameTemplate = u"[mail]\\[attach]";
  TAttachOptions FAttach = Bit(aotInfo) | Bit(aotFitImages);
  int FLastProcessedNumber = 1;
  THTMLConvertProperties FHTMLProperties;
  TMsgFilterProperties FFilter;
  TPDFContentProperties FTOC;
  TMailCombineProperties FCombine;
  TMailLayoutProperties FLayout;
  TTXTFileProperties FText{this};
  TDocFileProperties FDoc{this};
  TMailAttachProperties FProblemAttach;
  TMailAttachProperties FUnsupportedAttach;
  std::unique_ptr<TTemplate> FTemplate;
  std::unique_ptr<TTemplate> FAttachTemplate;
};

}  // namespace qvx
