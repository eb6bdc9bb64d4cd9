// The document's style services (members of TCustomRVData): the styles an
// item really shows (style templates applied), finding or adding styles,
// deleting the unused ones, unit conversion, and the code pages, locales,
// directions and hidden text that follow from the styles.
#include <algorithm>

#include "richtext/CRVData.h"
#include "richtext/RVStyleTemplate.h"
#include "richtext/RVUni.h"

namespace richtext {

// ---------------------------------------------------------------- styles

int TCustomRVData::GetStyleFromStyleTemplate(int StyleNo, int ParaNo) const
{
  auto* self = const_cast<TCustomRVData*>(this);
  const TRVDataRootProperties* props = self->GetRootProperties();
  if (!props || !props->UseStyleTemplates || ParaNo < 0) return StyleNo;
  if (self->GetAbsoluteRootData()->State & rvstNoStyleTemplateAdjustment) return StyleNo;
  TRVStyle* st = GetRVStyle();
  if (!st) return StyleNo;
  const TRVStyle& sheet = *st;  // read without marking styles as changed
  const TFontInfo& text = sheet.TextStyles().Items(StyleNo);
  const int paraTemplate = sheet.ParaStyles().Items(ParaNo).StyleTemplateId;
  // A style made for this paragraph's template is right as it is, unless its
  // own template is that same one.
  if (text.ParaStyleTemplateId == paraTemplate &&
      !(text.StyleTemplateId > 0 && text.StyleTemplateId == text.ParaStyleTemplateId))
    return StyleNo;
  TRVStyleTemplateCollection& templates = st->StyleTemplates();
  TFontInfo copy;
  copy.Assign(text);
  TRVStyleTemplate::UpdateModifiedTextStyleProperties(templates.FindItemById(copy.StyleTemplateId), copy,
                                                      templates.FindItemById(copy.ParaStyleTemplateId));
  copy.ParaStyleTemplateId = paraTemplate;
  if (copy.ParaStyleTemplateId == copy.StyleTemplateId) copy.StyleTemplateId = -1;
  TRVStyleTemplate::ApplyToTextStyle(templates.FindItemById(copy.StyleTemplateId), copy,
                                     templates.FindItemById(copy.ParaStyleTemplateId));
  return self->GetOrAddTextStyle(copy);
}

int TCustomRVData::GetActualStyleEx(int StyleNo, int ParaNo) const
{
  if (StyleNo < 0) return StyleNo;
  const TRVStyle* st = GetRVStyle();
  if (StyleNo == RV_DEFAULT_STYLE_NO) StyleNo = st ? std::max(st->ParaStyles().Items(ParaNo).DefStyleNo, 0) : 0;
  return GetStyleFromStyleTemplate(StyleNo, ParaNo);
}

// An item member, kept with the document's style resolution it goes through.
int TCustomRVItemInfo::GetActualTextStyleNo(const TCustomRVData* Doc) const
{
  int v = GetActualTextStyleNo();
  if (!Doc) return v;
  const TRVStyle* st = Doc->GetRVStyle();
  if (st && v == RV_DEFAULT_STYLE_NO) v = std::max(st->ParaStyles().Items(ParaNo).DefStyleNo, 0);
  if (v >= 0 && v != RV_DEFAULT_STYLE_NO) v = Doc->GetStyleFromStyleTemplate(v, ParaNo);
  return v;
}

int TCustomRVData::ResolveTextStyle(TCustomRVItemInfo* Item, int Stored, bool WriteBack)
{
  if (Stored < 0) return Stored;
  const int resolved = GetActualStyleEx(Stored, Item->ParaNo);
  if (WriteBack && resolved != Stored && Stored != RV_DEFAULT_STYLE_NO) ModifyStyleNoByTemplate(Item, resolved);
  return resolved;
}

int TCustomRVData::GetActualStyle(TCustomRVItemInfo* Item)
{
  return ResolveTextStyle(Item, Item->StyleNo, true);
}

int TCustomRVData::GetActualTextStyle(TCustomRVItemInfo* Item)
{
  return ResolveTextStyle(Item, Item->StyleNo >= 0 ? Item->StyleNo : Item->GetAssociatedTextStyleNo(), true);
}

int TCustomRVData::GetFirstTextStyleNo(bool OnlyWithEmptyTags)
{
  for (int i = 0; i < ItemCount(); ++i) {
    TCustomRVItemInfo* item = GetItem(i);
    if (item->StyleNo >= 0 && (!OnlyWithEmptyTags || item->Tag.empty())) return GetActualStyle(item);
  }
  return 0;
}

int TCustomRVData::GetOrAddTextStyle(const TFontInfo& TextStyle)
{
  TRVStyle* st = GetRVStyle();
  if (!st) throw EVuzuDedeError(u"The document has no style sheet");
  const int count = st->TextStyles().Count();
  const int index = st->FindTextStyle(TextStyle);
  if (index == count) AfterAddStyle();
  return index;
}

int TCustomRVData::GetOrAddParaStyle(const TParaInfo& ParaStyle)
{
  TRVStyle* st = GetRVStyle();
  if (!st) throw EVuzuDedeError(u"The document has no style sheet");
  const int count = st->ParaStyles().Count();
  const int index = st->FindParaStyle(ParaStyle);
  if (index == count) AfterAddStyle();
  return index;
}

namespace {

// Marks, for every marked style, the styles it refers to, each visited once.
template <class GetRefs>
void CloseMarks(std::vector<int>& Used, GetRefs&& RefsOf)
{
  std::vector<int> stack;
  std::vector<bool> visited(Used.size(), false);
  for (std::size_t i = 0; i < Used.size(); ++i)
    if (Used[i]) stack.push_back(static_cast<int>(i));
  while (!stack.empty()) {
    const int i = stack.back();
    stack.pop_back();
    if (visited[static_cast<std::size_t>(i)]) continue;
    visited[static_cast<std::size_t>(i)] = true;
    for (int* ref : RefsOf(i)) {
      if (*ref < 0) continue;
      if (static_cast<std::size_t>(*ref) >= Used.size()) {
        *ref = -1;
        continue;
      }
      Used[static_cast<std::size_t>(*ref)] = 1;
      stack.push_back(*ref);
    }
  }
}

}  // namespace

void TCustomRVData::MarkStylesInUse(TRVDeleteUnusedStylesData& Data)
{
  TRVStyle* st = GetRVStyle();
  if (!st) return;
  Data.Init(*st);
  EnumItems([&Data](TCustomRVData* d, int i, bool&) { d->GetItem(i)->MarkStylesInUse(Data); });
  if (Data.ParaStyles())
    CloseMarks(Data.UsedParaStyles(), [st](int i) {
      TParaInfo& p = st->ParaStyles().Items(i);
      return std::vector<int*>{&p.BaseStyleNo, &p.NextParaNo};
    });
  if (Data.TextStyles()) {
    for (int i = 0; i < st->ParaStyles().Count(); ++i)
      if (Data.UsedParaStyles()[static_cast<std::size_t>(i)])
        TRVDeleteUnusedStylesData::Mark(Data.UsedTextStyles(), std::as_const(*st).ParaStyles().Items(i).DefStyleNo);
    const int u = st->DefUnicodeStyle();
    if (u >= 0) {
      if (u < st->TextStyles().Count()) TRVDeleteUnusedStylesData::Mark(Data.UsedTextStyles(), u);
      else st->SetDefUnicodeStyle(-1);
    }
    CloseMarks(Data.UsedTextStyles(), [st](int i) {
      TFontInfo& f = st->TextStyles().Items(i);
      return std::vector<int*>{&f.BaseStyleNo, &f.NextStyleNo};
    });
  }
}

void TCustomRVData::DeleteMarkedStyles(TRVDeleteUnusedStylesData& Data)
{
  TRVStyle* st = GetRVStyle();
  if (!st) return;
  const int unicodeStyle = st->DefUnicodeStyle();
  const bool firstConversion = !Data.ConvertedToShifts();
  Data.ConvertFlagsToShifts(*st);
  EnumItems([&Data](TCustomRVData* d, int i, bool&) { d->GetItem(i)->UpdateStyles(Data); });
  AfterDeleteStyles(Data);
  if (firstConversion && Data.TextStyles() && unicodeStyle >= 0)
    st->SetDefUnicodeStyle(TRVDeleteUnusedStylesData::Shifted(Data.UsedTextStyles(), unicodeStyle));
}

void TCustomRVData::DeleteUnusedStyles(bool TextStyles, bool ParaStyles, bool ListStyles)
{
  TRVDeleteUnusedStylesData data(TextStyles, ParaStyles, ListStyles);
  MarkStylesInUse(data);
  DeleteMarkedStyles(data);
}

void TCustomRVData::ChangeParagraphStyles(const std::vector<int>* ParaMapList, const std::vector<int>* NewIndices,
                                          std::vector<int>* OldIndices, int& Index)
{
  for (int i = 0; i < ItemCount(); ++i) GetItem(i)->ChangeParagraphStyles(ParaMapList, NewIndices, OldIndices, Index);
}

void TCustomRVData::ChangeTextStyles(const std::vector<int>* TextMapList, const std::vector<int>* NewIndices,
                                     std::vector<int>* OldIndices, int& Index)
{
  for (int i = 0; i < ItemCount(); ++i) GetItem(i)->ChangeTextStyles(TextMapList, NewIndices, OldIndices, Index);
}

String TCustomRVData::ReplaceTabs(StringView S) const
{
  if (S.find(u'\t') == StringView::npos) return String(S);
  const TRVStyle* st = GetRVStyle();
  const int spaces = st ? st->SpacesInTab() : 8;
  return ReplaceAllW(S, u"\t", String(static_cast<std::size_t>(std::max(spaces, 0)), u' '));
}

int TCustomRVData::FindItemOrContainerFrom(int ItemNo, const TCustomRVItemInfo* Item) const
{
  for (int i = std::max(ItemNo, 0); i < ItemCount(); ++i) {
    if (GetItem(i) == Item) return i;
    if (auto* holder = dynamic_cast<const TRVSubDocumentsItem*>(GetItem(i)))
      for (int k = 0; k < holder->SubRVDataCount(); ++k)
        if (holder->SubRVData(k)->FindItemOrContainerFrom(0, Item) >= 0) return i;
  }
  return -1;
}

void TCustomRVData::ConvertToDifferentUnits(TRVStyleUnits OldUnits, TRVStyleUnits NewUnits, bool ConvertItems)
{
  const TRVStyle* st = GetRVStyle();
  if (!ConvertItems || !st) return;
  for (int i = 0; i < ItemCount(); ++i) {
    GetItem(i)->ConvertToDifferentUnits(*st, OldUnits, NewUnits, true);
    if (auto* holder = dynamic_cast<TRVSubDocumentsItem*>(GetItem(i)))
      for (int k = 0; k < holder->SubRVDataCount(); ++k)
        holder->SubRVData(k)->ConvertToDifferentUnits(OldUnits, NewUnits, true);
  }
}

// ---------------------------------------------------------------- code pages, direction

TRVCodePage TCustomRVData::GetDefaultCodePage() const
{
  const TRVStyle* st = GetRVStyle();
  return st ? st->DefCodePage() : 0;
}

TRVCodePage TCustomRVData::GetStyleCodePage(int StyleNo) const
{
  const TRVStyle* st = GetRVStyle();
  if (!st) return 0;
  if (StyleNo < 0) return st->DefCodePage();
  return GetCodePageByCharset(st->TextStyles().Items(StyleNo).Charset);
}

TRVCodePage TCustomRVData::GetCodePageByCharset(int Charset) const
{
  const TRVStyle* st = GetRVStyle();
  if (!st) return 0;
  return Charset == DEFAULT_CHARSET ? st->DefCodePage() : FontCharsetToCodePage(Charset);
}

bool TCustomRVData::IsSymbolCharset(int ItemNo)
{
  TCustomRVItemInfo* item = GetItem(ItemNo);
  const TRVStyle* st = GetRVStyle();
  if (item->StyleNo < 0 || !st) return false;
  return st->TextStyles().Items(GetActualStyle(item)).IsSymbolCharset();
}

unsigned TCustomRVData::GetStyleLocale(int StyleNo) const
{
  const TRVStyle* st = GetRVStyle();
  int language = 0;
  if (st && StyleNo >= 0) {
    language = FontCharsetToLanguage(st->TextStyles().Items(StyleNo).Charset);
    if (language == 1024) language = 0;
  }
  if (language == 0) return 0x0400;
  return static_cast<unsigned>(language);  // sub-language already in the identifier, sort order 0
}

TRVBiDiMode TCustomRVData::GetParaBiDiMode(int ParaNo) const
{
  const TRVStyle* st = GetRVStyle();
  const TRVBiDiMode m = st ? st->ParaStyles().Items(ParaNo).BiDiMode : rvbdUnspecified;
  return m != rvbdUnspecified ? m : GetBiDiMode();
}

TRVBiDiMode TCustomRVData::GetItemBiDiMode(int ItemNo)
{
  TCustomRVItemInfo* item = GetItem(ItemNo);
  const TRVStyle* st = GetRVStyle();
  const int style = GetActualTextStyle(item);
  if (st && style >= 0) {
    const TRVBiDiMode m = st->TextStyles().Items(style).BiDiMode;
    if (m != rvbdUnspecified) return m;
  }
  return GetParaBiDiMode(item->ParaNo);
}

void TCustomRVData::GetItemBiDiModeEx(int ItemNo, TRVBiDiMode& Start, TRVBiDiMode& Ending)
{
  Start = Ending = GetItemBiDiMode(ItemNo);
  TCustomRVItemInfo* item = GetItem(ItemNo);
  if (item->StyleNo < 0 || item->ItemText.empty()) return;
  const TRVStyle* st = GetRVStyle();
  if (st) {
    const TRVBiDiMode m = st->TextStyles().Items(GetActualStyle(item)).BiDiMode;
    if (m != rvbdUnspecified) Start = Ending = m;
  }
  const String& s = item->ItemText;
  const auto strongAt = [&s](std::size_t i, TRVBiDiMode& Out) {
    char32_t c = s[i];
    if (IsHighSurrogate(s[i]) && i + 1 < s.size()) c = SurrogatesToCodePoint(s[i], s[i + 1]);
    const TRVCharDirection d = GetCharDirection(c);
    if (d == rvcdLeftToRight) Out = rvbdLeftToRight;
    else if (d == rvcdRightToLeft) Out = rvbdRightToLeft;
    else return false;
    return true;
  };
  for (std::size_t i = 0; i < s.size(); i = NextCharIndex(s, i))
    if (strongAt(i, Start)) break;
  for (std::size_t i = s.size(); i > 0;) {
    i = PrevCharIndex(s, i);
    if (strongAt(i, Ending)) break;
  }
}

bool TCustomRVData::IsHiddenItem(int ItemNo)
{
  TCustomRVItemInfo* item = GetItem(ItemNo);
  const TRVStyle* st = GetRVStyle();
  if (item->StyleNo >= 0) return st && (st->TextStyles().Items(GetActualStyle(item)).Options & rvteoHidden);
  int hidden = 0;
  if (item->GetExtraIntProperty(rvepHidden, hidden) && hidden) return true;
  if (item->StyleNo != rvsListMarker) return false;
  // A marker is hidden when nothing visible continues its line.
  for (int i = ItemNo + 1; i < ItemCount() && GetItem(i)->SameAsPrev(); ++i)
    if (!IsHiddenItem(i)) return false;
  return true;
}

bool TCustomRVData::IsHiddenParaEnd(int FirstItemNo)
{
  int i = FirstItemNo + 1;
  while (i < ItemCount() && !IsParaStart(i)) ++i;
  return IsHiddenItem(i - 1);
}

}  // namespace richtext
