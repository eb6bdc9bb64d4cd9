/*
 * Implements the base behaviour of document items, their line-start flags, style numbers and
 * properties, together with the text, break, tab and control items and the list that holds them.
 * Saving writes one RVF header line through WriteRVFItemHeader and then property lines; loading
 * gives the rest of the header to ReadRVFHeaderTail and the following lines to ReadRVFDataLine.
 * Removing unused styles goes in strict order: Init, MarkStylesInUse on the items,
 * ConvertFlagsToShifts, then UpdateStyles on the items. Both style numbers and document options
 * are reached through the document passed in.
 */
#include "richtext/RVItem.h"

#include <algorithm>
#include <utility>
#include <charconv>
#include <typeinfo>

#include "Common/xUnicode.h"
#include "richtext/CRVData.h"
#include "richtext/RVRVF.h"
#include "richtext/RVStyle.h"
#include "richtext/RVTextSave.h"

namespace richtext {

namespace {

// The position of a key is the value of its TRVExtraItemProperty, so the order must follow that
// enum. Entry 0 is a placeholder: ReadRVFLine searches from 1. A forgotten entry at the end would
// leave a null pointer.
const char* const IntKeys[rvepCount] = {
  "", "vshift", "vshiftabs", "width", "height", "transparent", "tmode", "TRVColor", "minheightonpage", "spacing",
  "resizable", "unremovable", "nohtmlsize", "ainterval", "visible", "hidden", "shared", "borderwidth", "color",
  "bordercolor", "outerhspacing", "outervspacing", "valign", "coloropacity", "bordercoloropacity", "smoothscaling",
};
const char* const StrKeys[rvespCount] = {"", "hint", "alt", "filename", "tag"};

}  // namespace

// Prop indexes the table directly and must be below rvepCount.
const char* RVFExtraIntPropertyKey(TRVExtraItemProperty Prop) { return IntKeys[Prop]; }
const char* RVFExtraStrPropertyKey(TRVExtraItemStrProperty Prop) { return StrKeys[Prop]; }

// ---------------------------------------------------------------- checkpoints

void TRVCPInfo::Assign(const TRVCPInfo& Source)
{
  Name = Source.Name;
  RaiseEvent = Source.RaiseEvent;
  Tag = Source.Tag;
  Persistent = Source.Persistent;
}

// The caller owns the new object; DuplicateFor hands it to the copied item.
TRVCPInfo* TRVCPInfo::CreateCopy() const
{
  auto* copy = new TRVCPInfo;
  copy->Assign(*this);
  return copy;
}

// ---------------------------------------------------------------- unused styles

void TRVDeleteUnusedStylesData::Mark(std::vector<int>& List, int Index)
{
  // Indexes outside the list are ignored, so callers can pass -1 for "no style" without a test.
  if (Index >= 0 && static_cast<std::size_t>(Index) < List.size()) List[static_cast<std::size_t>(Index)] = 1;
}

// Gives the new number of a kept style once the list holds shifts, where a shift is 1 plus the
// number of styles deleted before it. With flags 1, 0, 1 the shifts are 1, 0, 2, so reference 2
// becomes 2 - 2 + 1 = 1. Negative references stay, and those past the end become -1.
int TRVDeleteUnusedStylesData::Shifted(const std::vector<int>& List, int Reference)
{
  if (Reference < 0) return Reference;
  if (static_cast<std::size_t>(Reference) >= List.size()) return -1;
  return Reference - List[static_cast<std::size_t>(Reference)] + 1;
}

void TRVDeleteUnusedStylesData::Init(TRVStyle& S)
{
  // A repeated call must not wipe the marks already collected.
  if (FInitialized) return;
  FInitialized = true;
  // A kind of style that is not being cleaned starts with 1 everywhere. That reads as "used" and
  // also as a shift that changes nothing, since Reference - 1 + 1 is Reference.
  FUsedTextStyles.assign(static_cast<std::size_t>(S.TextStyles().Count()), FTextStyles ? 0 : 1);
  FUsedParaStyles.assign(static_cast<std::size_t>(S.ParaStyles().Count()), FParaStyles ? 0 : 1);
  FUsedListStyles.clear();  // list styles come with the list-style collection
  if (FTextStyles && S.DefUnicodeStyle() >= 0) {
    // The default Unicode style must survive although no item may use it; a number past the end is
    // reset to none.
    if (S.DefUnicodeStyle() < S.TextStyles().Count()) Mark(FUsedTextStyles, S.DefUnicodeStyle());
    else S.SetDefUnicodeStyle(-1);
  }
  // Standard styles are kept whether or not the document uses them.
  for (int i = 0; i < S.TextStyles().Count(); ++i)
    if (std::as_const(S).TextStyles().Items(i).Standard) Mark(FUsedTextStyles, i);
  for (int i = 0; i < S.ParaStyles().Count(); ++i)
    if (std::as_const(S).ParaStyles().Items(i).Standard) Mark(FUsedParaStyles, i);
}

namespace {

// Turns used flags into shifts and frees the unused entries, last first.
void FlagsToShifts(std::vector<int>& Used, TCustomRVInfos& Styles)
{
  // The counter starts at 1 and grows with each unused entry, which keeps its 0 as the sign for
  // deletion below.
  int counter = 1;
  for (auto& u : Used) {
    if (u == 0) ++counter;
    else u = counter;
  }
  // Going backwards keeps the indexes of the entries still to be checked valid after each
  // deletion.
  for (int i = static_cast<int>(Used.size()) - 1; i >= 0; --i)
    if (Used[static_cast<std::size_t>(i)] == 0) Styles.Delete(i);
}

}  // namespace

void TRVDeleteUnusedStylesData::ConvertFlagsToShifts(TRVStyle& S)
{
  // A second run would delete again from tables that are already shortened.
  if (FConvertedToShifts) return;
  FConvertedToShifts = true;
  if (FTextStyles) FlagsToShifts(FUsedTextStyles, S.TextStyles());
  if (FParaStyles) FlagsToShifts(FUsedParaStyles, S.ParaStyles());
  // The tables hold only the kept styles from here on, and their references to one another still
  // carry old numbers.
  for (int i = 0; i < S.TextStyles().Count(); ++i) {
    TFontInfo& f = S.TextStyles().Items(i);
    if (FTextStyles) {
      f.BaseStyleNo = Shifted(FUsedTextStyles, f.BaseStyleNo);
      f.NextStyleNo = Shifted(FUsedTextStyles, f.NextStyleNo);
    }
  }
  for (int i = 0; i < S.ParaStyles().Count(); ++i) {
    TParaInfo& p = S.ParaStyles().Items(i);
    if (FParaStyles) {
      p.BaseStyleNo = Shifted(FUsedParaStyles, p.BaseStyleNo);
      p.NextParaNo = Shifted(FUsedParaStyles, p.NextParaNo);
    }
    // This reference points from a paragraph style to a text style, so it depends on the text
    // styles being cleaned, not the paragraph styles.
    if (FTextStyles) p.DefStyleNo = Shifted(FUsedTextStyles, p.DefStyleNo);
  }
}

// ---------------------------------------------------------------- items

TCustomRVItemInfo::TCustomRVItemInfo(TCustomRVData*) {}

void TCustomRVItemInfo::SetSameAsPrev(bool Value)
{
  // An item that continues the line can begin neither a page nor a line, so those flags go.
  // Clearing the flag later does not bring them back.
  if (Value) ItemOptions = static_cast<TRVItemOptions>((ItemOptions | rvioSameAsPrev) & ~(rvioPageBreakBefore | rvioBR));
  else ItemOptions = static_cast<TRVItemOptions>(ItemOptions & ~rvioSameAsPrev);
}

void TCustomRVItemInfo::SetBR(bool Value)
{
  // A full-width item cannot take the line-break flag: the request falls to the other branch,
  // which clears it.
  if (Value && !GetBoolValue(rvbpFullWidth))
    ItemOptions = static_cast<TRVItemOptions>((ItemOptions | rvioBR) & ~rvioSameAsPrev);
  else
    ItemOptions = static_cast<TRVItemOptions>(ItemOptions & ~rvioBR);
}

void TCustomRVItemInfo::SetPageBreakBefore(bool Value)
{
  if (Value) ItemOptions = static_cast<TRVItemOptions>((ItemOptions | rvioPageBreakBefore) & ~(rvioSameAsPrev | rvioBR));
  else ItemOptions = static_cast<TRVItemOptions>(ItemOptions & ~rvioPageBreakBefore);
}

void TCustomRVItemInfo::SetClearLeft(bool Value)
{
  // The flag can be set only on an item that starts a line; on a continuing item the request is
  // ignored. Clearing works on both.
  if (!Value) ItemOptions = static_cast<TRVItemOptions>(ItemOptions & ~rvioClearLeft);
  else if (!SameAsPrev()) ItemOptions |= rvioClearLeft;
}

void TCustomRVItemInfo::SetClearRight(bool Value)
{
  if (!Value) ItemOptions = static_cast<TRVItemOptions>(ItemOptions & ~rvioClearRight);
  else if (!SameAsPrev()) ItemOptions |= rvioClearRight;
}

void TCustomRVItemInfo::AssignParaProperties(const TCustomRVItemInfo& S)
{
  // SameAsPrev must come first, because SetClearLeft and SetClearRight test its new value. Using
  // the setters leaves the other option bits alone and lets a full-width target refuse the line
  // break.
  SetSameAsPrev(S.SameAsPrev());
  SetBR(S.BR());
  SetPageBreakBefore(S.PageBreakBefore());
  SetClearLeft(S.ClearLeft());
  SetClearRight(S.ClearRight());
}

bool TCustomRVItemInfo::ParaStart(bool CountBR) const
{
  // An item after a line break starts a new line inside the same paragraph, so it counts only when
  // CountBR asks for it.
  return !SameAsPrev() && (CountBR || !BR());
}

bool TCustomRVItemInfo::IsColorExtraProperty(TRVExtraItemProperty Prop) const
{
  return Prop == rvepTransparentColor || Prop == rvepColor || Prop == rvepBorderColor;
}

bool TCustomRVItemInfo::GetBoolValue(TRVItemBoolProperty Prop) const
{
  // Derived classes add their own properties and fall back to this answer, so a property set true
  // here holds for them too unless they override it.
  return Prop == rvbpValid || Prop == rvbpRequiresRVFLines || Prop == rvbpSwitchToAssStyleNo ||
         Prop == rvbpDocXInRun || Prop == rvbpIntegerCoords;
}

bool TCustomRVItemInfo::GetBoolValueEx(TRVItemBoolPropertyEx Prop, const TRVStyle*) const
{
  switch (Prop) {
    case rvbpPrintToBMP: return PrintToBMPIfNoMetafiles();
    case rvbpPrintSupportsMetafiles: return true;
    default: return false;
  }
}

void TCustomRVItemInfo::Assign(const TCustomRVItemInfo& Source)
{
  // Items of different classes keep their own StyleNo and take over only the paragraph, options
  // and hint. Tag and checkpoint are left to DuplicateFor.
  if (typeid(Source) == typeid(*this)) StyleNo = Source.StyleNo;
  ParaNo = Source.ParaNo;
  ItemOptions = Source.ItemOptions;
  Hint = Source.Hint;
}

TCustomRVItemInfo* TCustomRVItemInfo::DuplicateFor(TCustomRVData* ARVData, bool CopyCheckpoint) const
{
  TCustomRVItemInfo* copy = CreateSame(ARVData);
  copy->StyleNo = StyleNo;
  copy->Assign(*this);
  // The checkpoint is copied as a new object, so that the two items do not share one.
  if (CopyCheckpoint && Checkpoint) copy->Checkpoint = Checkpoint->CreateCopy();
  copy->Tag = Tag;
  return copy;
}

// A negative StyleNo is not a text style number; such items may have an associated text style
// instead.
int TCustomRVItemInfo::GetActualTextStyleNo() const { return StyleNo >= 0 ? StyleNo : GetAssociatedTextStyleNo(); }

int TCustomRVItemInfo::GetActualTextStyleNo(const TRVStyle* Style) const
{
  const int v = GetActualTextStyleNo();
  // The default style number stands for the paragraph style's own text style; if that has none
  // (negative), style 0 is used. ParaNo must be a valid index here.
  if (Style && v == RV_DEFAULT_STYLE_NO) return std::max(Style->ParaStyles().Items(ParaNo).DefStyleNo, 0);
  return v;
}

bool TCustomRVItemInfo::SetExtraIntPropertyEx(int Prop, int Value)
{
  // The range is tested before the cast to the enum; a number outside it gives false and changes
  // nothing.
  return Prop >= 0 && Prop < rvepCount && SetExtraIntProperty(static_cast<TRVExtraItemProperty>(Prop), Value);
}

bool TCustomRVItemInfo::GetExtraIntPropertyEx(int Prop, int& Value) const
{
  return Prop >= 0 && Prop < rvepCount && GetExtraIntProperty(static_cast<TRVExtraItemProperty>(Prop), Value);
}

bool TCustomRVItemInfo::SetExtraStrProperty(TRVExtraItemStrProperty Prop, const String& Value)
{
  // The base item stores just the hint and the tag; for other properties false tells the caller
  // that nothing was kept.
  switch (Prop) {
    case rvespHint: Hint = Value; return true;
    case rvespTag: Tag = Value; return true;
    default: return false;
  }
}

bool TCustomRVItemInfo::GetExtraStrProperty(TRVExtraItemStrProperty Prop, String& Value) const
{
  Value.clear();
  switch (Prop) {
    case rvespHint: Value = Hint; return true;
    case rvespTag: Value = Tag; return true;
    default: return false;
  }
}

bool TCustomRVItemInfo::SetExtraStrPropertyEx(int Prop, const String& Value)
{
  return Prop >= 0 && Prop < rvespCount && SetExtraStrProperty(static_cast<TRVExtraItemStrProperty>(Prop), Value);
}

bool TCustomRVItemInfo::GetExtraStrPropertyEx(int Prop, String& Value) const
{
  Value.clear();
  return Prop >= 0 && Prop < rvespCount && GetExtraStrProperty(static_cast<TRVExtraItemStrProperty>(Prop), Value);
}

void TCustomRVItemInfo::SaveRVFExtraProperties(std::string& Stream) const
{
  // The header written before announces GetRVFExtraPropertyCount lines, so that count must match
  // the lines written here. Line breaks in the hint are encoded, so it takes exactly one line.
  if (!Hint.empty()) WriteRVFExtraStrProperty(Stream, rvespHint, Hint);
}

// Takes one "name=value" line: integer keys are tried first, then text keys, and other names go to
// SetExtraCustomProperty. The result is true even for a line without "=" or a property the item
// refuses, so such lines do not stop loading.
bool TCustomRVItemInfo::ReadRVFLine(std::string_view Line, TCustomRVData*)
{
  const std::size_t eq = Line.find('=');
  if (eq == std::string_view::npos) return true;
  const std::string_view name = Line.substr(0, eq), value = Line.substr(eq + 1);
  for (int i = 1; i < rvepCount; ++i)
    if (name == IntKeys[i]) {
      int v = 0;
      // Leading digits are enough ("12px" gives 12); a value with no number or one too large for
      // int becomes 0.
      if (std::from_chars(value.data(), value.data() + value.size(), v).ec != std::errc()) v = 0;
      SetExtraIntProperty(static_cast<TRVExtraItemProperty>(i), v);
      return true;
    }
  const String text = RVFTextLineToString(value);
  for (int i = 1; i < rvespCount; ++i)
    if (name == StrKeys[i]) {
      SetExtraStrProperty(static_cast<TRVExtraItemStrProperty>(i), text);
      return true;
    }
  SetExtraCustomProperty(std::string(name), text);
  return true;
}

void TCustomRVItemInfo::ChangeParagraphStyles(const std::vector<int>* ParaMapList, const std::vector<int>* NewIndices,
                                              std::vector<int>* OldIndices, int& Index)
{
  if (ParaNo < 0) return;
  // The old number is recorded before the change, so the list collected can later be passed as
  // NewIndices to restore it. With map {0, 2}, ParaNo 1 is recorded and becomes 2; the restoring
  // pass puts 1 back.
  if (OldIndices) OldIndices->push_back(ParaNo);
  if (ParaMapList) ParaNo = ParaMapList->at(static_cast<std::size_t>(ParaNo));
  else if (NewIndices) ParaNo = NewIndices->at(static_cast<std::size_t>(Index));
  // Index advances only for items that have a paragraph style, which keeps it in step with the
  // entries in OldIndices.
  ++Index;
}

void TCustomRVItemInfo::ChangeTextStyles(const std::vector<int>* TextMapList, const std::vector<int>* NewIndices,
                                         std::vector<int>* OldIndices, int& Index)
{
  const int v = StyleNo >= 0 ? StyleNo : GetAssociatedTextStyleNo();
  // Items without a fixed text style are passed over without advancing Index, so they take no
  // place in the lists.
  if (v < 0 || v == RV_DEFAULT_STYLE_NO) return;
  if (OldIndices) OldIndices->push_back(v);
  int nv = v;
  if (TextMapList) nv = TextMapList->at(static_cast<std::size_t>(v));
  else if (NewIndices) nv = NewIndices->at(static_cast<std::size_t>(Index));
  // The new number goes back to where the old one came from, the item's own style or its
  // associated one.
  if (StyleNo >= 0) StyleNo = nv;
  else SetAssociatedTextStyleNo(nv);
  ++Index;
}

void TCustomRVItemInfo::MarkStylesInUse(TRVDeleteUnusedStylesData& Data) const
{
  TRVDeleteUnusedStylesData::Mark(Data.UsedParaStyles(), ParaNo);
  TRVDeleteUnusedStylesData::Mark(Data.UsedTextStyles(), GetAssociatedTextStyleNo());
}

namespace {

// Items renumber valid indexes only; anything else stays as it is.
int ShiftedItemReference(const std::vector<int>& List, int Reference)
{
  // Shifted would turn an index past the end into -1, so such references must not reach it.
  if (Reference < 0 || static_cast<std::size_t>(Reference) >= List.size()) return Reference;
  return TRVDeleteUnusedStylesData::Shifted(List, Reference);
}

}  // namespace

void TCustomRVItemInfo::UpdateStyles(TRVDeleteUnusedStylesData& Data)
{
  // The lists must already hold shifts, so ConvertFlagsToShifts has to run first.
  if (Data.ParaStyles()) ParaNo = ShiftedItemReference(Data.UsedParaStyles(), ParaNo);
  if (Data.TextStyles() && GetAssociatedTextStyleNo() >= 0)
    SetAssociatedTextStyleNo(ShiftedItemReference(Data.UsedTextStyles(), GetAssociatedTextStyleNo()));
}

void TCustomRVItemInfo::Inserting(TCustomRVData* ARVData, String& AText, bool)
{
  // The document hears of the item before it is inserted, with its text; Inserted reports it
  // afterwards with an empty text. Without a document there is no notice.
  if (ARVData) ARVData->ItemAction(rviaInserting, this, AText, ARVData);
}

void TCustomRVItemInfo::Inserted(TCustomRVData* ARVData, int)
{
  if (ARVData) ARVData->ItemAction(rviaInserted, this, String(), ARVData);
}

void TRVTextItemInfo::MarkStylesInUse(TRVDeleteUnusedStylesData& Data) const
{
  TCustomRVItemInfo::MarkStylesInUse(Data);
  // For a text item StyleNo itself is a text style number, which the base method does not mark.
  TRVDeleteUnusedStylesData::Mark(Data.UsedTextStyles(), StyleNo);
}

void TRVTextItemInfo::UpdateStyles(TRVDeleteUnusedStylesData& Data)
{
  TCustomRVItemInfo::UpdateStyles(Data);
  if (Data.TextStyles()) StyleNo = ShiftedItemReference(Data.UsedTextStyles(), StyleNo);
}

bool TRVFullLineItemInfo::GetBoolValue(TRVItemBoolProperty Prop) const
{
  // This answer is also what makes SetBR refuse a line break for these items.
  return Prop == rvbpFullWidth || TCustomRVItemInfo::GetBoolValue(Prop);
}

void TRVBreakItemInfo::Assign(const TCustomRVItemInfo& Source)
{
  // Width, style and colour exist only in another break; from any other item just the common
  // properties are taken.
  if (auto* s = dynamic_cast<const TRVBreakItemInfo*>(&Source)) {
    LineWidth = s->LineWidth;
    Style = s->Style;
    Color = s->Color;
  }
  TCustomRVItemInfo::Assign(Source);
}

bool TRVBreakItemInfo::GetBoolValue(TRVItemBoolProperty Prop) const
{
  return Prop == rvbpIgnorePara || TRVFullLineItemInfo::GetBoolValue(Prop);
}

bool TRVBreakItemInfo::SetExtraIntPropertyEx(int Prop, int Value)
{
  // The break's own numbers 200 to 202 are tested before the base, which accepts only numbers
  // below rvepCount as properties.
  switch (Prop) {
    case 200: LineWidth = Value; return true;
    case 201: Style = static_cast<TRVBreakStyle>(Value); return true;
    case 202: Color = static_cast<TColor>(Value); return true;
    default: return TRVFullLineItemInfo::SetExtraIntPropertyEx(Prop, Value);
  }
}

bool TRVBreakItemInfo::GetExtraIntPropertyEx(int Prop, int& Value) const
{
  switch (Prop) {
    case 200: Value = LineWidth; return true;
    case 201: Value = Style; return true;
    case 202: Value = static_cast<int>(Color); return true;
    default: return TRVFullLineItemInfo::GetExtraIntPropertyEx(Prop, Value);
  }
}

// ---------------------------------------------------------------- RVF lines

std::string RVFTextLine(const String& Value)
{
  // RVF separates lines with CR and LF, so those inside a value become bytes 1 and 2: "a", CR, LF,
  // "b" is written as 61 01 02 62 in hex. Working on UTF-8 bytes is sound because its multi-byte
  // characters contain no bytes below 80 hex.
  std::string s = qvx::StringToUtf8(Value);
  for (char& c : s) {
    if (c == '\r') c = '\x01';
    else if (c == '\n') c = '\x02';
  }
  return s;
}

String RVFTextLineToString(std::string_view Line)
{
  // Undoes RVFTextLine, putting the line breaks back before the bytes are decoded.
  std::string s(Line);
  for (char& c : s) {
    if (c == '\x01') c = '\r';
    else if (c == '\x02') c = '\n';
  }
  return qvx::Utf8ToString(s);
}

void WriteRVFIntLine(std::string& Stream, const std::string& Name, int Value)
{
  Stream += Name + "=" + std::to_string(Value) + "\r\n";
}

void WriteRVFStrLine(std::string& Stream, const std::string& Name, const String& Value)
{
  Stream += Name + "=" + RVFTextLine(Value) + "\r\n";
}

void WriteRVFExtraIntProperty(std::string& Stream, TRVExtraItemProperty Prop, int Value)
{
  // The key comes from the table that ReadRVFLine searches, so the line is read back into the same
  // property.
  WriteRVFIntLine(Stream, IntKeys[Prop], Value);
}

void WriteRVFExtraStrProperty(std::string& Stream, TRVExtraItemStrProperty Prop, const String& Value)
{
  WriteRVFStrLine(Stream, StrKeys[Prop], Value);
}

// ---------------------------------------------------------------- item list

void TRVItemList::AddObject(const String& ItemText, TCustomRVItemInfo* Item)
{
  // The text is stored in the item itself; the list keeps just the pointer.
  Item->ItemText = ItemText;
  FItems.push_back(Item);
}

void TRVItemList::InsertObject(int Index, const String& ItemText, TCustomRVItemInfo* Item)
{
  // An index equal to Count() is allowed and appends.
  if (Index < 0 || Index > Count()) throw qvx::EListError(u"List index out of bounds (" + qvx::Utf8ToString(std::to_string(Index)) + u")");
  Item->ItemText = ItemText;
  FItems.insert(FItems.begin() + Index, Item);
}

int TRVItemList::IndexOfObject(const TCustomRVItemInfo* Item) const
{
  auto it = std::find(FItems.begin(), FItems.end(), Item);
  return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

TCustomRVItemInfo* TRVItemList::Objects(int Index) const
{
  if (Index < 0 || Index >= Count()) throw qvx::EListError(u"List index out of bounds (" + qvx::Utf8ToString(std::to_string(Index)) + u")");
  return FItems[static_cast<std::size_t>(Index)];
}

void TRVItemList::SetObject(int Index, TCustomRVItemInfo* Item)
{
  // Called for its range check, which throws before the list is touched. The item replaced is not
  // freed here.
  Objects(Index);
  FItems[static_cast<std::size_t>(Index)] = Item;
}

void TRVItemList::Delete(int Index)
{
  // The call checks the index; only the pointer is removed, and the item stays alive.
  Objects(Index);
  FItems.erase(FItems.begin() + Index);
}

void TRVItemList::DeleteRange(int First, int Count)
{
  // The caller must pass a range that lies within the list; a Count of 0 removes nothing.
  FItems.erase(FItems.begin() + First, FItems.begin() + First + Count);
}

// An item class that does not override this leaves nothing in the page.
void TCustomRVItemInfo::SaveToHTML(std::string&, TCustomRVData&, TRVHTMLSavingData&, int) {}

TRVTabItemInfo::~TRVTabItemInfo() = default;

bool TRVTabItemInfo::GetBoolValue(TRVItemBoolProperty Prop) const
{
  return Prop == rvbpDrawingChangesFont || Prop == rvbpAlwaysInText || Prop == rvbpSwitchToAssStyleNo ||
         TCustomRVItemInfo::GetBoolValue(Prop);
}

// ---------------------------------------------------------------- RVF records
// The shared header line, the header tails of text, breaks, tabs and
// rectangular items, and the records of controls.

namespace {

// Works on a copy of the flags, so the item itself is unchanged. When a continuation is forced,
// the flags for page break, line break and clearing go too, as they belong to an item that starts
// a line.
TRVItemOptions RVFOptionByte(const TCustomRVItemInfo& Item, bool ForceSameAsPrev)
{
  auto options = static_cast<TRVItemOptions>(Item.ItemOptions & ~(rvioUnicode | rvioGroupWithNext));
  if (ForceSameAsPrev)
    options = static_cast<TRVItemOptions>((options | rvioSameAsPrev) &
                                          ~(rvioPageBreakBefore | rvioBR | rvioClearLeft | rvioClearRight));
  return options;
}

// Numbers of a tail: each consumed with one following space.
bool ReadTailInts(std::string_view Tail, int* Values, int Count)
{
  // Tail is the function's own view, so the caller's stays where it was. Numbers read before a
  // failure remain in Values, which the caller must not use then.
  for (int i = 0; i < Count; ++i)
    if (!ReadIntToken(Tail, Values[i])) return false;
  return true;
}

}  // namespace

void WriteRVFItemHeader(std::string& Out, const TCustomRVItemInfo& Item, TCustomRVData& RVData, int LineCount,
                        int DataMode, bool ForceSameAsPrev)
{
  // A forced continuation names no paragraph style and writes -1 instead.
  const std::string paraRef = ForceSameAsPrev ? std::string("-1") : RVFStyleReference(RVData, false, Item.ParaNo);
  // The order is style, line count, paragraph, options, data mode, tag, then the tail of the item
  // class, one space between them. LineCount must equal the number of lines that follow, and an
  // empty tail still leaves its space before the line end.
  Out += std::to_string(Item.StyleNo) + " " + std::to_string(LineCount) + " " + paraRef + " " +
         std::to_string(RVFOptionByte(Item, ForceSameAsPrev)) + " " + std::to_string(DataMode) + " " +
         QuotedNameOrZero(Item.Tag) + " " + Item.GetRVFHeaderTail(RVData) + "\r\n";
}

std::string TCustomRVItemInfo::GetRVFHeaderTail(TCustomRVData&) const { return {}; }

// Whatever tail there is gets ignored and accepted, so an item class without a tail of its own
// does not fail on one.
bool TCustomRVItemInfo::ReadRVFHeaderTail(std::string_view, TCustomRVData&) { return true; }

void TCustomRVItemInfo::SaveRVF(std::string& Out, TCustomRVData& RVData, bool ForceSameAsPrev) const
{
  WriteRVFItemHeader(Out, *this, RVData, GetRVFExtraPropertyCount(), 0, ForceSameAsPrev);
  SaveRVFExtraProperties(Out);
}

bool TCustomRVItemInfo::ReadRVFDataLine(std::string_view Line, TCustomRVData& RVData, int, int, int)
{
  return ReadRVFLine(Line, &RVData);
}

// ---------------------------------------------------------------- text

bool TRVTextItemInfo::ReadRVFHeaderTail(std::string_view Tail, TCustomRVData&)
{
  std::string quoted;
  // The tail may begin with "+" and a quoted text of additional properties, followed by a quoted
  // hint. Both are optional, and without the hint the field keeps its value.
  if (!Tail.empty() && Tail.front() == '+') {
    Tail.remove_prefix(1);
    if (!ReadQuotedToken(Tail, quoted)) return false;
    if (!ReadAdditionalPropertiesFromString(RVFTextLineToString(quoted))) return false;
  }
  if (Tail.empty()) return true;
  if (!ReadQuotedToken(Tail, quoted)) return false;
  Hint = RVFTextLineToString(quoted);
  return true;
}

// ---------------------------------------------------------------- breaks and tabs

std::string TRVBreakItemInfo::GetRVFHeaderTail(TCustomRVData&) const
{
  // ReadRVFHeaderTail reads the three numbers in this same order.
  return std::to_string(static_cast<int>(Color)) + " " + std::to_string(Style) + " " + std::to_string(LineWidth);
}

bool TRVBreakItemInfo::ReadRVFHeaderTail(std::string_view Tail, TCustomRVData& RVData)
{
  // A header that ends without a tail gives a plain line without colour, one standard pixel wide
  // in the document's units, or width 1 if there is no style sheet.
  if (Tail.empty()) {
    Color = clNone;
    Style = rvbsLine;
    const TRVStyle* style = RVData.GetRVStyle();
    LineWidth = style ? style->StandardPixelsToUnits(1) : 1;
    return true;
  }
  int values[3];
  // The style number is checked before it is cast, and a failure leaves the break's fields as they
  // were.
  if (!ReadTailInts(Tail, values, 3) || values[1] < rvbsLine || values[1] > rvbsDashed) return false;
  Color = static_cast<TColor>(values[0]);
  Style = static_cast<TRVBreakStyle>(values[1]);
  LineWidth = values[2];
  return true;
}

void TRVBreakItemInfo::SaveRVF(std::string& Out, TCustomRVData& RVData, bool) const
{
  // The request to continue the previous line is ignored: a break is written with its own flags
  // and paragraph.
  WriteRVFItemHeader(Out, *this, RVData, GetRVFExtraPropertyCount(), 0, false);
  SaveRVFExtraProperties(Out);
}

void TRVBreakItemInfo::ConvertToDifferentUnits(const TRVStyle& Style, int OldUnits, int NewUnits, bool)
{
  LineWidth = Style.GetAsDifferentUnitsEx(LineWidth, static_cast<TRVStyleUnits>(OldUnits),
                                          static_cast<TRVStyleUnits>(NewUnits));
}

std::string TRVTabItemInfo::GetRVFHeaderTail(TCustomRVData& RVData) const
{
  return RVFStyleReference(RVData, true, GetAssociatedTextStyleNo());
}

bool TRVTabItemInfo::ReadRVFHeaderTail(std::string_view Tail, TCustomRVData& RVData)
{
  if (Tail.empty()) return true;
  int styleNo = 0;
  bool byName = false;
  // Whether the style came by name makes no difference here; a failed read leaves the tab's style
  // unchanged.
  if (!ReadRVFStyleReference(Tail, RVData, true, styleNo, byName)) return false;
  SetAssociatedTextStyleNo(styleNo);
  return true;
}

void TRVTabItemInfo::SaveRVF(std::string& Out, TCustomRVData& RVData, bool) const
{
  // The line count is 0 because a tab is written as its header alone, with no property lines.
  WriteRVFItemHeader(Out, *this, RVData, 0, 0, false);
}

// ---------------------------------------------------------------- rectangular items


// ---------------------------------------------------------------- pictures

// ---------------------------------------------------------------- controls

void TRVControlItemInfo::SaveRVF(std::string& Out, TCustomRVData& RVData, bool ForceSameAsPrev) const
{
  WriteRVFItemHeader(Out, *this, RVData, GetRVFExtraPropertyCount() + 1, 1, ForceSameAsPrev);
  Out += RVFTextLine(ItemText) + "\r\n";
  SaveRVFExtraProperties(Out);
}

bool TRVControlItemInfo::ReadRVFDataLine(std::string_view Line, TCustomRVData& RVData, int LineNo, int LineCount,
                                         int DataMode)
{
  if (LineNo == 0) {
    ItemText = RVFTextLineToString(Line);
    // No control can be made here: without a body it is unknown at once.
    if (DataMode == 1) AddRVFWarning(RVData, rvfwUnknownCtrls);
    return true;
  }
  if (DataMode == 1) return ReadRVFLine(Line, &RVData);
  if (LineNo == 1) return true;  // the class name
  if (LineNo < LineCount - 1) return ReadRVFLine(Line, &RVData);
  AddRVFWarning(RVData, rvfwUnknownCtrls);
  // The body cannot be turned into a control, so reading succeeds only if the options allow
  // unknown controls to be ignored.
  return GetRVFOptions(RVData) & rvfoIgnoreUnknownCtrls;
}

// The RVF options and warnings of a document's root, and style references by
// number or name.
namespace {

// Applies to a document that has no root properties to take the options from.
constexpr TRVFOptions kDefaultRVFOptions = rvfoSavePicturesBody | rvfoSaveControlsBody | rvfoSaveBinary |
                                           rvfoSaveDocProperties | rvfoLoadDocProperties | rvfoSaveDocObjects |
                                           rvfoLoadDocObjects;

const TCustomRVInfos* StyleTable(TCustomRVData& RVData, bool TextStyles)
{
  const TRVStyle* style = RVData.GetRVStyle();
  if (!style) return nullptr;
  if (TextStyles) return &style->TextStyles();
  return &style->ParaStyles();
}

}  // namespace

TRVFOptions GetRVFOptions(TCustomRVData& RVData)
{
  const TRVDataRootProperties* props = RVData.GetRootProperties();
  return props ? props->RVFOptions : kDefaultRVFOptions;
}

void AddRVFWarning(TCustomRVData& RVData, TRVFWarning Warning)
{
  // Warnings gather as bits in the root's properties; without those the warning is dropped.
  if (TRVDataRootProperties* props = RVData.GetRootProperties()) props->RVFWarnings |= Warning;
}

std::string RVFStyleReference(TCustomRVData& RVData, bool TextStyle, int StyleNo)
{
  const TCustomRVInfos* table = StyleTable(RVData, TextStyle);
  // A style without a name is written by number ("0" would read as one).
  if ((GetRVFOptions(RVData) & rvfoUseStyleNames) && table && StyleNo >= 0 && StyleNo < table->Count() &&
      !table->Entry(StyleNo).StyleName.empty())
    return QuotedNameOrZero(table->Entry(StyleNo).StyleName);
  // Numbers outside the table, such as -1, also end up here and are written as they are.
  return std::to_string(StyleNo);
}

bool ReadRVFStyleReference(std::string_view& P, TCustomRVData& RVData, bool TextStyle, int& StyleNo, bool& ByName)
{
  // The opening quote alone decides between a name and a number. P is passed by reference, so the
  // caller continues after the reference.
  ByName = !P.empty() && P.front() == '"';
  if (!ByName) return ReadIntToken(P, StyleNo);
  std::string quoted;
  if (!ReadQuotedToken(P, quoted)) return false;
  const String name = RVFTextLineToString(quoted);
  const TCustomRVInfos* table = StyleTable(RVData, TextStyle);
  // An unknown name still returns true but leaves the table's count, an index just past the end,
  // by which a caller can recognise it. Without a style sheet the number is 0.
  StyleNo = table ? table->Count() : 0;
  if (!table) return true;
  // Names must match exactly, including case, and the first of several equal names wins.
  for (int i = 0; i < table->Count(); ++i)
    if (table->Entry(i).StyleName == name) {
      StyleNo = i;
      break;
    }
  return true;
}

}  // namespace richtext
