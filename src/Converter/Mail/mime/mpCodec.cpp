/*
 * Turns bytes into the lines of a message body and back, one transfer encoding at a time. For
 * encoding, NewEncoder picks a line encoder; EncodeTransfer feeds it through Add and must end with
 * one Finish, because a partial group, a held CR or an unfinished line stays in the encoder
 * between calls. For decoding, TTransferDecoder takes one line per call and remembers whether a
 * line break is due and whether a uuencode end line has passed. DecodeTransfer runs it over the
 * lines and gathers the results in a sink that writes to the stream in larger pieces.
 */
#include "Converter/Mail/mime/mpCodec.h"

#include <algorithm>
#include <memory>

#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"

namespace qvx {

namespace {

// A threshold, not a limit: the sink appends a whole piece before it compares, so a single write
// can be larger than this.
constexpr std::size_t kFlushSize = 64 * 1024;
constexpr std::size_t kEncodeBatch = 1024 * 1024;
// A multiple of 3, so a full line needs no filler bytes, and below 64, so the count fits into one
// uuencode character: 45 + 32 = 77 is "M".
constexpr std::size_t kUULineBytes = 45;
// A uuencoded file name is cut after this many characters.
constexpr std::size_t kMaxUUNameLength = 1000;
constexpr char kHexDigits[] = "0123456789ABCDEF";

// Maps a character to its 6 bits. The mask makes a space (32) and a backquote (96) both 0, the two
// ways to write zero, and keeps any other byte in the range 0 to 63.
unsigned UUValue(char c)
{
  return static_cast<unsigned>(c - 32) & 63;
}

std::string_view TrimControls(std::string_view line)
{
  while (!line.empty() && static_cast<unsigned char>(line.front()) <= ' ') line.remove_prefix(1);
  while (!line.empty() && static_cast<unsigned char>(line.back()) <= ' ') line.remove_suffix(1);
  return line;
}

// Collects output bytes and writes them to the stream in large pieces.
class TByteSink {
public:
  explicit TByteSink(TStream& dest) : FDest(dest) {}
  ~TByteSink() { Flush(); }
  TByteSink(const TByteSink&) = delete;
  TByteSink& operator=(const TByteSink&) = delete;

  void Put(std::string_view bytes)
  {
    FBuffer.append(bytes);
    if (FBuffer.size() >= kFlushSize) Flush();
  }
  void Flush()
  {
    if (!FBuffer.empty()) FDest.WriteBytes(FBuffer);
    FBuffer.clear();
  }

private:
  TStream& FDest;
  RawByteString FBuffer;
};

// Encoders take the source in batches; Finish writes what is left.
class TLineEncoder {
public:
  explicit TLineEncoder(TRawLines& lines) : FLines(lines) {}
  virtual ~TLineEncoder() = default;
  virtual void Add(std::string_view bytes) = 0;
  virtual void Finish() = 0;

protected:
  void PushLine()
  {
    // A moved-from string has no specified content, so it is cleared before the next line is built
    // in it.
    FLines.push_back(std::move(FLine));
    FLine.clear();
  }
  // Lines are appended to the caller's vector, which keeps what it held before and must outlive
  // the encoder.
  TRawLines& FLines;
  RawByteString FLine;
};

// Splits at CR LF, LF or CR; a break at the very end gives a last empty line.
class TPlainEncoder : public TLineEncoder {
public:
  using TLineEncoder::TLineEncoder;
  void Add(std::string_view bytes) override
  {
    for (char c : bytes) {
      // The line was already pushed at the CR, so an LF right after it is dropped. The flag is a
      // member because the pair can be split between batches: "a" CR, then LF "b", still gives two
      // lines.
      if (FPendingCR) {
        FPendingCR = false;
        if (c == '\n') continue;
      }
      if (c == '\r' || c == '\n') {
        FPendingCR = c == '\r';
        PushLine();
        FBroken = true;
      } else {
        FLine.push_back(c);
      }
    }
  }
  void Finish() override
  {
    // Empty input gives no line, while a single line break gives two empty ones.
    if (!FLine.empty() || FBroken) PushLine();
  }

private:
  bool FPendingCR = false;
  bool FBroken = false;
};

// Only CR LF is a line break of the text; a lone CR or LF is data (=0D, =0A),
// so that any bytes come back unchanged.
class TQuotedPrintableEncoder : public TLineEncoder {
public:
  // The width is at least 4: a three-character escape plus the "=" of a soft break. A token
  // therefore fits on every fresh line.
  TQuotedPrintableEncoder(TRawLines& lines, int lineWidth)
      : TLineEncoder(lines), FWidth(static_cast<std::size_t>(std::max(lineWidth, 4)))
  {
  }
  void Add(std::string_view bytes) override
  {
    for (char c : bytes) {
      // A CR is held until the next byte shows whether it belongs to a CR LF, even if that byte
      // comes with the next batch. In CR CR LF the first CR becomes "=0D" and the second ends the
      // line.
      if (FPendingCR) {
        FPendingCR = false;
        if (c == '\n') {
          EndLine();
          FBroken = true;
          continue;
        }
        Put('\r');
      }
      if (c == '\r') {
        FPendingCR = true;
      } else {
        Put(c);
      }
    }
  }
  void Finish() override
  {
    if (FPendingCR) Put('\r');
    // A body ending in CR LF gets a last empty line, from which the decoder restores that final
    // break.
    if (!FLine.empty() || FBroken) EndLine();
  }

private:
  void Put(char c)
  {
    const auto b = static_cast<unsigned char>(c);
    char token[3] = {c, 0, 0};
    std::size_t size = 1;
    // Blanks pass as they are here, since only the end of a line makes them unsafe, and EndLine
    // handles that. An "=" (61, hex 3D) becomes "=3D".
    if (!((b >= 33 && b <= 126 && b != '=') || b == ' ' || b == '\t')) {
      token[0] = '=';
      token[1] = kHexDigits[b >> 4];
      token[2] = kHexDigits[b & 15];
      size = 3;
    }
    // One column stays free for the "=" of a soft line break.
    if (FLine.size() + size > FWidth - 1) {
      // The whole token moves to the next line, so an escape is never split. With width 76 and 73
      // characters on the line, 73 + 3 exceeds 75 and the soft break comes first.
      FLine.push_back('=');
      PushLine();
    }
    FLine.append(token, size);
  }
  // White space at the end of a line would be taken for transport padding.
  void EndLine()
  {
    if (!FLine.empty() && (FLine.back() == ' ' || FLine.back() == '\t')) {
      // Encoding the last blank is enough, as the blanks before it then no longer end the line:
      // "a" and two spaces become "a =20". The escape is two characters longer than the blank, so
      // the width is checked again.
      const auto b = static_cast<unsigned char>(FLine.back());
      FLine.pop_back();
      if (FLine.size() + 3 > FWidth - 1) {
        FLine.push_back('=');
        PushLine();
      }
      FLine += {'=', kHexDigits[b >> 4], kHexDigits[b & 15]};
    }
    PushLine();
  }
  std::size_t FWidth;
  bool FPendingCR = false;
  bool FBroken = false;
};

// Up to two bytes wait in FGroup between Add calls, so groups run across batch borders and a short
// group can arise only in Finish. The width is rounded down to whole groups of four: 78 becomes
// 76.
class TBase64Encoder : public TLineEncoder {
public:
  TBase64Encoder(TRawLines& lines, int lineWidth)
      : TLineEncoder(lines), FWidth(std::max<std::size_t>(static_cast<std::size_t>(std::max(lineWidth, 4)) / 4 * 4, 4))
  {
  }
  void Add(std::string_view bytes) override
  {
    for (char c : bytes) {
      FGroup[FCount++] = static_cast<unsigned char>(c);
      if (FCount == 3) PutGroup();
    }
  }
  void Finish() override
  {
    if (FCount > 0) PutGroup();
    if (!FLine.empty()) PushLine();
  }

private:
  void PutGroup()
  {
    // FGroup may still hold bytes of the group before, so FCount has to say how many are valid.
    EncodeBase64Group(FGroup, FCount, FLine);
    FCount = 0;
    if (FLine.size() >= FWidth) PushLine();
  }
  std::size_t FWidth;
  unsigned char FGroup[3] = {0, 0, 0};
  std::size_t FCount = 0;
};

// Writes data lines and the closing zero-length line, but no "begin" or "end" line; the line width
// has no effect here.
class TUUEncoder : public TLineEncoder {
public:
  using TLineEncoder::TLineEncoder;
  void Add(std::string_view bytes) override
  {
    for (char c : bytes) {
      FPending.push_back(c);
      if (FPending.size() == kUULineBytes) PutLine();
    }
  }
  void Finish() override
  {
    if (!FPending.empty()) PutLine();
    FLine = "`";
    PushLine();
  }

private:
  // Zero is written as a backquote instead of a space, so no line ends in blanks that transport
  // could strip.
  static char Char(unsigned v) { return v == 0 ? '`' : static_cast<char>(v + 32); }
  void PutLine()
  {
    FLine.push_back(Char(static_cast<unsigned>(FPending.size())));
    for (std::size_t i = 0; i < FPending.size(); i += 3) {
      // Bytes past the end read as 0 to fill the last group, and the count in front lets the
      // decoder drop them. The single byte "A" (65) gives "!00``".
      auto byte = [&](std::size_t k) { return k < FPending.size() ? static_cast<unsigned char>(FPending[k]) : 0u; };
      const unsigned v = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
      for (int shift = 18; shift >= 0; shift -= 6) FLine.push_back(Char((v >> shift) & 63));
    }
    FPending.clear();
    PushLine();
  }
  RawByteString FPending;
};

std::unique_ptr<TLineEncoder> NewEncoder(TMpEncodeMethod method, int lineWidth, TRawLines& lines)
{
  switch (method) {
    case cmQuotedPrintable: return std::make_unique<TQuotedPrintableEncoder>(lines, lineWidth);
    case cmBase64: return std::make_unique<TBase64Encoder>(lines, lineWidth);
    case cmUUEncode: return std::make_unique<TUUEncoder>(lines);
    case cmNone:
    case cm8Bit: break;
  }
  // Also reached for a value outside the enumeration, so the result is never null.
  return std::make_unique<TPlainEncoder>(lines);
}

}  // namespace

// Not the exact inverse of TransferEncodingName: "8bit" comes back as cmNone, which decodes in the
// same way.
TMpEncodeMethod TransferEncodingMethod(StringView name)
{
  const String value = AsciiLower(Trim(name));
  if (value == u"quoted-printable") return cmQuotedPrintable;
  if (value == u"base64") return cmBase64;
  if (value == u"x-uuencode" || value == u"uuencode" || value == u"x-uue") return cmUUEncode;
  return cmNone;
}

namespace {

// ASCII letters compared without case; called for every body line, so no copy.
bool SameBytesCaseless(std::string_view text, std::string_view lower)
{
  // Only text is folded, so the second argument must already be in lower case.
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != lower[i]) return false;
  }
  return true;
}

}  // namespace

bool IsUUBeginLine(std::string_view line, RawByteString& name)
{
  if (line.size() < 6 || !SameBytesCaseless(line.substr(0, 5), "begin")) return false;
  const std::size_t modeStart = line.find_first_not_of(" \t", 5);
  // Position 5 means that no blank follows "begin", as in "beginning".
  if (modeStart == 5 || modeStart == std::string_view::npos) return false;
  std::size_t i = modeStart;
  while (i < line.size() && line[i] >= '0' && line[i] <= '7') ++i;
  // The strict mode check keeps ordinary sentences that start with "begin" from matching: "begin
  // 644 a.txt" passes, "begin 64 a.txt" does not. The name is left untouched whenever the result
  // is false.
  if (i - modeStart < 3 || i - modeStart > 4 || i == line.size() || (line[i] != ' ' && line[i] != '\t')) return false;
  const std::string_view rest = TrimControls(line.substr(i));
  if (rest.empty()) return false;
  name = RawByteString(rest.substr(0, kMaxUUNameLength));
  return true;
}

bool IsUUEndLine(std::string_view line)
{
  line = TrimControls(line);
  return SameBytesCaseless(line, "end");
}

void TTransferDecoder::Add(std::string_view line, RawByteString& out)
{
  switch (FMethod) {
    case cmQuotedPrintable: AddQuotedPrintable(line, out); break;
    case cmBase64: FBase64.Add(line, out); break;
    case cmUUEncode: AddUU(line, out); break;
    case cmNone:
    case cm8Bit:
      // The break is written before a line instead of after it, so the last line gets none.
      if (!FFirst) out += "\r\n";
      out += line;
      break;
  }
  FFirst = false;
}

void TTransferDecoder::AddQuotedPrintable(std::string_view line, RawByteString& out)
{
  // FSoftBreak still describes the previous line here, so this test must come before it is set
  // anew below.
  if (!FFirst && !FSoftBreak) out += "\r\n";
  // White space at the end of an encoded line was added in transport (RFC 2045).
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  FSoftBreak = !line.empty() && line.back() == '=';
  if (FSoftBreak) line.remove_suffix(1);
  for (std::size_t i = 0; i < line.size(); ++i) {
    // An escape needs two more characters on the same line; "=4" at the end is copied as it
    // stands. "=3D" gives 3 * 16 + 13 = 61, the "=" itself.
    const int high = line[i] == '=' && i + 2 < line.size() ? HexDigitValue(line[i + 1]) : -1;
    const int low = high >= 0 ? HexDigitValue(line[i + 2]) : -1;
    if (low >= 0) {
      out.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else {
      out.push_back(line[i]);
    }
  }
}

void TTransferDecoder::AddUU(std::string_view line, RawByteString& out)
{
  RawByteString name;
  if (IsUUBeginLine(line, name)) {
    FUUEnded = false;
    return;
  }
  if (IsUUEndLine(line)) FUUEnded = true;
  // FUUEnded starts out false, so data lines are decoded even when no "begin" line came first.
  if (FUUEnded || line.empty()) return;
  const std::size_t count = UUValue(line[0]);
  // Characters missing from the line count as zero, so a line whose trailing blanks were stripped
  // still yields its full count of bytes.
  auto at = [&](std::size_t i) { return i < line.size() ? UUValue(line[i]) : 0u; };
  std::size_t done = 0;
  // The count ends the loop, not the line length, so extra characters at the end are ignored.
  // "#0V%T" has count 3 and the values 16, 54, 5 and 52, which give "Cat".
  for (std::size_t i = 1; done < count; i += 4) {
    const unsigned a = at(i), b = at(i + 1), c = at(i + 2), d = at(i + 3);
    const char bytes[3] = {static_cast<char>((a << 2) | (b >> 4)), static_cast<char>(((b & 15) << 4) | (c >> 2)),
                           static_cast<char>(((c & 3) << 6) | d)};
    for (std::size_t k = 0; k < 3 && done < count; ++k, ++done) out.push_back(bytes[k]);
  }
}

String TransferEncodingName(TMpEncodeMethod method)
{
  switch (method) {
    case cmNone: return u"7bit";
    case cmQuotedPrintable: return u"quoted-printable";
    case cmBase64: return u"base64";
    case cmUUEncode: return {};
    case cm8Bit: return u"8bit";
  }
  return {};
}

void DecodeTransfer(TLineSpan lines, TMpEncodeMethod method, TStream& dest)
{
  TByteSink sink(dest);
  TTransferDecoder decoder(method);
  RawByteString bytes;
  for (const std::string_view line : lines) {
    // Add appends, so the bytes of the previous line must go first.
    bytes.clear();
    decoder.Add(line, bytes);
    sink.Put(bytes);
  }
  sink.Flush();
}

void EncodeTransfer(std::string_view bytes, TMpEncodeMethod method, int lineWidth, TRawLines& lines)
{
  const std::unique_ptr<TLineEncoder> encoder = NewEncoder(method, lineWidth, lines);
  encoder->Add(bytes);
  encoder->Finish();
}

void EncodeTransfer(TStream& source, TMpEncodeMethod method, int lineWidth, TRawLines& lines,
                    const TEncodeProgress& progress)
{
  const std::unique_ptr<TLineEncoder> encoder = NewEncoder(method, lineWidth, lines);
  const std::int64_t total = source.Size();
  source.SetPosition(0);
  RawByteString batch(kEncodeBatch, '\0');
  std::int64_t done = 0;
  while (true) {
    const std::size_t got = source.Read(batch.data(), batch.size());
    if (got == 0) break;
    // A read may fill just part of the batch; what lies beyond got is left over from before and
    // must not be encoded.
    encoder->Add(std::string_view(batch).substr(0, got));
    done += static_cast<std::int64_t>(got);
    if (progress) progress(done, total);
  }
  // Needed for an empty source too: uuencode then still writes its closing line.
  encoder->Finish();
}

}  // namespace qvx
