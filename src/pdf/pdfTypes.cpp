/*
 * Builds PDF objects in memory, serializes them and writes the finished file. TPdfXref owns the
 * numbered objects; arrays and dictionaries own their direct values and refer to numbered ones
 * through TPdfVirtualObject, which holds just the number. Text output goes through TPdfWrite,
 * whose position supplies the offsets for the cross-reference data. TPdfTrailer::SaveTo drives the
 * end: header, objects, then a plain table or, for 1.5 and 1.6, a cross-reference stream with the
 * dictionaries packed into an object stream. Offsets are known only once the objects are written,
 * so the cross-reference part comes last.
 */
#include "pdf/pdfTypes.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "Common/xCodePage.h"
#include "html/base/htZip.h"

namespace pdf {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";
// Streams shorter than this are not worth compressing.
constexpr std::size_t kFlateThreshold = 100;
// Checked after an append, so the buffer may pass this size by the piece just added.
constexpr std::size_t kFlushSize = 64 * 1024;
// Marks an entry whose object lies in the object stream. It is no file position, but being
// non-negative it makes SaveTo pass over the entry as already placed.
constexpr std::int64_t kInObjectStream = 2147483647;

// Characters 0x80 to 0x9F of Windows-1252, read once from the code-page service.
const std::array<char16_t, 32>& WinAnsiHighTable()
{
  static const std::array<char16_t, 32> table = [] {
    std::array<char16_t, 32> t{};
    for (int i = 0; i < 32; ++i) {
      const char byte = static_cast<char>(0x80 + i);
      const String s = qvx::DecodeText(std::string_view(&byte, 1), qvx::CP_WINDOWS1252);
      // A byte that does not decode to one character is stored as 0, which WinAnsiByte can't
      // match, since it searches only for characters from 0x80 up.
      t[i] = s.size() == 1 && s[0] != 0xFFFD ? s[0] : 0;
    }
    return t;
  }();
  return table;
}

// Readers hold reals as 32-bit floats: larger magnitudes are written as the
// largest float, infinities too, and NaN as 0 (the implementation limits of PDF).
constexpr double kMaxReal = std::numeric_limits<float>::max();
// The largest integer readers take (PDF's implementation limit).
constexpr double kLargestPdfInteger = 2147483647;
constexpr int kMaxDecimals = 10;
// The largest real has 39 digits: with sign, point and the most decimals it fits.
constexpr std::size_t kRealTextSize = 64;
static_assert(1 + 39 + 1 + kMaxDecimals < kRealTextSize);

// The value in fixed notation with the given decimals (0 to kMaxDecimals), in text.
std::string_view RealText(char (&text)[kRealTextSize], double value, int decimals)
{
  // NaN has to go first: std::clamp compares, every comparison with NaN is false, and it would
  // come out unchanged.
  if (std::isnan(value)) value = 0;
  value = std::clamp(value, -kMaxReal, kMaxReal);
  // std::to_chars ignores the locale, so the decimal sign is a point everywhere. The returned view
  // points into the caller's buffer and lives no longer than it.
  const auto [end, error] =
      std::to_chars(text, text + kRealTextSize, value, std::chars_format::fixed, std::clamp(decimals, 0, kMaxDecimals));
  if (error != std::errc()) throw EPdfInvalidValue(u"AddReal");
  return std::string_view(text, end - text);
}

bool IsNameDelimiter(unsigned char c)
{
  return c < 32 || c >= 127 || std::string_view("#%()/<>[]{}").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

// The Windows-1252 byte of a character, or -1 if it has none. The euro sign U+20AC is the table's
// first entry and gives 0x80; U+4E00 lies above the highest entry and gives -1 without a search.
int WinAnsiByte(char16_t c)
{
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
  const auto& table = WinAnsiHighTable();
  // Text past the table's highest character (CJK, say) is told at once.
  static const char16_t highest = *std::max_element(table.begin(), table.end());
  if (c > highest) return -1;
  for (int i = 0; i < 32; ++i)
    if (table[i] == c) return 0x80 + i;
  return -1;
}

// The PDFDocEncoding byte of a character, or -1 if it has none, which makes TPdfTextString change
// to UTF-16. The em dash U+2014 gives 0x84. The no-break space U+00A0 gives -1, because code 0xA0
// belongs to the euro sign.
int PdfDocByte(char16_t c)
{
  if ((c >= 0x20 && c < 0x7F) || c == u'\t' || c == u'\n' || c == u'\r') return c;
  if (c >= 0xA1 && c <= 0xFF && c != 0xAD) return c;
  // The codes where PDFDocEncoding differs from Latin-1: accents at 0x18 to
  // 0x1F, punctuation and letters at 0x80 to 0x9E, the euro sign at 0xA0.
  static constexpr std::pair<int, char16_t> kOwnCodes[] = {
      {0x18, 0x02D8}, {0x19, 0x02C7}, {0x1A, 0x02C6}, {0x1B, 0x02D9}, {0x1C, 0x02DD}, {0x1D, 0x02DB}, {0x1E, 0x02DA},
      {0x1F, 0x02DC}, {0x80, 0x2022}, {0x81, 0x2020}, {0x82, 0x2021}, {0x83, 0x2026}, {0x84, 0x2014}, {0x85, 0x2013},
      {0x86, 0x0192}, {0x87, 0x2044}, {0x88, 0x2039}, {0x89, 0x203A}, {0x8A, 0x2212}, {0x8B, 0x2030}, {0x8C, 0x201E},
      {0x8D, 0x201C}, {0x8E, 0x201D}, {0x8F, 0x2018}, {0x90, 0x2019}, {0x91, 0x201A}, {0x92, 0x2122}, {0x93, 0xFB01},
      {0x94, 0xFB02}, {0x95, 0x0141}, {0x96, 0x0152}, {0x97, 0x0160}, {0x98, 0x0178}, {0x99, 0x017D}, {0x9A, 0x0131},
      {0x9B, 0x0142}, {0x9C, 0x0153}, {0x9D, 0x0161}, {0x9E, 0x017E}, {0xA0, 0x20AC}};
  for (const auto& [code, character] : kOwnCodes)
    if (character == c) return code;
  return -1;
}

// The reverse of WinAnsiByte; a code from 0x80 to 0x9F without a character gives 0.
char16_t WinAnsiChar(int code)
{
  if (code < 0x80 || code >= 0xA0) return static_cast<char16_t>(code & 0xFF);
  return WinAnsiHighTable()[code - 0x80];
}

// The comment line of bytes above 127 is the PDF convention by which transfer programs recognise a
// binary file. A format outside the four gives an empty header.
std::string_view PdfHeader(TPdfFileFormat format)
{
  switch (format) {
    case pdf13: return "%PDF-1.3\n";
    case pdf14: return "%PDF-1.4\n%\xE4\xE5\xE6\xF0\n";
    case pdf15: return "%PDF-1.5\n%\xF1\xF2\xF3\xF4\n";
    case pdf16: return "%PDF-1.6\n%\xF5\xF6\xF7\xF8\n";
  }
  return {};
}

// ---- objects

void TPdfObject::SetObjectNumber(int value)
{
  // A positive number turns the object into an indirect one: from then on WriteTo writes a
  // reference to it, and AddItem takes it by plain pointer instead of by ownership.
  FObjectNumber = value;
  if (value > 0) FObjectType = otIndirectObject;
}

void TPdfObject::WriteTo(TPdfWrite& w) const
{
  // Direct objects are written in place. Indirect and virtual ones become a reference such as "12
  // 0 R", and the body of an indirect one is left to WriteValueTo.
  if (FObjectType == otDirectObject) {
    WriteBodyTo(w);
    return;
  }
  w.AddWithSpace(std::int64_t{FObjectNumber}).AddWithSpace(std::int64_t{GenerationNumber()}).Add('R');
}

void TPdfObject::WriteValueTo(TPdfWrite& w) const
{
  // Only a numbered object can stand at the top level of the file, as "12 0 obj" up to "endobj".
  if (FObjectType != otIndirectObject) throw EPdfInvalidOperation(u"WriteValueTo");
  w.AddWithSpace(std::int64_t{FObjectNumber}).AddWithSpace(std::int64_t{GenerationNumber()}).Add("obj\n");
  WriteBodyTo(w);
  w.Add("\nendobj\n");
}

void TPdfNull::WriteBodyTo(TPdfWrite& w) const { w.Add("null"); }
void TPdfBoolean::WriteBodyTo(TPdfWrite& w) const { w.Add(Value ? "true" : "false"); }
void TPdfNumber::WriteBodyTo(TPdfWrite& w) const { w.Add(std::int64_t{Value}); }
void TPdfReal::WriteBodyTo(TPdfWrite& w) const { w.AddReal(Value); }

void TPdfText::WriteBodyTo(TPdfWrite& w) const { w.Add('(').AddEscaped(Value).Add(')'); }

void TPdfTextString::WriteBodyTo(TPdfWrite& w) const
{
  // The bytes are collected before anything reaches w, so a single character without a
  // PDFDocEncoding byte can still turn the whole string into UTF-16 hex.
  std::string bytes;
  bytes.reserve(Value.size());
  for (char16_t c : Value) {
    const int b = PdfDocByte(c);
    if (b < 0) {
      w.AddUnicodeHex(Value);
      return;
    }
    bytes += static_cast<char>(b);
  }
  w.Add('(').AddEscaped(bytes).Add(')');
}

void TPdfRawText::WriteBodyTo(TPdfWrite& w) const { w.Add(Value); }

void TPdfName::WriteBodyTo(TPdfWrite& w) const { w.Add('/').AddEscapedName(Value); }

const std::string& TPdfName::AppendPrefix(std::string_view tag)
{
  // Each call puts another tag in front: "ABCDEF" and "Arial" give "ABCDEF+Arial".
  Value = std::string(tag) + "+" + Value;
  return Value;
}

TPdfVirtualObject::TPdfVirtualObject(int objectNumber)
{
  FObjectType = otVirtualObject;
  FObjectNumber = objectNumber;
}

// This does not recurse: the type is virtual, not direct, so WriteTo writes the reference and
// never calls back here.
void TPdfVirtualObject::WriteBodyTo(TPdfWrite& w) const { WriteTo(w); }

// ---- arrays and dictionaries

std::unique_ptr<TPdfArray> TPdfArray::OfIntegers(std::initializer_list<int> values)
{
  auto a = std::make_unique<TPdfArray>();
  for (int v : values) a->AddItem(std::make_unique<TPdfNumber>(v));
  return a;
}

std::unique_ptr<TPdfArray> TPdfArray::OfReals(std::initializer_list<double> values)
{
  auto a = std::make_unique<TPdfArray>();
  for (double v : values) a->AddItem(std::make_unique<TPdfReal>(v));
  return a;
}

std::unique_ptr<TPdfArray> TPdfArray::OfNames(std::initializer_list<const char*> names)
{
  auto a = std::make_unique<TPdfArray>();
  for (const char* n : names) a->AddItem(std::make_unique<TPdfName>(n));
  return a;
}

int TPdfArray::AddItem(TPdfObjectPtr item)
{
  if (!item) throw EPdfInvalidValue(u"TPdfArray");
  // The array becomes the owner, so numbered objects, which TPdfXref owns, are refused here and go
  // through the overload below.
  if (item->ObjectType() != otDirectObject) throw EPdfInvalidOperation(u"AddItem");
  FItems.push_back(std::move(item));
  return Count() - 1;
}

int TPdfArray::AddItem(TPdfObject* indirect)
{
  if (!indirect || indirect->ObjectType() != otIndirectObject) throw EPdfInvalidOperation(u"AddItem");
  // FReferences maps an object number to its index. Object 7 added as the fourth item gives 3;
  // added again it gives 3 once more and the array does not grow.
  const auto [at, added] = FReferences.try_emplace(indirect->ObjectNumber(), Count());
  if (added) FItems.push_back(std::make_unique<TPdfVirtualObject>(indirect->ObjectNumber()));
  return at->second;
}

TPdfObject* TPdfArray::Items(int index) const
{
  // at() throws for an index out of range. A reference is looked up through the manager and gives
  // null when the array has none.
  TPdfObject* item = FItems.at(index).get();
  if (item->ObjectType() != otVirtualObject) return item;
  return FMgr ? FMgr->GetObject(item->ObjectNumber()) : nullptr;
}

void TPdfArray::WriteBodyTo(TPdfWrite& w) const
{
  w.Add('[');
  for (std::size_t i = 0; i < FItems.size(); ++i) {
    // An item that starts with its own delimiter can do without the blank; others would run
    // together with the item before them.
    if (i > 0 && !FItems[i]->NoSpaceBefore()) w.Add(' ');
    FItems[i]->WriteTo(w);
  }
  w.Add(']');
}

TPdfDictionaryElement::TPdfDictionaryElement(std::string key, TPdfObjectPtr value, bool isInternal)
    : Key(std::move(key)), Value(std::move(value)), IsInternal(isInternal)
{
  if (!Value) throw EPdfInvalidValue(u"TPdfDictionaryElement");
}

void TPdfDictionary::AddItem(std::string_view key, TPdfObjectPtr value, bool isInternal)
{
  if (value && value->ObjectType() != otDirectObject) throw EPdfInvalidOperation(u"AddItem");
  AddElement(key, std::move(value), isInternal);
}

void TPdfDictionary::AddItem(std::string_view key, TPdfObject* indirect)
{
  if (!indirect || indirect->ObjectType() != otIndirectObject) throw EPdfInvalidOperation(u"AddItem");
  AddElement(key, std::make_unique<TPdfVirtualObject>(indirect->ObjectNumber()), false);
}

void TPdfDictionary::AddElement(std::string_view key, TPdfObjectPtr value, bool isInternal)
{
  // Built before the old entry is removed: a null value throws here and leaves the dictionary as
  // it was.
  TPdfDictionaryElement element(std::string(key), std::move(value), isInternal);
  // Keys stay unique: a new value replaces the old one and moves to the end of the dictionary.
  RemoveItem(key);
  FElements.push_back(std::move(element));
}

void TPdfDictionary::AddName(std::string_view key, std::string_view name)
{
  AddItem(key, std::make_unique<TPdfName>(std::string(name)));
}

void TPdfDictionary::AddNumber(std::string_view key, std::int32_t value)
{
  AddItem(key, std::make_unique<TPdfNumber>(value));
}

void TPdfDictionary::AddReal(std::string_view key, double value) { AddItem(key, std::make_unique<TPdfReal>(value)); }

void TPdfDictionary::RemoveItem(std::string_view key)
{
  std::erase_if(FElements, [&](const TPdfDictionaryElement& e) { return e.Key.Value == key; });
}

TPdfObject* TPdfDictionary::ValueByName(std::string_view key) const
{
  for (const auto& e : FElements) {
    if (e.Key.Value != key) continue;
    if (e.Value->ObjectType() != otVirtualObject) return e.Value.get();
    return FMgr ? FMgr->GetObject(e.Value->ObjectNumber()) : nullptr;
  }
  return nullptr;
}

std::string TPdfDictionary::GetTypeOf() const
{
  // A value that is missing, or is no name, gives an empty string.
  const auto* name = dynamic_cast<const TPdfName*>(ValueByName("Type"));
  return name ? name->Value : std::string();
}

void TPdfDictionary::WriteElementsTo(TPdfWrite& w) const
{
  for (const auto& e : FElements) {
    // Internal entries can be found with ValueByName but are not written to the file.
    if (e.IsInternal) continue;
    e.Key.WriteBodyTo(w);
    if (!e.Value->NoSpaceBefore()) w.Add(' ');
    e.Value->WriteTo(w);
  }
}

void TPdfDictionary::WriteBodyTo(TPdfWrite& w) const
{
  w.Add("<<");
  WriteElementsTo(w);
  w.Add(">>");
}

// ---- streams

TPdfStream::TPdfStream(TPdfObjectMgr* mgr, TPdfCompressionMethod compression)
    : FAttributes(mgr), FWriter(std::make_unique<TPdfWrite>())
{
  // Holds the place of Length; WriteBodyTo puts in the real value once the data is final.
  FAttributes.AddNumber("Length", 0);
  if (compression == cmFlateDecode) Filter = "FlateDecode";
}

TPdfStream::~TPdfStream() = default;

void TPdfStream::WriteBodyTo(TPdfWrite& w) const
{
  const std::string& data = FWriter->ToPDFString();
  std::string_view out = data;
  std::string filter = Filter;
  TBytes packed;
  if (filter == "FlateDecode") {
    // 99 bytes are written raw and without a Filter entry, 100 are compressed. Data under another
    // filter name is written unchanged, with that name in the dictionary.
    if (data.size() >= kFlateThreshold) {
      html::THtZIP::ZCompress(TBytes(data.begin(), data.end()), packed, BestSpeed);
      out = std::string_view(reinterpret_cast<const char*>(packed.data()), packed.size());
    } else {
      filter.clear();
    }
  }
  // Length counts the bytes as written, after compression, so it can't be set earlier.
  FAttributes.AddNumber("Length", static_cast<std::int32_t>(out.size()));
  if (!filter.empty()) FAttributes.AddName("Filter", filter);
  w.Add("<<");
  FAttributes.WriteElementsTo(w);
  if (SecondaryAttributes) SecondaryAttributes->WriteElementsTo(w);
  w.Add(">>\nstream\n").Add(out).Add("\nendstream");
  // Must come last, since out may point into this writer's buffer. Afterwards the content is gone,
  // so a second write would give an empty stream.
  FWriter->Clear();
}

TPdfObjectStream::TPdfObjectStream(TPdfObjectMgr* mgr, TPdfCompressionMethod compression)
    : TPdfXObject(mgr, compression), FBodies(std::make_unique<TPdfWrite>())
{
  Attributes().AddName("Type", "ObjStm");
}

TPdfObjectStream::~TPdfObjectStream() = default;

int TPdfObjectStream::AddObject(const TPdfObject& object)
{
  // The offset counts from the first body, not from the start of the stream; First in the
  // dictionary makes up the difference. The body goes in without "obj" and "endobj", and the
  // returned index is what the cross-reference entry stores.
  FOffsets.emplace_back(object.ObjectNumber(), FBodies->Position());
  object.WriteBodyTo(*FBodies);
  FBodies->Add('\n');
  return ObjectCount() - 1;
}

void TPdfObjectStream::WriteBodyTo(TPdfWrite& w) const
{
  TPdfWrite& data = ContentWriter();
  // The content is rebuilt from the offsets and bodies: first the pairs of number and offset, then
  // the bodies. Objects 4 and 9 at offsets 0 and 30 give "4 0 9 30 ", so First is 9.
  data.Clear();
  for (const auto& [number, offset] : FOffsets) data.AddWithSpace(std::int64_t{number}).AddWithSpace(offset);
  const auto first = data.Position();
  data.Add(FBodies->ToPDFString());
  TPdfDictionary& attributes = WrittenAttributes();
  attributes.AddNumber("N", ObjectCount());
  attributes.AddNumber("First", static_cast<std::int32_t>(first));
  TPdfStream::WriteBodyTo(w);
}

// ---- cross-reference list

TPdfXref::TPdfXref()
{
  TPdfXrefEntry zero;
  // Entry 0 is the head of the free list, which PDF requires with generation 65535. It also makes
  // an object's number equal to its index in FEntries.
  zero.EntryType = 'f';
  zero.ByteOffset = 0;
  zero.Generation = 65535;
  FEntries.push_back(std::move(zero));
}

void TPdfXref::AddObject(TPdfObjectPtr object)
{
  // An object gets its number once, here; one that already has a number, or a mere reference, is
  // refused.
  if (!object || object->ObjectNumber() > 0 || object->ObjectType() == otVirtualObject)
    throw EPdfInvalidOperation(u"AddObject");
  object->SetObjectNumber(Count());
  TPdfXrefEntry entry;
  entry.Value = std::move(object);
  FEntries.push_back(std::move(entry));
}

TPdfObject* TPdfXref::GetObject(int objectNumber) const
{
  // Number 0 is the free entry and has no object, so it gives null like a number out of range.
  if (objectNumber <= 0 || objectNumber >= Count()) return nullptr;
  return FEntries[objectNumber].Value.get();
}

// ---- writer

void TPdfWrite::FlushIfFull()
{
  if (FDestination && FBuffer.size() >= kFlushSize) Save();
}

void TPdfWrite::Save()
{
  // Without a destination the bytes stay in the buffer, as they must for streams, whose content is
  // read back later.
  if (!FDestination || FBuffer.empty()) return;
  FDestination->WriteBytes(FBuffer);
  // Keeps count of the bytes handed on, so that emptying the buffer does not lose the position in
  // the file.
  FFlushed += static_cast<std::int64_t>(FBuffer.size());
  FBuffer.clear();
}

void TPdfWrite::Clear()
{
  // Swapping with an empty string gives the memory back, where clear() would usually keep the
  // capacity.
  std::string().swap(FBuffer);
  FFlushed = 0;
}

TPdfWrite& TPdfWrite::Add(char c)
{
  FBuffer += c;
  FlushIfFull();
  return *this;
}

TPdfWrite& TPdfWrite::Add(std::string_view s)
{
  FBuffer.append(s);
  FlushIfFull();
  return *this;
}

TPdfWrite& TPdfWrite::AddBytes(const void* data, std::size_t size)
{
  return Add(std::string_view(static_cast<const char*>(data), size));
}

TPdfWrite& TPdfWrite::Add(std::int64_t value)
{
  char text[64];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return Add(std::string_view(text, end - text));
}

TPdfWrite& TPdfWrite::AddWithSpace(std::int64_t value) { return Add(value).Add(' '); }

TPdfWrite& TPdfWrite::AddReal(double value)
{
  char text[kRealTextSize];
  // Two decimals, then trailing zeros and a bare point are cut: 1.50 becomes "1.5" and 100.00
  // becomes "100". The zeros of "100" are spared because the loop stops at the point.
  std::string_view s = RealText(text, value, 2);
  while (s.back() == '0') s.remove_suffix(1);
  // Past the readers' integer range a whole number keeps its point, so it is
  // read as a real rather than overflow an integer.
  if (s.back() == '.' && !(std::fabs(value) > kLargestPdfInteger)) s.remove_suffix(1);
  // Small negative values such as -0.001 round to "-0.00" and would be left as "-0".
  if (s == "-0") s = "0";
  return Add(s);
}

TPdfWrite& TPdfWrite::AddWithSpace(double value)
{
  // Values under 0.01 in size are written as 0 without rounding, so 0.007 gives "0" here but
  // "0.01" from AddReal.
  if (std::fabs(value) < 0.01) return Add("0 ");
  return AddReal(value).Add(' ');
}

// Unlike AddReal it keeps the trailing zeros: 1.5 with three decimals gives "1.500 ".
TPdfWrite& TPdfWrite::AddFixed(double value, int decimals)
{
  char text[kRealTextSize];
  Add(RealText(text, value, decimals));
  if (decimals <= 0 && std::fabs(value) > kLargestPdfInteger) Add('.');
  return Add(' ');
}

TPdfWrite& TPdfWrite::AddPadded(std::int64_t value, int width)
{
  std::string digits(static_cast<std::size_t>(width), '0');
  // A negative value, such as an offset not yet set, is written as zeros. 1234 in width 10 gives
  // "0000001234 "; digits beyond the width are dropped from the left.
  std::uint64_t v = value < 0 ? 0 : static_cast<std::uint64_t>(value);
  for (int i = width - 1; i >= 0 && v; --i, v /= 10) digits[i] = static_cast<char>('0' + v % 10);
  return Add(digits).Add(' ');
}

TPdfWrite& TPdfWrite::AddColor(std::uint32_t rgb)
{
  // Red is in the lowest byte, so 0x0080FF gives "1 0.5 0 ".
  return AddWithSpace((rgb & 0xFF) / 255.0).AddWithSpace((rgb >> 8 & 0xFF) / 255.0).AddWithSpace((rgb >> 16 & 0xFF) / 255.0);
}

// Escapes what would end or unbalance a literal string, and the control characters; a bare
// carriage return would otherwise be read as a line feed.
TPdfWrite& TPdfWrite::AddEscaped(std::string_view bytes)
{
  for (char c : bytes) {
    switch (c) {
      case '\0': Add("\\000"); break;
      case '\b': Add("\\b"); break;
      case '\t': Add("\\t"); break;
      case '\n': Add("\\n"); break;
      case '\f': Add("\\f"); break;
      case '\r': Add("\\r"); break;
      case '(': case ')': case '\\': Add('\\').Add(c); break;
      default: Add(c);
    }
  }
  return *this;
}

TPdfWrite& TPdfWrite::AddEscapedName(std::string_view name)
{
  for (char ch : name) {
    // Unsigned, because a negative char would give an index outside kHex below.
    const auto c = static_cast<unsigned char>(ch);
    if (c != 0 && IsNameDelimiter(c)) {
      // "A/B" becomes "A#2FB".
      const char esc[3] = {'#', kHex[c >> 4], kHex[c & 15]};
      Add(std::string_view(esc, 3));
    } else {
      Add(ch);
    }
  }
  return *this;
}

TPdfWrite& TPdfWrite::AddHex(const void* data, std::size_t size)
{
  const auto* p = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) {
    // Goes straight to the buffer and checks for a flush once at the end, not for each digit.
    FBuffer += kHex[p[i] >> 4];
    FBuffer += kHex[p[i] & 15];
  }
  FlushIfFull();
  return *this;
}

TPdfWrite& TPdfWrite::AddHex4(std::uint16_t value)
{
  // High byte first whatever the machine's byte order: 0x20AC gives "20AC".
  const unsigned char bytes[2] = {static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
  return AddHex(bytes, 2);
}

TPdfWrite& TPdfWrite::AddUnicodeHex(StringView text)
{
  // The byte order mark tells readers that the string is UTF-16 and not PDFDocEncoding. "A" gives
  // "<FEFF0041>", and surrogate pairs go out as two units.
  Add("<FEFF");
  for (char16_t c : text) AddHex4(c);
  return Add('>');
}

TPdfWrite& TPdfWrite::AddDate(std::time_t when)
{
  std::tm t{};
  // The time is broken down in UTC, which is what the closing Z states.
  gmtime_r(&when, &t);
  char text[64];
  std::snprintf(text, sizeof text, "D:%04d%02d%02d%02d%02d%02dZ", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                t.tm_min, t.tm_sec);
  return Add(std::string_view(text));
}

TPdfWrite& TPdfWrite::AddBigEndian(std::uint32_t value, int bytes)
{
  // 0x012345 in 3 bytes gives 01 23 45. At most 4 bytes may be asked for, since a shift by 32 bits
  // is not defined for the value.
  for (int i = bytes - 1; i >= 0; --i) Add(static_cast<char>(value >> (8 * i) & 0xFF));
  return *this;
}

// ---- trailer and save

TPdfTrailer::TPdfTrailer(TPdfXref& xref) : FXref(xref) { FAttributes.AddNumber("Size", 0); }

void TPdfTrailer::ToCrossReference(TPdfCompressionMethod compression)
{
  // Taken before the two streams below are registered, so the loop never tries to pack them.
  const int registered = FXref.Count();
  FXrefStream = FXref.Add(std::make_unique<TPdfStream>(&FXref, compression));
  // A file with a cross-reference stream has no separate trailer; its entries, Size among them,
  // are written into this stream's dictionary.
  FXrefStream->SecondaryAttributes = &FAttributes;
  FXrefStream->Attributes().AddName("Type", "XRef");
  FObjectStream = FXref.Add(std::make_unique<TPdfObjectStream>(&FXref, compression));
  for (int i = 1; i < registered; ++i) {
    TPdfXrefEntry& entry = FXref.Entry(i);
    // Only dictionaries not yet placed in the file are packed; everything else is written by
    // SaveTo at the top level.
    if (entry.ByteOffset >= 0 || !dynamic_cast<TPdfDictionary*>(entry.Value.get())) continue;
    entry.ObjectStreamIndex = FObjectStream->AddObject(*entry.Value);
    entry.ByteOffset = kInObjectStream;
  }
}

void TPdfTrailer::WriteXrefTable(TPdfWrite& w)
{
  w.Add("xref\n0 ").Add(std::int64_t{FXref.Count()}).Add('\n');
  for (int i = 0; i < FXref.Count(); ++i) {
    const TPdfXrefEntry& e = FXref.Entry(i);
    // Each entry must be exactly 20 bytes, because readers find them by multiplication: 10 digits,
    // blank, 5 digits, blank, type, blank and line feed.
    w.AddPadded(e.ByteOffset, 10).AddPadded(e.Generation, 5).Add(e.EntryType).Add(" \n");
  }
}

void TPdfTrailer::FillXrefStream(std::int64_t xrefAddress)
{
  // Objects lie before the cross-reference stream, so its address bounds their offsets: up to
  // 59999 fits 2 bytes, up to 13421771 fits 3.
  const int w2 = xrefAddress <= 59999 ? 2 : xrefAddress > 13421771 ? 4 : 3;
  const int count = FObjectStream->ObjectCount();
  // Wide enough for the highest index in the object stream: 254 objects take 1 byte, 255 take 2.
  const int w3 = count > 65534 ? 3 : count > 254 ? 2 : 1;
  FXrefStream->Attributes().AddItem("W", TPdfArray::OfIntegers({1, w2, w3}));
  TPdfWrite& data = FXrefStream->Writer();
  // The free entry 0, its generation filled with ones to the field's width: 0xFF for 1 byte,
  // 0xFFFF for 2.
  data.AddBigEndian(0, 1).AddBigEndian(0, w2).AddBigEndian(0xFFFFFFFFu >> (32 - 8 * w3), w3);
  for (int i = 1; i < FXref.Count(); ++i) {
    const TPdfXrefEntry& e = FXref.Entry(i);
    if (e.ObjectStreamIndex >= 0) {
      // Type 2 names the object stream and the index within it; type 1 below gives a byte offset
      // and a generation.
      data.AddBigEndian(2, 1)
          .AddBigEndian(static_cast<std::uint32_t>(FObjectStream->ObjectNumber()), w2)
          .AddBigEndian(static_cast<std::uint32_t>(e.ObjectStreamIndex), w3);
    } else {
      data.AddBigEndian(1, 1).AddBigEndian(static_cast<std::uint32_t>(e.ByteOffset), w2).AddBigEndian(e.Generation, w3);
    }
  }
}

void TPdfTrailer::SaveTo(TPdfWrite& w, TPdfFileFormat format, TPdfCompressionMethod compression)
{
  const bool streamXref = format == pdf15 || format == pdf16;
  w.Add(PdfHeader(format));
  // Has to run before the loop, which then writes the object stream and skips the dictionaries
  // packed into it.
  if (streamXref) ToCrossReference(compression);
  for (int i = 1; i < FXref.Count(); ++i) {
    TPdfXrefEntry& entry = FXref.Entry(i);
    // The cross-reference stream waits until the offsets of all the others are known.
    if (entry.ByteOffset >= 0 || entry.Value.get() == FXrefStream) continue;
    entry.ByteOffset = w.Position();
    entry.Value->WriteValueTo(w);
  }
  const std::int64_t xrefAddress = w.Position();
  // Set after ToCrossReference, so the two added streams are counted.
  FAttributes.AddNumber("Size", FXref.Count());
  if (streamXref) {
    // The stream lists itself too, so its own offset must be in place before the entries are
    // filled in.
    FXref.Entry(FXrefStream->ObjectNumber()).ByteOffset = xrefAddress;
    FillXrefStream(xrefAddress);
    FXrefStream->WriteValueTo(w);
  } else {
    WriteXrefTable(w);
    w.Add("trailer\n");
    FAttributes.WriteBodyTo(w);
  }
  w.Add("\nstartxref\n").Add(xrefAddress).Add("\n%%EOF\n");
  // Hands on what is still below the flush size.
  w.Save();
}

}  // namespace pdf
