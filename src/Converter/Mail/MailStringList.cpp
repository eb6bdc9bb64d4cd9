/*
 * Splits mail data into byte lines, by one path for UTF-16 and another for 8-bit text. Loading
 * from a stream looks at the first two bytes and either decodes the whole rest at once or pulls
 * lines through the buffered TAnsiTextReader. Bytes already in memory are split directly by
 * SplitAnsiLines, and go through a memory stream only when they look like UTF-16. Both 8-bit paths
 * must cut lines alike, since the same message can arrive by either.
 */
#include "Converter/Mail/MailStringList.h"

#include <algorithm>
#include <cstring>

#include "Common/xCodePage.h"
#include "Common/xUnicode.h"

namespace qvx {

namespace {

bool LimitReached(const TRawLines& lines, int maxLines)
{
  return maxLines >= 1 && lines.size() >= static_cast<std::size_t>(maxLines);
}

// The code page of UTF-16 text that starts at the stream's position, 0 for
// 8-bit text; skips a byte-order mark.
// The code page of UTF-16 text that begins with head (two bytes, more data
// following), 0 for 8-bit text.
int Utf16CodePage(const unsigned char* head)
{
  if (head[0] == 0xFF && head[1] == 0xFE) return CP_UTF16LE;
  if (head[0] == 0xFE && head[1] == 0xFF) return CP_UTF16BE;
  // Without a mark, a zero second byte means little-endian: "A" is stored as 41 00. Text that
  // begins 00 41 counts as 8-bit.
  return head[1] == 0 ? CP_UTF16LE : 0;
}

int DetectUtf16(TStream& stream)
{
  const std::int64_t start = stream.Position();
  unsigned char head[2] = {};
  const std::size_t got = stream.Read(head, 2);
  // Rewinds so that 8-bit data, and UTF-16 without a mark, is read from its first byte.
  stream.SetPosition(start);
  // At least three bytes are required, the same threshold as in IsUtf16Head, so streams and memory
  // are classified alike.
  if (got < 2 || stream.Size() - start <= 2) return 0;
  const int codePage = Utf16CodePage(head);
  // A byte-order mark is skipped.
  if (codePage != 0 && head[1] != 0) stream.SetPosition(start + 2);
  return codePage;
}

void AppendUtf16Lines(TStream& stream, int codePage, int maxLines, TRawLines& lines)
{
  RawByteString bytes = stream.ReadRest();
  // A trailing odd byte is half a code unit and is dropped before decoding.
  if (bytes.size() % 2 != 0) bytes.pop_back();
  const String text = DecodeText(bytes, codePage);
  std::size_t start = 0;
  while (start < text.size() && !LimitReached(lines, maxLines)) {
    std::size_t end = text.find_first_of(u"\r\n", start);
    if (end == String::npos) end = text.size();
    lines.push_back(StringToUtf8(StringView(text).substr(start, end - start)));
    // CR LF counts as one line end: in "a\r\nb" end moves from 1 to 2 and the next line starts at
    // 3. Unlike in 8-bit text, a lone CR ends a line here too.
    if (end < text.size() && text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n') ++end;
    start = end + 1;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// TAnsiTextReader

TAnsiTextReader::TAnsiTextReader(TStream& stream)
    : FStream(stream), FStreamBuffer(kBufferSize), FSrcStreamSize(stream.Size())
{
}

void TAnsiTextReader::Fill()
{
  FStreamSize = FStream.Read(FStreamBuffer.data(), kBufferSize);
  FStreamIndex = 0;
  if (FStreamSize == 0 && FStream.Position() < FSrcStreamSize) throw EFileReadError(u"Can not read stream");
  // A short read is taken as the end of the stream. When the size is an exact multiple of the
  // buffer, one more read returns 0 bytes at the full size and sets the flag without raising.
  if (FStreamSize < kBufferSize) FLastReadFlag = true;
}

bool TAnsiTextReader::Eof()
{
  // An empty buffer alone does not prove the end, so the next block is fetched first; a final line
  // end therefore adds no empty line.
  if (FStreamIndex >= FStreamSize && !FLastReadFlag) Fill();
  return FLastReadFlag && FStreamIndex >= FStreamSize;
}

RawByteString TAnsiTextReader::ReadLn()
{
  RawByteString line;
  for (;;) {
    if (FStreamIndex >= FStreamSize) {
      if (FLastReadFlag) break;
      Fill();
      continue;
    }
    const char* from = FStreamBuffer.data() + FStreamIndex;
    const std::size_t available = FStreamSize - FStreamIndex;
    const auto* lf = static_cast<const char*>(std::memchr(from, '\n', available));
    if (!lf) {
      // The line goes on in the next block: this part is kept, and the buffer is marked used up so
      // that the loop refills it.
      line.append(from, available);
      FStreamIndex = FStreamSize;
      continue;
    }
    line.append(from, static_cast<std::size_t>(lf - from));
    FStreamIndex += static_cast<std::size_t>(lf - from) + 1;
    // CR is removed from the assembled line, not from the buffer, so a CR LF split between two
    // blocks is still recognised.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    break;
  }
  return line;
}

std::vector<std::string_view> SplitAnsiLines(std::string_view bytes)
{
  std::vector<std::string_view> lines;
  SplitAnsiLines(bytes, lines);
  return lines;
}

void SplitAnsiLines(std::string_view bytes, std::vector<std::string_view>& lines)
{
  // One pass: the line ends are found as the lines are taken.
  lines.clear();
  const char* at = bytes.data();
  const char* const end = at + bytes.size();
  while (at < end) {
    const auto* lf = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
    // The last line has no line end; a CR at its very end stays, as in ReadLn.
    if (!lf) {
      lines.emplace_back(at, static_cast<std::size_t>(end - at));
      break;
    }
    std::size_t length = static_cast<std::size_t>(lf - at);
    // The length test keeps lf[-1] from reaching before the line when it is empty.
    if (length > 0 && lf[-1] == '\r') --length;
    lines.emplace_back(at, length);
    at = lf + 1;
  }
}

bool IsUtf16Head(std::string_view bytes)
{
  return bytes.size() > 2 && Utf16CodePage(reinterpret_cast<const unsigned char*>(bytes.data())) != 0;
}

// ---------------------------------------------------------------------------
// TMailStringList

void TMailStringList::LoadFromStream(TStream& stream, int maxLines)
{
  FList.clear();
  if (const int codePage = DetectUtf16(stream)) {
    AppendUtf16Lines(stream, codePage, maxLines, FList);
    return;
  }
  TAnsiTextReader reader(stream);
  while (!LimitReached(FList, maxLines) && !reader.Eof()) FList.push_back(reader.ReadLn());
}

void TMailStringList::LoadFromFile(const String& fileName, int maxLines)
{
  TFileStream stream(fileName, fmOpenRead);
  LoadFromStream(stream, maxLines);
}

void TMailStringList::LoadFromBytes(std::string_view bytes)
{
  if (IsUtf16Head(bytes)) {
    TMemoryStream stream{RawByteString(bytes)};
    LoadFromStream(stream);
    return;
  }
  // The views point into bytes; assign copies them, so the list does not depend on the caller's
  // memory afterwards.
  const std::vector<std::string_view> lines = SplitAnsiLines(bytes);
  FList.assign(lines.begin(), lines.end());
}

}  // namespace qvx
