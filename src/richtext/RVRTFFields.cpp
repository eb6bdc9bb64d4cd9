// The RTF reader's fields: the instruction's first argument, the fields it
// reads itself (INCLUDEPICTURE and IMPORT through a handler, SYMBOL, SEQ,
// PAGE and NUMPAGES, TOC, DOCPROPERTY Pages), the others handed to OnField,
// and a field's end.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "richtext/RVRTFKeywords.h"
#include "richtext/RVRTFReaderInternal.h"

namespace richtext {

using namespace rtfkw;
using namespace rtfreader;

namespace {

// Makes an owned copy, so the result stays valid after the text behind s is gone.
String Trimmed(StringView s) { return String(TrimmedView(s)); }

// Folds only a to z, one unit at a time, so the copy has the same length and indexes as s.
// Accented letters stay as they are, which is enough for matching field names.
String Upper(StringView s)
{
  String r(s);
  for (char16_t& c : r)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return r;
}

// The whole of s as a number of type T; false for anything else.
template <class T>
bool ParseWhole(StringView s, T& Value)
{
  // from_chars reads plain chars, so the text is narrowed first. A unit above 127 is refused
  // rather than cut down to a byte that might look like a digit.
  std::string a;
  for (char16_t c : s) {
    if (c > 127) return false;
    a += static_cast<char>(c);
  }
  if (a.empty()) return false;
  // The end check refuses trailing text such as "12pt", and ec refuses a number too large for T.
  // from_chars takes a leading minus but no leading plus or blank.
  const auto [end, ec] = std::from_chars(a.data(), a.data() + a.size(), Value);
  return ec == std::errc() && end == a.data() + a.size();
}

// A whole decimal number (an optional sign, digits); false for anything else.
bool ParseDecimal(StringView s, int& Value) { return ParseWhole(s, Value); }

// from_chars also reads "inf" and "nan" as doubles, so the finite check has to follow the parse.
bool ParseNumber(StringView s, double& Value) { return ParseWhole(s, Value) && std::isfinite(Value); }

// The number format a "\* Name" switch names: the first of Formats the
// switch names, with or without the blank; Default when none.
template <class T, std::size_t N>
T NumberFormat(const String& Rest, const std::pair<std::u16string_view, T> (&Formats)[N], T Default)
{
  // This is a case-sensitive substring search, so a name that begins another one must come after
  // it in Formats. "\* ArabicDash" also contains "\* Arabic", and the longer name has to be tried
  // first.
  for (const char16_t* prefix : {u"\\* ", u"\\*"})
    for (auto [word, t] : Formats)
      if (Rest.find(String(prefix) + String(word)) != String::npos) return t;
  return Default;
}

}  // namespace

// StartIndex counts from 1 and Len includes the quotes; both are 0 when there is no argument. For
// "SEQ Figure \* roman" the scan stops at index 4 and the word ends before index 10, which gives
// StartIndex 5, Len 6 and "Figure".
String GetFieldCommandValueEx(StringView s, int& StartIndex, int& Len, bool IgnorePrefixes)
{
  StartIndex = Len = 0;
  std::size_t i = 1;
  for (; i < s.size(); ++i) {
    const char16_t c = s[i];
    // With IgnorePrefixes false, a switch before any argument means there is none. With true, the
    // scan steps over the switch, because its letter follows a backslash and not a blank:
    // INCLUDEPICTURE \d "a.png" gives a.png.
    if (!IgnorePrefixes && s[i - 1] == u' ' && c == u'\\' && i + 1 < s.size() && s[i + 1] != u'\\' && s[i + 1] != u'"')
      return String();
    if (c != u' ' && c != u'\\' && s[i - 1] == u' ') break;
  }
  if (i >= s.size()) return String();
  std::size_t end = i + 1;
  // A quoted argument may hold blanks, so it ends only at a blank that follows an unescaped quote.
  // The test end - 1 > i keeps the opening quote from counting as the closing one and keeps end -
  // 2 inside the text.
  if (s[i] == u'"') {
    while (end < s.size() && !(s[end] == u' ' && end - 1 > i && s[end - 1] == u'"' && s[end - 2] != u'\\')) ++end;
  } else {
    while (end < s.size() && s[end] != u' ') ++end;
  }
  StartIndex = static_cast<int>(i) + 1;
  Len = static_cast<int>(end - i);
  const StringView value = s.substr(i, end - i);
  if (value.size() >= 2 && value[0] == u'"') return String(value.substr(1, value.size() - 2));
  return String(value);
}

String GetFieldCommandValue(StringView s)
{
  int start, len;
  return GetFieldCommandValueEx(s, start, len, true);
}

TRVRTFErrorCode TRVRTFReader::FieldEnd()
{
  // A picture is still held here when the import handler gave one but marked it invalid. It is
  // reported with an empty name, at the field's end instead of at its instruction.
  if (OnNewPicture && FInvalidFieldPicture) {
    FRTFState.FParaProps.Finalize();
    SyncTableNesting(true);
    bool inserted = false;
    OnNewPicture(nullptr, std::move(FInvalidFieldPicture), Position, String(), inserted);
    Position = rtf_ts_ContinuePara;
  }
  // What belongs to one field is dropped here, so the next field starts without its code or
  // picture. The reset also frees a held picture when there is no OnNewPicture to take it.
  FRTFState.FFieldCode.Clear();
  FFieldPictureIncluded = false;
  FInvalidFieldPicture.reset();
  AfterTableRow = false;
  return rtf_ec_OK;
}

// The shared ending of the SEQ, PAGE, NUMPAGES, TOC and DOCPROPERTY readers. Paragraph properties
// are finalized before Report runs, and Position changes only after it, because Report passes the
// current Position to the handler. It returns true so that the caller can end the chain of readers
// with it.
bool TRVRTFReader::InsertFieldItem(const std::function<void()>& Report)
{
  FRTFState.FParaProps.Finalize();
  Report();
  Position = rtf_ts_ContinuePara;
  FRTFState.FFieldInserted = true;
  AfterTableRow = false;
  return true;
}

TRVRTFErrorCode TRVRTFReader::ProcessFieldInstruction()
{
  // The readers run in turn until one returns true. ReadOtherField must stay last, as it takes any
  // code when OnField is set. A reader whose handler is missing returns false, so a PAGE field
  // without OnNewPageNumber still reaches OnField.
  const String code = Trimmed(FRTFState.FFieldCode.Get());
  FFieldError = rtf_ec_OK;
  (void)(ReadIncludePictureField(code) || ReadSymbolField(code) || ReadSeqField(code) || ReadPageField(code) ||
         ReadDocPropertyField(code) || ReadTOCField(code) || ReadOtherField(code));
  return FFieldError;
}

bool TRVRTFReader::ReadIncludePictureField(const String& Code)
{
  if (!OnNewPicture) return false;
  StringView c = Code;
  if (!c.empty() && c[0] == u'\\') c.remove_prefix(1);
  // The upper-case copy serves only to match the field name; the picture name is read from c,
  // which keeps its case.
  const String upper = Upper(c);
  if (!upper.starts_with(u"INCLUDEPICTURE") && !upper.starts_with(u"IMPORT")) return false;
  String name = GetFieldCommandValue(c);
  // Each doubled backslash becomes one. The search goes on after the one kept, so four in a row
  // become two and not one.
  for (std::size_t at = name.find(u"\\\\"); at != String::npos; at = name.find(u"\\\\", at + 1)) name.erase(at, 1);
  // No file is opened for a name the message gives: only a handler may answer.
  std::unique_ptr<TRVGraphic> graphic;
  bool invalid = false;
  if (OnImportPicture) {
    try {
      // An exception from the handler counts as no picture, and reading goes on with the other
      // readers.
      OnImportPicture(name, graphic, invalid);
    } catch (...) {
      graphic.reset();
    }
  }
  if (graphic && graphic->Width == 0 && graphic->Height == 0) graphic.reset();
  if (!graphic) return false;
  // The picture waits for FieldEnd, and false lets the later readers, OnField among them, still
  // see the instruction.
  if (invalid) {
    FInvalidFieldPicture = std::move(graphic);
    return false;
  }
  SyncTableNesting(true);
  FRTFState.FParaProps.Finalize();
  bool inserted = false;
  OnNewPicture(nullptr, std::move(graphic), Position, name, inserted);
  AfterTableRow = false;
  Position = rtf_ts_ContinuePara;
  FFieldPictureIncluded = true;
  FRTFState.FFieldInserted = true;
  return true;
}

bool TRVRTFReader::ReadSymbolField(const String& Code)
{
  if (!Code.starts_with(u"SYMBOL")) return false;
  // Seven is the length of "SYMBOL" and one separator. The min is needed for a bare "SYMBOL",
  // where substr would throw for a start past the end.
  const String rest = Trimmed(StringView(Code).substr(std::min<std::size_t>(7, Code.size())));
  const std::size_t space = rest.find(u' ');
  if (space == String::npos) return false;
  int code = 0;
  // A code or size that is no number leaves the field to its result.
  if (!ParseDecimal(StringView(rest).substr(0, space), code) || code < 0) return false;
  String fontName;
  if (const std::size_t f = rest.find(u"\\f "); f != String::npos) {
    std::size_t at = f + 3;
    while (at < rest.size() && rest[at] == u' ') ++at;
    if (at < rest.size() && rest[at] == u'"') {
      const std::size_t close = rest.find(u'"', at + 1);
      if (close == String::npos) return false;
      fontName = rest.substr(at + 1, close - at - 1);
    } else {
      const std::size_t end = rest.find(u' ', at);
      fontName = rest.substr(at, end == String::npos ? String::npos : end - at);
    }
  }
  const bool unicode = rest.find(u"\\u") != String::npos;
  int sizeDouble = -1;
  if (const std::size_t s = rest.find(u"\\s "); s != String::npos) {
    std::size_t at = s + 3;
    while (at < rest.size() && rest[at] == u' ') ++at;
    const std::size_t end = std::min(rest.find(u' ', at), rest.size());
    double points = 0;
    // The upper limit keeps the doubled value within int. Half-points are stored, so 10.5 points
    // becomes 21; a size of 0 passes here but leaves the current size unchanged below.
    if (!ParseNumber(StringView(rest).substr(at, end - at), points) || points < 0 || points > 1e6) return false;
    sizeDouble = static_cast<int>(std::nearbyint(points * 2));
  }
  TRVRTFCharProperties& cp = FRTFState.FCharProps;
  // The size and font are changed in the live state for this one character only. Errors are kept
  // in ec rather than returned at once, so the restoring lines below run after a failure too.
  const TRVRTFCharProperties keep = cp;
  if (sizeDouble > 0) cp.FSizeDoubleNormal = sizeDouble;
  if (!fontName.empty()) cp.FFontNameDef = fontName;
  TRVRTFErrorCode ec = rtf_ec_OK;
  if (unicode) {
    // The current destination is the field instruction, whose text is not document text. The
    // search goes outward through the saved states to the first one outside the field, so a symbol
    // in a header, say, goes to the header.
    TRTFrds target = rdsNorm;
    for (auto it = SaveList.rbegin(); it != SaveList.rend(); ++it)
      if ((*it)->rds != rdsField && (*it)->rds != rdsFldInst) {
        target = (*it)->rds;
        break;
      }
    const TRTFrds here = FRTFState.rds;
    FRTFState.rds = target;
    if (code <= 0xFFFF) {
      ec = ParseWideChar(static_cast<char16_t>(code));
    } else if (code <= 0x10FFFF) {
      // Codes above 0xFFFF need two UTF-16 units. For 0x1F600 the offset is 0xF600, which gives
      // 0xD83D and then 0xDE00.
      ec = ParseWideChar(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
      if (ec == rtf_ec_OK) ec = ParseWideChar(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
    }
    if (ec == rtf_ec_OK) ec = AddChar(0, true, true);
    FRTFState.rds = here;
  } else if (code <= 255) {
    const TRTFrds here = FRTFState.rds;
    FRTFState.rds = rdsNorm;
    ec = AddChar(static_cast<unsigned char>(code), true, true);
    if (ec == rtf_ec_OK) ec = AddChar(0, true, true);
    FRTFState.rds = here;
  }
  cp.FSizeDoubleNormal = keep.FSizeDoubleNormal;
  cp.FFontNameDef = keep.FFontNameDef;
  cp.FIsCS = keep.FIsCS;
  // The character is the field's text: its result (the same character as the
  // writer drew it) is skipped.
  if (unicode ? code <= 0x10FFFF : code <= 255) FRTFState.FFieldInserted = true;
  // The return value only says that the field was taken, so an error travels through FFieldError.
  // A code out of range is taken too, but it leaves FFieldInserted unset.
  FFieldError = ec;
  return true;
}

bool TRVRTFReader::ReadSeqField(const String& Code)
{
  if (!Code.starts_with(u"SEQ")) return false;
  int start, len;
  String id = GetFieldCommandValueEx(Code, start, len, true);
  String rest = Code.substr(3);
  // The identifier is cut out so that its own text cannot be read as a switch. For "SEQ Figure \*
  // roman" this joins the blank at index 3 to the text from index 10.
  if (len > 0) rest = Code.substr(3, static_cast<std::size_t>(start - 1 - 3)) + Code.substr(static_cast<std::size_t>(start - 1 + len));
  static constexpr std::pair<std::u16string_view, TRVRTFSeqType> kTypes[] = {{u"alphabetic", rtf_seqLowerAlpha},
                                                                            {u"ALPHABETIC", rtf_seqUpperAlpha},
                                                                            {u"roman", rtf_seqLowerRoman},
                                                                            {u"ROMAN", rtf_seqUpperRoman}};
  const TRVRTFSeqType type = NumberFormat(rest, kTypes, rtf_seqDecimal);
  bool reset = false;
  int startFrom = 0;
  if (const std::size_t r = rest.find(u"\\r "); r != String::npos) {
    std::size_t at = r + 3;
    while (at < rest.size() && rest[at] == u' ') ++at;
    // At most nine digits are read, so the value fits an int. "\r 5" restarts at 5, while "\r "
    // with no digit after it restarts nothing.
    std::size_t end = at;
    while (end < rest.size() && end - at < 9 && rest[end] >= u'0' && rest[end] <= u'9') ++end;
    if (end > at) {
      reset = true;
      ParseDecimal(StringView(rest).substr(at, end - at), startFrom);
    }
  }
  if (!OnNewSeq) return false;
  return InsertFieldItem([&] { OnNewSeq(Position, id, type, reset, startFrom); });
}

bool TRVRTFReader::ReadPageField(const String& Code)
{
  // PAGEREF also begins with PAGE and would be taken for a page number below.
  if (Code.starts_with(u"PAGEREF")) return false;
  bool count;
  String rest;
  if (Code.starts_with(u"NUMPAGES")) {
    count = true;
    rest = Code.substr(8);
  } else if (Code.starts_with(u"PAGE")) {
    count = false;
    rest = Code.substr(4);
  } else {
    return false;
  }
  static constexpr std::pair<std::u16string_view, TRVRTFPageNumberType> kTypes[] = {
      {u"ROMAN", rtf_pntUpperRoman},      {u"roman", rtf_pntLowerRoman},   {u"ALPHABETIC", rtf_pntUpperAlpha},
      {u"alphabetic", rtf_pntLowerAlpha}, {u"ArabicDash", rtf_pntDecimalDash}, {u"Arabic", rtf_pntDecimal}};
  const TRVRTFPageNumberType type = NumberFormat(rest, kTypes, rtf_pntDefault);
  const auto& event = count ? OnNewPageCount : OnNewPageNumber;
  if (!event) return false;
  return InsertFieldItem([&] { event(Position, type); });
}

bool TRVRTFReader::ReadTOCField(const String& Code)
{
  if (!OnNewTOC || !(Code == u"TOC" || Code.starts_with(u"TOC "))) return false;
  // \o "1-N" lists outline levels 1 to N; without it Word lists 1 to 9.
  int maxLevel = 9;
  // For TOC \o "1-3" the dash is at 9 and the closing quote at 11, so the digit at 10 gives 3.
  // Only that one digit is used; a range in another form keeps 9.
  if (const std::size_t o = Code.find(u"\\o \""); o != String::npos) {
    const std::size_t dash = Code.find(u'-', o);
    const std::size_t close = Code.find(u'"', o + 4);
    if (dash != String::npos && close != String::npos && dash < close && dash + 1 < close &&
        Code[dash + 1] >= u'1' && Code[dash + 1] <= u'9')
      maxLevel = Code[dash + 1] - u'0';
  }
  return InsertFieldItem([&] { OnNewTOC(Position, maxLevel); });
}

bool TRVRTFReader::ReadDocPropertyField(const String& Code)
{
  // The property name is compared with its case, quoted or not. The field is reported through the
  // same handler as NUMPAGES.
  if (!Code.starts_with(u"DOCPROPERTY") || GetFieldCommandValue(Code) != u"Pages" || !OnNewPageCount) return false;
  return InsertFieldItem([&] { OnNewPageCount(Position, rtf_pntDecimal); });
}

bool TRVRTFReader::ReadOtherField(const String& Code)
{
  if (!OnField) return false;
  TRVRTFReaderState& st = FRTFState;
  const TRVRTFCharProperties keep = st.FCharProps;
  // The handler sees the character properties of the field's text, when known, during the call
  // only; the instruction's own are put back after it.
  if (st.FFieldTextCharProps) st.FCharProps = *st.FFieldTextCharProps;
  TRVRTFFieldResultMode mode = rtf_frm_Insert;
  OnField(Code, String(), Position, true, mode);
  st.FCharProps = keep;
  if (mode == rtf_frm_Skip) {
    st.FFieldInserted = true;
    AfterTableRow = false;
  } else if (mode == rtf_frm_CollectText) {
    // The result is then gathered as text, and FieldResultEnd calls OnField a second time with it.
    // The flag argument is true for the instruction and false for that second call.
    st.FFieldNeedCollectText = true;
  }
  return true;
}

// The end of a field result collected as text for OnField.
TRVRTFErrorCode TRVRTFReader::FieldResultEnd()
{
  if (OnField) {
    // Characters still waiting must join the result text before the handler is given it.
    FlushTmpTo(FFieldResultText, FCodePage);
    if (FRTFState.FFieldTextCharProps) FRTFState.FCharProps = *FRTFState.FFieldTextCharProps;
    TRVRTFFieldResultMode mode = rtf_frm_Insert;
    OnField(FRTFState.FFieldCode.Get(), FFieldResultText, Position, false, mode);
  }
  // Cleared even without a handler, so that no text runs over into the next field's result.
  FFieldResultText.clear();
  FTmpString.clear();
  return rtf_ec_OK;
}

}  // namespace richtext
