#pragma once
// Big-endian reading over a PICT picture's bytes. A read past the end leaves
// its operand as it was and moves the position to the end, so a picture cut
// inside an opcode keeps the operands it had and then ends normally.
#include <cstdint>
#include <string_view>

namespace html {

// QuickDraw order: top, left, bottom, right.
struct TPictRect {
  std::int16_t Top = 0, Left = 0, Bottom = 0, Right = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
};

// QuickDraw order: v, h.
struct TPictPoint {
  std::int16_t V = 0, H = 0;
};

class TPictReader {
public:
  explicit TPictReader(std::string_view Data) : FData(Data) {}

  std::size_t Position() const { return FPos; }
  std::size_t Left() const { return FData.size() - FPos; }
  bool AtEnd() const { return FPos >= FData.size(); }
  const std::uint8_t* Here() const { return reinterpret_cast<const std::uint8_t*>(FData.data()) + FPos; }

  // Skips Count bytes, or to the end when fewer are left.
  void Skip(std::uint64_t Count) { FPos += static_cast<std::size_t>(Count < Left() ? Count : Left()); }
  void SetPosition(std::size_t Pos) { FPos = Pos < FData.size() ? Pos : FData.size(); }

  void Read(std::uint8_t& Value);
  void Read(std::int8_t& Value);
  void Read(std::uint16_t& Value);
  void Read(std::int16_t& Value);
  void Read(std::uint32_t& Value);
  void Read(TPictRect& Value);
  void Read(TPictPoint& Value);
  // An RGBColor (three 16-bit components) as opaque ARGB of their high bytes.
  void ReadRGBColor(std::uint32_t& Value);
  // Count bytes, fewer when the data ends.
  std::string_view ReadBytes(std::size_t Count);

private:
  // Count bytes at the position, or null (and the position at the end).
  const std::uint8_t* Take(std::size_t Count);

  std::string_view FData;
  std::size_t FPos = 0;
};

}  // namespace html
