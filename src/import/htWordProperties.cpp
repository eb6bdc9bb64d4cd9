#include "import/htWordProperties.h"

#include <algorithm>
#include <array>
#include <climits>

namespace html {

std::uint8_t WordByte(const RawByteString& Bytes, std::size_t Offset)
{
  return Offset < Bytes.size() ? static_cast<std::uint8_t>(Bytes[Offset]) : 0;
}

std::uint16_t WordLE16(const RawByteString& Bytes, std::size_t Offset)
{
  return static_cast<std::uint16_t>(WordByte(Bytes, Offset) | (WordByte(Bytes, Offset + 1) << 8));
}

std::uint32_t WordLE32(const RawByteString& Bytes, std::size_t Offset)
{
  return WordLE16(Bytes, Offset) | (static_cast<std::uint32_t>(WordLE16(Bytes, Offset + 2)) << 16);
}

RawByteString WordSlice(const RawByteString& Bytes, std::size_t Offset, std::size_t Count)
{
  if (Offset >= Bytes.size()) return {};
  return Bytes.substr(Offset, std::min(Count, Bytes.size() - Offset));
}

namespace {

// The end of the bytes a reading of Count bytes from Position may use.
std::size_t ReadLimit(const RawByteString& Bytes, std::size_t Position, std::size_t Count)
{
  if (Position >= Bytes.size()) return Position;
  return Position + std::min(Count, Bytes.size() - Position);
}

void ReadIstd(TWordPropertyList& List, const RawByteString& Bytes, std::size_t& Position, bool WithIstd)
{
  if (!WithIstd) return;
  List.Istd = WordLE16(Bytes, Position);
  Position += 2;
}

void AddProperty(TWordPropertyList& List, std::uint16_t Code, const RawByteString& Bytes, std::size_t Start,
                 std::size_t Size)
{
  List.Props.push_back({Code, WordSlice(Bytes, Start, Size)});
}

// The operand of a variable-size Word 97 code at Position (its size prefix
// included): where the operand starts and how long it is. Every byte the
// size depends on is read through the checked readers.
void VariableOperand(std::uint16_t Code, const RawByteString& Bytes, std::size_t Position, std::size_t& Start,
                     std::size_t& Size)
{
  const std::uint8_t first = WordByte(Bytes, Position);
  if (Code == 0xD608) {
    // A 16-bit size that counts itself as one.
    const std::size_t cb = first + 256u * WordByte(Bytes, Position + 1);
    Start = Position + 2;
    Size = cb > 0 ? cb - 1 : 0;
    return;
  }
  Start = Position + 1;
  Size = first;
  if (Code == 0xC615 && first == 255) {
    // Tab changes too large for a size byte: deleted stops (position and
    // close range, 4 bytes each) after their count, then added stops
    // (position and descriptor, 3 bytes each) after theirs.
    const std::size_t deleted = WordByte(Bytes, Start);
    const std::size_t added = WordByte(Bytes, Start + 1 + 4 * deleted);
    Size = 2 + 4 * deleted + 3 * added;
  }
}

std::size_t FixedOperandSize(std::uint16_t Code)
{
  switch (Code >> 13) {
    case 0:
    case 1:
      return 1;
    case 3:
      return 4;
    case 7:
      return 3;
    default:
      return 2;  // 2, 4 and 5
  }
}

// Operand sizes of the Word 6/95 codes: 0 marks a size byte before the operand.
constexpr std::array<std::uint8_t, 256> MakeWord6Sizes()
{
  std::array<std::uint8_t, 256> sizes{};
  for (auto& s : sizes) s = 2;
  for (int c : {3, 12, 15, 23, 68, 74, 81, 82, 103, 105, 106, 108, 120, 133, 188}) sizes[c] = 0;
  for (int c = 4; c <= 11; ++c) sizes[c] = 1;
  for (int c : {13,  14,  24,  25,  29,  37,  44,  50,  51,  65,  66,  67,  71,  75,  94,  98,  99,  100, 101, 102, 104,
                117, 118, 119, 131, 132, 138, 139, 142, 143, 146, 147, 150, 151, 152, 153, 158, 159, 162, 185, 186})
    sizes[c] = 1;
  for (int c = 85; c <= 92; ++c) sizes[c] = 1;
  for (int c : {20, 70, 192, 196, 200}) sizes[c] = 4;
  for (int c : {73, 95, 136, 137}) sizes[c] = 3;
  sizes[187] = 12;
  for (int c : {193, 199}) sizes[c] = 5;
  return sizes;
}

constexpr std::array<std::uint8_t, 256> kWord6Sizes = MakeWord6Sizes();

}  // namespace

void ReadProperties(TWordPropertyList& List, const RawByteString& Bytes, std::size_t& Position, bool WithIstd,
                    std::size_t Count)
{
  const std::size_t limit = ReadLimit(Bytes, Position, Count);
  ReadIstd(List, Bytes, Position, WithIstd);
  while (Position < limit && limit - Position >= 3) {
    const std::uint16_t code = WordLE16(Bytes, Position);
    Position += 2;
    std::size_t start = Position;
    std::size_t size = 0;
    if ((code >> 13) == 6)
      VariableOperand(code, Bytes, Position, start, size);
    else
      size = FixedOperandSize(code);
    AddProperty(List, code, Bytes, start, std::min(size, limit > start ? limit - start : 0));
    Position = start + size;
  }
}

void ReadProperties6(TWordPropertyList& List, const RawByteString& Bytes, std::size_t& Position, bool WithIstd,
                     std::size_t Count)
{
  const std::size_t limit = ReadLimit(Bytes, Position, Count);
  ReadIstd(List, Bytes, Position, WithIstd);
  while (Position < limit && limit - Position >= 2) {
    const std::uint8_t code = WordByte(Bytes, Position++);
    std::size_t start = Position;
    std::size_t size = kWord6Sizes[code];
    if (size == 0) {
      size = WordByte(Bytes, Position);
      start = Position + 1;
    }
    AddProperty(List, code, Bytes, start, std::min(size, limit > start ? limit - start : 0));
    Position = start + size;
  }
}

void ReadPropertiesAt(TWordPropertyList& List, std::size_t Offset, const RawByteString& Bytes)
{
  List.Props.clear();
  std::size_t position = Offset + 2;
  ReadProperties(List, Bytes, position, false, WordLE16(Bytes, Offset));
}

const TWordProperty* FindProperty(const TWordPropertyList& List, std::uint16_t Code)
{
  for (auto it = List.Props.rbegin(); it != List.Props.rend(); ++it)
    if (it->Op == Code) return &*it;
  return nullptr;
}

bool PropertyFlag(const TWordPropertyList& List, std::uint16_t Code)
{
  const TWordProperty* prop = FindProperty(List, Code);
  return prop && OperandByte(*prop) == 1;
}

std::uint16_t PropertyWord(const TWordPropertyList& List, std::uint16_t Code, std::uint16_t Default)
{
  const TWordProperty* prop = FindProperty(List, Code);
  return prop ? OperandWord(*prop) : Default;
}

std::uint8_t OperandByte(const TWordProperty& Prop, std::size_t Offset)
{
  return WordByte(Prop.Data, Offset);
}
std::uint16_t OperandWord(const TWordProperty& Prop, std::size_t Offset)
{
  return WordLE16(Prop.Data, Offset);
}
std::int16_t OperandInt16(const TWordProperty& Prop, std::size_t Offset)
{
  return static_cast<std::int16_t>(WordLE16(Prop.Data, Offset));
}
std::uint32_t OperandDWord(const TWordProperty& Prop, std::size_t Offset)
{
  return WordLE32(Prop.Data, Offset);
}

bool IsToggleOn(const TWordProperty& Prop)
{
  const std::uint8_t v = OperandByte(Prop);
  return v == 1 || v == 0x81;
}

int TableDepth(const TWordPropertyList& List)
{
  // Added in 64 bits and kept in range: the operands come from the file.
  std::int64_t depth = PropertyFlag(List, 0x2416) ? 1 : 0;
  for (const TWordProperty& prop : List.Props) {
    if (prop.Op == 0x6649)
      depth = static_cast<std::int32_t>(OperandDWord(prop));
    else if (prop.Op == 0x664A)
      depth = std::clamp<std::int64_t>(depth + static_cast<std::int32_t>(OperandDWord(prop)), INT32_MIN, INT32_MAX);
  }
  return static_cast<int>(depth);
}

void PrependProperties(TWordPropertyList& List, const TWordPropertyList& Other)
{
  List.Props.insert(List.Props.begin(), Other.Props.begin(), Other.Props.end());
}

}  // namespace html
