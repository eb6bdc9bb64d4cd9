#pragma once
// Pictures, writing and checking for the TIFF writer's tests: our directory
// reader for the tags, tiffinfo and Pillow for what other programs see.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "Common/xStreams.h"
#include "imaging/ieBitmap.h"
#include "imaging/ieFileFormats.h"
#include "imaging/ieIOParams.h"
#include "imaging/ieTIFFIFD.h"
#include "imaging/ieTIFFWrite.h"
#include "support/ToolRun.h"

namespace imaging::tiffwrite {

inline std::unique_ptr<TIEBitmap> Painted(int Width, int Height, TRGB (*Colour)(int x, int y))
{
  auto bitmap = std::make_unique<TIEBitmap>(Width, Height, ie24RGB);
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x) bitmap->SetPixel24RGB(x, y, Colour(x, y));
  return bitmap;
}

inline std::unique_ptr<TIEBitmap> Colourful(int Width, int Height)
{
  return Painted(Width, Height, [](int x, int y) {
    return TRGB{static_cast<std::uint8_t>(x * 5 + y), static_cast<std::uint8_t>(y * 3), static_cast<std::uint8_t>(x ^ y)};
  });
}

inline bool DarkAt(int x, int y) { return (x / 3 + y / 2) % 3 == 0 || x == y; }

inline std::unique_ptr<TIEBitmap> TwoColours(int Width, int Height, TRGB Dark, TRGB Light)
{
  auto bitmap = std::make_unique<TIEBitmap>(Width, Height, ie24RGB);
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x) bitmap->SetPixel24RGB(x, y, DarkAt(x, y) ? Dark : Light);
  return bitmap;
}

inline std::unique_ptr<TIEBitmap> BlackAndWhite(int Width, int Height)
{
  return TwoColours(Width, Height, TRGB{0, 0, 0}, TRGB{255, 255, 255});
}

inline std::unique_ptr<TIEBitmap> SixteenColours(int Width, int Height)
{
  return Painted(Width, Height, [](int x, int y) {
    const int i = (x / 2 + y) % 16;
    return TRGB{static_cast<std::uint8_t>(i * 16), static_cast<std::uint8_t>(255 - i * 8), static_cast<std::uint8_t>(i * 5)};
  });
}

inline void AddAlpha(TIEBitmap& Bitmap)
{
  TIEBitmap& alpha = Bitmap.AlphaChannel();
  for (int y = 0; y < Bitmap.Height(); ++y)
    for (int x = 0; x < Bitmap.Width(); ++x) alpha.SetPixel8(x, y, static_cast<std::uint8_t>(x * 9 + y));
}

inline std::string RGBBytes(TIEBitmap& Bitmap)
{
  std::string bytes;
  for (int y = 0; y < Bitmap.Height(); ++y)
    for (int x = 0; x < Bitmap.Width(); ++x) {
      const TRGB c = Bitmap.GetPixels(x, y);
      bytes += {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b)};
    }
  return bytes;
}

inline std::string RGBABytes(TIEBitmap& Bitmap)
{
  std::string bytes;
  for (int y = 0; y < Bitmap.Height(); ++y)
    for (int x = 0; x < Bitmap.Width(); ++x) {
      const TRGB c = Bitmap.GetPixels(x, y);
      bytes += {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b),
                static_cast<char>(Bitmap.AlphaChannel().GetPixel8(x, y))};
    }
  return bytes;
}

struct TWritten {
  std::string data;
  int result = -1;
  bool aborting = false;
};

// A new file, or with Insert a page added to Into.
inline TWritten Write(TIEBitmap& Bitmap, TIOParams& Params, const std::string* Into = nullptr)
{
  qvx::TMemoryStream stream(Into ? *Into : std::string());
  TWritten out;
  TProgressRec progress;
  InitProgressRec(out.aborting, true, progress);
  out.result = TIFFWriteStream(stream, Into != nullptr, &Bitmap, progress, Params);
  out.data = stream.Data();
  return out;
}

// One directory of a classic TIFF we wrote (or any byte order).
class TPage {
public:
  TPage(const std::string& Data, int Index, std::int64_t FirstIFDAt = 4) : fStream(Data)
  {
    fReader.Stream = &fStream;
    fReader.LittleEndian = Data.size() < 2 || Data[0] == 'I';
    fStream.SetPosition(FirstIFDAt);
    const std::uint32_t first = ReadDWordEndian(fStream, !fReader.LittleEndian);
    int count = 0;
    fRead = first != 0 && fReader.ReadIFD(Index, first, count);
    fPages = count;
  }
  bool Read() const { return fRead; }
  int Pages() const { return fPages; }
  // -1 when absent.
  std::int64_t Int(std::uint16_t Tag, std::int64_t Index = 0) const { return fReader.ReadInteger(Tag, Index, -1); }
  double Rational(std::uint16_t Tag, std::int64_t Index = 0) const { return fReader.ReadRational(Tag, Index, -1); }
  std::int64_t Count(std::uint16_t Tag) const
  {
    const int i = fReader.FindTAG(Tag);
    return i < 0 ? 0 : static_cast<std::int64_t>(fReader.GetDataNum(i));
  }
  std::int64_t Type(std::uint16_t Tag) const
  {
    const int i = fReader.FindTAG(Tag);
    return i < 0 ? 0 : fReader.GetDataType(i);
  }
  std::string Text(std::uint16_t Tag) const { return fReader.ReadString(Tag, true); }
  std::string Raw(std::uint16_t Tag) const
  {
    const TIEArrayOfByte bytes = fReader.ReadRawData(Tag);
    return {bytes.begin(), bytes.end()};
  }
  std::string Strip(int Index) const
  {
    const auto at = static_cast<std::size_t>(Int(273, Index));
    const auto size = static_cast<std::size_t>(Int(279, Index));
    return fStream.Data().substr(at, size);
  }
  const TIETIFFIFDReader& Reader() const { return fReader; }

private:
  qvx::TMemoryStream fStream;
  TIETIFFIFDReader fReader;
  bool fRead = false;
  int fPages = 0;
};

inline bool HavePillow()
{
  return qvx::testing::HaveTool("/usr/bin/python3") &&
         qvx::testing::RunTool("/usr/bin/python3 -c 'import PIL' 2>/dev/null").ExitCode == 0;
}

// The file in a private folder, read by the checking programs.
class TToolCheck {
public:
  explicit TToolCheck(const std::string& Data, const char* Name = "out.tif")
      : fPath(qvx::StringToUtf8(fFolder / qvx::Utf8ToString(Name)))
  {
    std::ofstream(fPath, std::ios::binary) << Data;
  }
  const std::string& Path() const { return fPath; }

  // tiffinfo decodes every strip and reports neither warning nor error.
  void ExpectCleanTiffinfo() const
  {
    if (!qvx::testing::HaveTool("/usr/bin/tiffinfo")) {
      if (qvx::testing::ToolsRequired()) ADD_FAILURE() << "libtiff-tools is missing";
      return;
    }
    const auto info = qvx::testing::RunTool("/usr/bin/tiffinfo -D " + qvx::testing::Quoted(fPath) + " 2>&1");
    EXPECT_EQ(info.ExitCode, 0) << info.Output;
    EXPECT_EQ(info.Output.find("Warning"), std::string::npos) << info.Output;
    EXPECT_EQ(info.Output.find("rror"), std::string::npos) << info.Output;
  }
  std::string Tiffinfo() const { return qvx::testing::RunTool("/usr/bin/tiffinfo " + qvx::testing::Quoted(fPath) + " 2>&1").Output; }

  // The samples libtiff decodes (tiffcp to one uncompressed strip).
  void ExpectLibtiffSamples(const std::string& Expected) const
  {
    if (!qvx::testing::HaveTool("/usr/bin/tiffcp")) {
      if (qvx::testing::ToolsRequired()) ADD_FAILURE() << "libtiff-tools is missing";
      return;
    }
    const std::string plain = fPath + ".plain.tif";
    ASSERT_EQ(qvx::testing::RunTool("/usr/bin/tiffcp -c none -r 1000000 " + qvx::testing::Quoted(fPath) + " " +
                                    qvx::testing::Quoted(plain) + " 2>&1")
                  .ExitCode,
              0);
    qvx::TMemoryStream file;
    file.LoadFromFile(qvx::Utf8ToString(plain));
    EXPECT_TRUE(TPage(file.Data(), 0).Strip(0) == Expected) << "libtiff decodes other samples";
  }

  std::string Pillow(const char* Mode) const
  {
    return qvx::testing::RunTool(
               "/usr/bin/python3 -c 'import sys; from PIL import Image; "
               "sys.stdout.buffer.write(Image.open(sys.argv[1]).convert(sys.argv[2]).tobytes())' " +
               qvx::testing::Quoted(fPath) + " " + Mode)
        .Output;
  }
  void ExpectPillowPixels(const std::string& Expected, const char* Mode = "RGB") const
  {
    if (!PillowThere()) return;
    const std::string got = Pillow(Mode);
    EXPECT_EQ(got.size(), Expected.size());
    std::size_t first = 0;
    while (first < got.size() && first < Expected.size() && got[first] == Expected[first]) ++first;
    EXPECT_TRUE(got == Expected) << "Pillow reads other pixels from byte " << first << ": "
                                 << (first < got.size() ? int(static_cast<std::uint8_t>(got[first])) : -1) << " for "
                                 << (first < Expected.size() ? int(static_cast<std::uint8_t>(Expected[first])) : -1);
  }
  // Mean absolute difference per sample at most Tolerance.
  void ExpectPillowPixelsNear(const std::string& Expected, double Tolerance) const
  {
    if (!PillowThere()) return;
    const std::string got = Pillow("RGB");
    ASSERT_EQ(got.size(), Expected.size());
    double sum = 0;
    for (std::size_t i = 0; i < got.size(); ++i)
      sum += std::abs(static_cast<int>(static_cast<std::uint8_t>(got[i])) - static_cast<std::uint8_t>(Expected[i]));
    EXPECT_LE(sum / static_cast<double>(got.size()), Tolerance);
  }

private:
  static bool PillowThere()
  {
    if (HavePillow()) return true;
    if (qvx::testing::ToolsRequired()) ADD_FAILURE() << "python3-pil is missing";
    return false;
  }

  qvx::testing::TempFolder fFolder;
  std::string fPath;
};

// Takes Capacity bytes, then writes nothing more.
class TShortStream : public qvx::TMemoryStream {
public:
  explicit TShortStream(std::size_t Capacity) : fLeft(Capacity) {}
  std::size_t Write(const void* Buffer, std::size_t Count) override
  {
    const std::size_t n = std::min(Count, fLeft);
    fLeft -= n;
    return n == 0 ? 0 : qvx::TMemoryStream::Write(Buffer, n);
  }

private:
  std::size_t fLeft;
};

// A memory stream whose positions are seen Far bytes further on.
class TFarStream : public qvx::TMemoryStream {
public:
  explicit TFarStream(std::int64_t Far) : fFar(Far) { qvx::TMemoryStream::Seek(0, qvx::soBeginning); }
  std::int64_t Seek(std::int64_t Offset, qvx::TSeekOrigin Origin) override
  {
    if (Origin == qvx::soBeginning) Offset -= fFar;
    return qvx::TMemoryStream::Seek(Offset, Origin) + fFar;
  }
  std::int64_t Size() override { return qvx::TMemoryStream::Size() + fFar; }

private:
  std::int64_t fFar;
};

}  // namespace imaging::tiffwrite
