#include "html/xml/htXMLNode.h"

#include <algorithm>
#include <array>

#include "Common/xCodePage.h"
#include "Common/xUnicode.h"
#include "html/base/htFastString.h"
#include "html/base/htTextUtils.h"
#include "html/dom/htXPathEval.h"
#include "html/xml/htJSON.h"

namespace html {

namespace {

constexpr std::size_t kOutputChunk = 65536;
// A reference name longer than this is no reference; the "&" stays as written.
constexpr std::size_t kMaxReferenceName = 32;

int DigitValue(char16_t c, bool hex)
{
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (!hex) return -1;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

void AppendCodePoint(String& out, char32_t code)
{
  if (code == 0 || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
    out += u'\uFFFD';
  } else if (code > 0xFFFF) {
    code -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (code >> 10));
    out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
  } else {
    out += static_cast<char16_t>(code);
  }
}

bool IsXMLSpace(char16_t c)
{
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

bool IsNameStart(char16_t c)
{
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c == u':' || c >= 0x80;
}

// Appends raw with its references resolved; an unknown reference stays as written.
void AppendDecoded(String& out, StringView raw)
{
  std::size_t pos = 0;
  for (;;) {
    const std::size_t amp = raw.find(u'&', pos);
    if (amp == StringView::npos) break;
    out.append(raw.substr(pos, amp - pos));
    const std::size_t semi = raw.substr(amp + 1, kMaxReferenceName + 1).find(u';');
    if (semi != StringView::npos && AppendXMLReference(out, raw.substr(amp + 1, semi))) {
      pos = amp + semi + 2;
    } else {
      out += u'&';
      pos = amp + 1;
    }
  }
  out.append(raw.substr(pos));
}

// ---------------------------------------------------------------- XML text reader

enum TItemKind { ikStartTag, ikEndTag, ikText, ikComment, ikDirective, ikCData };

struct TXMLItem {
  TItemKind Kind = ikText;
  String Tag;
  THtXMLAttributes Attributes;
  String Text;
  bool SelfClosed = false;
  std::size_t Position = 0;  // 0-based offset of the item's first unit
};

// Pull reader over XML text. Document type declarations are skipped whole,
// internal subset included: nothing they declare is ever expanded.
class TXMLTextReader {
public:
  explicit TXMLTextReader(StringView AText) : FText(AText) {}

  bool Next(TXMLItem& item)
  {
    while (FPos < FText.size()) {
      item.Position = FPos;
      item.Tag.clear();
      item.Text.clear();
      item.Attributes.clear();
      item.SelfClosed = false;
      const StringView rest = FText.substr(FPos);
      if (rest[0] != u'<') {
        ReadText(item, FPos);
      } else if (rest.starts_with(u"<?")) {
        ReadDelimited(item, ikDirective, 2, u"?>");
      } else if (rest.starts_with(u"<!--")) {
        ReadDelimited(item, ikComment, 4, u"-->");
      } else if (rest.starts_with(u"<![CDATA[")) {
        ReadDelimited(item, ikCData, 9, u"]]>");
      } else if (rest.starts_with(u"<!")) {
        SkipDeclaration();
        continue;
      } else if (rest.starts_with(u"</")) {
        ReadEndTag(item);
      } else if (rest.size() > 1 && IsNameStart(rest[1])) {
        ReadStartTag(item);
      } else {
        ReadText(item, FPos + 1);  // a "<" that starts no markup is text
      }
      return true;
    }
    return false;
  }

private:
  void ReadText(TXMLItem& item, std::size_t scanFrom)
  {
    std::size_t end = FText.find(u'<', scanFrom);
    if (end == StringView::npos) end = FText.size();
    item.Kind = ikText;
    AppendDecoded(item.Text, FText.substr(FPos, end - FPos));
    FPos = end;
  }

  // Text up to the terminator (or the end) taken as written.
  void ReadDelimited(TXMLItem& item, TItemKind kind, std::size_t openLength, StringView terminator)
  {
    const std::size_t start = FPos + openLength;
    std::size_t end = FText.find(terminator, start);
    item.Kind = kind;
    if (end == StringView::npos) {
      item.Text = FText.substr(start);
      FPos = FText.size();
    } else {
      item.Text = FText.substr(start, end - start);
      FPos = end + terminator.size();
    }
  }

  void SkipDeclaration()
  {
    int brackets = 0;
    char16_t quote = 0;
    for (FPos += 2; FPos < FText.size(); ++FPos) {
      const char16_t c = FText[FPos];
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (c == u'"' || c == u'\'') {
        quote = c;
      } else if (c == u'[') {
        ++brackets;
      } else if (c == u']') {
        --brackets;
      } else if (c == u'>' && brackets <= 0) {
        ++FPos;
        return;
      }
    }
  }

  StringView ReadName()
  {
    const std::size_t start = FPos;
    while (FPos < FText.size()) {
      const char16_t c = FText[FPos];
      if (IsXMLSpace(c) || c == u'/' || c == u'>' || c == u'=' || c == u'<') break;
      ++FPos;
    }
    return FText.substr(start, FPos - start);
  }

  void SkipSpaces()
  {
    while (FPos < FText.size() && IsXMLSpace(FText[FPos])) ++FPos;
  }

  void ReadEndTag(TXMLItem& item)
  {
    item.Kind = ikEndTag;
    FPos += 2;
    item.Tag = ReadName();
    const std::size_t close = FText.find(u'>', FPos);
    FPos = close == StringView::npos ? FText.size() : close + 1;
  }

  void ReadStartTag(TXMLItem& item)
  {
    item.Kind = ikStartTag;
    ++FPos;
    item.Tag = ReadName();
    while (FPos < FText.size()) {
      SkipSpaces();
      if (FPos >= FText.size()) break;
      const char16_t c = FText[FPos];
      if (c == u'>') {
        ++FPos;
        break;
      }
      if (c == u'/' && FPos + 1 < FText.size() && FText[FPos + 1] == u'>') {
        item.SelfClosed = true;
        FPos += 2;
        break;
      }
      if (c == u'<') break;  // an unclosed tag ends where the next one starts
      const StringView name = ReadName();
      if (name.empty()) {
        ++FPos;  // a stray "/" or "="
        continue;
      }
      String value;
      SkipSpaces();
      if (FPos < FText.size() && FText[FPos] == u'=') {
        ++FPos;
        SkipSpaces();
        ReadAttributeValue(value);
      }
      const bool known = std::any_of(item.Attributes.begin(), item.Attributes.end(),
                                     [&](const THtXMLAttribute& a) { return a.Name == name; });
      if (!known) item.Attributes.push_back({String(name), std::move(value)});
    }
  }

  void ReadAttributeValue(String& value)
  {
    if (FPos >= FText.size()) return;
    const char16_t quote = FText[FPos];
    std::size_t start, end;
    if (quote == u'"' || quote == u'\'') {
      start = FPos + 1;
      end = FText.find(quote, start);
      if (end == StringView::npos) end = FText.size();
      FPos = std::min(end + 1, FText.size());
    } else {
      start = FPos;
      while (FPos < FText.size() && !IsXMLSpace(FText[FPos]) && FText[FPos] != u'>') ++FPos;
      end = FPos;
    }
    AppendDecoded(value, FText.substr(start, end - start));
  }

  StringView FText;
  std::size_t FPos = 0;
};

// ---------------------------------------------------------------- writers

struct TTextSink {
  TFastString& Out;
  void Put(StringView s) { Out.Add(s); }
};

struct TUtf8Sink {
  TFastRawString& Out;
  void Put(StringView s) { Out.AddUTF8(s); }
};

// What a unit below 256 needs: nothing, a replacement everywhere, or one only
// inside attribute values.
enum TEscape : std::uint8_t { esNone, esAlways, esAttribute };

constexpr std::array<TEscape, 256> MakeEscapeTable()
{
  std::array<TEscape, 256> t{};
  for (int c = 0; c < 32; ++c) t[c] = esAlways;
  t['\t'] = t['\n'] = t['\r'] = esAttribute;
  t['"'] = esAttribute;
  t['&'] = t['<'] = t['>'] = esAlways;
  t[0xA0] = esAlways;
  return t;
}

constexpr std::array<TEscape, 256> kEscapeTable = MakeEscapeTable();

// Markup characters become references; characters XML 1.0 cannot hold (most
// controls, unpaired surrogates, U+FFFE, U+FFFF) become U+FFFD, so the output is
// well-formed; a character above U+FFFF is written "&#x" and six digits.
template <class TSink>
void PutEscaped(TSink& s, StringView text, bool attribute)
{
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    char16_t buffer[12];
    StringView replacement;
    std::size_t consumed = 1;
    if (c < 256) {
      const TEscape e = kEscapeTable[c];
      if (e == esNone || (e == esAttribute && !attribute)) continue;
      switch (c) {
        case u'&': replacement = u"&amp;"; break;
        case u'<': replacement = u"&lt;"; break;
        case u'>': replacement = u"&gt;"; break;
        case u'"': replacement = u"&quot;"; break;
        case u'\t': replacement = u"&#9;"; break;
        case u'\n': replacement = u"&#10;"; break;
        case u'\r': replacement = u"&#13;"; break;
        case 0xA0: replacement = u"&#160;"; break;
        default: replacement = u"\uFFFD"; break;
      }
    } else if (c < 0xD800 || (c > 0xDFFF && c < 0xFFFE)) {
      continue;
    } else if (c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      char32_t code = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      static constexpr char16_t kHex[] = u"0123456789ABCDEF";
      buffer[0] = u'&';
      buffer[1] = u'#';
      buffer[2] = u'x';
      for (int d = 5; d >= 0; --d, code >>= 4) buffer[3 + d] = kHex[code & 0xF];
      buffer[9] = u';';
      replacement = StringView(buffer, 10);
      consumed = 2;
    } else {
      replacement = u"\uFFFD";
    }
    s.Put(text.substr(run, i - run));
    s.Put(replacement);
    i += consumed - 1;
    run = i + 1;
  }
  s.Put(text.substr(run));
}

struct TXMLStyle {
  bool Indent = false;
  bool BreakBeforeRoot = false;  // indented forms only
  bool ContentAlways = false;    // write an element's own content even when blank
};

template <class TSink>
void WriteXMLNode(TSink& s, const THtXMLNode& node, const TXMLStyle& style, int depth)
{
  const String& content = node.Content();
  switch (node.NodeType()) {
    case xnComment:
      s.Put(u"<!--"), s.Put(content), s.Put(u"-->");
      return;
    case xnDirective:
      s.Put(u"<?"), s.Put(content), s.Put(u"?>");
      return;
    case xnCData:
      s.Put(u"<![CDATA["), s.Put(content), s.Put(u"]]>");
      return;
    case xnElement:
      break;
  }
  if (node.Tag().empty()) {
    PutEscaped(s, content, false);
    return;
  }
  auto breakLine = [&] {
    s.Put(u"\r\n");
    for (int i = 0; i < depth; ++i) s.Put(u"  ");
  };
  if (style.Indent && (depth > 0 || style.BreakBeforeRoot)) breakLine();
  s.Put(u"<"), s.Put(node.Tag());
  for (const THtXMLAttribute& a : node.Attributes()) {
    s.Put(u" "), s.Put(a.Name), s.Put(u"=\"");
    PutEscaped(s, a.Value, true);
    s.Put(u"\"");
  }
  if (!node.HasChildNodes() && content.empty()) {
    s.Put(u"/>");
    return;
  }
  s.Put(u">");
  if (style.ContentAlways || !IsBlank(content) || (!style.Indent && !node.HasChildNodes()))
    PutEscaped(s, content, false);
  bool elementChild = false;
  for (int i = 0; i < node.ChildCount(); ++i) {
    const THtXMLNode& child = *node.GetNode(i);
    WriteXMLNode(s, child, style, depth + 1);
    elementChild = elementChild || child.IsElement();
  }
  if (style.Indent && elementChild) breakLine();
  s.Put(u"</"), s.Put(node.Tag()), s.Put(u">");
}

constexpr char kUTF8Header[] = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";

RawByteString UTF8Form(const THtXMLNode& node, bool addHeader, const TXMLStyle& style)
{
  TFastRawString out(kOutputChunk);
  if (addHeader) out.Add(kUTF8Header);
  if (addHeader && !style.Indent) out.AddChar('\n');
  TUtf8Sink sink{out};
  WriteXMLNode(sink, node, style, 0);
  return out.AsString();
}

void WriteFile(const String& fileName, std::string_view bytes)
{
  qvx::TFileStream file(fileName, qvx::fmCreate);
  file.WriteBytes(bytes);
}

void PutJSONString(TFastString& out, StringView text)
{
  out.AddChar(u'"');
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= 32 && c != u'"' && c != u'\\') continue;
    out.Add(text.substr(run, i - run));
    switch (c) {
      case u'"': out.Add(u"\\\""); break;
      case u'\\': out.Add(u"\\\\"); break;
      case u'\b': out.Add(u"\\b"); break;
      case u'\t': out.Add(u"\\t"); break;
      case u'\n': out.Add(u"\\n"); break;
      case u'\f': out.Add(u"\\f"); break;
      case u'\r': out.Add(u"\\r"); break;
      default: {
        static constexpr char16_t kHex[] = u"0123456789abcdef";
        const char16_t escape[] = {u'\\', u'u', u'0', u'0', kHex[c >> 4], kHex[c & 0xF]};
        out.Add(StringView(escape, 6));
      }
    }
    run = i + 1;
  }
  out.Add(text.substr(run));
  out.AddChar(u'"');
}

[[noreturn]] void RaiseJSON(StringView message)
{
  throw EHtJSONParserException(String(message));
}

constexpr char16_t kTokenExpected[] = u"Incorrect JSON, token expected.";
constexpr char16_t kNotTerminated[] = u"JSON is not terminated properly";

// The next token that is not whitespace; the end of the text here means an
// open object or array was never closed.
const THtJSONToken& RequireToken(THtJSONTokenizer& t)
{
  if (!t.NextNSToken()) RaiseJSON(kNotTerminated);
  return t.Token();
}

void EnterJSONLevel(THtJSONParser& p)
{
  if (p.Depth > kHtXMLMaxDepth) RaiseJSON(u"JSON contains too many nested nodes");
  ++p.Depth;
}

}  // namespace

bool AppendXMLReference(String& out, StringView name)
{
  if (name.size() >= 2 && name[0] == u'#') {
    const bool hex = name[1] == u'x' || name[1] == u'X';
    const std::size_t first = hex ? 2 : 1;
    if (first >= name.size()) return false;
    char32_t code = 0;
    for (std::size_t i = first; i < name.size(); ++i) {
      const int d = DigitValue(name[i], hex);
      if (d < 0) return false;
      code = std::min<char32_t>(code * (hex ? 16 : 10) + static_cast<char32_t>(d), 0x110000);
    }
    AppendCodePoint(out, code);
    return true;
  }
  static constexpr std::pair<StringView, char16_t> kNames[] = {
      {u"lt", u'<'}, {u"gt", u'>'}, {u"amp", u'&'}, {u"quot", u'"'}, {u"apos", u'\''}, {u"nbsp", 0xA0}};
  for (const auto& [n, c] : kNames) {
    if (n == name) {
      out += c;
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------- construction

std::unique_ptr<THtXMLNode> THtXMLNode::Create(StringView XML)
{
  auto node = std::make_unique<THtXMLNode>();
  node->ParseXML(XML);
  return node;
}

std::unique_ptr<THtXMLNode> THtXMLNode::CreateWithTag(StringView XML, void* ATagObject)
{
  auto node = std::make_unique<THtXMLNode>();
  node->TagObject = ATagObject;
  node->ParseXML(XML);
  return node;
}

std::unique_ptr<THtXMLNode> THtXMLNode::CreateFromName(StringView AName, StringView AValue, THtXMLNode* AParent)
{
  auto node = std::make_unique<THtXMLNode>();
  node->FTag = AName;
  node->FContent = AValue;
  node->FParent = AParent;
  return node;
}

std::unique_ptr<THtXMLNode> THtXMLNode::CreateFromStream(qvx::TStream& AStream, THtmlEncoding AEncoding, bool IsJSON)
{
  const String text = StreamtoText(AStream, AEncoding);
  return IsJSON ? CreatefromJSON(text) : Create(text);
}

std::unique_ptr<THtXMLNode> THtXMLNode::CreateFromFile(const String& FileName, THtmlEncoding Encoding)
{
  qvx::TFileStream file(FileName, qvx::fmOpenRead);
  return CreateFromStream(file, Encoding, false);
}

String THtXMLNode::StreamtoText(qvx::TStream& AStream, THtmlEncoding AEncoding)
{
  const RawByteString bytes = AStream.ReadRest();
  if (bytes.size() < 3) throw EHtXML(u"Cannot load empty stream");
  const std::string_view all(bytes);
  if (all.starts_with("\xEF\xBB\xBF")) return qvx::Utf8ToString(all.substr(3));
  if (AEncoding == heUTF8) return qvx::Utf8ToString(all);
  if (all.starts_with("\xFF\xFE")) return qvx::DecodeText(all.substr(2), qvx::CP_UTF16LE);
  if (all.starts_with("\xFE\xFF")) return qvx::DecodeText(all.substr(2), qvx::CP_UTF16BE);
  if (AEncoding == heUTF16) return qvx::DecodeText(all, qvx::CP_UTF16LE);
  // Without a mark, a first zero byte is the high byte of a big-endian unit.
  if (all[0] == 0) return qvx::DecodeText(all, qvx::CP_UTF16BE);
  return qvx::AnsiToString(all);
}

// ---------------------------------------------------------------- parsing

void THtXMLNode::ParseXML(StringView AXML)
{
  TXMLTextReader reader(AXML);
  TXMLItem item;
  bool rootFound = false;
  while (!rootFound && reader.Next(item)) {
    if (item.Kind == ikDirective) AddProcessingInstruction(item.Text);
    rootFound = item.Kind == ikStartTag;
  }
  if (!rootFound) return;

  auto takeStart = [&item](THtXMLNode& node) {
    node.FTag = std::move(item.Tag);
    node.FAttributes = std::move(item.Attributes);
    node.FPreserveSpace = node.GetAttribute(u"xml:space") == u"preserve";
  };
  takeStart(*this);
  if (item.SelfClosed) return;

  std::vector<THtXMLNode*> open{this};
  while (reader.Next(item)) {
    THtXMLNode& current = *open.back();
    switch (item.Kind) {
      case ikEndTag:
        if (item.Tag != current.FTag)
          throw EHtXML(u"Tag order error: /" + current.FTag + u" expected, /" + item.Tag + u" found at position " +
                       qvx::IntToStr(static_cast<long long>(item.Position)));
        open.pop_back();
        if (open.empty()) return;
        break;
      case ikText:
        current.AddParsedText(item.Text);
        break;
      case ikStartTag: {
        if (open.size() >= static_cast<std::size_t>(kHtXMLMaxDepth))
          throw EHtXML(u"XML contains too many nested elements");
        THtXMLNode* child = current.AddChild(u"");
        takeStart(*child);
        if (!item.SelfClosed) open.push_back(child);
        break;
      }
      case ikComment:
      case ikDirective:
      case ikCData: {
        const THtXMLNodeType type = item.Kind == ikComment ? xnComment : item.Kind == ikCData ? xnCData : xnDirective;
        current.AddChild(u"", type)->FContent = std::move(item.Text);
        break;
      }
    }
  }
}

void THtXMLNode::AddParsedText(StringView AText)
{
  if (IsBlank(AText) && !FPreserveSpace)
    FContent += AText;
  else if (FNodes.empty() && FContent.empty())
    FContent = AText;
  else
    AddChild(u"")->FContent = AText;
}

void THtXMLNode::SetXML(StringView AXML)
{
  FNodes.clear();
  FAttributes.clear();
  FContent.clear();
  ParseXML(AXML);
}

// ---------------------------------------------------------------- the node

String THtXMLNode::LocalName() const
{
  const std::size_t colon = FTag.find(u':');
  return colon == String::npos ? FTag : FTag.substr(colon + 1);
}

String THtXMLNode::Prefix() const
{
  const std::size_t colon = FTag.find(u':');
  return colon == String::npos ? String() : FTag.substr(0, colon);
}

String THtXMLNode::Value() const
{
  String result = FContent;
  for (const auto& child : FNodes)
    if (child->FTag.empty() && (child->FNodeType == xnElement || child->FNodeType == xnCData))
      result += child->FContent;
  return result;
}

void THtXMLNode::SetValue(StringView AValue)
{
  if (!FTag.empty() && FContent.empty()) {
    for (const auto& child : FNodes) {
      if (child->FTag.empty() && child->FNodeType == xnElement) {
        child->FContent = AValue;
        return;
      }
    }
  }
  FContent = AValue;
}

bool THtXMLNode::HasAttribute(StringView AttrName) const
{
  return std::any_of(FAttributes.begin(), FAttributes.end(),
                     [&](const THtXMLAttribute& a) { return a.Name == AttrName; });
}

String THtXMLNode::GetAttribute(StringView AttrName) const
{
  for (const THtXMLAttribute& a : FAttributes)
    if (a.Name == AttrName) return a.Value;
  return String();
}

void THtXMLNode::SetAttribute(StringView AttrName, StringView AttrValue)
{
  for (THtXMLAttribute& a : FAttributes) {
    if (a.Name == AttrName) {
      a.Value = AttrValue;
      return;
    }
  }
  FAttributes.push_back({String(AttrName), String(AttrValue)});
}

void THtXMLNode::SetorRemoveAttribute(StringView AttrName, StringView AttrValue)
{
  if (!AttrValue.empty()) {
    SetAttribute(AttrName, AttrValue);
    return;
  }
  std::erase_if(FAttributes, [&](const THtXMLAttribute& a) { return a.Name == AttrName; });
}

void THtXMLNode::LowerAttributes()
{
  for (THtXMLAttribute& a : FAttributes) a.Name = qvx::AsciiLower(a.Name);
}

void THtXMLNode::CopyAttributesFrom(const THtXMLNode& XN)
{
  if (!XN.FAttributes.empty()) FAttributes = XN.FAttributes;
}

THtXMLNode* THtXMLNode::GetNode(int Index) const
{
  if (Index < 0 || Index >= ChildCount()) throw EHtXML(u"Node index " + qvx::IntToStr(Index) + u" out of range");
  return FNodes[static_cast<std::size_t>(Index)].get();
}

THtXMLNode* THtXMLNode::FindChild(StringView ATag) const
{
  for (const auto& child : FNodes)
    if (child->FTag == ATag) return child.get();
  return nullptr;
}

THtXMLNode* THtXMLNode::NodebyName(StringView NodeName) const
{
  const THtXMLNode* node = this;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = NodeName.find(u'/', start);
    node = node->FindChild(NodeName.substr(start, slash - start));
    if (node == nullptr || slash == StringView::npos) return const_cast<THtXMLNode*>(node);
    start = slash + 1;
  }
}

THtXMLNode* THtXMLNode::NodebyNameNS(StringView NodeName) const
{
  const bool qualified = NodeName.find(u':') != StringView::npos;
  for (const auto& child : FNodes) {
    const String& tag = child->FTag;
    if (tag == NodeName) return child.get();
    if (qualified) continue;
    const std::size_t colon = tag.find(u':');
    if (colon != String::npos && StringView(tag).substr(colon + 1) == NodeName) return child.get();
  }
  return nullptr;
}

THtXMLNode* THtXMLNode::NodebyAttr(StringView AttrName, StringView AttrValue) const
{
  for (const auto& child : FNodes)
    for (const THtXMLAttribute& a : child->FAttributes)
      if (a.Name == AttrName && a.Value == AttrValue) return child.get();
  return nullptr;
}

String THtXMLNode::SafeNodeValue(StringView NodeName) const
{
  const THtXMLNode* node = NodebyName(NodeName);
  return node != nullptr ? node->Value() : String();
}

// ---- how the path queries see the XML tree

static int ChildCountOf(const THtXMLNode* N)
{
  return N->ChildCount();
}

static THtXMLNode* ChildOf(const THtXMLNode* N, int Index)
{
  return N->GetNode(Index);
}

// Comments and instructions of the XML tree have no tag either; "text()"
// stands for text and CDATA only.
static bool TagIs(const THtXMLNode* N, const String& Tag)
{
  return N->Tag() == Tag && (N->NodeType() == xnElement || N->NodeType() == xnCData);
}

// The own content followed by the text of every text, CDATA and element child.
static String TextOf(const THtXMLNode* N)
{
  String result = N->Content();
  for (int i = 0; i < N->ChildCount(); ++i) {
    const THtXMLNode* child = N->GetNode(i);
    if (child->IsElement()) result += TextOf(child);
    else if (child->NodeType() == xnElement || child->NodeType() == xnCData) result += child->Content();
  }
  return result;
}

template class TXPathProcessor<THtXMLNode>;

String THtXMLNode::GetNode1(StringView Path)
{
  return TXPathProcessor<THtXMLNode>::XPathValue(this, Path, nullptr);
}

namespace {

using TXMLPath = TXPathProcessor<THtXMLNode>;

void SetFromStep(const TXMLPath& P, const TXPathNode* S, THtXMLNode* N, StringView AValue);

// Goes on from every child of N that the name or wildcard step S matches (for
// "//" every descendant, deepest first); false when none did.
bool SetInMatches(const TXMLPath& P, const TXPathNode& S, THtXMLNode* N, StringView AValue)
{
  bool matched = false;
  for (int i = 0; i < N->ChildCount(); ++i) {
    THtXMLNode* child = N->GetNode(i);
    if (S.All && SetInMatches(P, S, child, AValue)) matched = true;
    if (P.Matches(S, child)) {
      matched = true;
      SetFromStep(P, S.Next, child, AValue);
      if (!S.All) break;
    }
  }
  return matched;
}

// Applies the path from step S at N; past the last step N takes the value.
void SetFromStep(const TXMLPath& P, const TXPathNode* S, THtXMLNode* N, StringView AValue)
{
  if (S == nullptr) {
    N->SetValue(AValue);
    return;
  }
  switch (S->Kind) {
    case xkAttr:
      N->SetAttribute(S->Tag, AValue);
      break;
    case xkParent:
      if (N->Parent() != nullptr) SetFromStep(P, S->Next, N->Parent(), AValue);
      break;
    case xkCurrent:
      SetFromStep(P, S->Next, P.Current, AValue);
      break;
    case xkTag:
    case xkAsterisk:
      // Only the node the step starts from grows a missing element: under
      // "//" a miss in each subtree must not add one to every descendant.
      if (!SetInMatches(P, *S, N, AValue) && S->Kind == xkTag && S->Conditions.empty())
        SetFromStep(P, S->Next, N->Add(S->Tag), AValue);
      break;
  }
}

}  // namespace

void THtXMLNode::XPathSet(StringView APath, StringView AValue)
{
  TXMLPath path(APath);
  path.Current = this;
  if (!path.Nodes.empty()) SetFromStep(path, &path.Nodes.front(), this, AValue);
}

THtXMLNode* THtXMLNode::AddChild(StringView ATag, THtXMLNodeType AType)
{
  auto node = std::make_unique<THtXMLNode>();
  node->FTag = ATag;
  node->FNodeType = AType;
  return AddNode(std::move(node));
}

THtXMLNode* THtXMLNode::Add(StringView AName)
{
  THtXMLNode* node = this;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = AName.find(u'/', start);
    node = node->AddChild(AName.substr(start, slash - start));
    if (slash == StringView::npos) return node;
    start = slash + 1;
  }
}

THtXMLNode* THtXMLNode::GetCreateNode(StringView NodeName)
{
  THtXMLNode* node = this;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = NodeName.find(u'/', start);
    const StringView name = NodeName.substr(start, slash - start);
    THtXMLNode* existing = node->FindChild(name);
    node = existing != nullptr ? existing : node->AddChild(name);
    if (slash == StringView::npos) return node;
    start = slash + 1;
  }
}

THtXMLNode* THtXMLNode::AddNode(std::unique_ptr<THtXMLNode> Node)
{
  return InsertNode(ChildCount(), std::move(Node));
}

THtXMLNode* THtXMLNode::InsertNode(int Index, std::unique_ptr<THtXMLNode> Node)
{
  if (Index < 0 || Index > ChildCount()) throw EHtXML(u"Node index " + qvx::IntToStr(Index) + u" out of range");
  Node->FParent = this;
  return FNodes.insert(FNodes.begin() + Index, std::move(Node))->get();
}

void THtXMLNode::Delete(int Index)
{
  GetNode(Index);  // range check
  FNodes.erase(FNodes.begin() + Index);
}

std::unique_ptr<THtXMLNode> THtXMLNode::Extract(THtXMLNode* Node)
{
  const auto it = std::find_if(FNodes.begin(), FNodes.end(), [&](const auto& child) { return child.get() == Node; });
  if (it == FNodes.end()) return nullptr;
  std::unique_ptr<THtXMLNode> result = std::move(*it);
  FNodes.erase(it);
  result->FParent = nullptr;
  return result;
}

void THtXMLNode::RemoveNamespaces()
{
  std::vector<THtXMLNode*> pending{this};
  while (!pending.empty()) {
    THtXMLNode* node = pending.back();
    pending.pop_back();
    for (const auto& child : node->FNodes) {
      const std::size_t colon = child->FTag.find(u':');
      if (colon != String::npos) child->FTag.erase(0, colon + 1);
      pending.push_back(child.get());
    }
  }
}

void THtXMLNode::SortbyAttr(StringView AttrName, bool Asc)
{
  std::stable_sort(FNodes.begin(), FNodes.end(), [&](const auto& a, const auto& b) {
    const String va = a->GetAttribute(AttrName), vb = b->GetAttribute(AttrName);
    return Asc ? va < vb : vb < va;
  });
}

void THtXMLNode::Assign(const THtXMLNode& Source)
{
  if (&Source == this) return;
  FAttributes = Source.FAttributes;
  FNodes.clear();
  for (const auto& child : Source.FNodes) AddNode(child->Clone());
  FTag = Source.FTag;
  FNodeType = Source.FNodeType;
}

std::unique_ptr<THtXMLNode> THtXMLNode::Clone() const
{
  auto copy = std::make_unique<THtXMLNode>();
  copy->FTag = FTag;
  copy->FNodeType = FNodeType;
  copy->FContent = FContent;
  copy->FAttributes = FAttributes;
  copy->FPreserveSpace = FPreserveSpace;
  for (const auto& child : FNodes) copy->AddNode(child->Clone());
  return copy;
}

void THtXMLNode::AddProcessingInstruction(StringView PI)
{
  FProcessingInstructions.emplace_back(PI);
}

String THtXMLNode::GetPIAttribute(StringView PIName, StringView AttrName) const
{
  const String prefix = String(PIName) + u' ';
  for (const String& pi : FProcessingInstructions) {
    if (!pi.starts_with(prefix)) continue;
    try {
      return Create(u"<" + pi + u"/>")->GetAttribute(AttrName);
    } catch (const EHtXML&) {
      return String();
    }
  }
  return String();
}

// ---------------------------------------------------------------- output

String THtXMLNode::Code() const
{
  TFastString out(kOutputChunk);
  for (const String& pi : FProcessingInstructions) out.Add(u"<?").Add(pi).Add(u"?>\r\n");
  TTextSink sink{out};
  WriteXMLNode(sink, *this, TXMLStyle{}, 0);
  return out.AsString();
}

String THtXMLNode::FormattedCode() const
{
  TFastString out(kOutputChunk);
  for (const String& pi : FProcessingInstructions) out.Add(u"<?").Add(pi).Add(u"?>\r\n");
  TTextSink sink{out};
  WriteXMLNode(sink, *this, TXMLStyle{.Indent = true}, 0);
  return out.AsString();
}

String THtXMLNode::InnerCode() const
{
  if (FTag.empty()) return String();
  if (FNodes.empty()) return FContent;
  TFastString out(kOutputChunk);
  TTextSink sink{out};
  PutEscaped(sink, FContent, false);
  for (const auto& child : FNodes) WriteXMLNode(sink, *child, TXMLStyle{}, 0);
  return out.AsString();
}

RawByteString THtXMLNode::UTF8Code(bool AddHeader) const
{
  return UTF8Form(*this, AddHeader, TXMLStyle{.ContentAlways = true});
}

RawByteString THtXMLNode::UTF8FormattedCode(bool AddHeader) const
{
  return UTF8Form(*this, AddHeader, TXMLStyle{.Indent = true, .BreakBeforeRoot = true, .ContentAlways = true});
}

void THtXMLNode::SaveToFileANSI(const String& FileName) const
{
  WriteFile(FileName, qvx::StringToAnsi(Code()));
}

void THtXMLNode::SaveToFileUTF8(const String& FileName) const
{
  WriteFile(FileName, "\xEF\xBB\xBF" + UTF8Code(true));
}

void THtXMLNode::SaveToFileUTF8Format(const String& FileName) const
{
  WriteFile(FileName, "\xEF\xBB\xBF" + UTF8FormattedCode(true));
}

String THtXMLNode::JSON() const
{
  TFastString out(kOutputChunk);
  WriteJSON(out);
  return out.AsString();
}

void THtXMLNode::WriteJSON(TFastString& out) const
{
  if (!IsElement()) return;
  const auto elementChildren = [this] {
    return std::count_if(FNodes.begin(), FNodes.end(), [](const auto& c) { return c->IsElement(); });
  };
  if (FTag == u"array") {
    out.Add(u"[\r\n");
    bool any = false;
    for (const auto& child : FNodes) {
      if (!child->IsElement()) continue;
      child->WriteJSON(out);
      out.Add(u",\r\n");
      any = true;
    }
    if (any) out.DeletefromEnd(3);
    out.Add(u"]\r\n");
    return;
  }
  // An element that holds only text (an array's "value") is that text, so
  // values read from JSON are written back.
  if (FAttributes.empty() && elementChildren() == 0 && !Value().empty()) {
    PutJSONString(out, Value());
    return;
  }
  out.Add(u"{\r\n");
  bool any = false;
  for (const THtXMLAttribute& a : FAttributes) {
    PutJSONString(out, a.Name);
    out.AddChar(u':');
    PutJSONString(out, a.Value);
    out.AddChar(u',');
    any = true;
  }
  for (const auto& child : FNodes) {
    if (!child->IsElement()) continue;
    PutJSONString(out, child->FTag);
    out.AddChar(u':');
    child->WriteJSON(out);
    out.AddChar(u',');
    any = true;
  }
  if (any) out.DeletefromEnd(1);
  out.AddChar(u'}');
}

// ---------------------------------------------------------------- JSON input

std::unique_ptr<THtXMLNode> THtXMLNode::CreatefromJSON(StringView JSON)
{
  auto node = std::make_unique<THtXMLNode>();
  THtJSONParser parser(JSON);
  THtJSONTokenizer* t = parser.Tokenizer();
  if (t == nullptr || !t->NextNSToken()) RaiseJSON(u"JSON is empty");
  node->ReadJSONValue(parser);
  if (t->NextNSToken()) {
    if (t->Token().TokenType != jtComma) RaiseJSON(kNotTerminated);
    node->ReadJSONTopList(parser);
  }
  return node;
}

void THtXMLNode::ReadJSONValue(THtJSONParser& P)
{
  const THtJSONToken& token = P.Tokenizer()->Token();
  switch (token.TokenType) {
    case jtString:
    case jtNumber:
    case jtValue: SetValue(token.Text); break;
    case jtObjectStart: ReadJSONObject(P); break;
    case jtArrayStart: ReadJSONArray(P); break;
    default: RaiseJSON(kTokenExpected);
  }
}

void THtXMLNode::ReadJSONObject(THtJSONParser& P)
{
  EnterJSONLevel(P);
  if (FTag.empty()) FTag = u"object";
  THtJSONTokenizer& t = *P.Tokenizer();
  if (RequireToken(t).TokenType != jtObjectEnd) {
    for (;;) {
      const THtJSONTokenType kind = P.NextNameValue();
      if (kind == jtObjectStart)
        AddChild(P.Name)->ReadJSONObject(P);
      else if (kind == jtArrayStart)
        AddChild(P.Name)->ReadJSONArray(P);
      else
        SetAttribute(P.Name, t.Token().Text);
      const THtJSONTokenType next = RequireToken(t).TokenType;
      if (next == jtObjectEnd) break;
      if (next != jtComma) RaiseJSON(kTokenExpected);
      if (!t.NextNSToken() || t.Token().TokenType == jtObjectEnd) RaiseJSON(u"Name/Value expected after comma");
    }
  }
  --P.Depth;
}

void THtXMLNode::ReadJSONArray(THtJSONParser& P)
{
  EnterJSONLevel(P);
  if (FTag.empty()) FTag = u"array";
  THtJSONTokenizer& t = *P.Tokenizer();
  if (RequireToken(t).TokenType != jtArrayEnd) {
    for (;;) {
      const THtJSONToken& token = t.Token();
      switch (token.TokenType) {
        case jtString:
        case jtNumber:
        case jtValue: AddChild(u"value")->SetValue(token.Text); break;
        case jtObjectStart: AddChild(u"object")->ReadJSONObject(P); break;
        case jtArrayStart: AddChild(u"array")->ReadJSONArray(P); break;
        default: RaiseJSON(kTokenExpected);
      }
      const THtJSONTokenType next = RequireToken(t).TokenType;
      if (next == jtArrayEnd) break;
      if (next != jtComma) RaiseJSON(kTokenExpected);
      if (!t.NextNSToken() || t.Token().TokenType == jtArrayEnd) RaiseJSON(kTokenExpected);
    }
  }
  --P.Depth;
}

void THtXMLNode::ReadJSONTopList(THtJSONParser& P)
{
  std::unique_ptr<THtXMLNode> first = Clone();
  FNodes.clear();
  FAttributes.clear();
  FContent.clear();
  FTag = u"array";
  AddNode(std::move(first));
  THtJSONTokenizer& t = *P.Tokenizer();
  for (;;) {
    if (RequireToken(t).TokenType != jtObjectStart) RaiseJSON(kTokenExpected);
    AddChild(u"object")->ReadJSONObject(P);
    if (!t.NextNSToken()) return;
    if (t.Token().TokenType != jtComma) RaiseJSON(kTokenExpected);
  }
}

}  // namespace html
