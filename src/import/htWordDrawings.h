#pragma once
// The drawing layer of binary Word documents: the OfficeArt picture store
// and drawings of the table stream, the text-box stories and the shape
// anchors, as the HTML writer needs them. Every count, offset and length is
// cut to the stream that holds it.
#include <cstdint>
#include <optional>

#include "Common/xStreams.h"
#include "Common/xTypes.h"
#include "html/base/htGraphics.h"
#include "import/drawings/htOfficeArt.h"

namespace html {

// Indexes of the FibRgFcLcb97 pairs of the drawing layer.
enum TWordDrawingFcLcb : std::size_t {
  wflPlcSpaMom = 40,
  wflPlcSpaHdr = 41,
  wflDggInfo = 50,
  wflPlcftxbxTxt = 56,
  wflPlcfHdrtxbxTxt = 58,
};

// Where an inline picture's store entry lies: the stream and the offset of
// its 36-byte entry body, so its picture can be read again by name.
struct TWordPicture {
  qvx::TMemoryStream* Stream = nullptr;
  std::int64_t Position = 0;
};

struct TWordTextBox {
  std::int32_t CpFirst = 0;  // story CPs, 1-based inclusive
  std::int32_t CpLast = 0;
  std::int32_t AnchorCp = -1;  // 0-based CP of its anchor character; -1: none
  std::int32_t ShapeId = 0;
  String Text;
  std::int32_t Left = 0;  // twips, from the anchor
  std::int32_t Top = 0;
  std::int32_t Right = 0;
  std::int32_t Bottom = 0;
};

struct TWordFloatPic {
  std::int32_t AnchorCp = 0;
  std::int32_t ShapeId = 0;
  int Wrap = 0;           // 1, 2, 3 for wr 1, 2, 3, else 0
  int WrapSide = 0;       // 0 both, 1 left, 2 right, 3 largest
  std::int32_t Left = 0;  // twips
  std::int32_t Top = 0;
  std::int32_t Right = 0;
  std::int32_t Bottom = 0;
};

// The crop and size of an inline picture, in px.
struct TWordPictureBox {
  std::int64_t Width = 0;
  std::int64_t Height = 0;
  TRect Crop;  // left, top, right, bottom edges cut off, scaled to the output
};

// The output size and crop of an inline picture: goal sizes in twips, the
// PICF scaling in thousandths, the crop fractions (left, top, right, bottom)
// of the shape's properties. A kept share of zero or less drops the crop;
// every result stays within the engine's coordinates.
TWordPictureBox InlinePictureBox(std::int32_t GoalWidth, std::int32_t GoalHeight, std::int32_t ScaleX,
                                 std::int32_t ScaleY, const TOfficeArtProperties& ShapeProperties);

}  // namespace html
