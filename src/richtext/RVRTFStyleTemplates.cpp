// The file's style sheet read as style templates, and the templates the text
// and paragraph styles made while reading take from it.
#include <memory>
#include <utility>
#include <vector>

#include "richtext/CRVData.h"
#include "richtext/RVRTF.h"
#include "richtext/RVRTFReaderProps.h"
#include "richtext/RVStyle.h"
#include "richtext/RVStyleTemplate.h"
#include "richtext/RVUni.h"

namespace richtext {

namespace {

TRVStyleTemplateKind KindOfEntry(const TRVRTFStyleSheetEntry& E)
{
  if (E.FStyleType == rtf_sst_Char) return rvstkText;
  return E.FLinkIndex >= 0 ? rvstkParaText : rvstkPara;
}

// A paragraph style, or a character style of its own that is not the
// placeholder every word processor writes.
bool EntryGetsTemplate(const TRVRTFStyleSheetEntry& E)
{
  if (E.FStyleType == rtf_sst_Par) return true;
  return E.FStyleType == rtf_sst_Char && E.FLinkIndex < 0 && !SameTextW(E.FName, u"Default Paragraph Font");
}

}  // namespace

bool TRVRTFReaderProperties::MapsStyleSheet() const
{
  const TRVDataRootProperties* root = FTarget ? FTarget->GetRootProperties() : nullptr;
  return root && root->UseStyleTemplates && FTarget->GetRVStyle() && FTextStyleMode == rvrsAddIfNeeded &&
         FParaStyleMode == rvrsAddIfNeeded && root->StyleTemplateInsertMode != rvstimIgnoreSourceStyleTemplates;
}

void TRVRTFReaderProperties::BuildStyleTemplates(TRVStyleTemplateCollection& Templates, std::vector<int>& Map) const
{
  const TRVRTFStyleSheet& entries = FReader->StyleSheet();
  const TRVStyle& sheet = *FTarget->GetRVStyle();
  Templates.Clear();
  Map.assign(static_cast<std::size_t>(entries.Count()), -1);
  for (int i = 0; i < entries.Count() && Templates.Count() < MaxRTFStyleTemplates; ++i) {
    const TRVRTFStyleSheetEntry& e = entries[i];
    if (!EntryGetsTemplate(e)) continue;
    TRVStyleTemplate& t = Templates.Add();
    Map[static_cast<std::size_t>(i)] = Templates.Count() - 1;
    // The kind first: the name's own rules ("Normal", headings) win over it.
    t.SetKind(KindOfEntry(e));
    t.SetName(e.FName);
    t.QuickAccess = e.FQuickAccess;
    String replaced;
    AssignTextStyleFromRTF(e.FCharProps, t.TextStyle(), replaced);
    AssignParaStyleFromRTF(e.FParaProps, sheet, t.ParaStyle());
  }
  for (int i = 0; i < entries.Count(); ++i) {
    const int own = MappedIndex(Map, i);
    if (own < 0) continue;
    const TRVRTFStyleSheetEntry& e = entries[i];
    TRVStyleTemplate& t = Templates.Items(own);
    const int parent = e.FBasedOnIndex == i ? -1 : MappedIndex(Map, e.FBasedOnIndex);
    if (parent >= 0) {
      TRVStyleTemplate& p = Templates.Items(parent);
      if (t.Kind() == rvstkText && p.Kind() != rvstkText) t.SetKind(rvstkParaText);
      // The model refuses a parent closing a loop or of the wrong kind: the
      // template then stays without one.
      try {
        t.SetParentId(p.Id());
      } catch (const EVuzuDedeError&) {
      }
    }
    const int next = e.FNextIndex == i ? -1 : MappedIndex(Map, e.FNextIndex);
    if (next >= 0) t.SetNextId(Templates.Items(next).Id());
  }
  // A character style linked to a paragraph style reads as that style's template.
  for (int i = 0; i < entries.Count(); ++i) {
    const TRVRTFStyleSheetEntry& e = entries[i];
    if (e.FStyleType == rtf_sst_Char && e.FLinkIndex >= 0 && e.FLinkIndex != i)
      Map[static_cast<std::size_t>(i)] = MappedIndex(Map, e.FLinkIndex);
  }
  for (int i = 0; i < Templates.Count(); ++i) SetValidProperties(Templates.Items(i));
}

void TRVRTFReaderProperties::SetValidProperties(TRVStyleTemplate& T) const
{
  const TRVFontInfoProperties allText = TRVFontInfoProperties().set();
  const TRVParaInfoProperties allPara = TRVParaInfoProperties().set();
  const bool textOnly = T.Kind() == rvstkText;
  if (const TRVStyleTemplate* parent = T.Parent()) {
    T.ValidTextProperties = T.TextStyle().CalculateModifiedProperties(parent->TextStyle(), allText);
    T.ValidParaProperties =
        textOnly ? TRVParaInfoProperties() : T.ParaStyle().CalculateModifiedProperties(parent->ParaStyle(), allPara);
    return;
  }
  T.ValidTextProperties = T.TextStyle().CalculateModifiedProperties2(allText);
  if (textOnly) {
    // A character style repeats the document's usual font without meaning it.
    if (T.TextStyle().SizeDouble == 24) T.ValidTextProperties.reset(rvfiSize);
    if (SameTextW(T.TextStyle().FontName, u"Times New Roman")) T.ValidTextProperties.reset(rvfiFontName);
  }
  T.ValidParaProperties = textOnly ? TRVParaInfoProperties() : T.ParaStyle().CalculateModifiedProperties2(allPara);
}

void TRVRTFReaderProperties::ResetStylesToNormal(TRVStyle& Sheet)
{
  Sheet.TextStyles().Clear();
  Sheet.ParaStyles().Clear();
  TFontInfo& text = Sheet.TextStyles().Add();
  TParaInfo& para = Sheet.ParaStyles().Add();
  if (TRVStyleTemplate* normal = Sheet.StyleTemplates().FindItemByName(u"Normal")) {
    TRVStyleTemplate::ApplyToParaStyle(normal, para);
    TRVStyleTemplate::ApplyToTextStyle(nullptr, text, normal);
    text.ParaStyleTemplateId = normal->Id();
  }
  // Styles found earlier in this read are gone.
  FExactIndexes.erase(&Sheet);
  FTableCellParaNo = -1;
  FCurrentRVData->AfterAddStyle();
  FCurrentRVData->AfterAddStyle();
  // Headers and footers share the main document's style sheet (checked
  // before the read): they only learn of the new styles.
  if (const TRVDataRootProperties* root = FTarget->GetRootProperties())
    for (int i = rvfhftFirstPageHeader; i <= rvfhftNormalFooter; ++i)
      if (TCustomRVData* hf = root->GetHeaderFooter(static_cast<TRVFullHeaderFooterType>(i))) {
        hf->AfterAddStyle();
        hf->AfterAddStyle();
      }
}

void TRVRTFReaderProperties::StyleSheetRead()
{
  FParaStyleTemplate = FRTFParaStyleTemplate = nullptr;
  TRVStyle& sheet = *FTarget->GetRVStyle();
  if (FInsertFlag) {
    if (FStyleSheetSeen) throw EVuzuDedeError(u"RTF must have a single style sheet");
    FStyleSheetSeen = true;
    FRTFStyleTemplates = std::make_unique<TRVStyleTemplateCollection>(nullptr);
    BuildStyleTemplates(*FRTFStyleTemplates, FStyleTemplateMap);
    sheet.StyleTemplates().MergeWith(*FRTFStyleTemplates, &FStyleTemplateToTemplateMap);
    return;
  }
  FStyleSheetSeen = true;
  BuildStyleTemplates(sheet.StyleTemplates(), FStyleTemplateMap);
  ResetStylesToNormal(sheet);
}

}  // namespace richtext
