#pragma once
// A read/write stream on a new file in the program's private temporary folder
// that vanishes when the stream is closed: large message parts go here.
#include "Common/xStreams.h"

namespace qvx {

class TTemporaryFileStream : public THandleStream {
public:
  // Raises EFCreateError "Cannot create file ..." when no file can be made.
  TTemporaryFileStream();
  void Clear() { SetSize(0); }
};

}  // namespace qvx
