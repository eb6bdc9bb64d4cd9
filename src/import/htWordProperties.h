#pragma once
// Property lists of binary Word documents: the modifiers (sprms) that the
// formatting pages, the style sheet and the section table attach to text, read
// from the bytes of a stream with every size checked against those bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Common/xTypes.h"

namespace html {

using qvx::RawByteString;

// Little-endian values at an offset of a byte buffer; bytes past its end read as 0.
std::uint8_t WordByte(const RawByteString& Bytes, std::size_t Offset);
std::uint16_t WordLE16(const RawByteString& Bytes, std::size_t Offset);
std::uint32_t WordLE32(const RawByteString& Bytes, std::size_t Offset);
// Count bytes from Offset, cut to the bytes present.
RawByteString WordSlice(const RawByteString& Bytes, std::size_t Offset, std::size_t Count);

// One modifier: Op is the 16-bit code (bits 10..12 the kind, 13..15 the operand
// size class); in Word 6/95 lists it is the one-byte number. Data is the operand
// without its size prefix, cut to the bytes the file holds.
struct TWordProperty {
  std::uint16_t Op = 0;
  RawByteString Data;
};

struct TWordPropertyList {
  std::int32_t Istd = 0;             // the style index when the list came with one
  std::vector<TWordProperty> Props;  // file order; lookups take the last
};

// Word 97 and later: modifiers from Position (advanced) until Count bytes are
// used or fewer than 3 remain; with WithIstd the first 2 bytes are the style index.
void ReadProperties(TWordPropertyList& List, const RawByteString& Bytes, std::size_t& Position, bool WithIstd,
                    std::size_t Count);
// Word 6/95: one-byte codes with the operand sizes of that format.
void ReadProperties6(TWordPropertyList& List, const RawByteString& Bytes, std::size_t& Position, bool WithIstd,
                     std::size_t Count);
// A 16-bit size at Offset, then that many bytes of modifiers; the list is cleared first.
void ReadPropertiesAt(TWordPropertyList& List, std::size_t Offset, const RawByteString& Bytes);

// The last property with the code, or null.
const TWordProperty* FindProperty(const TWordPropertyList& List, std::uint16_t Code);
// Present with first operand byte 1.
bool PropertyFlag(const TWordPropertyList& List, std::uint16_t Code);
std::uint16_t PropertyWord(const TWordPropertyList& List, std::uint16_t Code, std::uint16_t Default);

// The first operand bytes; missing bytes read as 0.
std::uint8_t OperandByte(const TWordProperty& Prop, std::size_t Offset = 0);
std::uint16_t OperandWord(const TWordProperty& Prop, std::size_t Offset = 0);
std::int16_t OperandInt16(const TWordProperty& Prop, std::size_t Offset = 0);
std::uint32_t OperandDWord(const TWordProperty& Prop, std::size_t Offset = 0);

// A toggle property is on with operand 1 or 0x81.
bool IsToggleOn(const TWordProperty& Prop);
// 1 when fInTable (0x2416) is set, then 0x6649 sets and 0x664A adds, in list order.
int TableDepth(const TWordPropertyList& List);
// Other's properties in front of the list's own.
void PrependProperties(TWordPropertyList& List, const TWordPropertyList& Other);

// The property kind (sgc) of a Word 97 code: 1 paragraph, 2 character, 3 picture,
// 4 section, 5 table.
inline int PropertyKind(std::uint16_t Code)
{
  return (Code >> 10) & 7;
}

}  // namespace html
