#pragma once
// Zip archives of DOCX packages: the packer writes each file as raw deflate
// data with its CRC-32, then the central directory and the end record; the
// unpacker reads archives through the program's ZIP reader.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Common/xStreams.h"
#include "richtext/RVTypes.h"

namespace html {
class THtZipReader;
}

namespace richtext {

class TRVZipPacker {
public:
  TRVZipPacker() = default;
  ~TRVZipPacker();
  TRVZipPacker(const TRVZipPacker&) = delete;
  TRVZipPacker& operator=(const TRVZipPacker&) = delete;

  // A new file (replacing one) that the packer owns; false when it cannot be made.
  bool CreateZipFile(const String& FileName);
  // Writes into the caller's stream.
  void CreateZipInStream(qvx::TStream& Stream);
  // One file, compressed whole in memory before its header is written. False
  // once an add has failed; past what 32-bit sizes and offsets (or 65535
  // entries) can state the packer fails rather than write wrong numbers.
  bool Add(const std::string& FileName, const void* Content, std::size_t Size);
  // The central directory and the end record; false without a stream or after
  // a failed add (a file the packer made is then deleted).
  bool Close();
  bool Failed() const { return FFailed; }

private:
  struct TEntry {
    std::string Name;
    std::string CommonHeader;  // the 26 bytes shared by the local and central headers
    std::uint32_t Offset = 0;
  };
  void Release();
  std::unique_ptr<qvx::TStream> FOwned;
  qvx::TStream* FStream = nullptr;
  String FZipFileName;
  std::vector<TEntry> FEntries;
  std::uint64_t FWritten = 0;
  bool FFailed = false;
};

class TRVZipUnpacker {
public:
  TRVZipUnpacker();
  ~TRVZipUnpacker();
  TRVZipUnpacker(const TRVZipUnpacker&) = delete;
  TRVZipUnpacker& operator=(const TRVZipUnpacker&) = delete;

  bool OpenZipFile(const String& FileName);
  // The archive from the stream's position on; false when it is no archive.
  bool OpenZipStream(qvx::TStream& Stream);
  void Close();
  int FileCount() const;
  // Empty outside the range.
  String FileNames(int Index) const;
  // A new stream of the inflated file; none when it is absent, damaged, of an
  // unknown method or larger than the inflate cap (512 MiB).
  std::unique_ptr<qvx::TMemoryStream> ExtractFileByIndex(int Index) const;
  // By name, ignoring ASCII letter case.
  std::unique_ptr<qvx::TMemoryStream> ExtractFile(const String& FileName) const;
  bool FileExists(const String& FileName) const;

private:
  std::unique_ptr<html::THtZipReader> FReader;
};

}  // namespace richtext
