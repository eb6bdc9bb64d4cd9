#pragma once
// A little writer of EMF, EMF+ and WMF records for the metafile tests: each
// record is laid out as the formats define it, sizes filled in; and the
// metafile header the binary Office files' picture records put in front.
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

#include "html/base/htZip.h"

namespace html::testing {

// Little-endian bytes.
class TBin {
public:
  TBin& U8(std::uint8_t V)
  {
    FData += static_cast<char>(V);
    return *this;
  }
  TBin& U16(std::uint32_t V) { return U8(V & 0xFF).U8(V >> 8 & 0xFF); }
  TBin& U32(std::uint32_t V) { return U16(V & 0xFFFF).U16(V >> 16); }
  TBin& I32(std::int32_t V) { return U32(static_cast<std::uint32_t>(V)); }
  TBin& F32(float V)
  {
    std::uint32_t bits;
    std::memcpy(&bits, &V, 4);
    return U32(bits);
  }
  TBin& I32s(std::initializer_list<std::int32_t> Values)
  {
    for (const std::int32_t v : Values) I32(v);
    return *this;
  }
  TBin& U16s(std::initializer_list<std::int32_t> Values)
  {
    for (const std::int32_t v : Values) U16(static_cast<std::uint16_t>(v));
    return *this;
  }
  TBin& Raw(const std::string& V)
  {
    FData += V;
    return *this;
  }
  TBin& Pad(std::size_t Align)
  {
    while (FData.size() % Align != 0) U8(0);
    return *this;
  }
  const std::string& Str() const { return FData; }
  std::size_t Size() const { return FData.size(); }

private:
  std::string FData;
};

// An enhanced metafile: the header record, the records added, the end record.
class TEMFWriter {
public:
  explicit TEMFWriter(std::int32_t Left = 0, std::int32_t Top = 0, std::int32_t Right = 0, std::int32_t Bottom = 0,
                      std::uint16_t Handles = 16)
  {
    FBody.U32(1).U32(108).I32s({Left, Top, Right, Bottom}).I32s({0, 0, 0, 0}).U32(0x464D4520).U32(0x10000);
    FBody.U32(0).U32(0).U16(Handles).U16(0).U32(0).U32(0).U32(0).I32s({1024, 768, 320, 240}).U32(0).U32(0).U32(0);
    FBody.I32s({320000, 240000});
  }
  TEMFWriter& Record(std::uint32_t Type, const TBin& Payload = TBin())
  {
    TBin p = Payload;
    p.Pad(4);
    FBody.U32(Type).U32(static_cast<std::uint32_t>(8 + p.Size())).Raw(p.Str());
    ++FRecords;
    return *this;
  }
  // A comment record carrying EMF+ records.
  TEMFWriter& EmfPlus(const TBin& Records)
  {
    return Record(70, TBin().U32(static_cast<std::uint32_t>(4 + Records.Size())).U32(0x2B464D45).Raw(Records.Str()));
  }
  std::string End()
  {
    Record(14, TBin().U32(0).U32(16).U32(20));
    std::string data = FBody.Str();
    const auto set = [&](std::size_t At, std::uint32_t V) {
      for (int i = 0; i < 4; ++i) data[At + i] = static_cast<char>(V >> (8 * i) & 0xFF);
    };
    set(48, static_cast<std::uint32_t>(data.size()));
    set(52, FRecords + 1);
    return data;
  }

private:
  TBin FBody;
  std::uint32_t FRecords = 0;
};

// One EMF+ record: type, flags, then the data size and the data.
inline TBin EmfPlusRecord(std::uint16_t Type, std::uint16_t Flags, const TBin& Data)
{
  return TBin()
      .U16(Type)
      .U16(Flags)
      .U32(static_cast<std::uint32_t>(12 + Data.Size()))
      .U32(static_cast<std::uint32_t>(Data.Size()))
      .Raw(Data.Str());
}

// An old-style metafile, placeable when given a box and its units per inch.
class TWMFWriter {
public:
  TWMFWriter() = default;
  TWMFWriter(std::int16_t Left, std::int16_t Top, std::int16_t Right, std::int16_t Bottom, std::uint16_t Inch)
  {
    FPlaceable.U32(0x9AC6CDD7).U16(0).U16s({Left, Top, Right, Bottom}).U16(Inch).U32(0).U16(0);
  }
  TWMFWriter& Record(std::uint16_t Function, const TBin& Params = TBin())
  {
    TBin p = Params;
    p.Pad(2);
    FBody.U32(static_cast<std::uint32_t>(3 + p.Size() / 2)).U16(Function).Raw(p.Str());
    return *this;
  }
  std::string End(std::uint16_t Objects = 16)
  {
    Record(0);
    TBin header;
    header.U16(1).U16(9).U16(0x300).U32(static_cast<std::uint32_t>((18 + FBody.Size()) / 2)).U16(Objects).U32(0).U16(0);
    return FPlaceable.Str() + header.Str() + FBody.Str();
  }

private:
  TBin FPlaceable, FBody;
};

// A metafile picture record's body after its UID: the 34-byte header (cbSize,
// bounds 0,0,100,50, a size of 100 x 50 px in EMU, the saved size, the
// compression) and the metafile, deflated unless told not.
inline std::string MetafileBlipBody(const std::string& Data, std::uint32_t CbSize, bool Deflate = true)
{
  qvx::TBytes packed;
  if (Deflate) html::THtZIP::ZCompress(qvx::TBytes(Data.begin(), Data.end()), packed);
  const std::string saved = Deflate ? std::string(packed.begin(), packed.end()) : Data;
  return TBin().U32(CbSize).I32s({0, 0, 100, 50}).I32(952500).I32(476250).U32(std::uint32_t(saved.size()))
             .U8(Deflate ? 0 : 0xFE).U8(0xFE).Str() + saved;
}

}  // namespace html::testing
