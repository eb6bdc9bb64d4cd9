#pragma once
// The content transfer encodings of message bodies (RFC 2045 quoted-printable
// and base64, uuencode), between the 8-bit lines of a message and bytes.
#include <cstdint>
#include <functional>
#include <span>

#include "Common/xStreams.h"
#include "Converter/Mail/mime/mpMailHeader.h"

namespace qvx {

// Lines of a message as bytes, without their line breaks.
using TRawLines = std::vector<RawByteString>;
using TLineSpan = std::span<const std::string_view>;

// The Content-Transfer-Encoding value of a method; empty for uuencode, which has none.
String TransferEncodingName(TMpEncodeMethod method);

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

}  // namespace qvx
