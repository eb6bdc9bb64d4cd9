#pragma once
// TIETIFFHandler, the TIFF editor: a classic TIFF ("II" or "MM") held in
// memory as pages of entries, each with its values as they lie in the file,
// the data blocks of its offset tags (strips, tiles, the old-style JPEG
// stream) and the directories its pointer tags lead to (EXIF, GPS,
// interoperability). Tags can be found, copied between editors of the same
// byte order, and the pages written back with new offsets.
#include <cstdint>
#include <string>
#include <vector>

#include "Common/xStreams.h"
#include "Common/xTypes.h"

namespace imaging {

struct TIETIFFEditorEntry;

struct TIETIFFEditorPage {
  std::vector<TIETIFFEditorEntry> Entries;
};

struct TIETIFFEditorEntry {
  std::uint16_t Tag = 0;
  std::uint16_t Type = 0;
  std::uint32_t Count = 0;
  std::string Value;  // count x field size bytes, in the file's byte order
  // Offset tags: one block per offset, in order.
  std::vector<std::string> Blocks;
  // Pointer tags: the directory they point to (one element).
  std::vector<TIETIFFEditorPage> Directory;
};

class TIETIFFHandler {
public:
  // An empty little-endian TIFF, to append pages to.
  TIETIFFHandler() = default;
  // Reads the TIFF from the stream's position; offsets count from there.
  explicit TIETIFFHandler(qvx::TStream& Stream);
  explicit TIETIFFHandler(const qvx::String& FileName);

  // A classic TIFF whose chain and blocks were read.
  bool Loaded() const { return fLoaded; }
  bool LittleEndian() const { return fLittleEndian; }
  int PageCount() const { return static_cast<int>(fPages.size()); }
  const TIETIFFEditorPage& Page(int Index) const { return fPages[static_cast<std::size_t>(Index)]; }

  // The entry's index in the page, -1 when absent (or no such page).
  int FindTag(int PageIndex, std::uint16_t Tag) const;
  // Replaces the target page's entry of that tag by a copy of Source's entry
  // with all it holds; nothing when the index is negative, a page is missing
  // or the byte orders differ.
  void CopyTag(int SourcePage, int SourceTagIndex, int TargetPage, const TIETIFFHandler& Source);
  // Appends a copy of Source's page with all it holds; false, with nothing
  // appended, when the page is missing or the byte orders differ.
  bool AppendPage(const TIETIFFHandler& Source, int SourcePage);

  // Writes page Page (-1: every page) as a TIFF from the stream's position:
  // the header, then per page its blocks and values in entry order and its
  // directory, entries sorted by tag, linked in order.
  void WriteStream(qvx::TStream& Stream, int Page = -1) const;
  void WriteFile(const qvx::String& FileName, int Page = -1) const;

private:
  void Load(qvx::TStream& Stream);

  bool fLoaded = false;
  bool fLittleEndian = true;
  std::vector<TIETIFFEditorPage> fPages;
};

}  // namespace imaging
