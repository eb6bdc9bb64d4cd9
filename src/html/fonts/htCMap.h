#pragma once
// A character map: sorted code ranges that map character codes to another
// numbering (Unicode values, CIDs or glyph indexes), optionally to a glyph name
// or a replacement text. Decoding PDF text strings through a ToUnicode map is
// its main use; the cmap table, the PDF encodings and the predefined CMaps build
// such maps.
#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "Common/xTypes.h"

namespace html {

using qvx::String;
using qvx::StringView;

// One range: codes CStart..CEnd map to CBase onwards, or each to Ligature when set.
struct THtCMapRec {
  THtCMapRec() = default;
  THtCMapRec(std::uint32_t AStart, std::uint32_t AEnd, std::uint32_t ABase, String ALigature = {}, String AName = {})
      : CStart(AStart), CEnd(AEnd), CBase(ABase), Name(std::move(AName)), Ligature(std::move(ALigature))
  {
  }

  std::uint32_t CStart = 0;
  std::uint32_t CEnd = 0;
  std::uint32_t CBase = 0;
  String Name;      // glyph name, may be empty
  String Ligature;  // replacement text; empty when the range maps by number
};

using THtCMAPRecs = std::vector<THtCMapRec>;

// Code-space ranges a map keeps at most (real CMaps have a handful).
inline constexpr std::size_t kCMapMaxCodeSpaces = 64;

// A code-space range of a CMap: codes of Bytes bytes whose every byte lies
// between the bytes of Low and High at its place.
struct THtCodeSpaceRange {
  std::uint32_t Low = 0;
  std::uint32_t High = 0;
  std::uint8_t Bytes = 1;
};

class THtCMap {
public:
  void AddRec(std::uint32_t AStartChar, std::uint32_t AEndChar, std::uint32_t ACIDBase, String ALigature = {},
              String AName = {});
  // Inserts before the first range whose CEnd >= AStartChar (the ranges must be
  // sorted); the quick table stays as the last Sort left it.
  THtCMapRec& InsertRec(std::uint32_t AStartChar, std::uint32_t AEndChar, std::uint32_t ACIDBase, String ALigature = {},
                        String AName = {});
  // Sorts by CStart and rebuilds the quick table of the first 256 codes.
  void Sort();
  // The range holding C; the ranges must be sorted and must not overlap.
  const THtCMapRec* Find(std::uint32_t C) const;
  std::uint32_t Decode(std::uint32_t c) const;
  // Big-endian two-byte codes (a final odd byte is a code of its own).
  String DecodeBytes(std::span<const std::uint8_t> bytes) const;
  String DecodeANSIBytes(std::span<const std::uint8_t> bytes) const;
  // Copies the ranges starting at or below LastChar (0: 0xFFFF) and IsIdentity.
  void Assign(const THtCMap& ASource, std::uint32_t LastChar);
  void Clear();

  int Count() const { return static_cast<int>(FList.size()); }
  std::uint32_t CIDCount() const;
  std::uint32_t BaseMin() const;
  bool HasSupplementaryPlane() const;
  bool FindLigature(StringView Liga, int& Index) const;
  bool FindName(StringView Name, int& Index) const;
  // False when two codes up to LastChar (0: 0xFFFF) map to one value other than
  // space, tilde or bullet.
  bool Unambiguous(std::uint32_t LastChar) const;
  // False when two codes with one value carry different non-empty names.
  bool UnambiguousNames() const;

  const THtCMAPRecs& List() const { return FList; }

  // The length of the code that starts Bytes (0 when empty): the shortest
  // code-space range holding it; a code in none takes the length of the
  // shortest range its first byte fits (else of the shortest range). Without
  // ranges every code is CodeSpaceBytes long. Never more than Bytes holds.
  std::size_t CodeLength(std::span<const std::uint8_t> Bytes) const;

  bool IsIdentity = false;
  std::int32_t CIDShift = 0;
  std::int32_t CodeSpaceBytes = 1;
  // Mixed-width maps (Shift-JIS, EUC) need these to split a string into codes.
  std::vector<THtCodeSpaceRange> CodeSpaces;

private:
  template <class ReadCode>
  String DecodeCodes(std::size_t count, ReadCode code) const;

  THtCMAPRecs FList;
  std::array<std::int32_t, 256> FMap{};
  std::uint32_t FMapLow = 0;
  std::uint32_t FMapHi = 0;
};

}  // namespace html
