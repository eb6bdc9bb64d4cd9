/*
 * Reads the pixel map operand of a picture opcode and, on request, turns it into a 32-bit bitmap.
 * ReadPictPixMap takes the header, colour table and rectangles, chooses a row format from pack
 * type and depth, and checks the row count against the data left. Each row is then unpacked by
 * UnpackBits if necessary and converted by ConvertRow. Without decoding the rows are still walked,
 * so that the reader ends where the next opcode begins.
 */
#include "import/metafile/htPictPixMap.h"

#include <algorithm>
#include <cstring>

#include "imaging/ieLimits.h"

namespace html {

namespace {

constexpr std::uint32_t kOpaque = 0xFF000000u;

std::uint32_t RGB(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
  return kOpaque | static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(g) << 8 | b;
}

// A 5-bit component widened to 8 bits.
std::uint8_t Widen5(unsigned c)
{
  // Maps the full range onto the full range: 31 gives 248 + 7 = 255, 16 gives 128 + 4 = 132 and 0
  // stays 0.
  return static_cast<std::uint8_t>(c * 8 + c / 4);
}

// What the rows of one pixel map hold once unpacked.
struct TRowFormat {
  int Width = 0;
  int PixelSize = 1;
  int Components = 1;
  bool Planar = false;     // 32-bit packed: red, green and blue planes of Width bytes
  bool Triples = false;    // 24-bit pixels without their pad byte
  // Not owned: it points at the local table of ReadPictPixMap, which outlives the format.
  const std::vector<std::uint32_t>* Table = nullptr;

  // Bytes a row needs for Width pixels.
  std::size_t Needed() const
  {
    if (Planar) return static_cast<std::size_t>(Width) * static_cast<std::size_t>(Components);
    if (Triples) return static_cast<std::size_t>(Width) * 3;
    // Rounded up to whole bytes: 10 pixels of 1 bit need 17 / 8 = 2.
    return (static_cast<std::size_t>(Width) * static_cast<std::size_t>(PixelSize) + 7) / 8;
  }
};

std::uint32_t IndexedPixel(const std::uint8_t* row, int x, const TRowFormat& f)
{
  const unsigned bits = static_cast<unsigned>(f.PixelSize);
  const std::size_t bit = static_cast<std::size_t>(x) * bits;
  // The leftmost pixel sits in the highest bits. With 2 bits per pixel, x = 5 starts at bit 10:
  // byte 1, shift 8 - 2 - 2 = 4.
  const unsigned shift = 8 - bits - static_cast<unsigned>(bit % 8);
  const unsigned index = (row[bit / 8] >> shift) & ((1u << bits) - 1);
  // An index beyond the table gives opaque black.
  return index < f.Table->size() ? (*f.Table)[index] : kOpaque;
}

std::uint32_t Pixel(const std::uint8_t* row, int x, const TRowFormat& f)
{
  const std::size_t i = static_cast<std::size_t>(x);
  const std::size_t w = static_cast<std::size_t>(f.Width);
  if (f.Planar) {
    const std::size_t red = f.Components >= 4 ? w : 0;  // an alpha plane comes first
    // With Width 100 and four components, red starts at 100, green at 200 and blue at 300; the
    // alpha plane is ignored.
    return RGB(row[red + i], row[red + w + i], row[red + 2 * w + i]);
  }
  if (f.Triples) return RGB(row[3 * i], row[3 * i + 1], row[3 * i + 2]);
  switch (f.PixelSize) {
    case 16: {
      // Big-endian, five bits per colour with the top bit unused: 0x7C00 is pure red.
      const unsigned v = static_cast<unsigned>(row[2 * i] << 8 | row[2 * i + 1]);
      return RGB(Widen5(v >> 10 & 31), Widen5(v >> 5 & 31), Widen5(v & 31));
    }
    case 32:
      return RGB(row[4 * i + 1], row[4 * i + 2], row[4 * i + 3]);
    case 1:
    case 2:
    case 4:
    case 8:
      return IndexedPixel(row, x, f);
    default:
      return kOpaque;
  }
}

void ConvertRow(const std::uint8_t* row, const TRowFormat& f, std::uint8_t* out)
{
  for (int x = 0; x < f.Width; ++x) {
    const std::uint32_t c = Pixel(row, x, f);
    // Stored as blue, green, red, alpha, so out must have room for 4 * Width bytes.
    out[4 * x] = static_cast<std::uint8_t>(c);
    out[4 * x + 1] = static_cast<std::uint8_t>(c >> 8);
    out[4 * x + 2] = static_cast<std::uint8_t>(c >> 16);
    out[4 * x + 3] = static_cast<std::uint8_t>(c >> 24);
  }
}

bool ReadColorTable(TPictReader& Reader, std::vector<std::uint32_t>& Table)
{
  Reader.Skip(6);  // ctSeed and ctFlags
  std::uint16_t ctSize = 0;
  Reader.Read(ctSize);
  // The file stores the count less one. Widened before adding, so 65535 becomes 65536 and not 0.
  const std::size_t count = static_cast<std::size_t>(ctSize) + 1;
  // An entry takes 8 bytes, a value and three 16-bit components, so the table is not allocated
  // unless the data can fill it.
  if (count * 8 > Reader.Left()) return false;
  Table.assign(count, kOpaque);
  for (std::uint32_t& color : Table) {
    Reader.Skip(2);  // the entry's value: entries stand at their position
    Reader.ReadRGBColor(color);
  }
  return true;
}

}  // namespace

std::size_t UnpackBits(const std::uint8_t* Src, std::size_t SrcSize, int UnitSize, std::uint8_t* Dest,
                       std::size_t DestSize)
{
  const std::size_t unit = static_cast<std::size_t>(UnitSize);
  std::size_t in = 0, out = 0;
  while (in < SrcSize && out < DestSize) {
    // Below 128 the flag is followed by flag + 1 literal units, above 128 by one unit to repeat
    // 257 - flag times; 128 itself does nothing. With one-byte units, FE AA gives AA three times.
    const unsigned flag = Src[in++];
    if (flag < 128) {
      // Clipped to what both buffers hold, while the input position advances by the full length,
      // so a literal cut short ends the loop.
      const std::size_t n = std::min({(flag + 1) * unit, SrcSize - in, DestSize - out});
      std::memcpy(Dest + out, Src + in, n);
      in += (flag + 1) * unit;
      out += n;
    } else if (flag > 128) {
      if (SrcSize - in < unit) break;
      for (unsigned k = 0; k < 257 - flag && out < DestSize; ++k)
        for (std::size_t b = 0; b < unit && out < DestSize; ++b) Dest[out++] = Src[in + b];
      in += unit;
    }
  }
  return out;
}

bool ReadPictPixMap(TPictReader& Reader, const TPictPixMapKind& Kind, bool Decode, TPictPixMap& Res)
{
  if (Kind.BaseAddress) Reader.Skip(4);
  std::uint16_t rowBytes = 0;
  Reader.Read(rowBytes);
  Reader.Read(Res.Bounds);
  std::uint16_t packType = 0, pixelSize = 1, cmpCount = 1;
  std::vector<std::uint32_t> table{0xFFFFFFFFu, kOpaque};  // a plain bitmap: 0 white, 1 black
  // The top bit marks a pixel map; without it the data is a plain bitmap and the defaults above
  // stand. The mask below strips the flag bits: 0x8064 means 100 bytes per row.
  if (rowBytes & 0x8000) {
    Reader.Skip(2);  // pmVersion
    Reader.Read(packType);
    Reader.Skip(4 + 8 + 2);  // packSize, hRes, vRes, pixelType
    Reader.Read(pixelSize);
    Reader.Read(cmpCount);
    Reader.Skip(2 + 4 + 4 + 4);  // cmpSize, planeBytes, pmTable, pmReserved
    if (Kind.ColorTable && !ReadColorTable(Reader, table)) return false;
  }
  if (Kind.Drawn) {
    Reader.Read(Res.Source);
    Reader.Read(Res.Dest);
    Reader.Skip(2);  // transfer mode
    if (Kind.Region) {
      std::uint16_t size = 0;
      Reader.Read(size);
      Reader.Skip(size > 2 ? size - 2u : 0u);
    }
  }
  if (Reader.AtEnd()) return false;

  const std::size_t rb = rowBytes & 0x3FFFu;
  const int rows = std::max(Res.Bounds.Height(), 0);
  TRowFormat format;
  format.Width = std::max(Res.Bounds.Width(), 0);
  format.PixelSize = pixelSize;
  format.Components = std::min<int>(cmpCount, 4);
  format.Table = &table;
  // Rows shorter than 8 bytes are stored unpacked even under a packing opcode, as are pack types 1
  // and 2.
  const bool packed = Kind.Packed && rb >= 8 && packType != 1 && packType != 2;
  format.Triples = packType == 2 || (pixelSize == 24 && !packed);
  format.Planar = packed && pixelSize == 32;
  // For pack type 2 the row size still counts the pad byte that the data leaves out: 400 bytes for
  // 100 pixels become 300.
  const std::size_t rowLength = packType == 2 ? rb * 3 / 4 : rb;

  // Checked before anything is sized: a packed row takes at least its count byte.
  const std::size_t leastBytes = static_cast<std::size_t>(rows) * (packed ? 1 : rowLength);
  if (leastBytes > Reader.Left()) return false;
  // A refused size leaves Res.Bitmap empty but is no failure: the rows are still read past.
  const bool build = Decode && imaging::AdmitPicture(static_cast<std::uint64_t>(format.Width), static_cast<std::uint64_t>(rows),
                                                     Reader.Left(), 32);
  std::vector<std::uint8_t> row;
  if (build) {
    Res.Bitmap.emplace(format.Width, rows, 32);
    row.resize(std::max(rowLength, format.Needed()));
  }
  // In 16-bit rows a run repeats whole two-byte pixels.
  const int unit = packType == 3 || (packed && pixelSize == 16) ? 2 : 1;
  for (int y = 0; y < rows && !Reader.AtEnd(); ++y) {
    std::string_view data;
    if (packed) {
      std::uint16_t count = 0;
      // The packed length is a word for rows over 250 bytes and a single byte otherwise; the wrong
      // width would put all later rows out of step.
      if (rb > 250) {
        Reader.Read(count);
      } else {
        std::uint8_t small = 0;
        Reader.Read(small);
        count = small;
      }
      data = Reader.ReadBytes(count);
      if (!build) continue;
      // Cleared for each row, so bytes that a short row does not supply are zero and not left over
      // from the row above.
      std::fill(row.begin(), row.end(), std::uint8_t{0});
      UnpackBits(reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), unit, row.data(),
                 std::min(row.size(), rowLength));
    } else {
      data = Reader.ReadBytes(rowLength);
      if (!build) continue;
      std::fill(row.begin(), row.end(), std::uint8_t{0});
      std::memcpy(row.data(), data.data(), data.size());
    }
    ConvertRow(row.data(), format, Res.Bitmap->GetScanLine(y));
  }
  return true;
}

}  // namespace html
