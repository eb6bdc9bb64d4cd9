/*
 * Turns an opened DOCX package into one HTML text plus its style rules, or into bare text when
 * TextOnly is set. OpenContainer drives it: the parts become XML trees, the section nodes are
 * gathered, the style rules are written from the styles tree, then the body nodes write themselves
 * and the endnotes follow. Nodes reach back into the document for shared state such as the list
 * stack, the open fields, the current section and the style index, so the parts must be loaded
 * before a node writes. The root node stops reading at the row, page and work limits and keeps the
 * tree built so far, while writing takes back a piece that exceeds the budget.
 */
#include "import/htDOCXDocument.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <unordered_set>

#include "Common/xException.h"
#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "Common/xWorkBudget.h"
#include "html/base/htDateParse.h"
#include "html/dom/htSerialize.h"
#include "html/fonts/htOTFFont.h"
#include "html/xml/htSAXXMLParser.h"
#include "import/base/htImportHelpers.h"
#include "import/htDOCXConversions.h"

namespace html {

namespace {

constexpr char16_t kCRLF[] = u"\r\n";

// Nodes linked styles may apply beyond twice the styles part's own.
constexpr std::int64_t kLinkAllowance = 65536;

// The fixed rules before the page rule, in their order.
constexpr StringView kHeaderRules[] = {
    u".pageheader {position: running(heading); font-size: 10px; left: 0%; width: 100%; }\r\n",
    u".pagefooter {position: running(footer);  font-size: 10px; left: 0%; width: 100%; }\r\n",
    u".pagenum:before {content:counter(page)}",
    u"@media print {.docheader, .docfooter {display: none} .bottomanchor {position:fixed!important;bottom:0px;}}",
    u"@media screen {.pageheader, .pagefooter {display: none} .bottomanchor {position:relative;} "
    u".docbody {background:white;padding:10pt 10pt}}",
    u".docbody a, .part a {color:inherit;text-decoration:inherit} td {position: relative}",
};

// The base rules after the style classes.
constexpr StringView kBaseRules[] = {
    u"body,table {font-size: 10pt;}ol,ul{padding:0px;margin:0px}",
    u".docpara{white-space:pre-wrap;tab-interval:48px;}",
    u"td,th{vertical-align:top}.sdt{display:inline}",
    u".shape {box-sizing:border-box}",
};

// A style id as a class name: blanks and every other character a selector
// would read as syntax become "_", so a name from the file stays one class.
String StyleClassName(StringView StyleId)
{
  // The prefix keeps a class from starting with a digit, which a CSS selector does not allow: "1
  // Title" becomes "s_1_Title". Characters from 0x80 up are legal in a CSS name and stay.
  String name = u"s_";
  for (const char16_t c : StyleId) {
    const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                       c == u'-' || c == u'_' || c >= 0x80;
    name += plain ? c : u'_';
  }
  return name;
}

// The 16 key bytes of a "w:fontKey" GUID, in the reversed order embedded
// fonts use; false when the text is no GUID.
bool FontKeyBytes(StringView Key, std::uint8_t (&Bytes)[16])
{
  // Braces and hyphens are dropped wherever they stand, so just the count of 32 remaining
  // characters and their being hex digits decide whether the text is a key.
  String digits;
  for (const char16_t c : Key)
    if (c != u'{' && c != u'}' && c != u'-') digits += c;
  if (digits.size() != 32) return false;
  for (int i = 0; i < 16; ++i) {
    int value = 0;
    for (int k = 0; k < 2; ++k) {
      const char16_t c = digits[static_cast<std::size_t>(2 * i + k)];
      const int digit = c >= u'0' && c <= u'9'   ? c - u'0'
                        : c >= u'a' && c <= u'f' ? c - u'a' + 10
                        : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                                 : -1;
      if (digit < 0) return false;
      value = value * 16 + digit;
    }
    // The first digit pair lands in the last byte: a key starting "1A2B" gives Bytes[15] = 0x1A
    // and Bytes[14] = 0x2B. When a later digit is bad, the bytes set so far stay written, so
    // callers must not use them after false.
    Bytes[15 - i] = static_cast<std::uint8_t>(value);
  }
  return true;
}

// The paragraph text of a node through its text walk.
String NodeText(TDOCXNode& Node)
{
  TFastString text(256);
  Node.AsText(text);
  return text.AsString();
}

// Blanks and control characters off both ends.
String TrimControls(StringView Text)
{
  std::size_t start = 0, end = Text.size();
  while (start < end && Text[start] <= u' ') ++start;
  while (end > start && Text[end - 1] <= u' ') --end;
  // Both loops stop where start meets end, so a text of blanks alone gives an empty string.
  return String(Text.substr(start, end - start));
}

}  // namespace

TDOCXDocument::TDOCXDocument() = default;
TDOCXDocument::~TDOCXDocument() = default;

bool TDOCXDocument::OpenContainer()
{
  // The base class goes first, because everything below reads from Package.
  TOODocument::OpenContainer();
  // The text path builds no XML trees for the body or styles. It loads the relationships alone,
  // since they name the note parts, and emits the body, footnotes, endnotes and comments in that
  // order.
  if (TextOnly) {
    LoadRelations();
    ExtractPlainText(u"word/document.xml");
    for (const TDOCXNoteKind kind : {TDOCXNoteKind::Footnote, TDOCXNoteKind::Endnote})
      if (const String notes = TDOCXNotes::PartName(*Relations, kind); !notes.empty()) ExtractPlainText(notes);
    if (Package->HasEntry(u"word/comments.xml")) ExtractPlainText(u"word/comments.xml");
    return true;
  }
  LoadParts();
  ReadCoreProperties();
  // The sections must be gathered before WriteStyleHeader, whose page rule reads the first one,
  // and before the body, whose section nodes look up their successor in this list. The pointers
  // belong to the MainPart tree.
  MainPart->XPath(u"//w:sectPr", [this](THtNode* node, bool&) { Sections.push_back(static_cast<THtXMLNode*>(node)); });
  Notes.Load(*this);
  WriteStyleHeader();
  HTML->Add(u"<div class=\"docbody part\">").Add(kCRLF);
  WriteFirstSection(*HTML);
  for (int i = 0; i < MainPart->GetCount() && i <= RowLimit; ++i)
    if (auto* child = dynamic_cast<TDOCXNode*>(MainPart->GetNode(i))) child->AsHTML(*HTML);
  // Lists and links the body left open are closed here, so that the endnote block does not end up
  // inside them.
  CloseListsAndFields(*HTML);
  WriteEndnotes(*HTML);
  HTML->Add(u"</div>");
  // Font faces and the indexed style rules go to StyleText, not to the HTML, so they can follow
  // after the body is complete. The indexer's rules come last, behind the header rules.
  if (EmbedFonts) StyleText.Add(EmbeddedFontsCSS());
  StyleIndexer.WriteRules(StyleText);
  return true;
}

String TDOCXDocument::BodyText()
{
  // The body may use half of what is left of the work budget, its bytes
  // inflated and its nodes built; the rest is kept for the other parts and
  // for writing what was read.
  FBodyReserve = qvx::TWorkReserve{};
  bool whole = true;
  // The reserve counts work units, so dividing by the units per body byte turns it into the number
  // of bytes that may be read. A body cut at that length is still converted, with the run marked
  // as shortened instead of failing.
  String text = PartPrefix(u"word/document.xml", FBodyReserve.Spendable() / kUnitsPerBodyByte, whole);
  if (!whole) qvx::MarkWorkShortened();
  return text;
}

// The body is read first, under its own reserve, and the remaining parts follow. MainPart is set
// after parsing has ended, so until then BodyNode gives null.
void TDOCXDocument::LoadParts()
{
  auto main = std::make_unique<TDOCXRootNode>();
  // The tree needs its owner before Parse, because LimitReached takes the row, page and work
  // limits from the document and stops nothing when there is none.
  main->TagObject = this;
  main->Parse(BodyText());
  MainPart = std::move(main);
  Comments = ParsePart(u"word/comments.xml");
  Styles = ParsePart(u"word/styles.xml");
  LoadRelations();
  Theme = ParsePart(u"word/theme/theme1.xml");
  ThemeRelations = ParsePart<TOORelations>(u"word/theme/_rels/theme1.xml.rels");
  ThemeRelations->BasePath = u"word/theme/";
  Numbering = ParsePart(u"word/numbering.xml");
  Settings = ParsePart(u"word/settings.xml");
  CoreProperties = ParsePart(u"docProps/core.xml");
  FontTable = ParsePart(u"word/fontTable.xml");
  FontRelations = ParsePart<TOORelations>(u"word/_rels/fontTable.xml.rels");
  FontRelations->BasePath = u"word/";
  ContentTypes = ParsePart(u"[Content_Types].xml");
}

// Kept apart from LoadParts because the text path needs the relationships without the other parts.
// BasePath is the folder of the part the relationships belong to, since targets in a package are
// relative to it.
void TDOCXDocument::LoadRelations()
{
  Relations = ParsePart<TOORelations>(u"word/_rels/document.xml.rels");
  Relations->BasePath = u"word/";
}

void TDOCXDocument::ReadCoreProperties()
{
  const auto value = [this](StringView name) { return CoreProperties->SafeNodeValue(name); };
  Author = value(u"dc:creator");
  Title = value(u"dc:title");
  Keywords = value(u"cp:keywords");
  LastModifiedBy = value(u"cp:lastModifiedBy");
  // A date that does not parse is ignored; a bad created date leaves the
  // modified date unread.
  try {
    if (CoreProperties->NodebyName(u"dcterms:created"))
      Created = ParseDateTimeStr(value(u"dcterms:created"), u"yyyy-mm-ddThh:nn:ssZ");
    if (CoreProperties->NodebyName(u"dcterms:modified"))
      Modified = ParseDateTimeStr(value(u"dcterms:modified"), u"yyyy-mm-ddThh:nn:ssZ");
  } catch (const qvx::Exception&) {
  }
}

// Streams one part and adds its text to HTML without building a tree. A part the package lacks
// adds nothing, while one that cannot be unpacked ends the import with an Office exception.
void TDOCXDocument::ExtractPlainText(StringView PartName)
{
  if (!Package->HasEntry(PartName)) return;
  std::unique_ptr<qvx::TMemoryStream> part;
  try {
    part = Package->EntryStream(PartName);
  } catch (const EHtZipError&) {
    throw EHtOfficeException(u"Office container file is corrupted");
  }
  THtSAXXMLParser reader(*part, heUTF8);
  // Depth inside "w:t". Text in other elements, such as field instructions or the white space
  // between tags, is left out because the count is 0 there.
  int inText = 0;
  while (reader.Next()) {
    const String& tag = reader.Tag();
    switch (reader.EventType()) {
      case seTagStart:
        // Separator notes hold the rule line drawn above notes and no note text, so their whole
        // subtree is skipped.
        if (tag == u"w:t") ++inText;
        else if ((tag == u"w:footnote" || tag == u"w:endnote") && TDOCXNotes::IsSeparator(reader.GetAttr(u"w:type")))
          reader.SkipLevel();
        break;
      case seTagEnd:
        // A cell ends with a line break of its own in addition to those of its paragraphs: a cell
        // with one paragraph gives two breaks. The test for a positive depth keeps the count from
        // going below 0.
        if (tag == u"w:t" && inText > 0) --inText;
        else if (tag == u"w:p" || tag == u"w:tc") HTML->Add(kCRLF);
        break;
      case seText:
        if (inText > 0) HTML->Add(reader.Text());
        break;
    }
  }
}

String TDOCXDocument::GetText(const THtTextCallback& OnText)
{
  // In text mode the HTML buffer already holds plain text, so it is returned as it is and OnText
  // is not called.
  return TextOnly ? HTML->AsString() : TOODocument::GetText(OnText);
}

TBytes TDOCXDocument::GetImage(StringView Name)
{
  // An unknown name, or a call before a package is open, gives an empty result instead of an
  // exception.
  if (!Package || !Package->HasEntry(Name)) return {};
  const RawByteString bytes = Package->ReadEntry(Name);
  return TBytes(bytes.begin(), bytes.end());
}

// The order matters, because a later CSS rule wins over an earlier one of equal weight: document
// defaults come before the style classes. The table cell padding has to wait for the style loop,
// which is what finds DefaultTableStyle.
void TDOCXDocument::WriteStyleHeader()
{
  for (const StringView rule : kHeaderRules) AppendStyleText(rule);
  WritePageRule();
  WriteDocumentDefaults();
  // Must be set before the loop, since StyleToCSSClass spends from it. A styles part with 1,000
  // nodes gives 2 × 1,000 + 65,536 = 67,536 nodes that linked styles may add.
  FLinkBudget = 2 * StyleSize(*Styles) + kLinkAllowance;
  for (int i = 0; i < Styles->GetCount(); ++i) {
    const THtXMLNode& style = *Styles->GetNode(i);
    if (style.Tag() == u"w:style") StyleToCSSClass(style);
  }
  if (const THtXMLNode* margins = DefaultTableStyle ? DefaultTableStyle->NodebyName(u"w:tblPr/w:tblCellMar") : nullptr)
    AppendStyleText(u".docbody td, .docbody th, .part td, .part th {" + SidePaddingCSS(*margins) + u"}");
  if (const THtXMLNode* background = MainPart->NodebyName(u"w:background")) {
    const String color = HexColorCSS(background->GetAttribute(u"w:color"));
    if (!color.empty()) AppendStyleText(u"body{background:" + color + u"}");
  }
  for (const StringView rule : kBaseRules) AppendStyleText(rule);
}

void TDOCXDocument::WritePageRule()
{
  // Page size in pixels for a document with no section, or whose first section has no "w:pgSz".
  Width = 793;
  Height = 1122;
  String margins;
  // The first section alone sets the page rule and the margin fields; later sections do not change
  // them here.
  if (!Sections.empty()) {
    const THtXMLNode& section = *Sections.front();
    if (const THtXMLNode* pgMar = section.NodebyName(u"w:pgMar")) {
      const struct {
        StringView Attr;
        double& Px;
      } sides[] = {{u"left", MarginLeft}, {u"right", MarginRight}, {u"top", MarginTop}, {u"bottom", MarginBottom}};
      for (const auto& side : sides) {
        const String attr = u"w:" + String(side.Attr);
        if (!pgMar->HasAttribute(attr)) continue;
        const String value = pgMar->GetAttribute(attr);
        // The same measure is kept twice: 1440 twips are stored as 1440 / 15 = 96 pixels and
        // written as 1440 / 20 = 72pt. A side without its attribute keeps its field and gets no
        // declaration.
        side.Px = TwipsOf(value) / 15.0;
        margins += u"margin-" + String(side.Attr) + u":" + FormatTwips(value, 20, true) + u"pt;";
      }
      // The header and footer distances are stored in pixels and add nothing to the page rule.
      if (pgMar->HasAttribute(u"w:header")) HeaderDistance = TwipsOf(pgMar->GetAttribute(u"w:header")) / 15.0;
      if (pgMar->HasAttribute(u"w:footer")) FooterDistance = TwipsOf(pgMar->GetAttribute(u"w:footer")) / 15.0;
    }
    if (const THtXMLNode* pgSz = section.NodebyName(u"w:pgSz")) {
      // The division is done on integers and drops the fraction: 11906 twips give 793 pixels, not
      // 793.73.
      if (pgSz->HasAttribute(u"w:w")) Width = static_cast<float>(TwipsOf(pgSz->GetAttribute(u"w:w")) / 15);
      if (pgSz->HasAttribute(u"w:h")) Height = static_cast<float>(TwipsOf(pgSz->GetAttribute(u"w:h")) / 15);
    }
  }
  const String size = PageSizeCSS(std::nearbyint(Width), std::nearbyint(Height));
  // The fixed margins apply when none of the four sides was given, which includes a "w:pgMar" that
  // carries just header or footer distances. One given side is enough to leave them out.
  if (margins.empty()) AppendStyleText(u"@page{size:" + size + u";margin:10mm 3mm;}");
  else AppendStyleText(u" @page{size:" + size + u";" + margins + u"}");
}

void TDOCXDocument::WriteDocumentDefaults()
{
  // Zero margins go in first, so that the document defaults and the default styles parsed below
  // can replace them.
  DocumentDefaults.SetValue(u"margin-top", u"0");
  DocumentDefaults.SetValue(u"margin-bottom", u"0");
  for (const StringView path : {u"w:docDefaults/w:pPrDefault/w:pPr", u"w:docDefaults/w:rPrDefault/w:rPr"})
    if (const THtXMLNode* defaults = Styles->NodebyName(path))
      TDOCXNode::ParseStyle(*defaults, DocumentDefaults, this, false);
  for (int i = 0; i < Styles->GetCount(); ++i) {
    const THtXMLNode& style = *Styles->GetNode(i);
    const String type = style.GetAttribute(u"w:type");
    // Default paragraph and character styles are merged into the common paragraph rule after
    // docDefaults, in file order. A default table style is not; StyleToCSSClass remembers that one
    // for the cell padding.
    if (style.Tag() != u"w:style" || style.GetAttribute(u"w:default") != u"1") continue;
    if (type != u"paragraph" && type != u"character") continue;
    for (const StringView part : {u"w:pPr", u"w:rPr"})
      if (const THtXMLNode* properties = style.NodebyName(part))
        TDOCXNode::ParseStyle(*properties, DocumentDefaults, this, false);
  }
  AppendStyleText(u".docpara {" + DocumentDefaults.AsString() + u"}");
}

// Adds the style's own direct properties to Set, in child order. Parents, linked styles and the
// conditional "w:tblStylePr" parts are not followed here; InheritedStyle and StyleToCSSClass deal
// with those.
void TDOCXDocument::ApplyStyle(const THtXMLNode& Style, TCSSStyleSet& Set) const
{
  for (int i = 0; i < Style.GetCount(); ++i) {
    const THtXMLNode& child = *Style.GetNode(i);
    const String& tag = child.Tag();
    if (tag == u"w:pPr" || tag == u"w:rPr" || tag == u"w:tblPr" || tag == u"w:tcPr" || tag == u"w:trPr")
      TDOCXNode::ParseStyle(child, Set, this, false);
  }
}

// Null both for a style without a parent and for one whose parent id is unknown, so a chain simply
// ends there.
const THtXMLNode* TDOCXDocument::BasedOn(const THtXMLNode& Style)
{
  const THtXMLNode* based = Style.NodebyName(u"w:basedOn");
  return based ? FindStyle(based->GetAttribute(u"w:val")) : nullptr;
}

// Counts the nodes below Style, without Style itself: a style holding a "w:pPr" with two children
// has size 3. The walk keeps its own stack, so deep nesting does not use up the call stack, and
// the result is cached by node address.
std::int64_t TDOCXDocument::StyleSize(const THtXMLNode& Style)
{
  if (const auto known = FStyleSizes.find(&Style); known != FStyleSizes.end()) return known->second;
  std::int64_t size = 0;
  std::vector<const THtXMLNode*> open{&Style};
  while (!open.empty()) {
    const THtXMLNode* node = open.back();
    open.pop_back();
    size += node->GetCount();
    for (int i = 0; i < node->GetCount(); ++i) open.push_back(node->GetNode(i));
  }
  return FStyleSizes[&Style] = size;
}

// Gives the style's properties with those of its ancestors beneath them, and caches the result for
// each style on the way. Linked styles are left out, so what a parent takes through its link does
// not reach the styles based on it.
const TCSSStyleSet& TDOCXDocument::InheritedStyle(const THtXMLNode& Style)
{
  if (const auto known = FInheritedStyles.find(&Style); known != FInheritedStyles.end()) return known->second;
  // The chain up to its end, a style met before on it, or a style already made.
  std::vector<const THtXMLNode*> chain{&Style};
  // Without this set, a chain in which A is based on B and B on A would never end. Here the walk
  // stops after A and B.
  std::unordered_set<const THtXMLNode*> onChain{&Style};
  TCSSStyleSet set;
  for (const THtXMLNode* parent = BasedOn(Style); parent && !onChain.contains(parent); parent = BasedOn(*parent)) {
    // A parent already made contains all its own ancestors, so its set is the starting point and
    // the walk ends. Long chains shared by many styles are thus applied once per style.
    if (const auto known = FInheritedStyles.find(parent); known != FInheritedStyles.end()) {
      set.Assign(known->second);
      break;
    }
    chain.push_back(parent);
    onChain.insert(parent);
  }
  // Runs from the farthest ancestor to Style, so nearer styles override. With A based on B based
  // on C, C is applied first and cached, then B on top, then A.
  for (auto style = chain.rbegin(); style != chain.rend(); ++style) {
    ApplyStyle(**style, set);
    FInheritedStyles.insert_or_assign(*style, set);
  }
  // Style is the first entry of the chain, so the loop above has cached it and the lookup cannot
  // fail.
  return FInheritedStyles.at(&Style);
}

// Builds one class from three layers: the inherited set, then the linked style's own properties,
// then the style's own, which are applied last and win. A style based on itself is treated as
// having no parent.
void TDOCXDocument::StyleToCSSClass(const THtXMLNode& Style)
{
  TCSSStyleSet set;
  if (const THtXMLNode* parent = BasedOn(Style); parent && parent != &Style) set.Assign(InheritedStyle(*parent));
  if (const THtXMLNode* link = Style.NodebyName(u"w:link"))
    if (const THtXMLNode* linked = FindStyle(link->GetAttribute(u"w:val")); linked && StyleSize(*linked) <= FLinkBudget) {
      // Many styles may link to the same large style, so each use is paid for by its size. A link
      // the remaining budget cannot cover is skipped, and smaller ones after it may still be
      // applied.
      FLinkBudget -= StyleSize(*linked);
      ApplyStyle(*linked, set);
    }
  ApplyStyle(Style, set);

  std::vector<String> parts;
  for (int i = 0; i < Style.GetCount(); ++i) {
    const THtXMLNode& conditional = *Style.GetNode(i);
    if (conditional.Tag() != u"w:tblStylePr") continue;
    const String type = conditional.GetAttribute(u"w:type");
    // Just the first row and first column have a selector; the other conditional types are
    // dropped. The leading blank makes the selector a descendant of the class it is appended to
    // below.
    const StringView selector = type == u"firstRow" ? u" tr:first-child > td {"
                                : type == u"firstCol" ? u" td:first-child {"
                                                      : u"";
    if (selector.empty()) continue;
    String css;
    for (const StringView name : {u"w:pPr", u"w:rPr", u"w:tcPr", u"w:trPr"})
      if (const THtXMLNode* properties = conditional.NodebyName(name)) css += PropertiesToCSS(*properties);
    parts.push_back(String(selector) + css + u"} ");
  }

  const String id = Style.GetAttribute(u"w:styleId");
  if (qvx::SameTextAscii(id, u"Hyperlink")) {
    set.SetValue(u"text-decoration", u"");
    set.SetValue(u"color", u"");
  }
  if (qvx::AsciiLower(id).starts_with(u"heading")) {
    // A heading states these values even when its style chain leaves them open, because browsers
    // give heading elements their own margins and font size. Values the chain did set stay.
    if (set.GetValue(u"margin-top").empty()) set.SetValue(u"margin-top", u"0");
    if (set.GetValue(u"margin-bottom").empty()) set.SetValue(u"margin-bottom", u"0");
    if (set.GetValue(u"font-size").empty()) set.SetValue(u"font-size", u"inherit");
  }
  const String name = StyleClassName(id);
  // A style with conditional parts is written under its own name, since the part rules must start
  // with that class. The others go to the indexer, and their rules are written at the end of
  // OpenContainer.
  if (parts.empty()) {
    StyleIndexer.IndexStyle(set.AsString(), name);
  } else {
    AppendStyleText(u"." + name + u"{" + set.AsString() + u"}");
    for (const String& part : parts) AppendStyleText(u"." + name + u" " + part);
  }
  // With several default table styles the last one in the file is kept. The pointer refers into
  // the Styles tree.
  if (Style.GetAttribute(u"w:default") == u"1" && Style.GetAttribute(u"w:type") == u"table") DefaultTableStyle = &Style;
}

String TDOCXDocument::StyleClass(StringView StyleId) const
{
  // The id passes through the same name conversion as in StyleToCSSClass, otherwise the indexer
  // would not recognise it.
  return StyleIndexer.GetClassOf(StyleClassName(StyleId));
}

const THtXMLNode* TDOCXDocument::FindStyle(StringView StyleId)
{
  // Returns before the index is marked as built, so a call made too early does not leave an empty
  // index behind.
  if (!Styles) return nullptr;
  if (!FStyleIndexBuilt) {
    // One pass over the styles, so a lookup never walks them again.
    FStyleIndexBuilt = true;
    FStyleIndex.reserve(static_cast<std::size_t>(Styles->GetCount()));
    for (int i = 0; i < Styles->GetCount(); ++i) {
      const THtXMLNode& style = *Styles->GetNode(i);
      // With duplicate ids the first style wins. The index stores child positions, so Styles must
      // not gain, lose or reorder children after the first lookup.
      if (style.HasAttribute(u"w:styleId")) FStyleIndex.try_emplace(style.GetAttribute(u"w:styleId"), i);
    }
  }
  const auto found = FStyleIndex.find(String(StyleId));
  return found == FStyleIndex.end() ? nullptr : Styles->GetNode(found->second);
}

// Here rather than in the node file: the node file calls nothing of the
// document file, which calls it.
const THtXMLNode* TDOCXNode::StyleNode()
{
  // Just a found style is remembered. A node without an id, or with an unknown one, looks again on
  // the next call, which costs one hash lookup.
  if (!FStyleNode) {
    const String id = StyleId();
    TDOCXDocument* document = Document();
    if (!id.empty() && document) FStyleNode = document->FindStyle(id);
  }
  return FStyleNode;
}

// ---- the main part's root, here for the importer's limits it reads ----

namespace {

// Thrown out of the XML reader when a limit is reached; the tree keeps what
// was read.
struct TReadingLimit {};

}  // namespace

THtNodeClass TDOCXRootNode::GetElementClass(StringView Tag, THtNode* ARoot)
{
  // Sections are counted while Parse is running, so that LimitReached can end the reading by page
  // limit; classes asked for at other times do not count.
  if (FReading && qvx::SameTextAscii(Tag, u"w:sectPr")) ++FParsedSections;
  return TDOCXNode::GetElementClass(Tag, ARoot);
}

THtNode* TDOCXRootNode::AddChildOfClass(THtNodeClass NodeClass)
{
  // The limit is tested before the charge, so a node that is refused costs nothing. The exception
  // leaves through the XML reader and is caught in Parse.
  if (LimitReached()) throw TReadingLimit{};
  if (Reading()) qvx::ChargeWork(TDOCXDocument::kUnitsPerBodyElement);
  return TDOCXNode::AddChildOfClass(NodeClass);
}

// True while Parse runs on the root of this tree and a document is attached. Nodes added at other
// times are neither limited nor charged.
bool TDOCXRootNode::Reading()
{
  const auto* root = dynamic_cast<TDOCXRootNode*>(Root());
  return root && root->FReading && Document();
}

bool TDOCXRootNode::LimitReached()
{
  auto* root = dynamic_cast<TDOCXRootNode*>(Root());
  TDOCXDocument* document = Document();
  if (!root || !root->FReading || !document) return false;
  // With a RowLimit of 100 a node takes 100 children and refuses the next one.
  if (Count() >= document->RowLimit) return true;
  // The "w:document" node also looks at its last child, normally the body, and takes nothing more
  // once that child is full.
  if (Tag() == u"w:document" && Count() > 0 && GetNode(Count() - 1)->Count() >= document->RowLimit) return true;
  // Running out of the reserve marks the result as shortened; reaching the row or page limit does
  // not.
  if (!document->BodyReserve().Fits()) {
    qvx::MarkWorkShortened();
    return true;
  }
  // A page limit below 2 ends the reading once a section has been counted. From 2 on, sections do
  // not limit it.
  return document->PageLimit < 2 && root->FParsedSections > 0;
}

void TDOCXRootNode::AsHTML(TFastString& Out)
{
  for (int i = 0; i < GetCount(); ++i) {
    auto* child = dynamic_cast<TDOCXNode*>(GetNode(i));
    if (!child) continue;
    TDOCXDocument* document = Document();
    // The count is taken before the child writes, because writing it may register endnotes. If the
    // child's HTML is then taken back, those endnotes are forgotten too, otherwise they would be
    // printed without a reference in the text.
    const std::size_t endnotes = document ? document->Notes.EndnoteCount() : 0;
    if (!WriteWithinBudget(Out, [&] { child->AsHTML(Out); })) {
      if (document) document->Notes.ForgetEndnotes(endnotes);
      return;
    }
  }
}

bool WriteWithinBudget(TFastString& Out, const std::function<void()>& Write)
{
  // Marks where this piece begins: if Out held 1,000 characters and had grown to 1,400 when the
  // budget ran out, the last 400 are removed. Write must therefore only append. Other exceptions
  // pass through and leave the partial output in place.
  const std::size_t start = Out.TotalLength();
  // The writer charges the HTML as it grows; what it refuses is taken back.
  try {
    Write();
  } catch (const qvx::EWorkBudgetExceeded&) {
    Out.DeletefromEnd(Out.TotalLength() - start);
    qvx::MarkWorkShortened();
    return false;
  }
  return true;
}

// A reached limit counts as a normal end and leaves the partial tree in use; any other exception
// is passed on. FReading is cleared on each way out, since leaving it set would keep limiting and
// charging nodes added later.
void TDOCXRootNode::Parse(StringView XML)
{
  FParsedSections = 0;
  FReading = true;
  try {
    SetXML(XML);
  } catch (const TReadingLimit&) {
  } catch (...) {
    FReading = false;
    throw;
  }
  FReading = false;
}

void TDOCXDocument::PushListStack(TDOCXNumbering* Numbering, std::int32_t Level)
{
  FListStack.push_back({Numbering, Level});
}

TDOCXListStackItem TDOCXDocument::PopListStack()
{
  // Popping an empty stack is an error of the caller, so the loops that close lists test for an
  // empty stack first.
  if (FListStack.empty()) throw qvx::EListError(u"Pop from empty DOCX list stack");
  const TDOCXListStackItem item = FListStack.back();
  FListStack.pop_back();
  return item;
}

// The result is never null: without a name, a package or the part, the tree is empty but still
// attached to the document.
std::unique_ptr<TDOCXNode> TDOCXDocument::ParseRunningPart(StringView FileName)
{
  auto tree = std::make_unique<TDOCXNode>();
  tree->TagObject = this;
  if (FileName.empty() || !Package || !Package->HasEntry(FileName)) return tree;
  const String text = PartText(FileName);
  // All running parts share this budget, counted in characters. With 1,000 left, a part of 700 is
  // parsed and leaves 300; a second of 700 brings it to -400 and stays empty, as do the parts
  // after it.
  FRunningPartBudget -= static_cast<std::int64_t>(text.size());
  if (FRunningPartBudget >= 0) tree->SetXML(text);
  return tree;
}

std::unique_ptr<TOORelations> TDOCXDocument::ParseRunningRelations(StringView FileName)
{
  // Missing relationships give an empty set rather than null, so callers can look up ids without a
  // test.
  std::unique_ptr<TOORelations> relations =
      !FileName.empty() && Package && Package->HasEntry(FileName) ? ParsePart<TOORelations>(FileName)
                                                                   : std::make_unique<TOORelations>();
  relations->BasePath = u"word/";
  return relations;
}

void TDOCXDocument::CloseList(TFastString& Out)
{
  const TDOCXListStackItem item = PopListStack();
  // The level is checked before it is used as an index. An entry without numbering, or with a
  // level out of range, closes as an unordered list, so the code that opens lists has to choose
  // its tag by the same test.
  const bool ordered = item.Numbering && TDOCXNumbering::ValidLevel(item.Level) &&
                       TDOCXNumbering::IsOrdered(item.Numbering->Level(item.Level).Format);
  Out.Add(ordered ? u"</ol>" : u"</ul>");
}

void TDOCXDocument::CloseAllLists(TFastString& Out)
{
  if (FListStack.empty()) return;
  // The numbering of the innermost list is marked before its entry is popped. CloseListsAndFields
  // closes lists without this mark.
  if (FListStack.back().Numbering) FListStack.back().Numbering->Interrupted = true;
  while (!FListStack.empty()) CloseList(Out);
}

void TDOCXDocument::WriteFirstSection(TFastString& Out)
{
  // Each section node writes the section after it (where it ends); the first
  // one is written by its own node before the body.
  if (Sections.empty()) return;
  if (auto* first = dynamic_cast<TDOCXNode*>(Sections.front())) {
    // Tells the section node that it is writing itself and not its successor. The flag is reset by
    // a destructor, so an exception from AsHTML cannot leave it set for the sections in the body.
    WritingOwnSection = true;
    struct TReset {
      bool& Flag;
      ~TReset() { Flag = false; }
    } reset{WritingOwnSection};
    first->AsHTML(Out);
  }
}

void TDOCXDocument::CloseOpenFields(TFastString& Out)
{
  // Just fields that opened a link have an element to close; the others are merely dropped from
  // the list.
  for (const TDOCXOpenField& field : OpenFields)
    if (field.Link) Out.Add(u"</a>");
  OpenFields.clear();
}

String TDOCXDocument::CommentText(StringView Id)
{
  if (!FCommentsIndexed) {
    FCommentsIndexed = true;
    for (int i = 0; Comments && i < Comments->GetCount(); ++i) {
      const THtXMLNode* comment = Comments->GetNode(i);
      // The first comment with an id wins. The index holds pointers into the Comments tree, and an
      // unknown id gives an empty text.
      if (comment->Tag() == u"w:comment") FCommentIndex.try_emplace(comment->GetAttribute(u"w:id"), comment);
    }
  }
  const auto found = FCommentIndex.find(String(Id));
  return found == FCommentIndex.end() ? String() : TrimControls(found->second->TextContent());
}

THtXMLNode* TDOCXDocument::NextSection(const THtXMLNode* Section)
{
  // A differing size is the sign that the index is out of date. Sections may therefore grow
  // between calls, but its entries must not be exchanged in place.
  if (FSectionIndex.size() != Sections.size()) {
    FSectionIndex.clear();
    for (std::size_t i = 0; i < Sections.size(); ++i) FSectionIndex.try_emplace(Sections[i], i);
  }
  const auto found = FSectionIndex.find(Section);
  // Null for a section that is not in the list and for the last one; of three sections, the first
  // gives the second and the third gives null.
  if (found == FSectionIndex.end() || found->second + 1 >= Sections.size()) return nullptr;
  return Sections[found->second + 1];
}

TDOCXNode* TDOCXDocument::BodyNode() const
{
  return MainPart ? dynamic_cast<TDOCXNode*>(MainPart->NodebyName(u"w:body")) : nullptr;
}

// Uses the section being written, or the body's own "w:sectPr" when there is none. The result is
// whole pixels, 12240 twips being 816, and 0 means the width is unknown, so callers must not
// divide by it untested.
std::int32_t TDOCXDocument::PageWidthPx() const
{
  const THtXMLNode* body = BodyNode();
  const THtXMLNode* section = CurrentSection ? CurrentSection : body ? body->NodebyName(u"w:sectPr") : nullptr;
  const THtXMLNode* size = section ? section->NodebyName(u"w:pgSz") : nullptr;
  return size ? size->GetAttrI(u"w:w", 0) / 15 : 0;
}

// Chooses the section as PageWidthPx does; 0 again means unknown.
std::int32_t TDOCXDocument::PageHeightPx() const
{
  const THtXMLNode* body = BodyNode();
  const THtXMLNode* section = CurrentSection ? CurrentSection : body ? body->NodebyName(u"w:sectPr") : nullptr;
  const THtXMLNode* size = section ? section->NodebyName(u"w:pgSz") : nullptr;
  return size ? size->GetAttrI(u"w:h", 0) / 15 : 0;
}

void TDOCXDocument::AddTOCEntry(TDOCXNode& Paragraph)
{
  THtTOCRec entry;
  const String id = Paragraph.StyleId();
  // The level is the fourth character of the style id, so "TOC2" gives level 2. An id with no
  // digit there leaves the record's default level.
  if (id.size() > 3 && id[3] >= u'0' && id[3] <= u'9') entry.Level = id[3] - u'0';
  TDOCXNode* link = dynamic_cast<TDOCXNode*>(Paragraph.FindNode(u"w:hyperlink"));
  if (!link) {
    entry.Text = EncodeHTMLEntities(NodeText(Paragraph));
  } else {
    entry.Anchor = link->GetAttribute(u"w:anchor");
    link->XPath(u"//w:r", [&entry](THtNode* node, bool&) {
      auto* run = dynamic_cast<TDOCXNode*>(node);
      // Runs hidden in web view, typically the tab and page number of a contents line, are left
      // out. The others are joined by one blank, so "1" and "Intro" give "1 Intro".
      if (!run || run->NodebyName(u"w:rPr/w:webHidden")) return;
      entry.Text = TrimControls(entry.Text + u" " + NodeText(*run));
    });
  }
  Contents.push_back(std::move(entry));
}

// Each child passes through three separate chains of tests, and declarations come out in child
// order, so a later one overrides an earlier one for the same CSS property. Tags that no chain
// knows add nothing.
String TDOCXDocument::PropertiesToCSS(const THtXMLNode& Properties) const
{
  String css;
  for (int i = 0; i < Properties.GetCount(); ++i) {
    const THtXMLNode& child = *Properties.GetNode(i);
    const String& tag = child.Tag();
    const String val = child.GetAttribute(u"w:val");
    // Group 1: alignment, borders, margins, indents, spacing, fonts, toggles.
    if (tag == u"w:jc") {
      if (val == u"end" || val == u"right") css += u"text-align: right;";
      else if (val == u"center") css += u"text-align: center;";
      else if (val == u"both") css += u"text-align: justify;";
    } else if (tag == u"w:pBdr" || tag == u"w:tcBorders") {
      css += SideBordersCSS(child);
    } else if (tag == u"w:tcMar") {
      css += SidePaddingCSS(child);
    } else if (tag == u"w:textAlignment") {
      if (val == u"top") css += u"vertical-align: top;";
      else if (val == u"bottom") css += u"vertical-align: bottom;";
      else if (val == u"center") css += u"vertical-align: middle;";
    } else if (tag == u"w:ind") {
      // With both attributes present both declarations are written, and "w:left" takes effect
      // because it comes second. The end side works the same way with "w:right".
      for (const StringView attr : {u"w:start", u"w:left"})
        if (child.HasAttribute(attr)) css += u" margin-left: " + FormatTwips(child.GetAttribute(attr), 20) + u"pt;";
      for (const StringView attr : {u"w:end", u"w:right"})
        if (child.HasAttribute(attr)) css += u" margin-right: " + FormatTwips(child.GetAttribute(attr), 20) + u"pt;";
      // A hanging indent takes precedence over a first-line indent. The divisor of -20 turns it
      // into a negative text indent: 360 gives -18pt.
      if (child.HasAttribute(u"w:hanging"))
        css += u" text-indent: " + FormatTwips(child.GetAttribute(u"w:hanging"), -20) + u"pt;";
      else if (child.HasAttribute(u"w:firstLine"))
        css += u" text-indent: " + FormatTwips(child.GetAttribute(u"w:firstLine"), 20) + u"pt;";
    } else if (tag == u"w:spacing") {
      if (child.HasAttribute(u"w:before"))
        css += u" margin-top: " + FormatTwips(child.GetAttribute(u"w:before"), 20) + u"pt;";
      if (child.HasAttribute(u"w:after"))
        css += u" margin-bottom: " + FormatTwips(child.GetAttribute(u"w:after"), 20) + u"pt;";
      if (child.HasAttribute(u"w:line")) {
        const String line = child.GetAttribute(u"w:line");
        const String rule = child.GetAttribute(u"w:lineRule");
        const int value = qvx::StrToIntDef(line, 0);
        char16_t text[kFixedPointCapacity];
        // With a fixed or minimum rule the value is in twips: 360 gives 18pt. Otherwise it is in
        // 240ths of a line, with 1.2 as single spacing: 360 gives (360 - 240) / 240 + 1.2 = 1.7.
        if (rule == u"atLeast" || rule == u"exact" || rule == u"exactly")
          css += u" line-height: " + String(text, FormatFixedPoint(value / 20.0, 2, true, text)) + u"pt;";
        else if (line == u"240")
          css += u"line-height: 1.2;";
        else
          css += u" line-height: " + String(text, FormatFixedPoint((value - 240) / 240.0 + 1.2, 2, true, text)) + u";";
      }
    } else if (tag == u"w:rFonts") {
      if (child.HasAttribute(u"w:ascii")) css += u" font-family: '" + CSSEscape(child.GetAttribute(u"w:ascii")) + u"';";
    } else if (tag == u"w:wordWrap") {
      if (val == u"off") css += u" white-space: nowrap;";
    } else if (tag == u"w:noWrap") {
      css += u" white-space: nowrap;";
    } else if (val != u"0" && val != u"none" && val != u"false") {
      // A toggle without "w:val" is on, because the test above excludes just "0", "none" and
      // "false". A plain "w:b" therefore gives bold.
      static constexpr StringView kToggles[][2] = {
          {u"w:b", u"font-weight: bold;"},
          {u"w:i", u"font-style: italic;"},
          {u"w:u", u"text-decoration: underline;"},
          {u"w:strike", u"text-decoration: line-through;"},
          {u"w:caps", u" text-transform: uppercase;"},
          {u"w:smallCaps", u" font-variant: small-caps;"},
          {u"w:emboss", u"text-shadow: 1px 1px 2px white;"},
          {u"w:imprint", u"text-shadow: -1px -1px 2px white;"},
      };
      for (const auto& toggle : kToggles)
        if (tag == toggle[0]) css += toggle[1];
    }
    // Group 2: borders, colours, direction, size, visibility, table width.
    if (tag == u"w:bdr") {
      css += u"border:" + DocumentBorderCSS(child) + u";";
    } else if (tag == u"w:color") {
      const String color = ColorValueCSS(child);
      if (!color.empty()) css += u"color:" + color + u";";
    } else if (tag == u"w:shd") {
      const String fill = child.GetAttribute(u"w:fill");
      // No fill is written for "auto" or "none", so the background beneath shows through.
      const String color = fill == u"auto" || fill == u"none" ? String() : HexColorCSS(fill);
      if (!color.empty()) css += u"background-color: " + color + u";";
    } else if (tag == u"w:highlight") {
      const String color = val == u"auto" || val == u"none" ? String() : HexColorCSS(val);
      if (!color.empty()) css += u"background-color: " + color + u";";
    } else if (tag == u"w:rtl") {
      css += u"direction: rtl;";
    } else if (tag == u"w:sz") {
      char16_t text[kFixedPointCapacity];
      // Font sizes are stored in half points: 21 gives 10.5pt. Text that is no number counts as 0.
      css += u"font-size: " + String(text, FormatFixedPoint(qvx::StrToIntDef(val, 0) / 2.0, 2, true, text)) + u"pt;";
    } else if (tag == u"w:vanish") {
      if (val != u"0") css += u"display: none;";
    } else if (tag == u"w:vertAlign") {
      if (val == u"subscript") css += u"vertical-align: sub;";
      else if (val == u"superscript") css += u"vertical-align: super;";
    } else if (tag == u"w:tblW") {
      css += u"width:" + WidthMeasureCSS(child) + u";";
    }
    // Group 3: cell width and page breaks.
    if (tag == u"w:tcW") css += u"width:" + WidthMeasureCSS(child) + u";";
    else if (tag == u"w:keepLines") css += u" page-break-inside: avoid;";
    else if (tag == u"w:pageBreakBefore" && val != u"0") css += u" page-break-before: always;";
  }
  return css;
}

String TDOCXDocument::EmbeddedFontsCSS() const
{
  String css;
  if (!FontTable || !FontRelations) return css;
  std::unordered_set<String> read;
  for (int i = 0; i < FontTable->GetCount(); ++i) {
    const THtXMLNode& font = *FontTable->GetNode(i);
    // One face is written per font: the regular one, or the bold one when there is no regular one.
    const THtXMLNode* embedding = font.NodebyName(u"w:embedRegular");
    if (!embedding) embedding = font.NodebyName(u"w:embedBold");
    if (!embedding) continue;
    // A font that cannot be found, read, de-obfuscated or loaded is skipped.
    try {
      const String path = FontRelations->GetFileName(embedding->GetAttribute(u"r:id"));
      // Each font part is read once: fonts naming the same part would make
      // the work grow past the file's size.
      if (path.empty() || !Package->HasEntry(path) || !read.insert(qvx::AsciiLower(path)).second) continue;
      RawByteString data = Package->ReadEntry(path);
      if (embedding->HasAttribute(u"w:fontKey")) {
        std::uint8_t key[16];
        if (!FontKeyBytes(embedding->GetAttribute(u"w:fontKey"), key)) continue;
        for (std::size_t k = 0; k < std::min<std::size_t>(32, data.size()); ++k)
          data[k] = static_cast<char>(static_cast<std::uint8_t>(data[k]) ^ key[k % 16]);
      }
      TOTFFont face;
      face.LoadFromBytes(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
      // The family name comes from the font table and not from the font's own data, because the
      // text's "w:ascii" names refer to the table's name.
      css += face.GetFontFaceCSS(CSSEscape(font.GetAttribute(u"w:name"))) + kCRLF;
    } catch (const std::exception&) {
    }
  }
  return css;
}

// ---- stories inside the text (notes) ----

void TDOCXDocument::CloseListsAndFields(TFastString& Out)
{
  while (!ListStackEmpty()) CloseList(Out);
  CloseOpenFields(Out);
}

void TDOCXDocument::WriteStory(TDOCXNode& Story, TFastString& Out)
{
  // The story's lists and fields are its own: those of the text around it
  // stay open across it.
  std::vector<TDOCXListStackItem> lists;
  std::vector<TDOCXOpenField> fields;
  // The members swap with empty vectors, so the story starts with no open list or field.
  FListStack.swap(lists);
  OpenFields.swap(fields);
  // Declared after the two vectors, so it is destroyed before them and can still swap their
  // content back. This also happens when the budget runs out inside the story; without it the
  // surrounding lists and links would never be closed.
  struct TRestore {
    TDOCXDocument& Document;
    std::vector<TDOCXListStackItem>& Lists;
    std::vector<TDOCXOpenField>& Fields;
    ~TRestore()
    {
      Document.FListStack.swap(Lists);
      Document.OpenFields.swap(Fields);
    }
  } restore{*this, lists, fields};
  Story.AsHTML(Out);
  // Must run before the restore, while the members still hold the story's own lists and fields.
  CloseListsAndFields(Out);
}

// Each endnote in a block with its anchor, as far as the budget goes.
void TDOCXDocument::WriteEndnotes(TFastString& Out)
{
  const auto& endnotes = Notes.Endnotes();
  if (endnotes.empty()) return;
  Out.Add(u"<div class=\"endnotes\">");
  for (std::size_t i = 0; i < endnotes.size(); ++i) {
    // The mark is set before the note is written, so that it is in place for the nodes of that
    // note, and is cleared after the last one.
    Notes.CurrentMark = endnotes[i].Mark;
    const bool written = WriteWithinBudget(Out, [&] {
      Out.Add(u"<div id=\"").Add(TDOCXNotes::EndnoteAnchor(i)).Add(u"\">");
      WriteStory(*endnotes[i].Note, Out);
      Out.Add(u"</div>");
    });
    // The note that did not fit has been taken back whole, opening tag included, so the block
    // around the notes can still be closed properly. Later notes are not tried.
    if (!written) break;
  }
  Notes.CurrentMark.clear();
  Out.Add(u"</div>");
}

}  // namespace html
