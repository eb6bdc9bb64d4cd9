/*
 * Builds a tree of nodes from XML or JSON text, lets callers read, edit and reorder it, and writes
 * it back as UTF-16 XML, UTF-8 XML or JSON. Input is decoded to UTF-16 first; XML then goes
 * through THtmlParser into ReadElement, JSON through the tokenizer into a set of mutually
 * recursive readers. Both ways end in the same nodes: a tag, an optional attribute list, the
 * node's own content and owned children, where a piece of text after the first is a child with an
 * empty tag. Output walks the tree recursively, with one XML writer serving both encodings through
 * a sink. Parse errors leave as exceptions.
 */
#include "html/xml/htXMLNode.h"

#include <algorithm>
#include <array>
#include <utility>

#include "Common/xCodePage.h"
#include "Common/xUnicode.h"
#include "Common/xWorkBudget.h"
#include "html/base/htFastString.h"
#include "html/base/htTextUtils.h"
#include "html/dom/htParser.h"
#include "html/dom/htXPath.h"
#include "html/xml/htJSON.h"

namespace html {

namespace {

constexpr std::size_t kOutputChunk = 65536;
// ---------------------------------------------------------------- writers

struct TTextSink {
  TFastString& Out;
  void Put(StringView s) { Out.Add(s); }
};

// PutEscaped and WriteXMLNode are templates over the sink, so the same writing rules produce
// UTF-16 text through TTextSink and UTF-8 bytes here. A new sink needs no more than
// Put(StringView).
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
  // The order matters: every control gets a replacement first, then the next line relaxes tab, LF
  // and CR, which XML allows in text. Inside an attribute value they still need references,
  // because an XML reader turns them into blanks there.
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
  // Start of the stretch not yet written. Units that need no change just move i on, so plain text
  // goes to the sink in long pieces, and a text without special characters in a single Put after
  // the loop.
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
      // Joins a surrogate pair into one code point. For D83D DE00: 0x3D shifted left by 10 is
      // 0xF400, plus 0x200 and 0x10000 gives 0x1F600, written "&#x01F600;".
      char32_t code = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      static constexpr char16_t kHex[] = u"0123456789ABCDEF";
      buffer[0] = u'&';
      buffer[1] = u'#';
      buffer[2] = u'x';
      // Fills the six digits from the last to the first, taking the low four bits each time, so
      // small codes get leading zeros. With "&#x" before and ";" after, the reference is 10 units
      // long.
      for (int d = 5; d >= 0; --d, code >>= 4) buffer[3 + d] = kHex[code & 0xF];
      buffer[9] = u';';
      replacement = StringView(buffer, 10);
      consumed = 2;
    } else {
      replacement = u"\uFFFD";
    }
    s.Put(text.substr(run, i - run));
    s.Put(replacement);
    // Skips the low half of a pair, since the loop's own ++i passes just one unit. run is set
    // after this, so it starts behind everything that was replaced.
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
  // For an element this is the text before its first child, which is why it is written ahead of
  // the children below. The other node types keep their whole text here.
  const String& content = node.Content();
  switch (node.NodeType()) {
    case xnComment:
      // References are not recognised inside comments, processing instructions and CDATA, so the
      // content goes out as stored. Escaping it as text would change what a reader gets back.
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
  // A node that counts as xnElement but has no tag is a run of text, as AddParsedText makes them.
  // It gets no markup and no line break of its own, so mixed content stays together.
  if (node.Tag().empty()) {
    PutEscaped(s, content, false);
    return;
  }
  auto breakLine = [&] {
    s.Put(u"\r\n");
    for (int i = 0; i < depth; ++i) s.Put(u"  ");
  };
  // depth is 0 for the node the caller asked to write, which therefore starts at the current
  // position unless BreakBeforeRoot is set. A child at depth 2 gets CR LF and four blanks.
  if (style.Indent && (depth > 0 || style.BreakBeforeRoot)) breakLine();
  s.Put(u"<"), s.Put(node.Tag());
  if (const THtAttributes* attributes = node.Attributes()) {
    for (int i = 0; i < attributes->Count(); ++i) {
      s.Put(u" "), s.Put(attributes->GetName(i)), s.Put(u"=\"");
      PutEscaped(s, attributes->GetValue(i), true);
      s.Put(u"\"");
    }
  }
  if (!node.HasChildNodes() && content.empty()) {
    s.Put(u"/>");
    return;
  }
  s.Put(u">");
  // Blank content is mostly the whitespace that stood between child elements. The indented form
  // leaves it out, as it would mix with the new line breaks; the compact form leaves it out when
  // there are children, but keeps it for "<a> </a>", where it is the value. ContentAlways keeps it
  // in both.
  if (style.ContentAlways || !IsBlank(content) || (!style.Indent && !node.HasChildNodes()))
    PutEscaped(s, content, false);
  bool elementChild = false;
  for (int i = 0; i < node.GetCount(); ++i) {
    const THtXMLNode& child = *node.GetNode(i);
    WriteXMLNode(s, child, style, depth + 1);
    elementChild = elementChild || child.IsElement();
  }
  // The end tag moves to its own line just when an element child was written. For "<a>text</a>" a
  // break here would become part of the text when the file is read again.
  if (style.Indent && elementChild) breakLine();
  s.Put(u"</"), s.Put(node.Tag()), s.Put(u">");
}

constexpr char kUTF8Header[] = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";

// Writes the fixed header, not the node's stored processing instructions; those are output by Code
// and FormattedCode.
RawByteString UTF8Form(const THtXMLNode& node, bool addHeader, const TXMLStyle& style)
{
  TFastRawString out(kOutputChunk);
  if (addHeader) out.Add(kUTF8Header);
  // The indented style brings its own CR LF before the root through BreakBeforeRoot, so the
  // compact form alone needs a line end after the header.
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

// Quotes the text and escapes the quote, the backslash and controls below 32; other units pass
// unchanged. As in PutEscaped, run marks the start of the stretch not yet written.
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
  // The result refers to the tokenizer's own token, which the next read overwrites. Callers must
  // take the type or text they need before reading on.
  if (!t.NextNSToken()) RaiseJSON(kNotTerminated);
  return t.Token();
}

// Limits the recursion between ReadJSONObject and ReadJSONArray. Each of them calls this on entry
// and lowers Depth again after its closing bracket. An exception skips the lowering, which does no
// harm because the parser is local to CreatefromJSON and goes away with it.
void EnterJSONLevel(THtJSONParser& p)
{
  if (p.Depth > kHtXMLMaxDepth) RaiseJSON(u"JSON contains too many nested nodes");
  ++p.Depth;
}

}  // namespace

// ---------------------------------------------------------------- construction

THtXMLNode::~THtXMLNode() = default;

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
  // The link to AParent is one-way: the node is not put into the parent's child list, and the
  // caller owns it. AValue is stored as content without being parsed.
  auto node = std::make_unique<THtXMLNode>();
  node->SetTag(AName);
  node->TagType = htIdent;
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
  // Anything under three bytes is refused as empty. This also makes the look at the first byte
  // further down valid.
  if (bytes.size() < 3) throw EHtXML(u"Cannot load empty stream");
  const std::string_view all(bytes);
  // The order of these tests decides the encoding. A UTF-8 mark wins over AEncoding; a caller who
  // says heUTF8 wins over the UTF-16 marks; those marks win over heUTF16, which means
  // little-endian when no mark is there. The marks are cut off before decoding, or they would end
  // up as a character in front of the text.
  if (all.starts_with("\xEF\xBB\xBF")) return qvx::Utf8ToString(all.substr(3));
  if (AEncoding == heUTF8) return qvx::Utf8ToString(all);
  if (all.starts_with("\xFF\xFE")) return qvx::DecodeText(all.substr(2), qvx::CP_UTF16LE);
  if (all.starts_with("\xFE\xFF")) return qvx::DecodeText(all.substr(2), qvx::CP_UTF16BE);
  if (AEncoding == heUTF16) return qvx::DecodeText(all, qvx::CP_UTF16LE);
  // Without a mark, a first zero byte is the high byte of a big-endian unit.
  if (all[0] == 0) return qvx::DecodeText(all, qvx::CP_UTF16BE);
  return qvx::AnsiToString(all);
}

// ---------------------------------------------------------------- the node's virtual operations

THtNodeClass THtXMLNode::GetElementClass(StringView, THtNode*)
{
  return &CreateNodeOf<THtXMLNode>;
}

std::unique_ptr<THtAttributes> THtXMLNode::CreateAttributes()
{
  return std::make_unique<THtAttributes>(true);
}

String THtXMLNode::TextContent() const
{
  // Collects the text of the whole subtree in document order, the own content first. For
  // "<a>x<b>y</b>z</a>" the result is "xyz", where Value gives "xz". Comments and processing
  // instructions add nothing.
  String result = FContent;
  for (int i = 0; i < Count(); ++i) {
    const THtXMLNode* child = GetNode(i);
    if (child->IsElement())
      result += child->TextContent();
    else if (child->NodeType() == xnElement || child->NodeType() == xnCData)
      result += child->FContent;
  }
  return result;
}

bool THtXMLNode::SetAttribute(StringView AttrName, StringView Value)
{
  return AttributeList().SetAttribute(AttrName, Value);
}

THtXMLNodeType THtXMLNode::NodeType() const
{
  switch (TagType) {
    case htComment:
      return xnComment;
    case htDirective:
      return xnDirective;
    case htCData:
      return xnCData;
    // Text runs land here too, so xnElement alone does not prove that a node has a tag. Code that
    // needs to tell them apart also checks for an empty tag.
    default:
      return xnElement;
  }
}

THtAttributes& THtXMLNode::AttributeList()
{
  // A node without attributes holds no list; the first write makes one. Code that only reads must
  // therefore expect FAttributes to be null, as the writers do, instead of calling this and
  // creating an empty list.
  if (!FAttributes) FAttributes = CreateAttributes();
  return *FAttributes;
}

// ---------------------------------------------------------------- parsing

void THtXMLNode::ParseXML(StringView AXML)
{
  // This node becomes the root element itself rather than its parent. Processing instructions in
  // front of the root are stored on it, other text and comments there are passed over, and reading
  // stops once the root has been read, so what follows it is ignored. If no start tag is found,
  // the node is left without children.
  THtmlParser parser(AXML, true);
  parser.SetCaseSensitive(true);
  parser.Root = parser.GlobalRoot = this;
  while (parser.NextItem()) {
    if (parser.Tag.empty()) {
      if (parser.TagType == htDirective) AddProcessingInstruction(parser.Value);
    } else if (!parser.IsCloseTag) {
      ReadElement(parser);
      return;
    }
  }
}

void THtXMLNode::TakeStartTag(THtmlParser& P)
{
  SetTag(P.Tag);
  TagType = P.TagType;
  // The list is moved out of the parser, not copied. It has to be in place before the next line,
  // because GetAttribute looks in this node.
  FAttributes = std::move(P.Attributes);
  FPreserveSpace = GetAttribute(u"xml:space") == u"preserve";
}

namespace {

// Work units one node kept costs beyond its text: the node and its attribute
// list. Nodes are charged to the thread's work budget in batches.
constexpr std::uint64_t kUnitsPerNode = 16;
// Text counts by its bytes on top of the 16 units for the node: a tag of 100 characters adds 16 +
// 200 = 216. With no text at all, 4096 nodes fill one batch of 65536.
constexpr std::uint64_t kNodeChargeBatch = std::uint64_t{1} << 16;

// Charges the units of the nodes built a batch at a time; Flush charges the rest.
class TNodeCharge {
public:
  void Add(std::size_t TextLength)
  {
    FUnits += kUnitsPerNode + TextLength * sizeof(char16_t);
    if (FUnits >= kNodeChargeBatch) Flush();
  }
  // The count is set to zero before ChargeWork runs, so the same units are not charged twice even
  // if that call leaves by an exception.
  void Flush() { qvx::ChargeWork(std::exchange(FUnits, 0)); }

private:
  std::uint64_t FUnits = 0;
};

}  // namespace

// Iterative, so the nesting cap and not the stack bounds the depth.
void THtXMLNode::ReadElement(THtmlParser& P)
{
  // The parser must stand on this node's start tag. A tag closed in itself, such as "<a/>", has no
  // content to read, so the items after it are left alone.
  TakeStartTag(P);
  if (P.TagClosed) return;
  // The path from this node to the innermost element still open, which is at the back and receives
  // new children. The pointers are borrowed; the tree owns the nodes.
  std::vector<THtXMLNode*> open{this};
  TNodeCharge charge;
  const auto addChild = [this, &open, &charge](StringView tag) {
    charge.Add(tag.size());
    // The class is asked of the node the parse started on, not of the direct parent, so one
    // override of GetElementClass decides for the whole tree. A null answer means a plain
    // THtXMLNode.
    THtNodeClass nodeClass = GetElementClass(tag, this);
    if (!nodeClass) nodeClass = &CreateNodeOf<THtXMLNode>;
    THtNode* node = open.back()->AddChildOfClass(nodeClass);
    auto* child = dynamic_cast<THtXMLNode*>(node);
    QVX_ASSERT(child != nullptr, "an XML tree holds XML nodes");
    return child;
  };
  while (P.NextItem()) {
    THtXMLNode& current = *open.back();
    if (P.IsCloseTag) {
      // An end tag must name the innermost open element, compared with case. "<a><b></a>" stops
      // here with "/b expected, /a found".
      if (P.Tag != current.FTag)
        throw EHtXML(u"Tag order error: /" + current.FTag + u" expected, /" + P.Tag + u" found at position " +
                     qvx::IntToStr(P.StartPos));
      open.pop_back();
      // Closing the element the parse started on ends the loop, so the parser is left right behind
      // that element.
      if (open.empty()) break;
    } else if (!P.Tag.empty()) {
      // open includes this node, so its size is the current nesting depth. The check comes before
      // the child is made, and nothing is added beyond the limit.
      if (open.size() >= static_cast<std::size_t>(kHtXMLMaxDepth))
        throw EHtXML(u"XML contains too many nested elements");
      THtXMLNode* child = addChild(P.Tag);
      child->TakeStartTag(P);
      // A tag closed in itself is not pushed. No end tag will come for it, and the next end tag
      // would be compared with the wrong element.
      if (!P.TagClosed) open.push_back(child);
    } else if (P.TagType == htComment || P.TagType == htCData || P.TagType == htDirective) {
      THtXMLNode* child = addChild(u"");
      child->TagType = P.TagType;
      child->FContent = std::move(P.Value);
      // P.Value has been moved from, so the tests below must read the text from the child.
      const String& text = child->FContent;
      if (child->TagType == htDirective && text.starts_with(u"xml ") &&
          qvx::AsciiLower(text).find(u"utf-8") != String::npos)
        P.ChangeEncoding(heUTF8, qvx::CP_UTF8);
    } else if (P.TagType != htCustom) {  // a declaration is never expanded
      // The length is taken before the next line moves the text away. Text is charged even when it
      // joins the current node's content and makes no new node.
      charge.Add(P.Value.size());
      current.AddParsedText(std::move(P.Value));
    }
  }
  charge.Flush();
}

void THtXMLNode::AddParsedText(String AText)
{
  // Blank text joins the own content, so the indentation of a file does not create a node per
  // line. The first real text of an element without children becomes its content; later text gets
  // a child of its own to keep its place. In "<p>one<b/>two</p>", "one" is content and "two" is a
  // text child after b. With FPreserveSpace set, blanks follow the same two rules as real text.
  if (IsBlank(AText) && !FPreserveSpace) {
    FContent += AText;
  } else if (Count() == 0 && FContent.empty()) {
    FContent = std::move(AText);
  } else {
    THtXMLNode* text = NewChild(u"", htString);
    text->FContent = std::move(AText);
  }
}

void THtXMLNode::SetXML(StringView AXML)
{
  // Parsing adds children and content to what is already there, so the old ones must go first.
  // Pointers to former children are invalid after this.
  DeleteAllChildren();
  FAttributes.reset();
  FContent.clear();
  ParseXML(AXML);
}

// ---------------------------------------------------------------- the node

String THtXMLNode::LocalName() const
{
  // The part behind the first colon: "w:p" gives "p" here and "w" in Prefix. A tag without a colon
  // is its own local name.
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
  for (int i = 0; i < Count(); ++i) {
    const THtXMLNode* child = GetNode(i);
    // Comments and processing instructions have an empty tag as well, so the node type has to be
    // checked too. Child elements are left out together with their text.
    if (child->FTag.empty() && (child->NodeType() == xnElement || child->NodeType() == xnCData))
      result += child->FContent;
  }
  return result;
}

void THtXMLNode::SetValue(StringView AValue)
{
  // When the element's text sits in a child, as in "<p><b/>x</p>", that child takes the new value
  // and the text stays behind b. Writing to the own content would put the value in front of b and
  // leave "x" in place.
  if (!FTag.empty() && FContent.empty()) {
    for (int i = 0; i < Count(); ++i) {
      THtXMLNode* child = GetNode(i);
      if (child->FTag.empty() && child->NodeType() == xnElement) {
        child->FContent = AValue;
        return;
      }
    }
  }
  FContent = AValue;
}

void THtXMLNode::SetorRemoveAttribute(StringView AttrName, StringView AttrValue)
{
  // An empty value removes the attribute instead of storing it empty. Removing from a node without
  // a list does not create one.
  if (!AttrValue.empty())
    SetAttribute(AttrName, AttrValue);
  else if (FAttributes)
    FAttributes->ClearAttr(AttrName);
}

void THtXMLNode::LowerAttributes()
{
  if (!FAttributes) return;
  // The lists are sorted by name, and changing case can change the order: "B" comes before "a",
  // but "b" after it. Adding the lowered names to a new list puts them in their right places.
  std::unique_ptr<THtAttributes> lowered = CreateAttributes();
  for (int i = 0; i < FAttributes->Count(); ++i)
    lowered->Add(qvx::AsciiLower(FAttributes->GetName(i)), FAttributes->GetValue(i));
  FAttributes = std::move(lowered);
}

void THtXMLNode::CopyAttributesFrom(const THtXMLNode& XN)
{
  // Replaces the whole list, it does not merge. A source without attributes leaves this node's own
  // as they are.
  if (XN.FAttributes && XN.FAttributes->Count() > 0) FAttributes = std::make_unique<THtAttributes>(*XN.FAttributes);
}

THtXMLNode* THtXMLNode::GetNode(int Index) const
{
  // The cast below relies on the rule that an XML tree holds XML nodes and nothing else, which
  // ReadElement asserts and the type of InsertNode's parameter enforces.
  if (Index < 0 || Index >= Count()) throw EHtXML(u"Node index " + qvx::IntToStr(Index) + u" out of range");
  return static_cast<THtXMLNode*>(THtNode::GetNode(Index));
}

THtXMLNode* THtXMLNode::NodebyNameNS(StringView NodeName) const
{
  // A name with a colon must equal the whole tag. A name without one matches with or without a
  // prefix, so "p" finds "p" and "w:p", whichever comes first among the children.
  const bool qualified = NodeName.find(u':') != StringView::npos;
  for (int i = 0; i < Count(); ++i) {
    THtXMLNode* child = GetNode(i);
    const String& tag = child->FTag;
    if (tag == NodeName) return child;
    if (qualified) continue;
    const std::size_t colon = tag.find(u':');
    if (colon != String::npos && StringView(tag).substr(colon + 1) == NodeName) return child;
  }
  return nullptr;
}

String THtXMLNode::SafeNodeValue(StringView NodeName) const
{
  const THtXMLNode* node = NodebyName(NodeName);
  return node != nullptr ? node->Value() : String();
}

namespace {

void SetFromStep(const TXPathProcessor& P, const TXPathNode* S, THtXMLNode* N, StringView AValue);

// Goes on from every child of N that the name or wildcard step S matches (for
// "//" every descendant, deepest first); false when none did.
bool SetInMatches(const TXPathProcessor& P, const TXPathNode& S, THtXMLNode* N, StringView AValue)
{
  bool matched = false;
  for (int i = 0; i < N->GetCount(); ++i) {
    THtXMLNode* child = N->GetNode(i);
    // The child's own subtree is searched before the child itself is tested. What the rest of the
    // path adds under the child is thus not there yet during that search.
    if (S.All && SetInMatches(P, S, child, AValue)) matched = true;
    if (P.Matches(S, child)) {
      matched = true;
      SetFromStep(P, S.Next, child, AValue);
      // Without "//" the first matching child is the one that is set, and its later siblings keep
      // their values.
      if (!S.All) break;
    }
  }
  return matched;
}

// Applies the path from step S at N; past the last step N takes the value.
void SetFromStep(const TXPathProcessor& P, const TXPathNode* S, THtXMLNode* N, StringView AValue)
{
  if (S == nullptr) {
    N->SetValue(AValue);
    return;
  }
  switch (S->Kind) {
    case xkAttr:
      // An attribute step ends the path: any steps behind it are not followed.
      N->SetAttribute(S->Tag, AValue);
      break;
    case xkParent:
      if (N->Parent() != nullptr) SetFromStep(P, S->Next, N->Parent(), AValue);
      break;
    case xkCurrent:
      SetFromStep(P, S->Next, static_cast<THtXMLNode*>(P.Current), AValue);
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
  // Missing elements are made on the way when the step is a plain name. On a node without
  // children, "a/b" adds a, then b under it, and gives b the value. Wildcard steps and steps with
  // conditions do not create anything, so a path with them may change nothing.
  TXPathProcessor path(APath);
  path.Current = this;
  if (!path.Nodes.empty()) SetFromStep(path, &path.Nodes.front(), this, AValue);
}

THtXMLNode* THtXMLNode::NewChild(StringView ATag, THTMLTokenType AType)
{
  // Makes a plain THtXMLNode without asking GetElementClass, unlike the children made while
  // parsing. The tree owns the node; the result is borrowed.
  auto node = std::make_unique<THtXMLNode>();
  node->SetTag(ATag);
  node->TagType = AType;
  return AddNode(std::move(node));
}

THtXMLNode* THtXMLNode::Add(StringView AName)
{
  THtXMLNode* node = this;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = AName.find(u'/', start);
    // After the last slash, slash is npos and the count becomes very large, which substr cuts to
    // the rest of the name. Each part makes a new element even if one of that name exists: "a/b"
    // adds a fresh a with a b in it and returns b.
    node = node->NewChild(AName.substr(start, slash - start));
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
    // Unlike Add, this goes down into the existing child when there is one. With a already
    // present, "a/b" adds at most b.
    THtXMLNode* existing = node->NodebyName(name);
    node = existing != nullptr ? existing : node->NewChild(name);
    if (slash == StringView::npos) return node;
    start = slash + 1;
  }
}

THtXMLNode* THtXMLNode::AddNode(std::unique_ptr<THtXMLNode> Node)
{
  return InsertNode(Count(), std::move(Node));
}

THtXMLNode* THtXMLNode::InsertNode(int Index, std::unique_ptr<THtXMLNode> Node)
{
  // An index equal to the count appends. The node was passed by value, so it is destroyed when
  // this throws.
  if (Index < 0 || Index > Count()) throw EHtXML(u"Node index " + qvx::IntToStr(Index) + u" out of range");
  THtXMLNode* node = Node.get();
  node->FParent = this;
  GetNodes().Insert(Index, std::move(Node));
  return node;
}

void THtXMLNode::Delete(int Index)
{
  GetNode(Index);  // range check
  FNodes->Delete(Index);
}

std::unique_ptr<THtXMLNode> THtXMLNode::Extract(THtXMLNode* Node)
{
  // A node that is not a direct child of this one is refused with null, and nothing changes.
  if (Node == nullptr || Node->FParent != this || !FNodes) return nullptr;
  std::unique_ptr<THtNode> taken = FNodes->Extract(Node);
  if (!taken) return nullptr;
  // The caller becomes the owner, and the node may outlive this one, so it must not keep the link
  // to its former parent.
  Node->FParent = nullptr;
  return std::unique_ptr<THtXMLNode>(static_cast<THtXMLNode*>(taken.release()));
}

void THtXMLNode::RemoveNamespaces()
{
  // Walks the tree with its own stack instead of recursion. Only tags below this node lose their
  // prefix; its own tag and the attribute names, including any "xmlns:" ones, are left as they
  // are.
  std::vector<THtXMLNode*> pending{this};
  while (!pending.empty()) {
    THtXMLNode* node = pending.back();
    pending.pop_back();
    for (int i = 0; i < node->Count(); ++i) {
      THtXMLNode* child = node->GetNode(i);
      const std::size_t colon = child->FTag.find(u':');
      if (colon != String::npos) child->SetTag(StringView(child->FTag).substr(colon + 1));
      pending.push_back(child);
    }
  }
}

void THtXMLNode::SortbyAttr(StringView AttrName, bool Asc)
{
  if (FNodes) FNodes->SortbyAttr(AttrName, scCaseSensitive, Asc);
}

void THtXMLNode::Assign(const THtXMLNode& Source)
{
  // Without this check the node would delete its own children before copying them.
  if (&Source == this) return;
  FAttributes = Source.FAttributes ? std::make_unique<THtAttributes>(*Source.FAttributes) : nullptr;
  DeleteAllChildren();
  for (int i = 0; i < Source.Count(); ++i) AddNode(Source.GetNode(i)->Clone());
  SetTag(Source.FTag);
  TagType = Source.TagType;
}

std::unique_ptr<THtXMLNode> THtXMLNode::Clone() const
{
  // The copy is a plain THtXMLNode, whatever the class of the source. It has no parent and belongs
  // to the caller, while the children are copied recursively and get their parent from AddNode.
  auto copy = std::make_unique<THtXMLNode>();
  copy->SetTag(FTag);
  copy->TagType = TagType;
  copy->FContent = FContent;
  if (FAttributes) copy->FAttributes = std::make_unique<THtAttributes>(*FAttributes);
  copy->FPreserveSpace = FPreserveSpace;
  for (int i = 0; i < Count(); ++i) copy->AddNode(GetNode(i)->Clone());
  return copy;
}

void THtXMLNode::AddProcessingInstruction(StringView PI)
{
  FProcessingInstructions.emplace_back(PI);
}

String THtXMLNode::GetPIAttribute(StringView PIName, StringView AttrName) const
{
  // The blank keeps "xml" from also matching "xml-stylesheet". The first instruction with the name
  // decides; later ones are not looked at.
  const String prefix = String(PIName) + u' ';
  for (const String& pi : FProcessingInstructions) {
    if (!pi.starts_with(prefix)) continue;
    try {
      // The instruction is parsed as an element to get at its attributes: "xml version="1.0""
      // becomes "<xml version="1.0"/>". The temporary node is gone after this statement, but the
      // value is returned as a string of its own.
      return Create(u"<" + pi + u"/>")->GetAttribute(AttrName);
    } catch (const qvx::Exception&) {  // an instruction that does not parse has no attributes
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
  if (Count() == 0) return FContent;
  TFastString out(kOutputChunk);
  TTextSink sink{out};
  PutEscaped(sink, FContent, false);
  for (int i = 0; i < Count(); ++i) WriteXMLNode(sink, *GetNode(i), TXMLStyle{}, 0);
  return out.AsString();
}

RawByteString THtXMLNode::UTF8Code(bool AddHeader) const
{
  // Blank content is kept even between child elements, unlike in Code.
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
  // StreamtoText tests for this mark first, so a file saved here is read as UTF-8 whatever
  // encoding the reader is given.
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
  std::vector<const THtXMLNode*> children;
  for (int i = 0; i < Count(); ++i) children.push_back(GetNode(i));
  const auto elementChildren = [&children] {
    return std::count_if(children.begin(), children.end(), [](const THtXMLNode* c) { return c->IsElement(); });
  };
  // The tag "array" selects the list form, in which the children's tags are not written. Two
  // children with the texts "x" and "y" give the strings "x" and "y" in square brackets.
  if (FTag == u"array") {
    out.Add(u"[\r\n");
    bool any = false;
    for (const THtXMLNode* child : children) {
      if (!child->IsElement()) continue;
      child->WriteJSON(out);
      out.Add(u",\r\n");
      any = true;
    }
    // Takes off the last comma with its CR LF, three units. Without an element child there is
    // none, and the cut would eat into the opening bracket.
    if (any) out.DeletefromEnd(3);
    out.Add(u"]\r\n");
    return;
  }
  // An element that holds only text (an array's "value") is that text, so
  // values read from JSON are written back.
  const int attributeCount = FAttributes ? FAttributes->Count() : 0;
  // The text is written in quotes whatever kind of value it came from, so a number read from JSON
  // comes back as a string.
  if (attributeCount == 0 && elementChildren() == 0 && !Value().empty()) {
    PutJSONString(out, Value());
    return;
  }
  out.Add(u"{\r\n");
  bool any = false;
  // Attributes and child elements both become members of the object, the attributes first.
  // ReadJSONObject does the reverse: simple values become attributes, objects and arrays become
  // children.
  for (int i = 0; i < attributeCount; ++i) {
    PutJSONString(out, FAttributes->GetName(i));
    out.AddChar(u':');
    PutJSONString(out, FAttributes->GetValue(i));
    out.AddChar(u',');
    any = true;
  }
  for (const THtXMLNode* child : children) {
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
  // Two cases count as empty: a text of length zero, which gets no tokenizer, and one that holds
  // nothing but whitespace.
  if (t == nullptr || !t->NextNSToken()) RaiseJSON(u"JSON is empty");
  node->ReadJSONValue(parser);
  // After a complete value, the text may end or go on with a comma. The comma starts a list
  // without brackets, which ReadJSONTopList turns into an array.
  if (t->NextNSToken()) {
    if (t->Token().TokenType != jtComma) RaiseJSON(kNotTerminated);
    node->ReadJSONTopList(parser);
  }
  return node;
}

void THtXMLNode::ReadJSONValue(THtJSONParser& P)
{
  // Works on the token already read. The three readers share this rule: they are entered with the
  // first token of the value current and return with its last one current.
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
  // A member's node already carries its name; the outermost node has none and gets "object". So
  // {"a":{"b":"1"}} becomes an "object" element with a child a, which has the attribute b="1".
  if (FTag.empty()) SetTag(u"object");
  THtJSONTokenizer& t = *P.Tokenizer();
  // NextNameValue is called with the token after the brace or comma already current. Both this
  // line and the read after a comma see to that, and both need it to look for a closing brace
  // first.
  if (RequireToken(t).TokenType != jtObjectEnd) {
    for (;;) {
      const THtJSONTokenType kind = P.NextNameValue();
      if (kind == jtObjectStart)
        NewChild(P.Name)->ReadJSONObject(P);
      else if (kind == jtArrayStart)
        NewChild(P.Name)->ReadJSONArray(P);
      else
        SetAttribute(P.Name, t.Token().Text);
      const THtJSONTokenType next = RequireToken(t).TokenType;
      if (next == jtObjectEnd) break;
      if (next != jtComma) RaiseJSON(kTokenExpected);
      // A comma must be followed by another member, so {"a":"1",} is refused here, as is a text
      // that ends after the comma.
      if (!t.NextNSToken() || t.Token().TokenType == jtObjectEnd) RaiseJSON(u"Name/Value expected after comma");
    }
  }
  --P.Depth;
}

void THtXMLNode::ReadJSONArray(THtJSONParser& P)
{
  EnterJSONLevel(P);
  if (FTag.empty()) SetTag(u"array");
  THtJSONTokenizer& t = *P.Tokenizer();
  if (RequireToken(t).TokenType != jtArrayEnd) {
    for (;;) {
      // A reference to the tokenizer's token, valid for the switch below. The text is used before
      // anything further is read.
      const THtJSONToken& token = t.Token();
      switch (token.TokenType) {
        case jtString:
        case jtNumber:
        case jtValue:
          // The items have no names, so fixed tags stand in: "value", "object" and "array".
          // ["x",["y"]] becomes an array with a "value" child and an "array" child that has its
          // own "value".
          NewChild(u"value")->SetValue(token.Text);
          break;
        case jtObjectStart:
          NewChild(u"object")->ReadJSONObject(P);
          break;
        case jtArrayStart:
          NewChild(u"array")->ReadJSONArray(P);
          break;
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
  // What has been read so far becomes the first item of a new array, so it must be copied before
  // this node is cleared. {"a":"1"},{"a":"2"} ends as an "array" with two "object" children.
  std::unique_ptr<THtXMLNode> first = Clone();
  DeleteAllChildren();
  FAttributes.reset();
  FContent.clear();
  SetTag(u"array");
  AddNode(std::move(first));
  THtJSONTokenizer& t = *P.Tokenizer();
  for (;;) {
    // Entered with a comma as the current token. The first value may have been of another kind,
    // but each one after a comma must be an object, and the list ends where the text ends.
    if (RequireToken(t).TokenType != jtObjectStart) RaiseJSON(kTokenExpected);
    NewChild(u"object")->ReadJSONObject(P);
    if (!t.NextNSToken()) return;
    if (t.Token().TokenType != jtComma) RaiseJSON(kTokenExpected);
  }
}

}  // namespace html
