#pragma once
// RVF, the model's own document format: records of a header line and its data
// lines, written by SaveRVFToStream and read back by the insert, append and
// load entry points. It carries sub-documents and copies documents between
// containers; it is never a file a user opens. Style tables travel as the
// style sheet's own INI key lines.
#include <cstdint>
#include <string>
#include <string_view>

#include "Common/xStreams.h"
#include "richtext/RVMarker.h"
#include "richtext/RVRootData.h"
#include "richtext/RVTypes.h"

namespace richtext {

class TCustomRVData;

// Margins and limits of a saved page range, whether the range cuts its
// first or last paragraph, and the numbering the range continues.
struct TRVLayoutInfo {
  bool Loaded = false;
  std::int32_t LeftMargin = 0, RightMargin = 0, TopMargin = 0, BottomMargin = 0;
  std::int32_t MinTextWidth = 0, MaxTextWidth = 0;
  std::uint8_t BiDiMode = 0;
  std::int32_t LastParaAborted = 0, FirstParaAborted = 0;
  std::int32_t FirstMarkerListNo = -1, FirstMarkerLevel = -1;
  // Read from a numbering state record: the markers of the whole document up
  // to and including the range's first, their lists mapped to the style
  // sheet's, so that a printed range can go on numbering from them.
  TRVMarkerList PrevMarkers;

  // The binary form: flag (1 when the margins are left out), data size, the
  // margins block, the cut-paragraph block; behind its total size when asked.
  std::string SaveToBytes(bool WithSize, bool OmitMargins) const;
  // The form without total size. Raises EVuzuDedeError "Invalid RVF format"
  // for a data size below 25 with margins, or data shorter than it claims.
  void LoadFromBytes(std::string_view Data);
};

// The reading and saving settings of the document's root (the defaults when
// it has none), and the warnings of the last read.
TRVFOptions GetRVFOptions(TCustomRVData& RVData);
void AddRVFWarning(TCustomRVData& RVData, TRVFWarning Warning);

// A style reference of a record: its quoted name with rvfoUseStyleNames (a
// real index), else its number. Reading takes either; a name is looked up in
// the document's style sheet (ByName) and an unknown one gives the style count.
std::string RVFStyleReference(TCustomRVData& RVData, bool TextStyle, int StyleNo);
bool ReadRVFStyleReference(std::string_view& P, TCustomRVData& RVData, bool TextStyle, int& StyleNo, bool& ByName);

// The document as RVF into Out; nothing for an empty document. Color is the
// background colour written when rvfoSaveBack is on; Layout is written with
// rvfoSaveLayout. Root adds the units, the style tables and the document's
// properties. False when anything raised (what was written stays).
bool SaveRVFToString(TCustomRVData& RVData, std::string& Out, TColor Color, const TRVLayoutInfo* Layout, bool Root);
bool SaveRVFToStream(TCustomRVData& RVData, qvx::TStream& Stream, TColor Color, const TRVLayoutInfo* Layout,
                     bool Root);

// Reads the rest of the stream into the document before item Index. With
// AllowReplaceStyles the read takes over style tables, properties, layout and
// background. False on any malformed record; what was inserted stays.
bool InsertRVFFromStream(TCustomRVData& RVData, qvx::TStream& Stream, int Index, TColor& Color,
                         TRVLayoutInfo* Layout, bool AllowReplaceStyles);
// Inserts at the end: ParaNo starts a new paragraph of that style, -1 continues
// the last paragraph when it can.
bool AppendRVFFromStream(TCustomRVData& RVData, qvx::TStream& Stream, int ParaNo, TColor& Color);
// Clears the document and reads the stream as a whole document.
bool LoadRVFFromStream(TCustomRVData& RVData, qvx::TStream& Stream, TColor& Color, TRVLayoutInfo* Layout);

// The same with a file: created for saving, opened read-only for loading;
// false on any error.
bool SaveRVF(TCustomRVData& RVData, const String& FileName, TColor Color, const TRVLayoutInfo* Layout, bool Root);
bool LoadRVF(TCustomRVData& RVData, const String& FileName, TColor& Color, TRVLayoutInfo* Layout);

// A sub-document behind its 32-bit byte count (table cells): the count, then
// the document (not root, no background); the position ends after the data.
bool SaveRVFToStreamWithSize(TCustomRVData& RVData, qvx::TStream& Stream);
// Reads the count and as many bytes as the stream holds of it (a short stream
// raises qvx::EReadError), loads them and applies the layout's cut-paragraph
// state. A document that does not load raises EReadError "Error in reading RVF
// subdocument".
void ReadRVFSubDocWithSize(TCustomRVData& RVData, qvx::TStream& Stream);

}  // namespace richtext
