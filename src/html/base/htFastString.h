#pragma once
// Append-only text builders of the HTML engine. The text lives in a linked list
// of fixed-size chunks: a full chunk is never grown or copied, a new one is
// linked behind it, so appends never move text. Only the final ToString copies
// every unit, once.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "Common/xStreams.h"
#include "Common/xTypes.h"

namespace html {

using qvx::RawByteString;
using qvx::String;
using qvx::StringView;
using qvx::TBytes;

// Room for the fixed-point text of any double (sign, 20 digits, point, zeros).
constexpr std::size_t kFixedPointCapacity = 40;

// Writes the fixed-point form of Value with at most Digits decimals (0 to 9) to
// Out and returns its length: the integer form when Value is within half a unit
// of the last decimal from a whole number, else the digits with a point,
// trailing zeros (and a bare trailing point) removed; Zero writes "0" before
// the point of a value below 1. Rounding is to nearest, halves to even.
std::size_t FormatFixedPoint(double Value, int Digits, bool Zero, char16_t* Out);

// The chunk list shared by the UTF-16 and the byte builder. TDerived is the
// builder itself, so that appends chain on it.
template <class TDerived, class TChar>
class TChunkedText {
public:
  using TView = std::basic_string_view<TChar>;
  using TText = std::basic_string<TChar>;

  // ADelta is the minimum chunk size in units; nothing is allocated yet.
  explicit TChunkedText(std::size_t ADelta) : FDelta(ADelta == 0 ? 1 : ADelta) {}
  ~TChunkedText() { Clear(); }
  TChunkedText(const TChunkedText&) = delete;
  TChunkedText& operator=(const TChunkedText&) = delete;

  // Frees every chunk; the builder is as created.
  void Clear();

  std::size_t TotalLength() const { return FFullLength + FTail->Fill; }

  TDerived& Add(TView s) { return Add(s.data(), static_cast<std::ptrdiff_t>(s.size())); }
  // Nothing for a count of 0 or less.
  TDerived& Add(const TChar* Src, std::ptrdiff_t L);
  TDerived& AddChar(TChar c);
  TDerived& Add2Char(TChar c1, TChar c2);
  TDerived& AddSpaces(std::ptrdiff_t SpaceCount);
  // The decimal form, two digits per step.
  TDerived& AddInt(std::int64_t Value);

  // False for an empty s and for an empty builder.
  bool StartsWith(TView s) const;
  // 0-based position of the first occurrence of s; npos when absent or s is empty.
  std::size_t PosOf(TView s) const;
  TText ToString() const { return ToStringFrom(0); }
  // The text from the 0-based StartPos to the end (empty past the end).
  TText ToStringFrom(std::size_t StartPos) const;

protected:
  struct TChunk {
    std::unique_ptr<TChar[]> Buffer;
    std::size_t Capacity = 0;
    std::size_t Fill = 0;
    std::unique_ptr<TChunk> Next;  // the rest of the chain
    TChunk* Prev = nullptr;        // the chunk before, nil for the first
  };

  // Where the next Count units go: the tail, or a new chunk of at least Count.
  TChar* Reserve(std::size_t Count);
  void Commit(std::size_t Count) { FTail->Fill += Count; }
  void NewChunk(std::size_t Count);
  void FreeChunksAfterFirst();
  TDerived& Self() { return static_cast<TDerived&>(*this); }

  TChunk FFirst;
  TChunk* FTail = &FFirst;
  std::size_t FFullLength = 0;  // units in the chunks before the tail
  std::size_t FDelta;
};

class TFastString : public TChunkedText<TFastString, char16_t> {
public:
  using TChunkedText::TChunkedText;
  using TChunkedText::Add;

  // Names the character set of the text ("utf-8", "utf-16", "windows-1252");
  // the builder itself never reads it.
  String Charset;

  String AsString() const { return ToString(); }

  // Empties the builder but keeps the first chunk's buffer for reuse.
  void ClearandLeaveSpace();
  TFastString& Add(std::int32_t Value) { return AddInt(Value); }
  // Fixed-point form with at most Digits decimals (0 to 7; other values mean 8),
  // trailing zeros dropped; Zero writes the "0" before the point of a value
  // below 1. Rounding is to nearest, halves to even.
  TFastString& Add(double Value, int Digits, bool Zero);
  // Puts s before the whole text.
  TFastString& Prepend(StringView s);
  // Appends the source's text, taking over its chunks (the source is left
  // empty) unless it is one lightly filled chunk, which is copied.
  TFastString& Grab(TFastString& ASource);
  // Removes the last ACount units (all of them when ACount is larger).
  void DeletefromEnd(std::size_t ACount);
  // Removes trailing units below 33 / trailing blanks.
  void TrimTrailingBlanks();
  void TrimTrailingSpaces();
  // The last unit, 0 when empty; read from the end of the chain.
  char16_t LastChar() const;
  // An empty s matches any non-empty builder.
  bool EndsWith(StringView s) const;
  // Copies the text to Buffer, which holds TotalLength units.
  void SavetoBuffer(char16_t* ABuffer) const;
  // Writes the text as UTF-16LE bytes without a byte-order mark.
  void SavetoStream(qvx::TStream& AStream) const;

private:
  template <class TKeep>
  void TrimTrailing(TKeep keep);
};

class TFastRawString : public TChunkedText<TFastRawString, char> {
public:
  using TChunkedText::TChunkedText;
  using TChunkedText::Add;

  RawByteString AsString() const { return ToString(); }
  // Appends s as UTF-8 (an unpaired surrogate becomes U+FFFD).
  TFastRawString& AddUTF8(StringView s);
  TBytes AsBytes() const;
};

}  // namespace html
