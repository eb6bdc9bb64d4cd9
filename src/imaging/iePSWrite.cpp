/*
 * Writes pictures as pages of a PostScript level 2 document with 7-bit data. The header step
 * writes the comments and notes where the page count and the first page belong; each page step
 * appends a page there and rewrites the count in place; the trailer step closes the document and
 * consumes its state. A page is coded in memory before any of it is written, because the length of
 * its data stands in front of the data. The stream must allow seeking back, and a failure noted in
 * TPSDocument makes the later steps fail too.
 */
#include "imaging/iePSWrite.h"

#include <ctime>

#include "imaging/ieBitmap.h"
#include "imaging/ieCheckedStream.h"
#include "imaging/ieCodecProgress.h"
#include "imaging/ieIOParams.h"
#include "imaging/iePageCodings.h"

namespace imaging {

namespace {

constexpr int kMaxPages = 999999;  // the "%%Pages:" count has six places

void Line(qvx::TStream& Stream, const std::string& Text) { Stream.WriteBytes(Text + "\r\n"); }

// Pads on the right, so 12 becomes "12" and four spaces. A longer number would come out unpadded,
// which the page limit prevents.
std::string PadTo6(int Value)
{
  std::string text = std::to_string(Value);
  if (text.size() < 6) text.append(6 - text.size(), ' ');
  return text;
}

// English names whatever the locale: the document is declared 7-bit clean.
std::string CreationDate()
{
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  char text[40];
  // The remainders keep the indices inside the name tables. tm_year counts from 1900, so 124
  // prints as 2024.
  std::snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d %04d", kDays[t.tm_wday % 7], kMonths[t.tm_mon % 12],
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, t.tm_year + 1900);
  return text;
}

// The title as comment text when it is plain printable ASCII, else as a
// PostScript string (escaped, octal for other bytes), so a line break or
// anything else in it stays on the title's line.
std::string TitleText(const std::string& Title)
{
  bool plain = true;
  for (const char c : Title) {
    // As a plain char, a byte from 0x80 up could be negative and would print wrongly as octal
    // below.
    const auto b = static_cast<unsigned char>(c);
    plain = plain && b >= 0x20 && b < 0x7F && c != '(' && c != ')' && c != '\\';
  }
  if (plain) return Title;
  std::string text = "(";
  for (const char c : Title) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '(' || c == ')' || c == '\\') {
      text += '\\';
      text += c;
    } else if (b >= 0x20 && b < 0x7F) {
      text += c;
    } else {
      char octal[8];
      // Three digits are written even for small values, so a digit that follows in the title is
      // not read as part of the escape: a line feed before "7" gives \0127.
      std::snprintf(octal, sizeof octal, "\\%03o", b);
      text += octal;
    }
  }
  return text + ')';
}

// The page data as ASCII85 text; answers its characters (line breaks and
// end marks not counted), or -1 when coding stopped.
std::int64_t PSEncodeImageData(std::string& Out, TIEPageImage& Image, TIOParams& IOParams, TProgressRec& Progress)
{
  std::string coded;
  const auto ascii85 = [&](const std::string& Bytes) {
    return ASCII85Encode(reinterpret_cast<const std::uint8_t*>(Bytes.data()), Bytes.size(), Out);
  };
  // The coding chosen here and the filters named in DataSourceLines must agree. For 1-bit
  // pictures, whatever is neither run-length nor two-dimensional G3 is coded as G4.
  if (Image.OneBit()) {
    const bool done =
        IOParams.PS_Compression == ioPS_RLE
            ? JoinRows(Image, coded, Progress)
            : FaxEncodeImage(Image, IOParams.PS_Compression == ioPS_G3FAX2D ? TFaxKind::G3TwoD : TFaxKind::G4, coded,
                             Progress);
    if (!done) return -1;
    if (IOParams.PS_Compression == ioPS_RLE) {
      std::string rle;
      // The joined rows form one run-length block for the whole page, unlike the colour case
      // below.
      RunLengthEncode(reinterpret_cast<const std::uint8_t*>(coded.data()), coded.size(), rle);
      coded.swap(rle);
    }
    return ascii85(coded);
  }
  if (IOParams.PS_Compression == ioPS_JPEG)
    return JPEGEncodeImage(Image, IOParams, coded, Progress) ? ascii85(coded) : -1;
  // Each channel of each row is its own run-length and ASCII85 block, read by
  // one call of its channel's procedure.
  TIEBitmap& bitmap = *Image.Bitmap();
  const std::size_t w = static_cast<std::size_t>(bitmap.Width());
  std::string channel(w, '\0');
  std::int64_t count = 0;
  TRowProgress progress(Progress, bitmap.Height());
  for (int y = 0; y < bitmap.Height(); ++y) {
    const std::uint8_t* row = Image.Row(y);
    for (std::size_t c = 0; c < 3; ++c) {
      // Takes every third byte: for x = 2 and c = 1 that is row[7]. The order of c has to match
      // rstr, gstr and bstr in DataSourceLines, since the procedures are called in that order.
      for (std::size_t x = 0; x < w; ++x) channel[x] = static_cast<char>(row[3 * x + c]);
      coded.clear();
      RunLengthEncode(reinterpret_cast<const std::uint8_t*>(channel.data()), w, coded);
      // Sums over all blocks, so 2 rows add up 6 counts.
      count += ascii85(coded);
    }
    // Out may hold part of the page by now; the caller drops it on -1.
    if (!progress.Row(y + 1)) return -1;
  }
  return count;
}

// The data source and operator lines before the data, with L the data's characters.
std::string DataSourceLines(TIEPageImage& Image, const TIOParams& IOParams, std::int64_t L)
{
  // These lines finish the operand list that PSWritePageBody began with width, height, bits and
  // matrix. The filter expression leaves its file on the stack as the data source, and image or
  // colorimage then starts reading right behind its own line, so the data must follow directly.
  const std::string w = std::to_string(Image.Bitmap()->Width()), h = std::to_string(Image.Bitmap()->Height());
  const std::string begin = "%%BeginData:      " + std::to_string(L) + " ASCII Bytes\r\n";
  if (Image.OneBit()) {
    if (IOParams.PS_Compression == ioPS_RLE)
      return "currentfile /ASCII85Decode filter /RunLengthDecode filter\r\n" + begin + "image\r\n";
    // In the CCITT filter a negative K means G4 and a positive one mixed one- and two-dimensional
    // G3.
    const char* k = IOParams.PS_Compression == ioPS_G3FAX2D ? "1" : "-1";
    // With EndOfBlock false the decoder stops after Rows rows, so the sizes must be those of the
    // coded picture.
    const std::string parms = std::string("<< /K ") + k + " /BlackIs1 true /Columns " + w + " /Rows " + h +
                              " /EndOfLine false /Uncompressed true /EncodedByteAlign false /EndOfBlock false >>";
    return "currentfile /ASCII85Decode filter " + parms + " /CCITTFaxDecode filter\r\n" + begin + "image\r\n";
  }
  if (IOParams.PS_Compression == ioPS_JPEG) {
    // The false before the component count says that all components come interleaved from a single
    // source.
    const char* components = IOParams.JPEG_ColorSpace == ioJPEG_GRAYLEV ? "1" : "3";
    return std::string("currentfile /ASCII85Decode filter << >> /DCTDecode filter\r\nfalse ") + components + "\r\n" +
           begin + "colorimage\r\n";
  }
  // Each string holds one channel of one row, so a width of 640 gives "/rstr 640 string def". Each
  // procedure call opens new filters on the next block of the file, fills its string, and pops the
  // flag readstring leaves. The closing "true 3" announces three separate sources.
  std::string lines;
  for (const char* name : {"rstr", "gstr", "bstr"}) lines += std::string("/") + name + " " + w + " string def\r\n";
  for (const char* name : {"rstr", "gstr", "bstr"})
    lines += std::string("{currentfile /ASCII85Decode filter /RunLengthDecode filter ") + name + " readstring pop}\r\n";
  return lines + "true 3\r\n" + begin + "colorimage\r\n";
}

// One page's text and data; false when the picture was refused or coding stopped.
bool PSWritePageBody(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress, int Page,
                     int PaperWidth, int PaperHeight)
{
  // A 1-bit picture asked for as JPEG is coded as a colour picture.
  TIEPageImage image(Bitmap, IOParams.PS_Compression == ioPS_JPEG);
  if (!image.Bitmap()) return false;
  const int w = image.Bitmap()->Width(), h = image.Bitmap()->Height();
  // Also reports the written form back to the caller; the bits value is used again in the image
  // operands below.
  IOParams.BitsPerSample = image.OneBit() ? 1 : 8;
  IOParams.SamplesPerPixel = image.OneBit() ? 1 : 3;
  std::string data;
  // Done before the first line of the page goes out, so a stopped coding leaves no half page in
  // the stream.
  const std::int64_t characters = PSEncodeImageData(data, image, IOParams, Progress);
  if (characters < 0) return false;
  const TPageFit fit = FitOnPaper(w, h, PaperWidth, PaperHeight);
  Line(Stream, "%%Page: " + std::to_string(Page) + " " + std::to_string(Page));
  // PostScript's y axis points up, so the origin moves to the top edge and the negative height
  // below makes rows run downwards. On paper 842 high, a fit of 595 by 400 covers y from 842 down
  // to 442, starting at the left edge.
  Line(Stream, "0 " + std::to_string(PaperHeight) + " translate");
  Line(Stream, std::to_string(fit.W) + " -" + std::to_string(fit.H) + " scale");
  Line(Stream, std::to_string(w) + " " + std::to_string(h) + " " + std::to_string(IOParams.BitsPerSample));
  // Maps the unit square, scaled above to the fitted size, onto w by h samples.
  Line(Stream, "[ " + std::to_string(w) + " 0 0 " + std::to_string(h) + " 0 0 ]");
  Stream.WriteBytes(DataSourceLines(image, IOParams, characters));
  Stream.WriteBytes(data);
  Line(Stream, "%%EndData");
  Line(Stream, "showpage");
  return true;
}

}  // namespace

std::unique_ptr<TPSDocument> PSWriteHeader(qvx::TStream& Stream, const TIOParams& IOParams)
{
  auto state = std::make_unique<TPSDocument>();
  TIECheckedStream out(Stream);
  Line(out, "%!PS-Adobe-3.0");
  Line(out, "%%Creator: ImgKit");
  Line(out, "%%Title: " + TitleText(IOParams.PS_Title));
  Line(out, "%%CreationDate: " + CreationDate());
  Line(out, "%%DocumentData: Clean7Bit");
  Line(out, "%%LanguageLevel: 2");
  // Taken before the line is written, so that PSWritePage can come back and overwrite it.
  state->PagesLine = out.Position();
  Line(out, "%%Pages: " + PadTo6(0));
  Line(out, "%%BoundingBox: 0 0 " + std::to_string(IOParams.PS_PaperWidth - 1) + " " +
                std::to_string(IOParams.PS_PaperHeight - 1));
  Line(out, "%%EndComments");
  state->NextPage = out.Position();
  // Nothing is reported here; the first PSWritePage call sees the flag and aborts.
  state->Failed = out.Failed();
  return state;
}

void PSWritePage(TPSDocument& State, qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams,
                 TProgressRec& Progress)
{
  // Once failed, the document takes no more pages. Reaching the page limit counts as a failure as
  // well.
  if (State.Failed || State.Pages >= kMaxPages) {
    State.Failed = true;
    return AbortCodec(Progress);
  }
  TIECheckedStream out(Stream);
  // Pages continue from the stored position, wherever the stream was left between calls.
  out.SetPosition(State.NextPage);
  if (!PSWritePageBody(out, Bitmap, IOParams, Progress, State.Pages + 1, IOParams.PS_PaperWidth,
                       IOParams.PS_PaperHeight)) {
    State.Failed = true;
    return AbortCodec(Progress);
  }
  // Stored before the jump back to the count; the page number rises only after a page that was
  // written in full.
  State.NextPage = out.Position();
  ++State.Pages;
  // The count keeps its six places, so the line keeps its length.
  out.SetPosition(State.PagesLine);
  // Written without a line break, as the one from the header is still in place behind the six
  // characters.
  out.WriteBytes("%%Pages: " + PadTo6(State.Pages));
  out.SetPosition(State.NextPage);
  // Asked last, so it covers the page's writes as well as the rewritten count.
  if (out.Failed()) {
    State.Failed = true;
    AbortCodec(Progress);
  }
}

// Takes the state over, so State is null afterwards even on failure and a second call answers
// false. A document without pages still gets its trailer.
bool PSWriteTrailer(std::unique_ptr<TPSDocument>& State, qvx::TStream& Stream)
{
  if (!State) return false;
  const std::unique_ptr<TPSDocument> state = std::move(State);
  if (state->Failed) return false;
  TIECheckedStream out(Stream);
  out.SetPosition(state->NextPage);
  Line(out, "%%Trailer");
  Line(out, "%%EOF");
  return !out.Failed();
}

void PSWriteImage(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress)
{
  std::unique_ptr<TPSDocument> state = PSWriteHeader(Stream, IOParams);
  PSWritePage(*state, Stream, Bitmap, IOParams, Progress);
  // A failed header or page also makes the trailer answer false, so this one test covers all three
  // steps.
  if (!PSWriteTrailer(state, Stream)) AbortCodec(Progress);
}

}  // namespace imaging
