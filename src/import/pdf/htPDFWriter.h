#pragma once
// THtPDFWriter: the token writer of the engine's own PDF output. Page content,
// objects, the cross-reference table and ToUnicode CMaps all go through it.
// Every operation appends to the stream and answers the writer, so calls
// chain; numbers and operators carry their own separating blank, strings do not.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "Common/xTypes.h"

namespace qvx {
class TStream;
}

namespace html {

using qvx::String;
using qvx::StringView;

struct TPDFXRefEntry {
  std::int32_t Number = 0;
  std::int32_t Generation = 0;
  std::int64_t Offset = 0;
};

class THtPDFWriter {
public:
  // The stream stays the caller's.
  explicit THtPDFWriter(qvx::TStream& Stream) : FStream(Stream) {}
  THtPDFWriter(const THtPDFWriter&) = delete;
  THtPDFWriter& operator=(const THtPDFWriter&) = delete;

  // Values outside the 32-bit range write the nearest bound.
  THtPDFWriter& Int(std::int64_t Value);
  THtPDFWriter& PaddedInt(std::int64_t Value, int Digits);
  // At most five decimals, truncated; NaN writes 0, other values beyond the
  // 32-bit range the nearest bound.
  THtPDFWriter& Float(double Value);
  // The text's low bytes as they are: operators, keys and raw text.
  THtPDFWriter& Name(StringView Text);
  THtPDFWriter& Name(std::string_view Bytes) { return Append(Bytes); }
  THtPDFWriter& Bool(bool Value);
  // Red, green and blue of an ARGB colour as fractions of 255.
  THtPDFWriter& Color(std::uint32_t ARGB);
  THtPDFWriter& Moveto(double X, double Y);
  THtPDFWriter& Lineto(double X, double Y);
  THtPDFWriter& Curveto(double X1, double Y1, double X2, double Y2, double X3, double Y3);
  // A closed path of four Bézier curves through the box's edge midpoints.
  THtPDFWriter& Ellipse(double X, double Y, double Width, double Height);
  // "(…)" with line ends and the three special bytes escaped; text keeps its low bytes.
  THtPDFWriter& LiteralString(StringView Text);
  THtPDFWriter& LiteralString(std::string_view Bytes);
  THtPDFWriter& HexString(std::span<const std::uint16_t> Values);
  THtPDFWriter& HexString(StringView Text);
  THtPDFWriter& HexString(std::string_view Bytes);

  // Enters or updates an object's cross-reference entry.
  THtPDFWriter& AddXRef(std::int32_t Number, std::int32_t Generation, std::int64_t Offset);
  // "%PDF-1.4", a binary comment: 16 bytes.
  THtPDFWriter& WriteHeader();
  // The table in runs of consecutive numbers, the trailer, startxref, "%%EOF".
  THtPDFWriter& WriteTrailer(std::int32_t CatalogNumber);

  std::int64_t Position() const;
  const std::vector<TPDFXRefEntry>& XRef() const { return FXRef; }

private:
  THtPDFWriter& Append(std::string_view Bytes);

  qvx::TStream& FStream;
  std::vector<TPDFXRefEntry> FXRef;  // sorted by number, no duplicates
};

// A name object's bytes after "/": UTF-8, with "#", the delimiters and bytes
// outside "!"…"~" written as "#" and two hex digits.
std::string PDFEscapedName(StringView Text);

}  // namespace html
