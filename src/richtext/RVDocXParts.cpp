// The DOCX parts that describe the whole document besides its styles: the
// numbering, the font table, the settings and the core properties, and the
// note numbering the settings and the section share.
#include <cstdio>
#include <string>

#include "richtext/CRVData.h"
#include "richtext/RVDocXParts.h"
#include "richtext/RVDocXStyles.h"
#include "richtext/RVFuncs.h"
#include "richtext/RVRTFWriter.h"

namespace richtext {

namespace {

// The kind numbers the note items register under.
constexpr int kFootnoteStyleNo = -203;
constexpr int kEndnoteStyleNo = -204;

std::string Extra(TCustomRVData& RVData, TRVDocXSaveArea Area)
{
  TRVDataRootEvents* events = RVData.GetRootEvents();
  return events ? events->GetExtraDocXCode(Area, nullptr, -1, -1) : std::string();
}

// The document parameters when the RTF options ask them saved and they exist.
const TRVDocParameters* SavedDocParameters(TCustomRVData& RVData)
{
  const TRVDataRootProperties* props = RVData.GetRootProperties();
  if (!props || !(props->RTFOptions & rvrtfSaveDocParameters)) return nullptr;
  return RVData.GetDocParameters(false);
}

const char* NumberingFormat(TRVSeqType Type)
{
  switch (Type) {
    case rvseqLowerAlpha:
      return "lowerLetter";
    case rvseqUpperAlpha:
      return "upperLetter";
    case rvseqLowerRoman:
      return "lowerRoman";
    case rvseqUpperRoman:
      return "upperRoman";
    default:
      return "decimal";
  }
}

// Whether the document (its sub-documents included) holds a note of the kind, hidden or not.
bool HoldsNote(TCustomRVData& RVData, int StyleNo)
{
  bool found = false;
  RVData.EnumItems([&](TCustomRVData* Data, int ItemNo, bool& Continue) {
    if (Data->GetItem(ItemNo)->StyleNo == StyleNo) {
      found = true;
      Continue = false;
    }
  });
  return found;
}

// The part's CurPart for the length of a call, restored however it ends.
class TCurPartScope {
public:
  TCurPartScope(TRVDocXSavingData& SavingData, TRVDocXPart Part) : FSaving(SavingData), FOld(SavingData.CurPart)
  {
    FSaving.CurPart = Part;
  }
  ~TCurPartScope() { FSaving.CurPart = FOld; }
  TCurPartScope(const TCurPartScope&) = delete;
  TCurPartScope& operator=(const TCurPartScope&) = delete;

private:
  TRVDocXSavingData& FSaving;
  TRVDocXPart FOld;
};

}  // namespace

bool HasOOXMLChangedNoteProperties(const TCustomRVData& RVData)
{
  const TRVStyle* style = RVData.GetRVStyle();
  if (!style) return false;
  return style->GetNumbering(rvsntpFootnote) != rvseqDecimal || style->GetNumbering(rvsntpEndnote) != rvseqLowerRoman ||
         style->GetBool(rvsbpFootnotePageReset);
}

std::string SaveOOXMLNoteProperties(TCustomRVData& RVData, bool InDocProperties)
{
  const TRVStyle* style = RVData.GetRVStyle();
  if (!style) return {};
  std::string out;
  const TRVSeqType footnotes = style->GetNumbering(rvsntpFootnote);
  const bool restart = style->GetBool(rvsbpFootnotePageReset);
  if (footnotes != rvseqDecimal || restart) {
    out += "<w:footnotePr>";
    if (footnotes != rvseqDecimal) out += OOXMLValProp("numFmt", NumberingFormat(footnotes));
    if (restart) out += "<w:numRestart w:val=\"eachPage\"/>";
    if (InDocProperties && HoldsNote(RVData, kFootnoteStyleNo))
      out += "<w:footnote w:id=\"-1\"/><w:footnote w:id=\"0\"/>";
    out += "</w:footnotePr>";
  }
  const TRVSeqType endnotes = style->GetNumbering(rvsntpEndnote);
  if (endnotes != rvseqLowerRoman) {
    out += "<w:endnotePr>" + OOXMLValProp("numFmt", NumberingFormat(endnotes));
    if (InDocProperties && HoldsNote(RVData, kEndnoteStyleNo)) out += "<w:endnote w:id=\"-1\"/><w:endnote w:id=\"0\"/>";
    out += "</w:endnotePr>";
  }
  return out;
}

void SaveOOXMLListTable(TCustomRVData&, qvx::TStream& Stream, TRVDocXSavingData& SavingData,
                        const TRVDocXHeaderFooters&)
{
  const TCurPartScope scope(SavingData, rvdocxpNumbering);
  // The style sheet holds no list styles yet: no picture bullets, abstract
  // numberings or instances to write, and the counts stay as they came.
  std::string out(kOOXMLDeclaration);
  out += "<w:numbering " + GetOOXMLNamespaceDecls({"ve", "o", "r", "m", "v", "wp", "w10", "w", "wne"}) + ">";
  out += "</w:numbering>";
  Stream.WriteBytes(out);
  SavingData.ListOverrideOffsetsList2 = SavingData.ListOverrideOffsetsList1;
}

void SaveOOXMLFontTableToStream(TCustomRVData& RVData, qvx::TStream& Stream)
{
  TRVRTFTables tables;
  MakeFontTable(RVData, tables, nullptr);
  std::string out(kOOXMLDeclaration);
  out += "<w:fonts " + GetOOXMLNamespaceDecls({"r", "w"}) + ">";
  const TRVRTFFontTable& fonts = tables.FontTable();
  char charset[4];
  for (int i = 0; i < fonts.Count(); ++i) {
    const TRVRTFFontTableItem& font = fonts.Get(i);
    std::snprintf(charset, sizeof charset, "%.2X", static_cast<unsigned>(font.Charset & 0xFF));
    out +=
        "<w:font w:name=\"" + EncodeXmlUtf8Value(font.FontName) + "\"><w:charset w:val=\"" + charset + "\"/></w:font>";
  }
  out += "</w:fonts>";
  Stream.WriteBytes(out);
}

bool SaveOOXMLDocumentSettingsToStream(TCustomRVData& RVData, qvx::TStream& Stream, bool SaveColor)
{
  const std::string extra = Extra(RVData, rv_docxs_Settings);
  std::string out(kOOXMLDeclaration);
  out += "<w:settings " + GetOOXMLNamespaceDecls({"o", "r", "m", "v", "w10", "w"}) + ">";
  if (const TRVDocParameters* params = SavedDocParameters(RVData)) out += params->SaveOOXMLDocumentSettings();
  if (SaveColor) out += "<w:displayBackgroundShape/>";
  out += SaveOOXMLNoteProperties(RVData, true) + extra;
  out +=
      "<w:compat><w:compatSetting w:name=\"compatibilityMode\" w:uri=\"http://schemas.microsoft.com/office/word\" "
      "w:val=\"15\"/></w:compat></w:settings>";
  Stream.WriteBytes(out);
  return true;
}

bool SaveOOXMLCorePropertiesToStream(TCustomRVData& RVData, qvx::TStream& Stream)
{
  const std::string extra = Extra(RVData, rv_docxs_CoreProperties);
  const TRVDocParameters* params = SavedDocParameters(RVData);
  if (params && !params->HasOOXMLCoreProperties()) params = nullptr;
  if (!params && extra.empty()) return false;
  std::string out(kOOXMLDeclaration);
  out += "<cp:coreProperties " + GetOOXMLNamespaceDecls({"cp", "dc"}) + ">";
  if (params) out += params->SaveOOXMLCoreProperties();
  out += extra + "</cp:coreProperties>";
  Stream.WriteBytes(out);
  return true;
}

}  // namespace richtext
