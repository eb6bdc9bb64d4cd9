#pragma once
// Appending RTF files to one RTF or DOCX document, each after a heading
// naming its source, optionally on a new page and after a table-of-contents
// field. A second call with the same output appends to what it holds.
#include "richtext/RVTypes.h"

namespace qvx {
class TFileList;
}

namespace richtext {

class TCustomRVData;

// Entry i of Headings (its stored path) heads input i; inputs past the
// headings have none, headings past the inputs are not used. True when the output was written. An existing output
// that is a DOCX package this model cannot read back is left untouched and
// the call answers false. Runs on the calling thread.
bool CombineRtfFiles(const qvx::TStringList& Inputs, const String& OutputFile, const qvx::TFileList& Headings, bool TOC,
                     bool PageBreaks, bool DocX);
// Whether the file starts with a ZIP local header ("PK\x03\x04").
bool IsZipPackage(const String& FileName);
// A DOCX package into an RTF file: no reader builds a document from DOCX
// here, so it answers false and writes nothing.
bool ConvertPackageToRtf(const String& PackageName, const String& RtfName);
// The outline levels of a merge with a table of contents, for the paragraphs
// from item FirstItemNo on (cells included): levels above 0 move one down and
// the headings' marker -1 becomes level 1, each paragraph style through a copy
// at its new level, so paragraphs before FirstItemNo (a previous output) keep
// theirs. The marked style itself is left at no level.
void MoveOutlineLevelsDown(TCustomRVData& Doc, int FirstItemNo);

}  // namespace richtext
