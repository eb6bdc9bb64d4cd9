#pragma once
// What the PostScript and image PDF writer tests share: pictures with a
// pattern, running a writer into bytes or a file, and reading back the
// Netpbm files that Ghostscript, pdftoppm and pdfimages make.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "Common/xStreams.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieFileFormats.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieUnits.h"
#include "support/ToolRun.h"

namespace imaging::testing {

// A 1-bit picture (1 = white) of diagonal stripes and a black square.
inline void Stripes(TIEBitmap& Bitmap, int Width, int Height)
{
  ASSERT_TRUE(Bitmap.Allocate(Width, Height, ie1g));
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x) Bitmap.SetPixel1g(x, y, ((x + y) / 7) % 3 != 0 && !(x < 20 && y < 20));
}

// A colour picture of gradients and flat areas (runs for the run-length coder).
inline void Colours(TIEBitmap& Bitmap, int Width, int Height)
{
  ASSERT_TRUE(Bitmap.Allocate(Width, Height, ie24RGB));
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x) {
      std::uint8_t* p = Bitmap.ScanLine(y) + 3 * x;
      const bool flat = x < Width / 3;
      p[2] = static_cast<std::uint8_t>(flat ? 200 : x * 255 / Width);  // red
      p[1] = static_cast<std::uint8_t>(flat ? 40 : y * 255 / Height);  // green
      p[0] = static_cast<std::uint8_t>(flat ? 90 : (x + y) * 127 / (Width + Height));  // blue
    }
}

// The picture as the tools give pixels back: 0 or 255 for 1-bit, else red,
// green, blue.
inline std::vector<int> Samples(TIEBitmap& Bitmap)
{
  std::vector<int> out;
  for (int y = 0; y < Bitmap.Height(); ++y)
    for (int x = 0; x < Bitmap.Width(); ++x) {
      if (Bitmap.PixelFormat() == ie1g) {
        out.push_back(Bitmap.GetPixel1g(x, y) ? 255 : 0);
      } else {
        const TRGB c = Bitmap.GetPixel24RGB(x, y);
        out.insert(out.end(), {c.r, c.g, c.b});
      }
    }
  return out;
}

// A Netpbm picture (P4, P5 or P6) as samples: bits as 0 (black) or 255.
struct TPnm {
  int Width = 0, Height = 0, Channels = 0;
  std::vector<int> Samples;
  bool operator!() const { return Width == 0; }
};

inline TPnm ReadPnm(const std::string& Path)
{
  std::ifstream file(Path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::size_t at = 0;
  // The header's next token; "#" starts a comment to the end of its line.
  const auto token = [&] {
    std::string text;
    while (at < bytes.size()) {
      const char c = bytes[at];
      if (c == '#') {
        while (at < bytes.size() && bytes[at] != '\n') ++at;
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        if (!text.empty()) break;
        ++at;
      } else {
        text += c;
        ++at;
      }
    }
    return text;
  };
  TPnm pnm;
  const std::string magic = token();
  pnm.Width = std::atoi(token().c_str());
  pnm.Height = std::atoi(token().c_str());
  if (magic != "P4") token();  // the largest sample, 255 or 1
  const std::size_t start = at + 1;
  const bool in = start <= bytes.size();
  if (!in || (magic != "P4" && magic != "P5" && magic != "P6")) return {};
  pnm.Channels = magic == "P6" ? 3 : 1;
  if (magic == "P4") {
    const std::size_t rowBytes = (static_cast<std::size_t>(pnm.Width) + 7) / 8;
    for (int y = 0; y < pnm.Height; ++y)
      for (int x = 0; x < pnm.Width; ++x) {
        const std::size_t at = start + static_cast<std::size_t>(y) * rowBytes + static_cast<std::size_t>(x / 8);
        const int bit = at < bytes.size() ? (static_cast<unsigned char>(bytes[at]) >> (7 - x % 8)) & 1 : 0;
        pnm.Samples.push_back(bit ? 0 : 255);
      }
  } else {
    for (std::size_t i = start; i < bytes.size(); ++i) pnm.Samples.push_back(static_cast<unsigned char>(bytes[i]));
  }
  return pnm;
}

// The largest difference of two sample lists of one size (-1 when the sizes differ).
inline int LargestDifference(const std::vector<int>& A, const std::vector<int>& B)
{
  if (A.size() != B.size()) return -1;
  int largest = 0;
  for (std::size_t i = 0; i < A.size(); ++i) largest = std::max(largest, std::abs(A[i] - B[i]));
  return largest;
}

// Runs a registered writer; answers the bytes.
struct TWriteResult {
  std::string Bytes;
  bool Aborting = false;
};

inline TWriteResult WriteWith(TIEWriteImageStream Writer, TIEBitmap& Bitmap, TIOParams& Params)
{
  TWriteResult result;
  qvx::TMemoryStream stream;
  TProgressRec rec;
  InitProgressRec(result.Aborting, true, rec);
  Writer(stream, Bitmap, Params, rec);
  result.Bytes = stream.Data();
  return result;
}

inline void SaveBytes(const std::string& Bytes, const std::string& Path)
{
  std::ofstream(Path, std::ios::binary).write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
}

inline int CountOf(const std::string& Text, const std::string& Part)
{
  int count = 0;
  for (std::size_t at = Text.find(Part); at != std::string::npos; at = Text.find(Part, at + Part.size())) ++count;
  return count;
}

// A stream that takes only its first Room bytes, as a full disk would.
class TShortStream : public qvx::TMemoryStream {
public:
  explicit TShortStream(std::size_t Room) : fRoom(Room) {}
  std::size_t Write(const void* buffer, std::size_t count) override
  {
    const std::int64_t left = static_cast<std::int64_t>(fRoom) - Position();
    return qvx::TMemoryStream::Write(buffer, static_cast<std::size_t>(std::clamp<std::int64_t>(left, 0, count)));
  }

private:
  std::size_t fRoom;
};

class TDocumentTest : public qvx::testing::TTempFolderTest {
protected:
  void SetUp() override { InitImagingUnits(); }
  void TearDown() override { DoneImagingUnits(); }
};

}  // namespace imaging::testing
