#pragma once
// The DOCX writer of a rich-text document: the WordprocessingML of one part
// (the main document, a header or footer) or of a sub-document's body (a
// table cell, a note). The package around it (zip, relationships, content
// types) is its caller's; the parts describing the whole document are in
// RVDocXParts.h and RVDocXStyles.h.
#include <string>

#include "Common/xStreams.h"
#include "richtext/RVDocX.h"
#include "richtext/RVItem.h"
#include "richtext/RVTypes.h"

namespace richtext {

class TCustomRVData;

// Writes the document's paragraphs, runs and blocks. RootDocument writes the
// whole part: the declaration, the root element ("document", or "hdr"/"ftr"
// for the header and footer parts of SavingData.CurPart), for the main part
// the page colour Color (none for clNone and clWindow), the body and the
// section properties. InCell ends a body whose last item is a block with a
// paragraph. Path goes to the save-item hook. Exceptions reach the caller.
void SaveOOXMLDocumentToStream(TCustomRVData& RVData, qvx::TStream& Stream, const String& Path, bool RootDocument,
                               bool InCell, bool HiddenParent, TColor Color, TRVDocXSavingData& SavingData);

// The bookmark of a named checkpoint (empty for a nameless one), numbered
// by SavingData.BookmarkIndex, which then advances.
std::string GetOOXMLCheckpointStr(const TRVCPInfo* Checkpoint, TRVDocXSavingData& SavingData);

}  // namespace richtext
