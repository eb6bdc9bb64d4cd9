#pragma once
// Little-endian reading over one Windows metafile record (or a part of one).
// A read past the end gives 0 and leaves the position at the end, so a record
// cut short reads as zeros and never reaches the bytes after it.
#include <cstdint>
#include <string_view>

namespace html {

class TMetaReader {
public:
  TMetaReader() = default;
  explicit TMetaReader(std::string_view Data) : FData(Data) {}

  std::string_view Data() const { return FData; }
  std::size_t Size() const { return FData.size(); }
  std::size_t Position() const { return FPos; }
  std::size_t Left() const { return FData.size() - FPos; }
  bool AtEnd() const { return FPos >= FData.size(); }
  void SetPosition(std::uint64_t Pos) { FPos = Pos < FData.size() ? static_cast<std::size_t>(Pos) : FData.size(); }
  void Skip(std::uint64_t Count) { SetPosition(FPos + (Count < Left() ? Count : Left())); }

  std::uint8_t U8();
  std::uint16_t U16();
  std::int16_t I16() { return static_cast<std::int16_t>(U16()); }
  std::uint32_t U32();
  std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
  // A float that is not finite reads as 0.
  float F32();
  // Count bytes, fewer when the data ends.
  std::string_view Bytes(std::uint64_t Count);
  // Count bytes from Offset, without moving; cut to the data.
  std::string_view At(std::uint64_t Offset, std::uint64_t Count) const;

private:
  std::string_view FData;
  std::size_t FPos = 0;
};

}  // namespace html
