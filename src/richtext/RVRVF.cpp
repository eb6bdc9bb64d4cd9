// The RVF writer: the version, units, background and style-table records, the
// document's properties, parameters and objects, extra documents and layout,
// then the items with similar one-item text paragraphs grouped into one
// record. Also the layout info and the length-prefixed sub-document.
#include "richtext/RVRVF.h"

#include <cstring>

#include "richtext/CRVData.h"
#include "richtext/RVDocParams.h"
#include "richtext/RVIniFile.h"
#include "richtext/RVListStyle.h"
#include "richtext/RVStyleTemplate.h"
#include "richtext/RVTextSave.h"
#include "richtext/RVUni.h"

namespace richtext {

namespace {

// Six 32-bit integers and the one-byte BiDiMode: 6 * 4 + 1 = 25. A field added to the margins
// block must change this number too, as both SaveToBytes and LoadFromBytes count with it.
constexpr std::int32_t kLayoutMarginsSize = 25;
// Four 32-bit integers: the two cut flags, then the marker's list number and level.
constexpr std::int32_t kLayoutCutSize = 16;

// ---------------------------------------------------------------- the writer

class TRVFWriter {
public:
  // The options are read once here and hold for the whole save, so a caller that wants other
  // options must set them before the writer is built. FBinary is computed from FOptions and must
  // stay declared after it.
  TRVFWriter(TCustomRVData& RVData, std::string& Out, bool Root)
    : FData(RVData), FOut(Out), FRoot(Root), FOptions(GetRVFOptions(RVData)),
      FBinary(FOptions & rvfoSaveBinary)
  {
  }

  // A sub-document (FRoot false) gets only the version line, the background, the layout and the
  // items. The style tables go ahead of the items, whose records refer to styles by number or
  // name.
  void Write(TColor Color, const TRVLayoutInfo* Layout)
  {
    FOut += "-8 1 3 2\r\n";
    TRVStyle* style = FData.GetRVStyle();
    if (FRoot) {
      if (style && style->Units() != rvstuPixels) WriteSpecialLine(9, std::to_string(style->Units()));
      WriteSpecialLine(13, std::to_string(FData.GetPixelsPerInch()));
    }
    if (FOptions & rvfoSaveBack)
      FOut += "-7 0 -1 0 0 0 0 " + std::to_string(static_cast<int>(Color)) + "\r\n";
    if (FRoot && style) WriteStyleTables(*style);
    if (FRoot && (FOptions & rvfoSaveDocProperties)) WriteDocProperties();
    if (FRoot && (FOptions & rvfoSaveDocObjects)) WriteDocObjects();
    if (FRoot) WriteExtraDocuments();
    // The layout carries its own total size only in binary form, so the record is written with
    // PayloadHasSize and no second size is put before it.
    if ((FOptions & rvfoSaveLayout) && Layout) {
      // A sub-document's layout leaves its margins to the enclosing document.
      const std::string bytes = Layout->SaveToBytes(FBinary, !FRoot);
      WritePayloadRecord(3, std::string(), bytes, true);
    }
    WriteItems();
  }

private:
  // "-9 lines 0 0 mode 0 E" and its lines.
  void WriteSpecialHeader(int ExtraValue, int LineCount, int DataMode)
  {
    // LineCount has to match the lines that follow. WriteSpecialLine(13, "96") gives "-9 1 0 0 0 0
    // 13" and then the line "96".
    FOut += "-9 " + std::to_string(LineCount) + " 0 0 " + std::to_string(DataMode) + " 0 " +
            std::to_string(ExtraValue) + "\r\n";
  }
  void WriteSpecialLine(int ExtraValue, const std::string& Line)
  {
    WriteSpecialHeader(ExtraValue, 1, 0);
    FOut += Line + "\r\n";
  }
  // A first line, then a payload as a binary block or hex text. A payload that
  // already carries its size (the layout) is written as it is.
  void WritePayloadRecord(int ExtraValue, const std::string& FirstLine, const std::string& Payload,
                          bool PayloadHasSize = false)
  {
    // The payload counts as one line whatever its length, so the count is 2 in both forms. The
    // mode tells them apart: 2 for a binary block, which has no line break after it, and 0 for hex
    // text.
    WriteSpecialHeader(ExtraValue, 2, FBinary ? 2 : 0);
    FOut += FirstLine + "\r\n";
    if (!FBinary) FOut += BytesToHex(Payload) + "\r\n";
    else if (PayloadHasSize) FOut += Payload;
    else WriteStreamWithSize(FOut, Payload);
  }

  void WriteStyleTables(TRVStyle& Style)
  {
    const TRVDataRootProperties* props = FData.GetRootProperties();
    const bool bothTables = (FOptions & rvfoSaveTextStyles) && (FOptions & rvfoSaveParaStyles);
    // Templates are saved only together with both style tables; with either option off they are
    // left out, even when the document uses them.
    if (bothTables && props && props->UseStyleTemplates) WriteStyleTemplates(Style.StyleTemplates());
    const auto writeTable = [&](int ExtraValue, auto const& Table) {
      TRVIniFile ini;
      Table.SaveToINI(ini, u"Styles");
      WritePayloadRecord(ExtraValue, "TRVStyle", ini.SaveToText());
    };
    if (FOptions & rvfoSaveTextStyles) writeTable(1, Style.TextStyles());
    if (FOptions & rvfoSaveParaStyles) {
      writeTable(2, Style.ParaStyles());
      // List styles have no option of their own and go with the paragraph styles.
      writeTable(4, Style.ListStyles());
    }
  }

  void WriteStyleTemplates(TRVStyleTemplateCollection& Templates)
  {
    if (FOptions & rvfoSaveStyleTemplatesOnlyNames) {
      // Each template takes two lines, its name and its id, so three templates announce 6 lines.
      WriteSpecialHeader(11, 2 * Templates.Count(), 0);
      for (int i = 0; i < Templates.Count(); ++i)
        FOut += RVFTextLine(Templates.Items(i).Name()) + "\r\n" + std::to_string(Templates.Items(i).Id()) + "\r\n";
      return;
    }
    TRVIniFile ini;
    Templates.SaveToINI(ini, u"Styles");
    WritePayloadRecord(10, "TRVStyle", ini.SaveToText());
  }

  void WriteDocProperties()
  {
    TRVDataRootProperties* props = FData.GetRootProperties();
    if (!props) return;
    const std::vector<String>& strings = props->DocProperties();
    if (!strings.empty()) {
      WriteSpecialHeader(5, static_cast<int>(strings.size()), 0);
      for (const String& s : strings) FOut += RVFTextLine(s) + "\r\n";
    }
    // The announced count comes from GetRVFLineCount and the text from SaveToRVF, so the two must
    // agree on the number of lines.
    if (props->IsDocParametersAssigned() && props->DocParameters().GetRVFLineCount() > 0) {
      WriteSpecialHeader(7, props->DocParameters().GetRVFLineCount(), 0);
      FOut += props->DocParameters().SaveToRVF();
    }
  }

  void WriteDocObjects()
  {
    const TRVDocObjectCollection* objects = FData.GetDocObjects();
    if (!objects || objects->Count() == 0) return;
    TRVIniFile ini;
    objects->SaveToINI(ini, u"DocObjects");
    WritePayloadRecord(12, std::string(), ini.SaveToText());
  }

  void WriteExtraDocuments()
  {
    TRVDataRootProperties* props = FData.GetRootProperties();
    if (!props || !props->GetExtraDocuments()) return;
    for (const auto& [name, doc] : *props->GetExtraDocuments()) {
      if (!doc) continue;
      std::string inner;
      // Written as a root, so the extra document brings its own style tables and properties as its
      // options ask. The exception ends the enclosing save too, whose SaveRVFToString turns it
      // into false. An empty document still gets a record, with an empty payload.
      if (!SaveRVFToString(*doc, inner, clNone, nullptr, true)) throw EVuzuDedeError(u"Extra document not saved");
      WritePayloadRecord(8, RVFTextLine(name), inner);
    }
  }

  void WriteCheckpoint(const TRVCPInfo& Cp)
  {
    // The 1 after -2 counts the name line below. The record stands directly before the item that
    // owns the checkpoint, or after the last item for a trailing one.
    FOut += "-2 1 0 0 0 " + QuotedNameOrZero(Cp.Tag) + " " + (Cp.RaiseEvent ? "1" : "0") + " " +
            (Cp.Persistent ? "1" : "0") + "\r\n" + RVFTextLine(Cp.Name) + "\r\n";
  }

  static bool IsTextItem(const TCustomRVItemInfo& Item) { return Item.StyleNo >= 0; }
  // An item after a plain line break (rvioBR) begins a new line but not a new paragraph, so it is
  // not counted here.
  static bool StartsParagraph(const TCustomRVItemInfo& Item) { return !(Item.ItemOptions & (rvioSameAsPrev | rvioBR)); }

  // Whether Next joins the record that First heads.
  static bool JoinsGroup(const TCustomRVItemInfo& First, const TCustomRVItemInfo& Next)
  {
    // A checkpoint is written before a record, so a joined item would lose its own; the checkpoint
    // of First does no harm, as it goes before the whole group.
    if (!IsTextItem(Next) || !StartsParagraph(First) || !StartsParagraph(Next) || Next.Checkpoint) return false;
    const auto* a = dynamic_cast<const TRVTextItemInfo*>(&First);
    const auto* b = dynamic_cast<const TRVTextItemInfo*>(&Next);
    // The record's header line is written once, from First, so whatever it holds must be equal in
    // both items; only the text may differ.
    return a && b && First.StyleNo == Next.StyleNo && First.ParaNo == Next.ParaNo &&
           First.ItemOptions == Next.ItemOptions && First.Tag == Next.Tag && First.Hint == Next.Hint &&
           a->AreAllAdditionalPropertiesEqual(*b) &&
           a->GetAdditionalPropertiesAsString() == b->GetAdditionalPropertiesAsString();
  }

  void WriteTextRecord(int First, int Count)
  {
    const TCustomRVItemInfo& item = *FData.GetItem(First);
    // The texts below are written as raw Unicode, so the flag is set whatever the item says;
    // rvioGroupWithNext is dropped from the saved options.
    const auto options = static_cast<TRVItemOptions>((item.ItemOptions & ~rvioGroupWithNext) | rvioUnicode);
    // -1 in place of a paragraph style means that the item continues the current paragraph.
    const std::string paraRef = item.SameAsPrev() ? std::string("-1") : RVFStyleReference(FData, false, item.ParaNo);
    std::string suffix;
    if (const auto* text = dynamic_cast<const TRVTextItemInfo*>(&item)) {
      const String extra = text->GetAdditionalPropertiesAsString();
      // The plus sign sets the additional properties apart from the hint, which follows without a
      // mark.
      if (!extra.empty()) suffix += " +" + QuotedNameOrZero(extra);
    }
    if (!item.Hint.empty()) suffix += " " + QuotedNameOrZero(item.Hint);
    // Three grouped paragraphs of text style 0 and paragraph style 1, with styles saved by number,
    // begin "0 3 1". The mode here is 0 for binary and 3 otherwise, unlike the 2 and 0 of the
    // payload records.
    FOut += RVFStyleReference(FData, true, item.StyleNo) + " " + std::to_string(Count) + " " + paraRef + " " +
            std::to_string(options) + " " + (FBinary ? "0" : "3") + " " + QuotedNameOrZero(item.Tag) + suffix +
            "\r\n";
    // One line per item, as many as the Count in the header line.
    for (int i = First; i < First + Count; ++i)
      WriteRVFTextLine(FOut, UnicodeToRaw(FData.GetItem(i)->ItemText), true, !FBinary);
  }

  void WriteItems()
  {
    const int count = FData.ItemCount();
    // The body moves i on, by one item or by a whole group. With three similar one-item
    // paragraphs, a picture and a text, the records cover items 0 to 2, then 3, then 4.
    for (int i = 0; i < count;) {
      const TCustomRVItemInfo& item = *FData.GetItem(i);
      if (item.Checkpoint) WriteCheckpoint(*item.Checkpoint);
      if (!IsTextItem(item)) {
        item.SaveRVF(FOut, FData, false);
        ++i;
        continue;
      }
      // An item that continues a paragraph joins nothing, so its record has a count of 1.
      int last = i + 1;
      while (last < count && JoinsGroup(item, *FData.GetItem(last))) ++last;
      WriteTextRecord(i, last - i);
      i = last;
    }
    // A checkpoint after the last item belongs to no item and would be missed by the loop.
    if (const TRVCPInfo* trailing = FData.NotAddedCP()) WriteCheckpoint(*trailing);
  }

  TCustomRVData& FData;
  std::string& FOut;
  bool FRoot;
  TRVFOptions FOptions;
  bool FBinary;
};

}  // namespace

// ---------------------------------------------------------------- layout info

std::string TRVLayoutInfo::SaveToBytes(bool WithSize, bool OmitMargins) const
{
  const bool cut = FirstParaAborted || LastParaAborted;
  // With margins and a cut paragraph this is 25 + 16 = 41; with neither it is 0 and only the flag
  // and the size are written.
  const std::int32_t dataSize = (OmitMargins ? 0 : kLayoutMarginsSize) + (cut ? kLayoutCutSize : 0);
  std::string out;
  // The total covers the flag and the data size (4 bytes each) but not itself: 41 bytes of data
  // give 49.
  if (WithSize) AppendRVFInt32(out, dataSize + 8);
  AppendRVFInt32(out, OmitMargins ? 1 : 0);
  AppendRVFInt32(out, dataSize);
  if (!OmitMargins) {
    for (std::int32_t v : {LeftMargin, RightMargin, TopMargin, BottomMargin, MinTextWidth, MaxTextWidth})
      AppendRVFInt32(out, v);
    out += static_cast<char>(BiDiMode);
  }
  // The order is that of LoadFromBytes, first before last, and differs from the order in which the
  // struct declares the two flags.
  if (cut)
    for (std::int32_t v : {FirstParaAborted, LastParaAborted, FirstMarkerListNo, FirstMarkerLevel}) AppendRVFInt32(out, v);
  return out;
}

void TRVLayoutInfo::LoadFromBytes(std::string_view Data)
{
  const std::int32_t omitted = TakeRVFInt32(Data);
  const std::int32_t size = TakeRVFInt32(Data);
  // With the margins left out any size is accepted, and the margin fields keep their values.
  if (omitted == 0 && size < kLayoutMarginsSize) throw EVuzuDedeError(u"Invalid RVF format");
  // The data size only says what follows: never more than the record holds.
  std::int64_t left = std::min<std::int64_t>(size < 0 ? 0 : size, static_cast<std::int64_t>(Data.size()));
  if (omitted == 0) {
    // Catches a record that claims enough but holds less. Past this check the six integers and the
    // BiDiMode byte are known to be there, so front() has a byte to read.
    if (left < kLayoutMarginsSize) throw EVuzuDedeError(u"Invalid RVF format");
    for (std::int32_t* v : {&LeftMargin, &RightMargin, &TopMargin, &BottomMargin, &MinTextWidth, &MaxTextWidth})
      *v = TakeRVFInt32(Data);
    BiDiMode = static_cast<std::uint8_t>(Data.front());
    Data.remove_prefix(1);
    left -= kLayoutMarginsSize;
  }
  // The cut block is read only when all 16 of its bytes are there. A claim of 41 with 30 bytes
  // present leaves 30 - 25 = 5, so the cut fields keep their values.
  if (left > 15)
    for (std::int32_t* v : {&FirstParaAborted, &LastParaAborted, &FirstMarkerListNo, &FirstMarkerLevel})
      *v = TakeRVFInt32(Data);
  // Set last, so a read that raised does not mark the layout as loaded.
  Loaded = true;
}

// ---------------------------------------------------------------- entry points

bool SaveRVFToString(TCustomRVData& RVData, std::string& Out, TColor Color, const TRVLayoutInfo* Layout, bool Root)
{
  // Success with Out untouched: not even the version line is written.
  if (RVData.ItemCount() == 0) return true;
  try {
    TRVFWriter(RVData, Out, Root).Write(Color, Layout);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool SaveRVFToStream(TCustomRVData& RVData, qvx::TStream& Stream, TColor Color, const TRVLayoutInfo* Layout,
                     bool Root)
{
  std::string out;
  // The result is kept while the stream is written, so after a failed save the stream still gets
  // the part that was produced.
  const bool ok = SaveRVFToString(RVData, out, Color, Layout, Root);
  try {
    Stream.WriteBytes(out);
  } catch (const std::exception&) {
    return false;
  }
  return ok;
}

bool SaveRVF(TCustomRVData& RVData, const String& FileName, TColor Color, const TRVLayoutInfo* Layout, bool Root)
{
  try {
    qvx::TFileStream file(FileName, qvx::fmCreate);
    return SaveRVFToStream(RVData, file, Color, Layout, Root);
  } catch (const std::exception&) {
    return false;
  }
}

bool SaveRVFToStreamWithSize(TCustomRVData& RVData, qvx::TStream& Stream)
{
  std::string out;
  // The cell's background belongs to the table, not to its document.
  TRVDataRootProperties* props = RVData.GetRootProperties();
  // The options belong to the root and not to this call, so they are put back below.
  // SaveRVFToString reports a standard exception as false, so the restore also runs after a failed
  // save.
  const TRVFOptions saved = props ? props->RVFOptions : 0;
  if (props) props->RVFOptions &= ~rvfoSaveBack;
  const bool ok = SaveRVFToString(RVData, out, clNone, nullptr, false);
  if (props) props->RVFOptions = saved;
  std::string prefixed;
  // The count is taken from the bytes actually produced, so it matches the data even when the save
  // failed part way. An empty document gives a count of 0 and nothing after it.
  AppendRVFInt32(prefixed, static_cast<std::int32_t>(out.size()));
  try {
    Stream.WriteBytes(prefixed + out);
  } catch (const std::exception&) {
    return false;
  }
  return ok;
}

}  // namespace richtext
