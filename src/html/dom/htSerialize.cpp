#include "html/dom/htSerialize.h"

#include <algorithm>
#include <array>

#include "Common/xUnicode.h"
#include "html/base/htFastString.h"
#include "html/base/htTextUtils.h"
#include "html/dom/htEntities.h"
#include "html/dom/htNode.h"

namespace html {

namespace {

enum TEscapeTable { etAttribute, etText };

// Units an escape adds, per unit value up to 255.
constexpr std::array<std::uint8_t, 256> MakeEscapeLengths(TEscapeTable table)
{
  std::array<std::uint8_t, 256> t{};
  const int lastNumeric = table == etAttribute ? 9 : 8;
  for (int c = 0; c <= lastNumeric; ++c) t[static_cast<std::size_t>(c)] = 3;
  if (table == etAttribute) t['"'] = 5;
  t['&'] = 4;
  t['<'] = 3;
  t['>'] = 3;
  t[0xA0] = 5;
  return t;
}

constexpr std::array<std::uint8_t, 256> kAttributeEscapes = MakeEscapeLengths(etAttribute);
constexpr std::array<std::uint8_t, 256> kTextEscapes = MakeEscapeLengths(etText);

std::ptrdiff_t CountAttributeEscapes(StringView s)
{
  std::ptrdiff_t n = 0;
  for (const char16_t c : s)
    if (c < 256) n += kAttributeEscapes[c];
  return n;
}

String EscapeAttribute(StringView s, std::ptrdiff_t Extra, StringView Nbsp)
{
  if (Extra < 0) Extra = CountAttributeEscapes(s);
  if (Extra == 0) return String(s);
  String out;
  out.reserve(s.size() + static_cast<std::size_t>(Extra));
  for (const char16_t c : s) {
    if (c <= 9) {
      out += u"&#";
      out += static_cast<char16_t>(u'0' + c);
      out += u';';
    } else if (c == u'"') {
      out += u"&quot;";
    } else if (c == u'&') {
      out += u"&amp;";
    } else if (c == u'<') {
      out += u"&lt;";
    } else if (c == u'>') {
      out += u"&gt;";
    } else if (c == 0xA0) {
      out += Nbsp;
    } else {
      out += c;
    }
  }
  return out;
}

bool IsHighSurrogate(char16_t c)
{
  return c >= 0xD800 && c <= 0xDBFF;
}

bool IsLowSurrogate(char16_t c)
{
  return c >= 0xDC00 && c <= 0xDFFF;
}

const THtmlEntity* NamedEntity(char16_t c)
{
  return c >= 256 && !IsPlainLetterRange(c) ? THtEntityReverseDictionary::Instance().FindEntity(c) : nullptr;
}

std::ptrdiff_t CountTextEscapes(StringView s)
{
  std::ptrdiff_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    if (c < 256) {
      n += kTextEscapes[c];
    } else if (IsHighSurrogate(c) && i + 1 < s.size() && IsLowSurrogate(s[i + 1])) {
      n += 8;
      ++i;
    } else if (const THtmlEntity* entity = NamedEntity(c)) {
      n += static_cast<std::ptrdiff_t>(entity->Name.size()) + 1;
    }
  }
  return n;
}

bool IsTextNode(const THtNode* node)
{
  return node->Tag().empty() && node->TagType == htUnknown;
}

bool IsRawNode(const THtNode* node)
{
  switch (node->TagType) {
    case htScript:
    case htStyle:
    case htComment:
    case htDirective:
    case htCData:
      return true;
    default:
      return false;
  }
}

StringView WrittenTag(const String& tag)
{
  return tag == u"xbody" ? StringView(u"body") : StringView(tag);
}

constexpr StringView kTextBlocks[] = {u"p",  u"pre", u"blockquote", u"li", u"tr", u"div",
                                      u"h1", u"h2",  u"h3",         u"h4", u"h5"};

bool IsTextBlock(StringView tag)
{
  return std::find(std::begin(kTextBlocks), std::end(kTextBlocks), tag) != std::end(kTextBlocks);
}

bool IsFormattedBlock(StringView tag)
{
  static constexpr StringView kBlocks[] = {
      u"html",  u"address",  u"blockquote", u"head",     u"body",          u"xbody",   u"dd",    u"div",
      u"dl",    u"dt",       u"fieldset",   u"form",     u"meta",          u"link",    u"title", u"frame",
      u"frameset", u"h1",    u"h2",         u"h3",       u"h4",            u"h5",      u"h6",    u"noframes",
      u"ol",    u"p",        u"ul",         u"center",   u"dir",           u"hr",      u"menu",  u"pre",
      u"datapacket", u"li",  u"table",      u"tr",       u"td",            u"th",      u"thead", u"tbody",
      u"tfoot", u"col",      u"colgroup",   u"caption",  u"foreignobject", u"xhtml"};
  return std::find(std::begin(kBlocks), std::end(kBlocks), tag) != std::end(kBlocks);
}

StringView TrimLeftBlanks(StringView s)
{
  while (!s.empty() && s.front() <= 32) s.remove_prefix(1);
  return s;
}

StringView TrimBlanks(StringView s)
{
  s = TrimLeftBlanks(s);
  while (!s.empty() && s.back() <= 32) s.remove_suffix(1);
  return s;
}

void AddQuotedAttribute(TFastString& FS, StringView Name, StringView Value)
{
  FS.AddChar(u' ').Add(Name).Add(u"=\"").Add(Value).AddChar(u'"');
}

// Comments, processing instructions, CDATA sections and text in one line.
void WriteLeaf(const THtNode& node, TFastString& FS)
{
  switch (node.TagType) {
    case htComment:
      FS.Add(u"<!--").Add(node.Content()).Add(u"-->");
      break;
    case htDirective:
      FS.Add(u"<?").Add(node.Content()).Add(u"?>");
      break;
    case htCData:
      FS.Add(u"<![CDATA[").Add(node.Content()).Add(u"]]>");
      break;
    default:
      FS.Add(EncodeHTMLEntities(node.Content()));
  }
}

bool HasAttributes(const THtNode& node)
{
  return node.Attributes() && node.Attributes()->Count() > 0;
}

void WriteAttributes(const THtNode& node, TFastString& FS)
{
  const THtAttributes* attributes = node.Attributes();
  if (!attributes) return;
  if (node.Tag() == u"meta" && qvx::SameTextAscii(attributes->GetAttribute(u"http-equiv"), u"content-type")) {
    AddQuotedAttribute(FS, u"http-equiv", u"Content-Type");
    const String content = FS.Charset.empty() ? String(u"text/html;") : u"text/html; charset=" + FS.Charset;
    AddQuotedAttribute(FS, u"content", content);
    return;
  }
  attributes->FastAsString(FS);
}

void WriteStartOfRaw(const THtNode& node, TFastString& FS)
{
  FS.AddChar(u'<').Add(node.Tag());
  if (HasAttributes(node)) FS.AddChar(u' ').Add(node.Attributes()->AsString());
  FS.AddChar(u'>');
}

THtmlNode* AsHtmlNode(THtNode* node)
{
  return dynamic_cast<THtmlNode*>(node);
}

}  // namespace

String EscapeXMLChars(StringView s, std::ptrdiff_t Extra)
{
  return EscapeAttribute(s, Extra, u"&nbsp;");
}

String EscapeXMLCharsNumeric(StringView s, std::ptrdiff_t Extra)
{
  return EscapeAttribute(s, Extra, u"&#160;");
}

String EncodeHTMLEntities(StringView s, std::ptrdiff_t Extra)
{
  if (Extra < 0) Extra = CountTextEscapes(s);
  if (Extra == 0) return String(s);
  String out;
  out.reserve(s.size() + static_cast<std::size_t>(Extra));
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    if (c <= 8) {
      out += u"&#";
      out += static_cast<char16_t>(u'0' + c);
      out += u';';
    } else if (c == u'&') {
      out += u"&amp;";
    } else if (c == u'<') {
      out += u"&lt;";
    } else if (c == u'>') {
      out += u"&gt;";
    } else if (c == 0xA0) {
      out += u"&nbsp;";
    } else if (IsHighSurrogate(c) && i + 1 < s.size() && IsLowSurrogate(s[i + 1])) {
      const std::uint32_t codePoint = 0x10000 + ((c - 0xD800u) << 10) + (s[++i] - 0xDC00u);
      static constexpr char16_t kHex[] = u"0123456789ABCDEF";
      out += u"&#x";
      for (int shift = 20; shift >= 0; shift -= 4) out += kHex[(codePoint >> shift) & 0xF];
      out += u';';
    } else if (const THtmlEntity* entity = NamedEntity(c)) {
      out += u'&';
      out += entity->Name;
      out += u';';
    } else {
      out += c;
    }
  }
  return out;
}

// ---------------------------------------------------------------- attributes

String THtAttributes::AsString() const
{
  String out;
  for (const THtAttribute& attribute : FList) {
    if (!out.empty()) out += u' ';
    out += attribute.Name + u"=\"" + EscapeXMLChars(attribute.Value) + u"\"";
  }
  return out;
}

void THtAttributes::FastAsString(TFastString& FS) const
{
  for (const THtAttribute& attribute : FList) {
    if (!CaseSensitive && attribute.Value == attribute.Name) {
      FS.AddChar(u' ').Add(attribute.Name);
      continue;
    }
    const std::ptrdiff_t extra = CountAttributeEscapes(attribute.Value);
    AddQuotedAttribute(FS, attribute.Name,
                       extra == 0        ? attribute.Value
                       : CaseSensitive ? EscapeXMLCharsNumeric(attribute.Value, extra)
                                       : EscapeXMLChars(attribute.Value, extra));
  }
}

void THtAttributes::FastAsUTF8String(TFastRawString& FS) const
{
  for (const THtAttribute& attribute : FList) {
    FS.AddChar(' ').AddUTF8(attribute.Name).Add("=\"");
    FS.AddUTF8(EscapeXMLChars(attribute.Value)).AddChar('"');
  }
}

// ---------------------------------------------------------------- HTML writers

String THtmlNode::GetOuterHTML()
{
  TFastString FS(65500);
  FastInnerHTML(FS);
  return FS.ToString();
}

String THtmlNode::GetInnerHTML()
{
  TFastString FS(65500);
  if (FNodes)
    for (THtNode* child : *FNodes)
      if (THtmlNode* html = AsHtmlNode(child)) html->FastInnerHTML(FS);
  return FS.ToString();
}

void THtmlNode::FastInnerHTML(TFastString& FS)
{
  if (FTag.empty()) {
    WriteLeaf(*this, FS);
    if (FParent) return;
  } else if (TagType == htScript || TagType == htStyle) {
    WriteStartOfRaw(*this, FS);
    FS.Add(FContent).Add(u"</").Add(FTag).AddChar(u'>');
    return;
  }
  const StringView tag = WrittenTag(FTag);
  if (HasAttributes(*this) || Count() > 0) {
    if (!tag.empty()) FS.AddChar(u'<').Add(tag);
    WriteAttributes(*this, FS);
    if (Count() > 0) {
      if (!tag.empty()) FS.AddChar(u'>');
      for (THtNode* child : *FNodes)
        if (THtmlNode* html = AsHtmlNode(child)) html->FastInnerHTML(FS);
      if (!tag.empty()) FS.Add(u"</").Add(tag).AddChar(u'>');
    } else if (!tag.empty()) {
      if (IsVoidTag(FTag)) FS.Add(u"/>");
      else FS.Add(u"></").Add(tag).AddChar(u'>');
    }
  } else if (TagType == htComment || TagType == htDirective) {
    WriteLeaf(*this, FS);
  } else if (!FTag.empty()) {
    FS.AddChar(u'<').Add(FTag);
    if (IsVoidTag(FTag)) FS.Add(u"/>");
    else FS.Add(u"></").Add(FTag).AddChar(u'>');
  }
}

void THtmlNode::FastFormattedHTML(TFastString& FS, int Level, bool& AfterBlock, int Spaces)
{
  const auto indent = [&] { FS.AddSpaces(static_cast<std::ptrdiff_t>(Level) * Spaces); };
  const auto newLine = [&] {
    FS.Add2Char(u'\r', u'\n');
    indent();
  };
  const auto ensureLineEnd = [&] {
    if (!FS.EndsWith(u"\r\n")) FS.Add2Char(u'\r', u'\n');
  };
  const auto writeLeaf = [&] {
    switch (TagType) {
      case htComment:
        if (AfterBlock && !FS.EndsWith(u"\r\n")) newLine();
        WriteLeaf(*this, FS);
        if (AfterBlock) FS.Add2Char(u'\r', u'\n');
        break;
      case htDirective:
        FS.TrimTrailingSpaces();
        ensureLineEnd();
        WriteLeaf(*this, FS);
        FS.Add2Char(u'\r', u'\n');
        AfterBlock = true;
        break;
      case htCData:
        WriteLeaf(*this, FS);
        break;
      default:
        if (AfterBlock && IsBlank(FContent)) break;
        if (AfterBlock) {
          ensureLineEnd();
          indent();
          FS.Add(EncodeHTMLEntities(TrimLeftBlanks(FContent)));
        } else {
          FS.Add(EncodeHTMLEntities(FContent));
        }
        AfterBlock = false;
    }
  };

  if (FTag.empty()) {
    writeLeaf();
    if (FParent) return;
  } else if (TagType == htScript || TagType == htStyle) {
    ensureLineEnd();
    indent();
    WriteStartOfRaw(*this, FS);
    FS.Add2Char(u'\r', u'\n').Add(TrimLeftBlanks(FContent));
    ensureLineEnd();
    indent();
    FS.Add(u"</").Add(FTag).AddChar(u'>');
    AfterBlock = true;
    return;
  }
  const StringView tag = WrittenTag(FTag);
  if (HasAttributes(*this) || Count() > 0) {
    const bool block = IsFormattedBlock(FTag);
    const std::size_t start = FS.TotalLength();
    if (FParent && !tag.empty()) {
      if (AfterBlock || block) newLine();
      FS.AddChar(u'<').Add(tag);
      WriteAttributes(*this, FS);
    }
    const std::size_t opened = FS.TotalLength();
    AfterBlock = block;
    if (Count() > 0) {
      if (FParent) FS.AddChar(u'>');
      const THtNode* only = Count() == 1 ? FNodes->GetNode(0) : nullptr;
      const bool inlined = only && IsTextNode(only) && (opened - start) + TrimBlanks(only->Content()).size() < 64;
      if (inlined) AfterBlock = false;
      for (THtNode* child : *FNodes)
        if (THtmlNode* html = AsHtmlNode(child)) html->FastFormattedHTML(FS, Level + 1, AfterBlock, Spaces);
      if (FParent && !tag.empty()) {
        if (block) {
          FS.TrimTrailingBlanks();
          if (!inlined) newLine();
        }
        FS.Add(u"</").Add(tag).AddChar(u'>');
      }
    } else if (FParent) {
      if (IsVoidTag(FTag)) FS.Add(u"/>");
      else FS.Add(u"></").Add(tag).AddChar(u'>');
    }
    AfterBlock = block;
  } else if (TagType == htComment || TagType == htDirective) {
    writeLeaf();
  } else if (!FTag.empty()) {
    if (AfterBlock) newLine();
    FS.AddChar(u'<').Add(FTag);
    if (IsVoidTag(FTag)) FS.Add(u"/>");
    else FS.Add(u"></").Add(FTag).AddChar(u'>');
  }
}

// ---------------------------------------------------------------- text

String THtmlNode::GetInnerText()
{
  const bool raw = IsRawNode(this);
  String result;
  if (FTag == u"br") result = u"\r\n";
  else if (!raw && FTag != u"a" && FTag != u"img") result = FContent;
  if (raw || FTag == u"noscript") return result;
  if (FNodes)
    for (THtNode* child : *FNodes) {
      if (THtmlNode* html = AsHtmlNode(child)) result += html->GetInnerText();
      else result += child->Content();
    }
  if (!result.empty() && IsTextBlock(FTag)) {
    bool firstBlock = false;
    if (FParent && (IsTextBlock(FParent->Tag()) || FParent->Tag() == u"body")) {
      // The first block inside a block starts without a line break.
      for (const THtNode* sibling : *FParent->ChildNodeList()) {
        if (sibling == this) {
          firstBlock = true;
          break;
        }
        if (!IsTextNode(sibling) || !IsBlank(sibling->Content())) break;
      }
    }
    result = firstBlock ? String(TrimLeftBlanks(result)) : u"\r\n" + String(TrimBlanks(result));
  }
  if ((FTag == u"td" || FTag == u"th") && FParent && FParent->LastChildTag() != this) result += u'\t';
  return result;
}

void THtmlNode::FastInnerText(TFastString& FS)
{
  if (FTag == u"br") {
    FS.Add2Char(u'\r', u'\n');
  } else if (FTag == u"a") {
    for (StringView name : {StringView(u"href"), StringView(u"title")})
      if (HasAttribute(name)) FS.AddChar(u' ').Add(GetAttribute(name)).AddChar(u' ');
  } else if (FTag == u"text") {
    FS.AddChar(u' ');
  } else if (!IsRawNode(this) && FTag != u"img") {
    FS.Add(FContent);
  }
  if (FTag != u"head" && FNodes)
    for (THtNode* child : *FNodes) {
      if (THtmlNode* html = AsHtmlNode(child)) html->FastInnerText(FS);
      else FS.Add(child->Content());
    }
  if (IsTextBlock(FTag) || FTag == u"td" || FTag == u"th" || FTag == u"text") FS.Add2Char(u'\r', u'\n');
}

String THtmlNode::GetRawInnerText()
{
  if (IsRawNode(this) || FTag == u"noscript") return String();
  String result;
  if (FNodes)
    for (THtNode* child : *FNodes)
      if (THtmlNode* html = AsHtmlNode(child)) result += html->GetRawInnerText();
  return result;
}

}  // namespace html
