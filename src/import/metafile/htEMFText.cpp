// The text records: EMF EXTTEXTOUT and SMALLTEXTOUT, WMF TEXTOUT and
// EXTTEXTOUT. Character counts are held to the bytes the record holds.
#include <cmath>

#include "Common/xCodePage.h"
#include "Common/xUnicode.h"
#include "html/base/htGraphics.h"
#include "html/dom/htColors.h"
#include "html/dom/htSerialize.h"
#include "import/base/htWordHelpers.h"
#include "import/metafile/htEMFImage.h"
#include "import/metafile/htEMFRecords.h"

namespace html {

namespace {

String ReadUTF16(TMetaReader& R, std::uint64_t Count)
{
  // Limits the count before reserve, so a false count cannot ask for more memory than the record
  // justifies.
  const std::uint64_t held = std::min<std::uint64_t>(Count, R.Left() / 2);
  String text;
  text.reserve(static_cast<std::size_t>(held));
  for (std::uint64_t i = 0; i < held; ++i) text += static_cast<char16_t>(R.U16());
  return text;
}

String ReadANSI(TMetaReader& R, std::uint64_t Count)
{
  return qvx::DecodeText(R.Bytes(Count), qvx::FallbackCodePage());
}

String TextColorCSS(std::uint32_t TextColor)
{
  return ColorToCSSHex(ColorToARGB(static_cast<qvx::TColor>(TextColor)));
}

}  // namespace

// Gives 0 for a charset outside the table; 204 gives 1251. PlayTextOut16 handles charset 2 itself
// and does not ask here for it.
int CharsetToCodePage(int Charset)
{
  struct TCharsetPage {
    int Charset, CodePage;
  };
  static constexpr TCharsetPage kPages[] = {
      {0, 1252},   {1, 1252},   {2, 2},      {77, 10007}, {128, 932},  {129, 949},  {130, 1361},
      {134, 936},  {136, 950},  {161, 1253}, {162, 1254}, {163, 1258}, {177, 1255}, {178, 1256},
      {186, 1257}, {204, 1251}, {222, 874},  {238, 1250}, {255, 866},
  };
  for (const TCharsetPage& p : kPages)
    if (p.Charset == Charset) return p.CodePage;
  return 0;
}

String THtEMFImage::RotationText(TPoint P) const
{
  if (FState.TextAngle == 0) return {};
  // Windows angles run counterclockwise and SVG angles clockwise, so the sign is turned: 90
  // becomes a rotation by -90 around the text's own position.
  return u" transform=\"rotate(" + MetaNum(-FState.TextAngle, 0) + u", " + qvx::IntToStr(P.X) + u", " +
         qvx::IntToStr(P.Y) + u")\"";
}

void THtEMFImage::WriteText(TPoint P, StringView Text, StringView Offset, int Size)
{
  String style;
  if (FState.FontStyle & 1) style += u"font-weight:bold;";
  if (FState.FontStyle & 2) style += u"font-style:italic;";
  if (FState.FontStyle & 4) style += u"text-decoration:underline;";
  if (FState.FontStyle & 8) style += u"text-decoration:line-through;";
  style += u"fill:" + TextColorCSS(FState.TextColor) + u";";
  String anchor;
  // Takes the values set by SetTextAlign: 5 is centre and 4 is right. Left needs no attribute, as
  // SVG text starts at its position by default.
  if (FState.HAlign == 5)
    anchor = u" text-anchor=\"middle\"";
  else if (FState.HAlign == 4)
    anchor = u" text-anchor=\"end\"";
  // One text record is one line for whoever reads the text out of the SVG.
  FBody->Add(u"<text x=\"" + qvx::IntToStr(P.X) + u"\" y=\"" + qvx::IntToStr(P.Y) + u"\"" + RotationText(P) + anchor +
             String(Offset) + u" style=\"" + style + u"font-size: " + qvx::IntToStr(Size) + u"px;font-family:'" +
             MetaFontFamily(FState.FontFamily) + u"'\">" + EncodeHTMLEntities(Text) + u"</text>\n");
}

void THtEMFImage::PlayExtTextOut(bool Wide, TMetaReader& R)
{
  // Positions count from the start of the record: 8 bytes of type and size, 16 of bounds, 4 of
  // graphics mode and 8 of scales come before the text position.
  R.SetPosition(36);
  const std::int32_t x = R.I32(), y = R.I32();
  const std::uint32_t count = R.U32();
  const std::uint32_t offset = R.U32();
  if (count == 0) return;
  // The offset to the characters also counts from the start of the record. One beyond the end
  // leaves nothing to read, and the text is empty.
  R.SetPosition(offset);
  const String text = Wide ? ReadUTF16(R, count) : ReadANSI(R, count);
  const TPoint p = TransformPoint(x, y);
  const int size = RoundClamped(ScaleLength(std::fabs(FState.FontHeight)));
  String dy;
  // SVG places text by its baseline, so top-aligned text moves down by 0.8 of the size and
  // bottom-aligned text up by 0.2. Size 20 gives 16 and -4.
  if (FState.VAlign == 1)
    dy = u" dy=\"" + MetaNum(size * 0.8, 2) + u"\"";
  else if (FState.VAlign == 2)
    dy = u" dy=\"" + MetaNum(-size * 0.2, 2) + u"\"";
  WriteText(p, text, dy, size);
}

void THtEMFImage::PlaySmallTextOut(TMetaReader& R)
{
  const std::int32_t x = R.I32(), y = R.I32();
  const std::uint32_t count = R.U32();
  const std::uint32_t options = R.U32();
  const std::uint32_t graphicsMode = R.U32();
  R.Skip(8);
  if (count == 0) return;
  // The bounding rectangle is stored unless this option says it was left out, so it has to be
  // stepped over before the characters.
  if ((options & 0x100) == 0) R.Skip(16);
  // This option marks characters of one byte each; without it they are UTF-16.
  const String text = (options & 0x200) != 0 ? ReadANSI(R, count) : ReadUTF16(R, count);
  // Mode 2 is the advanced graphics mode, the one in which Windows allows a world transform.
  const TPoint p = graphicsMode == 2 ? TransformPoint(x, y) : MapPoint(x, y);
  const int size = RoundClamped(ScaleLength(std::fabs(FState.FontHeight)));
  String dy;
  // The same shifts as in PlayExtTextOut, but rounded to whole units: size 12 gives 10 down or 2
  // up.
  if (FState.VAlign == 1)
    dy = u" dy=\"" + qvx::IntToStr(RoundClamped(size * 0.8)) + u"\"";
  else if (FState.VAlign == 2)
    dy = u" dy=\"-" + qvx::IntToStr(RoundClamped(size * 0.2)) + u"\"";
  WriteText(p, text, dy, size);
}

void THtEMFImage::PlayTextOut16(bool Ext, TMetaReader& R)
{
  std::int16_t x = 0, y = 0;
  std::string_view bytes;
  std::vector<std::int16_t> advances;
  if (!Ext) {
    const std::uint16_t length = R.U16();
    if (length == 0) return;
    bytes = R.Bytes(length);
    // The string is padded to an even length, so five characters are followed by one extra byte
    // before the position.
    R.Skip(length % 2);
    y = R.I16();
    x = R.I16();
  } else {
    y = R.I16();
    x = R.I16();
    const std::uint16_t length = R.U16();
    const std::uint16_t options = R.U16();
    if (length == 0) return;
    // Either of these options, opaque or clipped, means that a rectangle of four 16-bit values
    // precedes the string.
    if ((options & 6) != 0) R.Skip(8);
    bytes = R.Bytes(length);
    // The advances are optional. They are read only when there is room for one per byte of the
    // string, and without them the text is written in one piece.
    if (R.Left() >= std::size_t{length} * 2) {
      R.Skip(length % 2);
      advances.resize(length);
      for (std::int16_t& a : advances) a = R.I16();
    }
    // The stored position is taken relative to the last move-to record; the sum is cut back to 16
    // bits.
    x = static_cast<std::int16_t>(x + FWMFMoveTo.X);
    y = static_cast<std::int16_t>(y + FWMFMoveTo.Y);
  }
  String text;
  if (FState.FontCharset == 2) {
    // The byte goes through an unsigned type, so that 0xB7 becomes 0x00B7 and is not
    // sign-extended.
    for (const char b : bytes) text += SymbolCharToUnicode(static_cast<char16_t>(static_cast<std::uint8_t>(b)));
  } else {
    text = CodePageToString(RawByteString(bytes), CharsetToCodePage(FState.FontCharset));
  }
  const double h = FState.FontHeight;
  // A negative height is scaled through the mapping, while a positive one is used directly.
  const int size = h < 0 ? RoundClamped(ScaleLength(-h)) : std::abs(RoundClamped(h));
  // This changes the state itself, so later records see the new family until a font is selected or
  // a state restored.
  if (FState.FontFamily == u"Symbol") FState.FontFamily = u"Times New Roman";
  String dy;
  if (FState.VAlign == 1)
    dy = u" dy=\"" + qvx::IntToStr(RoundClamped(size * 0.8)) + u"\"";
  else if (FState.VAlign == 2)
    dy = u" dy=\"-0\"";
  // Everything after the position is the same for each piece, so it is built once, up to the end
  // of the opening tag.
  const String tail = qvx::IntToStr(size) + u"px;" + (advances.empty() ? u" " : u"") + u"font-family: '" +
                      MetaFontFamily(FState.FontFamily) + u"';fill:" + TextColorCSS(FState.TextColor) + u"\">";
  const auto write = [&](TPoint P, StringView Chars) {
    FBody->Add(u"<text x=\"" + qvx::IntToStr(P.X) + u"\" y=\"" + qvx::IntToStr(P.Y) + u"\"" + RotationText(P) + dy +
               u" style=\"font-size: " + tail + EncodeHTMLEntities(Chars) + u"</text>");
  };
  if (advances.empty()) {
    write({x, y}, text);
  } else {
    // The characters of one record stay together, so that its word reads as one.
    TPoint p{x, y};
    // Each character becomes its own element, moved on by the advances before it: from x 100 with
    // advances 10 and 12 they stand at 100, 110 and 122. The index check is needed because
    // decoding can give a text of another length than the bytes.
    for (std::size_t i = 0; i < text.size(); ++i) {
      write(p, StringView(text).substr(i, 1));
      if (i < advances.size()) p.X = static_cast<std::int16_t>(p.X + advances[i]);
    }
  }
  FBody->AddChar(u'\n');
}

}  // namespace html
