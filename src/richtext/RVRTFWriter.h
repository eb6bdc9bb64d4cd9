#pragma once
// The RTF writer of a rich-text document: the tables of one save (fonts,
// colours, list overrides), the header before the first paragraph, and the
// body of runs, paragraphs, breaks, bookmarks, links and pictures.
#include <memory>
#include <string>
#include <vector>

#include "Common/xStreams.h"
#include "richtext/RVItem.h"
#include "richtext/RVRTFSave.h"
#include "richtext/RVTypes.h"

namespace richtext {

class TCustomRVData;

// Shared by every call of one save: the outermost call makes the tables,
// sub-documents (cells, headers) write through them.
class TRVRTFSavingData {
public:
  // Folder of the output file (empty for a stream), for the save-item hook.
  String Path;
  std::unique_ptr<TRVRTFTables> RTFTables;
  // The font number of each text style.
  std::vector<int> StyleToFont;
  // The font number of each style template (-1: none), while the header is written.
  std::vector<int> StyleTemplateToFont;
  // One entry per list style: override counts, then the \ls offsets.
  std::vector<int> ListOverrideOffsetsList1, ListOverrideOffsetsList2;
  // Set for the first cell of a row that starts a page: the next paragraph
  // formatting written adds \pagebb.
  bool SavePageBreakBeforePara = false;
};

// The header and footer documents written in the header (any may be absent).
struct TRVRTFHeaderFooters {
  TCustomRVData* Header = nullptr;
  TCustomRVData* Footer = nullptr;
  TCustomRVData* FirstPageHeader = nullptr;
  TCustomRVData* FirstPageFooter = nullptr;
  TCustomRVData* EvenPagesHeader = nullptr;
  TCustomRVData* EvenPagesFooter = nullptr;
};

// Fills the font table (one entry per text style's font and charset) and
// StyleToFont (when given), after clearing both. With style templates, also
// their fonts, StyleTemplateToFont (when given) getting each template's font
// number (-1: the template names none).
void MakeFontTable(TCustomRVData& RVData, TCustomRVRTFTables& Tables, std::vector<int>* StyleToFont,
                   std::vector<int>* StyleTemplateToFont = nullptr);
// Refills the colour list (the window-text colour first with AddDefColors)
// from the styles, and the list override counts (when given).
void MakeRTFTables(TCustomRVData& RVData, TCustomRVRTFTables* Tables, std::vector<int>* ListOverrideCountList,
                   bool AddDefColors);
// Lets every non-text item add the fonts and colours it names.
void FillRTFTables(TCustomRVData& RVData, TCustomRVRTFTables& Tables, std::vector<int>* ListOverrideCountList);

// Writes the document as RTF. Level is the table nesting (0 for a document);
// CompleteDocument at level 0 writes the header, the tables and the closing
// "\par}". Color is the page colour (clWindow and clNone draw none). An empty
// document writes nothing. False when writing raised; what was written stays.
bool SaveRTFToStream(TCustomRVData& RVData, qvx::TStream& Stream, int Level, TColor Color,
                     TRVRTFSavingData& SavingData, TRVRTFDocType DocType, bool CompleteDocument, bool HiddenParent,
                     const TRVRTFHeaderFooters& HeaderFooters = {});
// The whole document into a new file (replacing one); false when it cannot be written.
bool SaveRTF(TCustomRVData& RVData, const String& FileName, TColor Color);
// Whether the document's RTF options ask for Unicode text with 8-bit fallbacks.
bool RTFDuplicatesUnicode(TCustomRVData& RVData);

}  // namespace richtext
