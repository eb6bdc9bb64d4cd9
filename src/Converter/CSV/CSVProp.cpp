/*
 * Holds the settings of a CSV conversion job and works out how an input file has to be read.
 * FileCodePage picks the encoding, TCSVTextReader turns the bytes into lines and SplitCSVLine cuts
 * a line into fields; LoadColumns takes widths and names from these, and DetectTypes derives the
 * types through the number and date parsers. FColumns is shared by settings and analysis: columns
 * read by LoadFromIni are marked as loaded, and LoadColumns then keeps them as long as one layout
 * serves the job. AutoDetectDelimiters has to run before LoadColumns, because the analysis cuts
 * the fields with whatever FComma and FQuote hold at that moment.
 */
#include "Converter/CSV/CSVProp.h"

#include <unicode/ucsdet.h>
#include <unicode/unum.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "Common/MessageBusIntf.h"
#include "Common/xCodePage.h"
#include "Common/xDateTime.h"
#include "Common/xException.h"
#include "Common/xFormatSettings.h"
#include "Common/xStreams.h"
#include "Common/xSysUtils.h"
#include "Common/xTextUtil.h"
#include "Common/xUnicode.h"
#include "Common/xXMLIni.h"
#include "Converter/Core/ClassMan.h"
#include "Converter/Core/dmProject.h"

namespace qvx {

// The position of a name in such a list is the ordinal of its enum value: SaveToNode indexes the
// list with the value, and LoadFromNode turns the name back into an ordinal. A name put in out of
// step with the enum would shift the meaning of those after it.
const TEnumInfo& CSVDataTypeInfo()
{
  static const TEnumInfo info{{u"cdtString", u"cdtInteger", u"cdtFloat", u"cdtDatetime"}};
  return info;
}

const TEnumInfo& CSVAlignmentInfo()
{
  static const TEnumInfo info{{u"taLeftJustify", u"taRightJustify", u"taCenter"}};
  return info;
}

namespace {

const TEnumInfo& CSVConvertTypeInfo()
{
  static const TEnumInfo info{{u"cstDOC", u"cstDOCX", u"cstPDF", u"cstHTML", u"cstTXT", u"cstXLS", u"cstLotus",
                               u"cstDBF", u"cstCSV", u"cstTSV", u"cstXML", u"cstODS", u"cstXLSX", u"cstTIFF",
                               u"cstJPEG", u"cstSQL", u"cstAccess", u"cstSQLite", u"cstJSON"}};
  return info;
}

const TEnumInfo& JsonModeInfo()
{
  static const TEnumInfo info{{u"jmCompact", u"jmReadable", u"jmGZiped"}};
  return info;
}

const TEnumInfo& CSVEncodingInfo()
{
  static const TEnumInfo info{{u"ceANSI", u"ceUTF8", u"ceUnicode"}};
  return info;
}

// Indexed by the convert type in SetConvertType, so the order has to match CSVConvertTypeInfo
// entry for entry; for example, position 2 is cstPDF in one and "pdf" in the other.
constexpr std::array<StringView, 19> kDefaultExt = {u"doc", u"docx", u"pdf", u"html", u"txt", u"xls", u"",
                                                    u"dbf", u"csv", u"tsv", u"xml", u"ods", u"xlsx", u"tiff",
                                                    u"jpg", u"sql", u"mdb", u"sqlite", u"json"};

// The bytes code-page detection looks at.
constexpr std::size_t kDetectSample = 64 * 1024;

// Lets unique_ptr close the ICU detector on each return path of DetectCodePage. The match and its
// name belong to the detector, so the name has to be converted before the detector goes out of
// scope.
struct DetectorCloser {
  void operator()(UCharsetDetector* Detector) const { ucsdet_close(Detector); }
};

// ICU's most likely code page for the bytes; 0 when none.
int DetectCodePage(std::string_view Bytes)
{
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UCharsetDetector, DetectorCloser> detector(ucsdet_open(&status));
  if (U_FAILURE(status) || Bytes.empty()) return 0;
  ucsdet_setText(detector.get(), Bytes.data(), static_cast<int32_t>(Bytes.size()), &status);
  const UCharsetMatch* match = U_SUCCESS(status) ? ucsdet_detect(detector.get(), &status) : nullptr;
  const char* name = match && U_SUCCESS(status) ? ucsdet_getName(match, &status) : nullptr;
  return name && U_SUCCESS(status) ? CharsetToCodePage(std::string_view(name)) : 0;
}

struct NumberFormatCloser {
  void operator()(UNumberFormat* Format) const { unum_close(Format); }
};

// One locale's strict number parser and its decimal separator.
struct TCSVNumberFormat {
  // Null when ICU could not open the locale; TryCSVStrToFloat passes over such an entry.
  std::unique_ptr<UNumberFormat, NumberFormatCloser> Format;
  String DecimalSeparator;
};

TCSVNumberFormat MakeNumberFormat(const char* Locale, const String& Decimal)
{
  UErrorCode status = U_ZERO_ERROR;
  TCSVNumberFormat result;
  result.Format.reset(unum_open(UNUM_DECIMAL, nullptr, 0, Locale, nullptr, &status));
  if (U_FAILURE(status)) {
    result.Format.reset();
    return result;
  }
  // Without grouping and lenient parsing, a parser stops at the first character that does not fit.
  // TryCSVStrToFloat sees this from the end position and moves on to the next locale, so these two
  // attributes are what keeps the locales apart.
  unum_setAttribute(result.Format.get(), UNUM_GROUPING_USED, 0);
  unum_setAttribute(result.Format.get(), UNUM_LENIENT_PARSE, 0);
  if (!Decimal.empty()) {
    unum_setSymbol(result.Format.get(), UNUM_DECIMAL_SEPARATOR_SYMBOL, reinterpret_cast<const UChar*>(Decimal.data()),
                   static_cast<int32_t>(Decimal.size()), &status);
    result.DecimalSeparator = Decimal;
  } else {
    UChar symbol[8];
    const int32_t n = unum_getSymbol(result.Format.get(), UNUM_DECIMAL_SEPARATOR_SYMBOL, symbol, 8, &status);
    if (U_SUCCESS(status)) result.DecimalSeparator.assign(reinterpret_cast<const char16_t*>(symbol), n);
  }
  return result;
}

// The program's locale, then "en-US", "fr-CA" and "ru-RU". ICU parsers are
// not shared between threads.
const std::vector<TCSVNumberFormat>& NumberFormats()
{
  // Built once per thread, on its first number. The decimal separator of the first entry is read
  // at that time, so a later change of the format settings does not reach a list that already
  // exists.
  thread_local const std::vector<TCSVNumberFormat> formats = [] {
    std::vector<TCSVNumberFormat> list;
    list.push_back(MakeNumberFormat("en_US_POSIX", String(1, FormatSettings().DecimalSeparator)));
    list.push_back(MakeNumberFormat("en_US", u""));
    list.push_back(MakeNumberFormat("fr_CA", u""));
    list.push_back(MakeNumberFormat("ru_RU", u""));
    return list;
  }();
  return formats;
}

// Full Unicode case folding.
bool SameText(StringView A, StringView B)
{
  UErrorCode status = U_ZERO_ERROR;
  return u_strCaseCompare(reinterpret_cast<const UChar*>(A.data()), static_cast<int32_t>(A.size()),
                          reinterpret_cast<const UChar*>(B.data()), static_cast<int32_t>(B.size()),
                          U_FOLD_CASE_DEFAULT, &status) == 0;
}

bool IsDigits(StringView Text)
{
  return std::all_of(Text.begin(), Text.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

}  // namespace

// ---------------------------------------------------------------- columns

void TCSVColumnProperties::Init(std::int32_t AIndex)
{
  Index = AIndex;
  Visible = true;
  Alignment = TCSVAlignment::taLeftJustify;
  // Column 0 is no field of the file: LoadColumns puts a constant "1" in front of each row, which
  // makes this column an integer and moves file field k to column k + 1.
  Datatype = AIndex == 0 ? cdtInteger : cdtString;
  Name = u"Column " + IntToStr(AIndex + 1);
  Width = 0;
  Float = 0;
  FUserWidth = false;
}

void TCSVColumnProperties::SetUserWidth(std::int32_t Value)
{
  FUserWidth = true;
  Width = Value;
}

// Expects a column fresh from Init: a missing attribute other than the name, or an unknown enum
// name, leaves the value Init gave. Widths are held to 0..255, so a stored 400 becomes 255. A
// stored width counts as set by the user, and LoadColumns then no longer measures that column.
void TCSVColumnProperties::LoadFromNode(IXMLNode& Node)
{
  Name = Node.GetValues(u"name");
  Visible = Node.ValueExists(u"visible") ? Node.GetValueBool(u"visible") : true;
  if (Node.ValueExists(u"width")) SetUserWidth(std::clamp(Node.GetValueInt(u"width"), 0, 255));
  if (Node.ValueExists(u"float")) Float = Node.GetValueInt(u"float");
  if (Node.ValueExists(u"alignment")) {
    const int value = EnumOrdinal(CSVAlignmentInfo(), Node.GetValues(u"alignment"));
    if (value >= 0) Alignment = static_cast<TCSVAlignment>(value);
  }
  if (Node.ValueExists(u"datatype")) {
    const int value = EnumOrdinal(CSVDataTypeInfo(), Node.GetValues(u"datatype"));
    if (value >= 0) Datatype = static_cast<TCSVDataType>(value);
  }
}

void TCSVColumnProperties::SaveToNode(IXMLNode& Node) const
{
  if (!Name.empty()) Node.SetValues(u"name", Name);
  Node.SetValueBool(u"visible", Visible);
  Node.SetValueInt(u"width", Width);
  if (Float > 0) Node.SetValueInt(u"float", Float);
  Node.SetValues(u"alignment", CSVAlignmentInfo().Names[static_cast<int>(Alignment)]);
  Node.SetValues(u"datatype", CSVDataTypeInfo().Names[Datatype]);
}

TCSVColumnProperties& TCSVColumns::GetItem(int Index)
{
  // Grows the list on demand, so that indexing is also the way to add columns. Index 3 on an empty
  // list creates columns 0 to 3, each initialised with its own position, since Count() is read
  // before the push. The items are held by pointer, so a returned reference survives further
  // growth, but not a Clear that drops its column.
  QVX_ASSERT(Index >= 0 && Index < kMaxCSVColumns, "CSV column index out of range");
  while (Count() <= Index) {
    auto column = std::make_unique<TCSVColumnProperties>();
    column->Init(Count());
    FItems.push_back(std::move(column));
  }
  return *FItems[Index];
}

void TCSVColumns::Clear(int MaxColumns)
{
  // Zero or less empties the list, a smaller number cuts the tail off, and a larger one removes
  // nothing. The loaded mark is dropped in each case, so LoadFromIni has to set it after its own
  // Clear.
  if (MaxColumns <= 0)
    FItems.clear();
  else if (MaxColumns < Count())
    FItems.resize(MaxColumns);
  FLoaded = false;
}

TCSVColumnProperties* TCSVColumns::Find(StringView Name) const
{
  // With duplicate names, the column furthest to the left wins.
  for (const auto& column : FItems)
    if (SameText(column->Name, Name)) return column.get();
  return nullptr;
}

// ---------------------------------------------------------------- formats

TCSVFormats::TCSVFormats()
{
  // The defaults are copied from the program's settings when the object is made; settings changed
  // afterwards do not alter an existing object.
  const TFormatSettings& fs = FormatSettings();
  FDateTime = fs.ShortDateFormat + u" " + fs.ShortTimeFormat;
  FDate = fs.ShortDateFormat;
  FTime = fs.ShortTimeFormat;
  FCurrency = u"$" + FFloat;  // the program's currency format puts the symbol first
  FSeparatorDate = String(1, fs.DateSeparator);
  FSeparatorThousand = String(1, fs.ThousandSeparator);
  FSeparatorTime = String(1, fs.TimeSeparator);
  FSeparatorDecimal = String(1, fs.DecimalSeparator);
}

const TPropTableOf<TCSVFormats>& TCSVFormats::Table()
{
  using C = TCSVFormats;
  static const TPropTableOf<C> table = [] {
    TPropTableOf<C> t(u"TCSVFormats", nullptr);
    t.Field(u"Integer", &C::FInteger)
        .Field(u"Float", &C::FFloat)
        .Field(u"Date", &C::FDate)
        .Field(u"Time", &C::FTime)
        .Field(u"DateTime", &C::FDateTime)
        .Field(u"Null", &C::FNull)
        .Field(u"Bool_True", &C::FBool_True)
        .Field(u"Bool_False", &C::FBool_False)
        .Field(u"SeparatorDecimal", &C::FSeparatorDecimal)
        .Field(u"SeparatorThousand", &C::FSeparatorThousand)
        .Field(u"SeparatorDate", &C::FSeparatorDate)
        .Field(u"SeparatorTime", &C::FSeparatorTime);
    return t;
  }();
  return table;
}

// ---------------------------------------------------------------- reading rules

namespace {

enum TSplitState { sFieldStart, sPlain, sQuoted, sAfterQuote, sSkip };
enum TSplitAction { saNone, saAppend, saAppendQuote, saEndField };

// One character of SplitCSVLine's walk: the next state and what it does to the field.
TSplitAction SplitStep(TSplitState& State, char16_t c, char16_t Quote, char16_t Delimiter)
{
  // On saEndField the state is left as it was, and the caller has to set it back to sFieldStart;
  // otherwise the next field would start as plain text and its opening quote would be kept. With
  // quote " and a comma, the text "a""b"x,c gives a"b and then c: the doubled quote yields one
  // quote, and the x after the closing quote is skipped up to the delimiter. A Quote of 0 turns
  // quoting off.
  switch (State) {
    case sFieldStart:
      if (Quote != 0 && c == Quote) {
        State = sQuoted;
        return saNone;
      }
      if (c == Delimiter) return saEndField;
      State = sPlain;
      return saAppend;
    case sPlain:  // a quote here is an ordinary character
      return c == Delimiter ? saEndField : saAppend;
    case sQuoted:
      if (c != Quote) return saAppend;
      State = sAfterQuote;
      return saNone;
    case sAfterQuote:
      if (c == Quote) {  // a doubled quote
        State = sQuoted;
        return saAppendQuote;
      }
      if (c == Delimiter) return saEndField;
      State = sSkip;  // text after the closing quote is dropped
      return saNone;
    case sSkip:
      return c == Delimiter ? saEndField : saNone;
  }
  return saNone;
}

// The state after walking Text from State.
TSplitState WalkCSVText(StringView Text, TSplitState State, char16_t Quote, char16_t Delimiter)
{
  for (const char16_t c : Text)
    if (SplitStep(State, c, Quote, Delimiter) == saEndField) State = sFieldStart;
  return State;
}

}  // namespace

void SplitCSVLine(StringView Line, char16_t Quote, char16_t Delimiter, std::vector<String>& List)
{
  if (Delimiter == 0) return;
  List.clear();
  TSplitState state = sFieldStart;
  String field;
  for (const char16_t c : Line) {
    if (state == sFieldStart) field.clear();
    switch (SplitStep(state, c, Quote, Delimiter)) {
      case saNone:
        break;
      case saAppend:
        field += c;
        break;
      case saAppendQuote:
        field += Quote;
        break;
      case saEndField:
        List.push_back(field);
        field.clear();
        state = sFieldStart;
        break;
    }
  }
  if (Quote != 0 && field.size() > 1 && field.front() == Quote && field.back() == Quote)
    field = field.substr(1, field.size() - 2);
  // The last field has no delimiter behind it, so it is added here. An empty line therefore gives
  // one empty field, and "a," gives two, the second of them empty.
  List.push_back(field);
}

bool IsQuoteOpen(StringView Line, char16_t Quote, char16_t Delimiter)
{
  // Only a line that ends inside the quotes counts as open. After a closing quote at the end of
  // the line the state is sAfterQuote, so a finished field gives false.
  return Quote != 0 && WalkCSVText(Line, sFieldStart, Quote, Delimiter) == sQuoted;
}

TCSVTextReader::TCSVTextReader(const String& FileName, int CodePage) : FCodePage(CodePage)
{
  FFile.open(StringToUtf8(FileName), std::ios::binary);
  if (!FFile) throw EFOpenError(u"Cannot open file \"" + FileName + u"\"");
  FFile.seekg(0, std::ios::end);
  FSize = static_cast<std::int64_t>(FFile.tellg());
  FFile.seekg(0);
  Fill();
  // A byte order mark overrides the code page passed in; without one, the code page decides the
  // unit size and byte order. The four-byte marks have to be tested first, because FF FE 00 00
  // also begins with the two-byte mark FF FE. Their length is given explicitly since the literals
  // contain NULs. A file shorter than a mark compares as unequal.
  const auto starts = [&](std::string_view bom) { return FBuffer.compare(0, bom.size(), bom) == 0; };
  std::size_t bom = 0;
  if (starts(std::string_view("\xFF\xFE\0\0", 4))) {
    FCodePage = 12000, FUnit = 4, bom = 4;
  } else if (starts(std::string_view("\0\0\xFE\xFF", 4))) {
    FCodePage = 12001, FUnit = 4, FBigEndian = true, bom = 4;
  } else if (starts("\xFF\xFE")) {
    FCodePage = CP_UTF16LE, FUnit = 2, bom = 2;
  } else if (starts("\xFE\xFF")) {
    FCodePage = CP_UTF16BE, FUnit = 2, FBigEndian = true, bom = 2;
  } else if (starts("\xEF\xBB\xBF")) {
    FCodePage = CP_UTF8, bom = 3;
  } else if (FCodePage == CP_UTF16LE || FCodePage == CP_UTF16BE) {
    FUnit = 2, FBigEndian = FCodePage == CP_UTF16BE;
  } else if (FCodePage == 12000 || FCodePage == 12001) {
    FUnit = 4, FBigEndian = FCodePage == 12001;
  }
  FAt = bom;
  // Counts file bytes, so the skipped mark is included from the start.
  FConsumed = static_cast<std::int64_t>(bom);
}

bool TCSVTextReader::Fill()
{
  // After a short read at the end of the file the stream is in a failed state, so further calls
  // return here and leave the buffer as it is. Otherwise the used bytes are dropped and FAt goes
  // back to 0, which makes positions taken before the call invalid; ReadLine restarts its scan
  // from FAt for that reason.
  if (!FFile) return false;
  FBuffer.erase(0, FAt);
  FAt = 0;
  char chunk[64 * 1024];
  FFile.read(chunk, sizeof chunk);
  const std::streamsize got = FFile.gcount();
  FBuffer.append(chunk, static_cast<std::size_t>(got));
  return got > 0;
}

bool TCSVTextReader::Eof()
{
  // Not a mere query: once the buffer is used up, this reads the next chunk. Callers ask it before
  // ReadLine, which at the end of the file returns an empty string that looks just like an empty
  // line.
  return FAt >= FBuffer.size() && !Fill();
}

String TCSVTextReader::ReadLine()
{
  // Tests one whole code unit for a line feed, low byte first. In big-endian UTF-16 the line feed
  // is 00 0A, so i = 0 checks at + 1 for 0A and i = 1 checks at for 00. The scan moves by whole
  // units, so a 0A byte that is part of another character does not end the line.
  const auto isLF = [&](std::size_t at) {
    if (FUnit == 1) return FBuffer[at] == '\n';
    for (int i = 0; i < FUnit; ++i) {
      const std::size_t byte = FBigEndian ? at + FUnit - 1 - i : at + i;
      if (FBuffer[byte] != (i == 0 ? '\n' : '\0')) return false;
    }
    return true;
  };
  // The bytes kept of the line; the rest of an overlong line is read past.
  std::string bytes;
  const auto keep = [&](std::size_t count) {
    // The stored bytes never exceed kCSVMaxLineBytes, so the subtraction cannot wrap. FAt and
    // FConsumed still move by the full count, which keeps the position right when a line is cut.
    bytes.append(FBuffer, FAt, std::min(count, kCSVMaxLineBytes - bytes.size()));
    FAt += count;
    FConsumed += static_cast<std::int64_t>(count);
  };
  for (;;) {
    // Each round takes the bytes up to a line feed or, failing that, all whole units in the
    // buffer, and then refills. If nothing more comes, what is left forms the last line, which
    // needs no line feed of its own.
    std::size_t scan = FAt;
    while (scan + FUnit <= FBuffer.size() && !isLF(scan)) scan += FUnit;
    if (scan + FUnit <= FBuffer.size()) {
      keep(scan - FAt);
      FAt += FUnit;
      FConsumed += FUnit;
      break;
    }
    keep(scan - FAt);  // a partial code unit stays for the next fill
    if (!Fill()) {
      keep(FBuffer.size() - FAt);
      break;
    }
  }
  // NULs in 8-bit text are padding, no characters.
  if (FUnit == 1) std::erase(bytes, '\0');
  // Decoding waits until the line is complete, so a multi-byte character that lies across two
  // fills is still seen whole. A carriage return is removed only at the end of the line; one
  // inside it is data and does not break the line.
  String line = DecodeText(bytes, FCodePage);
  if (!line.empty() && line.back() == u'\r') line.pop_back();
  return line;
}

String TCSVTextReader::ReadLogicalLine(char16_t Quote, char16_t Delimiter, int MaxLines, int& Lines)
{
  String line = ReadLine();
  Lines = 1;
  if (Quote == 0) return line;
  // The split's state carried from line to line, so each joined line is walked once.
  TSplitState state = WalkCSVText(line, sFieldStart, Quote, Delimiter);
  while (state == sQuoted && (MaxLines <= 0 || Lines < MaxLines) && line.size() < kCSVMaxLogicalLine && !Eof()) {
    const String next = ReadLine();
    ++Lines;
    // The line break that is joined in has to be walked as well, since the state must match the
    // text that SplitCSVLine will later see.
    state = WalkCSVText(u"\r\n", state, Quote, Delimiter);
    state = WalkCSVText(next, state, Quote, Delimiter);
    line += u"\r\n";
    line += next;
  }
  return line;
}
bool TryCSVStrToFloat(StringView Text, double& Value, bool* IsFloat, bool LocaleOnly)
{
  if (Text.empty()) return false;
  // The first locale that uses up the whole text wins. With a point as the program's decimal
  // separator, "1,5" stops the first two parsers after the 1, and the fr_CA parser reads it as
  // 1.5. Value and IsFloat are written only on success.
  for (const TCSVNumberFormat& format : NumberFormats()) {
    if (LocaleOnly && &format != &NumberFormats().front()) break;
    if (!format.Format) continue;
    UErrorCode status = U_ZERO_ERROR;
    int32_t pos = 0;
    const double value = unum_parseDouble(format.Format.get(), reinterpret_cast<const UChar*>(Text.data()),
                                          static_cast<int32_t>(Text.size()), &pos, &status);
    if (U_FAILURE(status) || pos != static_cast<int32_t>(Text.size()) || !std::isfinite(value)) continue;
    Value = value;
    // Decided by the text and not by the value: "3.0" counts as a float, although it is a whole
    // number.
    if (IsFloat) *IsFloat = !format.DecimalSeparator.empty() && Text.find(format.DecimalSeparator) != StringView::npos;
    return true;
  }
  return false;
}

namespace {

// Reads 1 to MaxDigits digits (exactly MaxDigits when Exact) at At.
bool ReadDigits(StringView Text, std::size_t& At, int MaxDigits, bool Exact, int& Value)
{
  // At moves past the digits read even when the result is false; CSVMaskToDateTime gives up on a
  // failure, so the position is not used again. With MaxDigits 2, "5/" gives 5 when Exact is off
  // and fails when it is on.
  int n = 0;
  Value = 0;
  while (n < MaxDigits && At < Text.size() && Text[At] >= u'0' && Text[At] <= u'9') {
    Value = Value * 10 + (Text[At++] - u'0');
    ++n;
  }
  return Exact ? n == MaxDigits : n > 0;
}

bool MatchName(StringView Text, std::size_t& At, const std::array<String, 12>& Names, int& Month)
{
  for (int i = 0; i < 12; ++i) {
    const String& name = Names[i];
    if (Text.size() - At >= name.size() && SameText(Text.substr(At, name.size()), name)) {
      At += name.size();
      Month = i + 1;
      return true;
    }
  }
  return false;
}

char16_t UpperAscii(char16_t c) { return c >= u'a' && c <= u'z' ? c - 32 : c; }

}  // namespace

bool CSVMaskToDateTime(StringView Text, StringView Mask, TDateTime& Value)
{
  if (Mask.size() < 5) return false;
  const TFormatSettings& fs = FormatSettings();
  // A date part of -1 means that the mask had no such field. Value is left alone until everything
  // has matched, so a caller can try one mask after another.
  int year = -1, month = -1, day = -1, hour = 0, minute = 0, second = 0, msec = 0;
  int pm = -1;
  std::size_t at = 0;
  std::size_t m = 0;
  const auto run = [&](char16_t letter) {
    std::size_t n = 0;
    while (m + n < Mask.size() && UpperAscii(Mask[m + n]) == letter) ++n;
    return n;
  };
  while (m < Mask.size()) {
    const char16_t letter = UpperAscii(Mask[m]);
    std::size_t n = run(letter);
    // A numeric field of at most Width digits; a run as long as Width asks for all of them.
    const auto field = [&](std::size_t Width, int& Value) {
      // "d" takes "5" as well as "15", while "dd" takes "05" but not "5". Cutting n to Width also
      // sets how far the mask moves on.
      n = std::min(n, Width);
      return ReadDigits(Text, at, static_cast<int>(Width), n == Width, Value);
    };
    bool ok = true;
    switch (letter) {
      case u'Y':
        if (n >= 4) {
          ok = ReadDigits(Text, at, 4, true, year);
          n = 4;
        } else if (n >= 2) {
          ok = ReadDigits(Text, at, 2, true, year);
          // Two-digit years from 00 to 69 fall in 2000 to 2069, and 70 to 99 in 1970 to 1999.
          year += year < 70 ? 2000 : 1900;
          n = 2;
        } else {
          ok = ReadDigits(Text, at, 1, true, year);
          year += 2000;
        }
        break;
      case u'M':
        // Four or more letters stand for the full month name, three for the short one, fewer for a
        // number. Minutes have their own letter, N, so M is a month even right after the hours.
        if (n >= 4)
          ok = MatchName(Text, at, fs.LongMonthNames, month), n = 4;
        else if (n == 3)
          ok = MatchName(Text, at, fs.ShortMonthNames, month);
        else
          ok = ReadDigits(Text, at, 2, n == 2, month);
        break;
      case u'D':
        ok = field(2, day);
        break;
      case u'H':
        ok = field(2, hour);
        break;
      case u'N':
        ok = field(2, minute);
        break;
      case u'S':
        ok = field(2, second);
        break;
      case u'Z':
        ok = field(3, msec);
        break;
      case u'A':
        // Only "AP" is a marker field. Any other A falls through to the literal branch and has to
        // appear in the text, where ASCII case is ignored.
        if (m + 1 < Mask.size() && UpperAscii(Mask[m + 1]) == u'P') {
          n = 2;
          const auto marker = [&](const String& s) {
            return Text.size() - at >= s.size() && SameText(Text.substr(at, s.size()), s);
          };
          if (marker(fs.TimeAMString))
            pm = 0, at += fs.TimeAMString.size();
          else if (marker(fs.TimePMString))
            pm = 1, at += fs.TimePMString.size();
          else
            ok = false;
          break;
        }
        [[fallthrough]];
      default:
        n = 1;
        ok = at < Text.size() && UpperAscii(Text[at]) == UpperAscii(Mask[m]);
        if (ok) ++at;
    }
    if (!ok) return false;
    m += n;
  }
  if (at != Text.size()) return false;
  // Converts the twelve-hour clock: 12 AM becomes 0, 12 PM stays 12 and 3 PM becomes 15. Hours
  // outside 1 to 12 are refused with a marker, and so is a marker without an hour field, since
  // hour is then still 0.
  if (pm >= 0) {
    if (hour < 1 || hour > 12) return false;
    hour = hour % 12 + (pm ? 12 : 0);
  }
  TDateTime date = 0, time = 0;
  // Missing date parts are filled in, so "mm/yyyy" gives the first of the month. With no date part
  // at all, the date stays 0 and Value is a bare time.
  if (year >= 0 || month >= 0 || day >= 0) {
    if (!TryEncodeDate(year < 0 ? 1900 : year, month < 0 ? 1 : month, day < 0 ? 1 : day, date)) return false;
  }
  if (!TryEncodeTime(hour, minute, second, msec, time)) return false;
  // In a TDateTime the fraction is the time of day even for negative days, so it has to be taken
  // away from them: day -2 at 06:00 is -2.25, and adding would give -1.75, which is another day.
  Value = date < 0 ? date - time : date + time;
  return true;
}

bool CSVStrToDateTime(StringView Text, TDateTime& Value)
{
  // The whole text has to match a mask, so a date with a time does not pass as a bare date. The
  // first match wins, which settles texts that fit several masks. CSVMaskToDateTime refuses masks
  // shorter than five characters, so a format such as "h:nn" never matches by itself.
  const TFormatSettings& fs = FormatSettings();
  for (const String& mask : {fs.ShortDateFormat + u" " + fs.LongTimeFormat, fs.ShortDateFormat + u" " + fs.ShortTimeFormat,
                             fs.ShortDateFormat, fs.LongTimeFormat, fs.ShortTimeFormat})
    if (CSVMaskToDateTime(Text, mask, Value)) return true;
  return false;
}

// ---------------------------------------------------------------- the job

TCSVProperties::TCSVProperties()
{
  SetConvertType(cstDOC);
}

const TPropTableOf<TCSVProperties>& TCSVProperties::Table()
{
  using C = TCSVProperties;
  static const TPropTableOf<C> table = [] {
    TPropTableOf<C> t(u"TCSVProperties", &TCustomProperties::Table());
    // The nested option objects are exposed as pointers to the job's own members, so a change made
    // through the table lands in the job. The cmd entries are other ways to set values that have
    // entries of their own, hence pfNotStored.
    t.Add(u"ConvertType", &C::FConvertType, &C::SetConvertType).Enum(CSVConvertTypeInfo()).Default(cstDOC)
        .Add(u"Comma", &C::GetComma, &C::SetComma)
        .Add(u"Quote", &C::GetQuote, &C::SetQuote)
        .Field(u"FirstRowIsHeader", &C::FirstRowIsHeader).Default(0)
        .Field(u"SkipRows", &C::SkipRows).Default(0)
        .Add(u"InputFormats", [](const C& c) { return const_cast<TCSVFormats*>(&c.FInputFormats); })
        .Add(u"OutputFormats", [](const C& c) { return const_cast<TCSVFormats*>(&c.FOutputFormats); })
        .Field(u"OutputEncoding", &C::OutputEncoding).Enum(CSVEncodingInfo()).Default(ceANSI)
        .Field(u"AllowCaptions", &C::AllowCaptions).Default(0)
        .Add(u"Paper", [](const C& c) { return const_cast<TPaperProperties*>(&c.FPaper); })
        .Add(u"PDF", [](const C& c) { return const_cast<TPDFFileProperties*>(&c.FPDF); })
        .Add(u"Title", [](const C& c) { return const_cast<TPageTitle*>(&c.FTitle); })
        .Add(u"SQL", [](const C& c) { return const_cast<TSQLFileProperties*>(&c.FSQL); })
        .Add(u"Access", [](const C& c) { return const_cast<TAccessFileProperties*>(&c.FAccess); })
        .Add(u"XLS", [](const C& c) { return const_cast<TXLSFileProperties*>(&c.FXLS); })
        .Add(u"XMLExport", [](const C& c) { return &c.XMLExport(); })
        .Field(u"JSONMode", &C::JSONMode).Enum(JsonModeInfo()).Default(jmCompact)
        .Add(u"ExportComma", &C::GetExportComma, &C::SetExportComma)
        .Add(u"ExportQuote", &C::GetExportQuote, &C::SetExportQuote)
        .Field(u"CodePage", &C::CodePage).Default(50001)
        .Field(u"CommonLayout", &C::CommonLayout).Default(0)
        // Which wizard pages apply to the job; read-only, so never persisted.
        .Add(u"WizardShowColumns", &C::IsCommonLayout)
        .Add(u"WizardShowData", &C::IsCommonLayout)
        .Add(u"wizardShowExcelCombine", [](const C& c) { return c.IsExcel() && c.CombineFiles(); })
        .Add(u"WizardShowExcelOptions", &C::IsExcel)
        .Add(u"WizardShowFile", [](const C& c) { return c.List().Count() == 1 && c.FConvertType != cstAccess; })
        .Add(u"WizardShowFolder", [](const C& c) { return c.List().Count() >= 2 && c.FConvertType != cstAccess; })
        .Add(u"WizardShowPaperFrame", [](const C& c) { return c.FConvertType == cstDOC || c.FConvertType == cstPDF; })
        .Add(u"WizardShowXMLOptions",
             [](const C& c) { return c.FConvertType == cstXML && c.XMLExport().Mode == xetTemplate; })
        .Add(u"CmdOptionsFile", &C::GetOptionsFile, &C::SetCmdOptionsFile).Flags(pfNotStored)
        .Add(u"cmdComma", &C::GetCmdComma, &C::SetCmdComma).Flags(pfNotStored)
        .Add(u"cmdQuote", &C::GetCmdQuote, &C::SetCmdQuote).Flags(pfNotStored)
        .Add(u"cmdExportComma", &C::GetCmdExportComma, &C::SetCmdExportComma).Flags(pfNotStored)
        .Add(u"cmdExportQuote", &C::GetCmdExportQuote, &C::SetCmdExportQuote).Flags(pfNotStored);
    return t;
  }();
  return table;
}

void TCSVProperties::SetConvertType(TCSVConvertType Value)
{
  // Choosing a type also resets values that depend on it: cstTSV and cstCSV replace the export
  // delimiter, and the two Excel types set the row limit of their format. A custom export
  // delimiter or row limit therefore has to be set after the type.
  FConvertType = Value;
  DefaultExt = String(kDefaultExt[Value]);
  if (Value == cstTSV) FExportComma = u'\t';
  if (Value == cstCSV) FExportComma = u';';
  if (Value == cstXLS) FXLS.MaxRows = 65536;
  if (Value == cstXLSX) {
    FXLS.Format = xffXLSX;
    FXLS.MaxRows = 1048576;
  }
}

TXMLExportProperties& TCSVProperties::XMLExport() const
{
  // Created on first use, even from a const job, so reading the property through the table is
  // enough to bring it into being.
  if (!FXMLExport) FXMLExport = std::make_unique<TXMLExportProperties>();
  return *FXMLExport;
}

namespace {

char16_t CommaOf(const String& Value)
{
  // Tab and space have names, as they are hard to see in a settings file. Otherwise only the first
  // character counts, and an empty value gives 0.
  if (SameTextAscii(Value, u"<tab>")) return u'\t';
  if (SameTextAscii(Value, u"<space>")) return u' ';
  return Value.empty() ? 0 : Value[0];
}

char16_t QuoteOf(const String& Value)
{
  if (Value.empty() || SameTextAscii(Value, u"<none")) return 0;
  return Value[0];
}

}  // namespace

void TCSVProperties::SetComma(const String& Value) { FComma = CommaOf(Value); }
void TCSVProperties::SetQuote(const String& Value) { FQuote = QuoteOf(Value); }
void TCSVProperties::SetExportComma(const String& Value) { FExportComma = CommaOf(Value); }
void TCSVProperties::SetExportQuote(const String& Value) { FExportQuote = QuoteOf(Value); }

String TCSVProperties::CmdCharText(char16_t C)
{
  return u"#" + IntToStr(C);
}

// Accepts a character or its code: "#9" and "#09" give a tab, and "44" gives a comma. A single
// character always stands for itself, so "9" is the digit. Codes wrap at 256, so "#300" is a comma
// too. Anything unreadable keeps Current, and so does the name "<tab>", which only CommaOf knows.
String TCSVProperties::CmdCharValue(const String& Value, char16_t Current)
{
  if (Value.size() == 1) return Value;
  if (Value.empty()) return String(1, Current);
  const StringView digits = Value[0] == u'#' ? StringView(Value).substr(1) : StringView(Value);
  int code = 0;
  if (!TryStrToInt(digits, code) || code < 0) return String(1, Current);
  return String(1, static_cast<char16_t>(code % 256));
}

void TCSVProperties::SetCmdComma(const String& Value)
{
  FComma = CommaOf(CmdCharValue(Value, FComma));
  // The flag stops AutoDetectDelimiters from replacing the user's choice; the plain SetComma does
  // not set it.
  FUserSettings |= ustComma;
}

void TCSVProperties::SetCmdQuote(const String& Value)
{
  FQuote = QuoteOf(CmdCharValue(Value, FQuote));
  FUserSettings |= ustQuote;
}

void TCSVProperties::SetCmdExportComma(const String& Value) { FExportComma = CommaOf(CmdCharValue(Value, FExportComma)); }
void TCSVProperties::SetCmdExportQuote(const String& Value) { FExportQuote = QuoteOf(CmdCharValue(Value, FExportQuote)); }

void TCSVProperties::SetCmdOptionsFile(const String& Value)
{
  FOptionsFile = Value;
  TXMLIni ini(Value);
  // LoadFromIni also clears the columns, so options given before this one can be overwritten by
  // the file. Without an "options" key only the file name is stored.
  if (ini.FindKey(u"options")) LoadFromIni(ini);
}

// Tells whether one set of columns serves the whole job. A single file shares it, and several
// files do when CommonLayout is set or they are combined. Excel output combined by sheets is the
// exception: it needs CommonLayout, even for one file. An empty list gives false.
bool TCSVProperties::IsCommonLayout() const
{
  const bool layout = List().Count() == 1 || (List().Count() > 1 && (CommonLayout || CombineFiles()));
  return layout && (!IsExcel() || !FXLS.CombineBySheets || CommonLayout);
}

bool TCSVProperties::IsExcel() const { return FConvertType == cstXLS || FConvertType == cstXLSX; }

int TCSVProperties::FileCodePage(const String& FileName)
{
  int result = CodePage;
  // Both 0 and 50001 ask for detection; any other code page is returned without opening the file.
  // The UTF-16 test has to come before the NULs are erased, since it relies on them. The result
  // can still be 0 when nothing fits.
  if (result == 0 || result == 50001) {
    std::ifstream file(StringToUtf8(FileName), std::ios::binary);
    if (!file) throw EFOpenError(u"Cannot open file \"" + FileName + u"\"");
    std::string sample(kDetectSample, '\0');
    file.read(sample.data(), static_cast<std::streamsize>(sample.size()));
    sample.resize(static_cast<std::size_t>(file.gcount()));
    result = DetectUTF16ByZeros(sample);
    if (result == 0) {
      std::erase(sample, '\0');  // as the reader drops them from 8-bit text
      result = DetectCodePage(sample);
    }
  }
  FLastCodepage = static_cast<std::uint16_t>(result);
  return result;
}

void TCSVProperties::AutoDetectDelimiters()
{
  if (List().Count() == 0) return;
  const String file = List().GetPath(0);
  TCSVTextReader reader(file, FileCodePage(file));
  const String line = reader.Eof() ? String() : reader.ReadLine();
  const auto count = [&](char16_t c) { return std::count(line.begin(), line.end(), c); };
  // Apostrophes win only when they outnumber the double quotes, so a line without either gives the
  // double quote.
  if (!(FUserSettings & ustQuote)) FQuote = count(u'\'') > count(u'"') ? u'\'' : u'"';
  if (!(FUserSettings & ustComma)) {
    // A candidate has to occur more often than the best so far, so ties go to the earlier one:
    // "a,b;c" gives the comma, and a line with none of them gives the tab. Characters inside
    // quotes are counted as well.
    char16_t best = u'\t';
    for (const char16_t c : {u',', u';', u'|'})
      if (count(c) > count(best)) best = c;
    FComma = best;
  }
}

void TCSVProperties::LoadColumns(const String& FileName, bool bAllRows)
{
  const bool common = IsCommonLayout();
  // Loaded columns are kept only while they serve the whole job; with separate layouts, each file
  // starts from an empty list.
  if (common && FColumns.Loaded()) return;
  if (!common) FColumns.Clear(0);
  try {
    const int codePage = FileCodePage(FileName);
    TCSVTextReader reader(FileName, codePage);
    for (int i = 0; i < SkipRows - 1 && !reader.Eof(); ++i) reader.ReadLine();
    // A limit of 0 means the whole file. A preview is always limited, even when all rows are asked
    // for.
    const int limit = !bAllRows || GetPreview() ? kCSVAnalysisRows : 0;
    int read = 0;
    int largest = 0;
    std::vector<String> fields;
    while ((limit == 0 || read < limit) && !reader.Eof()) {
      int lines = 0;
      // The limit counts physical lines. The loop condition keeps limit - read at 1 or more, which
      // matters because 0 would tell ReadLogicalLine that there is no limit.
      const String line = reader.ReadLogicalLine(FQuote, FComma, limit == 0 ? 0 : limit - read, lines);
      const bool first = read == 0;
      read += lines;
      SplitCSVLine(line, FQuote, FComma, fields);
      fields.insert(fields.begin(), u"1");
      const int n = std::min<int>(static_cast<int>(fields.size()), kMaxCSVColumns);
      for (int i = 0; i < n; ++i) {
        TCSVColumnProperties& column = FColumns[i];
        // Widths grow to the longest value seen, up to 255; a width set by the user is left alone.
        if (!column.IsUserWidth())
          column.Width = std::min<int>(
              255, std::max<int>(column.Width, static_cast<int>(UnquoteText(fields[i], FQuote).size())));
        if (FirstRowIsHeader && first && lines == 1) column.Name = fields[i];
      }
      largest = std::max(largest, n);
    }
    // Cuts off columns left over from an earlier, wider file; they can still be there because a
    // common layout does not clear the list first.
    FColumns.Clear(largest);
    TCSVTextReader types(FileName, codePage);
    for (int i = 0; i < SkipRows && !types.Eof(); ++i) types.ReadLine();
    DetectTypes(types);
  } catch (const EStreamError& e) {
    // Without a log the user gets a message and the load is aborted. With a log the error is
    // recorded and the method returns normally, so the next file can go on; columns gathered
    // before the error stay in place.
    if (!Log()) {
      if (GlobalBus) GlobalBus->Publish(u"message.show", MakeShowMessage(e.Message(), mtError).release(), true);
      throw EAbort(u"Can not load columns");
    }
    AddLog(liError, FileName, e.Message());
  }
}

void TCSVProperties::DetectTypes(TCSVTextReader& Reader)
{
  if (Reader.Eof()) return;
  std::vector<TCSVDataType> types(FColumns.Count(), cdtString);
  int strings = 0;
  std::vector<String> fields;
  for (int row = 0; row < kCSVAnalysisRows && !Reader.Eof(); ++row) {
    SplitCSVLine(Reader.ReadLine(), FQuote, FComma, fields);
    AnalizeValues(row, fields, types, strings);
    if (strings == static_cast<int>(types.size())) break;
  }
  // The types are counted by file field, so each goes one column to the right; column 0 keeps the
  // type it got from Init.
  for (int k = 0; k + 1 < FColumns.Count(); ++k) FColumns[k + 1].Datatype = types[k];
}

// Row 0 sets the type of each column, and later rows can only widen it. An integer column becomes
// float at the first float, and a float column stays float when whole numbers follow. Mixing dates
// with numbers gives a string, and so does an empty value. A string column never changes back,
// which also holds for a column that row 0 did not have.
void TCSVProperties::AnalizeValues(int Row, const std::vector<String>& Values, std::vector<TCSVDataType>& ColTypes,
                                   int& StringFieldCount) const
{
  const TFormatSettings& fs = FormatSettings();
  const std::size_t n = std::min(Values.size(), ColTypes.size());
  for (std::size_t k = 0; k < n; ++k) {
    TCSVDataType& type = ColTypes[k];
    if (Row > 0 && type == cdtString) continue;
    const String& value = Values[k];
    bool number = false, isFloat = false, date = false;
    // Values such as "007" and digit strings of ten or more look like codes or phone numbers; as
    // numbers they would lose their leading zeros or their form. They can still be taken as dates.
    const bool notNumber = (value.size() >= 2 && value[0] == u'0') || (value.size() >= 10 && IsDigits(value));
    double d = 0;
    if (!notNumber) number = TryCSVStrToFloat(value, d, &isFloat);
    if (!number && (value.find(fs.DateSeparator) != String::npos || value.find(fs.TimeSeparator) != String::npos)) {
      TDateTime dt = 0;
      date = CSVStrToDateTime(value, dt);
    }
    const auto makeString = [&] {
      if (type != cdtString || Row == 0) ++StringFieldCount;
      type = cdtString;
    };
    if (date) {
      if (Row == 0)
        type = cdtDatetime;
      else if (type != cdtDatetime)
        makeString();
    } else if (!number) {
      makeString();
    } else if (!isFloat) {
      if (Row == 0)
        type = cdtInteger;
      else if (type == cdtDatetime)
        makeString();
    } else {
      if (Row == 0 || type == cdtInteger || type == cdtFloat)
        type = cdtFloat;
      else
        makeString();
    }
  }
}

bool TCSVProperties::InitDestination()
{
  const bool result = TCustomProperties::InitDestination();
  // Detection opens the first file, which may fail. The path is published before the list is
  // cleared, because it is read from that list.
  try {
    AutoDetectDelimiters();
  } catch (const std::exception&) {
    if (List().Count() > 0) {
      if (GlobalBus) GlobalBus->Publish(u"csv.busy", Variant(List().GetPath(0)));
      List().Clear();
      return false;
    }
  }
  return result;
}

void TCSVProperties::CmdSetDestination(const String& FileName, String& CmdConvertType)
{
  TCustomProperties::CmdSetDestination(FileName, CmdConvertType);
  AutoDetectDelimiters();
}

void TCSVProperties::LoadFromIni(IXMLIni& Ini)
{
  TCustomProperties::LoadFromIni(Ini);
  // Clearing also drops the loaded mark, so settings without a columns key leave LoadColumns free
  // to analyse the file.
  FColumns.Clear(0);
  const void* mark = Ini.GetBookmark();
  if (Ini.OpenKey(u"\\columns", false)) {
    const IXMLNodePtr key = Ini.GetKeyNode();
    int position = 0;
    for (int i = 0; i < key->Count() && position < kMaxCSVColumns; ++i) {
      const IXMLNodePtr node = key->GetNode(i);
      // Other nodes are passed over without using up a position, so the columns stay contiguous
      // from 0.
      if (!node->IsName(u"column")) continue;
      FColumns[position++].LoadFromNode(*node);
    }
    FColumns.SetLoaded(true);
  }
  // The move to the columns key is undone here, so the caller goes on from the key it had open.
  Ini.SetBookmark(mark);
}

void TCSVProperties::SaveToIni(IXMLIni& Ini, TSecretsMode Secrets)
{
  TCustomProperties::SaveToIni(Ini, Secrets);
  const void* mark = Ini.GetBookmark();
  if (Ini.OpenKey(u"\\columns", true)) {
    const IXMLNodePtr key = Ini.GetKeyNode();
    // Columns from an earlier save have to go first, or the new ones would be added behind them.
    // Column 0 is written too, which keeps the positions right when LoadFromIni counts the nodes.
    key->Clear();
    for (const auto& column : FColumns) column->SaveToNode(*key->Add(u"column"));
  }
  Ini.SetBookmark(mark);
}

void RegisterCSVProperties()
{
  SetGlobalPropertiesClass(ClassReference<TCSVProperties, TCustomProperties>(u"TCSVProperties"));
}

}  // namespace qvx
