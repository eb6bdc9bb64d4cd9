#include "imaging/ieLZW.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "imaging/ieKitHelpers.h"

namespace imaging {
namespace {

constexpr int kClear = 256, kEnd = 257, kFirstFree = 258;
constexpr int kMinWidth = 9, kMaxWidth = 12;
constexpr int kTableSize = 4097;  // codes 0 to 4096
constexpr int kEncoderLimit = 4094;  // the encoder clears before assigning this code
constexpr int kHashSize = 5003, kHashShift = 4;
constexpr std::size_t kChunk = 254;

struct TDecoder {
  struct TEntry {
    std::uint16_t Prefix = 0, Length = 1;
    std::uint8_t Suffix = 0, First = 0;
  };
  const std::uint8_t* Data = nullptr;
  std::size_t Size = 0;
  bool Reverse = false;
  std::uint64_t BitPos = 0;
  std::vector<std::uint8_t> Out;
  std::size_t Held = 0;      // decoded bytes in Out
  std::size_t Returned = 0;  // of which the last call handed out
  int Previous = -1;
  int Width = kMinWidth, NextFree = kFirstFree;
  bool Broken = false;
  std::array<TEntry, kTableSize> Table;

  TDecoder()
  {
    for (int i = 0; i < 256; ++i)
      Table[static_cast<std::size_t>(i)] = {0, 1, static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i)};
  }

  void ClearTable()
  {
    NextFree = kFirstFree;
    Width = kMinWidth;
  }

  // False when the strip holds no further whole code.
  bool ReadCode(int& Code)
  {
    if (BitPos + static_cast<std::uint64_t>(Width) > static_cast<std::uint64_t>(Size) * 8) return false;
    const std::size_t at = static_cast<std::size_t>(BitPos / 8);
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      std::uint8_t b = at + k < Size ? Data[at + k] : 0;
      v = v << 8 | (Reverse ? ReversedBits(b) : b);
    }
    Code = static_cast<int>(((v << (BitPos % 8)) & 0xFFFFFF) >> (24 - Width));
    BitPos += static_cast<std::uint64_t>(Width);
    return true;
  }

  void Emit(int Code)
  {
    const std::size_t length = Table[static_cast<std::size_t>(Code)].Length;
    if (Out.size() < Held + length) Out.resize(Held + length);
    for (std::size_t i = length; i-- > 0;) {
      const TEntry& e = Table[static_cast<std::size_t>(Code)];
      Out[Held + i] = e.Suffix;
      Code = e.Prefix;
    }
    Held += length;
  }

  // The entry (previous string, Byte); false once the table overflows.
  bool AddEntry(std::uint8_t Byte)
  {
    const TEntry& prev = Table[static_cast<std::size_t>(Previous)];
    Table[static_cast<std::size_t>(NextFree)] = {static_cast<std::uint16_t>(Previous),
                                                 static_cast<std::uint16_t>(prev.Length + 1), Byte, prev.First};
    ++NextFree;
    if (NextFree == 511) Width = 10;
    else if (NextFree == 1023) Width = 11;
    else if (NextFree == 2047) Width = 12;
    return NextFree < kTableSize;
  }

  // Decodes until LineSize bytes are held, the data end or an end code.
  // False when the table broke.
  bool Fill(std::size_t LineSize)
  {
    int code = 0;
    while (Held < LineSize && ReadCode(code)) {
      if (code == kEnd) return true;
      if (code == kClear) {
        ClearTable();
        if (!ReadCode(code) || code == kEnd) return true;
        if (code >= kFirstFree) return false;
        Emit(code);
        Previous = code;
        continue;
      }
      if (Previous < 0) {
        if (code > kEnd) return true;  // a strip that starts with a table code
        Previous = code;
      }
      if (code < 256) {
        Emit(code);
        if (!AddEntry(static_cast<std::uint8_t>(code))) return false;
      } else if (code < NextFree) {
        Emit(code);
        if (!AddEntry(Table[static_cast<std::size_t>(code)].First)) return false;
      } else if (code == NextFree) {
        if (!AddEntry(Table[static_cast<std::size_t>(Previous)].First)) return false;
        Emit(code);
      } else {
        return true;  // beyond the table: this call ends with what it has
      }
      Previous = code;
    }
    return true;
  }

  const std::uint8_t* NextLine(std::size_t LineSize)
  {
    // The bytes decoded beyond the last line move to the front.
    std::copy(Out.begin() + static_cast<std::ptrdiff_t>(Returned), Out.begin() + static_cast<std::ptrdiff_t>(Held),
              Out.begin());
    Held -= Returned;
    Returned = 0;
    if (Broken || !Fill(LineSize)) {
      Broken = true;
      return nullptr;
    }
    if (Out.size() < LineSize) Out.resize(LineSize);
    std::fill(Out.begin() + static_cast<std::ptrdiff_t>(std::min(Held, LineSize)),
              Out.begin() + static_cast<std::ptrdiff_t>(LineSize), 0);
    Returned = std::min(Held, LineSize);
    return Out.data();
  }
};

class TEncoder {
public:
  explicit TEncoder(qvx::TStream& Stream) : fStream(Stream) { ClearHash(); }

  void Code(const std::uint8_t* Data, int Length)
  {
    for (int i = 0; i < Length; ++i) {
      const int c = Data[i];
      if (fPrefix < 0) {  // the strip's first byte
        Put(kClear);
        fPrefix = c;
        continue;
      }
      const std::int32_t key = (c << 12) + fPrefix;
      int slot = (c << kHashShift) ^ fPrefix;
      if (Find(key, slot)) {
        fPrefix = fHash[static_cast<std::size_t>(slot)].Code;
        continue;
      }
      Put(fPrefix);
      fHash[static_cast<std::size_t>(slot)] = {key, static_cast<std::uint16_t>(fNextFree)};
      ++fNextFree;
      Grow();
      fPrefix = c;
    }
  }

  void Finish()
  {
    if (fPrefix >= 0) {
      Put(fPrefix);
      // The decoder adds an entry for this code and may widen before the end code.
      ++fNextFree;
      Grow();
    }
    Put(kEnd);
    if (fBits > 0) Byte(static_cast<std::uint8_t>(fAcc << (8 - fBits)));
    Flush();
  }

private:
  struct TSlot {
    std::int32_t Key = -1;
    std::uint16_t Code = 0;
  };

  void ClearHash() { fHash.fill(TSlot{}); }

  // Open addressing by the classic secondary probe; Slot ends on the key or a free slot.
  bool Find(std::int32_t Key, int& Slot) const
  {
    if (fHash[static_cast<std::size_t>(Slot)].Key == Key) return true;
    const int step = Slot == 0 ? 1 : kHashSize - Slot;
    while (fHash[static_cast<std::size_t>(Slot)].Key >= 0) {
      Slot -= step;
      if (Slot < 0) Slot += kHashSize;
      if (fHash[static_cast<std::size_t>(Slot)].Key == Key) return true;
    }
    return false;
  }

  // After a code is assigned: a full table is cleared, else the width may grow.
  void Grow()
  {
    if (fNextFree == kEncoderLimit) {
      ClearHash();
      Put(kClear);
      fNextFree = kFirstFree;
      fWidth = kMinWidth;
    } else if (fNextFree > (1 << fWidth) - 1 && fWidth < kMaxWidth) {
      ++fWidth;
    }
  }

  void Put(int Code)
  {
    fAcc = fAcc << fWidth | static_cast<std::uint32_t>(Code);
    fBits += fWidth;
    for (; fBits >= 8; fBits -= 8)
      Byte(static_cast<std::uint8_t>(fAcc >> (fBits - 8)));
  }

  void Byte(std::uint8_t b)
  {
    fBuffer[fCount++] = b;
    if (fCount == kChunk) Flush();
  }

  void Flush()
  {
    if (fCount > 0) fStream.WriteBuffer(fBuffer.data(), fCount);
    fCount = 0;
  }

  qvx::TStream& fStream;
  std::array<TSlot, kHashSize> fHash;
  std::array<std::uint8_t, kChunk> fBuffer{};
  std::size_t fCount = 0;
  std::uint32_t fAcc = 0;
  int fBits = 0;
  int fWidth = kMinWidth, fNextFree = kFirstFree, fPrefix = -1;
};

}  // namespace

const std::uint8_t* TIFFLZWDecompress(const std::uint8_t* CompBuf, std::size_t CompSize, int LineSize, void*& Id,
                                      int FillOrder)
{
  if (!CompBuf) {
    delete static_cast<TDecoder*>(Id);
    Id = nullptr;
    return nullptr;
  }
  if (!Id) {
    auto state = std::make_unique<TDecoder>();
    state->Data = CompBuf;
    state->Size = CompSize;
    state->Reverse = FillOrder == 2;
    Id = state.release();
  }
  return static_cast<TDecoder*>(Id)->NextLine(static_cast<std::size_t>(std::max(LineSize, 0)));
}

void TIFFLZWCompress(const std::uint8_t* InData, int InputLen, qvx::TStream& OutStream, void*& Id)
{
  if (!Id) Id = new TEncoder(OutStream);
  auto* encoder = static_cast<TEncoder*>(Id);
  if (InData) {
    encoder->Code(InData, InputLen);
    return;
  }
  encoder->Finish();
  delete encoder;
  Id = nullptr;
}

}  // namespace imaging
