#pragma once
// Saving a root document with its headers and footers, and the DOCX package.
// A header or footer may have been built on a style sheet of its own; a save
// writes a copy of it made on the main document's style sheet, and the
// styles the copies add to that sheet are removed again afterwards.
#include <array>
#include <memory>

#include "Common/xStreams.h"
#include "richtext/CRVData.h"
#include "richtext/RVDocXParts.h"

namespace richtext {

// A root document that no window shows: a copy of a header or footer, or the
// working document of a merge. Owner's style sheet is the caller's.
struct TRVHiddenDocument {
  TRVRootOwner Owner;
  TRVEditRVData Data{&Owner};
  explicit TRVHiddenDocument(TRVStyle* Style) { Owner.Style = Style; }
};

// The header and footer documents of one save, by index: 0 header, 1 footer,
// 2 first-page header, 3 first-page footer, 4 even-page header, 5 even-page
// footer. Copies live as long as the object.
class TRVHFSavingData {
public:
  static constexpr int Count = 6;

  TRVHFSavingData();
  ~TRVHFSavingData();
  TRVHFSavingData(const TRVHFSavingData&) = delete;
  TRVHFSavingData& operator=(const TRVHFSavingData&) = delete;

  // False, changing nothing, for an index outside 0 to 5.
  bool GetRVDataByIndex(int Index, TCustomRVData*& Value) const;
  bool SetRVDataByIndex(int Index, TCustomRVData* Value);
  bool GetRVByIndex(int Index, TRVHiddenDocument*& Value) const;
  bool SetRVByIndex(int Index, std::unique_ptr<TRVHiddenDocument> Value);

  // Checks the document against Main, copies it onto Main's style sheet when
  // it has another one, and keeps the copy (or the document itself) as the
  // one to write under Index.
  void ProcessRVData(int Index, TCustomRVData* RVData, TCustomRVData& Main);
  // Raises EVuzuDedeError when the document cannot be written with Main's
  // style templates; a missing document passes.
  static void CheckStyleTemplates(TCustomRVData* RVData, TCustomRVData& Main);

  void StoreStylesCount(const TRVStyle& Style);
  // Deletes the text, paragraph and list styles added since StoreStylesCount.
  void RestoreStylesCount(TRVStyle& Style) const;

  // The documents to write, as the writers take them.
  TRVDocXHeaderFooters DocXHeaderFooters() const;

  int TextStylesCount = 0, ParaStylesCount = 0, ListStylesCount = 0;

private:
  std::array<TCustomRVData*, Count> FDocs{};
  std::array<std::unique_ptr<TRVHiddenDocument>, Count> FCopies;
};

// The header or footer of index 0 to 5 of the root of RVData; null when none.
TCustomRVData* GetHeaderFooterByIndex(TCustomRVData& RVData, int Index);

// The document as a DOCX package into Stream: true when the package was
// completed, false when any part raised (the stream may then hold part of a
// package). Headers and footers are written with rvrtfSaveHeaderFooter and
// without SelectionOnly (this model has no selection: the body is whole).
bool WriteDocXPackage(TCustomRVData& RVData, qvx::TStream& Stream, bool SelectionOnly);
// The package into a temporary file beside FileName, renamed over it only
// when complete; false, leaving an existing file untouched, on any failure.
bool SaveDocX(TCustomRVData& RVData, const String& FileName, bool SelectionOnly);

}  // namespace richtext
