/*
 * Splits a byte stream into lines and runs them through a state machine: top-level header,
 * preamble, then part headers and part bodies in turn, or one plain body. DecodeStream joins
 * folded header lines and passes each line to HandleLine, whose current state picks the handler;
 * the handler sets the state for the next line. Body lines go through the transfer decoder into
 * EmitDecoded, which diverts inline uuencode and yEnc blocks and sends the rest to the events and
 * DestStream. TMimeDecodeEx hooks those events, points DestStream at one memory stream per part
 * and copies the header facts when the part ends. Lines are views into the read buffer, so a
 * handler must copy what it wants to keep.
 */
#include "Converter/Mail/mime/MimeDecode.h"

#include <algorithm>

#include "Common/xBase64.h"
#include "Common/xCodePage.h"
#include "Common/xUnicode.h"
#include "Converter/Mail/mime/mpCodec.h"

namespace qvx {

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
// A line longer than this (binary data without line breaks) is cut.
constexpr std::size_t kMaxLineLength = 1 << 20;
// Nested multipart boundaries kept per message.
constexpr std::size_t kMaxNestedBoundaries = 64;
constexpr char kFoldMark = '\x01';

// Space and tab are left out on purpose: unfolding drops these marks but keeps the blank that
// follows them.
bool IsFoldMark(char c)
{
  return c == '\r' || c == '\n' || c == kFoldMark;
}

bool IsWsp(char c)
{
  return c == ' ' || c == '\t';
}

bool IsBlank(char c)
{
  return c == kFoldMark || c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

// Changes ASCII letters only and ignores the locale, so bytes of multi-byte or 8-bit charsets pass
// through unchanged.
char LowerByte(char c)
{
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

RawByteString LowerBytes(std::string_view s)
{
  RawByteString out(s);
  for (char& c : out) c = LowerByte(c);
  return out;
}

bool StartsWith(std::string_view s, std::string_view prefix)
{
  return s.substr(0, prefix.size()) == prefix;
}

// Only s is lower-cased, so lowerPrefix must already be in lower case or it cannot match.
bool StartsWithCaseless(std::string_view s, std::string_view lowerPrefix)
{
  return s.size() >= lowerPrefix.size() && LowerBytes(s.substr(0, lowerPrefix.size())) == lowerPrefix;
}

bool IsCutHere(std::string_view line)
{
  const RawByteString lower = LowerBytes(line);
  return lower.find("--") != RawByteString::npos && lower.find("cut here") != RawByteString::npos;
}

std::string_view TrimBytes(std::string_view s, bool (*isSpace)(char))
{
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

bool IsSpaceOrControl(char c)
{
  // Without the cast, bytes from 0x80 up would be negative where char is signed and would count as
  // blanks.
  return static_cast<unsigned char>(c) <= ' ';
}

RawByteString StripAngleBrackets(std::string_view s)
{
  // Both brackets must be present: "<id>" gives "id" and "<>" gives an empty string, while "<id"
  // stays as it is.
  if (s.size() > 1 && s.front() == '<' && s.back() == '>') s = s.substr(1, s.size() - 2);
  return RawByteString(s);
}

// Decodes the Q form of an encoded word: "a_b=41" becomes "a bA". An "=" without two hex digits
// after it is kept as an ordinary character, so malformed input loses nothing.
RawByteString DecodeQWord(std::string_view text)
{
  RawByteString out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '_') {
      out.push_back(' ');
    } else if (c == '=' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 && HexDigitValue(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// An encoded word =?charset?x?text?= starting at pos; fold marks and the blank
// of a fold may lie inside it. Returns the position after "?=", or npos.
std::size_t EncodedWordEnd(std::string_view s, std::size_t pos)
{
  // pos may equal s.size(), where compare sees an empty string and the test fails; a larger pos
  // would throw.
  if (s.compare(pos, 2, "=?") != 0) return std::string_view::npos;
  const std::size_t q1 = s.find('?', pos + 2);
  if (q1 == std::string_view::npos || q1 == pos + 2 || q1 + 2 >= s.size() || s[q1 + 2] != '?') {
    return std::string_view::npos;
  }
  // A blank or fold mark in the charset rejects the word, so ordinary text that happens to contain
  // "=?" is not swallowed up to some distant "?=".
  for (std::size_t i = pos + 2; i < q1; ++i) {
    if (IsBlank(s[i])) return std::string_view::npos;
  }
  // The search starts after the "?" that follows the method letter, as that "?" and a leading "="
  // of the payload would look like the end. In "=?x?q?=41?=" q1 is 3, the search starts at 6,
  // finds 9 and the result is 11.
  const std::size_t end = s.find("?=", q1 + 3);
  return end == std::string_view::npos ? end : end + 2;
}

}  // namespace

RawByteString UnfoldHeaderText(std::string_view text)
{
  RawByteString out;
  out.reserve(text.size());
  std::size_t i = 0;
  bool afterWord = false;  // the last thing written was an encoded word
  while (i < text.size()) {
    const std::size_t wordEnd = EncodedWordEnd(text, i);
    if (wordEnd != std::string_view::npos) {
      // Copies the word without its folds: a run of marks goes together with one blank after it,
      // since that blank was put in by the folding.
      for (std::size_t j = i; j < wordEnd; ++j) {
        if (IsFoldMark(text[j])) {
          while (j + 1 < wordEnd && IsFoldMark(text[j + 1])) ++j;
          if (j + 1 < wordEnd && IsWsp(text[j + 1])) ++j;  // the blank of the fold
          continue;
        }
        out.push_back(text[j]);
      }
      i = wordEnd;
      afterWord = true;
      continue;
    }
    if (afterWord && (IsBlank(text[i]))) {
      // White space between two encoded words goes; before other text it stays.
      std::size_t j = i;
      while (j < text.size() && IsBlank(text[j])) ++j;
      // j may have reached the end of the text; that counts as no word, so trailing blanks are
      // kept.
      if (EncodedWordEnd(text, j) != std::string_view::npos) {
        i = j;
        continue;
      }
    }
    // Reached for any character that is copied as plain text, so blanks after it are no longer
    // between two words. A fold outside a word loses its marks here and keeps its blank: "a", two
    // marks and " b" give "a b".
    afterWord = false;
    if (!IsFoldMark(text[i])) out.push_back(text[i]);
    ++i;
  }
  return out;
}

// Walks from one encoded word to the next; runStart marks where the plain text not yet written
// begins. Rejected "=?" sequences move i but not runStart, so they come out later as part of the
// plain run.
String DecodeHeaderWordsEx(std::string_view text, RawByteString* lastCharset, const TPlainTextDecoder& plainDecoder)
{
  String out;
  auto plain = [&](std::string_view run) {
    if (run.empty()) return;
    out += plainDecoder ? plainDecoder(run) : AnsiToString(run);
  };
  std::size_t runStart = 0;
  std::size_t i = 0;
  bool afterWord = false;
  while (i < text.size()) {
    const std::size_t pos = text.find("=?", i);
    if (pos == std::string_view::npos) break;
    const std::size_t end = EncodedWordEnd(text, pos);
    if (end == std::string_view::npos) {
      i = pos + 1;
      continue;
    }
    const std::size_t q1 = text.find('?', pos + 2);
    const char method = LowerByte(text[q1 + 1]);
    // Only base64 and Q are decoded; a word with another method letter stays in the text as
    // written.
    if (method != 'b' && method != 'q') {
      i = pos + 2;
      continue;
    }
    const std::string_view between = text.substr(runStart, pos - runStart);
    // all_of is true for an empty range, so words that touch are handled like words with blanks
    // between them. The blanks are dropped only if a word came before; leading ones go through the
    // plain decoder.
    const bool onlyBlanks = std::all_of(between.begin(), between.end(), IsSpaceOrControl);
    if (!(afterWord && onlyBlanks)) plain(between);
    RawByteString charset(text.substr(pos + 2, q1 - pos - 2));
    // Cuts a language suffix, so "utf-8*en" is looked up as "utf-8".
    if (const std::size_t star = charset.find('*'); star != RawByteString::npos) charset.resize(star);
    // end - 2 is where "?=" starts and q1 + 3 is the first payload byte. For "=?x?q?=41?=" that is
    // 9 - 6 = 3 bytes, "=41", which decodes to "A".
    const std::string_view payload = text.substr(q1 + 3, end - 2 - (q1 + 3));
    const RawByteString bytes = method == 'b' ? DecodeBase64(payload) : DecodeQWord(payload);
    out += DecodeText(bytes, CharsetToCodePage(std::string_view(charset)));
    if (lastCharset) *lastCharset = charset;
    runStart = i = end;
    afterWord = true;
  }
  plain(text.substr(runStart));
  return out;
}

String DecodeHeaderWords(std::string_view text)
{
  return DecodeHeaderWordsEx(text, nullptr);
}

// ---------------------------------------------------------------------------
// Header tokens

namespace {

// Reads tokens of a header line: a blank is 0x01, TAB, LF, CR or a space.
class THeaderScanner {
public:
  // Keeps a view only, so the bytes of the line must outlive the scanner.
  explicit THeaderScanner(std::string_view line) : FLine(line) {}

  // The character that ended the last token, or '\0' at the end of the line. Callers loop while it
  // is ';' and so stop by themselves when the line runs out.
  char Delimiter() const { return FDelim; }
  std::string_view Rest() const { return FLine.substr(FPos); }

  // Tokens come back in lower case with any parentheses kept; ReadValue also drops comments in
  // parentheses.
  RawByteString ReadToken() { return Read(false, false); }
  RawByteString ReadValue() { return Read(true, false); }

  // A quoted value keeps its case and may hold blanks and separators; an unquoted one is
  // lower-cased and ends at the first stop character.
  RawByteString ReadParamValue()
  {
    SkipBlanks();
    if (Peek() != '"') return Read(false, true);
    RawByteString value = ReadQuoted();
    FDelim = Peek();
    StepOverDelimiter(true);
    return value;
  }

  // A quoted value to its closing quote, or the whole rest of the line; the
  // delimiter stays as it was.
  RawByteString ReadQuotedOrRest()
  {
    SkipBlanks();
    if (Peek() == '"') return ReadQuoted();
    RawByteString rest(Rest());
    FPos = FLine.size();
    return rest;
  }

  void SkipBlanks()
  {
    while (FPos < FLine.size() && IsBlank(FLine[FPos])) ++FPos;
  }

private:
  char Peek() const { return FPos < FLine.size() ? FLine[FPos] : '\0'; }

  // Fold marks are not stops. After a separator they are skipped as blanks, so "text/plain;", a
  // fold and " charset=x" read on without a special case.
  static bool IsStop(char c) { return c == '\0' || c == '\t' || c == ' ' || c == ':' || c == ';' || c == '='; }

  // FPos must stand on the opening quote. Without a closing quote the value runs to the end of the
  // line.
  RawByteString ReadQuoted()
  {
    ++FPos;
    const std::size_t close = FLine.find('"', FPos);
    const std::size_t end = close == std::string_view::npos ? FLine.size() : close;
    RawByteString value(FLine.substr(FPos, end - FPos));
    FPos = close == std::string_view::npos ? end : end + 1;
    return value;
  }

  // Reads up to a stop character outside parentheses. With dropComments, nested comments are
  // counted by depth and their separators ignored, so "7bit(a;b)" gives "7bit"; an unclosed "("
  // swallows the rest of the line, and a ")" with no partner is kept as text.
  RawByteString Read(bool dropComments, bool keepBlankDelimiter)
  {
    SkipBlanks();
    RawByteString out;
    int depth = 0;
    while (FPos < FLine.size()) {
      const char c = FLine[FPos];
      if (dropComments && c == '(') {
        ++depth;
      } else if (dropComments && c == ')' && depth > 0) {
        --depth;
      } else if (depth == 0 && IsStop(c)) {
        break;
      } else {
        out.push_back(LowerByte(c));
      }
      ++FPos;
    }
    FDelim = Peek();
    StepOverDelimiter(keepBlankDelimiter);
    return out;
  }

  // Moves past the delimiter and the blanks around it. When a blank ended the token but a
  // separator follows, that separator becomes the delimiter, so "Subject : hi" reads like
  // "Subject: hi". With keepBlankDelimiter the separator is still consumed, but Delimiter() goes
  // on reporting the blank.
  void StepOverDelimiter(bool keepBlankDelimiter)
  {
    if (FPos >= FLine.size()) return;
    ++FPos;
    if (FDelim == ' ' || FDelim == '\t') {
      SkipBlanks();
      const char next = Peek();
      if (next == '\t' || next == ':' || next == ';' || next == '=') {
        if (!keepBlankDelimiter) FDelim = next;
        ++FPos;
      }
    }
    SkipBlanks();
  }

  std::string_view FLine;
  std::size_t FPos = 0;
  char FDelim = '\0';
};

}  // namespace

// ---------------------------------------------------------------------------
// TMimeDecode

TMimeDecode::TMimeDecode() : FDefaultCodePage(FallbackCodePage()) {}

void TMimeDecode::SetDefaultCodePage(int codePage)
{
  // The check comes before the assignment, so a rejected value leaves the old default in force.
  if (!IsKnownCodePage(codePage)) {
    throw EMimeDecodeError(u"Code page \"" + IntToStr(codePage) +
                           u"\"is not a valid ANSI code page or currently not installed");
  }
  FDefaultCodePage = codePage;
}

void TMimeDecode::TriggerPartLine(const char* data, std::size_t count)
{
  if (OnPartLine) OnPartLine(data, count);
}

void TMimeDecode::TriggerInlineDecodeBegin(const RawByteString& name)
{
  if (OnInlineDecodeBegin) OnInlineDecodeBegin(name);
}

void TMimeDecode::TriggerInlineDecodeLine(const char* data, std::size_t count)
{
  if (OnInlineDecodeLine) OnInlineDecodeLine(data, count);
}

void TMimeDecode::TriggerInlineDecodeEnd(const RawByteString& name)
{
  if (OnInlineDecodeEnd) OnInlineDecodeEnd(name);
}

// Falls back to the default for a charset without a code page. The top-level header passes
// acceptUnicode as false, so a charset that maps to UTF-16 gives the default there, while a part
// keeps its own.
int TMimeDecode::CodePageOf(std::string_view charset, bool acceptUnicode) const
{
  const int cp = CharsetToCodePage(charset);
  const bool unicode = cp == CP_UTF16LE || cp == CP_UTF16BE || cp == 12000 || cp == 12001;
  if (cp == 0 || (unicode && !acceptUnicode)) return FDefaultCodePage;
  return cp;
}

// Sets the values that hold when the header says nothing, such as "text/plain" and "7bit".
// FPart.ContentType stays empty, which lets EmitDecoded look for inline blocks. Event handlers and
// DestStream belong to the caller and are left alone.
void TMimeDecode::ResetForMessage()
{
  FHeader = TMimeHeaderFacts{};
  FHeader.CharSet = "us-ascii";
  FHeader.CodePage = FDefaultCodePage;
  FHeader.ContentType = "text/plain";
  FHeader.Encoding = "7bit";
  FPart = TMimePartFacts{};
  FPart.CodePage = FDefaultCodePage;
  FHeaderFlag = true;
  FLineNum = 0;
  FPartOpened = FPartHeaderBeginSignaled = FPartFirstLine = false;
  FUUProcessFlag = FProcessFlagYBegin = false;
  FUUFilename.clear();
  FIsEmbedded = false;
  FHeaderLines.clear();
  FEmbeddedBoundary.clear();
  FLengthHeader = 0;
  FTransfer.reset();
  FNext = lsHeader;
}

// Clears the facts of the last part but keeps its number, so that ReadPartHeaderLine can count on
// from it. FHeader and the nested boundaries also stay, because later lines are still compared
// with them.
void TMimeDecode::ResetForPart()
{
  const int number = FPart.PartNumber;
  FPart = TMimePartFacts{};
  FPart.PartNumber = number;
  FPart.CodePage = FDefaultCodePage;
  FHeaderFlag = true;
  FLineNum = 0;
  FUUProcessFlag = FProcessFlagYBegin = false;
  FPartHeaderBeginSignaled = false;
  FTransfer.reset();
  FNext = lsPartHeader;
}

void TMimeDecode::DecodeFile(const String& fileName)
{
  TFileStream stream(fileName, fmOpenRead);
  DecodeStream(stream);
}

void TMimeDecode::DecodeStream(TStream& stream)
{
  ResetForMessage();
  RawByteString buffer;
  std::size_t start = 0;  // first unconsumed byte
  std::size_t scan = 0;   // where the search for the next LF goes on
  bool eof = false;
  // Drops the consumed bytes and appends the next chunk; returns the shift of
  // all positions into the buffer.
  auto fill = [&]() -> std::size_t {
    const std::size_t shift = start;
    // Erasing moves the bytes in the buffer, so this must not run while a handler still holds a
    // view of a line. It is called between HandleLine calls only.
    buffer.erase(0, start);
    start = 0;
    scan -= shift;
    const std::size_t held = buffer.size();
    buffer.resize(held + kReadChunk);
    const std::size_t got = stream.Read(buffer.data() + held, kReadChunk);
    buffer.resize(held + got);
    eof = got == 0;
    return shift;
  };
  while (true) {
    std::size_t lf = buffer.find('\n', scan);
    if (lf == RawByteString::npos) {
      // No line end was found and the limit is reached, so all that is held goes out as one line.
      // This keeps the buffer bounded; the remaining bytes follow as further lines.
      if (buffer.size() - start >= kMaxLineLength) {
        HandleLine(std::string_view(buffer).substr(start));
        start = scan = buffer.size();
        continue;
      }
      if (eof) break;
      fill();
      continue;
    }
    std::size_t end = lf > start && buffer[lf - 1] == '\r' ? lf - 1 : lf;
    // Folds exist only in headers. An empty line is left out, because it ends the header even when
    // the next line starts with a blank.
    if (FHeaderFlag && end > start) {
      // The byte after the LF decides whether the line is folded, so when the LF is the last byte
      // held, more must be read first. fill moves the buffer contents, hence the shift of lf and
      // end.
      if (lf + 1 == buffer.size() && !eof) {
        const std::size_t shift = fill();
        lf -= shift;
        end -= shift;
      }
      if (lf + 1 < buffer.size() && IsWsp(buffer[lf + 1])) {
        // A folded line: mark the line break and keep looking for the line's end.
        buffer[end] = kFoldMark;
        // With CR LF both bytes are overwritten, so "a", CR, LF, " b" becomes "a", two marks, "
        // b". With a bare LF, end equals lf and there is one mark. The length does not change, so
        // positions stay valid.
        buffer[lf] = kFoldMark;
        scan = lf + 1;
        continue;
      }
    }
    HandleLine(std::string_view(buffer).substr(start, end - start));
    start = scan = lf + 1;
  }
  // The last line may lack a line break; it is handled like the others.
  if (start < buffer.size()) HandleLine(std::string_view(buffer).substr(start));
  // The view points into the local buffer, which goes away on return; the closing events therefore
  // see an empty CurrentLine().
  FCurrentData = {};
  FinishMessage();
}

void TMimeDecode::HandleLine(std::string_view line)
{
  FCurrentData = line;
  switch (FNext) {
    case lsHeader: ReadHeaderLine(); break;
    case lsAwaitFirstBoundary: AwaitFirstBoundary(); break;
    case lsPartHeader: ReadPartHeaderLine(); break;
    case lsPartLine: ReadPartLine(); break;
    case lsBodyLine: ReadBodyLine(); break;
  }
}

void TMimeDecode::ReadHeaderLine()
{
  if (FCurrentData.empty()) {
    // Stops the joining of folds in DecodeStream, since a body line that starts with a blank is a
    // line of its own.
    FHeaderFlag = false;
    TriggerHeaderEnd();
    FLineNum = 0;
    FUUProcessFlag = FProcessFlagYBegin = false;
    // With a usable boundary, the text before the first boundary is reported as part 0; otherwise
    // the whole rest is one body in the header's encoding.
    if (!FHeader.Boundary.empty() && FHeader.BoundaryFound) {
      FPartFirstLine = true;
      TriggerPartBegin();
      FNext = lsAwaitFirstBoundary;
    } else {
      StartTransfer(FHeader.Encoding);
      FNext = lsBodyLine;
    }
    return;
  }
  if (FLineNum++ == 0) TriggerHeaderBegin();
  THeaderScanner scan(FCurrentData);
  const RawByteString name = scan.ReadToken();
  // A line without a colon after its first token sets no fact, but it is still counted, stored and
  // reported below.
  if (scan.Delimiter() == ':') {
    const RawByteString rest = UnfoldHeaderText(scan.Rest());
    if (name == "from") FHeader.From = rest;
    else if (name == "to") FHeader.Dest = rest;
    else if (name == "cc") FHeader.Cc = rest;
    else if (name == "subject") FHeader.Subject = rest;
    else if (name == "date") FHeader.Date = rest;
    else if (name == "mime-version") FHeader.MimeVersion = rest;
    else if (name == "return-path") FHeader.ReturnPath = StripAngleBrackets(rest);
    else if (name == "content-transfer-encoding") FHeader.Encoding = scan.ReadValue();
    else if (name == "content-type" || name == "content-disposition") {
      const bool isType = name == "content-type";
      (isType ? FHeader.ContentType : FHeader.Disposition) = scan.ReadValue();
      while (scan.Delimiter() == ';') {
        const RawByteString param = scan.ReadToken();
        // A parameter without "=" is skipped. At the end of the line the delimiter is '\0', which
        // ends the loop.
        if (scan.Delimiter() != '=') continue;
        const RawByteString value = scan.ReadParamValue();
        if (param == "name") {
          FHeader.HeaderName = value;
        } else if (param == "charset") {
          FHeader.CharSet = value;
          FHeader.CodePage = CodePageOf(value, false);
        } else if (param == "format") {
          FHeader.Format = value;
        } else if (param == "boundary") {
          // Lines are lower-cased before they are compared, so the boundary must be too;
          // ReadParamValue leaves the case of a quoted value as it is.
          FHeader.Boundary = "--" + LowerBytes(value);
          FHeader.IsMultipart = true;
          if (StartsWith(FHeader.ContentType, "multipart")) FHeader.BoundaryFound = true;
        } else if (param == "filename" && !isType) {
          FHeader.FileName = UnfoldHeaderText(value);
        }
      }
    }
  }
  // Adds 2 for the line break removed by DecodeStream, counting each line as ended by CR LF:
  // "Subject: a" adds 10 + 2 = 12. The breaks of folds are already in the size as marks.
  FLengthHeader += static_cast<int>(FCurrentData.size()) + 2;
  FHeaderLines.push_back(AnsiToString(UnfoldHeaderText(FCurrentData)));
  TriggerHeaderLine();
}

// Expects a lower-cased line. With allowClosing, "--b--" matches the stored "--b" as well: it is
// two bytes longer and ends in "--".
bool TMimeDecode::IsNestedBoundary(std::string_view lowerLine, bool allowClosing) const
{
  for (const RawByteString& b : FEmbeddedBoundary) {
    if (lowerLine == b) return true;
    if (allowClosing && lowerLine.size() == b.size() + 2 && StartsWith(lowerLine, b) &&
        lowerLine.substr(b.size()) == "--") {
      return true;
    }
  }
  return false;
}

void TMimeDecode::AwaitFirstBoundary()
{
  const RawByteString lower = LowerBytes(FCurrentData);
  if (lower == FHeader.Boundary) {
    FHeader.BoundaryFound = true;
    ClosePart();
  } else if (IsNestedBoundary(lower, false)) {
    FIsEmbedded = true;
    ClosePart();
  } else {
    EmitDecoded(FCurrentData.data(), FCurrentData.size());
  }
}

void TMimeDecode::ClosePart()
{
  FPartOpened = false;
  // The event comes before the reset because its handlers still read the facts of the part that
  // ends.
  TriggerPartEnd();
  ResetForPart();
}

void TMimeDecode::EndPartHeader()
{
  TriggerPartHeaderEnd();
  FHeaderFlag = false;
  FLineNum = 0;
  FUUProcessFlag = FProcessFlagYBegin = false;
  // Waits for the end of the part header, since the encoding may stand on any of its lines.
  StartTransfer(FPart.Encoding);
  FNext = lsPartLine;
}

void TMimeDecode::ReadPartHeaderLine()
{
  if (FCurrentData.empty()) {
    // A blank line straight after the boundary means a part without headers; it still gets a
    // number and its begin event.
    if (!FPartHeaderBeginSignaled) {
      ++FPart.PartNumber;
      TriggerPartHeaderBegin();
    }
    EndPartHeader();
    return;
  }
  if (!FPartHeaderBeginSignaled) {
    ++FPart.PartNumber;
    FPartHeaderBeginSignaled = true;
    TriggerPartHeaderBegin();
  }
  // DecodeStream has already joined the folds, so a leading blank is not a continuation here. The
  // line is taken as body text: the header ends and the same line goes on to ReadPartLine.
  if (IsWsp(FCurrentData[0])) {
    EndPartHeader();
    ReadPartLine();
    return;
  }
  THeaderScanner scan(FCurrentData);
  const RawByteString name = scan.ReadToken();
  if (name == "content-type") {
    FPart.ContentType = scan.ReadValue();
    if (StartsWith(FPart.ContentType, "application/")) {
      // 12 is the length of "application/", so "application/pdf" gives "pdf".
      FPart.ApplicationType = FPart.ContentType.substr(12);
      FPart.IsTextpart = false;
    } else {
      FPart.IsTextpart = StartsWith(FPart.ContentType, "text");
    }
    while (scan.Delimiter() == ';') {
      const RawByteString param = scan.ReadToken();
      if (scan.Delimiter() != '=') continue;
      const RawByteString value = scan.ReadParamValue();
      if (param == "name") {
        FPart.Name = UnfoldHeaderText(value);
      } else if (param == "charset") {
        FPart.Charset = value;
        FPart.CodePage = CodePageOf(value, true);
      } else if (param == "format") {
        FPart.Format = value;
      } else if (param == "boundary" && FEmbeddedBoundary.size() < kMaxNestedBoundaries) {
        // Kept for the whole message, so that lines of later parts are recognised too. Past the
        // limit a boundary is not stored and its lines count as content.
        FEmbeddedBoundary.push_back("--" + LowerBytes(value));
      }
    }
  } else if (name == "content-transfer-encoding") {
    FPart.Encoding = scan.ReadValue();
  } else if (name == "content-id") {
    FPart.ContentID = StripAngleBrackets(scan.Rest());
  } else if (name == "content-disposition") {
    FPart.Disposition = scan.ReadValue();
    while (scan.Delimiter() == ';') {
      const RawByteString param = scan.ReadToken();
      if (scan.Delimiter() != '=') continue;
      scan.SkipBlanks();
      // Looks ahead for the quote because ReadToken would lower-case the name and stop at its
      // first blank.
      const bool quoted = !scan.Rest().empty() && scan.Rest()[0] == '"';
      const RawByteString value = quoted ? scan.ReadQuotedOrRest() : scan.ReadToken();
      if (param == "filename") FPart.FileName = UnfoldHeaderText(value);
    }
  } else if (name == "content-description" && FPart.FileName.empty()) {
    // Takes a file name out of the description when none is known yet: "a; filename=b.txt" is
    // split at ";" and gives "b.txt". A later Content-Disposition with a file name replaces it.
    std::string_view rest = scan.Rest();
    while (!rest.empty()) {
      const std::size_t semi = rest.find(';');
      const std::string_view pair = rest.substr(0, semi);
      const std::size_t eq = pair.find('=');
      if (eq != std::string_view::npos &&
          LowerBytes(TrimBytes(pair.substr(0, eq), IsSpaceOrControl)) == "filename") {
        THeaderScanner value(pair.substr(eq + 1));
        FPart.FileName = UnfoldHeaderText(value.ReadQuotedOrRest());
        break;
      }
      if (semi == std::string_view::npos) break;
      rest.remove_prefix(semi + 1);
    }
  }
  TriggerPartHeaderLine();
}

void TMimeDecode::ReadPartLine()
{
  if (!FCurrentData.empty()) {
    // Boundaries are looked for in the raw line, before any transfer decoding, so they also end
    // base64 or quoted-printable parts.
    const RawByteString lower = LowerBytes(FCurrentData);
    if (lower == FHeader.Boundary) {
      FHeader.BoundaryFound = true;
      ClosePart();
      return;
    }
    // The test for an empty boundary matters: without it, a plain "--" line would count as the
    // closing boundary.
    if (!FHeader.Boundary.empty() && lower == FHeader.Boundary + "--") {
      FHeader.BoundaryFound = FHeader.EndOfMime = true;
      ClosePart();
      return;
    }
    if (IsNestedBoundary(lower, true)) {
      ClosePart();
      return;
    }
  }
  if (!FPartOpened) {
    // The part begins with its first body line, when all of its header facts are known to the
    // handlers.
    FPartOpened = FPartFirstLine = true;
    TriggerPartBegin();
  }
  DecodeByEncoding(true);
}

void TMimeDecode::ReadBodyLine()
{
  // FLineNum was set to 0 at the end of the header, so the first body line opens the part; an
  // empty body raises no begin event.
  if (FLineNum++ == 0) {
    FPartFirstLine = true;
    TriggerPartBegin();
  }
  DecodeByEncoding(false);
}

// In a part, the line break is written before each line but the first, since the break before a
// boundary belongs to the boundary: lines "a" and "b" give "a", CR LF, "b". A body outside a
// multipart gets a break after each line instead. With a transfer decoder, the decoder's output is
// used as it comes.
void TMimeDecode::DecodeByEncoding(bool inPart)
{
  FScratch.clear();
  if (FTransfer) {
    FTransfer->Add(FCurrentData, FScratch);
  } else if (inPart) {
    // The line break goes on its own: the inline-block check looks at whole lines.
    if (!FPartFirstLine) EmitDecoded("\r\n", 2);
    FScratch.assign(FCurrentData);
  } else {
    FScratch.assign(FCurrentData);
    FScratch += "\r\n";
  }
  EmitDecoded(FScratch.data(), FScratch.size());
  FPartFirstLine = false;
}

void TMimeDecode::StartTransfer(const RawByteString& encoding)
{
  const TMpEncodeMethod method = TransferEncodingMethod(AsciiToString(encoding));
  // Each part or body starts with a fresh decoder, so no state is carried over from the one
  // before. An empty FTransfer means the lines pass through undecoded.
  FTransfer.reset();
  if (method != cmNone) FTransfer.emplace(method);
}

namespace {

// The value of a yEnc parameter "key=" on a header line; the name runs to the end.
std::string_view YencParam(std::string_view line, std::string_view key, bool toEnd)
{
  // The key includes its "=". From "=ybegin line=128 size=5 name=a b.txt", "line=" gives "128" and
  // "name=" with toEnd gives "a b.txt", blanks included. A missing key gives an empty view, which
  // ToInt turns into 0.
  const std::size_t at = line.find(key);
  if (at == std::string_view::npos) return {};
  std::string_view value = line.substr(at + key.size());
  if (!toEnd) value = value.substr(0, value.find(' '));
  return value;
}

std::int64_t ToInt(std::string_view s)
{
  std::int64_t v = 0;
  for (char c : s) {
    // Stops at the first character that is not a digit, so "12x" gives 12, and also before a
    // further digit could overflow.
    if (c < '0' || c > '9' || v > (INT64_MAX - 9) / 10) break;
    v = v * 10 + (c - '0');
  }
  return v;
}

}  // namespace

// Returns true when the line belongs to an inline block, and EmitDecoded then keeps it out of the
// part's output. At most one block is open at a time; the two flags tell which kind.
bool TMimeDecode::CheckInlineBlock(std::string_view line)
{
  if (TrimBytes(line, IsSpaceOrControl).empty()) return false;
  if (!FUUProcessFlag && !FProcessFlagYBegin) {
    RawByteString name;
    if (IsUUBeginLine(line, name)) {
      // A begin line that is also a "cut here" marker is swallowed without opening a block.
      if (!IsCutHere(line)) {
        FUUProcessFlag = true;
        FUUFilename = name;
        FInlineUU = TTransferDecoder(cmUUEncode);
        TriggerInlineDecodeBegin(FUUFilename);
      }
      return true;
    }
    if (StartsWith(line, "=ybegin ")) {
      FProcessFlagYBegin = true;
      // The limit is applied before the cast, so a huge number in the text cannot overflow the
      // int.
      FSizeBlocY = static_cast<int>(std::min<std::int64_t>(ToInt(YencParam(line, "line=", false)), 1 << 16));
      FSizeFileY = ToInt(YencParam(line, "size=", false));
      FUUFilename = RawByteString(YencParam(line, "name=", true));
      TriggerInlineDecodeBegin(FUUFilename);
      return true;
    }
    return false;
  }
  const bool closes = FUUProcessFlag ? IsUUEndLine(line) : StartsWithCaseless(line, "=yend ");
  if (closes) {
    // The end event needs the name, so it is copied before the state is cleared.
    const RawByteString name = FUUFilename;
    FUUProcessFlag = FProcessFlagYBegin = false;
    FUUFilename.clear();
    TriggerInlineDecodeEnd(name);
    return true;
  }
  if (StartsWithCaseless(line, "=ypart ")) return true;
  // Without a handler or the InlineDecodeLine switch, data lines are dropped undecoded but still
  // count as part of the block.
  if (!OnInlineDecodeLine && !InlineDecodeLine) return true;
  RawByteString decoded;
  if (FUUProcessFlag) {
    FInlineUU.Add(line, decoded);
  } else {
    // Without a line length the input size is the limit, which cannot cut anything because
    // decoding does not lengthen a line.
    const std::size_t limit = FSizeBlocY > 0 ? static_cast<std::size_t>(FSizeBlocY) : line.size();
    for (std::size_t i = 0; i < line.size() && decoded.size() < limit; ++i) {
      if (line[i] == '=' && i + 1 < line.size()) {
        // yEnc adds 42 to each byte, and another 64 to one written after "=", hence 106: "=}"
        // gives 125 - 106 = 19. A plain "k" gives 107 - 42 = 65, "A". The arithmetic wraps modulo
        // 256.
        decoded.push_back(static_cast<char>(static_cast<unsigned char>(line[++i]) - 106));
      } else {
        decoded.push_back(static_cast<char>(static_cast<unsigned char>(line[i]) - 42));
      }
    }
  }
  TriggerInlineDecodeLine(decoded.data(), decoded.size());
  return true;
}

void TMimeDecode::EmitDecoded(const char* data, std::size_t count)
{
  // Inline blocks are looked for only while the part has no content type. An empty line skips the
  // check and still raises the line event, but writes nothing.
  if (count > 0 && FPart.ContentType.empty() && CheckInlineBlock(std::string_view(data, count))) return;
  TriggerPartLine(data, count);
  if (DestStream && count > 0) DestStream->WriteBuffer(data, count);
}

void TMimeDecode::FinishMessage()
{
  // A body outside a multipart has no boundary to close it, so its end is raised here; in a
  // multipart this is needed only for a part still open at the end of the stream.
  if (FPartOpened || FHeader.Boundary.empty() || !FHeader.BoundaryFound) TriggerPartEnd();
  FPartOpened = false;
  TriggerMessageEnd();
}

// ---------------------------------------------------------------------------
// TMimeDecodeW

void TMimeDecodeW::TriggerPartBegin()
{
  // The facts are copied before the base class raises OnPartBegin, so handlers already see them.
  // IsMultipart keeps out the preamble, which also has number 0. A content type set here also
  // turns off the inline-block search in EmitDecoded.
  if (FPart.PartNumber == 0 && !FHeader.IsMultipart) {
    FPart.Charset = FHeader.CharSet;
    FPart.CodePage = FHeader.CodePage;
    FPart.ContentType = FHeader.ContentType;
    FPart.Encoding = FHeader.Encoding;
    FPart.Format = FHeader.Format;
    FPart.Disposition = FHeader.Disposition;
    FPart.Name = FHeader.HeaderName;
    FPart.FileName = FHeader.FileName;
    FPart.IsTextpart = FPart.ContentType.empty() || StartsWith(FPart.ContentType, "text");
  }
  TMimeDecode::TriggerPartBegin();
}

// ---------------------------------------------------------------------------
// TMimeDecodeEx

TMimeDecodeEx::TMimeDecodeEx()
{
  // Capturing this is valid because the decoder member cannot be copied or moved, and so neither
  // can this object. Replacing these handlers through DecodeW() would stop the collecting.
  FDecodeW.OnHeaderLine = [this] { FHeaderLines.emplace_back(FDecodeW.CurrentLine()); };
  FDecodeW.OnPartBegin = [this] { PartBegin(); };
  FDecodeW.OnPartEnd = [this] { PartEnd(); };
}

void TMimeDecodeEx::Reset()
{
  FTotParts = FDecParts = FTotHeaders = 0;
  FHeaderCharset.clear();
  FHeaderLines.clear();
  FPartInfos.clear();
  FWideHeaders.clear();
  // DestStream may point at a stream that the clearing of FPartInfos has just destroyed.
  FDecodeW.DestStream = nullptr;
}

void TMimeDecodeEx::Resize(std::size_t count)
{
  const std::size_t old = FPartInfos.size();
  FPartInfos.resize(count);
  // Only new entries need a stream. The streams are on the heap, so DestStream stays valid when
  // the vector moves its entries.
  for (std::size_t i = old; i < count; ++i) FPartInfos[i].PartStream = std::make_unique<TMemoryStream>();
}

void TMimeDecodeEx::Initialise()
{
  Reset();
  Resize(4);
}

void TMimeDecodeEx::Finalise()
{
  FTotHeaders = static_cast<int>(FHeaderLines.size());
  FWideHeaders.clear();
  for (const RawByteString& line : FHeaderLines) {
    RawByteString charset;
    FWideHeaders.push_back(DecodeHeaderWordsEx(UnfoldHeaderText(line), &charset));
    // Keeps the charset from the first header line that has an encoded word, and from the last
    // such word on that line.
    if (FHeaderCharset.empty()) FHeaderCharset = charset;
  }
}

void TMimeDecodeEx::DecodeStreamEx(TStream& stream)
{
  Initialise();
  FDecodeW.DecodeStream(stream);
  Finalise();
}

void TMimeDecodeEx::DecodeFileEx(const String& fileName)
{
  Initialise();
  FDecodeW.DecodeFile(fileName);
  Finalise();
}

void TMimeDecodeEx::PartBegin()
{
  const auto index = static_cast<std::size_t>(FDecParts);
  if (index >= FPartInfos.size()) {
    if (FDecParts >= MaxParts) {
      FDecodeW.DestStream = nullptr;
      return;
    }
    // Doubles the room, so index 4 grows the list from 4 to 8 entries; index + 1 covers an index
    // of 0.
    Resize(std::max<std::size_t>(index * 2, index + 1));
  }
  TMemoryStream& stream = *FPartInfos[index].PartStream;
  // The slot may still hold the bytes of a part that PartEnd skipped without moving on.
  stream.Clear();
  FDecodeW.DestStream = &stream;
}

void TMimeDecodeEx::PartEnd()
{
  const auto index = static_cast<std::size_t>(FDecParts);
  // Parts beyond the limit are counted in FTotParts but not kept.
  if (FDecParts >= MaxParts || index >= FPartInfos.size()) {
    ++FTotParts;
    return;
  }
  const TMimeHeaderFacts& header = FDecodeW.Header();
  const TMimePartFacts& part = FDecodeW.Part();
  TPartInfo& info = FPartInfos[index];
  // Rewinds the stream so that a reader starts at the first byte of the part.
  info.PartStream->SetPosition(0);
  info.PSize = info.PartStream->Size();
  // Number 0 is the top level, whose facts are in the message header rather than in the part.
  if (part.PartNumber != 0) {
    info.PContentType = part.ContentType;
    info.PCharset = part.Charset;
    info.PCodePage = part.CodePage;
    info.PApplType = part.ApplicationType;
    info.PName = DecodeHeaderWords(part.Name);
    info.PEncoding = part.Encoding;
    info.PDisposition = part.Disposition;
    info.PFileName = DecodeHeaderWords(part.FileName);
  } else {
    if (SkipBlankParts && StartsWith(header.ContentType, "multipart")) return;
    info.PContentType = header.ContentType;
    info.PCharset = header.CharSet;
    info.PCodePage = header.CodePage;
    info.PApplType = part.ApplicationType;
    info.PName = DecodeHeaderWords(header.HeaderName);
    info.PEncoding = header.Encoding;
    info.PDisposition = header.Disposition;
    info.PFileName = DecodeHeaderWords(header.FileName);
  }
  info.PContentId = part.ContentID;
  info.PIsTextpart = part.IsTextpart;
  // Returning before the counters go up leaves the slot to the next part and keeps the skipped one
  // out of both totals.
  if (SkipBlankParts && (info.PContentType.empty() || info.PSize == 0)) return;
  ++FDecParts;
  ++FTotParts;
}

}  // namespace qvx
