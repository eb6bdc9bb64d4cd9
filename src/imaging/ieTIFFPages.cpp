/*
 * Works on whole pages of a TIFF: unlinking, counting and extracting them, opening a page's
 * directory and replacing a page's EXIF fields. Deletion patches the chain of directories in the
 * stream directly, while extraction and injection go through TIETIFFHandler, which loads a file
 * and writes a new one. The functions share no state, but they move the position of the streams
 * they are given and, except for injection, read from position 0.
 */
#include "imaging/ieTIFFPages.h"

#include <memory>
#include <string>

#include "imaging/ieEXIF.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieMask.h"
#include "imaging/ieTIFFEditor.h"
#include "imaging/ieTIFFIFD.h"
#include "imaging/ieTIFFRead.h"

namespace imaging {

namespace {

bool ReadLE(qvx::TStream& Stream, std::int64_t At, void* Bytes, std::size_t Count)
{
  Stream.SetPosition(At);
  return Stream.Read(Bytes, Count) == Count;
}

// Assembled byte by byte, so it does not depend on the host's order. The cast keeps the top byte
// from being shifted into the sign of an int.
std::uint32_t LE32(const std::uint8_t* b) { return b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24; }

}  // namespace

// The link that led to the page is overwritten with the page's own next offset. With directories
// at 8, 200 and 500, deleting page 1 stores 500 behind the directory at 8. The page's data stay in
// the stream and its size does not change. Only classic little-endian files are accepted.
bool TIFFDeletePage(qvx::TStream& Stream, int PageIndex)
{
  std::uint8_t header[8];
  if (PageIndex < 0 || !ReadLE(Stream, 0, header, 8) || header[0] != 'I' || header[1] != 'I' || header[2] != 42 ||
      header[3] != 0)
    return false;
  const std::int64_t size = Stream.Size();
  // Each directory takes at least 6 bytes, so a chain longer than that loops.
  const std::int64_t maxPages = size / 6;
  std::int64_t link = 4;  // where the offset of the current directory is stored
  std::uint32_t offset = LE32(header + 4);
  for (std::int64_t page = 0; page <= maxPages; ++page) {
    std::uint8_t countBytes[2], next[4];
    if (offset < 8 || offset + 2 > size || !ReadLE(Stream, offset, countBytes, 2)) return false;
    // The next offset lies behind the count and the entries: 10 entries at 8 put it at 8 + 2 + 120
    // = 130.
    const std::int64_t nextAt = offset + 2 + std::int64_t{12} * (countBytes[0] | countBytes[1] << 8);
    if (nextAt + 4 > size || !ReadLE(Stream, nextAt, next, 4)) return false;
    if (page == PageIndex) {
      Stream.SetPosition(link);
      return Stream.Write(next, 4) == 4;
    }
    link = nextAt;
    offset = LE32(next);
    // The chain ended before PageIndex, and nothing has been written.
    if (offset == 0) return false;
  }
  return false;
}

// Runs the reader without an image to fill and keeps only the page count, which stays 0 if the
// reader does not set it.
int TIFFGetPageCount(qvx::TStream& Stream)
{
  TIOParams params;
  params.SetImageIndex(0);
  bool aborting = false;
  TProgressRec progress;
  InitProgressRec(aborting, true, progress);
  std::unique_ptr<TIEMask> noAlpha;
  int pages = 0;
  Stream.SetPosition(0);
  TIFFReadStream(nullptr, Stream, pages, params, progress, true, noAlpha, true, true, false, false);
  return pages;
}

void TIFFExtractPage(qvx::TStream& Source, int PageIndex, qvx::TStream& Destination)
{
  Source.SetPosition(0);
  const TIETIFFHandler source(Source);
  if (!source.Loaded()) return;
  // An index past the last page writes the header alone.
  source.WriteStream(Destination, PageIndex >= 0 && PageIndex < source.PageCount() ? PageIndex : source.PageCount());
}

bool TIFFReadIFDByIndex(qvx::TStream& Stream, int& Count, int Index, TIETIFFIFDReader& Reader)
{
  Reader.Clear();
  Count = 0;
  Stream.SetPosition(0);
  TTIFFHeaderInfo header;
  if (!TIFFReadHeader(Stream, header)) return false;
  // The reader keeps a pointer to the stream, so the stream must outlive its use. The header's
  // layout has to be set before ReadIFD parses the directory.
  Reader.Stream = &Stream;
  Reader.StreamBase = 0;
  Reader.LittleEndian = header.LittleEndian;
  Reader.IsBigTIFF = header.BigTIFF;
  Reader.DataPosSize = header.DataPosSize;
  return header.FirstIFD != 0 && Reader.ReadIFD(Index, header.FirstIFD, Count);
}

int TIFFInjectEXIF(qvx::TStream* InputStream, qvx::TStream* OutputStream, const qvx::String& InputFileName,
                   TIOParams& IOParams, int PageIndex, const qvx::String& OutputFileName)
{
  // Only the page fields listed here are carried over, so a new one must be added. The last two
  // are the pointers to the EXIF and GPS directories.
  static constexpr std::uint16_t kTags[] = {271,   272,   306,   274,   282,   283,   296,   305,
                                            315,   318,   531,   319,   529,   532,   33432, 18246,
                                            40091, 40092, 40093, 40094, 40095, 34665, 34853};
  // The parameters are first encoded as a small TIFF in memory, and its page 0 then serves as the
  // source of the tags.
  qvx::TMemoryStream encoded(SaveEXIFToBuffer(IOParams, false));
  const TIETIFFHandler source(encoded);
  // Taken before the handler reads the stream, so that writing back to it can start at the same
  // place.
  const std::int64_t inputAt = InputStream ? InputStream->Position() : 0;
  TIETIFFHandler target = InputStream ? TIETIFFHandler(*InputStream) : TIETIFFHandler(InputFileName);
  if (!target.Loaded()) return 1;  // no TIFF to write back
  for (std::uint16_t tag : kTags) target.CopyTag(0, source.FindTag(0, tag), PageIndex, source);
  if (OutputStream) {
    if (OutputStream == InputStream) OutputStream->SetPosition(inputAt);
    target.WriteStream(*OutputStream);
    // Written over its own input: nothing of the old file stays behind.
    if (OutputStream == InputStream) OutputStream->SetSize(OutputStream->Position());
  } else {
    target.WriteFile(OutputFileName);
  }
  return 1;
}

}  // namespace imaging
