/*
 * Turns the fields, hyperlinks, text inputs, bookmarks and comment ranges of a DOCX tree into
 * HTML. A field is a run of separate marker nodes, so its code is gathered by a walk over the
 * whole tree and cached in the begin nodes. While HTML is written, a begin pushes an entry on the
 * document's OpenFields and an end pops it; instruction nodes in between look at the top entry.
 * Nodes must therefore be written in document order. Comment ranges likewise pass their text on
 * through the document's CurrentComment.
 */
#include "import/htDOCXFields.h"

#include <vector>

#include "Common/xDateFormat.h"
#include "Common/xDateTime.h"
#include "Common/xFormatSettings.h"
#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "html/base/htFastString.h"
#include "html/dom/htSerialize.h"
#include "import/htDOCXDocument.h"
#include "import/htDOCXParagraph.h"

namespace html {

namespace {

String Trimmed(StringView Text)
{
  return String(qvx::Trim(Text));
}

// The first word of a field code is its kind: "PAGEREF" is no "PAGE".
bool IsFieldKind(StringView Instruction, StringView Kind)
{
  if (!Instruction.starts_with(Kind)) return false;
  // The kind must end the code or be followed by a blank, a control character or a backslash:
  // "PAGE \* roman" and "PAGE\* roman" match PAGE, "PAGEREF x" fails on the R. Leading blanks must
  // already be trimmed.
  return Instruction.size() == Kind.size() || Instruction[Kind.size()] <= u' ' || Instruction[Kind.size()] == u'\\';
}

struct TFieldCode {
  TDOCXFieldNode* Field;
  String Text;
  bool HasResult = false;
};

// Every field of the tree in document order: the instruction texts between
// a begin and its "separate" (or end) join that begin's code, and text after
// the separate (a nested field's result too) makes a stored result. One walk
// for the whole tree, so nested and many fields cost one visit per node.
void CollectInstructions(THtXMLNode& Root, std::vector<TFieldCode>& Codes)
{
  // Code is an index into Codes, not a pointer, because Codes grows while fields are still open.
  struct TOpen {
    std::size_t Code;
    bool Collecting;
  };
  std::vector<TOpen> open;
  // Each entry is a node and the index of its next child to visit; the explicit stack keeps deep
  // trees off the call stack.
  std::vector<std::pair<THtXMLNode*, int>> stack{{&Root, 0}};
  while (!stack.empty()) {
    // These references point into the stack and are dead once the emplace_back below reallocates
    // it, so the child index is advanced before that.
    auto& [node, next] = stack.back();
    if (next >= node->GetCount()) {
      stack.pop_back();
      continue;
    }
    THtXMLNode* child = node->GetNode(next++);
    if (auto* field = dynamic_cast<TDOCXFieldNode*>(child)) {
      const String type = field->FieldType();
      if (type == u"begin") {
        open.push_back({Codes.size(), true});
        Codes.push_back({field, String()});
      } else if (type == u"separate" && !open.empty()) {
        open.back().Collecting = false;
      } else if (type == u"end" && !open.empty()) {
        // A nested result counts for the outer field only when that one is past its separate. With
        // begin, separate, begin, separate, "5", end, end, the text marks the inner field and the
        // inner end marks the outer. A field nested in the outer's code passes nothing on.
        const bool result = Codes[open.back().Code].HasResult;
        open.pop_back();
        if (result && !open.empty() && !open.back().Collecting) Codes[open.back().Code].HasResult = true;
      }
    } else if (dynamic_cast<TDOCXInstrNode*>(child) && !open.empty() && open.back().Collecting) {
      Codes[open.back().Code].Text += child->Value();
    } else if (dynamic_cast<TDOCXTNode*>(child) && !open.empty() && !open.back().Collecting) {
      Codes[open.back().Code].HasResult = true;
    }
    if (child->GetCount() > 0) stack.emplace_back(child, 0);
  }
}

}  // namespace

// ---- TDOCXFieldNode ----

const String& TDOCXFieldNode::Instruction()
{
  // The first call on any field fills every begin node of the tree, so later calls cost nothing,
  // but changes made to the tree afterwards are not seen.
  if (!FCollected) {
    std::vector<TFieldCode> codes;
    CollectInstructions(*static_cast<THtXMLNode*>(Root()), codes);
    for (TFieldCode& code : codes) {
      code.Field->FInstruction = Trimmed(code.Text);
      code.Field->FHasResult = code.HasResult;
      code.Field->FCollected = true;
    }
    // The walk records begin nodes only; without this line a separate or end node would repeat it
    // on each call.
    FCollected = true;
  }
  return FInstruction;
}

// Needs FInstruction filled and starting with HYPERLINK. For HYPERLINK "a.htm" \o "Tip" the
// closing quote is at 6 in the rest, so the address is the 5 characters a.htm and the title is
// Tip. Without a closing quote, all after the opening one is the address and no switch is read.
void TDOCXFieldNode::WriteHyperlink(TFastString& Out) const
{
  // std::size counts the literal's terminating null, hence the - 1.
  String rest = Trimmed(StringView(FInstruction).substr(std::size(u"HYPERLINK") - 1));
  String address = rest, title;
  if (rest.starts_with(u'"')) {
    const auto close = rest.find(u'"', 1);
    address = rest.substr(1, close == String::npos ? String::npos : close - 1);
    const String switches = close == String::npos ? String() : Trimmed(StringView(rest).substr(close + 1));
    if (switches.starts_with(u"\\o")) {
      // The tooltip is the switch's argument, not its quoting.
      for (const char16_t c : StringView(switches).substr(2))
        if (c != u'"') title += c;
      title = Trimmed(title);
    }
  }
  Out.Add(u"<a href=\"")
      .Add(EscapeXMLChars(address))
      .Add(u"\" title=\"")
      .Add(EscapeXMLChars(title))
      .Add(u"\">");
}

void TDOCXFieldNode::AsHTML(TFastString& Out)
{
  TDOCXNode::AsHTML(Out);
  TDOCXDocument* document = Document();
  if (!document) return;
  const String type = FieldType();
  if (type == u"begin") {
    // Must come before FHasResult and WriteHyperlink are used, as it fills the members both read.
    const String& instruction = Instruction();
    const bool link = IsFieldKind(instruction, u"HYPERLINK");
    // Fields that are no links are pushed too, so that each end pops its own begin and closes an
    // anchor only if that begin opened one.
    document->OpenFields.push_back({instruction, link, FHasResult});
    if (link) WriteHyperlink(Out);
  } else if (type == u"end" && !document->OpenFields.empty()) {
    if (document->OpenFields.back().Link) Out.Add(u"</a>");
    document->OpenFields.pop_back();
  }
}

// ---- TDOCXInstrNode ----

void TDOCXInstrNode::AsHTML(TFastString& Out)
{
  // Other kinds write nothing, which keeps raw field codes out of the page.
  const String instruction = Trimmed(Value());
  if (IsFieldKind(instruction, u"PAGE")) Out.Add(u"<span class=\"pagenum\"/>");
  else if (IsFieldKind(instruction, u"NUMPAGES")) Out.Add(u"<span class=\"pagecount\"/>");
  // A stored date is what the author wrote: it shows as the field's result.
  else if (IsFieldKind(instruction, u"DATE") && !InFieldWithResult())
    Out.Add(EncodeHTMLEntities(qvx::FormatDateTime(qvx::FormatSettings().ShortDateFormat, qvx::Now())));
}

// Asks the innermost open field, whose entry its begin pushed when it was written. With no
// document or no open field the answer is false, and the current date is written.
bool TDOCXInstrNode::InFieldWithResult()
{
  TDOCXDocument* document = Document();
  return document && !document->OpenFields.empty() && document->OpenFields.back().HasResult;
}

// ---- links, inputs, bookmarks, comments ----

void TDOCXHyperlinkNode::AsHTML(TFastString& Out)
{
  const String anchor = GetAttribute(u"w:anchor");
  if (anchor.empty()) {
    TDOCXNode::AsHTML(Out);
    return;
  }
  // The anchor is escaped the same way as the id in BookmarkAnchor, so the two match.
  Out.Add(u"<a href=\"#").Add(EscapeXMLChars(anchor)).Add(u"\">");
  TDOCXNode::AsHTML(Out);
  Out.Add(u"</a>");
}

void TDOCXTextInputNode::AsHTML(TFastString& Out)
{
  if (const THtXMLNode* value = NodebyName(u"w:default")) Out.Add(EncodeHTMLEntities(value->GetAttribute(u"w:val")));
}

String BookmarkAnchor(StringView Name)
{
  const String name = EscapeXMLChars(Name);
  return u"<a class=\"bookmark\" id=\"" + name + u"\" _toc_id=\"" + name + u"\"></a>";
}

void TDOCXBookmarkNode::AsHTML(TFastString& Out)
{
  const THtXMLNode* parent = Parent();
  // An HTML table row may hold only cells, so a bookmark directly in a row gets no anchor.
  if (!parent || parent->Tag() != u"w:tr") Out.Add(BookmarkAnchor(GetAttribute(u"w:name")));
  TDOCXNode::AsHTML(Out);
}

// Collects text up to the bookmarkEnd with the same w:id, so ends of other bookmarks inside do not
// stop it; without a match it runs to the last node. Only "w:t" and "w:br" add text, so a
// paragraph end leaves no line break.
String TDOCXBookmarkNode::Text() const
{
  const String id = GetAttribute(u"w:id");
  TFastString text(64);
  for (const THtNode* node = NextNode(); node; node = node->NextNode()) {
    const auto* element = static_cast<const THtXMLNode*>(node);
    const String& tag = element->Tag();
    if (tag == u"w:bookmarkEnd" && element->GetAttribute(u"w:id") == id) break;
    if (tag == u"w:t")
      text.Add(element->Value());
    else if (tag == u"w:br")
      text.Add(u"\r\n");
  }
  return text.AsString();
}

String TDOCXCommentNode::Text()
{
  TDOCXDocument* document = Document();
  return document ? document->CommentText(GetAttribute(u"w:id")) : String();
}

// Writes no HTML: the start sets the comment text for the nodes written after it, the end clears
// it.
void TDOCXCommentNode::AsHTML(TFastString&)
{
  TDOCXDocument* document = Document();
  if (!document) return;
  if (Tag() == u"w:commentRangeStart") document->CurrentComment = Text();
  else document->CurrentComment.clear();
}

void RegisterDOCXFieldClasses(TElementClasses& Table)
{
  // CollectInstructions finds fields and codes by class, so it depends on these two tags being
  // created as these types.
  Table.RegisterElementClass(u"w:fldChar", &CreateNodeOf<TDOCXFieldNode>);
  Table.RegisterElementClass(u"w:instrText", &CreateNodeOf<TDOCXInstrNode>);
  Table.RegisterElementClass(u"w:hyperlink", &CreateNodeOf<TDOCXHyperlinkNode>);
  Table.RegisterElementClass(u"w:textInput", &CreateNodeOf<TDOCXTextInputNode>);
  Table.RegisterElementClass(u"w:bookmarkStart", &CreateNodeOf<TDOCXBookmarkNode>);
  // Start and end share a class, which tells them apart by tag.
  Table.RegisterElementClass(u"w:commentRangeStart", &CreateNodeOf<TDOCXCommentNode>);
  Table.RegisterElementClass(u"w:commentRangeEnd", &CreateNodeOf<TDOCXCommentNode>);
}

}  // namespace html
