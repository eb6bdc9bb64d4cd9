#pragma once
// A recorded page as a picture of a chosen size in an image buffer, for the
// page-image outputs (TIFF pages). The header names no Qt type, so the
// rendering tasks take it without Qt.
namespace html {
class THtPageMeta;
}
namespace imaging {
class TIEBitmap;
}

namespace qvx::draw {

// Bitmap becomes an ie24RGB picture of Width x Height: the page's records
// played on the back-end that recorded them (the anti-aliased one for any
// other page), stretched to that size, white where nothing is drawn. False,
// with Bitmap left as it was, for a size outside the canvas limit or a page
// without records.
bool RenderPageBitmap(const html::THtPageMeta& Page, int Width, int Height, imaging::TIEBitmap& Bitmap);

}  // namespace qvx::draw
