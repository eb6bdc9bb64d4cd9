// The merge of RTF files: a working document on a new style sheet is filled
// with the previous output, the table of contents, the headings and the
// inputs, then saved as RTF or DOCX.
#include "richtext/MergeRTF.h"

#include <unistd.h>

#include <unordered_map>

#include "Common/xFileList.h"
#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "richtext/RVHFSavingData.h"
#include "richtext/RVRTFReaderProps.h"
#include "richtext/RVRTFWriter.h"
#include "richtext/RVStyle.h"
#include "richtext/RVTOCItem.h"

namespace richtext {

namespace {

// In a new style sheet text style 1 is "Heading" and paragraph style 1 "Centered".
constexpr int kHeadingTextStyle = 1;
constexpr int kHeadingParaStyle = 1;
constexpr int kTOCMaxLevel = 3;

// Converts the package into a private temporary RTF file (never beside a
// user's file) and appends that; false when nothing could be converted.
bool LoadConvertedPackage(TCustomRVData& Doc, const String& PackageName)
{
  String temp;
  try {
    temp = qvx::MakeTempFileName(u"rtf");
  } catch (...) {
    return false;
  }
  const bool converted = ConvertPackageToRtf(PackageName, temp);
  if (converted) Doc.LoadRTF(temp);
  ::unlink(qvx::StringToUtf8(temp).c_str());
  return converted;
}

void AddHeading(TCustomRVData& Doc, const qvx::TFileList& Headings, int Index, bool PageBreak)
{
  if (Index >= Headings.Count()) return;
  Doc.AddNLW(Headings.GetFile(Index), kHeadingTextStyle, kHeadingParaStyle, {}, false);
  if (PageBreak) Doc.SetPageBreaksBeforeItems(Doc.ItemCount() - 1, true);
}

}  // namespace

bool IsZipPackage(const String& FileName) { return qvx::ReadFileHead(FileName, 4) == "PK\x03\x04"; }

bool ConvertPackageToRtf(const String&, const String&) { return false; }

void MoveOutlineLevelsDown(TCustomRVData& Doc, int FirstItemNo)
{
  TParaInfos& paras = Doc.GetRVStyle()->ParaStyles();
  // Each paragraph style once: its copy one level down (or itself at no level).
  std::unordered_map<int, int> moved;
  const auto movedStyle = [&](int ParaNo) {
    if (ParaNo < 0 || ParaNo >= paras.Count()) return ParaNo;
    const auto [at, added] = moved.try_emplace(ParaNo, ParaNo);
    if (!added) return at->second;
    const int level = paras.Items(ParaNo).OutlineLevel;
    if (level == 0) return ParaNo;
    TParaInfo& copy = paras.Add();
    copy.Assign(paras.Items(ParaNo));
    copy.Standard = false;
    copy.OutlineLevel = level > 0 ? level + 1 : 1;
    return at->second = paras.Count() - 1;
  };
  Doc.EnumItemsEx(
      [&](TCustomRVData* Data, int& ItemNo, bool&, bool&, bool&) {
        TCustomRVItemInfo* item = Data->GetItem(ItemNo);
        item->ParaNo = movedStyle(item->ParaNo);
      },
      FirstItemNo);
  paras.Items(kHeadingParaStyle).OutlineLevel = 0;
}

bool CombineRtfFiles(const qvx::TStringList& Inputs, const String& OutputFile, const qvx::TFileList& Headings, bool TOC,
                     bool PageBreaks, bool DocX)
{
  try {
    TRVStyle style;
    TRVHiddenDocument doc(&style);
    TRVRTFReaderProperties reader(&doc.Data);
    reader.SetFlag(TRVRTFReaderProperties::ReadTOCFields, true);
    doc.Owner.RTFProperties = &reader;
    TCustomRVData& data = doc.Data;
    if (qvx::FileExists(OutputFile)) {
      if (!IsZipPackage(OutputFile)) data.LoadRTF(OutputFile);
      else if (!LoadConvertedPackage(data, OutputFile)) return false;
    }
    const int firstNewItem = data.ItemCount();
    if (TOC) {
      try {
        data.AddItem(u"", new TRVTOCItemInfo(&data, kTOCMaxLevel));
        // Marks the headings' style until the inputs' levels have moved down.
        style.ParaStyles().Items(kHeadingParaStyle).OutlineLevel = -1;
      } catch (...) {
        TOC = false;
      }
    }
    if (!Inputs.empty()) AddHeading(data, Headings, 0, PageBreaks);
    for (std::size_t i = 0; i < Inputs.size(); ++i) {
      if (IsZipPackage(Inputs[i]) || !data.LoadRTF(Inputs[i])) LoadConvertedPackage(data, Inputs[i]);
      // A heading is written only before its input: extra headings are not used.
      if (i + 1 < Inputs.size()) AddHeading(data, Headings, static_cast<int>(i) + 1, PageBreaks);
    }
    if (TOC) MoveOutlineLevelsDown(data, firstNewItem);
    return DocX ? SaveDocX(data, OutputFile, false) : SaveRTF(data, OutputFile, clNone);
  } catch (...) {
    return false;
  }
}

}  // namespace richtext
