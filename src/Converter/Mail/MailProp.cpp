/*
 * Holds the settings of a mail conversion, publishes them as property tables for storage and the
 * command line, and builds the output names of messages and attachments. Setting the output type
 * drives much of the rest: extension, fields, rendering type and attachment options follow from
 * it. Names come from bracket templates that are parsed once, cached, and filled again for each
 * message. Text from a message is escaped on the way in, so that a macro left for the mail task
 * can still be told from a plain bracket. InitDestination must run before names are built, because
 * it sets the width of padded counters.
 */
#include "Converter/Mail/MailProp.h"

#include <algorithm>
#include <array>
#include <filesystem>

#include "Common/xRegEx.h"
#include "Common/xResources.h"
#include "Common/xSysUtils.h"
#include "Common/xToken.h"
#include "Common/xUnicode.h"
#include "Converter/Core/ArchiveFiles.h"
#include "Converter/Core/CommandKeys.h"
#include "Converter/Core/dmProject.h"
#include "Converter/Mail/Contacts/ContactIntf.h"
#include "Converter/Mail/MailCommentHelper.h"
#include "Converter/Mail/dmMail.h"

namespace qvx {

namespace {

// The rendering type each output type chooses; -1 leaves it as it is.
constexpr std::array<int, 16> kMailRenderType{-1,    htPDF, -1, htDOC, htRTF, htXLS, htTIFF, htJPG,
                                              htEMF, -1,    -1, -1,    -1,    htPDF, -1,   -1};
// Indexed directly by TMailConvertType, like the rendering table above, so both must keep the
// order of the enumerators. XPS, at position 13, has its own extension here but takes the PDF
// rendering type there.
constexpr std::array<StringView, 16> kMailConvertTypeExt{u"html", u"pdf", u"txt", u"docx", u"rtf", u"xlsx",
                                                         u"tiff", u"jpg", u"emf", u"eml", u"msg", u"html",
                                                         u"pst", u"xps", u"mbox", u"vcf"};
// Longest name part the templates give before the extension.
constexpr std::size_t kMaxNameChars = 250;
// A subject prefix ("Re:", "Fwd:") has its colon within this many characters.
constexpr std::size_t kSubjectPrefixChars = 7;

// The characters trimmed from both ends of the message name when it fills the "mail" macro of an
// attachment template.
TCharSet BlankAndDot()
{
  TCharSet set;
  set.set(' ');
  set.set('.');
  return set;
}

bool TypeIn(TMailConvertType Type, std::initializer_list<TMailConvertType> Types)
{
  return std::find(Types.begin(), Types.end(), Type) != Types.end();
}

// Outputs that store the whole message: they carry every field.
bool IsMailFile(TMailConvertType Type) { return TypeIn(Type, {mctEML, mctMSG, mctPST, mctMBox}); }

// The fields a message written as a message file carries: all up to the raw headers.
constexpr TMailFields kAllMailFields = Bit(mitRFCHeaders + 1) - 1;
// The fields of the message page; none of them leaves only the attachments.
constexpr TMailFields kPageFields = Bit(mitBody + 1) - 1;

// A command-line form of one member of a set field: reading tells whether the
// member is in the set, writing adds or removes it (and with true adds AlsoOn).
template <class C>
void AddSetMember(TPropTableOf<C>& Table, String Name, unsigned C::*Set, unsigned Member, unsigned AlsoOn = 0)
{
  // Reads and writes go straight to the data member. A setter that guards the same set, such as
  // SetAttach for FAttach, is not run by these commands.
  Table
      .Add(std::move(Name), [Set, Member](const C& c) { return Has(c.*Set, Member); },
           [Set, Member, AlsoOn](C& c, bool On) {
             if (On) c.*Set |= Bit(Member) | AlsoOn;
             else c.*Set &= ~Bit(Member);
           })
      .Flags(pfNotStored);
}

// A value taken from a message never makes a folder: only the template does.
String NoFolders(StringView text)
{
  String r(text);
  for (char16_t& c : r)
    if (c == u'/' || c == u'\\') c = u'_';
  return r;
}

// A bare opening bracket starts a macro, so a literal one in a name is written as these three
// characters. A closing bracket needs no escape.
constexpr StringView kEscapedBracket = u"[[]";

// At most Count code units, never half of a surrogate pair nor of an escaped bracket.
String CutChars(StringView text, std::size_t Count)
{
  if (text.size() <= Count) return String(text);
  // A high surrogate in the last kept place would lose its low half, so it is dropped as well.
  if (Count > 0 && text[Count - 1] >= 0xD800 && text[Count - 1] < 0xDC00) --Count;
  // Looks for an escape that starts one or two units before the cut and so would be split by it.
  // With "ab[[]cd" and Count 4 the escape starts at 2, two units back, so Count becomes 2 and the
  // result is "ab".
  for (std::size_t back = 1; back < kEscapedBracket.size() && back <= Count; ++back)
    if (text.substr(Count - back, kEscapedBracket.size()) == kEscapedBracket) {
      Count -= back;
      break;
    }
  return String(text.substr(0, Count));
}

// The extension of a file name, dot included; empty when it has none.
String FileExtWithDot(StringView name)
{
  // The stripped name is taken to be a prefix of the whole one, so what follows it is the
  // extension: "report.pdf" gives ".pdf".
  const String base = StripFileExt(name, true);
  return String(name.substr(base.size()));
}

// The text of a macro kept for the mail task to fill later, with "=" for ":"
// so that it survives the file-name cleaning.
String KeptMacro(const TMacro& Macro)
{
  String r = Macro.Source();
  for (char16_t& c : r)
    if (c == u':') c = u'=';
  return r;
}

// Tries the fields in order of preference and returns the first that holds text other than blanks.
// Values that are not strings are passed over. An empty result makes the caller fall back to
// "Contact" and the index.
String FirstContactField(IContact& Contact)
{
  static constexpr TContactField kFields[] = {cfFileAs,      cfDisplay,    cfFullName,   cfNickName,     cfEMail,
                                              cfLastName,    cfHomePhone,  cfMobilePhone, cfBusinessPhone};
  for (TContactField field : kFields) {
    const TContactValue value = Contact.GetField(field);
    if (const String* text = std::get_if<String>(&value)) {
      const StringView trimmed = Trim(*text);
      if (!trimmed.empty()) return String(trimmed);
    }
  }
  return {};
}

// Null when the message has no list of To recipients or the list is empty, so callers must test
// the result.
IMailRecipientPtr FirstToRecipient(IMailMessage& Msg)
{
  const IMailRecipientListPtr list = Msg.Recipients(mrtTo);
  if (!list || list->Count() == 0) return nullptr;
  return list->GetRecipient(0);
}

String NameOrCaption(IMailRecipient& Recipient)
{
  String name = Recipient.Name();
  return name.empty() ? Recipient.Caption() : name;
}

// "[body:expression/group]": the group of the first match in the text body
// (the HTML body when there is no text body).
String BodyMatch(IMailMessage& Msg, StringView Param)
{
  // The first slash ends the expression, so the expression itself cannot contain one. On the text
  // "Order 4711", "Order (\d+)" takes group 1 and gives "4711", while "Order (\d+)/0" gives "Order
  // 4711".
  const std::size_t slash = Param.find(u'/');
  const StringView expression = Param.substr(0, slash);
  int group = 1;
  if (slash != StringView::npos) group = StrToIntDef(String(Param.substr(slash + 1)), 1);
  String body = Msg.Body(mbtText);
  if (body.empty()) body = Msg.Body(mbtHTML);
  std::vector<TRegExGroup> groups;
  // A template is typed by the user, so an expression that does not compile yields an empty value
  // instead of stopping the run.
  try {
    if (!TRegEx(expression, roNotEmpty).Search(body, &groups)) return {};
  } catch (const ERegExError&) {
    return {};
  }
  // A group number that is out of range, or a group that took no part in the match, falls back to
  // the whole match in group 0.
  const TRegExGroup& chosen =
      group >= 0 && static_cast<std::size_t>(group) < groups.size() && groups[group].Position != String::npos
          ? groups[group]
          : groups[0];
  return body.substr(chosen.Position, chosen.Length);
}

}  // namespace

// Turns "[Urgent] Offer" into "[[]Urgent] Offer". Apply it once to each value: a second pass would
// escape the bracket of the escape itself.
String EscapeNameMacros(StringView Value)
{
  String r;
  r.reserve(Value.size());
  for (const char16_t c : Value) {
    if (c == u'[') r += kEscapedBracket;
    else r += c;
  }
  return r;
}

String UnescapeNameMacros(StringView Name)
{
  String r;
  r.reserve(Name.size());
  for (std::size_t i = 0; i < Name.size(); ++i) {
    r += Name[i];
    // The opening bracket has just been copied, so the other two characters of the escape are
    // skipped. "[[]a]" becomes "[a]", while a real macro such as "[page]" passes through
    // unchanged.
    if (Name.substr(i, kEscapedBracket.size()) == kEscapedBracket) i += kEscapedBracket.size() - 1;
  }
  return r;
}

// True when a bracket is left that is not part of an escape: "a[page]" has a macro, "a[[]b" has
// none. Stepping over the whole escape matters, because its second bracket would otherwise be
// taken for a macro.
bool HasNameMacros(StringView Name)
{
  for (std::size_t i = Name.find(u'['); i != StringView::npos; i = Name.find(u'[', i + 1)) {
    if (Name.substr(i, kEscapedBracket.size()) != kEscapedBracket) return true;
    i += kEscapedBracket.size() - 1;
  }
  return false;
}

// The names stand in the same order as the extension table, so a new type needs an entry at the
// same position in both and in the rendering table.
const TEnumInfo& MailConvertTypeInfo()
{
  static const TEnumInfo info{{u"mctHTML", u"mctPDF", u"mctTXT", u"mctDOC", u"mctRTF", u"mctXLS", u"mctTIFF",
                               u"mctJPEG", u"mctEMF", u"mctEML", u"mctMSG", u"mctXHTML", u"mctPST", u"mctXPS",
                               u"mctMBox", u"mctVCard"}};
  return info;
}

// The extension comes without a dot; the code that joins it to a name adds one. Type is used as an
// index without a range check, so it must be a real enumerator.
String MailConvertTypeExt(TMailConvertType Type) { return String(kMailConvertTypeExt[Type]); }

const TEnumInfo& AttachOptionInfo()
{
  static const TEnumInfo info{{u"aotSave", u"aotAttachPDF", u"aotInfo", u"aotUnpack", u"aotEmbedImages",
                               u"aotFitImages", u"aotConvertMsg", u"aotSeparateMsg", u"aotZipOriginal",
                               u"aotConvertDocuments", u"aotSeparateDocuments", u"aotAttachesFirst",
                               u"aotOneAttachPerMail", u"aotManualSelect"}};
  return info;
}

const TEnumInfo& MailFieldInfo()
{
  static const TEnumInfo info{{u"mitSender", u"mitRecipient", u"mitCC", u"mitBCC", u"mitDate", u"mitSubject",
                               u"mitBody", u"mitRFCHeaders", u"mitDateUTC", u"mitSenderIP"}};
  return info;
}

const TEnumInfo& FormatOptionInfo()
{
  static const TEnumInfo info{{u"fotXHTML", u"fotHTMLEmbedImages"}};
  return info;
}

const TEnumInfo& TextExportOptionInfo()
{
  static const TEnumInfo info{{u"tetUseHTMLBody"}};
  return info;
}

const TEnumInfo& PrintMetaInfo()
{
  static const TEnumInfo info{{u"pmNone", u"pmTop", u"pmNext"}};
  return info;
}

const TEnumInfo& FileNameOptionInfo()
{
  static const TEnumInfo info{{u"fnoClearSubject", u"fnoSharepointCompatible", u"fnoAnsiOnly"}};
  return info;
}

String CleanSubject(StringView Subject, bool Clear)
{
  const String trimmed(Trim(Subject));
  if (!Clear) return trimmed;
  String r = trimmed;
  // Removes one prefix per round, so "Re: Fwd: Offer" becomes "Fwd: Offer" and then "Offer". A
  // colon at position 7 or later ends the loop, which keeps "Invoice: May" whole, but a short word
  // such as "Note:" is removed too.
  for (;;) {
    const std::size_t colon = r.find(u':');
    if (colon == String::npos || colon >= kSubjectPrefixChars) break;
    r = String(Trim(StringView(r).substr(colon + 1)));
  }
  // A subject made of nothing but prefixes, such as "Re:", keeps its trimmed text rather than
  // becoming empty.
  return r.empty() ? trimmed : r;
}

const TPropTable& TMailAttachProperties::Table()
{
  using C = TMailAttachProperties;
  // Built by the lambda on the first call and shared by all objects afterwards. The two commands
  // change single bits of the same Options set that is published above them.
  static const TPropTableOf<C> table = [] {
    TPropTableOf<C> t(u"TMailAttachProperties", nullptr);
    t.Field(u"FileNameTemplate", &C::FileNameTemplate)
        .Field(u"Options", &C::Options)
        .AsSet(AttachOptionInfo())
        .Default(Bit(aotSave) | Bit(aotSeparateDocuments));
    AddSetMember(t, u"cmdSave", &C::Options, aotSave);
    AddSetMember(t, u"cmdAttachPDF", &C::Options, aotAttachPDF);
    return t;
  }();
  return table;
}

const TEnumInfo& MailCombineTypeInfo()
{
  static const TEnumInfo info{{u"mcbNone", u"mcbOneFile", u"mcbLimitMails"}};
  return info;
}

const TPropTable& TMailCombineProperties::Table()
{
  using C = TMailCombineProperties;
  static const TPropTableOf<C> table = [] {
    TPropTableOf<C> t(u"TMailCombineProperties", nullptr);
    t.Field(u"By", &C::By).Enum(MailCombineTypeInfo()).Field(u"LimitMails", &C::LimitMails).Default(1000);
    return t;
  }();
  return table;
}

const TPropTable& TMailLayoutProperties::Table()
{
  // Nothing published: the pattern and its position are set by the program.
  static const TPropTable table(u"TMailLayoutProperties", nullptr);
  return table;
}

// ---------------------------------------------------------------- TMailProperties

TMailProperties::TMailProperties() : FGUID(NewGuidText())
{
  FHTMLProperties.Owner = this;
  // The helper has to be in place before the title is used, since the title belongs to the
  // rendering properties and not to this class.
  FHTMLProperties.Title().SetHelper(std::make_unique<TMailCommentHelper>());
  ShareLogs(FHTMLProperties);
  // Web pictures are fetched only when the user or the command line asks.
  FHTMLProperties.DisableINet = true;
  // Besides the plain types, "pdfa" is accepted as PDF with the PDFA flag set. The type is set
  // first and the flag after it. The callback keeps a pointer to this object.
  RegisterConvertTypeInterceptor(u"pdfa", [this](const String&) {
    SetConvertType(mctPDF);
    PDF().PDFA = true;
  });
  SetPropertyOptions(potFileDestination);
  // Goes through the setter, so that extension, attachment type, rendering type and attachment
  // options agree from the start.
  SetConvertType(mctPDF);
  // Without project data the last number and the log template keep their initial values, so the
  // object can also be created outside a project.
  if (ProjectData) {
    IXMLIni& ini = ProjectData->DesktopIni();
    if (ini.OpenKey(u"Settings", false)) FLastProcessedNumber = ini.ReadInteger(u"LastProcessedNumber", 1);
    if (const auto* options = dynamic_cast<const TMailConverterOptions*>(&ProjectData->GlobalOptions()))
      FLogTemplate = options->LogTemplate;
  }
}

TMailProperties::~TMailProperties() = default;

const TPropTable& TMailProperties::Table()
{
  using C = TMailProperties;
  // The nested property objects are handed out by pointer through const getters, hence the
  // const_casts: a caller that writes through the pointer changes the object itself.
  static const TPropTableOf<C> table = [] {
    TPropTableOf<C> t(u"TMailProperties", &TCustomProperties::Table());
    t.Add(u"CommentInInches", &C::CommentInInches)
        .Field(u"UseExternalCSS", &C::UseExternalCSS)
        .Field(u"ExternalCSSFile", &C::ExternalCSSFile)
        .Field(u"CSSStyleName", &C::CSSStyleName)
        .Add(u"cmdExternalCSS", &C::ExternalCSSFile,
             [](C& c, const String& Value) {
               // Naming a style sheet on the command line also switches its use on, so no second
               // option is needed.
               c.ExternalCSSFile = Value;
               c.UseExternalCSS = true;
             })
        .Flags(pfNotStored)
        .Add(u"PDF", [](const C& c) { return &const_cast<C&>(c).PDF(); })
        .Add(u"Paper", [](const C& c) { return &const_cast<C&>(c).Paper(); })
        .Add(u"TIFF", [](const C& c) { return &const_cast<C&>(c).TIFF(); })
        .Add(u"Title", [](const C& c) { return &const_cast<C&>(c).Title(); })
        .Add(u"Picture", [](const C& c) { return &const_cast<C&>(c).Picture(); })
        .Field(u"TitleShrinkDocument", &C::TitleShrinkDocument)
        .Add(u"Text", [](const C& c) { return const_cast<TTXTFileProperties*>(&c.FText); })
        .Field(u"TextExportOptions", &C::TextExportOptions)
        .AsSet(TextExportOptionInfo())
        .Add(u"Doc", [](const C& c) { return const_cast<TDocFileProperties*>(&c.FDoc); })
        .Field(u"Fields", &C::Fields)
        .AsSet(MailFieldInfo())
        .Default(Bit(mitSender) | Bit(mitRecipient) | Bit(mitDate) | Bit(mitSubject) | Bit(mitBody))
        .Add(u"Attach", &C::Attach, &C::SetAttach)
        .AsSet(AttachOptionInfo())
        .Default(Bit(aotInfo) | Bit(aotFitImages))
        .Add(u"ProblemAttach", [](const C& c) { return const_cast<TMailAttachProperties*>(&c.FProblemAttach); })
        .Add(u"UnsupportedAttach", [](const C& c) { return const_cast<TMailAttachProperties*>(&c.FUnsupportedAttach); })
        .Field(u"FormatOptions", &C::FormatOptions)
        .AsSet(FormatOptionInfo())
        .Field(u"PrintMeta", &C::PrintMeta)
        .Enum(PrintMetaInfo())
        .Field(u"UseFileNameTemplate", &C::UseFileNameTemplate)
        .Default(1);
    AddSetMember(t, u"cmdHTMLEmbedImages", &C::FormatOptions, fotHTMLEmbedImages);
    // ConvertType, Attach and the two name templates are published with their setters, so that the
    // dependent settings and the cached templates follow a change. cmdLastCounter is a view of
    // Counter: it reads true at -1, and writing false puts Counter back to 1 whatever it held.
    t.Add(u"ConvertType", &C::ConvertType, &C::SetConvertType)
        .Enum(MailConvertTypeInfo())
        .Default(mctPDF)
        .Add(u"HTMLProperties", [](const C& c) { return const_cast<THTMLConvertProperties*>(&c.FHTMLProperties); })
        .Add(u"FileNameTemplate", &C::FileNameTemplate, &C::SetFileNameTemplate)
        .Field(u"Counter", &C::Counter)
        .Default(1)
        .Add(u"cmdLastCounter", [](const C& c) { return c.Counter == -1; },
             [](C& c, bool Last) { c.Counter = Last ? -1 : 1; })
        .Flags(pfNotStored)
        .Add(u"AttachNameTemplate", &C::AttachNameTemplate, &C::SetAttachNameTemplate)
        .Field(u"ExcludeAttachDocuments", &C::ExcludeAttachDocuments)
        .Add(u"AttachConvertType", &C::AttachConvertType, &C::SetAttachConvertType)
        .Enum(MailConvertTypeInfo())
        .Default(mctPDF)
        .Field(u"AttachDefaultExt", &C::AttachDefaultExt)
        .Field(u"FileNameOptions", &C::FileNameOptions)
        .AsSet(FileNameOptionInfo())
        .Default(Bit(fnoClearSubject))
        .Field(u"DocConverterOFF", &C::DocConverterOFF)
        .Add(u"Layout", [](const C& c) { return const_cast<TMailLayoutProperties*>(&c.FLayout); })
        .Add(u"Filter", [](const C& c) { return const_cast<TMsgFilterProperties*>(&c.FFilter); })
        .Add(u"TOC", [](const C& c) { return const_cast<TPDFContentProperties*>(&c.FTOC); })
        .Add(u"Combine", [](const C& c) { return const_cast<TMailCombineProperties*>(&c.FCombine); })
        .Add(u"wizardSelectFolder", &C::wizardSelectFolder)
        .Add(u"wizardSimpleFolder", &C::wizardSimpleFolder)
        .Add(u"wizardShowFile", &C::wizardShowFile)
        .Add(u"wizardSelectSimpleFile", &C::wizardSelectSimpleFile)
        .Add(u"wizardShowHeader", &C::wizardShowHeader)
        .Add(u"wizardShowTemplate", &C::wizardShowTemplate)
        .Add(u"wizardShowCSS", &C::wizardShowCSS)
        .Add(u"wizardShowComment", &C::wizardShowComment)
        .Add(u"wizardSelectPST", &C::wizardSelectPST)
        .Add(u"wizardSelectMBox", &C::wizardSelectMBox)
        .Add(u"wizardShowFields", &C::wizardShowFields)
        .Add(u"wizardShowAttachments", &C::wizardShowAttachments)
        .Add(u"wizardShowTextFont", &C::wizardShowTextFont)
        .Add(u"wizardShowDocCombineOptions", &C::wizardShowDocCombineOptions)
        .Add(u"wizardShowAttachConvert", &C::wizardShowAttachConvert)
        .Add(u"wizardShowAttachSave", &C::wizardShowAttachSave)
        .Add(u"wizardCanAttachConvert", &C::wizardCanAttachConvert);
    // One switch for each listed field, all working on the Fields set. mitSenderIP has no switch
    // and can be chosen only through Fields.
    const std::pair<StringView, TMailFieldType> fields[] = {
        {u"cmdSender", mitSender}, {u"cmdRecipient", mitRecipient}, {u"cmdCC", mitCC},
        {u"cmdBCC", mitBCC},       {u"cmdDate", mitDate},           {u"cmdSubject", mitSubject},
        {u"cmdHeaders", mitRFCHeaders}, {u"cmdDateUTC", mitDateUTC}, {u"cmdBody", mitBody}};
    for (const auto& [name, field] : fields) AddSetMember(t, String(name), &C::Fields, field);
    // These switches change FAttach itself, so the coupling of separate documents and separate
    // messages in SetAttach does not happen here. CommitCmd makes the later corrections.
    AddSetMember(t, u"cmdAttachSave", &C::FAttach, aotSave);
    // Embedding also turns saving on, just as cmdAttachSeparateMsg below also turns message
    // conversion on. Switching either off clears its own bit alone and leaves the added one set.
    AddSetMember(t, u"cmdAttachEmbedPDF", &C::FAttach, aotAttachPDF, Bit(aotSave));
    AddSetMember(t, u"cmdAttachInfo", &C::FAttach, aotInfo);
    AddSetMember(t, u"cmdAttachUnpack", &C::FAttach, aotUnpack);
    AddSetMember(t, u"cmdAttachEmbedImages", &C::FAttach, aotEmbedImages);
    AddSetMember(t, u"cmdAttachConvertMsg", &C::FAttach, aotConvertMsg);
    AddSetMember(t, u"cmdAttachSeparateMsg", &C::FAttach, aotSeparateMsg, Bit(aotConvertMsg));
    AddSetMember(t, u"cmdAttachFitImages", &C::FAttach, aotFitImages);
    AddSetMember(t, u"cmdClearSubject", &C::FileNameOptions, fnoClearSubject);
    AddSetMember(t, u"cmdFileSharepoint", &C::FileNameOptions, fnoSharepointCompatible);
    AddSetMember(t, u"cmdAnsiFileNames", &C::FileNameOptions, fnoAnsiOnly);
    AddSetMember(t, u"cmdTextUseHTMLBody", &C::TextExportOptions, tetUseHTMLBody);
    return t;
  }();
  return table;
}

// Changes everything that depends on the output type. It overwrites the attachment type and both
// extensions, so a caller that wants other values must set them after this call.
void TMailProperties::SetConvertType(TMailConvertType Value)
{
  FConvertType = Value;
  SetAttachConvertType(Value);
  DefaultExt = MailConvertTypeExt(Value);
  // Message files take the full field set. Going back to a page format later does not bring the
  // earlier choice back.
  if (IsMailFile(Value)) Fields = kAllMailFields;
  if (kMailRenderType[Value] >= 0) FHTMLProperties.SetConvertType(static_cast<THTMLConvertType>(kMailRenderType[Value]));
  if (Value == mctTIFF) {
    TIFF().SetImageOptions(iffBreakByPages);
    TIFF().SetMultipage(true);
  }
  // These two formats gather the messages in one file, so there is no name per message to build.
  // MBox is also marked as combined, which CommitCmd accepts for it alongside PDF.
  if (Value == mctPST || Value == mctMBox) UseFileNameTemplate = false;
  if (Value == mctMBox) SetCombineFiles(true);
  // Comes after the type is stored, so that the attachment options are judged against the new type
  // and not the old one.
  ApplyAttachRule();
}

void TMailProperties::SetAttachConvertType(TMailConvertType Value)
{
  FAttachConvertType = Value;
  AttachDefaultExt = MailConvertTypeExt(Value);
}

// Where attachments cannot be converted, the two conversion bits are removed and saving is forced
// on, so that attachments are still written rather than dropped.
void TMailProperties::ApplyAttachRule()
{
  if (wizardCanAttachConvert()) return;
  FAttach &= ~(Bit(aotConvertDocuments) | Bit(aotConvertMsg));
  FAttach |= Bit(aotSave);
}

void TMailProperties::SetAttach(TAttachOptions Value)
{
  FAttach = Value;
  // While settings are loading or a preview is shown the value is kept exactly as given. Otherwise
  // the separate-message bit copies the separate-document bit: aotSave with aotSeparateDocuments
  // gains aotSeparateMsg, and aotSeparateMsg alone loses it.
  if (Loading() || GetPreview()) return;
  if (Has(FAttach, aotSeparateDocuments)) FAttach |= Bit(aotSeparateMsg);
  else FAttach &= ~Bit(aotSeparateMsg);
  ApplyAttachRule();
}

// Shares the multi-message case with wizardSimpleFolder. Their type lists do not overlap, so at
// most one of the two is true.
bool TMailProperties::wizardSelectFolder() const
{
  return List().Count() > 1 && TypeIn(FConvertType, {mctPDF, mctTXT, mctDOC, mctTIFF, mctXPS});
}

bool TMailProperties::wizardSimpleFolder() const
{
  // vCard output asks for a folder even for a single item; the other types do so only for more
  // than one.
  return FConvertType == mctVCard ||
         (List().Count() > 1 && TypeIn(FConvertType, {mctHTML, mctRTF, mctJPEG, mctEMF, mctEML, mctMSG, mctXHTML}));
}

bool TMailProperties::wizardShowFile() const
{
  return List().Count() == 1 && !TypeIn(FConvertType, {mctPST, mctMBox, mctXLS, mctVCard});
}

// A template makes sense only when several names are needed or a single item is to use one as
// well. Combined output has one name, which rules it out.
bool TMailProperties::wizardShowTemplate() const
{
  return (List().Count() > 1 || UseTemplateForSingleItem) && !CombineFiles() &&
         !TypeIn(FConvertType, {mctXLS, mctPST, mctVCard});
}

bool TMailProperties::wizardShowHeader() const
{
  return !TypeIn(FConvertType, {mctHTML, mctTXT, mctEML, mctMSG, mctVCard});
}

bool TMailProperties::wizardShowCSS() const
{
  return !TypeIn(FConvertType, {mctTXT, mctXLS, mctEML, mctMSG, mctPST, mctMBox, mctVCard});
}

bool TMailProperties::wizardShowComment() const { return TypeIn(FConvertType, {mctPDF, mctTIFF, mctJPEG, mctXPS}); }

bool TMailProperties::wizardShowFields() const
{
  return !TypeIn(FConvertType, {mctEML, mctMSG, mctPST, mctMBox, mctVCard});
}

bool TMailProperties::wizardShowAttachments() const
{
  return !TypeIn(FConvertType, {mctXLS, mctEML, mctMSG, mctPST, mctMBox, mctVCard});
}

// The font matters only when attached documents are converted too, so the output type alone is not
// enough.
bool TMailProperties::wizardShowTextFont() const
{
  return TypeIn(FConvertType, {mctHTML, mctPDF, mctTIFF, mctJPEG}) && Has(FAttach, aotConvertDocuments);
}

bool TMailProperties::wizardShowDocCombineOptions() const
{
  return CombineFiles() && TypeIn(FConvertType, {mctDOC, mctRTF});
}

bool TMailProperties::wizardShowAttachConvert() const
{
  return wizardShowAttachments() && Has(FAttach, aotConvertDocuments);
}

// The last test keeps this step and wizardShowAttachConvert from both being shown: with saving and
// document conversion both on, the conversion step wins.
bool TMailProperties::wizardShowAttachSave() const
{
  return wizardShowAttachments() && Has(FAttach, aotSave) && !wizardShowAttachConvert();
}

bool TMailProperties::CommentInInches() const { return TypeIn(FConvertType, {mctPDF, mctDOC, mctRTF, mctXPS}); }

// Not the same set as IsMailFile: vCard counts here and MBox does not.
bool TMailProperties::IsMailFormat() const { return TypeIn(FConvertType, {mctEML, mctMSG, mctPST, mctVCard}); }

// Tells whether these options produce attachments of their own. aotSave alone does not: it needs
// aotSeparateDocuments, while aotAttachPDF is enough by itself.
bool WritesAttachmentFiles(TAttachOptions Options)
{
  return Has(Options, aotAttachPDF) || (Has(Options, aotSave) && Has(Options, aotSeparateDocuments));
}

// The listed types have pictures embedded whatever the option says. fotHTMLEmbedImages therefore
// decides only for the remaining types, such as the web pages.
bool TMailProperties::IsEmbeddImages() const
{
  return Has(FormatOptions, fotHTMLEmbedImages) ||
         TypeIn(FConvertType, {mctPDF, mctDOC, mctRTF, mctXLS, mctTIFF, mctJPEG, mctEMF, mctXPS});
}

// Fields ranked after the body, such as the raw headers, are masked out. A selection of
// mitRFCHeaders alone still counts as attachments only.
bool TMailProperties::OnlyAttachments() const { return (Fields & kPageFields) == 0; }

String TMailProperties::GetDefaultCSS() const
{
  // An unknown style name falls back to the built-in sheet, and the result is empty when that is
  // absent too. The text is joined again line by line, so each line ends in a plain line feed.
  std::optional<std::string_view> sheet = FindResource(CSSStyleName);
  if (!sheet) sheet = FindResource(u"MAILCSS1");
  if (!sheet) return {};
  String text;
  for (const String& line : SplitLines(Utf8ToString(*sheet))) text += line + u"\n";
  return text;
}

void TMailProperties::InitPrint()
{
  // Replaces the chosen fields instead of adding to them. Compared with the defaults of the table,
  // CC and BCC are included.
  Fields = Bit(mitSender) | Bit(mitRecipient) | Bit(mitCC) | Bit(mitBCC) | Bit(mitDate) | Bit(mitSubject) |
           Bit(mitBody);
}

// Checks and completes the options once the command line has been read. The combine test comes
// before the attachment options are touched, so a rejected command leaves those as they were.
void TMailProperties::CommitCmd()
{
  TCustomProperties::CommitCmd();
  // Only the PDF output combines messages; any other type would write a folder
  // under the combined file's name and report success.
  if (CombineFiles() && FConvertType != mctPDF && FConvertType != mctMBox)
    throw EInvalidParam(u"-combine needs a PDF output type (-c pdf or -c pdfa)");
  // A web page links its pictures and saved attachments: the run writes them
  // beside it, so that every link of the page reaches a file.
  if (TypeIn(FConvertType, {mctHTML, mctXHTML}) && Has(FAttach, aotSave) && !WritesAttachmentFiles(FAttach))
    SetAttach(FAttach | Bit(aotSeparateDocuments));
  // With messages and documents both converted and neither kept separate, the name template is
  // emptied. GetAttachNameByTemplate then returns the attachment's own name.
  if (Has(FAttach, aotConvertMsg) && Has(FAttach, aotConvertDocuments) && !Has(FAttach, aotSeparateMsg) &&
      !Has(FAttach, aotSeparateDocuments))
    SetAttachNameTemplate(String());
  if (!wizardCanAttachConvert()) FAttach &= ~Bit(aotConvertDocuments);
}

void TMailProperties::Commit()
{
  TCustomProperties::Commit();
  const TPageTitle& title = Title();
  // The height reserved for a header or footer. It is zero when shrinking is off or there is no
  // comment, and since both margins are written on each commit, an earlier reservation is cleared.
  const auto room = [this](const TCommentProperties& Comment) {
    return TitleShrinkDocument && Comment.IsComment() ? Comment.Margins.Y : 0.0;
  };
  Paper().SetCommentMarginIdx(pmTop, room(title.Header()));
  Paper().SetCommentMarginIdx(pmBottom, room(title.Footer()));
}

void TMailProperties::LoadFromIni(IXMLIni& Ini)
{
  TCustomProperties::LoadFromIni(Ini);
  // Clears the size command after the stored settings have been read.
  Picture().SetSizeCmd(String());
}

void TMailProperties::CmdSetDestination(const String& FileName, String& CmdConvertType)
{
  if (List().Count() != 1) {
    TCustomProperties::CmdSetDestination(FileName, CmdConvertType);
    return;
  }
  const String name = NormalizePath(FileName);
  if (!name.empty() && name.find(u'*') == String::npos && !name.ends_with(u'/') && !name.ends_with(u':') &&
      !name.ends_with(u'\\') && !FolderExists(name))
    UseFileNameTemplate = false;
  TCustomProperties::CmdSetDestination(name, CmdConvertType);
}

// Drops the parsed template together with the old text; the next name parses the new one. Writing
// FFileNameTemplate directly would leave the old template in use.
void TMailProperties::SetFileNameTemplate(const String& Value)
{
  FFileNameTemplate = Value;
  FTemplate.reset();
}

void TMailProperties::SetAttachNameTemplate(const String& Value)
{
  FAttachNameTemplate = Value;
  FAttachTemplate.reset();
}

TPrepareFileNameOptions TMailProperties::PrepareFileNameOptions() const
{
  TPrepareFileNameOptions r = pfnTrim;
  if (Has(FileNameOptions, fnoSharepointCompatible)) r |= pfnSharepointCompatible;
  if (Has(FileNameOptions, fnoAnsiOnly)) r |= pfnAnsiOnly;
  return r;
}

// Gives a macro its value for one message. Most values pass through Macro.Get, which applies the
// format written in the macro. Text from the message also goes through NoFolders, so a subject
// "A/B" cannot make a folder. A name that is not known gives an empty value.
void TMailProperties::ProcessTemplateMacro(IMailMessage& Msg, int Index, TMacro& Macro)
{
  const String& name = Macro.Name;
  if (name == u"subject") {
    Macro.Value = NoFolders(Macro.Get(CleanSubject(Msg.Subject(), Has(FileNameOptions, fnoClearSubject))));
  } else if (Macro.IsName(u"sender") || Macro.IsName(u"sender.name")) {
    const IMailRecipientPtr sender = Msg.Sender();
    Macro.Value = sender ? NoFolders(Macro.Get(NameOrCaption(*sender))) : String();
  } else if (name == u"sender.email") {
    const IMailRecipientPtr sender = Msg.Sender();
    Macro.Value = sender ? NoFolders(sender->EMail()) : String();
  } else if (Macro.IsName(u"recipient") || Macro.IsName(u"recipient.name") || Macro.IsName(u"recipient.email")) {
    const IMailRecipientPtr to = FirstToRecipient(Msg);
    if (!to) Macro.Value.clear();
    else Macro.Value = NoFolders(Macro.Get(Macro.IsName(u"recipient.email") ? to->EMail() : NameOrCaption(*to)));
  } else if (name == u"date") {
    // A date of 0 stands for a message without one and gives an empty value instead of a formatted
    // zero date.
    const TDateTime date = Msg.Date(mdClientSubmit);
    Macro.Value = date == 0 ? String() : NoFolders(Macro.Get(date));
  } else if (name == u"now") {
    Macro.Value = NoFolders(Macro.Get(Now()));
  } else if (name == u"n" || name == u"mail_index") {
    Macro.Value = Macro.Get(Index);
  } else if (name == u"nn") {
    // Padded to the width InitDestination took from the number of messages: with 120 messages the
    // width is 3 and index 7 becomes "007". A value that is already wider is left alone.
    Macro.Value = Macro.Get(Index);
    if (static_cast<int>(Macro.Value.size()) < TemplateCountChars)
      Macro.Value.insert(0, TemplateCountChars - Macro.Value.size(), u'0');
  } else if (name == u"last page") {
    Macro.Value = KeptMacro(Macro);
  } else if (name == u"body") {
    // Here the format part is the search expression, not a format, so Macro.Get is not used.
    Macro.Value = NoFolders(BodyMatch(Msg, Macro.Format));
  } else if (name == u"ifattach") {
    // Gives its own parameter text when the message has attachments: "[ifattach:_files]" adds
    // "_files" or nothing.
    const IMailAttachListPtr attaches = Msg.Attaches();
    Macro.Value = attaches && attaches->Count() > 0 ? Macro.Format : String();
  } else {
    Macro.Value.clear();
  }
}

void TMailProperties::FillNameMacro(IMailMessage& Msg, int Index, TMacro& Macro)
{
  // Must leave before the escaping below, since an escaped bracket would turn this macro into
  // plain text and the mail task could not fill it.
  if (Macro.IsName(u"last page")) {
    Macro.Value = KeptMacro(Macro);
    return;
  }
  ProcessTemplateMacro(Msg, Index, Macro);
  Macro.Value = EscapeNameMacros(Macro.Value);
}

String TMailProperties::GetFileNameByTemplate(const IMailMessagePtr& Msg, int Index)
{
  // With the template off, the name comes from the destination itself, the same for each message.
  if (!UseFileNameTemplate) return ExtractFileNameAny(Destination());
  // Contacts have no subject or sender, so they skip the template and are named after their first
  // filled field, or for example "Contact 3" when there is none.
  if (const std::shared_ptr<IContact> contact = Supports<IContact>(Msg)) {
    String name = FirstContactField(*contact);
    if (name.empty()) name = u"Contact " + IntToStr(Index);
    return ValidName(name) + u"." + DefaultExt;
  }
  if (FFileNameTemplate.empty()) return {};
  if (!FTemplate) FTemplate = std::make_unique<TTemplate>(FFileNameTemplate, u"[]:", 0);
  // The parsed template is used again for each message, so the values of the one before must go
  // first.
  FTemplate->ClearValues();
  for (TMacro& macro : *FTemplate) {
    // These depend on pages, attachments or the final destination, which are not settled at this
    // point. They are left in the name in their kept form; the test on "attach" covers each macro
    // name that begins with it.
    if (macro.IsName(u"page") || SameTextAscii(StringView(macro.Name).substr(0, 6), u"attach") || macro.IsName(u"dest index") ||
        macro.IsName(u"dest_index"))
      macro.Value = KeptMacro(macro);
    else
      FillNameMacro(*Msg, Index, macro);
  }
  // The added ".tmp" is the extension that gets stripped. Without it "Offer v1.2" would lose its
  // ".2" as if that were one.
  String name = StripFileExt(ValidName(FTemplate->Value() + u".tmp"), true);
  if (name.empty()) return {};
  // The limit applies to the name alone: 250 characters with ".pdf" make 254. CutChars keeps an
  // escape at the cut from being split.
  name = CutChars(name, kMaxNameChars) + u"." + DefaultExt;
  if (Has(FileNameOptions, fnoSharepointCompatible)) name = MakeValidFileName(name, pfnSharepointCompatible | pfnTrim);
  return name;
}

String TMailProperties::CleanAttachName(IMailAttach& Attach) const { return ValidName(NoFolders(Attach.FileName())); }

String TMailProperties::GetAttachNameByTemplate(const String& MsgFileName, const IMailMessagePtr& Msg,
                                                const TMailAttachProperties* Properties, int AttachIndex,
                                                IMailAttach& Attach, int Index)
{
  // A caller may pass a separate set of attachment rules with its own template and options. Null
  // selects the general ones of this object.
  const String& templateText = Properties ? Properties->FileNameTemplate : FAttachNameTemplate;
  const TAttachOptions options = Properties ? Properties->Options : FAttach;
  // Names are in the escaped form of EscapeNameMacros: the mail task ends them.
  const String ownName = EscapeNameMacros(CleanAttachName(Attach));
  // Attachments that go into the PDF itself create no file of their own, so the template is not
  // applied and they keep their own name.
  const bool embedded = Has(options, aotAttachPDF) ||
                        (Has(options, aotConvertDocuments) && !Has(options, aotSeparateDocuments));
  if ((embedded && FConvertType == mctPDF) || templateText.empty()) return ownName;

  // A template from Properties is parsed for this call alone, and own keeps it alive until the
  // name is built. The general template is cached until SetAttachNameTemplate resets it.
  std::unique_ptr<TTemplate> own;
  TTemplate* parsed = nullptr;
  if (Properties) {
    own = std::make_unique<TTemplate>(templateText, u"[]:", toFileName | toAllowFolders);
    parsed = own.get();
  } else {
    if (!FAttachTemplate) FAttachTemplate = std::make_unique<TTemplate>(templateText, u"[]:", toFileName | toAllowFolders);
    parsed = FAttachTemplate.get();
  }
  parsed->ClearValues();
  const String ownExt = FileExtWithDot(ownName);
  for (TMacro& macro : *parsed) {
    if (macro.Name == u"mail") {
      // The message's own name may still be escaped.
      const String base = UnescapeNameMacros(StripFileExt(ExtractFileNameAny(MsgFileName), false));
      macro.Value = EscapeNameMacros(NoFolders(macro.Get(TrimCharSet(base, BlankAndDot()))));
    } else if (macro.Name == u"mail_index") {
      macro.Value = macro.Get(Index);
    } else if (macro.Name == u"attach_index") {
      macro.Value = macro.Get(AttachIndex);
    } else if (macro.Name == u"attach") {
      // The width limits the base name only, and the extension is added after the cut:
      // "[attach:6]" turns "quarterly.xlsx" into "quarte.xlsx". A missing or zero width leaves the
      // name uncut.
      String base = StripFileExt(ownName, true);
      if (base.empty()) base = u"attach " + IntToStr(AttachIndex);
      const int width = StrToIntDef(macro.Format, 0);
      if (width > 0) base = CutChars(base, width);
      macro.Value = base + ownExt;
    } else {
      FillNameMacro(*Msg, Index, macro);
    }
  }
  String name = parsed->Value();
  if (name.empty()) return ownName;
  // A template that ends in a separator names only a folder, so the attachment's own name is put
  // behind it.
  if (name.ends_with(u'/') || name.ends_with(u'\\')) name += ownName;
  // The extension is taken off before the cut and put back after it, so a long name does not lose
  // its file type.
  if (name.size() > kMaxNameChars) name = CutChars(StripFileExt(name, true), kMaxNameChars) + ownExt;
  // Only the template makes folders, and none of them leaves the destination.
  name = SafeRelativePath(name, [this](StringView step) { return ValidName(step); });
  // Cleaning can leave nothing of the name; the index then supplies one.
  return name.empty() ? u"attach " + IntToStr(AttachIndex) : name;
}


bool TMailProperties::InitDestination()
{
  bool result = TCustomProperties::InitDestination();
  TFileList& list = List();
  // The number of digits in the message count, read later by the "nn" macro. It is set before the
  // early returns, so it holds for each output type.
  TemplateCountChars = static_cast<int>(IntToStr(list.Count()).size());
  // The single mail store is named after the source folder: a base path "mail/Inbox/" with MBox
  // output gives "Inbox.mbox" in the start folder. The trailing slashes go first, since otherwise
  // the name part would be empty.
  if (FConvertType == mctPST || FConvertType == mctMBox) {
    String base = list.BasePath();
    while (base.ends_with(u'/')) base.pop_back();
    String folder = ExtractFileNameAny(base);
    if (folder.empty()) folder = FConvertType == mctPST ? u"Outlook" : u"EMails";
    SetDestination(IncludePathDelimiterEx(GetStartFolder()) + folder + u"." + DefaultExt);
  }
  // From here on a single message is assumed, whose final name can be worked out now.
  if (list.Count() != 1) return result;
  if (FConvertType == mctVCard) SetDestination(ExtractFilePathAny(Destination()));
  if (FFileNameTemplate.empty()) return result;

  auto* info = list.GetInfoAs<TFileListInfo>(0, kMailInfo);
  if (!info) return false;
  IMailMessagePtr msg = info->Msg;
  // The message may not be loaded yet. It is then requested over the bus and read from the record
  // right after Publish returns, so the handler has to fill it before that. No bus, an exception
  // or an empty answer makes the whole call fail.
  if (!msg) {
    if (!GlobalBus) return false;
    const std::unique_ptr<TMailMessage> record = NewMailMessage(&list, 0);
    try {
      GlobalBus->Publish(u"request.mail", record.get(), false);
    } catch (const std::exception&) {
      return false;
    }
    msg = record->Msg;
    if (!msg) return false;
  }
  // The folder is kept from the destination, and only the name part is replaced by the one from
  // the template.
  const String folder = ExtractFilePathAny(Destination());
  const String name = GetFileNameByTemplate(msg, 0);
  // When the template gives no usable name, the source file's name is taken instead, so the output
  // is never just an extension.
  if (StripFileExt(name, true).empty())
    SetDestination(folder + StripFileExt(list.GetPath(0), false) + u"." + DefaultExt);
  else
    SetDestination(folder + name);
  return result;
}

// The number in memory changes even when there is no project data to store it in. With project
// data it is written and flushed at once, so the next object created reads the new value in its
// constructor.
void TMailProperties::SetLastProcessedNumber(int Value)
{
  FLastProcessedNumber = Value;
  if (!ProjectData) return;
  IXMLIni& ini = ProjectData->DesktopIni();
  if (!ini.OpenKey(u"Settings", true)) return;
  ini.WriteInteger(u"LastProcessedNumber", Value);
  ini.Flush();
}

}  // namespace qvx
