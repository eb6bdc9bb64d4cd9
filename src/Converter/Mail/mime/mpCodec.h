#pragma once
// The content transfer encodings of message bodies (RFC 2045 quoted-printable
// and base64, uuencode), between the 8-bit lines of a message and bytes.
#include <cstdint>
#include <functional>
#include <span>

#include "Common/xBase64.h"
#include "Common/xStreams.h"
#include "Converter/Mail/mime/mpMailHeader.h"

namespace qvx {

// Lines of a message as bytes, without their line breaks.
using TRawLines = std::vector<RawByteString>;
using TLineSpan = std::span<const std::string_view>;

// The Content-Transfer-Encoding value of a method; empty for uuencode, which has none.
String TransferEncodingName(TMpEncodeMethod method);

// The method of a Content-Transfer-Encoding value that needs decoding
// ("quoted-printable", "base64", "x-uuencode", "uuencode", "x-uue", in any
// case); cmNone for the identity encodings and unknown values.
TMpEncodeMethod TransferEncodingMethod(StringView name);

// A uuencode begin line: "begin", blanks, an octal mode of 3 or 4 digits,
// blanks and a name; name gets the name.
bool IsUUBeginLine(std::string_view line, RawByteString& name);
// A uuencode "end" line (blanks around allowed).
bool IsUUEndLine(std::string_view line);

// Decodes a transfer encoding line by line as the lines arrive: the one
// decoder of each encoding for every reader. Lines come without their line
// breaks; between lines the decoded data gets CR LF unless the encoding drops
// it (base64, uuencode, a quoted-printable soft break). Decoding is lenient as
// RFC 2045 asks: characters outside an alphabet are skipped and a malformed
// quoted-printable escape stays as it is, so it never fails. Uuencoded lines
// may come with their "begin" and "end" lines: those are not data, and lines
// after "end" are ignored up to the next "begin".
class TTransferDecoder {
public:
  explicit TTransferDecoder(TMpEncodeMethod method = cmNone) : FMethod(method) {}
  // Appends the bytes of the next line to out.
  void Add(std::string_view line, RawByteString& out);

private:
  void AddQuotedPrintable(std::string_view line, RawByteString& out);
  void AddUU(std::string_view line, RawByteString& out);

  TMpEncodeMethod FMethod;
  TBase64Decoder FBase64;
  bool FFirst = true;
  bool FSoftBreak = false;
  bool FUUEnded = false;
};

// Decodes lines as they were read (joined by CR LF, no line break after the
// last) into dest. Decoding is lenient as RFC 2045 asks: characters outside an
// alphabet are skipped, so it never fails. cmNone and cm8Bit copy.
void DecodeTransfer(TLineSpan lines, TMpEncodeMethod method, TStream& dest);

// Called after each batch of source bytes with the bytes done and the whole size.
using TEncodeProgress = std::function<void(std::int64_t done, std::int64_t total)>;

// Encodes the source from its start into lines of at most lineWidth characters
// (base64 and quoted-printable; uuencode lines carry 45 bytes and end with the
// empty "`" line). cmNone and cm8Bit split the bytes at CR LF, LF or CR.
void EncodeTransfer(TStream& source, TMpEncodeMethod method, int lineWidth, TRawLines& lines,
                    const TEncodeProgress& progress = {});
// The same for bytes in memory.
void EncodeTransfer(std::string_view bytes, TMpEncodeMethod method, int lineWidth, TRawLines& lines);

}  // namespace qvx
