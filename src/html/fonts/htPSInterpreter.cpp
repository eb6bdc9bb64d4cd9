#include "html/fonts/htPSInterpreter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "Common/xUnicode.h"

namespace html {

namespace {

bool IsSpace(std::uint8_t c) { return c == ' ' || c == '\r' || c == '\n'; }

bool IsDelimiter(std::uint8_t c)
{
  switch (c) {
    case '\t': case '\n': case '\f': case '\r': case ' ': case '%': case '(': case ')': case '/': case '<': case '>':
    case '[': case ']': case '{': case '}':
      return true;
    default:
      return false;
  }
}

bool IsDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

bool IsLetter(std::uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

int HexValue(std::uint8_t c)
{
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

[[noreturn]] void Raise(const std::u16string& message) { throw EPSException(message); }

std::u16string Latin1(std::string_view text) { return {text.begin(), text.end()}; }

// Halves to even (the default rounding mode), clamped to the 64-bit range.
std::int64_t RoundToEven(double value)
{
  if (std::isnan(value)) return 0;
  constexpr double kLimit = 9.2e18;
  return static_cast<std::int64_t>(std::nearbyint(std::clamp(value, -kLimit, kLimit)));
}

IPSStackItem MakeItem(TPSKind kind)
{
  auto item = std::make_shared<TPSStackItem>();
  item->Kind = kind;
  return item;
}

IPSStackItem MakeNumber(double number)
{
  auto item = MakeItem(TPSKind::Number);
  item->Number = number;
  return item;
}

IPSStackItem MakeName(std::string text)
{
  auto item = MakeItem(TPSKind::Name);
  item->Text = std::move(text);
  return item;
}

bool IsProcedure(const TPSStackItem& item) { return item.Kind == TPSKind::Procedure || item.Kind == TPSKind::Array; }

constexpr std::uint16_t kEExecKey = 55665;
constexpr std::uint16_t kCharStringKey = 4330;

// The Type 1 decryption (plain = cipher xor (r >> 8); r = (cipher + r) * 52845 + 22719).
std::uint8_t Decrypt(std::uint8_t cipher, std::uint16_t& r)
{
  const auto plain = static_cast<std::uint8_t>(cipher ^ (r >> 8));
  r = static_cast<std::uint16_t>((cipher + r) * 52845u + 22719u);
  return plain;
}

// The bytes that may pad the end of an eexec section.
bool IsTrailerByte(std::uint8_t c) { return c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '0'; }

constexpr std::size_t kEExecTrailer = 512;

}  // namespace

TBytes DecryptCharString(std::span<const std::uint8_t> bytes)
{
  TBytes plain;
  plain.reserve(bytes.size());
  std::uint16_t r = kCharStringKey;
  for (std::uint8_t b : bytes) plain.push_back(Decrypt(b, r));
  plain.erase(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(4, plain.size())));
  return plain;
}

// ---- items ----

std::string TPSStackItem::TextForm() const
{
  switch (Kind) {
    case TPSKind::Number: {
      char buffer[64];
      std::snprintf(buffer, sizeof buffer, "%.4f", Number);
      std::string text = buffer;
      text.erase(text.find_last_not_of('0') + 1);
      if (!text.empty() && text.back() == '.') text.pop_back();
      return text == "-0" ? "0" : text;
    }
    case TPSKind::String: {
      const auto bytes = StringBytes();
      return {bytes.begin(), bytes.end()};
    }
    case TPSKind::Name:
    case TPSKind::ExecName:
      return Text;
    default:
      return {};
  }
}

std::int64_t TPSStackItem::IntegerForm() const { return RoundToEven(Number); }

std::span<const std::uint8_t> TPSStackItem::StringBytes() const
{
  if (const auto* string = dynamic_cast<const TPSString*>(Object)) return string->Bytes;
  return Bytes;
}

const std::vector<IPSStackItem>& TPSStackItem::ArrayElements() const
{
  if (const auto* array = dynamic_cast<const TPSArray*>(Object)) return array->Items;
  return Elements;
}

// ---- dictionary ----

const TPSDictionaryItem* TPSDictionary::Find(std::string_view key) const
{
  const auto found = FIndex.find(std::string(key));
  return found == FIndex.end() ? nullptr : &FItems[found->second];
}

IPSStackItem TPSDictionary::Value(std::string_view key) const
{
  const TPSDictionaryItem* item = Find(key);
  return item ? item->Value : nullptr;
}

double TPSDictionary::Number(std::string_view key, double defaultValue) const
{
  const IPSStackItem value = Value(key);
  return value && value->Kind == TPSKind::Number ? value->Number : defaultValue;
}

void TPSDictionary::Store(const std::string& key, const IPSStackItem& value)
{
  const auto [found, added] = FIndex.try_emplace(key, FItems.size());
  if (added)
    FItems.push_back({key, value, -1});
  else
    FItems[found->second].Value = value;
}

// ---- tokenizer ----

bool TPSTokenizer::Next(TPSToken& token)
{
  token = TPSToken{};
  while (FPos < FData.size() && IsSpace(FData[FPos])) ++FPos;
  while (FPos < FData.size()) {
    const std::uint8_t c = FData[FPos];
    const std::uint8_t next = FPos + 1 < FData.size() ? FData[FPos + 1] : 0;
    switch (c) {
      case '\t':
        ++FPos;
        token.Kind = TPSTokenKind::Tab;
        return true;
      case '%':
        while (FPos < FData.size() && FData[FPos] != '\r' && FData[FPos] != '\n') token.Text += static_cast<char>(FData[FPos++]);
        if (FPos < FData.size() && FData[FPos] == '\r') ++FPos;
        if (FPos < FData.size() && FData[FPos] == '\n') ++FPos;
        token.Kind = TPSTokenKind::Comment;
        return true;
      case '(':
        ReadString(token);
        return true;
      case '<':
        if (next == '<') {
          FPos += 2;
          token.Kind = TPSTokenKind::DictOpen;
        } else {
          ReadHexString(token);
        }
        return true;
      case '>':
        FPos += next == '>' ? 2 : 1;
        token.Kind = next == '>' ? TPSTokenKind::DictClose : TPSTokenKind::String;
        return true;
      case '/':
        ++FPos;
        token.Text = ReadWord();
        token.Kind = TPSTokenKind::Name;
        return true;
      case '[': case ']': case '{': case '}':
        ++FPos;
        token.Kind = c == '[' ? TPSTokenKind::ArrayOpen
                     : c == ']' ? TPSTokenKind::ArrayClose
                     : c == '{' ? TPSTokenKind::ProcOpen
                                : TPSTokenKind::ProcClose;
        return true;
      case '|': case '"': case '\'':
        ++FPos;
        token.Text = std::string(1, static_cast<char>(c));
        if (c == '|' && next == '-') {  // "|-", the other spelling of "ND"
          ++FPos;
          token.Text += '-';
        }
        token.Kind = TPSTokenKind::Operator;
        return true;
      default:
        break;
    }
    if (c == '-' && next == '|') {
      FPos += 2;
      token.Text = "-|";
      token.Kind = TPSTokenKind::Operator;
      return true;
    }
    if (IsDigit(c) || c == '.' || c == '-') {
      ReadNumber(token);
      return true;
    }
    if (IsLetter(c)) {
      token.Text = ReadWord();
      static const std::pair<std::string_view, TPSTokenKind> kWords[] = {
          {"R", TPSTokenKind::R},           {"obj", TPSTokenKind::Obj},   {"endobj", TPSTokenKind::EndObj},
          {"stream", TPSTokenKind::Stream}, {"endstream", TPSTokenKind::EndStream},
          {"null", TPSTokenKind::Null},     {"true", TPSTokenKind::True}, {"false", TPSTokenKind::False}};
      token.Kind = TPSTokenKind::Operator;
      for (const auto& [word, kind] : kWords)
        if (token.Text == word) token.Kind = kind;
      return true;
    }
    if (c == '\n' || c == '\r') {
      FPos += c == '\r' && next == '\n' ? 2 : 1;
      token.Kind = TPSTokenKind::Newline;
      return true;
    }
    ++FPos;  // forms no token
    while (FPos < FData.size() && IsSpace(FData[FPos])) ++FPos;
  }
  return false;
}

std::string TPSTokenizer::ReadWord()
{
  std::string word;
  while (FPos < FData.size() && !IsDelimiter(FData[FPos])) {
    const std::uint8_t c = FData[FPos++];
    if (c == '#' && FPos + 1 < FData.size() && HexValue(FData[FPos]) >= 0 && HexValue(FData[FPos + 1]) >= 0) {
      word += static_cast<char>(HexValue(FData[FPos]) * 16 + HexValue(FData[FPos + 1]));
      FPos += 2;
    } else {
      word += static_cast<char>(c);
    }
  }
  return word;
}

void TPSTokenizer::ReadString(TPSToken& token)
{
  token.Kind = TPSTokenKind::String;
  ++FPos;
  int nesting = 0;
  while (FPos < FData.size()) {
    std::uint8_t c = FData[FPos++];
    if (c == ')' && nesting == 0) return;
    if (c == '(') ++nesting;
    if (c == ')') --nesting;
    if (c == '\\' && FPos < FData.size()) {
      c = FData[FPos++];
      switch (c) {
        case 'n': c = '\n'; break;
        case 'r': c = '\r'; break;
        case 't': c = '\t'; break;
        case 'b': c = '\b'; break;
        case 'f': c = '\f'; break;
        case '\r':
          if (FPos < FData.size() && FData[FPos] == '\n') ++FPos;
          continue;
        default:
          if (c >= '0' && c <= '7') {
            int value = c - '0';
            for (int i = 0; i < 2 && FPos < FData.size() && FData[FPos] >= '0' && FData[FPos] <= '7'; ++i)
              value = value * 8 + (FData[FPos++] - '0');
            c = static_cast<std::uint8_t>(value);
          }
          break;
      }
    }
    token.Bytes.push_back(c);
  }
}

void TPSTokenizer::ReadHexString(TPSToken& token)
{
  token.Kind = TPSTokenKind::HexString;
  ++FPos;
  while (FPos < FData.size() && FData[FPos] != '>') {
    const int high = HexValue(FData[FPos++]);
    if (high < 0) continue;
    const int low = FPos < FData.size() ? HexValue(FData[FPos]) : -1;
    if (low >= 0) ++FPos;
    token.Bytes.push_back(static_cast<std::uint8_t>(high * 16 + std::max(low, 0)));
  }
  if (FPos < FData.size()) ++FPos;
}

void TPSTokenizer::ReadNumber(TPSToken& token)
{
  token.Kind = TPSTokenKind::Number;
  const std::size_t start = FPos;
  const bool negative = FData[FPos] == '-';
  if (negative) ++FPos;
  std::int64_t whole = 0;
  while (FPos < FData.size() && IsDigit(FData[FPos]) && whole <= 214748364) whole = whole * 10 + (FData[FPos++] - '0');
  double value = static_cast<double>(whole);
  if (FPos < FData.size() && FData[FPos] == '.') {
    ++FPos;
    std::int64_t fraction = 0, scale = 1;
    for (int digits = 0; FPos < FData.size() && IsDigit(FData[FPos]); ++FPos, ++digits)
      if (digits < 7) {
        fraction = fraction * 10 + (FData[FPos] - '0');
        scale *= 10;
      }
    value += static_cast<double>(fraction) / static_cast<double>(scale);
  }
  if (FPos < FData.size() && (FData[FPos] == 'e' || FData[FPos] == 'E')) {
    ++FPos;
    const bool negativePower = FPos < FData.size() && FData[FPos] == '-';
    if (FPos < FData.size() && (FData[FPos] == '-' || FData[FPos] == '+')) ++FPos;
    int power = 0;
    while (FPos < FData.size() && IsDigit(FData[FPos])) power = std::min(power * 10 + (FData[FPos++] - '0'), 100000);
    if (negativePower) power = -power;
    if (power < 38) value *= std::pow(10.0, power);
  }
  token.Number = negative ? -value : value;
  token.Integer = RoundToEven(token.Number);
  token.Text.assign(FData.begin() + static_cast<std::ptrdiff_t>(start), FData.begin() + static_cast<std::ptrdiff_t>(FPos));
}

// ---- stack ----

IPSStackItem TPSStack::Pop()
{
  if (FItems.empty()) throw EHtFontException(u"Pop from empty PS stack");
  IPSStackItem item = std::move(FItems.back());
  FItems.pop_back();
  return item;
}

void TPSStack::Push(IPSStackItem item)
{
  if (FItems.size() >= kMaxCount) Raise(u"PS stack overflow");
  FItems.push_back(std::move(item));
}

IPSStackItem TPSStack::PushNumber(double number)
{
  IPSStackItem item = MakeNumber(number);
  Push(item);
  return item;
}

const IPSStackItem& TPSStack::Peek(int depth) const
{
  if (depth > 0 || static_cast<std::size_t>(-static_cast<std::int64_t>(depth)) >= FItems.size())
    Raise(u"PS stack index out of bounds");
  return FItems[FItems.size() - 1 + static_cast<std::size_t>(static_cast<std::int64_t>(depth))];
}

// ---- processor ----

namespace {

using TOperatorTable = std::unordered_map<std::string_view, TPSProcessor::THandler>;

}  // namespace

struct TPSOperators {
  static const TOperatorTable& Table();
};

const TOperatorTable& TPSOperators::Table()
{
  using P = TPSProcessor;
  static const TOperatorTable table = {
      {"add", &P::OpAdd},
      {"sub", &P::OpSub},
      {"mul", &P::OpMul},
      {"array", &P::OpArray},
      {"begin", &P::OpBegin},
      {"end", &P::OpEnd},
      {"copy", &P::OpCopy},
      {"currentdict", &P::OpCurrentDict},
      {"currentfile", &P::OpCurrentFile},
      {"cvi", &P::OpCvi},
      {"cvr", &P::OpCvr},
      {"cvlit", &P::OpCvlit},
      {"cvn", &P::OpCvlit},
      {"cvx", &P::OpNothing},
      {"executeonly", &P::OpNothing},
      {"readonly", &P::OpNothing},
      {"noaccess", &P::OpNothing},
      {"def", &P::OpDef},
      {"definefont", &P::OpDefineFont},
      {"dict", &P::OpDict},
      {"dup", &P::OpDup},
      {"eexec", &P::OpEExec},
      {"exec", &P::OpExec},
      {"exch", &P::OpExch},
      {"findfont", &P::OpFindFont},
      {"for", &P::OpFor},
      {"get", &P::OpGet},
      {"index", &P::OpIndex},
      {"if", &P::OpIf},
      {"ifelse", &P::OpIfElse},
      {"known", &P::OpKnown},
      {"not", &P::OpNot},
      {"put", &P::OpPut},
      {"pop", &P::OpPop},
      {"closefile", &P::OpCloseFile},
      {"readstring", &P::OpReadString},
      {"roll", &P::OpRoll},
      {"string", &P::OpString},
      {"systemdict", &P::OpSystemDict},
      {"FontDirectory", &P::OpFontDirectory},
      {"mark", &P::OpMark},
      {"cleartomark", &P::OpClearToMark},
      {"StandardEncoding", &P::OpStandardEncoding}};
  return table;
}

// Counts one level of nesting for as long as it lives.
class TPSNesting {
public:
  explicit TPSNesting(int& depth) : FDepth(depth)
  {
    if (++FDepth > TPSProcessor::kMaxDepth) {
      --FDepth;
      Raise(u"PS program nests too deeply");
    }
  }
  ~TPSNesting() { --FDepth; }
  TPSNesting(const TPSNesting&) = delete;
  TPSNesting& operator=(const TPSNesting&) = delete;

private:
  int& FDepth;
};

TPSProcessor::TPSProcessor(std::span<const std::uint8_t> program) : FTokenizer(program)
{
  (void)TPSOperators::Table();
  FSystemDict = Make<TPSDictionary>(0);
  FFontDirectory = Make<TPSDictionary>(0);
  FDictStack.push_back(FSystemDict);
}

TPSProcessor::~TPSProcessor() = default;

template <class T>
T* TPSProcessor::Make(std::uint64_t size)
{
  if (size > kMaxObjectSize) Raise(u"PS object too large");
  FAllocated += size + 1;
  if (FAllocated > kMaxAllocated) Raise(u"PS program allocates too much");
  auto object = std::make_unique<T>();
  T* raw = object.get();
  FObjects.push_back(std::move(object));
  return raw;
}

void TPSProcessor::Count()
{
  if (++FOperations > kMaxOperations) Raise(u"PS program runs too long");
}

IPSStackItem TPSProcessor::NewItem(TPSKind kind) { return MakeItem(kind); }

TPSDictionary* TPSProcessor::CurrentDict() const
{
  if (FDictStack.empty()) Raise(u"No current dictionary");
  return FDictStack.back();
}

IPSStackItem TPSProcessor::PopKind(TPSKind kind, const char16_t* error)
{
  IPSStackItem item = Stack.Pop();
  if (item->Kind != kind) Raise(error);
  return item;
}

double TPSProcessor::PopNumber() { return PopKind(TPSKind::Number, u"Number expected")->Number; }

// PostScript integers are 32-bit: clamped so that for's steps never overflow.
std::int64_t TPSProcessor::PopInteger() { return std::clamp<std::int64_t>(RoundToEven(PopNumber()), INT32_MIN, INT32_MAX); }

void TPSProcessor::Run()
{
  FTokenizer.Restart();
  FOperations = 0;
  Interpret(FTokenizer);
}

void TPSProcessor::Interpret(TPSTokenizer& tokenizer)
{
  TPSTokenizer* outer = FCurrent;
  FCurrent = &tokenizer;
  int depth = 0;
  TPSToken token;
  while (tokenizer.Next(token)) {
    Count();
    switch (token.Kind) {
      case TPSTokenKind::String:
      case TPSTokenKind::HexString: {
        auto item = NewItem(TPSKind::String);
        item->Bytes = std::move(token.Bytes);
        Stack.Push(std::move(item));
        break;
      }
      case TPSTokenKind::ArrayOpen:
      case TPSTokenKind::ProcOpen:
        if (depth >= kMaxDepth) Raise(u"PS program nests too deeply");
        Stack.Push(NewItem(token.Kind == TPSTokenKind::ArrayOpen ? TPSKind::ArrayMark : TPSKind::ProcMark));
        ++depth;
        break;
      case TPSTokenKind::ArrayClose:
        CloseBracket(TPSKind::ArrayMark, TPSKind::Array, u"Array end without start");
        depth = std::max(depth - 1, 0);
        break;
      case TPSTokenKind::ProcClose:
        CloseBracket(TPSKind::ProcMark, TPSKind::Procedure, u"Proc end witjout start");
        depth = std::max(depth - 1, 0);
        break;
      case TPSTokenKind::Name:
      case TPSTokenKind::True:
      case TPSTokenKind::False:
        Stack.Push(MakeName(token.Kind == TPSTokenKind::Name ? std::move(token.Text)
                            : token.Kind == TPSTokenKind::True ? "true"
                                                                : "false"));
        break;
      case TPSTokenKind::Number:
        Stack.PushNumber(token.Number);
        break;
      case TPSTokenKind::Operator:
        if (depth > 0) {
          auto item = NewItem(TPSKind::ExecName);
          item->Text = std::move(token.Text);
          Stack.Push(std::move(item));
        } else {
          ExecuteName(token.Text);
        }
        break;
      default:
        break;
    }
  }
  FCurrent = outer;
}

void TPSProcessor::CloseBracket(TPSKind mark, TPSKind kind, const char16_t* error)
{
  auto& items = Stack.Items();
  const auto found = std::find_if(items.rbegin(), items.rend(), [mark](const IPSStackItem& i) { return i->Kind == mark; });
  if (found == items.rend()) Raise(error);
  const auto at = found.base() - 1;
  // A new item: items only ever hold older ones, so no item can come to hold itself.
  auto item = NewItem(kind);
  item->Elements.assign(std::make_move_iterator(at + 1), std::make_move_iterator(items.end()));
  items.erase(at + 1, items.end());
  *at = std::move(item);
}

void TPSProcessor::ExecuteArray(const IPSStackItem& item)
{
  FOperations = 0;
  ExecuteProcedure(item);
}

void TPSProcessor::ExecuteProcedure(const IPSStackItem& item)
{
  TPSNesting nesting(FDepth);
  const std::vector<IPSStackItem> elements = item->ArrayElements();
  for (const IPSStackItem& element : elements) {
    Count();
    Execute(element);
  }
}

void TPSProcessor::Execute(const IPSStackItem& item)
{
  switch (item->Kind) {
    case TPSKind::Number:
    case TPSKind::String:
    case TPSKind::Array:
    case TPSKind::Name:
    case TPSKind::Dictionary:
    case TPSKind::Procedure:  // a procedure inside a procedure is data until exec, if or ifelse runs it
      Stack.Push(item);
      break;
    case TPSKind::ExecName:
      ExecuteName(item->Text);
      break;
    default:
      Raise(u"Incorrect item");
  }
}

void TPSProcessor::ExecuteName(const std::string& name)
{
  const TOperatorTable& table = TPSOperators::Table();
  if (const auto op = table.find(name); op != table.end()) {
    (this->*(op->second))();
    return;
  }
  for (auto dict = FDictStack.rbegin(); dict != FDictStack.rend(); ++dict) {
    if (const TPSDictionaryItem* entry = (*dict)->Find(name)) {
      if (IsProcedure(*entry->Value)) ExecuteProcedure(entry->Value);
      return;
    }
  }
  Raise(u"Unknown command " + Latin1(name));
}

void TPSProcessor::Store(TPSDictionary& dict, const std::string& key, const IPSStackItem& value)
{
  if (!dict.Find(key)) {
    FAllocated += key.size() + 64;
    if (FAllocated > kMaxAllocated) Raise(u"PS program allocates too much");
  }
  dict.Store(key, value);
}

// ---- operators ----

void TPSProcessor::OpArith(int op)
{
  const double b = PopNumber();
  const double a = PopNumber();
  Stack.PushNumber(op == 0 ? a + b : op == 1 ? a - b : a * b);
}

void TPSProcessor::OpArray()
{
  const std::int64_t n = PopInteger();
  if (n < 0) Raise(u"Negative array size");
  auto* array = Make<TPSArray>(static_cast<std::uint64_t>(n) * sizeof(IPSStackItem));
  array->Items.assign(static_cast<std::size_t>(n), MakeNumber(0));
  auto item = NewItem(TPSKind::Array);
  item->Object = array;
  Stack.Push(std::move(item));
}

void TPSProcessor::OpBegin()
{
  const IPSStackItem dict = PopKind(TPSKind::Dictionary, u"begin needs a dictionary");
  if (FDictStack.size() >= kMaxDictStack) Raise(u"PS dictionary stack overflow");
  FDictStack.push_back(static_cast<TPSDictionary*>(dict->Object));
}

void TPSProcessor::OpEnd()
{
  if (FDictStack.size() <= 1) Raise(u"end without begin");  // the system dictionary stays
  FClosed.push_back(FDictStack.back());
  FDictStack.pop_back();
}

void TPSProcessor::OpCopy()
{
  const IPSStackItem& top = Stack.Peek(0);
  if (top->Kind == TPSKind::Number) {
    const std::int64_t n = PopInteger();
    if (n < 0 || static_cast<std::uint64_t>(n) > Stack.Count()) Raise(u"PS stack index out of bounds");
    const std::size_t first = Stack.Count() - static_cast<std::size_t>(n);
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) Stack.Push(IPSStackItem(Stack.Items()[first + i]));
    return;
  }
  if (Stack.Peek(-1)->Kind != top->Kind) throw Exception(u"copy: item types mismatch");
  Stack.Push(NewItem(top->Kind));
}

void TPSProcessor::OpCurrentDict()
{
  auto item = NewItem(TPSKind::Dictionary);
  item->Object = CurrentDict();
  Stack.Push(std::move(item));
}

void TPSProcessor::OpCurrentFile() { Stack.Push(NewItem(TPSKind::File)); }

void TPSProcessor::OpCvi()
{
  const IPSStackItem item = Stack.Pop();
  if (item->Kind == TPSKind::Number) {
    Stack.PushNumber(static_cast<double>(item->IntegerForm()));
  } else if (item->Kind == TPSKind::String) {
    Stack.PushNumber(static_cast<double>(RoundToEven(std::strtod(item->TextForm().c_str(), nullptr))));
  } else {
    Raise(u"CVI on incorrect type");
  }
}

void TPSProcessor::OpCvr()
{
  const IPSStackItem item = Stack.Pop();
  if (item->Kind == TPSKind::Number) {
    Stack.Push(item);
  } else if (item->Kind == TPSKind::String) {
    Stack.PushNumber(std::strtod(item->TextForm().c_str(), nullptr));
  } else {
    Raise(u"CVI on incorrect type");
  }
}

void TPSProcessor::OpCvlit() { Stack.Push(MakeName(Stack.Pop()->TextForm())); }

void TPSProcessor::OpDef()
{
  const IPSStackItem value = Stack.Pop();
  const IPSStackItem key = Stack.Pop();
  Store(*CurrentDict(), key->TextForm(), value);
}

void TPSProcessor::OpDefineFont()
{
  const IPSStackItem font = PopKind(TPSKind::Dictionary, u"definefont needs a dictionary");
  const IPSStackItem key = Stack.Pop();
  Stack.Push(font);
  Store(*FFontDirectory, key->TextForm(), font);
}

void TPSProcessor::OpDict()
{
  const std::int64_t n = PopInteger();
  if (n < 0) Raise(u"Negative dictionary size");
  auto item = NewItem(TPSKind::Dictionary);
  item->Object = Make<TPSDictionary>(static_cast<std::uint64_t>(n));
  Stack.Push(std::move(item));
}

void TPSProcessor::OpDup() { Stack.Push(IPSStackItem(Stack.Peek(0))); }

void TPSProcessor::OpEExec()
{
  PopKind(TPSKind::File, u"eexec needs the current file");
  DecryptEExec();
}

void TPSProcessor::DecryptEExec()
{
  TPSTokenizer& file = *FCurrent;
  const TBytes& data = file.Data();
  std::size_t i = file.Position();
  if (i < data.size() && (data[i] == '\r' || data[i] == '\n')) ++i;
  TBytes plain;
  std::uint16_t r = kEExecKey;
  // No trailer starts before this position: a look-ahead found a byte outside
  // the trailer's set there, so each byte is looked at a bounded number of times.
  std::size_t noTrailerBefore = i;
  while (i < data.size()) {
    if (IsTrailerByte(data[i]) && i >= noTrailerBefore) {
      std::size_t j = i;
      while (j < data.size() && j - i < kEExecTrailer && IsTrailerByte(data[j])) ++j;
      if (j - i == kEExecTrailer || j == data.size()) {
        i = std::min(i + kEExecTrailer, data.size());
        while (i < data.size() && IsTrailerByte(data[i])) ++i;
        break;
      }
      noTrailerBefore = j;
    }
    plain.push_back(Decrypt(data[i++], r));
  }
  file.Seek(i);
  plain.erase(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(4, plain.size())));
  TPSNesting nesting(FDepth);
  if (FDictStack.size() >= kMaxDictStack) Raise(u"PS dictionary stack overflow");
  FDictStack.push_back(FSystemDict);
  TPSTokenizer section(plain);
  Interpret(section);
  if (FDictStack.size() > 1) FDictStack.pop_back();
}

void TPSProcessor::OpExec()
{
  const IPSStackItem proc = Stack.Pop();
  if (proc->Kind != TPSKind::Procedure) Raise(u"Execution of non-proc");
  ExecuteProcedure(proc);
}

void TPSProcessor::OpExch()
{
  auto& items = Stack.Items();
  (void)Stack.Peek(-1);
  std::swap(items[items.size() - 1], items[items.size() - 2]);
}

void TPSProcessor::OpFindFont()
{
  const IPSStackItem name = Stack.Pop();
  const IPSStackItem font = FFontDirectory->Value(name->TextForm());
  if (!font) Raise(u"Font " + Latin1(name->TextForm()) + u" not found in FontDict");
  Stack.Push(font);
}

void TPSProcessor::OpFor()
{
  const IPSStackItem proc = Stack.Pop();
  const std::int64_t limit = PopInteger();
  const std::int64_t increment = PopInteger();
  const std::int64_t initial = PopInteger();
  if (increment == 0) Raise(u"for with increment 0");
  const std::int64_t sign = increment > 0 ? 1 : -1;
  for (std::int64_t i = initial; sign * i <= sign * limit; i += increment) {
    Count();
    Stack.PushNumber(static_cast<double>(i));
    if (IsProcedure(*proc)) ExecuteProcedure(proc);
  }
}

void TPSProcessor::OpGet()
{
  const IPSStackItem key = Stack.Pop();
  const IPSStackItem container = Stack.Pop();
  if (auto* string = dynamic_cast<TPSString*>(container->Object)) {
    const std::int64_t index = key->IntegerForm();
    if (index < 0 || static_cast<std::uint64_t>(index) >= string->Bytes.size()) Raise(u"get beyond the string");
    Stack.PushNumber(string->Bytes[static_cast<std::size_t>(index)]);
  } else if (auto* array = dynamic_cast<TPSArray*>(container->Object)) {
    const std::int64_t index = key->IntegerForm();
    if (index < 0 || static_cast<std::uint64_t>(index) >= array->Items.size()) Raise(u"get beyond the array");
    Stack.Push(array->Items[static_cast<std::size_t>(index)]);
  } else if (auto* dict = dynamic_cast<TPSDictionary*>(container->Object)) {
    IPSStackItem value = dict->Value(key->TextForm());
    if (!value) Raise(u"get of an absent key " + Latin1(key->TextForm()));
    Stack.Push(std::move(value));
  } else {
    Raise(u"Get from incorrect type");
  }
}

void TPSProcessor::OpIndex()
{
  const std::int64_t n = PopInteger();
  if (n < 0 || static_cast<std::uint64_t>(n) >= Stack.Count()) Raise(u"PS stack index out of bounds");
  Stack.Push(IPSStackItem(Stack.Peek(-static_cast<int>(n))));
}

void TPSProcessor::OpIf()
{
  const IPSStackItem proc = Stack.Pop();
  const IPSStackItem condition = Stack.Pop();
  if (condition->TextForm() == "true" && IsProcedure(*proc)) ExecuteProcedure(proc);
}

void TPSProcessor::OpIfElse()
{
  const IPSStackItem otherwise = Stack.Pop();
  const IPSStackItem then = Stack.Pop();
  const IPSStackItem condition = Stack.Pop();
  const IPSStackItem& chosen = condition->TextForm() == "true" ? then : otherwise;
  if (IsProcedure(*chosen)) ExecuteProcedure(chosen);
}

void TPSProcessor::OpKnown()
{
  const IPSStackItem key = Stack.Pop();
  const IPSStackItem dict = PopKind(TPSKind::Dictionary, u"known needs a dictionary");
  Stack.Push(MakeName(static_cast<TPSDictionary*>(dict->Object)->Find(key->TextForm()) ? "true" : "false"));
}

void TPSProcessor::OpNot()
{
  const IPSStackItem item = Stack.Pop();
  if (item->Kind == TPSKind::Name)
    Stack.Push(MakeName(item->Text == "true" ? "false" : "true"));
  else if (item->Kind == TPSKind::Number)
    Stack.PushNumber(static_cast<double>(~item->IntegerForm()));
  else
    Raise(u"Not on inorrect type");
}

void TPSProcessor::OpPut()
{
  const IPSStackItem value = Stack.Pop();
  const IPSStackItem key = Stack.Pop();
  const IPSStackItem container = Stack.Pop();
  if (auto* array = dynamic_cast<TPSArray*>(container->Object)) {
    const std::int64_t index = key->IntegerForm();
    if (index < 0 || static_cast<std::uint64_t>(index) >= array->Items.size()) Raise(u"put beyond the array");
    array->Items[static_cast<std::size_t>(index)] = value;
  } else if (auto* dict = dynamic_cast<TPSDictionary*>(container->Object)) {
    Store(*dict, key->TextForm(), value);
  }
}

void TPSProcessor::OpPop() { Stack.Pop(); }

void TPSProcessor::OpCloseFile()
{
  // Closing the current file ends its program: what follows is padding.
  if (Stack.Pop()->Kind == TPSKind::File && FCurrent) FCurrent->Close();
}

void TPSProcessor::OpReadString()
{
  TPSTokenizer& file = *FCurrent;
  const TBytes& data = file.Data();
  std::size_t at = file.Position();
  if (at < data.size() && (data[at] == ' ' || data[at] == '\t' || data[at] == '\r' || data[at] == '\n')) ++at;
  const IPSStackItem target = PopKind(TPSKind::String, u"readstring needs a string");
  PopKind(TPSKind::File, u"readstring needs the current file");
  auto* string = dynamic_cast<TPSString*>(target->Object);
  if (!string) Raise(u"readstring needs a string object");
  const std::size_t count = std::min(string->Bytes.size() - string->Fill, data.size() - at);
  FAllocated += count;
  if (FAllocated > kMaxAllocated) Raise(u"PS program allocates too much");
  const auto first = data.begin() + static_cast<std::ptrdiff_t>(at);
  std::copy(first, first + static_cast<std::ptrdiff_t>(count), string->Bytes.begin() + static_cast<std::ptrdiff_t>(string->Fill));
  string->Fill += count;
  file.Seek(at + count);
  auto read = NewItem(TPSKind::String);
  read->Bytes.assign(first, first + static_cast<std::ptrdiff_t>(count));
  Stack.Push(std::move(read));
  Stack.Push(MakeName("true"));
}

void TPSProcessor::OpRoll()
{
  const std::int64_t j = PopInteger();
  const std::int64_t n = PopInteger();
  if (n <= 0) return;
  if (static_cast<std::uint64_t>(n) > Stack.Count()) Raise(u"PS stack index out of bounds");
  auto& items = Stack.Items();
  const auto first = items.end() - static_cast<std::ptrdiff_t>(n);
  const std::int64_t shift = ((j % n) + n) % n;  // positive j moves items up
  std::rotate(first, items.end() - static_cast<std::ptrdiff_t>(shift), items.end());
}

void TPSProcessor::OpString()
{
  const std::int64_t n = PopInteger();
  if (n < 0) Raise(u"Negative string size");
  auto* string = Make<TPSString>(static_cast<std::uint64_t>(n));
  string->Bytes.assign(static_cast<std::size_t>(n), 0);
  auto item = NewItem(TPSKind::String);
  item->Object = string;
  Stack.Push(std::move(item));
}

void TPSProcessor::OpSystemDict()
{
  auto item = NewItem(TPSKind::Dictionary);
  item->Object = FSystemDict;
  Stack.Push(std::move(item));
}

void TPSProcessor::OpFontDirectory()
{
  auto item = NewItem(TPSKind::Dictionary);
  item->Object = FFontDirectory;
  Stack.Push(std::move(item));
}

void TPSProcessor::OpMark() { Stack.Push(NewItem(TPSKind::Mark)); }

void TPSProcessor::OpClearToMark()
{
  while (Stack.Count() > 0)
    if (Stack.Pop()->Kind == TPSKind::Mark) return;
}

void TPSProcessor::OpStandardEncoding() { Stack.Push(MakeName("WinAnsiEncoding")); }

// ---- fonts ----

void TPSProcessor::LoadFont()
{
  Run();
  for (TPSDictionary* dict : FClosed)
    if (dict->Find("CharStrings") || dict->Find("Private")) FontDict = dict;
  if (!FontDict) Raise(u"The program defines no font");
  const auto dictionary = [](const TPSDictionary& owner, std::string_view key) -> TPSDictionary* {
    const IPSStackItem value = owner.Value(key);
    return value ? dynamic_cast<TPSDictionary*>(value->Object) : nullptr;
  };
  const auto array = [](const TPSDictionary* owner, std::string_view key) -> TPSArray* {
    const IPSStackItem value = owner ? owner->Value(key) : nullptr;
    return value ? dynamic_cast<TPSArray*>(value->Object) : nullptr;
  };
  FontInfo = dictionary(*FontDict, "FontInfo");
  Private = dictionary(*FontDict, "Private");
  CharStrings = dictionary(*FontDict, "CharStrings");
  Encoding = array(FontDict, "Encoding");
  if (const IPSStackItem encoding = FontDict->Value("Encoding"); encoding && encoding->Kind == TPSKind::Name)
    EncodingName = encoding->Text;
  if (const IPSStackItem name = FontDict->Value("FontName")) FontName = name->TextForm();
  Subrs = array(Private, "Subrs");
  OtherSubrs = array(Private, "OtherSubrs");
  const auto decrypt = [](IPSStackItem& value) {
    if (!value || value->Kind != TPSKind::String) return;
    auto plain = MakeItem(TPSKind::String);
    plain->Bytes = DecryptCharString(value->StringBytes());
    value = std::move(plain);
  };
  if (CharStrings)
    for (TPSDictionaryItem& entry : CharStrings->Items()) decrypt(entry.Value);
  for (TPSArray* subrs : {Subrs, OtherSubrs})
    if (subrs)
      for (IPSStackItem& entry : subrs->Items) decrypt(entry);
}

}  // namespace html
