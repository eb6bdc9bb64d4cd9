// The DOCX names of styles: paragraph and run properties against the style
// templates, and the styles part that defines those templates.
#include "richtext/RVDocXStyles.h"

#include <algorithm>
#include <string>

#include "Common/xUnicode.h"
#include "richtext/CRVData.h"
#include "richtext/RVFuncs.h"
#include "richtext/RVStyleTemplate.h"

namespace richtext {

namespace {

// Without an events object the result is an empty string, so callers append it without a check.
std::string Extra(TRVDataRootEvents* Events, TRVDocXSaveArea Area, const void* Obj, int Index1, int Index2)
{
  return Events ? Events->GetExtraDocXCode(Area, Obj, Index1, Index2) : std::string();
}

// The cache holds one entry per style of the sheet (Count); an index outside
// it (a damaged document) is worked out into the scratch entry each time.
template <class T>
const std::string& Cached(std::vector<std::optional<std::string>>& Cache, int Index, int Count, T&& Make)
{
  // With a Count of 3, slots 0 to 2 belong to the styles and slot 3 is the scratch entry, which
  // serves index -1 and index 7 alike. A reference to the scratch entry therefore holds its text
  // only until the next out-of-range index overwrites it.
  if (Index < 0 || Index >= Count) {
    Cache.resize(std::max<std::size_t>(Cache.size(), static_cast<std::size_t>(Count) + 1));
    return *(Cache[static_cast<std::size_t>(Count)] = Make());
  }
  // The vector grows to its full size, scratch slot included, in one step. As long as Count stays
  // the same it is not resized to a larger size again, so references handed out earlier remain
  // valid.
  if (static_cast<std::size_t>(Index) >= Cache.size()) Cache.resize(static_cast<std::size_t>(Count) + 1);
  std::optional<std::string>& entry = Cache[static_cast<std::size_t>(Index)];
  // The optional tells a style not yet worked out from one whose properties came out as an empty
  // string, so an empty result is not computed twice.
  if (!entry) entry = Make();
  return *entry;
}

}  // namespace

bool IsWrittenToDocX(const TCustomRVFontInfo& Font)
{
  // The mask drops unrelated options, and the whole remaining value is then compared. DOCX code
  // combined with RTF code equals none of the three accepted values and gives false.
  const TRVTextOptions codes = Font.Options & (rvteoHTMLCode | rvteoRTFCode | rvteoDocXCode | rvteoDocXInRunCode);
  return codes == 0 || codes == rvteoDocXCode || codes == rvteoDocXInRunCode;
}

TRVStyleTemplateCollection* DocXStyleTemplates(TCustomRVData& RVData)
{
  const TRVDataRootProperties* props = RVData.GetRootProperties();
  TRVStyle* style = RVData.GetRVStyle();
  // Null stands for "work without templates" in both users of this function. The style properties
  // and the styles part ask the same question, so a style id is referred to only in the mode that
  // defines it.
  if (!props || !props->UseStyleTemplates || !style) return nullptr;
  TRVStyleTemplateCollection& templates = style->StyleTemplates();
  return templates.Count() > 0 ? &templates : nullptr;
}

// The style sheet is dereferenced here, so RVData must have one. The choice between templates and
// property defaults is made once and holds for the life of the object.
TRVDocXStyleProps::TRVDocXStyleProps(TCustomRVData& RVData)
    : FStyle(*RVData.GetRVStyle()), FTemplates(DocXStyleTemplates(RVData)), FEvents(RVData.GetRootEvents())
{
}

const std::string& TRVDocXStyleProps::ParaProps(int ParaNo)
{
  return Cached(FPara, ParaNo, FStyle.ParaStyles().Count(), [&] { return MakeParaProps(ParaNo, false, 0); });
}

std::string TRVDocXStyleProps::ListParaProps(int ParaNo, TRVStyleLength MinAllowedTabPos) const
{
  // The result depends on the tab limit as well as on the style number, so it is built for each
  // call and returned by value instead of being cached.
  return MakeParaProps(ParaNo, true, MinAllowedTabPos);
}

const std::string& TRVDocXStyleProps::TextProps(int StyleNo, bool Symbol)
{
  // The same text style gives different properties with and without its font name, so each variant
  // has its own cache.
  return Cached(Symbol ? FSymbolText : FText, StyleNo, FStyle.TextStyles().Count(),
                [&] { return MakeTextProps(StyleNo, Symbol); });
}

std::string TRVDocXStyleProps::MakeParaProps(int ParaNo, bool ListParagraph, TRVStyleLength MinAllowedTabPos) const
{
  const TParaInfo& para = FStyle.ParaStyles().Items(ParaNo);
  std::string out;
  TRVParaInfoProperties modified;
  const TRVTabInfos* parentTabs = nullptr;
  if (FTemplates) {
    TRVStyleTemplate* t = FTemplates->FindItemById(para.StyleTemplateId);
    // The normal template is defined as the default paragraph style, so a paragraph without pStyle
    // gets it anyway. The index written here must equal the number ParagraphStyle uses as
    // w:styleId. An id that matches no template leaves t null: no pStyle and no parent tabs.
    if (t && t != FTemplates->NormalStyleTemplate()) out += OOXMLIntProp("pStyle", t->Index());
    // Worked out on a copy: saving leaves the style sheet as it is.
    TParaInfo copy;
    copy.Assign(para);
    TRVStyleTemplate::UpdateModifiedParaStyleProperties(t, copy);
    modified = copy.ModifiedProperties;
    if (t) parentTabs = t->GetTabs();
  } else {
    // With no template to compare with, the full set of property bits is passed in, so no property
    // is ruled out beforehand.
    modified = para.CalculateModifiedProperties2(TRVParaInfoProperties().set());
  }
  // The numbering gives a list paragraph its indents.
  if (ListParagraph) modified.reset(rvpiFirstIndent).reset(rvpiLeftIndent);
  // The values come from the style itself; the copy only served to find out which of them to
  // write. pStyle stays in front because the schema wants it as the first child of w:pPr.
  return out + para.GetOOXMLStr(FStyle, MinAllowedTabPos, parentTabs, modified);
}

std::string TRVDocXStyleProps::MakeTextProps(int StyleNo, bool Symbol) const
{
  const TFontInfo& font = FStyle.TextStyles().Items(StyleNo);
  std::string out;
  TRVFontInfoProperties modified;
  if (FTemplates) {
    TRVStyleTemplate* t = FTemplates->FindItemById(font.StyleTemplateId);
    // Paragraph and character styles share one space of ids. The prefix keeps them apart: the
    // template at index 3 is "3" as a paragraph style and "c3" as a character style.
    if (t) out += OOXMLValProp("rStyle", "c" + std::to_string(t->Index()));
    TFontInfo copy;
    copy.Assign(font);
    TRVStyleTemplate::UpdateModifiedTextStyleProperties(t, copy, FTemplates->FindItemById(font.ParaStyleTemplateId));
    modified = copy.ModifiedProperties;
  } else {
    modified = font.CalculateModifiedProperties2(TRVFontInfoProperties().set());
  }
  if (Symbol) modified.reset(rvfiFontName);
  return out + font.GetOOXMLStr(FStyle, modified) + Extra(FEvents, rv_docxs_TextStyle, &font, StyleNo, -1);
}

// ---- the styles part

namespace {

// A template for both paragraphs and text becomes two DOCX styles. Its character half has the
// linked role, which differs from a plain character style in its name and in the style it is based
// on.
enum TStyleRole { roleParagraph, roleCharacter, roleLinkedCharacter };

// Write walks the templates in collection order and gives each a paragraph style, a character
// style or both. Common produces the elements both kinds share, with the role deciding the
// differences, and RunProps produces the same w:rPr for either kind. The position K in the
// collection is the style id, so reordering the walk without the ids would break the references.
class TStylesPartWriter {
public:
  TStylesPartWriter(TRVStyle& Style, TRVStyleTemplateCollection& Templates, TRVDataRootEvents* Events)
      : FStyle(Style), FTemplates(Templates), FEvents(Events)
  {
  }
  std::string Write();

private:
  std::string Common(TRVStyleTemplate& T, int K, TStyleRole Role);
  std::string ParagraphStyle(TRVStyleTemplate& T, int K);
  std::string CharacterStyle(TRVStyleTemplate& T, int K);
  std::string RunProps(TRVStyleTemplate& T, int K);

  TRVStyle& FStyle;
  TRVStyleTemplateCollection& FTemplates;
  TRVDataRootEvents* FEvents;
};

std::string Quoted(std::string_view Element, std::string_view Value)
{
  // Value is inserted as it is, so the caller escapes it. Common does so for the style name; the
  // other values are ids built from numbers, or "def".
  return "<w:" + std::string(Element) + " w:val=\"" + std::string(Value) + "\"/>";
}

std::string TStylesPartWriter::Common(TRVStyleTemplate& T, int K, TStyleRole Role)
{
  String name = T.Name();
  // Style names must differ within the part, so the character half cannot reuse the paragraph's
  // name. "Quote" asks for "Quote Text", and MakeNameUnique settles a clash with another template.
  if (Role == roleLinkedCharacter) name = FTemplates.MakeNameUnique(name + u" Text");
  std::string out = Quoted("name", qvx::StringToUtf8(XmlEscapeUnicode(name)));
  if (T.QuickAccess) out += "<w:qFormat/>";
  const TRVStyleTemplate* parent = T.Parent();
  // This stays empty only for a paragraph style without a parent, and then no w:basedOn is
  // written.
  std::string basedOn;
  switch (Role) {
    case roleParagraph:
      if (parent) basedOn = std::to_string(parent->Index());
      break;
    case roleCharacter:
      basedOn = parent ? "c" + std::to_string(parent->Index()) : "def";
      break;
    case roleLinkedCharacter:
      // A character half whose parent is the normal template is based on the default paragraph
      // font, like one with no parent. With another parent at index 1 it is based on "c1".
      basedOn = parent && parent != FTemplates.NormalStyleTemplate() ? "c" + std::to_string(parent->Index()) : "def";
      break;
  }
  if (!basedOn.empty()) out += Quoted("basedOn", basedOn);
  if (Role == roleParagraph && T.Next()) out += Quoted("next", std::to_string(T.Next()->Index()));
  // The link goes both ways: paragraph style "3" names "c3" and character style "c3" names "3".
  if (T.Kind() == rvstkParaText)
    out += Quoted("link", Role == roleParagraph ? "c" + std::to_string(K) : std::to_string(K));
  return out + Extra(FEvents, rv_docxs_StyleTemplate, &T, K, -1);
}

std::string TStylesPartWriter::RunProps(TRVStyleTemplate& T, int K)
{
  // Only the properties the template marks as its own are passed on; the others are left to the
  // style it is based on.
  const std::string props =
      T.TextStyle().GetOOXMLStr(FStyle, T.ValidTextProperties) + Extra(FEvents, rv_docxs_StyleTemplateText, &T, K, -1);
  return props.empty() ? props : "<w:rPr>" + props + "</w:rPr>";
}

std::string TStylesPartWriter::ParagraphStyle(TRVStyleTemplate& T, int K)
{
  const bool normal = &T == FTemplates.NormalStyleTemplate();
  std::string out = std::string("<w:style w:type=\"paragraph\"") + (normal ? " w:default=\"1\"" : "") +
                    " w:styleId=\"" + std::to_string(K) + "\">" + Common(T, K, roleParagraph);
  const TRVTabInfos* parentTabs = T.Parent() ? T.Parent()->GetTabs() : nullptr;
  const std::string para = T.ParaStyle().GetOOXMLStr(FStyle, 0, parentTabs, T.ValidParaProperties) +
                           Extra(FEvents, rv_docxs_StyleTemplatePara, &T, K, -1);
  if (!para.empty()) out += "<w:pPr>" + para + "</w:pPr>";
  // The schema of w:style places w:pPr before w:rPr, so the run properties follow the paragraph's.
  return out + RunProps(T, K) + "</w:style>";
}

std::string TStylesPartWriter::CharacterStyle(TRVStyleTemplate& T, int K)
{
  return "<w:style w:type=\"character\" w:styleId=\"c" + std::to_string(K) + "\">" +
         Common(T, K, T.Kind() == rvstkParaText ? roleLinkedCharacter : roleCharacter) + RunProps(T, K) + "</w:style>";
}

std::string TStylesPartWriter::Write()
{
  std::string out;
  bool defaultFontWritten = false;
  for (int k = 0; k < FTemplates.Count(); ++k) {
    TRVStyleTemplate& t = FTemplates.Items(k);
    // "def" is written once, just before the first template that has a character style. Templates
    // of kinds paragraph, both, text give the ids "0", "def", "1", "c1", "c2". With paragraph
    // templates alone it is left out, and nothing refers to it, since only character styles are
    // based on it.
    if (!defaultFontWritten && t.Kind() != rvstkPara) {
      out +=
          "<w:style w:type=\"character\" w:default=\"1\" w:styleId=\"def\"><w:name w:val=\"Default Paragraph "
          "Font\"/><w:uiPriority w:val=\"1\"/><w:semiHidden/><w:unhideWhenUsed/></w:style>";
      defaultFontWritten = true;
    }
    if (t.Kind() != rvstkText) out += ParagraphStyle(t, k);
    if (t.Kind() != rvstkPara) out += CharacterStyle(t, k);
  }
  return out;
}

}  // namespace

void SaveOOXMLStylesToStream(TCustomRVData& RVData, qvx::TStream& Stream)
{
  std::string out(kOOXMLDeclaration);
  out += "<w:styles " + GetOOXMLNamespaceDecls({"r", "w"}) + ">";
  // Sizes are in half-points, so 20 means 10 points, and automatic line spacing counts in 240ths
  // of a line, so 240 is single spacing.
  out +=
      "<w:docDefaults><w:pPrDefault><w:pPr><w:spacing w:after=\"0\" w:before=\"0\" w:line=\"240\" "
      "w:lineRule=\"auto\"/><w:widowControl w:val=\"0\"/></w:pPr></w:pPrDefault><w:rPrDefault><w:rPr>" +
      OOXMLFontsProp(u"Arial") + "<w:sz w:val=\"20\"/></w:rPr></w:rPrDefault></w:docDefaults>";
  // A non-null result implies that the style sheet exists, so it can be dereferenced in this
  // branch. Without templates no paragraph writes a pStyle, and all of them take the single
  // default style below.
  if (TRVStyleTemplateCollection* templates = DocXStyleTemplates(RVData))
    out += TStylesPartWriter(*RVData.GetRVStyle(), *templates, RVData.GetRootEvents()).Write();
  else
    out +=
        "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"0\"><w:name "
        "w:val=\"Normal\"/><w:qFormat/></w:style>";
  out += "</w:styles>";
  Stream.WriteBytes(out);
}

}  // namespace richtext
