#pragma once
// One DOCX save as the writer tests make it: a packer writing into memory and
// its saving state; and a count of a text's occurrences in the output.
#include <string>

#include "Common/xStreams.h"
#include "richtext/RVDocX.h"
#include "richtext/RVZip.h"

namespace richtext::testing {

struct TDocXSave {
  qvx::TMemoryStream ZipStream;
  TRVZipPacker Zip;
  TRVDocXSavingData Saving{Zip};
  TDocXSave() { Zip.CreateZipInStream(ZipStream); }
};

inline std::size_t Count(const std::string& Text, const std::string& What)
{
  std::size_t n = 0;
  for (std::size_t at = Text.find(What); at != std::string::npos; at = Text.find(What, at + What.size())) ++n;
  return n;
}

}  // namespace richtext::testing
