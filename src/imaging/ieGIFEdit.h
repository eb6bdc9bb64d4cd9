#pragma once
// Edits of whole GIF files block by block, without decoding: a frame
// inserted, replaced or removed, the file made an endless animation.
#include "Common/xTypes.h"
#include "imaging/ieFileFormats.h"

namespace imaging {

class TIEBitmap;
class TIOParams;

// Encodes Bitmap as one frame (its palette local, at GIF_XPos, GIF_YPos) and
// puts it before frame GIF_ImageIndex of the GIF file (last when the index
// is past the end). The file's frame count afterwards; 0 with the aborting
// flag when the file is no GIF, breaks off, or the frame cannot be encoded.
// A file that cannot be opened raises. With Replace the frame takes the
// place of frame GIF_ImageIndex instead, in the same rewrite, so a frame
// that cannot be encoded costs the file nothing.
int GIFInsertToFile(const qvx::String& FileName, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                    bool Replace = false);

// Removes frame Index (with the extensions before it) from the GIF file; the
// frames left, or -1 with the file untouched when it is no GIF, breaks off or
// has no such frame. A file that cannot be opened raises.
int RemoveGIFFrame(const qvx::String& FileName, int Index);

// Rewrites the GIF file as GIF89a with a logical screen of at least
// MinWidth x MinHeight and one looping extension of LoopCount (0: for ever)
// before the first frame. False when the file is no GIF or breaks off.
bool GIFMakeAnimated(const qvx::String& FileName, int MinWidth, int MinHeight, int LoopCount);

}  // namespace imaging
