#pragma once
// The bytes of a font file as the PDF writer reads them.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "Common/xTypes.h"

namespace pdf {

using qvx::TBytes;

// A font file's bytes, only read: read from an installed file into memory
// left uncleared (a CJK collection is megabytes, which the read fills
// anyway), or bytes a document brought. They stay as read when the file is
// written over.
class TFontBytes {
public:
  explicit TFontBytes(TBytes bytes) : FOwned(std::move(bytes)), FData(FOwned.data()), FSize(FOwned.size()) {}
  // At most maxSize bytes of the file (UTF-8 path); none when it is no
  // regular file or cannot be read.
  static std::shared_ptr<const TFontBytes> Read(const std::string& path, std::size_t maxSize);
  TFontBytes(const TFontBytes&) = delete;
  TFontBytes& operator=(const TFontBytes&) = delete;

  const std::uint8_t* data() const { return FData; }
  std::size_t size() const { return FSize; }
  bool empty() const { return FSize == 0; }
  operator std::span<const std::uint8_t>() const { return {FData, FSize}; }

private:
  TFontBytes(std::unique_ptr<std::uint8_t[]> read, std::size_t size)
      : FRead(std::move(read)), FData(FRead.get()), FSize(size)
  {
  }

  TBytes FOwned;
  std::unique_ptr<std::uint8_t[]> FRead;
  const std::uint8_t* FData;
  std::size_t FSize;
};

}  // namespace pdf
