// Sequence items: their numbers and texts, RVF lines and SEQ fields, and the
// list that numbers them.
#include "richtext/RVSeqItem.h"

#include <limits>
#include <unordered_map>

#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "richtext/CRVData.h"
#include "richtext/RVFuncs.h"
#include "richtext/RVMarker.h"
#include "richtext/RVRTFSave.h"
#include "richtext/RVRTFWriter.h"
#include "richtext/RVRVF.h"
#include "richtext/RVTextSave.h"
#include "richtext/RVUni.h"

namespace richtext {

namespace {

String Decimal(int N) { return qvx::Utf8ToString(std::to_string(N)); }

// The field's numbering words by type (none for decimal).
constexpr const char* kSeqSwitchWords[] = {"", "alphabetic", "ALPHABETIC", "roman", "ROMAN"};

constexpr const char16_t* kDefaultSeqName = u"duravuvar";

// Type numbers come from files and property setters, so one outside the enum falls back to
// decimal. This also keeps the later lookup in kSeqSwitchWords within its five entries: a stored
// 9, for example, becomes rvseqDecimal, whose word is empty.
TRVSeqType ToSeqType(int Value)
{
  return Value >= rvseqDecimal && Value <= rvseqUpperRoman ? static_cast<TRVSeqType>(Value) : rvseqDecimal;
}

// The number after Counter; a counter a file set to the largest number stays there.
int NextCounter(int Counter) { return Counter == std::numeric_limits<int>::max() ? Counter : Counter + 1; }

}  // namespace

String SeqNumberText(int Number, TRVSeqType NumberType)
{
  // Letters and Roman numerals have no form for zero or below, so these numbers leave before the
  // conversion. StartFrom may hold such a value, since nothing here restricts it.
  if (Number <= 0) return Decimal(Number);
  switch (NumberType) {
    case rvseqLowerAlpha: return LowerCaseW(IntToLetters(Number));
    case rvseqUpperAlpha: return IntToLetters(Number);
    case rvseqLowerRoman: return LowerCaseW(IntToRoman(Number));
    case rvseqUpperRoman: return IntToRoman(Number);
    default: return Decimal(Number);
  }
}

String FormatSeqString(StringView Format, const String& Text) { return FormatMarkerText(Format, {Text}); }

// ---------------------------------------------------------------- the item

TRVSeqItemInfo::TRVSeqItemInfo(TCustomRVData* RVData) : TRVLabelItemInfo(RVData) { StyleNo = rvsSequence; }

// Counter and Text are not computed here. They stay as the delegated constructor left them until
// the item is in a list and RecalcCounters reaches it.
TRVSeqItemInfo::TRVSeqItemInfo(TCustomRVData* RVData, const String& ASeqName, TRVSeqType ANumberType,
                               int ATextStyleNo, int AStartFrom, bool AReset)
  : TRVSeqItemInfo(RVData)
{
  TextStyleNo = ATextStyleNo;
  SeqName = ASeqName.empty() ? String(kDefaultSeqName) : ASeqName;
  FNumberType = ANumberType;
  StartFrom = AStartFrom;
  Reset = AReset;
}

TRVSeqItemInfo::~TRVSeqItemInfo() = default;

// Counter is not copied, because it follows from the item's place in a document and RecalcCounters
// has to set it for the copy. A source of another item type supplies only what the base class
// takes from it. The number type goes through the virtual accessors, so a subclass that overrides
// them stays in charge of it.
void TRVSeqItemInfo::Assign(const TCustomRVItemInfo& Source)
{
  if (auto* s = dynamic_cast<const TRVSeqItemInfo*>(&Source)) {
    SetNumberType(s->GetNumberType());
    StartFrom = s->StartFrom;
    Reset = s->Reset;
    SeqName = s->SeqName;
    FormatString = s->FormatString;
  }
  TRVLabelItemInfo::Assign(Source);
}

// The list is not consulted; the text follows from the counter, the number type and the format.
// Counter 4 in upper Roman with the format "(%s)" gives "(IV)", and with no format "IV".
String TRVSeqItemInfo::GetDisplayString(const TRVSeqList*, int ACounter) const
{
  const String number = SeqNumberText(ACounter, GetNumberType());
  return FormatString.empty() ? number : FormatSeqString(FormatString, number);
}

void TRVSeqItemInfo::CalcDisplayString(const TRVSeqList* List) { Text = GetDisplayString(List, Counter); }

int TRVSeqItemInfo::GetIndexInList(const TRVSeqList* List) const
{
  if (!List) return -1;
  // Inserting or removing an item does not update the cached indexes of the items behind it, and
  // the index may stem from another list. It is therefore used only when that slot really holds
  // this item. An item cached at 5 that has moved to 4 fails the test and is searched for again.
  if (FCachedIndexInList >= 0 && FCachedIndexInList < List->Count() && List->Items(FCachedIndexInList) == this)
    return FCachedIndexInList;
  FCachedIndexInList = List->IndexOf(this);
  return FCachedIndexInList;
}

// Setting a property changes neither Counter nor Text; the caller has to recalculate the sequence
// afterwards.
bool TRVSeqItemInfo::SetExtraIntPropertyEx(int Prop, int Value)
{
  switch (Prop) {
    case 300: StartFrom = Value; return true;
    case 301: Reset = Value != 0; return true;
    case 302: SetNumberType(ToSeqType(Value)); return true;
    default: return TRVLabelItemInfo::SetExtraIntPropertyEx(Prop, Value);
  }
}

bool TRVSeqItemInfo::GetExtraIntPropertyEx(int Prop, int& Value) const
{
  switch (Prop) {
    case 300: Value = StartFrom; return true;
    case 301: Value = Reset; return true;
    case 302: Value = GetNumberType(); return true;
    default: return TRVLabelItemInfo::GetExtraIntPropertyEx(Prop, Value);
  }
}

bool TRVSeqItemInfo::SetExtraStrPropertyEx(int Prop, const String& Value)
{
  switch (Prop) {
    // Refused here instead of passed on, since the base class would otherwise get the chance to
    // store a text that the next CalcDisplayString overwrites.
    case 200: return false;  // the text is computed
    case 300: SeqName = Value; return true;
    case 301: FormatString = Value; return true;
    default: return TRVLabelItemInfo::SetExtraStrPropertyEx(Prop, Value);
  }
}

bool TRVSeqItemInfo::GetExtraStrPropertyEx(int Prop, String& Value) const
{
  switch (Prop) {
    case 300: Value = SeqName; return true;
    case 301: Value = FormatString; return true;
    default: return TRVLabelItemInfo::GetExtraStrPropertyEx(Prop, Value);
  }
}

TRVReformatType TRVSeqItemInfo::GetExtraIntPropertyReformat(int Prop) const
{
  // A new start or restart flag can change the numbers of later items too, so it asks for the full
  // reformat.
  return Prop == 300 || Prop == 301 ? rvrfFull : TRVLabelItemInfo::GetExtraIntPropertyReformat(Prop);
}

TRVReformatType TRVSeqItemInfo::GetExtraStrPropertyReformat(int Prop) const
{
  // A new name moves the item to another sequence and so affects other numbers, while a new format
  // changes this item's text alone.
  if (Prop == 300) return rvrfFull;
  if (Prop == 301) return rvrfNormal;
  return TRVLabelItemInfo::GetExtraStrPropertyReformat(Prop);
}

// ---------------------------------------------------------------- RVF

void TRVSeqItemInfo::SaveRVF(std::string& Out, TCustomRVData& RVData, bool ForceSameAsPrev) const
{
  // The 10 counts the fixed lines below: name, type, reset flag, start, four label lines, item
  // text and format. It has to change together with those lines and with the case numbers in
  // ReadRVFDataLine, or a reader loses its place in the file.
  WriteRVFItemHeader(Out, *this, RVData, 10 + GetRVFExtraPropertyCount(), 0, ForceSameAsPrev);
  Out += RVFTextLine(SeqName) + "\r\n";
  Out += std::to_string(GetNumberType()) + "\r\n";
  Out += Reset ? "1\r\n" : "0\r\n";
  Out += std::to_string(StartFrom) + "\r\n";
  SaveRVFLabelLines(Out, RVData);
  Out += RVFTextLine(ItemText) + "\r\n";
  Out += RVFTextLine(FormatString) + "\r\n";
  SaveRVFExtraProperties(Out);
}

// LineNo counts from 0 and follows the order in which SaveRVF writes. A type or start that is not
// a number makes the line fail and leaves the field as it was.
bool TRVSeqItemInfo::ReadRVFDataLine(std::string_view Line, TCustomRVData& RVData, int LineNo, int, int)
{
  int value = 0;
  switch (LineNo) {
    case 0: SeqName = RVFTextLineToString(Line); return true;
    case 1:
      if (!ReadIntToken(Line, value)) return false;
      SetNumberType(ToSeqType(value));
      return true;
    case 2: Reset = Line != "0"; return true;
    case 3:
      if (!ReadIntToken(Line, value)) return false;
      StartFrom = value;
      return true;
    case 4:
    case 5:
    case 6:
    case 7: return ReadRVFLabelLine(Line, RVData, LineNo - 4);
    case 8: ItemText = RVFTextLineToString(Line); return true;
    case 9: FormatString = RVFTextLineToString(Line); return true;
    default: return ReadRVFLine(Line, &RVData);
  }
}

// ---------------------------------------------------------------- fields

std::string TRVSeqItemInfo::FieldSwitches(bool Escape) const
{
  // In RTF a single backslash would start a control word, so the field code needs it doubled.
  // Upper Roman restarting at 5 gives " \* ROMAN \r 5" unescaped, with both backslashes doubled
  // for RTF.
  const std::string slash = Escape ? "\\\\" : "\\";
  std::string out;
  if (GetNumberType() != rvseqDecimal) out += " " + slash + "* " + kSeqSwitchWords[GetNumberType()];
  if (Reset) out += " " + slash + "r " + std::to_string(StartFrom);
  return out;
}

void TRVSeqItemInfo::SaveRTF(qvx::TStream& Stream, TCustomRVData& RVData, bool HiddenParent, TRVRTFDocType,
                             TRVRTFSavingData&, int, int ItemNo)
{
  const bool hidden = IsHiddenIn(RVData, ItemNo, HiddenParent);
  const bool duplicate = RTFDuplicatesUnicode(RVData);
  const TRVCodePage codePage = RVData.GetStyleCodePage(GetOutputTextStyleNo(RVData));
  std::string out = hidden ? "{\\v" : "";
  // The field result holds the current Text, which a reader shows until it updates the field, so
  // the counters must be up to date before saving.
  out += "{\\field{\\*\\fldinst {SEQ " + UnicodeToRTFString(SeqName, codePage, duplicate, false, false, false) +
         FieldSwitches(true) + " \\\\* MERGEFORMAT }}{\\fldrslt {" +
         UnicodeToRTFString(Text, codePage, duplicate, false, false, false) + "}}}";
  if (hidden) out += "}";
  Stream.WriteBytes(out);
}

void TRVSeqItemInfo::SaveOOXMLBeforeRun(qvx::TStream& Stream, TCustomRVData&, int, TRVDocXSavingData&, bool)
{
  // The element opened here stays open while the caller writes the item's run, and
  // SaveOOXMLAfterRun closes it; the two calls must come in pairs. The name stands inside an
  // attribute, hence the XML encoding.
  Stream.WriteBytes("<w:fldSimple w:instr=\" SEQ " + EncodeXmlUtf8Value(SeqName) + FieldSwitches(false) +
                    " \\* MERGEFORMAT \">");
}

void TRVSeqItemInfo::SaveOOXMLAfterRun(qvx::TStream& Stream, TCustomRVData&, int, TRVDocXSavingData&, bool)
{
  Stream.WriteBytes("</w:fldSimple>");
}

// ---------------------------------------------------------------- the list

void TRVSeqList::Add(TRVSeqItemInfo* Item)
{
  // Taken before the push, the count is the index the item is about to get, so its first lookup
  // needs no search.
  Item->SetCachedIndexInList(Count());
  FItems.push_back(Item);
}

int TRVSeqList::IndexOf(const TRVSeqItemInfo* Item) const
{
  for (int i = 0; i < Count(); ++i)
    if (FItems[static_cast<std::size_t>(i)] == Item) return i;
  return -1;
}

int TRVSeqList::InsertAfter(TRVSeqItemInfo* InsertMe, TRVSeqItemInfo* AfterMe)
{
  // An AfterMe that is not in the list has index -1, so the new item goes to the front in that
  // case as well.
  const int index = AfterMe ? AfterMe->GetIndexInList(this) + 1 : 0;
  FItems.insert(FItems.begin() + index, InsertMe);
  InsertMe->SetCachedIndexInList(index);
  return index;
}

void TRVSeqList::Remove(TRVSeqItemInfo* Item)
{
  // The item is only taken out of the list, not deleted, and one that is not in it is ignored.
  const int index = Item->GetIndexInList(this);
  if (index >= 0) FItems.erase(FItems.begin() + index);
}

void TRVSeqList::Collect(TCustomRVData& Doc)
{
  FItems.clear();
  Doc.EnumItems([this](TCustomRVData* RVData, int ItemNo, bool&) {
    // The cast also accepts classes derived from the sequence item, which is how notes get into
    // the same list.
    if (auto* item = dynamic_cast<TRVSeqItemInfo*>(RVData->GetItem(ItemNo))) Add(item);
  });
}

void TRVSeqList::RecalcCounters(int StartFrom, const TRVStyle*, bool ForAllNames)
{
  // This also covers an empty list, where even index 0 is out of range.
  if (StartFrom < 0 || StartFrom >= Count()) return;
  // The last counter of each name (case-folded) seen so far; filled first
  // from the items before StartFrom, the nearest of each name winning.
  std::unordered_map<String, int> last;
  const String name = LowerCaseW(Items(StartFrom)->SeqName);
  for (int i = StartFrom - 1; i >= 0; --i) {
    const TRVSeqItemInfo* item = Items(i);
    const String key = LowerCaseW(item->SeqName);
    if (!ForAllNames && key != name) continue;
    // The walk goes backwards and try_emplace keeps the first entry, so the nearest earlier item
    // of each name wins. The counters before StartFrom are taken as they are and must already be
    // right.
    last.try_emplace(key, item->Counter);
    if (!ForAllNames) break;
  }
  for (int i = StartFrom; i < Count(); ++i) {
    TRVSeqItemInfo* item = Items(i);
    String key = LowerCaseW(item->SeqName);
    if (!ForAllNames && key != name) continue;
    auto it = last.find(key);
    // A restart takes precedence over the running number, and a name not seen before starts at 1.
    // Items named a, b, A, a, where the third restarts at 5, get 1, 1, 5 and 6.
    item->Counter = item->Reset ? item->StartFrom : it == last.end() ? 1 : NextCounter(it->second);
    if (it == last.end()) last.emplace(std::move(key), item->Counter);
    else it->second = item->Counter;
    // The text is built from Counter, so this has to come after the assignment above.
    item->CalcDisplayString(this);
  }
}

void TRVSeqList::RecalcDisplayStrings(const TRVStyle*)
{
  // Enough when only formats or number types have changed, because the counters are left alone.
  for (TRVSeqItemInfo* item : FItems) item->CalcDisplayString(this);
}

void RecalcSequences(TCustomRVData& Doc)
{
  TRVSeqList list;
  // Collecting from the root means that a call on a table cell still numbers the whole document.
  // The list is temporary, and the indexes it leaves cached in the items are checked again by
  // GetIndexInList.
  list.Collect(*Doc.GetAbsoluteRootData());
  list.RecalcCounters(0, Doc.GetRVStyle(), true);
}

// ---------------------------------------------------------------- registration

void RegisterSeqItem() { RegisterItemTypeClass(rvsSequence, RVCreateItem<TRVSeqItemInfo>); }

// The entry is found by its creator function, so this must name the same template instance as the
// registration.
void UnregisterSeqItem() { UnregisterItemTypeClass(RVCreateItem<TRVSeqItemInfo>); }

}  // namespace richtext
