#pragma once
// The DOCX parts that describe the whole document besides its styles:
// "word/numbering.xml", "word/fontTable.xml", "word/settings.xml" and
// "docProps/core.xml", and the note numbering the settings and the section
// properties share.
#include <string>

#include "Common/xStreams.h"
#include "richtext/RVDocX.h"

namespace richtext {

class TCustomRVData;

// The header and footer documents whose markers restart numbering (any may be absent).
struct TRVDocXHeaderFooters {
  TCustomRVData* Header = nullptr;
  TCustomRVData* Footer = nullptr;
  TCustomRVData* FirstPageHeader = nullptr;
  TCustomRVData* FirstPageFooter = nullptr;
  TCustomRVData* EvenPagesHeader = nullptr;
  TCustomRVData* EvenPagesFooter = nullptr;
};
// "word/numbering.xml", written with CurPart the numbering part (restored
// after it, also after an exception); then ListOverrideOffsetsList2 holds a
// copy of ListOverrideOffsetsList1.
void SaveOOXMLListTable(TCustomRVData& RVData, qvx::TStream& Stream, TRVDocXSavingData& SavingData,
                        const TRVDocXHeaderFooters& HeaderFooters);

// "word/fontTable.xml": the fonts of the text styles with their charsets.
void SaveOOXMLFontTableToStream(TCustomRVData& RVData, qvx::TStream& Stream);
// "word/settings.xml"; SaveColor asks the page colour to be shown. False,
// writing nothing, when the part would hold only the fixed compatibility mode.
bool SaveOOXMLDocumentSettingsToStream(TCustomRVData& RVData, qvx::TStream& Stream, bool SaveColor);
// "docProps/core.xml"; false, writing nothing, when there is nothing to write.
bool SaveOOXMLCorePropertiesToStream(TCustomRVData& RVData, qvx::TStream& Stream);
// The note numbering as the settings (InDocProperties) or the section give it.
std::string SaveOOXMLNoteProperties(TCustomRVData& RVData, bool InDocProperties);
bool HasOOXMLChangedNoteProperties(const TCustomRVData& RVData);

}  // namespace richtext
