#pragma once
// The options of a mail conversion job and the names it gives its outputs: the
// destination file of each message and the file of each saved attachment, both
// made from templates of macros filled from the message.
#include <memory>

#include "Common/xFileUtil.h"
#include "Common/xTemplate.h"
#include "Converter/Core/Formats/cmHTMLProp.h"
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
const TEnumInfo& AttachOptionInfo();

enum TFileNameOptionType { fnoClearSubject, fnoSharepointCompatible, fnoAnsiOnly };
using TFileNameOptions = unsigned;  // bit 1 << TFileNameOptionType
const TEnumInfo& FileNameOptionInfo();

constexpr unsigned Bit(unsigned member) { return 1u << member; }

// The subject trimmed; with Clear, reply and forward prefixes (a ":" within the
// first seven characters) are removed, unless nothing would be left.
String CleanSubject(StringView Subject, bool Clear);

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

class TMailProperties : public TCustomProperties {
public:
  TMailProperties();
  ~TMailProperties() override;
  static const TPropTable& Table();
  const TPropTable& PropTable() const override { return Table(); }

  // Before a run: the counter width and, for one file, its named destination.
  bool InitDestination() override;

  // The destination file name of one message (no folder).
  String GetFileNameByTemplate(const IMailMessagePtr& Msg, int Index);
  // The file name of one attachment relative to the destination folder, "/"
  // between folders. Properties, when given, supplies template and options.
  String GetAttachNameByTemplate(const String& MsgFileName, const IMailMessagePtr& Msg,
                                 const TMailAttachProperties* Properties, int AttachIndex, IMailAttach& Attach,
                                 int Index);
  // Fills the value of one macro of a name template from the message.
  virtual void ProcessTemplateMacro(IMailMessage& Msg, int Index, TMacro& Macro);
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
  // Stores the set; outside loading and preview, aotSeparateMsg follows
  // aotSeparateDocuments and the attachment rule runs.
  void SetAttach(TAttachOptions Value);

  // Attached documents and messages are converted only into PDF and TIFF.
  bool wizardCanAttachConvert() const { return FConvertType == mctPDF || FConvertType == mctTIFF; }
  bool wizardSelectFolder() const;
  bool wizardSimpleFolder() const;
  bool wizardShowFile() const;
  bool wizardShowTemplate() const;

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

  bool UseFileNameTemplate = true;
  bool UseTemplateForSingleItem = false;  // offer the name template for one message too
  TFileNameOptions FileNameOptions = Bit(fnoClearSubject);
  int Counter = 1;
  int TemplateCountChars = 0;  // width to which "[nn]" is padded

private:
  // Without conversion of attachments they are saved instead.
  void ApplyAttachRule();
  // A cleaned attachment file name.
  String CleanAttachName(IMailAttach& Attach) const;
  String ValidName(StringView Name) const { return MakeValidFileName(Name, PrepareFileNameOptions()); }

  TMailConvertType FConvertType = mctPDF;
  String FFileNameTemplate = u"[nn]. [date:yyyy-mm-dd] - [subject:150]";
  String FAttachNameTemplate = u"[mail]\\[attach]";
  TAttachOptions FAttach = Bit(aotInfo) | Bit(aotFitImages);
  int FLastProcessedNumber = 1;
  THTMLConvertProperties FHTMLProperties;
  TMsgFilterProperties FFilter;
  TMailCombineProperties FCombine;
  std::unique_ptr<TTemplate> FTemplate;
  std::unique_ptr<TTemplate> FAttachTemplate;
};

}  // namespace qvx
