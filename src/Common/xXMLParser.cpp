/*
 * Turns XML text into a TxmlNode tree and a tree back into text. Reading runs in layers: Next
 * supplies characters, ReadWord, ReadName, ReadAttributes and ReadComment cut them into pieces,
 * GetToken makes tokens of these, and Parse hangs nodes under the root. The layers share one
 * current character, FLastChar, and one pushed-back piece, FPrevWord, so each must leave both as
 * the next one expects them. Writing goes through TxmlWriter, which walks the tree recursively and
 * collects lines for a file, a stream or a string list.
 */
#include "Common/xXMLParser.h"

#include "Common/xBase64.h"
#include "Common/xCodePage.h"
#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"

namespace qvx {

namespace {

// Zero counts because Next leaves it in FLastChar at the end of the text.
bool IsDelimiter(char16_t c)
{
  return c == 0 || c == u'\t' || c == u'\n' || c == u'\r' || c == u' ' || c == u'/' || c == u'>';
}

bool IsBlankText(StringView text)
{
  return text.find_first_not_of(u" \t\r\n") == StringView::npos;
}

}  // namespace

// ---------------------------------------------------------------- reader

enum TxmlTokenType { xtTag, xtEndTag, xtComment, xtText, xtNone };

struct TxmlParser::TxmlToken {
  TxmlTokenType TokenType = xtNone;
  String Value;
};

TxmlParser::TxmlParser(TxmlNode& root) : FRoot(root) {}

TxmlParser::~TxmlParser() = default;

// FLastChar is the character being looked at and FPos the index of the one after it. FEOF is set
// only by a step beyond the last character, so that character is still handled by loops that test
// FEOF.
void TxmlParser::Next()
{
  if (FPos < FText.size()) {
    FLastChar = FText[FPos++];
  } else {
    FEOF = true;
    FLastChar = 0;
  }
}

// A word ends before "<" and ">"; "<", "</", ">" and "/>" are words of their own.
void TxmlParser::ReadWord(String& word)
{
  // Begins with whatever was pushed back. For "<a", the word is "<" and "a" waits in FPrevWord for
  // ReadName; for "</a", FLastChar stays on "/", which ReadName steps over. A ">" standing alone
  // is not consumed here, GetToken does that.
  word.swap(FPrevWord);
  FPrevWord.clear();
  while (!FEOF) {
    const char16_t c = FLastChar;
    if (c == u'<') {
      if (word.empty()) {
        word = u"<";
        Next();
        if (!FEOF) {
          if (FLastChar == u'/')
            word = u"</";
          else
            FPrevWord.assign(1, FLastChar);  // the first character of the name
        }
      }
      return;
    }
    if (c == u'>') {
      if (word == u"/") {
        word += u'>';
        Next();
      } else if (word.empty()) {
        word = u">";
      }
      return;
    }
    if (c == u'/') {
      Next();
      if (!FEOF && FLastChar == u'>') {
        FPrevWord = u"/";
        return;
      }
      word += u'/';
      continue;  // the character after "/" is read as any other
    }
    word += c;
    Next();
  }
}

// The name after "<" or "</": "?" and "!" end at once (declarations, document
// types, CDATA), "!--" starts a comment.
void TxmlParser::ReadName(String& name)
{
  name.swap(FPrevWord);
  FPrevWord.clear();
  while (name != u"!--") {
    Next();
    if (FEOF) return;
    const char16_t c = FLastChar;
    // A "-" is added before the test for "!" below; otherwise "!" would end the name at once and
    // "!--" could never form.
    if (c == u'-') {
      name += c;
      continue;
    }
    if (IsDelimiter(c) || name == u"?" || name == u"!") return;
    name += c;
  }
}

// Attributes up to and including the closing ">"; before "/>" the "/" is pushed back.
void TxmlParser::ReadAttributes(TStrAttrHash& attrs)
{
  // afterEquals means a value is awaited or being read; newWord means the next ordinary character
  // starts a fresh word. In "id = 5 ", the blank after id sets newWord but keeps the word, "="
  // makes it FAttrName, "5" starts the value and the last blank stores it. A word not followed by
  // "=" is overwritten by the next one and so dropped.
  bool afterEquals = false;
  bool newWord = false;
  String& word = FAttrWord;
  word.clear();
  const auto addUnquoted = [&] {
    if (afterEquals && !newWord) {
      attrs.Add(FAttrName, word);
      afterEquals = false;
      word.clear();
    }
  };
  while (!FEOF) {
    const char16_t c = FLastChar;
    if (c == u'"' && afterEquals) {
      FQuoted.clear();
      for (Next(); !FEOF && FLastChar != u'"'; Next())
        FQuoted += (FLastChar == u'\r' || FLastChar == u'\n') ? u' ' : FLastChar;
      attrs.Add(FAttrName, FQuoted);
      afterEquals = newWord = false;
      word.clear();
      Next();
      continue;
    }
    if (c == u'/') {
      Next();
      if (!FEOF && FLastChar == u'>') {
        // A pending value is stored first, so "b=1/>" keeps b. FLastChar stays on ">", which lets
        // the next ReadWord join it with the pushed-back "/" into "/>".
        addUnquoted();
        FPrevWord = u"/";
        return;
      }
      if (newWord) word.clear();
      newWord = false;
      word += u'/';
      continue;
    }
    if (c == u'>') {
      addUnquoted();
      Next();
      return;
    }
    if (IsDelimiter(c)) {
      addUnquoted();
      newWord = true;
    } else if (c == u'=' && !afterEquals) {
      FAttrName = word;
      afterEquals = newWord = true;
    } else if (newWord) {
      word.assign(1, c);
      newWord = false;
    } else {
      word += c;
    }
    Next();
  }
}

// The text after "<!--" up to "-->"; the character after the comment is read.
void TxmlParser::ReadComment(String& text)
{
  text.clear();
  for (Next(); !FEOF; Next()) {
    // FPos already points past the current "-", so this looks ahead without consuming anything. A
    // comment with no "-->" takes the rest of the text.
    if (FLastChar == u'-' && StringView(FText).substr(FPos, 2) == u"->") {
      FPos += 2;
      Next();
      return;
    }
    text += FLastChar;
  }
}

void TxmlParser::GetToken(TxmlToken& token)
{
  token.TokenType = xtNone;
  token.Value.clear();
  // The pointer is empty after Parse has given the table to a node; otherwise the same table is
  // reused.
  if (FCurAttrHash)
    FCurAttrHash->Clear();
  else
    FCurAttrHash = std::make_unique<TStrAttrHash>();
  while (!FEOF && token.TokenType == xtNone) {
    ReadWord(FWord);
    if (FWord == u"<") {
      ReadName(token.Value);
      // Only an encoding attribute is kept from these; the token type stays xtNone, so the loop
      // goes on to the next piece.
      if (token.Value == u"?" || token.Value == u"!") {
        ReadAttributes(*FCurAttrHash);
        if (const TAttrRec* encoding = FCurAttrHash->GetAttr(u"encoding")) FEncoding = encoding->Value;
        FCurAttrHash->Clear();
        token.Value.clear();
      } else if (token.Value == u"!--") {
        ReadComment(token.Value);
        token.TokenType = xtComment;
      } else {
        ReadAttributes(*FCurAttrHash);
        token.TokenType = xtTag;
      }
    } else if (FWord == u"</") {
      ReadName(token.Value);
      token.TokenType = xtEndTag;
      while (!FEOF && FLastChar != u'>') Next();
      Next();
    } else if (FWord == u"/>") {
      // An element such as "<a/>" thus yields two tokens, an xtTag and then this end tag, whose
      // value "/>" tells Parse to close the current element.
      token.TokenType = xtEndTag;
      token.Value = FWord;
    } else if (!IsBlankText(FWord)) {
      if (FWord == u">") Next();
      token.TokenType = xtText;
      token.Value = FWord;
    }
  }
}

void TxmlParser::Parse()
{
  FRoot.Clear();
  FEOF = false;
  FPos = 0;
  FPrevWord.clear();
  Next();
  TxmlNode* current = &FRoot;
  int depth = 0;
  TxmlToken token;
  for (GetToken(token); token.TokenType != xtNone; GetToken(token)) {
    switch (token.TokenType) {
      case xtTag: {
        // Tested before the node is added: with a limit of 256, the 256th level is accepted and
        // the 257th raises the error.
        if (depth >= kMaxXMLDepth)
          throw EXMLParseError(u"XML elements are nested deeper than " + IntToStr(kMaxXMLDepth) + u" levels");
        current = current->Add(token.Value);
        ++depth;
        if (FCurAttrHash->Count() > 0) current->SetAttr(std::move(FCurAttrHash));
        break;
      }
      case xtEndTag: {
        TxmlNode* closed = nullptr;
        int up = 0;
        if (token.Value == u"/>") {
          closed = current;
        } else {
          // Looks outward for the nearest open element with that name. For "<a><b><c></a>" the
          // search passes c and b, up ends as 2 after the correction below, and depth falls from 3
          // to 0. Only a is marked valid; b and c stay unmarked, which the writer takes into
          // account.
          for (TxmlNode* node = current; node && !closed; node = node->Parent(), ++up)
            if (SameXMLName(node->Name(), token.Value)) closed = node;
          --up;
        }
        if (closed) {
          closed->SetValid(true);
          depth -= up + 1;
          current = closed->Parent();
        }
        // Reached when no open element matches, or when the match is the root itself or a node
        // above it, which makes depth negative. Reading then goes on directly under the root, so
        // nothing is ever added outside it.
        if (!closed || !current || depth < 0) {
          current = &FRoot;
          depth = 0;
        }
        break;
      }
      case xtComment: {
        TxmlNode* comment = current->Add();
        comment->SetNodeType(xnComment);
        comment->SetStoredValue(std::move(token.Value));
        break;
      }
      case xtText:
        current->SetStoredValue(std::move(token.Value));
        break;
      case xtNone:
        break;
    }
  }
}

void TxmlParser::LoadFromBytes(std::string_view bytes)
{
  FText = AnsiToString(bytes);
  try {
    Parse();
  } catch (...) {
    // A failed parse must not leave half a tree behind.
    FRoot.Clear();
    throw;
  }
  FText.clear();
}

void TxmlParser::LoadFromStream(TStream& stream) { LoadFromBytes(stream.ReadRest()); }

void TxmlParser::LoadFromFile(const String& fileName)
{
  // Returns before Parse clears the root, so children it already has stay in place.
  if (!FileOrFolderExists(fileName)) return;
  TMemoryStream file;
  file.LoadFromFile(fileName);
  LoadFromBytes(file.Data());
}

void TxmlParser::SaveToFile(const String& fileName) { FRoot.SaveToFile(fileName, {}, kDefaultWriteXMLOptions); }

std::unique_ptr<TxmlNode> LoadXMLFile(const String& fileName)
{
  auto root = std::make_unique<TxmlNode>(u"Root");
  TxmlParser(*root).LoadFromFile(fileName);
  return root;
}

std::unique_ptr<TxmlNode> LoadXMLStream(TStream& stream)
{
  auto root = std::make_unique<TxmlNode>(u"Root");
  TxmlParser(*root).LoadFromStream(stream);
  return root;
}

// ---------------------------------------------------------------- writer

// Lines of one element each, collected into one text (CR LF after every line) or a list.
class TxmlWriter {
public:
  TxmlWriter(TWriteXMLOptions options, int indentStep, TStringList* lines)
    : FOptions(options), FIndentStep(indentStep), FLines(lines)
  {
  }

  void AddLine(StringView line)
  {
    if (FLines) {
      FLines->emplace_back(line);
    } else {
      FText += line;
      FText += u"\r\n";
    }
    ++FLineCount;
  }

  void WriteHeader(const String& encoding)
  {
    if (FOptions & wxoWriteXMLHeader) {
      String line = u"<?xml version=\"1.0\"";
      if (!encoding.empty()) line += u" encoding=\"" + encoding + u'"';
      AddLine(line + u"?>");
    }
    if (FOptions & wxoUseDefComment) AddLine(String(u"<!-- ") + kXMLBanner + u" -->");
  }

  void WriteNode(TxmlNode& node, int level)
  {
    node.Prepare();
    if (node.FValue == kXMLBanner) return;
    const bool closed = node.FValid || (FOptions & wxoCloseInvalidTags);
    const bool hasChildren = !node.FNodes.empty();
    const String indent(static_cast<std::size_t>(FIndentStep * level), u' ');
    String line = indent + u'<' + node.FName;
    if (node.FAttr) {
      for (int i = 0; i < node.FAttr->Count(); ++i) {
        const TAttrRec& rec = node.FAttr->GetItem(i);
        if (rec.Value.empty() && !(FOptions & wxoWriteEmptyAttributes)) continue;
        line += u' ' + rec.Name + u"=\"" + EscapeXML(rec.Value) + u'"';
      }
    }
    if (hasChildren)
      line += node.FAttr ? u" >" : u">";
    else if (node.FValue.empty())
      line += closed ? u" />" : u" >";
    else if (node.FNodeType == xnComment)
      line = indent + u"<!--" + node.FValue + u"-->";
    else
      line += u'>' + EscapeXML(node.FValue) + u"</" + node.FName + u'>';
    // A leaf with no name, value or written attributes comes out as "< />" and gets no line.
    const bool written = StringView(line).substr(indent.size()) != u"< />";
    if (written) {
      if (hasChildren) line += EscapeXML(node.FValue);
      // Taken before AddLine raises the count, so numbers start at 0; after a header and a banner
      // line the first element has number 2.
      node.FLineNumber = FLineCount;
      AddLine(line);
    }
    for (const auto& child : node.FNodes) WriteNode(*child, level + 1);
    if (hasChildren && written && closed) AddLine(indent + u"</" + node.FName + u'>');
  }

  // The whole document as the file holds it.
  static std::string Bytes(TxmlNode& node, const String& encoding, TWriteXMLOptions options)
  {
    TxmlWriter writer(options, 2, nullptr);
    node.FLineNumber = 0;
    writer.WriteHeader(encoding);
    // Without wxoWriteSelf the node is a mere container, like the "Root" made by LoadXMLFile, and
    // its children become the top level.
    if (options & wxoWriteSelf)
      writer.WriteNode(node, 0);
    else
      for (const auto& child : node.FNodes) writer.WriteNode(*child, 0);
    return StringToAnsi(writer.FText);
  }

private:
  TWriteXMLOptions FOptions;
  int FIndentStep;
  TStringList* FLines;
  String FText;
  int FLineCount = 0;
};

void TxmlNode::SaveToStream(TStream& stream, const String& encoding, TWriteXMLOptions options)
{
  stream.WriteBytes(TxmlWriter::Bytes(*this, encoding, options));
}

void TxmlNode::SaveToFile(const String& fileName, const String& encoding, TWriteXMLOptions options)
{
  // The text is complete before the file is touched, so an error while building it leaves the file
  // as it was.
  WriteFileAtomic(fileName, TxmlWriter::Bytes(*this, encoding, options));
}

void TxmlNode::SaveToStrings(TStringList& list, int level, TWriteXMLOptions options)
{
  TxmlWriter(options | wxoWriteEmptyAttributes, 4, &list).WriteNode(*this, level);
}

void TxmlNode::LoadFromFile(const String& fileName) { TxmlParser(*this).LoadFromFile(fileName); }

void TxmlNode::AddFile(const String& fileName, StringView attrName)
{
  const std::unique_ptr<TxmlNode> root = LoadXMLFile(fileName);
  Merge(*root, attrName);
}

}  // namespace qvx
