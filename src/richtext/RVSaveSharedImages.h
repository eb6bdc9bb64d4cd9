#pragma once
// Pictures that several items of one page show (an image of an image list,
// or one picture object): each is saved once per save and its location
// reused.
#include <vector>

#include "richtext/RVImageList.h"
#include "richtext/RVTypes.h"

namespace richtext {

class TRVSharedImageSaveInfoList {
public:
  // The location of the image ImageIndex of ImageList (when ImageList is
  // given) or of Graphic, saved as SavePicture saves pictures the first time
  // it is asked for; empty for an image outside its list. An image-list image
  // is drawn on BackColor; a picture that keeps its transparency in the
  // output is the same picture whatever the background.
  String SaveSharedImage(const TRVImageList* ImageList, int ImageIndex, const TRVGraphic* Graphic, TColor BackColor,
                         StringView Path, StringView ImgSavePrefix, int& ImgSaveNo, bool OverrideFiles,
                         bool InlineImages, TRVSaveFormat FileFormat);
  int Count() const { return static_cast<int>(FItems.size()); }

private:
  struct TEntry {
    const TRVImageList* ImageList;
    int ImageIndex;
    const TRVGraphic* Graphic;
    TColor BackColor;
    String Location;
  };
  std::vector<TEntry> FItems;
};

}  // namespace richtext
