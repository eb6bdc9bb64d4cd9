#pragma once
// The metafile interpreter behind imaging's picture interface: the load/save
// object rasterises WMF and EMF files through it, the SVG it plays being
// painted by the registered image service. InitImporterUnits registers the
// opener.
#include <memory>

#include "Common/xStreams.h"
#include "imaging/ieMetafilePicture.h"

namespace html {

// The EMF, placeable WMF or plain WMF picture from the stream's position to
// its end; none for other data and for a metafile that does not play.
std::unique_ptr<imaging::IIEPicture> OpenMetafilePicture(qvx::TStream& Stream);

}  // namespace html
