#pragma once
// A small PostScript interpreter for the subset Type 1 font programs use
// (literals, names, arrays, procedures, dictionaries, strings, eexec, raw strings
// read from the program itself, 43 operators) and for PDF calculator functions.
// No graphics, no files, no error recovery: any error ends the run with
// EPSException. Programs come from mail, so the stack, the dictionary stack,
// nesting, the operations run and the sizes of what a program makes are bounded.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "html/fonts/htOTFData.h"

namespace html {

QVX_DECLARE_EXCEPTION(EPSException, Exception);

enum class TPSKind {
  Number,
  String,
  Procedure,
  Array,
  Name,       // literal names, true and false
  ExecName,   // operators and names to execute
  Dictionary,
  File,       // the current file
  Mark,
  ArrayMark,  // "[" while an array literal is read
  ProcMark    // "{" while a procedure is read
};

class TPSObject;
class TPSArray;
class TPSString;
class TPSDictionary;
struct TPSStackItem;

// Copies on the stack share one item.
using IPSStackItem = std::shared_ptr<TPSStackItem>;

struct TPSStackItem {
  TPSKind Kind = TPSKind::Number;
  std::string Text;
  TBytes Bytes;
  double Number = 0;
  std::vector<IPSStackItem> Elements;
  // An array, string or dictionary object; the processor owns it.
  TPSObject* Object = nullptr;

  // Numbers as "0.####", strings as their bytes, names as their text.
  std::string TextForm() const;
  // The number rounded to the nearest integer, halves to even.
  std::int64_t IntegerForm() const;
  // The bytes of a string literal or string object.
  std::span<const std::uint8_t> StringBytes() const;
  // The elements of a literal array or procedure, or of an array object.
  const std::vector<IPSStackItem>& ArrayElements() const;
};

class TPSObject {
public:
  virtual ~TPSObject() = default;
};

class TPSArray : public TPSObject {
public:
  std::vector<IPSStackItem> Items;
};

class TPSString : public TPSObject {
public:
  TBytes Bytes;
  std::size_t Fill = 0;  // where readstring goes on
};

struct TPSDictionaryItem {
  std::string Key;
  IPSStackItem Value;
  int Index = -1;  // the Type 1 reader's glyph program number
};

class TPSDictionary : public TPSObject {
public:
  // Entries in the order their keys were first stored.
  const std::vector<TPSDictionaryItem>& Items() const { return FItems; }
  std::vector<TPSDictionaryItem>& Items() { return FItems; }
  const TPSDictionaryItem* Find(std::string_view key) const;
  IPSStackItem Value(std::string_view key) const;
  double Number(std::string_view key, double defaultValue) const;
  void Store(const std::string& key, const IPSStackItem& value);

private:
  std::vector<TPSDictionaryItem> FItems;
  std::unordered_map<std::string, std::size_t> FIndex;
};

enum class TPSTokenKind {
  None,
  Tab,
  Newline,
  Comment,
  String,
  HexString,
  DictOpen,
  DictClose,
  Name,
  ArrayOpen,
  ArrayClose,
  ProcOpen,
  ProcClose,
  Number,
  Operator,
  R,
  Obj,
  EndObj,
  Stream,
  EndStream,
  Null,
  True,
  False
};

struct TPSToken {
  TPSTokenKind Kind = TPSTokenKind::None;
  std::string Text;
  TBytes Bytes;
  double Number = 0;
  std::int64_t Integer = 0;
};

// Reads tokens from its own copy of a program.
class TPSTokenizer {
public:
  explicit TPSTokenizer(std::span<const std::uint8_t> program) : FData(program.begin(), program.end()) {}

  // The next token; false at the end of the input.
  bool Next(TPSToken& token);
  void Restart() { FPos = 0; }
  // Ends the input (closefile of the current file).
  void Close() { FPos = FData.size(); }

  std::size_t Position() const { return FPos; }
  void Seek(std::size_t position) { FPos = std::min(position, FData.size()); }
  const TBytes& Data() const { return FData; }

private:
  void ReadString(TPSToken& token);
  void ReadHexString(TPSToken& token);
  void ReadNumber(TPSToken& token);
  std::string ReadWord();

  TBytes FData;
  std::size_t FPos = 0;
};

class TPSStack {
public:
  // At most this many items.
  static constexpr std::size_t kMaxCount = 65536;

  IPSStackItem Pop();
  void Push(IPSStackItem item);
  IPSStackItem PushNumber(double number);
  // depth 0 is the top, -1 the item below it, ...
  const IPSStackItem& Peek(int depth) const;
  std::size_t Count() const { return FItems.size(); }
  void Clear() { FItems.clear(); }
  std::vector<IPSStackItem>& Items() { return FItems; }

private:
  std::vector<IPSStackItem> FItems;
};

class TPSProcessor {
public:
  // Bounds of one run: nesting of brackets, braces, procedure calls and eexec
  // sections; dictionaries open at once; operations run; what array, string
  // and dict make (elements, bytes, entries), one by one and all together.
  static constexpr int kMaxDepth = 100;
  static constexpr std::size_t kMaxDictStack = 256;
  static constexpr std::uint64_t kMaxOperations = 1'000'000;
  static constexpr std::size_t kMaxObjectSize = 1 << 20;
  static constexpr std::uint64_t kMaxAllocated = std::uint64_t{64} << 20;

  explicit TPSProcessor(std::span<const std::uint8_t> program);
  ~TPSProcessor();
  TPSProcessor(const TPSProcessor&) = delete;
  TPSProcessor& operator=(const TPSProcessor&) = delete;

  // Interprets the whole program from its start.
  void Run();
  // Run, then finds the font dictionary and its parts and decrypts the glyph
  // programs and subroutines.
  void LoadFont();
  // Executes each element of a procedure or array (one evaluation of a
  // calculator function: its operations are counted afresh).
  void ExecuteArray(const IPSStackItem& item);
  void ClearStack() { Stack.Clear(); }

  TPSStack Stack;

  // Set by LoadFont (null when the font has none).
  TPSDictionary* FontDict = nullptr;
  TPSDictionary* FontInfo = nullptr;
  TPSDictionary* Private = nullptr;
  TPSDictionary* CharStrings = nullptr;
  TPSArray* Encoding = nullptr;
  std::string EncodingName;
  TPSArray* Subrs = nullptr;
  TPSArray* OtherSubrs = nullptr;
  std::string FontName;

  using THandler = void (TPSProcessor::*)();

private:
  friend struct TPSOperators;
  void Interpret(TPSTokenizer& tokenizer);
  void Execute(const IPSStackItem& item);
  void ExecuteProcedure(const IPSStackItem& item);
  void ExecuteName(const std::string& name);
  void CloseBracket(TPSKind mark, TPSKind kind, const char16_t* error);
  void Count();
  void Nest();
  template <class T>
  T* Make(std::uint64_t size);
  TPSDictionary* CurrentDict() const;
  void Store(TPSDictionary& dict, const std::string& key, const IPSStackItem& value);
  IPSStackItem PopKind(TPSKind kind, const char16_t* error);
  std::int64_t PopInteger();
  double PopNumber();
  IPSStackItem NewItem(TPSKind kind);
  void DecryptEExec();

  void OpArith(int op);
  void OpAdd() { OpArith(0); }
  void OpSub() { OpArith(1); }
  void OpMul() { OpArith(2); }
  void OpArray();
  void OpBegin();
  void OpEnd();
  void OpCopy();
  void OpCurrentDict();
  void OpCurrentFile();
  void OpCvi();
  void OpCvr();
  void OpCvlit();
  void OpNothing() {}
  void OpDef();
  void OpDefineFont();
  void OpDict();
  void OpDup();
  void OpEExec();
  void OpExec();
  void OpExch();
  void OpFindFont();
  void OpFor();
  void OpGet();
  void OpIndex();
  void OpIf();
  void OpIfElse();
  void OpKnown();
  void OpNot();
  void OpPut();
  void OpPop();
  void OpCloseFile();
  void OpReadString();
  void OpRoll();
  void OpString();
  void OpSystemDict();
  void OpFontDirectory();
  void OpMark();
  void OpClearToMark();
  void OpStandardEncoding();

  TPSTokenizer FTokenizer;
  TPSTokenizer* FCurrent = nullptr;  // the tokenizer readstring reads from
  std::vector<TPSDictionary*> FDictStack;
  TPSDictionary* FSystemDict = nullptr;
  TPSDictionary* FFontDirectory = nullptr;
  std::vector<TPSDictionary*> FClosed;
  std::vector<std::unique_ptr<TPSObject>> FObjects;
  int FDepth = 0;
  std::uint64_t FOperations = 0;
  std::uint64_t FAllocated = 0;
};

// The Type 1 charstring decryption (key 4330) with the four leading bytes dropped.
TBytes DecryptCharString(std::span<const std::uint8_t> bytes);

}  // namespace html
