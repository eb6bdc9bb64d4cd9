#pragma once
// The byte blocks of the recorded page format: little-endian numbers, strings,
// rectangles, matrices, fonts, text styles, brushes, pens, backgrounds and
// shadows. Recorded pages are read back from files, so the reader checks
// every count and length against the bytes it was given, refuses values its
// enumerations do not hold and numbers that are not finite, and raises
// EHtMetaStreamError instead of reading past its end.
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "Common/xException.h"
#include "Common/xTypes.h"
#include "html/base/htGraphics.h"
#include "html/canvas/htCanvas.h"

namespace html {

using qvx::RawByteString;

// "Recorded page is damaged: <what>".
QVX_DECLARE_EXCEPTION(EHtMetaStreamError, Exception);

// Sizes of the fixed blocks.
constexpr std::size_t kMetaMatrixSize = 28;
constexpr std::size_t kMetaTextStyleSize = 52;

class THtMetaWriter {
public:
  void U8(std::uint8_t v) { FData.push_back(static_cast<char>(v)); }
  void Bool(bool v) { U8(v ? 1 : 0); }
  void U16(std::uint16_t v);
  void U32(std::uint32_t v);
  void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
  void F32(float v);
  void Zeros(std::size_t count) { FData.append(count, '\0'); }
  void Bytes(std::string_view bytes);
  // i32 count of UTF-16 code units, then the units.
  void Str(StringView s);
  void Rect(const TRectF& r);
  void Matrix(const THtMatrixData& m);
  void Floats(std::span<const float> values);
  // Family as requested, height, style bits.
  void Font(const THtFont& font, THtFontStyles style);
  void TextStyle(const THtTextStyle& style);
  void Brush(const THtBrush& brush);
  void Pen(const THtPen& pen);
  void Background(const THtBackgroundFill& background);
  void Shadow(const THtShadowProps& props);

  std::size_t Size() const { return FData.size(); }
  const RawByteString& Data() const { return FData; }
  void PatchU32(std::size_t position, std::uint32_t v);

private:
  RawByteString FData;
};

// A checked cursor over the body of one record (or the head of a page).
class THtMetaReader {
public:
  explicit THtMetaReader(std::string_view data) : FData(data) {}

  std::uint8_t U8();
  bool Bool() { return U8() != 0; }
  std::uint16_t U16();
  std::uint32_t U32();
  std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
  // Refuses NaN and infinities: no drawing has them.
  float F32();
  std::string_view Bytes(std::size_t count);
  void Skip(std::size_t count) { (void)Bytes(count); }
  // A value of an enumeration with values 0 .. last.
  template <class E>
  E Enum(E last, const char* what)
  {
    const std::uint8_t v = U8();
    if (v > static_cast<std::uint8_t>(last)) Fail(what);
    return static_cast<E>(v);
  }
  // An i32 count of items of itemSize bytes that must all be present.
  std::size_t Count(std::size_t itemSize);
  String Str();
  TRectF Rect();
  THtMatrixData Matrix();
  TSingleArray Floats();
  THtTextStyle TextStyle();
  // Family, height and style of a font block.
  struct TFontBlock {
    String Family;
    float Height = 0;
    THtFontStyles Style;
  };
  TFontBlock Font();
  // Brushes and pens are made by the canvas that loads the page.
  std::unique_ptr<THtBrush> Brush(const THtCanvas& canvas);
  std::unique_ptr<THtPen> Pen(const THtCanvas& canvas);
  THtBackgroundFill Background();
  THtShadowProps Shadow();

  std::size_t Remaining() const { return FData.size() - FPos; }
  [[noreturn]] static void Fail(const char* what);

private:
  std::string_view FData;
  std::size_t FPos = 0;
};

}  // namespace html
