#pragma once
// CCITTFaxDecode images: the filter's parameters over the imaging library's
// Group 3 and Group 4 row decoders, so the program has one fax decoder.
#include <cstdint>

#include "import/pdf/htPDFObjects.h"

namespace html {

class TPDFCCITTFaxDecoder {
public:
  // Rows wider than this are refused: no fax or scan is.
  static constexpr int kMaxColumns = 65536;

  // The DecodeParms dictionary, or an array whose first dictionary is used.
  explicit TPDFCCITTFaxDecoder(TPDFObject* Params);

  // Replaces Data by the decoded rows: ceil(Columns / 8) bytes a row, the
  // first pixel in the high bit, 0 black (1 black with BlackIs1). Stops after
  // Rows rows, at an end-of-block, when the input ends after a whole row, or
  // at the decoders' pixel cap.
  // Raises EHtOfficeException "Incorrect CCITT image in PDF".
  void Decode(RawByteString& Data) const;

  int K = 0;
  bool EndOfLine = false;
  bool EncodedByteAlign = false;
  bool EndOfBlock = true;
  bool BlackIs1 = false;
  int Columns = 1728;
  int Rows = 0;
};

}  // namespace html
