#pragma once
// The state of one DOCX save: the packer, the part being written, one
// relation catalog per part (hyperlinks "hrId" n, pictures "prId" n), the
// registry of image-list pictures (bullets) and the counters of ids.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "Common/xStreams.h"
#include "richtext/RVRTFSave.h"
#include "richtext/RVTypes.h"
#include "richtext/RVZip.h"

namespace richtext {

class TRVSeqList;

enum TRVDocXPart {
  rvdocxpMain, rvdocxpNumbering, rvdocxpFootnotes, rvdocxpEndnotes, rvdocxpHeader, rvdocxpFooter, rvdocxpHeader1,
  rvdocxpFooter1, rvdocxpHeaderEven, rvdocxpFooterEven
};
constexpr int kDocXPartCount = 10;
using TRVDocXParts = std::uint16_t;
constexpr TRVDocXParts DocXPart(TRVDocXPart Part) { return static_cast<TRVDocXParts>(1u << Part); }

// The relations of one part: the n-th hyperlink is "hrId" n, the n-th picture "prId" n.
struct TRVDocXRelationCatalog {
  std::vector<String> Hyperlinks;
  std::vector<std::string> Images;
  bool IsEmpty() const { return Hyperlinks.empty() && Images.empty(); }
};

enum TRVDocXImageListPicType { rvdxilptBitmap, rvdxilptIcon, rvdxilptPng };

struct TRVDocXImageListItem {
  const TRVImageList* ImageList = nullptr;
  TRVDocXImageListPicType PicsType = rvdxilptBitmap;
  // The parts each picture of the list is used in (empty: not stored yet).
  std::vector<TRVDocXParts> SavedIndices;
};

class TRVDocXSavingData {
public:
  explicit TRVDocXSavingData(TRVZipPacker& Zip) : FZip(Zip) {}

  TRVDocXRelationCatalog& GetCatalogs(TRVDocXPart Part) { return FCatalogs[Part]; }
  const TRVDocXRelationCatalog& GetCatalogs(TRVDocXPart Part) const { return FCatalogs[Part]; }
  TRVDocXRelationCatalog& CurCatalog() { return FCatalogs[CurPart]; }
  // Stores the picture as "word/media/" + FileName; a refused add raises
  // EVuzuDedeError "Error while saving image to DocX".
  void AddGraphic(const TRVGraphic& Graphic, const std::string& FileName);
  // Stores a picture of an image list once per list and kind (as PNG when it
  // converts, else an icon outside the numbering part, else the bitmap) and
  // answers its media name "bullet" L "_" index "." ext and relation "prId" L "_" index;
  // both empty for a missing list, an index outside it or a picture that
  // converts to none of the three kinds.
  void AddImageListImage(const TRVImageList* ImageList, int ImageIndex, std::string& FileName, std::string& RelId);
  bool HasImageListImagesFor(TRVDocXPart Part) const;
  // Notes, side notes and text boxes are written only in the main document, headers and footers.
  bool InBodyOrHeaderFooter() const
  {
    return CurPart == rvdocxpMain || (CurPart >= rvdocxpHeader && CurPart <= rvdocxpFooterEven);
  }
  const std::vector<TRVDocXImageListItem>& ImageLists() const { return FImageLists; }

  TRVDocXPart CurPart = rvdocxpMain;
  bool HasNumPics = false, HasBitmaps = false, HasIcons = false, HasPng = false;
  bool CurInTextBox = false;
  bool SavePageBreakBeforePara = false;
  int BookmarkIndex = 0, ImageIndex = 0, DrawingIndex = 0, BreakIndex = 0, NoteBookmarkIndex = 0;
  std::vector<int> ListOverrideOffsetsList1, ListOverrideOffsetsList2;
  int FootnoteIndex = 0, EndnoteIndex = 0;
  qvx::TMemoryStream FootnotesStream, EndnotesStream;
  std::string SectProps;
  bool CallProgress = false;
  // The sequence list of the document being written, for the side notes' bookmarks.
  std::shared_ptr<const TRVSeqList> NoteSeqList;

private:
  TRVZipPacker& FZip;
  std::array<TRVDocXRelationCatalog, kDocXPartCount> FCatalogs;
  std::vector<TRVDocXImageListItem> FImageLists;
};

}  // namespace richtext
