#pragma once
// Whole-file and head reads for walking many files (built with the other file
// reads in xFileUtil.cpp).
#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

#include "Common/xTypes.h"

namespace qvx {

// Reads whole regular files, one after another, into one buffer kept between
// them: reading many files allocates only when one is larger than the buffer,
// and a buffer larger than kKeptSize is given back when a smaller file comes.
class TFileReader {
public:
  // The bytes of the file, valid until the next Read; empty when it cannot be
  // read or is not a regular file.
  std::string_view Read(StringView fileName);

  // The first maxLines lines of the file, line ends included, and at most
  // maxBytes bytes (a file without line ends is bounded too); valid until the
  // next read. Whole tells that nothing of the file was left unread.
  // Enough, when given, is asked about the whole lines read so far each time
  // the head has grown fourfold from 16 KiB; when it answers true, the head
  // ends with those lines.
  struct THead {
    std::string_view Bytes;
    bool Whole = true;
  };
  using TEnough = std::function<bool(std::string_view lines)>;
  THead ReadHead(StringView fileName, std::size_t maxLines, std::size_t maxBytes, const TEnough& Enough = {});

  static constexpr std::size_t kKeptSize = 16 * 1048576;

private:
  // A buffer of at least size bytes.
  char* Reserve(std::size_t size);

  std::unique_ptr<char[]> FBuffer;
  std::size_t FCapacity = 0;
};

}  // namespace qvx
