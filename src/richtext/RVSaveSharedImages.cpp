#include "richtext/RVSaveSharedImages.h"

#include <memory>

#include "richtext/RVGrConvert.h"
#include "richtext/RVHTMLSave.h"
#include "richtext/RVTextSave.h"

namespace richtext {

namespace {

// Pictures a page shows with their own transparency (PNG and GIF) look the
// same over any background.
bool KeepsTransparency(const TRVGraphic* Graphic, TRVSaveFormat Format)
{
  return Graphic && (Format == rvsfHTML || Format == rvsfMarkdown) &&
         (Graphic->Type == rvgtPNG || Graphic->Type == rvgtGIF);
}

}  // namespace

String TRVSharedImageSaveInfoList::SaveSharedImage(const TRVImageList* ImageList, int ImageIndex,
                                                   const TRVGraphic* Graphic, TColor BackColor, StringView Path,
                                                   StringView ImgSavePrefix, int& ImgSaveNo, bool OverrideFiles,
                                                   bool InlineImages, TRVSaveFormat FileFormat)
{
  const TRVGraphic* image = ImageList ? ImageList->Get(ImageIndex) : Graphic;
  if (!image) return {};
  // An image-list image is drawn on the background, so its colour tells copies apart.
  const bool anyBack = !ImageList && KeepsTransparency(Graphic, FileFormat);
  for (const TEntry& e : FItems)
    if (e.ImageList == ImageList && e.ImageIndex == (ImageList ? ImageIndex : 0) && e.Graphic == Graphic &&
        (anyBack || e.BackColor == BackColor))
      return e.Location;
  std::unique_ptr<TRVGraphic> drawn;
  if (ImageList) {
    // Drawn on the background as PNG; a picture that cannot be decoded is saved as it is.
    if (std::unique_ptr<TRVGraphic> bitmap = ToBitmap(*image, BackColor, true)) drawn = GraphicToPng(*bitmap);
    if (drawn) image = drawn.get();
  }
  const String location = BackslashesToSlashes(
      SavePicture(image, FileFormat, ImgSavePrefix, Path, ImgSaveNo, OverrideFiles, InlineImages, BackColor, false));
  FItems.push_back({ImageList, ImageList ? ImageIndex : 0, Graphic, BackColor, location});
  return location;
}

}  // namespace richtext
