#include "HostileInputs.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "support/PdfFixtures.h"

namespace qvx::hostile {

namespace {

using qvx::testing::AddPdfPage;
using qvx::testing::EncodedStream;
using qvx::testing::PdfBytes;

// zlib data made a piece at a time, so a large whole is never held.
class TDeflater {
public:
  explicit TDeflater(int Strategy = Z_DEFAULT_STRATEGY) { deflateInit2(&FStream, 9, Z_DEFLATED, 15, 9, Strategy); }
  ~TDeflater() { deflateEnd(&FStream); }
  TDeflater(const TDeflater&) = delete;
  TDeflater& operator=(const TDeflater&) = delete;

  void Add(std::string_view Data, bool Last)
  {
    FStream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.data()));
    FStream.avail_in = static_cast<uInt>(Data.size());
    char buffer[64 << 10];
    do {
      FStream.next_out = reinterpret_cast<Bytef*>(buffer);
      FStream.avail_out = sizeof buffer;
      deflate(&FStream, Last ? Z_FINISH : Z_NO_FLUSH);
      Out.append(buffer, sizeof buffer - FStream.avail_out);
    } while (FStream.avail_out == 0);
  }

  std::string Out;

private:
  z_stream FStream{};
};

std::string Deflated(std::string_view Data)
{
  TDeflater deflater;
  deflater.Add(Data, true);
  return std::move(deflater.Out);
}

// Size bytes of Unit repeated, deflated a megabyte at a time (a run of one
// byte is found fastest by Z_RLE).
std::string DeflatedRepeat(std::string_view Unit, std::uint64_t Size)
{
  std::string chunk;
  while (chunk.size() + Unit.size() <= (std::size_t{1} << 20)) chunk += Unit;
  TDeflater deflater(Unit.size() == 1 ? Z_RLE : Z_DEFAULT_STRATEGY);
  for (std::uint64_t left = Size; left > 0;) {
    const std::size_t take = left < chunk.size() ? static_cast<std::size_t>(left) : chunk.size();
    left -= take;
    deflater.Add(std::string_view(chunk).substr(0, take), left == 0);
  }
  return std::move(deflater.Out);
}

// The same deflated twice: a few kilobytes that inflate to Size bytes.
std::string TwiceDeflatedRepeat(std::string_view Unit, std::uint64_t Size)
{
  return Deflated(DeflatedRepeat(Unit, Size));
}

QPDFObjectHandle NoResources() { return QPDFObjectHandle::newDictionary(); }

THostileRun ImportPdf(const RawByteString& Bytes) { return ImportAsHTML(Bytes, u"PDF"); }

// One page whose Contents are 8 streams, [/FlateDecode /FlateDecode], each
// of 600 MiB of blanks.
const RawByteString& EightStreamsOfBlanks()
{
  static const RawByteString bytes = [] {
    const std::string twice = TwiceDeflatedRepeat(" ", std::uint64_t{600} << 20);
    return PdfBytes([&](QPDF& pdf) {
      QPDFObjectHandle contents = QPDFObjectHandle::newArray();
      for (int i = 0; i < 8; ++i) contents.appendItem(EncodedStream(pdf, twice, "[/FlateDecode /FlateDecode]"));
      AddPdfPage(pdf, contents, NoResources());
    });
  }();
  return bytes;
}

// 64 MiB of filled squares, deflated twice: the content itself fits the
// budget's floor, drawing it does not.
RawByteString FilledSquares()
{
  const std::string twice = TwiceDeflatedRepeat("0 0 1 1 re f\n", std::uint64_t{64} << 20);
  return PdfBytes(
      [&](QPDF& pdf) { AddPdfPage(pdf, EncodedStream(pdf, twice, "[/FlateDecode /FlateDecode]"), NoResources()); });
}

// Six 8000 × 8000 grey pictures of a few hundred bytes each, drawn side by side.
RawByteString LargeGreyPictures()
{
  const std::string twice = TwiceDeflatedRepeat(std::string_view("\0", 1), std::uint64_t{8000} * 8000);
  return PdfBytes([&](QPDF& pdf) {
    QPDFObjectHandle pictures = QPDFObjectHandle::newDictionary();
    std::string content;
    for (int i = 0; i < 6; ++i) {
      QPDFObjectHandle picture = EncodedStream(pdf, twice, "[/FlateDecode /FlateDecode]");
      picture.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
      picture.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
      picture.getDict().replaceKey("/Width", QPDFObjectHandle::newInteger(8000));
      picture.getDict().replaceKey("/Height", QPDFObjectHandle::newInteger(8000));
      picture.getDict().replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceGray"));
      picture.getDict().replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
      const std::string name = "/Im" + std::to_string(i);
      pictures.replaceKey(name, picture);
      content += "q 90 0 0 90 " + std::to_string(10 + 95 * i) + " 400 cm " + name + " Do Q ";
    }
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/XObject", pictures);
    AddPdfPage(pdf, EncodedStream(pdf, content), resources);
  });
}

// Whether the page shows a picture: a data address with bytes in it.
bool ShowsAPicture(const String& Html)
{
  const StringView prefix = u"base64,";
  for (std::size_t at = Html.find(prefix); at != String::npos; at = Html.find(prefix, at + 1))
    if (at + prefix.size() < Html.size() && Html[at + prefix.size()] != u'"') return true;
  return false;
}

// 60 lines of 80 glyphs of a bitmap Type 3 font, each an inline 30 × 40
// stencil, then a blue square.
RawByteString BitmapGlyphPage()
{
  std::string mask;
  for (int row = 0; row < 40; ++row) mask += row % 2 ? std::string("\xf0\x0f\xf0\x0c", 4) : std::string(4, '\x0f');
  std::string content = "BT /B 24 Tf ";
  for (int line = 0; line < 60; ++line)
    content += "1 0 0 1 10 " + std::to_string(820 - 10 * line) + " Tm (" + std::string(80, 'a') + ") Tj ";
  content += "ET 0 0 1 rg 10 10 50 50 re f";
  return PdfBytes([&](QPDF& pdf) {
    QPDFObjectHandle glyph =
        EncodedStream(pdf, "30 0 0 0 30 40 d1 q 30 0 0 40 0 0 cm BI /W 30 /H 40 /IM true ID " + mask + "\nEI Q");
    QPDFObjectHandle font = QPDFObjectHandle::parse(
        "<< /Type /Font /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] /FontBBox [0 0 30 40]"
        " /Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths [30] >>");
    QPDFObjectHandle procedures = QPDFObjectHandle::newDictionary();
    procedures.replaceKey("/a", glyph);
    font.replaceKey("/CharProcs", procedures);
    QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
    fonts.replaceKey("/B", pdf.makeIndirectObject(font));
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/Font", fonts);
    AddPdfPage(pdf, EncodedStream(pdf, content), resources);
  });
}

}  // namespace

std::vector<THostileInput> HostilePdfInputs()
{
  return {
      {"PdfContentsOfEightTwiceDeflatedStreamsOf600MiBBlanks", THostileOutcome::TooLarge, EightStreamsOfBlanks, ImportPdf},
      // An attachment "scan" without extension: the format comes from its bytes.
      {"PdfOfBlanksFoundByItsBytes", THostileOutcome::TooLarge, EightStreamsOfBlanks,
       [](const RawByteString& Bytes) { return ImportAsHTML(Bytes, u""); }},
      {"PdfWith64MiBOfFilledSquares", THostileOutcome::Shortened, FilledSquares, ImportPdf,
       [](const THostileRun& Run) { EXPECT_NE(Run.Html.find(u"<path"), String::npos) << "the first squares are drawn"; }},
      // The pictures are refused (none is shown); the page still imports.
      {"PdfWithSixGreyPictures8000Square", THostileOutcome::Refused, LargeGreyPictures,
       [](const RawByteString& Bytes) {
         THostileRun run = ImportPdf(Bytes);
         if (!ShowsAPicture(run.Html)) run.Outcome = THostileOutcome::Refused;
         return run;
       },
       [](const THostileRun& Run) { EXPECT_NE(Run.Html.find(u"pdfpage0"), String::npos) << "the page is shown"; }},
      {"PdfPageOf4800BitmapGlyphsThenABlueSquare", THostileOutcome::Whole, BitmapGlyphPage, ImportPdf,
       [](const THostileRun& Run) {
         EXPECT_EQ(Count(Run.Html, u"<image"), 4800u);
         EXPECT_NE(Run.Html.find(u"#0000ff"), String::npos);
       }},
  };
}

}  // namespace qvx::hostile
