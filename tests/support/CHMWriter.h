/*
 * Builds a small help file as one string of bytes. MakeCHM first gathers the listing entries and
 * the joined file contents, then fills a chunk and the headers, whose offsets follow from fixed
 * part sizes, and appends the contents last. PutLE overwrites bytes in place, so each buffer is
 * created at its full length before its fields are set.
 */
#pragma once
// Compiled HTML Help files made by the tests: an ITSF/ITSP container with one
// PMGL listing chunk and every file in the stored section 0.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qvx::testing {

struct TCHMFile {
  std::string Name;  // as listed, with its leading "/"
  std::string Data;
};

// The fields a hostile test overwrites.
struct TCHMLayout {
  // Both values go only into the header; the file still holds one chunk of 4096 bytes, so other
  // values make the header disagree with the content.
  std::uint32_t ChunkSize = 4096;
  std::uint32_t ChunkCount = 1;
};

inline void PutLE(std::string& out, std::size_t at, std::uint64_t value, int bytes)
{
  for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<char>(value >> (8 * i));
}

// Seven bits per byte, highest group first, with the top bit set on all but the last byte: 300
// becomes 0x82 0x2C, and 0 is a single zero byte.
inline std::string EncInt(std::uint64_t value)
{
  std::string groups(1, static_cast<char>(value & 0x7F));
  while (value >>= 7) groups.insert(groups.begin(), static_cast<char>(0x80 | (value & 0x7F)));
  return groups;
}

// All entries must fit into the one chunk: 4096 bytes less the 20-byte header and the 2-byte count
// leave 4074.
inline std::string MakeCHM(const std::vector<TCHMFile>& files, const TCHMLayout& layout = {})
{
  constexpr unsigned char kGuid1[16] = {0x10, 0xFD, 0x01, 0x7C, 0xAA, 0x7B, 0xD0, 0x11,
                                        0x9E, 0x0C, 0x00, 0xA0, 0xC9, 0x22, 0xE6, 0xEC};
  constexpr std::size_t kItsf = 0x60, kSection0 = 0x18, kItsp = 0x54, kPmglHeader = 0x14;
  const std::size_t chunkSize = 4096;
  std::string entries, content;
  for (const TCHMFile& f : files) {
    // content.size() is read before the data is added, so it is this file's offset from the start
    // of the contents.
    entries += EncInt(f.Name.size()) + f.Name + EncInt(0) + EncInt(content.size()) + EncInt(f.Data.size());
    content += f.Data;
  }
  std::string chunk(chunkSize, '\0');
  chunk.replace(0, 4, "PMGL");
  PutLE(chunk, 4, chunkSize - kPmglHeader - entries.size(), 4);
  PutLE(chunk, 0x0C, 0xFFFFFFFF, 4);
  PutLE(chunk, 0x10, 0xFFFFFFFF, 4);
  chunk.replace(kPmglHeader, entries.size(), entries);
  PutLE(chunk, chunkSize - 2, files.size(), 2);

  const std::size_t section1 = kItsf + kSection0;
  // 0x78 + 0x54 + 4096 = 4300, where the first file's data begins.
  const std::size_t contentOffset = section1 + kItsp + chunkSize;
  std::string out(contentOffset, '\0');
  out.replace(0, 4, "ITSF");
  PutLE(out, 4, 3, 4);
  PutLE(out, 8, kItsf, 4);
  PutLE(out, 0x0C, 1, 4);
  PutLE(out, 0x14, 0x409, 4);
  out.replace(0x18, 16, reinterpret_cast<const char*>(kGuid1), 16);
  out.replace(0x28, 16, reinterpret_cast<const char*>(kGuid1), 16);
  out[0x28] = 0x11;
  PutLE(out, 0x38, kItsf, 8);
  PutLE(out, 0x40, kSection0, 8);
  PutLE(out, 0x48, section1, 8);
  PutLE(out, 0x50, kItsp + chunkSize, 8);
  PutLE(out, 0x58, contentOffset, 8);
  PutLE(out, kItsf, 0x1FE, 4);
  PutLE(out, kItsf + 8, contentOffset + content.size(), 8);
  out.replace(section1, 4, "ITSP");
  PutLE(out, section1 + 4, 1, 4);
  PutLE(out, section1 + 8, kItsp, 4);
  PutLE(out, section1 + 0x0C, 10, 4);
  PutLE(out, section1 + 0x10, layout.ChunkSize, 4);
  PutLE(out, section1 + 0x14, 2, 4);
  PutLE(out, section1 + 0x18, 1, 4);
  PutLE(out, section1 + 0x1C, 0xFFFFFFFF, 4);
  PutLE(out, section1 + 0x20, 0, 4);
  PutLE(out, section1 + 0x24, 0, 4);
  PutLE(out, section1 + 0x28, 0xFFFFFFFF, 4);
  PutLE(out, section1 + 0x2C, layout.ChunkCount, 4);
  PutLE(out, section1 + 0x30, 0x409, 4);
  PutLE(out, section1 + 0x44, kItsp, 4);
  PutLE(out, section1 + 0x48, 0xFFFFFFFF, 4);
  PutLE(out, section1 + 0x4C, 0xFFFFFFFF, 4);
  PutLE(out, section1 + 0x50, 0xFFFFFFFF, 4);
  out.replace(section1 + kItsp, chunkSize, chunk);
  return out + content;
}

}  // namespace qvx::testing
