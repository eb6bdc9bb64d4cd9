#pragma once
// The PDF tokenizer and object model: tokens cut from bytes held by the
// caller, and the objects ReadObject builds from them (numbers, strings,
// names, arrays, dictionaries, streams, references, indirect objects). The
// document reader parses the objects its file layer hands on with them;
// content streams and CMaps are read with them too.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <variant>
#include <vector>

#include "Common/xTypes.h"
#include "html/base/htGraphics.h"
#include "html/canvas/htMatrix.h"
#include "storage/CDFContainer.h"

namespace html {

using qvx::EHtOfficeException;
using qvx::RawByteString;
using qvx::String;
using qvx::StringView;

class TPDFObject;

// What objects ask of the file they come from: another object by its number,
// a stream's data, and whether pictures are read. The document answers; objects read without a document
// have no store, and their references resolve to nothing.
class TPDFObjectStore {
public:
  virtual TPDFObject* GetObject(std::uint32_t Number) = 0;
  // The stream's data, decoded; answers the size of its raw (encoded) data.
  virtual std::size_t ReadStreamData(std::uint32_t Number, RawByteString& Data) = 0;
  // False when pictures are left out: image streams keep no data then.
  virtual bool ImagesWanted() const = 0;

protected:
  ~TPDFObjectStore() = default;
};

enum TPDFTokenKind : std::uint8_t {
  pkComment = 0,
  pkString = 1,
  pkHexString = 2,
  pkArrayOpen = 3,
  pkArrayClose = 4,
  pkName = 5,
  pkNumber = 6,
  pkDictOpen = 7,
  pkDictClose = 8,
  pkStream = 9,
  pkEndStream = 10,
  pkNull = 11,
  pkObj = 14,
  pkEndObj = 15,
  pkRef = 16,
  pkTrue = 17,
  pkFalse = 18,
  pkKeyword = 19,
};

// The class of a byte that begins a token: the kinds above for the bytes that
// open one, 20 for a keyword's letter, 12 for everything skipped.
constexpr std::uint8_t kPDFClassKeyword = 20;
constexpr std::uint8_t kPDFClassSkip = 12;
const std::array<std::uint8_t, 256>& PDFCharClass();

struct TPDFToken {
  TPDFTokenKind Kind = pkKeyword;
  std::size_t Start = 0;   // first byte of a keyword or comment
  std::size_t End = 0;     // its last byte
  std::uint32_t Code = 0;  // keyword: first four bytes, little-endian; hex string: 1 when not only digits
  RawByteString Bytes;     // a string's contents
  std::int64_t IntValue = 0;
  double RealValue = 0;
  String Name;             // a name without "/", one character per byte
};

class TPDFTokenizer {
public:
  // Literal strings are read from at most this many bytes.
  static constexpr std::size_t kStringScanLimit = 65535;
  // Arrays and dictionaries nest at most this deep; deeper ones read as nil.
  static constexpr int kMaxNesting = 512;

  // The bytes are the caller's and must outlive the tokenizer.
  explicit TPDFTokenizer(const RawByteString& Data);
  void SetData(const RawByteString& Data);

  // One token into the history; false at the end of the data.
  bool NextToken();
  // The history entry at count - 1 + Offset (0: the current token); raises
  // "PDF token index is outside token history" below the history's start.
  TPDFToken& GetToken(int Offset);
  TPDFToken& Current();
  // The next token becomes the first of the history again.
  void ResetTokens() { FCount = 0; }
  int TokenCount() const { return FCount; }
  // A name token's name; a keyword's text; empty for the other kinds.
  String PDFTokenText(const TPDFToken& Token) const;

  bool FindHeader();
  bool SearchForward(std::string_view Text);
  bool SearchBackward(std::string_view Text);
  void SkipEOL();

  const RawByteString& Data() const { return *FData; }
  std::size_t Position = 0;
  std::size_t End = 0;
  std::size_t HeaderPosition = 0;
  bool EndOfData = false;
  // The indirect object being read; string objects take it.
  std::uint32_t ObjectNumber = 0;
  // Arrays, dictionaries and indirect objects open around the current read.
  int Nesting = 0;
  // Where the last dictionary's ">>" ended.
  std::size_t DictionaryEnd = 0;

private:
  void ReadComment(TPDFToken& Token);
  void ReadLiteralString(TPDFToken& Token);
  void ReadHexString(TPDFToken& Token);
  void ReadName(TPDFToken& Token);
  void ReadNumber(TPDFToken& Token);
  void ReadKeyword(TPDFToken& Token);
  std::uint8_t At(std::size_t Index) const { return static_cast<std::uint8_t>((*FData)[Index]); }

  const RawByteString* FData;
  std::vector<TPDFToken> FHistory;
  int FCount = 0;
  std::size_t FCurrent = 0;
};

class TPDFObject;
class THtPDFWriter;
using TPDFObjectPtr = std::unique_ptr<TPDFObject>;

class TPDFObject {
public:
  explicit TPDFObject(TPDFObjectStore* ADocument) : Document(ADocument) {}
  virtual ~TPDFObject() = default;
  TPDFObject(const TPDFObject&) = delete;
  TPDFObject& operator=(const TPDFObject&) = delete;

  virtual double GetNumber() const { return 0; }
  virtual void SetNumber(double) {}
  virtual String GetText() { return {}; }
  virtual void SetText(StringView) {}
  virtual RawByteString GetBytes() { return {}; }
  virtual void Parse(TPDFTokenizer&) {}
  // The object as PDF text, for the engine's own PDF writer.
  virtual void WriteTo(THtPDFWriter&) {}

  // One object from the current token on; nil at the end of the data and for
  // misplaced tokens. The caller owns the answer.
  static TPDFObjectPtr ReadObject(TPDFTokenizer& Tokenizer, TPDFObjectStore* ADocument);

  TPDFObjectStore* Document;
  std::uint32_t Number = 0;
  std::uint32_t Generation = 0;
};

class TPDFStringObject : public TPDFObject {
public:
  using TPDFObject::TPDFObject;
  String GetText() override;
  void SetText(StringView Text) override;
  RawByteString GetBytes() override { return GetDecryptedBytes(); }
  // The file layer decrypts strings before they are parsed, so this only
  // marks them done.
  const RawByteString& GetDecryptedBytes();
  void WriteTo(THtPDFWriter& Writer) override;

  RawByteString Bytes;
  bool Decrypted = false;
};

class TPDFHexString : public TPDFObject {
public:
  using TPDFObject::TPDFObject;
  RawByteString GetBytes() override { return Bytes; }
  void WriteTo(THtPDFWriter& Writer) override;
  RawByteString Bytes;
};

class TPDFNumberObject : public TPDFObject {
public:
  TPDFNumberObject(TPDFObjectStore* ADocument, double AValue) : TPDFObject(ADocument), Value(AValue) {}
  double GetNumber() const override { return Value; }
  void SetNumber(double AValue) override { Value = AValue; }
  String GetText() override;
  // Whole values as integers.
  void WriteTo(THtPDFWriter& Writer) override;
  double Value;
};

class TPDFNameObject : public TPDFObject {
public:
  TPDFNameObject(TPDFObjectStore* ADocument, String AText) : TPDFObject(ADocument), Text(std::move(AText)) {}
  String GetText() override { return Text; }
  void SetText(StringView AText) override { Text = String(AText); }
  void WriteTo(THtPDFWriter& Writer) override;
  String Text;
};

class TPDFBooleanObject : public TPDFNameObject {
public:
  TPDFBooleanObject(TPDFObjectStore* ADocument, bool Value) : TPDFNameObject(ADocument, Value ? u"true" : u"false") {}
  void WriteTo(THtPDFWriter& Writer) override;
};

class TPDFArray;

// An element of a constant array built in one call: integers and floats become
// numbers, Booleans Boolean objects, texts names.
using TPDFArrayValue = std::variant<std::int64_t, double, bool, String>;

struct TPDFDictionaryRec {
  String Key;
  TPDFObjectPtr Value;  // may be nil
};

class TPDFDictionary : public TPDFObject {
public:
  using TPDFObject::TPDFObject;
  String GetText() override;
  void Parse(TPDFTokenizer& Tokenizer) override;

  void Add(StringView Key, TPDFObjectPtr Value);
  bool HasKey(StringView Key) const;
  int Count() const { return static_cast<int>(Items.size()); }
  // The first item's value with a reference resolved through the document
  // (an indirect object gives its value); nil when absent or unresolved.
  TPDFObject* ValueOf(StringView Key) const;
  // ValueOf as a dictionary or an array; nil for anything else.
  TPDFDictionary* DictOf(StringView Key) const;
  TPDFArray* ArrayOf(StringView Key) const;
  String TextOf(StringView Key) const;
  std::int64_t IntOf(StringView Key, std::int64_t Default) const;
  double FloatOf(StringView Key, double Default) const;
  bool BoolOf(StringView Key, bool Default) const;
  RawByteString BytesOf(StringView Key) const;

  // The writing side: each finds the key's item or adds one.
  void AddArray(StringView Key, std::initializer_list<TPDFArrayValue> Values);
  void SetInt(StringView Key, std::int64_t Value);
  void SetFloat(StringView Key, double Value);
  void SetName(StringView Key, StringView Text);
  void SetString(StringView Key, StringView Text);
  // The old value is freed.
  void SetValue(StringView Key, TPDFObjectPtr Value);
  // A held reference is pointed at the object; otherwise a reference is added.
  void SetRef(StringView Key, const TPDFObject& Object);
  // Elements 0 to 3 of the key's array (made when absent) as the rectangle's values.
  void SetRect(StringView Key, const TRectF& Rect);
  // "<< /key value … >>", "null" for nil values.
  void WriteTo(THtPDFWriter& Writer) override;

  std::vector<TPDFDictionaryRec> Items;
  // The page number the page-tree walk gave this page dictionary, -1: none.
  int PageNumber = -1;

private:
  TPDFDictionaryRec* FindItem(StringView Key);
  // The key's value as a T; a new T (made from Made) replaces any other value.
  template <class T, class... Args>
  T& ValueAs(StringView Key, Args... Made);
};

class TPDFArray : public TPDFObject {
public:
  using TPDFObject::TPDFObject;
  String GetText() override;
  void Parse(TPDFTokenizer& Tokenizer) override;

  int Count() const { return static_cast<int>(Elements.size()); }
  // The element resolved like TPDFDictionary::ValueOf; nil outside the array.
  TPDFObject* Item(int Index) const;
  void Add(TPDFObjectPtr Value) { Elements.push_back(std::move(Value)); }
  void AddNumber(double Value);
  void AddName(StringView Text);
  // A new reference to the object's number and generation.
  void AddRef(const TPDFObject& Object);
  // Grow to Index + 1 when needed (elements between stay nil) and set the
  // element at Index.
  void SetNumber(int Index, double Value);
  void SetName(int Index, StringView Text);
  // Elements 0 to 5 as a, b, c, d, e, f; the identity with fewer than six.
  THtMatrixData ToMatrix() const;
  void WriteTo(THtPDFWriter& Writer) override;

  std::vector<TPDFObjectPtr> Elements;  // an element may be nil
};

class TPDFStreamObject : public TPDFObject {
public:
  TPDFStreamObject(TPDFObjectStore* ADocument, std::unique_ptr<TPDFDictionary> ADictionary);
  String GetText() override;
  RawByteString GetBytes() override { return GetDecodedBytes(); }
  // The current token is "stream"; the data runs to "endstream" when the
  // dictionary's Length does not lead there.
  void Parse(TPDFTokenizer& Tokenizer) override;

  // A stream of the file comes decrypted and decoded from the file layer; one
  // parsed from other bytes is decoded by its own dictionary. The bytes the
  // filters make are charged to the input's work budget.
  void EnsureDecoded();
  const RawByteString& GetDecodedBytes();
  // The decoded data handed over: a stream of the file keeps none of it (the
  // next use decodes it again), any other keeps its copy.
  RawByteString TakeDecodedBytes();
  // Data above 128 bytes without a filter is deflated first; Length is set.
  void WriteTo(THtPDFWriter& Writer) override;

  bool Decoded = false;
  RawByteString Data;
  // The size of the raw (encoded) data, known once decoded.
  std::size_t EncodedSize = 0;
  std::unique_ptr<TPDFDictionary> Dictionary;
  // The dictionary as it stood in the parsed bytes (for decoding those).
  RawByteString DictionaryText;
  // The file layer holds the data (the object number names it).
  bool FromSource = false;
};

class TPDFIndirectObject : public TPDFObject {
public:
  using TPDFObject::TPDFObject;
  void WriteTo(THtPDFWriter& Writer) override;
  TPDFObjectPtr Value;
};

class TPDFObjectRef : public TPDFObject {
public:
  TPDFObjectRef(TPDFObjectStore* ADocument, std::uint32_t ANumber, std::uint32_t AGeneration) : TPDFObject(ADocument)
  {
    Number = ANumber;
    Generation = AGeneration;
  }
  void WriteTo(THtPDFWriter& Writer) override;
};

// A reference resolved through its document (an indirect object gives its
// value); other objects are answered as they are.
TPDFObject* ResolvePDFObject(TPDFObject* Object);

String PDFBytesToString(std::string_view Bytes);

}  // namespace html
