/*
 * Puts picture files into the package and keeps track of which image-list pictures each part uses.
 * AddImageListImage converts a picture, finds or appends the entry for its list and kind, marks
 * CurPart in that picture's bit mask and hands a picture not seen before to AddGraphic.
 * HasImageListImagesFor reads the same masks, so its answer for a part is complete only after that
 * part's pictures have been added.
 */
#include "richtext/RVDocX.h"

#include "richtext/RVGrConvert.h"

namespace richtext {

void TRVDocXSavingData::AddGraphic(const TRVGraphic& Graphic, const std::string& FileName)
{
  if (!FZip.Add("word/media/" + FileName, Graphic.Bytes.data(), Graphic.Bytes.size()))
    throw EVuzuDedeError(u"Error while saving image to DocX");
}

void TRVDocXSavingData::AddImageListImage(const TRVImageList* ImageList, int ImageIndex, std::string& FileName,
                                          std::string& RelId)
{
  FileName.clear();
  RelId.clear();
  if (!ImageList || !ImageList->HasImage(ImageIndex)) return;
  const TRVGraphic& image = *ImageList->Get(ImageIndex);
  std::unique_ptr<TRVGraphic> stored = GraphicToPng(image);
  TRVDocXImageListPicType kind = rvdxilptPng;
  if (stored) {
    HasPng = true;
  } else if (image.Type == rvgtIcon && CurPart != rvdocxpNumbering) {
    stored = std::make_unique<TRVGraphic>(image);
    kind = rvdxilptIcon;
    HasIcons = true;
  } else {
    // The relations name the file by its kind: a picture that becomes no
    // bitmap is not stored, rather than stored under a name it does not have.
    stored = ToBitmap(image, 0xFFFFFF, false);
    if (!stored) return;
    kind = rvdxilptBitmap;
    HasBitmaps = true;
  }
  std::size_t entry = 0;
  while (entry < FImageLists.size() &&
         !(FImageLists[entry].ImageList == ImageList && FImageLists[entry].PicsType == kind))
    ++entry;
  if (entry == FImageLists.size()) {
    FImageLists.push_back({ImageList, kind, std::vector<TRVDocXParts>(ImageList->Images.size(), 0)});
  }
  TRVDocXParts& parts = FImageLists[entry].SavedIndices[static_cast<std::size_t>(ImageIndex)];
  // An empty mask means no part has used this picture yet. A later use from another part only adds
  // its bit and shares the stored file.
  const bool isNew = parts == 0;
  parts |= DocXPart(CurPart);
  // Picture 3 of the second entry becomes "bullet1_3" and "prId1_3". Entries are only appended, so
  // these names stay the same throughout the save.
  const std::string suffix = std::to_string(entry) + "_" + std::to_string(ImageIndex);
  FileName = "bullet" + suffix + "." + GetGraphicExtByType(stored->Type);
  RelId = "prId" + suffix;
  if (isNew) AddGraphic(*stored, FileName);
}

bool TRVDocXSavingData::HasImageListImagesFor(TRVDocXPart Part) const
{
  for (const TRVDocXImageListItem& item : FImageLists)
    for (TRVDocXParts parts : item.SavedIndices)
      if (parts & DocXPart(Part)) return true;
  return false;
}

}  // namespace richtext
