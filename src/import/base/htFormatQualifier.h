#pragma once
// Tells a document's format from its first 512 bytes (and, for compound files
// and ZIP packages, from the names inside), for documents without a usable
// file extension. The answer is the name the converters are registered under,
// or empty.
#include "html/canvas/htDocumentConverter.h"

namespace html {

class THtFormatQualifier : public IHtDocumentFormatQualifier {
public:
  // Never raises; the stream's position is the same afterwards, whatever happened.
  String StreamFormat(qvx::TStream& AStream) override;
};

}  // namespace html
