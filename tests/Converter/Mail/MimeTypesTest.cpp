/*
 * Checks two lookups used on mail parts: from a content type to a file extension, and from the
 * first bytes of a stream to an image format. The stream tests set a start position, call the
 * function, then compare both the answer and the position afterwards. The functions must work from
 * the current position and put it back, so a caller can probe a stream and go on reading it.
 */
#include <gtest/gtest.h>

#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "Converter/Mail/MimeTypes.h"

using namespace qvx;
using namespace std::string_literals;

namespace {

TEST(MimeTypes, ExtensionOfContentType)
{
  const struct {
    const char16_t* Type;
    const char16_t* Ext;
  } cases[] = {
    {u"image/jpeg", u".jpg"},      // never .jpeg
    {u"IMAGE/JPEG", u".jpg"},      // case ignored
    {u"text/html", u".htm"},       // the first extension of a type wins
    {u"image/png", u""},           // not in the table
    {u"image/x-png", u".png"},
    {u"video/mpeg", u".mp2"},
    {u"application/mspowerpoint", u".pot"},
    {u"application/x-msdos-program", u".bat"},
    {u"image/gif; name=a", u""},   // parameters are not cut off
    {u"server-parsed-html", u".shtml"},
    {u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(MimeTypeToExt(c.Type), c.Ext) << StringToUtf8(c.Type);
}

std::string Png()
{
  // The explicit length 16 is needed because the literal holds zero bytes: without it the string
  // would end after the 8 signature bytes and lose the chunk length and IHDR.
  return std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
}

TEST(MimeTypes, DetectImageFormatFromCurrentPosition)
{
  // These two fix the edge of the JPEG search: a marker 149 bytes after the start is still found,
  // one at 150 is not.
  const std::string jpegAt149 = std::string(149, 'x') + "\xFF\xD8\xFF" + "tail";
  const std::string jpegAt150 = std::string(150, 'x') + "\xFF\xD8\xFF" + "tail";
  const struct {
    const char* Name;
    std::string Data;
    std::int64_t Start;
    TDetectedImageFormat Format;
  } cases[] = {
    {"GIF89a in 13 bytes", "GIF89a\x01\x00\x01\x00\x80\x00\x00"s, 0, difNone},
    {"GIF89a in 14 bytes", "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00"s, 0, difGIF},
    {"PNG after a preamble", std::string(20, 'p') + Png(), 20, difPNG},
    {"PNG preamble read from 0", std::string(20, 'p') + Png(), 0, difNone},
    {"JFIF text", std::string("JFIF\0abcdefghij", 15), 0, difJPEG},
    {"JPEG start", "\xFF\xD8\xFF\xE0\0\x10JFIF"s, 0, difJPEG},
    {"JPEG at 149", jpegAt149, 0, difJPEG},
    {"JPEG at 150", jpegAt150, 0, difNone},
    {"BMP", "BM0123456789abcdef", 0, difBMP},
    {"TIFF II", std::string("II\x2A\0\x08\0\0\0\0", 9), 0, difTIFF},
    {"TIFF MM", std::string("MM\0\x2A\0\0\0\x08\0", 9), 0, difTIFF},
    {"II and other bytes", "II\x2B\x00xxxxxxxx"s, 0, difNone},
    {"short JPEG", "\xFF\xD8\xFF", 0, difJPEG},
    {"empty", "", 0, difNone},
  };
  for (const auto& c : cases) {
    TMemoryStream stream(c.Data);
    stream.SetPosition(c.Start);
    EXPECT_EQ(DetectImageFormat(stream), c.Format) << c.Name;
    EXPECT_EQ(stream.Position(), c.Start) << c.Name;
  }
}

TEST(MimeTypes, FindJpegStartGivesTheAbsolutePosition)
{
  // Three bytes before the start plus ten fillers put the marker at 13, counted from the beginning
  // of the stream and not from position 3. A start at 14 is already past the first marker byte, so
  // the answer is -1.
  TMemoryStream stream("abc" + std::string(10, 'x') + "\xFF\xD8\xFF");
  stream.SetPosition(3);
  EXPECT_EQ(FindJpegStart(stream), 13);
  EXPECT_EQ(stream.Position(), 3);
  stream.SetPosition(14);
  EXPECT_EQ(FindJpegStart(stream), -1);
  EXPECT_EQ(stream.Position(), 14);
}

}  // namespace
