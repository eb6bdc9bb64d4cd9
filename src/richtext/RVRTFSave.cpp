/*
 * Turns text, fonts, colours and pictures into RTF. The Unicode text functions all end in
 * AppendRTFUnicodeText, which escapes ASCII, uses keywords for characters RTF names, and writes
 * the others as code numbers with optional fallback bytes. The tables give fonts, colours and
 * style templates the indexes that keywords refer to, so entries have to be added before anything
 * refers to them. WriteRTFPicture opens a picture group, chooses a format from the graphic's type
 * and the options, and writes the format's keywords ahead of the data, which goes out as hex or
 * binary.
 */
#include "richtext/RVRTFSave.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>

#include "Common/xByteOrder.h"
#include "richtext/RVGrConvert.h"
#include "richtext/RVTextSave.h"
#include "richtext/RVUni.h"

namespace richtext {

namespace {

// Counted in UTF-16 code units, not in characters.
constexpr std::size_t kBookmarkNameLength = 43;

void Put(qvx::TStream& Stream, std::string_view Text)
{
  Stream.WriteBytes(Text);
}

std::string Num(std::int64_t Value)
{
  return std::to_string(Value);
}

int Clamp32(std::int64_t Value)
{
  return static_cast<int>(
      std::clamp<std::int64_t>(Value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Reads a little-endian number: the bytes 01 02 00 00 give 513. Past the end it returns 0 instead
// of failing, so a header that is too short reads as zeros and the callers' checks treat it as
// having no size or signature.
std::uint32_t U32(std::string_view d, std::size_t at)
{
  if (d.size() < at + 4) return 0;
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(d[at + static_cast<std::size_t>(i)]);
  return v;
}

std::uint16_t U16(std::string_view d, std::size_t at)
{
  if (d.size() < at + 2) return 0;
  return static_cast<std::uint16_t>(static_cast<unsigned char>(d[at]) | static_cast<unsigned char>(d[at + 1]) << 8);
}

// ---- text ----

void AppendHexByte(std::string& Out, unsigned char Byte)
{
  // The byte 0xE9 becomes \'e9. Always two digits, as the escape has a fixed length and no
  // delimiter.
  static constexpr char kDigits[] = "0123456789abcdef";
  Out += "\\'";
  Out += kDigits[Byte >> 4];
  Out += kDigits[Byte & 15];
}

// Writes one byte under the escaping rules. An opening brace comes out as \{ by default, as \'7b
// with HexSpecial, and unchanged with Raw alone, where the caller's text is already RTF.
// HexSpecial takes effect even when Raw is set.
void AppendAnsiChar(std::string& Out, unsigned char c, bool Raw, bool NbspAsTilde, bool HexSpecial, bool EscapeQuotes)
{
  const bool special = c == '\\' || c == '{' || c == '}';
  if (!Raw && !HexSpecial) {
    if (special) {
      Out += '\\';
      Out += static_cast<char>(c);
      return;
    }
    if (EscapeQuotes && c == '"') {
      // Puts an escaped backslash before the quote, so that after RTF decoding the field code
      // holds \" and the quote does not end its argument.
      Out += "\\\\\"";
      return;
    }
  }
  // Control bytes fall outside this range and go out as hex, so a tab becomes \'09.
  if (c >= 0x20 && c <= 0x7F) {
    if (HexSpecial && special)
      AppendHexByte(Out, c);
    else
      Out += static_cast<char>(c);
  } else if (c == 0xA0 && NbspAsTilde) {
    Out += "\\~";
  } else {
    AppendHexByte(Out, c);
  }
}

void AppendAnsiToRTF(std::string& Out, std::string_view Text, bool Raw, bool NbspAsTilde, bool HexSpecial,
                     bool EscapeQuotes)
{
  for (char c : Text) AppendAnsiChar(Out, static_cast<unsigned char>(c), Raw, NbspAsTilde, HexSpecial, EscapeQuotes);
}

// The keyword of a character RTF names, or none.
const char* SpecialCharKeyword(char16_t c)
{
  // The space after a keyword is its delimiter and is swallowed on reading. Without it a following
  // letter would become part of the keyword. \~ and \- are control symbols and need none.
  switch (c) {
    case 0x00A0:
      return "\\~";
    case 0x00AD:
      return "\\-";
    case 0x2002:
      return "{\\enspace }";
    case 0x2003:
      return "{\\emspace }";
    case 0x2005:
      return "{\\qmspace }";
    case 0x200C:
      return "\\zwnj ";
    case 0x200D:
      return "\\zwj ";
    case 0x2013:
      return "\\endash ";
    case 0x2014:
      return "\\emdash ";
    case 0x2018:
      return "\\lquote ";
    case 0x2019:
      return "\\rquote ";
    case 0x201C:
      return "\\ldblquote ";
    case 0x201D:
      return "\\rdblquote ";
    case 0x2022:
      return "\\bullet ";
    default:
      return nullptr;
  }
}

// The 8-bit stand-ins of the code units of one text in one code page, each
// converted once: text repeats its characters, and a conversion costs far
// more than a look-up. A code page the converter does not know is written in
// the fallback code page by UnicodeToAnsiCP itself.
class TFallbacks {
public:
  explicit TFallbacks(TRVCodePage CodePage) : FCodePage(CodePage) {}
  // The reference stays valid while the cache grows, because an unordered_map does not move its
  // elements on rehashing.
  const std::string& Of(char16_t c)
  {
    auto [it, added] = FCache.try_emplace(c);
    if (added) {
      it->second = UnicodeToAnsiCP(FCodePage, StringView(&c, 1));
      if (it->second.empty()) it->second = "?";
    }
    return it->second;
  }

private:
  TRVCodePage FCodePage;
  std::unordered_map<char16_t, std::string> FCache;
};

void AppendNumber(std::string& Out, std::int64_t Value)
{
  // The longest 64-bit number takes 20 characters with its sign, so the conversion cannot run out
  // of room. No terminator is written, hence the append up to end.
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, Value).ptr;
  Out.append(buffer, end);
}

void AppendRTFUnicodeText(std::string& Out, StringView Text, TRVCodePage CodePage, bool DuplicateUnicode,
                          bool ForceFallback, bool Raw, bool FieldMode, bool HexSpecial, bool EscapeQuotes)
{
  // The count the surrounding RTF must already have set: 1 with DuplicateUnicode, 0 without. If it
  // is different there, a reader drops real characters or shows the fallbacks.
  const std::size_t assumedSkip = DuplicateUnicode ? 1 : 0;
  std::size_t skip = assumedSkip;
  const bool withFallback = DuplicateUnicode || ForceFallback;
  TFallbacks fallbacks(CodePage);
  for (char16_t c : Text) {
    if (c >= 1 && c <= 127) {
      // Four backslashes: RTF reading halves them to two, and the field code's own escaping halves
      // these to one.
      if (!Raw && FieldMode && c == u'\\')
        Out += "\\\\\\\\";
      else
        AppendAnsiChar(Out, static_cast<unsigned char>(c), Raw, false, HexSpecial, EscapeQuotes);
      continue;
    }
    if (!Raw) {
      if (const char* keyword = SpecialCharKeyword(c)) {
        Out += keyword;
        continue;
      }
    }
    const std::string* fallback = withFallback ? &fallbacks.Of(c) : nullptr;
    if (fallback && fallback->size() != skip) {
      skip = fallback->size();
      Out += "\\uc";
      AppendNumber(Out, static_cast<std::int64_t>(skip));
    }
    Out += "\\u";
    AppendNumber(Out, c);
    Out += ' ';
    if (fallback) AppendAnsiToRTF(Out, *fallback, false, true, false, EscapeQuotes);
  }
  // Puts back the count assumed on entry, so that text written next can rely on it again.
  if (skip != assumedSkip) {
    Out += "\\uc";
    AppendNumber(Out, static_cast<std::int64_t>(assumedSkip));
  }
}

// ---- pictures ----

// A metafile's size in 0.01 mm: an EMF's frame, a placeable WMF's bounds in
// its units per inch; limited like every picture size.
void MetafileSizeHmm(const TRVGraphic& Graphic, int& Width, int& Height)
{
  const std::string_view d = Graphic.Bytes;
  std::int64_t w = 0, h = 0;
  if (Graphic.Enhanced) {
    // Right minus left of the frame. The coordinates are signed and are subtracted in 64 bits, so
    // extreme values cannot overflow.
    w = static_cast<std::int64_t>(static_cast<std::int32_t>(U32(d, 32))) - static_cast<std::int32_t>(U32(d, 24));
    h = static_cast<std::int64_t>(static_cast<std::int32_t>(U32(d, 36))) - static_cast<std::int32_t>(U32(d, 28));
  } else if (const std::int64_t inch = U16(d, 14); U32(d, 0) == 0x9AC6CDD7u && inch > 0) {
    // Bounds of 1440 units at 1440 units per inch give 2540, that is 25.4 mm. The test of inch
    // above keeps this from dividing by zero.
    w = (std::int64_t{static_cast<std::int16_t>(U16(d, 10))} - static_cast<std::int16_t>(U16(d, 6))) * 2540 / inch;
    h = (std::int64_t{static_cast<std::int16_t>(U16(d, 12))} - static_cast<std::int16_t>(U16(d, 8))) * 2540 / inch;
  }
  // Nothing to measure (a WMF read from RTF has no placeable header, an EMF
  // may leave its frame empty): the size the picture was read with.
  if (w == 0 && h == 0) {
    // From pixels at 96 per inch; adding 48 rounds to the nearest, so 100 pixels give 2646.
    w = (std::int64_t{Graphic.Width} * 2540 + 48) / 96;
    h = (std::int64_t{Graphic.Height} * 2540 + 48) / 96;
  }
  // Bounds may be stored mirrored, with the right edge left of the left one; only the extent
  // counts here.
  Width = Clamp32(w < 0 ? -w : w);
  Height = Clamp32(h < 0 ? -h : h);
  LimitRTFPictureSize(Width, Height);
}

// An image service is registered: pictures can be encoded as PNG.
bool IsPngClassAvailable()
{
  return IsJpegClassAssigned();
}

// The picture drawn on white as a 24-bit bitmap; none when it cannot be decoded.
std::unique_ptr<TRVGraphic> WhiteBitmap24(const TRVGraphic& Graphic)
{
  // Drawing to 32 bits first gives one pixel layout to read from, whatever the source was. The
  // loop below copies three of the four bytes of each pixel and drops the last.
  const auto bitmap32 = ToBitmap(Graphic, 0xFFFFFF, true);
  if (!bitmap32) return nullptr;
  const std::string_view d = bitmap32->Bytes;
  const std::size_t bitsAt = U32(d, 10);
  const int width = bitmap32->Width, height = bitmap32->Height;
  const std::size_t stride32 = static_cast<std::size_t>(width) * 4;
  // Bitmap rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and become 16.
  const std::size_t stride24 = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
  // The pixels must start after both headers, 14 and 40 bytes, and hold all the rows. Dividing the
  // available size by the stride avoids a product that could overflow, and the minimum of 1 covers
  // a width of 0.
  if (bitsAt < 54 || d.size() < bitsAt ||
      (d.size() - bitsAt) / std::max<std::size_t>(stride32, 1) < static_cast<std::size_t>(height))
    return nullptr;
  // Copied from the source, so the width, the height and the row order it states still hold; the
  // rows are copied in the same order. Only the fields that depend on the bit count are replaced.
  std::string info(d.substr(14, 40));
  const auto put = [&info](std::size_t at, std::uint32_t v) { qvx::SetLE32(info.data() + at, v); };
  put(12, 1 | 24 << 16);  // one plane, 24 bits
  put(16, 0);             // uncompressed
  put(20, static_cast<std::uint32_t>(stride24 * static_cast<std::size_t>(height)));
  // Filling with zeros also sets the padding bytes at the ends of the rows.
  std::string bits(stride24 * static_cast<std::size_t>(height), '\0');
  for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y)
    for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x)
      for (std::size_t k = 0; k < 3; ++k) bits[y * stride24 + x * 3 + k] = d[bitsAt + y * stride32 + x * 4 + k];
  return BitmapGraphicOf(info, bits, width, height);
}

void WriteRTFJpeg(qvx::TStream& Stream, const TRVGraphic& Graphic, TRVRTFOptions Options)
{
  Put(Stream, "\\jpegblip\\picw" + Num(Graphic.Width) + "\\pich" + Num(Graphic.Height) + ' ');
  WriteRTFPictureData(Stream, Graphic.Bytes, 0, Options);
}

// A metafile that arrived as one, unchanged: an EMF as \emfblip, a placeable
// WMF as \wmetafile8 without its placeable header. No metafile is converted
// or drawn here, so rvrtfSaveEMFAsWMF leaves an EMF an EMF.
void WriteRTFMetafile(qvx::TStream& Stream, const TRVGraphic& Graphic, TRVRTFOptions Options)
{
  // For metafiles \picw and \pich carry hundredths of a millimetre, where the other formats here
  // give pixels.
  int width = 0, height = 0;
  MetafileSizeHmm(Graphic, width, height);
  if (Graphic.Enhanced) {
    WriteRTFEMFHeader(Stream, width, height);
    WriteRTFPictureData(Stream, Graphic.Bytes, 0, Options);
  } else {
    Put(Stream, "\\wmetafile8\\picw" + Num(width) + "\\pich" + Num(height) + ' ');
    WriteRTFWMFData(Stream, Graphic.Bytes, Options);
  }
}

// The picture's size in twips, or the asked size where it is above 0 and the
// picture's own side is positive; limited.
void GoalSize(const TRVStyle& RVStyle, const TRVGraphic& Graphic, TRVStyleLength AskedHeight, TRVStyleLength AskedWidth,
              int& Width, int& Height)
{
  Width = RVStyle.StandardPixelsToTwips(Graphic.Width);
  Height = RVStyle.StandardPixelsToTwips(Graphic.Height);
  // The sides are replaced separately: asking for a width alone leaves the height at the picture's
  // own size, so the proportions change. Only the limit afterwards scales both together.
  if (AskedWidth > 0 && Graphic.Width > 0) Width = RVStyle.GetAsTwips(AskedWidth);
  if (AskedHeight > 0 && Graphic.Height > 0) Height = RVStyle.GetAsTwips(AskedHeight);
  LimitRTFPictureSize(Width, Height);
}

}  // namespace

// ---- TRVRTFFontTable ----

String TRVRTFFontTable::KeyOf(StringView FontName, int Charset)
{
  // The charset's two halves, then the folded name.
  String key{static_cast<char16_t>(Charset & 0xFFFF), static_cast<char16_t>((Charset >> 16) & 0xFFFF)};
  // The charset always takes exactly two units in front, so different pairs of charset and name
  // cannot give the same key. Names that differ only in case share one entry.
  return key += FoldCaseW(FontName);
}

// Returns -1 for a font that was not added. Although const, it may rebuild the index, so two
// threads must not call it on one table at the same time.
int TRVRTFFontTable::Find(StringView FontName, int Charset) const
{
  Reindex();
  const auto it = FIndex.find(KeyOf(FontName, Charset));
  return it == FIndex.end() ? -1 : it->second;
}

int TRVRTFFontTable::AddUnique(StringView FontName, int Charset)
{
  Reindex();
  // One call both looks up and reserves the entry. Count is taken before the item is appended, so
  // it is the position the new item will get. An existing font keeps its index and the spelling it
  // was first added with.
  const auto [it, added] = FIndex.emplace(KeyOf(FontName, Charset), Count());
  if (added) FItems.push_back({String(FontName), Charset});
  return it->second;
}

void TRVRTFFontTable::Put(int Index, const TRVRTFFontTableItem& Item)
{
  // An index out of range, negative ones included, throws before anything is changed. The index is
  // only marked stale, because the old key may still belong to another item; the next look-up
  // rebuilds it.
  FItems.at(static_cast<std::size_t>(Index)) = Item;
  FIndexStale = true;
}

void TRVRTFFontTable::Reindex() const
{
  if (!FIndexStale) return;
  FIndex.clear();
  // Put can make two items equal. Since emplace keeps the entry already there, the lowest position
  // wins.
  for (std::size_t i = 0; i < FItems.size(); ++i)
    FIndex.emplace(KeyOf(FItems[i].FontName, FItems[i].Charset), static_cast<int>(i));
  FIndexStale = false;
}

void TRVRTFFontTable::Clear()
{
  FItems.clear();
  FIndex.clear();
  // Both containers are empty and so agree; nothing needs rebuilding.
  FIndexStale = false;
}

// ---- TRVRTFTables ----

void TRVRTFTables::ClearColors()
{
  // The list and its index are always cleared together, as the index holds positions in the list.
  FColors.clear();
  FColorIndex.clear();
}

void TRVRTFTables::AddColor(TColor Color)
{
  // The size before appending is the new colour's position. A colour added again is ignored and
  // keeps its first index, so numbers already written stay right.
  if (FColorIndex.emplace(Color, static_cast<int>(FColors.size())).second) FColors.push_back(Color);
}

int TRVRTFTables::AddFontFromStyle(const TCustomRVFontInfo& TextStyle)
{
  return FFontTable.AddUnique(TextStyle.FontName, TextStyle.Charset);
}

// Adds the font of a style that may define only half of it. A missing name becomes Arial and a
// missing charset DEFAULT_CHARSET; with both missing, nothing is added and -1 returned unless
// AddDefault is set.
int TRVRTFTables::AddFontFromStyleEx(const TCustomRVFontInfo& TextStyle, const TRVFontInfoProperties& ValidProperties,
                                     bool AddDefault)
{
  const bool validName = ValidProperties[rvfiFontName], validCharset = ValidProperties[rvfiCharset];
  if (!validName && !validCharset && !AddDefault) return -1;
  return FFontTable.AddUnique(validName ? StringView(TextStyle.FontName) : StringView(u"Arial"),
                              validCharset ? TextStyle.Charset : DEFAULT_CHARSET);
}

int TRVRTFTables::AddFont(const TRVFontRecord& Font)
{
  return FFontTable.AddUnique(Font.Name, Font.Charset);
}

// Markers have no table of their own: they share the fonts of the text, and GetMarkerFontIndex
// looks there too.
int TRVRTFTables::AddMarkerFont(const TRVFontRecord& MarkerFont)
{
  return AddFont(MarkerFont);
}

int TRVRTFTables::GetMarkerFontIndex(const TRVFontRecord& MarkerFont) const
{
  return GetFontIndex(MarkerFont);
}

int TRVRTFTables::GetColorIndex(TColor Color) const
{
  const auto it = FColorIndex.find(Color);
  return it == FColorIndex.end() ? -1 : it->second;
}

int TRVRTFTables::GetFontStyleIndex(const TCustomRVFontInfo& TextStyle) const
{
  return FFontTable.Find(TextStyle.FontName, TextStyle.Charset);
}

int TRVRTFTables::GetFontIndex(const TRVFontRecord& Font) const
{
  return FFontTable.Find(Font.Name, Font.Charset);
}

void TRVRTFTables::ClearStyleSheetMap()
{
  FStyleSheetMap.clear();
  FStyleSheetFirst.clear();
}

void TRVRTFTables::AddStyleSheetMap(int StyleTemplateNo)
{
  // Keeps the first position of a template that is added more than once, while the list below
  // records every addition.
  FStyleSheetFirst.emplace(StyleTemplateNo, static_cast<int>(FStyleSheetMap.size()));
  FStyleSheetMap.push_back(StyleTemplateNo);
}

// A template may have two entries in a row, the second for its character style. With the list 4,
// 7, 7, template 7 gives 1, or 2 when CharStyle is set; template 4 gives 0 either way, as its
// neighbour differs. An unknown template gives -1.
int TRVRTFTables::GetStyleSheetIndex(int StyleTemplateNo, bool CharStyle) const
{
  const auto it = FStyleSheetFirst.find(StyleTemplateNo);
  if (it == FStyleSheetFirst.end()) return -1;
  const auto next = static_cast<std::size_t>(it->second) + 1;
  if (CharStyle && next < FStyleSheetMap.size() && FStyleSheetMap[next] == StyleTemplateNo)
    return static_cast<int>(next);
  return it->second;
}

// ---- text ----

String MakeRTFBookmarkName(StringView Name)
{
  // Replaces each character that is not a letter or digit by one underscore, so Chapter 1.2
  // becomes Chapter_1_2. Different names can come out equal, as with a b and a_b, and nothing here
  // keeps them apart.
  String result;
  result.reserve(std::min(Name.size(), kBookmarkNameLength));
  for (std::size_t i = 0; i < Name.size() && result.size() < kBookmarkNameLength;) {
    UChar32 c = 0;
    const std::size_t start = i;
    // Moves i past one unit or a whole surrogate pair. An unpaired half is no letter and becomes
    // an underscore.
    U16_NEXT(Name.data(), i, Name.size(), c);
    if (!u_isalnum(c)) {
      result += u'_';
    } else if (result.size() + (i - start) <= kBookmarkNameLength) {
      result.append(Name.substr(start, i - start));
    } else {
      break;  // a pair that would be cut in two
    }
  }
  return result;
}

std::string AnsiToRTFString(std::string_view Text, bool Raw, bool NbspAsTilde, bool HexSpecial, bool EscapeQuotes)
{
  std::string out;
  out.reserve(Text.size());
  AppendAnsiToRTF(out, Text, Raw, NbspAsTilde, HexSpecial, EscapeQuotes);
  return out;
}

void WriteRTFUnicodeText(qvx::TStream& Stream, StringView Text, TRVCodePage CodePage, bool DuplicateUnicode,
                         bool ForceFallback, bool Raw, bool FieldMode, bool HexSpecial, bool EscapeQuotes)
{
  std::string out;
  out.reserve(Text.size());
  // Collected in memory first, so that the stream gets one write instead of many small ones.
  AppendRTFUnicodeText(out, Text, CodePage, DuplicateUnicode, ForceFallback, Raw, FieldMode, HexSpecial, EscapeQuotes);
  Put(Stream, out);
}

std::string UnicodeToRTFString(StringView Text, TRVCodePage CodePage, bool DuplicateUnicode, bool ForceFallback,
                               bool Raw, bool HexSpecial)
{
  std::string out;
  AppendRTFUnicodeText(out, Text, CodePage, DuplicateUnicode, ForceFallback, Raw, false, HexSpecial, false);
  return out;
}

std::string UnicodeToRTFFieldString(StringView Text, TRVCodePage CodePage, bool DuplicateUnicode)
{
  std::string out;
  // Field text always gets fallbacks, has its backslashes written fourfold and its quotes escaped,
  // so C:\a goes out with four backslashes.
  AppendRTFUnicodeText(out, Text, CodePage, DuplicateUnicode, true, false, true, false, true);
  return out;
}

std::string UnicodeToRTFStringSimple(StringView Text, TRVCodePage CodePage, bool DuplicateUnicode)
{
  std::string out;
  AppendRTFUnicodeText(out, Text, CodePage, DuplicateUnicode, true, false, false, false, false);
  return out;
}

// Only switches styles on; turning off those in force before is up to the caller. No space follows
// the keywords, so another keyword or a delimiter must come before any text.
void WriteRTFFontStyleKeywords(qvx::TStream& Stream, TFontStyles FontStyle)
{
  std::string out;
  if (FontStyle & fsBold) out += "\\b";
  if (FontStyle & fsItalic) out += "\\i";
  if (FontStyle & fsUnderline) out += "\\ul";
  if (FontStyle & fsStrikeOut) out += "\\strike";
  Put(Stream, out);
}

void WriteRTFMarkerFontProperties(qvx::TStream& Stream, const TRVFontRecord& MarkerFont,
                                  const TCustomRVRTFTables& Tables, const TRVStyle& RVStyle)
{
  if (const int font = Tables.GetMarkerFontIndex(MarkerFont); font >= 0) Put(Stream, "\\f" + Num(font));
  WriteRTFFontStyleKeywords(Stream, MarkerFont.Style);
  // RTF counts font sizes in half points: size 10 gives \fs20.
  Put(Stream, "\\fs" + Num(std::int64_t{MarkerFont.Size} * 2));
  // The language is written only for a charset that is neither the default nor that of the first
  // text style. For a charset other than the default, the style must therefore have at least one
  // text style.
  if (MarkerFont.Charset != DEFAULT_CHARSET && MarkerFont.Charset != RVStyle.TextStyles().Items(0).Charset)
    if (const int language = FontCharsetToLanguage(MarkerFont.Charset); language != 0)
      Put(Stream, "\\lang" + Num(language));
  // The window text colour is taken as the default and needs no keyword. Other marker colours must
  // have been added to the table first, as GetColorIndex gives -1 for unknown ones.
  if (MarkerFont.Color != clWindowText) Put(Stream, "\\cf" + Num(Tables.GetColorIndex(MarkerFont.Color)));
}

// ---- pictures ----

void LimitRTFPictureSize(int& Width, int& Height)
{
  // When the larger side exceeds MaxRTFPictureSize it is brought down to it and the other side
  // shrinks in proportion: a picture twice too large is halved both ways. The product is formed in
  // floating point, which cannot overflow as int would.
  const std::int64_t larger = std::max(Width, Height);
  if (larger <= MaxRTFPictureSize) return;
  const auto scaled = [larger](int v) {
    return RVRoundNearest(static_cast<double>(v) * MaxRTFPictureSize / static_cast<double>(larger));
  };
  Width = scaled(Width);
  Height = scaled(Height);
}

// Writes the bytes after the first Skip ones, as hex digits or as a \bin group. A Skip at or
// beyond the end leaves no data, and in binary form then no group either.
void WriteRTFPictureData(qvx::TStream& Stream, std::string_view Bytes, std::size_t Skip, TRVRTFOptions Options)
{
  const std::string_view data = Skip < Bytes.size() ? Bytes.substr(Skip) : std::string_view();
  if (Options & rvrtfSavePicturesBinary) {
    if (data.empty()) return;
    // The count must be exact: a reader takes that many raw bytes after the one space, without
    // looking for braces or backslashes among them.
    Put(Stream, "{\\bin" + Num(static_cast<std::int64_t>(data.size())) + ' ');
    Put(Stream, data);
    Put(Stream, "}");
  } else {
    Put(Stream, BytesToHex(data));
  }
}

void WriteRTFDIBData(qvx::TStream& Stream, std::string_view Bytes, TRVRTFOptions Options)
{
  // Drops the 14-byte file header; an RTF bitmap starts at its information header.
  WriteRTFPictureData(Stream, Bytes, 14, Options);
}

void WriteRTFWMFData(qvx::TStream& Stream, std::string_view Bytes, TRVRTFOptions Options)
{
  // Drops the 22-byte placeable header, which belongs to the file format and not to the metafile
  // records RTF expects.
  WriteRTFPictureData(Stream, Bytes, 22, Options);
}

void WriteRTFPngHeader(qvx::TStream& Stream, int Width, int Height)
{
  Put(Stream, "\\pngblip\\picw" + Num(Width) + "\\pich" + Num(Height) + ' ');
}

void WriteRTFDIBHeader(qvx::TStream& Stream, int WidthBytes, int Width, int Height)
{
  Put(Stream, "\\dibitmap0\\wbmwidthbytes" + Num(WidthBytes) + "\\picw" + Num(Width) + "\\pich" + Num(Height) + ' ');
}

void WriteRTFEMFHeader(qvx::TStream& Stream, int Width, int Height)
{
  Put(Stream, "\\emfblip\\picw" + Num(Width) + "\\pich" + Num(Height) + ' ');
}

// Writes nothing when the graphic cannot be converted, so on false the caller can still put
// another format into the same group. A graphic that is PNG already is written without being
// encoded again.
bool WriteRTFPng(qvx::TStream& Stream, const TRVGraphic& Graphic, TRVRTFOptions Options)
{
  std::unique_ptr<TRVGraphic> converted;
  const TRVGraphic* png = &Graphic;
  if (Graphic.Type != rvgtPNG) {
    converted = GraphicToPng(Graphic);
    png = converted.get();
  }
  if (!png) return false;
  WriteRTFPngHeader(Stream, png->Width, png->Height);
  WriteRTFPictureData(Stream, png->Bytes, 0, Options);
  return true;
}

bool WriteRTFBitmapAsDIB(qvx::TStream& Stream, const TRVGraphic& Graphic, TRVRTFOptions Options)
{
  std::unique_ptr<TRVGraphic> drawn;
  const TRVGraphic* bitmap = &Graphic;
  // Other types are drawn on white first. A bitmap is used as it is and keeps its own bit count.
  if (Graphic.Type != rvgtBitmap) {
    drawn = ToBitmap(Graphic, 0xFFFFFF, true);
    bitmap = drawn.get();
  }
  constexpr std::size_t kHeaders = 14 + 40;  // file header and the smallest information header
  // Checked before any output, so a false result leaves the stream untouched.
  if (!bitmap || bitmap->Bytes.size() < kHeaders) return false;
  // The bit count of a core header (12 bytes) or of any later one.
  const std::int64_t bitCount = U16(bitmap->Bytes, U32(bitmap->Bytes, 14) == 12 ? 24 : 28);
  // Bytes in a row, rounded up to a multiple of 4: 5 pixels of 24 bits are 120 bits and give 16.
  const std::int64_t widthBytes = (std::int64_t{bitmap->Width} * bitCount + 31) / 32 * 4;
  WriteRTFDIBHeader(Stream, Clamp32(widthBytes), bitmap->Width, bitmap->Height);
  WriteRTFDIBData(Stream, bitmap->Bytes, Options);
  return true;
}

// Unlike WriteRTFBitmapAsDIB it flattens the picture to 24 bits on white, so no transparency data
// reaches the file. A picture that cannot be decoded adds nothing to the stream.
void WriteRTFBitmap(qvx::TStream& Stream, const TRVGraphic& Graphic, TRVRTFOptions Options)
{
  if ((Options & rvrtfPNGInsteadOfBitmap) && IsPngClassAvailable()) {
    WriteRTFPng(Stream, Graphic, Options);
    return;
  }
  if (const auto white = WhiteBitmap24(Graphic)) WriteRTFBitmapAsDIB(Stream, *white, Options);
}

// Writes one complete picture group; a null graphic writes nothing. The wanted size in twips comes
// first, then the keywords and data of the format chosen. The results of the format writers are
// not used here, so the group is closed even when one of them wrote no data.
void WriteRTFPicture(qvx::TStream& Stream, const TRVStyle& RVStyle, const TRVGraphic* Graphic, bool HasId, int Id,
                     TRVRTFOptions Options, TRVStyleLength Height, TRVStyleLength Width)
{
  if (!Graphic) return;
  int goalWidth = 0, goalHeight = 0;
  GoalSize(RVStyle, *Graphic, Height, Width, goalWidth, goalHeight);
  Put(Stream, "{\\pict\\picwgoal" + Num(goalWidth) + "\\pichgoal" + Num(goalHeight));
  if (HasId) Put(Stream, "\\bliptag" + Num(Id));
  switch (Graphic->Type) {
    case rvgtBitmap:
      if ((Options & rvrtfPNGInsteadOfBitmap) && IsPngClassAvailable())
        WriteRTFPng(Stream, *Graphic, Options);
      else
        WriteRTFBitmapAsDIB(Stream, *Graphic, Options);
      break;
    case rvgtMetafile:
      WriteRTFMetafile(Stream, *Graphic, Options);
      break;
    // The graphic's own format comes first if its option allows it. Without rvrtfSaveBitmapDefault
    // the choice is then PNG: a JPEG with neither option set is encoded anew. With it,
    // WriteRTFBitmap decides, and may still pick PNG.
    default:
      if (Graphic->Type == rvgtJPEG && (Options & rvrtfSaveJpegAsJpeg))
        WriteRTFJpeg(Stream, *Graphic, Options);
      else if (Graphic->Type == rvgtPNG && (Options & rvrtfSavePngAsPng))
        WriteRTFPng(Stream, *Graphic, Options);
      else if (!(Options & rvrtfSaveBitmapDefault))
        WriteRTFPng(Stream, *Graphic, Options);  // in place of a metafile drawn here
      else
        WriteRTFBitmap(Stream, *Graphic, Options);
      break;
  }
  Put(Stream, "}");
}

// Writes one image of a list, or nothing when there is no list or Get finds no image for the
// index. It takes no size from the caller.
void WriteRTFImageListPicture(qvx::TStream& Stream, const TRVImageList* ImageList, int ImageIndex, bool HasId, int Id,
                              TRVRTFOptions Options)
{
  const TRVGraphic* image = ImageList ? ImageList->Get(ImageIndex) : nullptr;
  if (!image) return;
  Put(Stream, "{\\pict");
  if (HasId) Put(Stream, "\\bliptag" + Num(Id));
  if (!(Options & rvrtfSaveBitmapDefault)) {
    WriteRTFPng(Stream, *image, Options);  // in place of a metafile drawn here
  } else if (!((Options & rvrtfPNGInsteadOfBitmap) && WriteRTFPng(Stream, *image, Options))) {
    // Reached only if PNG was not asked for or failed without writing, so the group is still clean
    // of format keywords. The size comes from the list, not the image: 16 pixels give 240 twips,
    // at 15 per pixel.
    Put(Stream, "\\picwgoal" + Num(Clamp32(std::int64_t{ImageList->Width} * 15)) + "\\pichgoal" +
                    Num(Clamp32(std::int64_t{ImageList->Height} * 15)));
    WriteRTFBitmap(Stream, *image, Options);
  }
  Put(Stream, "}");
}

}  // namespace richtext
