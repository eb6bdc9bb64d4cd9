/*
 * Reads the operands of a picture front to back, with one position shared by all the readers. The
 * fixed-size reads go through Take, which hands out the bytes and moves on, or gives null and goes
 * to the end. The compound reads are built from it, and ReadBytes is the one that returns a short
 * result.
 */
#include "import/metafile/htPictReader.h"

namespace html {

// Count is compared with what is left, not added to FPos first, so a huge Count cannot wrap round
// the test.
const std::uint8_t* TPictReader::Take(std::size_t Count)
{
  if (Count > Left()) {
    FPos = FData.size();
    return nullptr;
  }
  const std::uint8_t* p = Here();
  FPos += Count;
  return p;
}

void TPictReader::Read(std::uint8_t& Value)
{
  if (const std::uint8_t* p = Take(1)) Value = p[0];
}

void TPictReader::Read(std::int8_t& Value)
{
  if (const std::uint8_t* p = Take(1)) Value = static_cast<std::int8_t>(p[0]);
}

void TPictReader::Read(std::uint16_t& Value)
{
  if (const std::uint8_t* p = Take(2)) Value = static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

void TPictReader::Read(std::int16_t& Value)
{
  if (const std::uint8_t* p = Take(2)) Value = static_cast<std::int16_t>(p[0] << 8 | p[1]);
}

void TPictReader::Read(std::uint32_t& Value)
{
  if (const std::uint8_t* p = Take(4))
    Value = static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
            static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// Each side is read by itself: with 5 bytes left, Top and Left are set while Bottom and Right keep
// their old values.
void TPictReader::Read(TPictRect& Value)
{
  Read(Value.Top);
  Read(Value.Left);
  Read(Value.Bottom);
  Read(Value.Right);
}

void TPictReader::Read(TPictPoint& Value)
{
  Read(Value.V);
  Read(Value.H);
}

// The six bytes are taken at once, so a cut colour changes nothing. Bytes 12 34 56 78 9A BC give
// 0xFF12569A.
void TPictReader::ReadRGBColor(std::uint32_t& Value)
{
  if (const std::uint8_t* p = Take(6))
    Value = 0xFF000000u | static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[2]) << 8 | p[4];
}

// The view points into the picture's own bytes, so it must not outlive them.
std::string_view TPictReader::ReadBytes(std::size_t Count)
{
  const std::size_t n = Count < Left() ? Count : Left();
  const std::string_view res = FData.substr(FPos, n);
  FPos += n;
  return res;
}

}  // namespace html
