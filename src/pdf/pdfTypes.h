#pragma once
// The PDF writer's object model and serializer: objects built in memory as a
// graph, then written in one pass with a cross-reference table (PDF 1.3/1.4)
// or a cross-reference stream and one object stream (PDF 1.5/1.6).
// Numbers are written with "." whatever the locale (std::to_chars).
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Common/xException.h"
#include "Common/xStreams.h"
#include "Common/xTypes.h"

namespace pdf {

using qvx::String;
using qvx::StringView;
using qvx::TBytes;

using qvx::Exception;
QVX_DECLARE_EXCEPTION(EPdfInvalidOperation, Exception);
QVX_DECLARE_EXCEPTION(EPdfInvalidValue, Exception);

enum TPdfObjectType { otDirectObject, otIndirectObject, otVirtualObject };
enum TPdfFileFormat { pdf13, pdf14, pdf15, pdf16 };
enum TPdfCompressionMethod { cmNone, cmFlateDecode };

class TPdfWrite;
class TPdfObject;

// Resolves the object numbers that virtual references stand for.
class TPdfObjectMgr {
public:
  virtual ~TPdfObjectMgr() = default;
  virtual TPdfObject* GetObject(int objectNumber) const = 0;
};

class TPdfObject {
public:
  virtual ~TPdfObject() = default;
  TPdfObjectType ObjectType() const { return FObjectType; }
  int ObjectNumber() const { return FObjectNumber; }
  std::uint32_t GenerationNumber() const { return 0; }
  // A number above 0 makes the object indirect.
  void SetObjectNumber(int value);
  bool SaveAtTheEnd = false;

  // Direct objects write their body; indirect and virtual ones a reference.
  void WriteTo(TPdfWrite& w) const;
  // "n 0 obj", the body, "endobj": indirect objects only.
  void WriteValueTo(TPdfWrite& w) const;
  virtual void WriteBodyTo(TPdfWrite& w) const = 0;
  // True when the written form begins with a delimiter.
  virtual bool NoSpaceBefore() const { return false; }

protected:
  TPdfObjectType FObjectType = otDirectObject;
  int FObjectNumber = -1;
};
using TPdfObjectPtr = std::unique_ptr<TPdfObject>;

class TPdfNull : public TPdfObject {
public:
  void WriteBodyTo(TPdfWrite& w) const override;
};

class TPdfBoolean : public TPdfObject {
public:
  explicit TPdfBoolean(bool value) : Value(value) {}
  void WriteBodyTo(TPdfWrite& w) const override;
  bool Value;
};

class TPdfNumber : public TPdfObject {
public:
  explicit TPdfNumber(std::int32_t value) : Value(value) {}
  void WriteBodyTo(TPdfWrite& w) const override;
  std::int32_t Value;
};

class TPdfReal : public TPdfObject {
public:
  explicit TPdfReal(double value) : Value(value) {}
  void WriteBodyTo(TPdfWrite& w) const override;
  double Value;
};

// An 8-bit string written as a literal string.
class TPdfText : public TPdfObject {
public:
  explicit TPdfText(std::string value) : Value(std::move(value)) {}
  void WriteBodyTo(TPdfWrite& w) const override;
  bool NoSpaceBefore() const override { return true; }
  std::string Value;
};

// UTF-16 text as a PDF text string: a literal string when every character has
// a PDFDocEncoding byte, else "<FEFF...>" (UTF-16BE hex).
class TPdfTextString : public TPdfObject {
public:
  explicit TPdfTextString(String value) : Value(std::move(value)) {}
  void WriteBodyTo(TPdfWrite& w) const override;
  bool NoSpaceBefore() const override { return true; }
  String Value;
};

// Bytes written unchanged, without delimiters.
class TPdfRawText : public TPdfText {
public:
  using TPdfText::TPdfText;
  void WriteBodyTo(TPdfWrite& w) const override;
  bool NoSpaceBefore() const override { return false; }
};

class TPdfName : public TPdfText {
public:
  using TPdfText::TPdfText;
  void WriteBodyTo(TPdfWrite& w) const override;
  // Puts the six-letter subset tag and "+" before the name; returns the new name.
  const std::string& AppendPrefix(std::string_view tag);
};

class TPdfVirtualObject : public TPdfObject {
public:
  explicit TPdfVirtualObject(int objectNumber);
  void WriteBodyTo(TPdfWrite& w) const override;
};

// Containers own their items; an indirect object is held as a reference.
class TPdfArray : public TPdfObject {
public:
  explicit TPdfArray(TPdfObjectMgr* mgr = nullptr) : FMgr(mgr) {}
  static std::unique_ptr<TPdfArray> OfIntegers(std::initializer_list<int> values);
  static std::unique_ptr<TPdfArray> OfReals(std::initializer_list<double> values);
  static std::unique_ptr<TPdfArray> OfNames(std::initializer_list<const char*> names);

  // A direct object, owned from now on.
  int AddItem(TPdfObjectPtr item);
  // A registered object: stored as a reference; the same object once only.
  int AddItem(TPdfObject* indirect);
  int Count() const { return static_cast<int>(FItems.size()); }
  // The item; references resolved through the manager (none without one).
  TPdfObject* Items(int index) const;
  void WriteBodyTo(TPdfWrite& w) const override;
  bool NoSpaceBefore() const override { return true; }

private:
  std::vector<TPdfObjectPtr> FItems;
  // Index of each referenced object's item, so that adding stays linear.
  std::unordered_map<int, int> FReferences;
  TPdfObjectMgr* FMgr;
};

struct TPdfDictionaryElement {
  TPdfDictionaryElement(std::string key, TPdfObjectPtr value, bool isInternal);
  TPdfName Key;
  TPdfObjectPtr Value;
  bool IsInternal;
};

class TPdfDictionary : public TPdfObject {
public:
  explicit TPdfDictionary(TPdfObjectMgr* mgr = nullptr) : FMgr(mgr) {}
  // Replaces an element of the same key; the latest value moves to the end.
  void AddItem(std::string_view key, TPdfObjectPtr value, bool isInternal = false);
  void AddItem(std::string_view key, TPdfObject* indirect);
  void AddName(std::string_view key, std::string_view name);
  void AddNumber(std::string_view key, std::int32_t value);
  void AddReal(std::string_view key, double value);
  void RemoveItem(std::string_view key);
  // The value, references resolved; none when missing.
  TPdfObject* ValueByName(std::string_view key) const;
  // The value of "Type"; empty when missing.
  std::string GetTypeOf() const;
  int Count() const { return static_cast<int>(FElements.size()); }
  TPdfObjectMgr* Mgr() const { return FMgr; }
  void WriteBodyTo(TPdfWrite& w) const override;
  bool NoSpaceBefore() const override { return true; }
  // The elements without "<<" and ">>".
  void WriteElementsTo(TPdfWrite& w) const;

private:
  void AddElement(std::string_view key, TPdfObjectPtr value, bool isInternal);
  std::vector<TPdfDictionaryElement> FElements;
  TPdfObjectMgr* FMgr;
};

class TPdfStream : public TPdfObject {
public:
  TPdfStream(TPdfObjectMgr* mgr, TPdfCompressionMethod compression);
  ~TPdfStream() override;
  TPdfDictionary& Attributes() { return FAttributes; }
  const TPdfDictionary& Attributes() const { return FAttributes; }
  // Extra elements written inside the same dictionary (the trailer of an xref stream).
  TPdfDictionary* SecondaryAttributes = nullptr;
  std::string Filter;
  // Flate at zlib's fastest level: for a large stream of long runs, which it
  // packs nearly as small at a third of the work.
  bool BestSpeed = false;
  TPdfWrite& Writer() { return *FWriter; }
  void WriteBodyTo(TPdfWrite& w) const override;

protected:
  // Writing sets "Length" and frees the content, also of a const stream.
  TPdfWrite& ContentWriter() const { return *FWriter; }
  TPdfDictionary& WrittenAttributes() const { return FAttributes; }

private:
  mutable TPdfDictionary FAttributes;
  std::unique_ptr<TPdfWrite> FWriter;
};

class TPdfXObject : public TPdfStream {
public:
  using TPdfStream::TPdfStream;
};

class TPdfObjectStream : public TPdfXObject {
public:
  TPdfObjectStream(TPdfObjectMgr* mgr, TPdfCompressionMethod compression);
  ~TPdfObjectStream() override;
  // Writes the object's body into the collected data; answers its index.
  int AddObject(const TPdfObject& object);
  int ObjectCount() const { return static_cast<int>(FOffsets.size()); }
  void WriteBodyTo(TPdfWrite& w) const override;

private:
  std::vector<std::pair<int, std::int64_t>> FOffsets;
  std::unique_ptr<TPdfWrite> FBodies;
};

struct TPdfXrefEntry {
  char EntryType = 'n';
  std::int64_t ByteOffset = -1;
  std::uint32_t Generation = 0;
  TPdfObjectPtr Value;
  int ObjectStreamIndex = -1;
};

// The cross-reference list; it owns every registered object.
class TPdfXref : public TPdfObjectMgr {
public:
  TPdfXref();
  // Registers the object: its number is its index (from 1, creation order).
  template <class T>
  T* Add(std::unique_ptr<T> object)
  {
    T* raw = object.get();
    AddObject(std::move(object));
    return raw;
  }
  void AddObject(TPdfObjectPtr object);
  TPdfObject* GetObject(int objectNumber) const override;
  int Count() const { return static_cast<int>(FEntries.size()); }
  TPdfXrefEntry& Entry(int index) { return FEntries.at(index); }

private:
  std::vector<TPdfXrefEntry> FEntries;
};

// The serializer. Writes into memory, or into a stream in chunks.
class TPdfWrite {
public:
  explicit TPdfWrite(qvx::TStream* destination = nullptr) : FDestination(destination) {}
  TPdfWrite& Add(char c);
  TPdfWrite& Add(std::string_view s);
  TPdfWrite& AddBytes(const void* data, std::size_t size);
  TPdfWrite& Add(std::int64_t value);
  TPdfWrite& AddWithSpace(std::int64_t value);
  // Two decimals at most, trailing zeros dropped. Magnitudes beyond the
  // largest 32-bit float (infinities too) are written as that float, NaN as 0.
  TPdfWrite& AddReal(double value);
  // As AddReal, then a blank; magnitudes below 0.01 are "0 ".
  TPdfWrite& AddWithSpace(double value);
  // Exactly the given number of decimals (at most 10), then a blank; the
  // value limited as for AddReal.
  TPdfWrite& AddFixed(double value, int decimals);
  // The last width digits of the zero-padded value, then a blank.
  TPdfWrite& AddPadded(std::int64_t value, int width);
  // 24-bit RGB (red in the low byte) as three reals with blanks.
  TPdfWrite& AddColor(std::uint32_t rgb);
  // A literal string's content with its escapes.
  TPdfWrite& AddEscaped(std::string_view bytes);
  TPdfWrite& AddEscapedName(std::string_view name);
  TPdfWrite& AddHex(const void* data, std::size_t size);
  TPdfWrite& AddHex4(std::uint16_t value);
  // "<FEFF" and UTF-16BE hex, ">".
  TPdfWrite& AddUnicodeHex(StringView text);
  // "D:YYYYMMDDHHmmSSZ" of the instant in UTC.
  TPdfWrite& AddDate(std::time_t when);
  // Big-endian, 1 to 4 bytes.
  TPdfWrite& AddBigEndian(std::uint32_t value, int bytes);

  std::int64_t Position() const { return FFlushed + static_cast<std::int64_t>(FBuffer.size()); }
  void Save();
  // Everything written so far (memory writers).
  const std::string& ToPDFString() const { return FBuffer; }
  void Clear();

private:
  void FlushIfFull();
  qvx::TStream* FDestination;
  std::string FBuffer;
  std::int64_t FFlushed = 0;
};

// The trailer dictionary and the save order of the objects.
class TPdfTrailer {
public:
  explicit TPdfTrailer(TPdfXref& xref);
  TPdfDictionary& Attributes() { return FAttributes; }
  // Writes header, objects, cross-reference data and trailer.
  void SaveTo(TPdfWrite& w, TPdfFileFormat format, TPdfCompressionMethod compression);

private:
  void ToCrossReference(TPdfCompressionMethod compression);
  void WriteXrefTable(TPdfWrite& w);
  void FillXrefStream(std::int64_t xrefAddress);
  TPdfXref& FXref;
  TPdfDictionary FAttributes;
  TPdfStream* FXrefStream = nullptr;
  TPdfObjectStream* FObjectStream = nullptr;
};

// The file header for the format.
std::string_view PdfHeader(TPdfFileFormat format);
// Windows-1252 byte of a UTF-16 code unit; -1 when it has none.
int WinAnsiByte(char16_t c);
// PDFDocEncoding byte of a UTF-16 code unit; -1 when it has none (also for the
// control characters other than tab, line feed and carriage return).
int PdfDocByte(char16_t c);
// The character of a Windows-1252 byte; 0 for the five bytes without one.
char16_t WinAnsiChar(int code);

}  // namespace pdf
