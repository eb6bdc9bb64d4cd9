#pragma once
// Reads a mail file or stream into byte lines for the MIME parser, optionally
// only its first lines. UTF-16 text (by byte-order mark, or a zero second byte)
// is turned into UTF-8 lines; any other data stays as it is.
#include <string_view>
#include <vector>

#include "Common/xStreams.h"
#include "Converter/Mail/mime/mpCodec.h"

namespace qvx {

QVX_DECLARE_EXCEPTION(EFileReadError, EStreamError);

// Lines of 8-bit text: a line ends at LF or CR LF (both dropped); a lone CR
// stays in the line.
class TAnsiTextReader {
public:
  explicit TAnsiTextReader(TStream& stream);
  // Raises EFileReadError "Can not read stream" when the stream gives nothing
  // before reaching the size it had when the reader was made.
  RawByteString ReadLn();
  // No data left (refills the buffer to know).
  bool Eof();

private:
  static constexpr std::size_t kBufferSize = 8192;

  void Fill();

  TStream& FStream;
  std::vector<char> FStreamBuffer;
  std::size_t FStreamIndex = 0;
  std::size_t FStreamSize = 0;
  std::int64_t FSrcStreamSize;
  bool FLastReadFlag = false;
};

// The lines TAnsiTextReader reads from bytes, as views into them: for a
// message read whole at once without a copy of each line.
std::vector<std::string_view> SplitAnsiLines(std::string_view bytes);
// The same into lines (emptied first), so that its memory serves file after file.
void SplitAnsiLines(std::string_view bytes, std::vector<std::string_view>& lines);
// TMailStringList reads data that begins so as UTF-16 text.
bool IsUtf16Head(std::string_view bytes);

class TMailStringList {
public:
  // maxLines below 1 reads all lines.
  void LoadFromStream(TStream& stream, int maxLines = 0);
  // Opens the file for reading; raises EFOpenError when it cannot.
  void LoadFromFile(const String& fileName, int maxLines = 0);
  // All lines of bytes held in memory.
  void LoadFromBytes(std::string_view bytes);

  TRawLines& Lines() { return FList; }
  const TRawLines& Lines() const { return FList; }

private:
  TRawLines FList;
};

}  // namespace qvx
