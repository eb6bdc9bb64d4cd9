#pragma once
// Numbered sequences: items that show their running number in a named
// sequence (SEQ fields), and the list of a document's sequence items in
// document order that numbers them. Notes are sequences with reserved names.
#include <string>
#include <vector>

#include "richtext/RVLabelItem.h"
#include "richtext/RVStyle.h"

namespace richtext {

constexpr int rvsSequence = -202;

class TRVSeqList;

// A number as the numbering type writes it; numbers of 0 or below, and Roman
// numerals past 3999, in decimal.
String SeqNumberText(int Number, TRVSeqType NumberType);
// A format from a file filled with one text: "%s" or "%0:s" is Text, "%%" a
// percent sign, anything else is literal.
String FormatSeqString(StringView Format, const String& Text);

class TRVSeqItemInfo : public TRVLabelItemInfo {
public:
  explicit TRVSeqItemInfo(TCustomRVData* RVData);
  // An empty name becomes the reserved name "duravuvar".
  TRVSeqItemInfo(TCustomRVData* RVData, const String& ASeqName, TRVSeqType ANumberType, int ATextStyleNo,
                 int AStartFrom, bool AReset);
  ~TRVSeqItemInfo() override;
  TCustomRVItemInfo* CreateSame(TCustomRVData* RVData) const override { return new TRVSeqItemInfo(RVData); }
  void Assign(const TCustomRVItemInfo& Source) override;

  virtual TRVSeqType GetNumberType() const { return FNumberType; }
  virtual void SetNumberType(TRVSeqType Value) { FNumberType = Value; }
  // The text of a number: in the numbering type, through FormatString.
  virtual String GetDisplayString(const TRVSeqList* List, int ACounter) const;
  // Text := the display string of Counter.
  virtual void CalcDisplayString(const TRVSeqList* List);
  // The item's position in List (-1 without a list or when absent), cached.
  int GetIndexInList(const TRVSeqList* List) const;
  void SetCachedIndexInList(int Index) const { FCachedIndexInList = Index; }

  // 300 StartFrom, 301 Reset, 302 number type; string 300 SeqName,
  // 301 FormatString. The label's text (string 200) cannot be set.
  bool SetExtraIntPropertyEx(int Prop, int Value) override;
  bool GetExtraIntPropertyEx(int Prop, int& Value) const override;
  bool SetExtraStrPropertyEx(int Prop, const String& Value) override;
  bool GetExtraStrPropertyEx(int Prop, String& Value) const override;
  TRVReformatType GetExtraIntPropertyReformat(int Prop) const override;
  TRVReformatType GetExtraStrPropertyReformat(int Prop) const override;

  void SaveRVF(std::string& Out, TCustomRVData& RVData, bool ForceSameAsPrev) const override;
  bool ReadRVFDataLine(std::string_view Line, TCustomRVData& RVData, int LineNo, int LineCount,
                       int DataMode) override;
  void SaveRTF(qvx::TStream& Stream, TCustomRVData& RVData, bool HiddenParent, TRVRTFDocType DocType,
               TRVRTFSavingData& SavingData, int Level, int ItemNo) override;
  void SaveOOXMLBeforeRun(qvx::TStream& Stream, TCustomRVData& RVData, int ItemNo, TRVDocXSavingData& SavingData,
                          bool HiddenParent) override;
  void SaveOOXMLAfterRun(qvx::TStream& Stream, TCustomRVData& RVData, int ItemNo, TRVDocXSavingData& SavingData,
                         bool HiddenParent) override;

  int Counter = 0;
  int StartFrom = 0;
  // This item restarts its sequence at StartFrom.
  bool Reset = false;
  // Sequences are matched without regard to case.
  String SeqName;
  String FormatString;

protected:
  // The field switches after the name: the numbering word (Escape: the
  // backslash doubled for RTF) and the restart.
  std::string FieldSwitches(bool Escape) const;

private:
  TRVSeqType FNumberType = rvseqDecimal;
  mutable int FCachedIndexInList = -1;
};

// The sequence items of a document in document order (references; the
// documents own the items).
class TRVSeqList {
public:
  int Count() const { return static_cast<int>(FItems.size()); }
  TRVSeqItemInfo* Items(int Index) const { return FItems[static_cast<std::size_t>(Index)]; }
  void Clear() { FItems.clear(); }
  void Add(TRVSeqItemInfo* Item);
  int IndexOf(const TRVSeqItemInfo* Item) const;
  // Inserts after AfterMe (at the front without it); caches and answers the index.
  int InsertAfter(TRVSeqItemInfo* InsertMe, TRVSeqItemInfo* AfterMe);
  void Remove(TRVSeqItemInfo* Item);
  // Every sequence item of Doc, its tables' cells included, in document order.
  void Collect(TCustomRVData& Doc);

  // Counters and texts from index StartFrom on: of the sequence of the item
  // there, or of every sequence. One pass with a running counter per name.
  void RecalcCounters(int StartFrom, const TRVStyle* ARVStyle, bool ForAllNames);
  void RecalcDisplayStrings(const TRVStyle* ARVStyle);

private:
  std::vector<TRVSeqItemInfo*> FItems;
};

// Numbers every sequence item and note of Doc's whole document in document
// order, for readers that place items without numbering them.
void RecalcSequences(TCustomRVData& Doc);

void RegisterSeqItem();
void UnregisterSeqItem();

}  // namespace richtext
