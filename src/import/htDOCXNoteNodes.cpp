/*
 * Writes note references and the marks inside notes. A reference takes its note from the
 * document's Notes: a footnote's story goes into a float at the spot, while an endnote is handed
 * over with its mark and only a link to it is written here. CurrentMark in the same Notes object
 * is what an endnote's own mark node shows later. A custom mark is text following the reference,
 * which the reference consumes so that it can stand in place of the number.
 */
#include "import/htDOCXNoteNodes.h"

#include "html/base/htFastString.h"
#include "html/dom/htSerialize.h"
#include "import/htDOCXDocument.h"
#include "import/htDOCXParagraph.h"

namespace html {

namespace {

// Shows a custom mark instead of the footnote's number, which it does not take.
constexpr StringView kCustomMarkRule =
    u".custommark:before{content:attr(data-mark);counter-increment:none}.custommark:after{content:attr(data-mark)}";

// The run holding Node is raised by its own or its style's properties, so a
// mark in it needs no raising of its own.
bool InRaisedRun(const THtXMLNode& Node)
{
  auto* run = dynamic_cast<TDOCXRNode*>(Node.Parent());
  // A mark whose parent is not a run has no run properties to look at, so it gets its own sup
  // element.
  if (!run) return false;
  // The run's own Style is checked first; the named style is looked up only if that does not raise
  // the text.
  if (run->Style.GetValue(u"vertical-align") == u"super") return true;
  const THtXMLNode* style = run->StyleNode();
  const THtXMLNode* align = style ? style->NodebyName(u"w:rPr/w:vertAlign") : nullptr;
  return align && align->GetAttribute(u"w:val") == u"superscript";
}

void WriteRaised(const THtXMLNode& Node, StringView HTML, TFastString& Out)
{
  // Adding sup inside a run that is already superscript would raise and shrink the mark twice.
  const bool raise = !InRaisedRun(Node);
  if (raise) Out.Add(u"<sup>");
  Out.Add(HTML);
  if (raise) Out.Add(u"</sup>");
}

}  // namespace

// ---- references and marks ----

TDOCXNoteKind TDOCXNoteReferenceNode::Kind() const
{
  return Tag() == u"w:endnoteReference" ? TDOCXNoteKind::Endnote : TDOCXNoteKind::Footnote;
}

bool TDOCXNoteReferenceNode::CustomMark() const
{
  // A missing attribute means off; a present one is on unless it holds one of the off values.
  if (!HasAttribute(u"w:customMarkFollows")) return false;
  const String value = GetAttribute(u"w:customMarkFollows");
  return value != u"0" && value != u"false" && value != u"off";
}

String TDOCXNoteReferenceNode::TakeFollowingText()
{
  String text;
  const THtXMLNode* run = Parent();
  // Only the unbroken row of w:t nodes after the reference counts; the first other node ends the
  // mark.
  for (int i = NodeIndex() + 1; run && i < run->GetCount(); ++i) {
    auto* node = dynamic_cast<TDOCXTNode*>(run->GetNode(i));
    if (!node || node->Tag() != u"w:t") break;
    node->WrittenAsMark = true;
    text += node->Value();
  }
  return text;
}

void TDOCXNoteReferenceNode::AsHTML(TFastString& Out)
{
  TDOCXDocument* document = Document();
  // The text is taken before the note is looked up. It is then already flagged as written, so the
  // path without a note has to write it itself or it would be lost.
  const String customMark = CustomMark() ? TakeFollowingText() : String();
  // A reference inside a note would write a note into a note (or into itself).
  TDOCXNode* note = document && !HasAncestor(u"w:footnote") && !HasAncestor(u"w:endnote")
                        ? document->Notes.Take(Kind(), GetAttribute(u"w:id"))
                        : nullptr;
  if (!note) {
    Out.Add(EncodeHTMLEntities(customMark));
    return;
  }
  if (Kind() == TDOCXNoteKind::Footnote) {
    Out.Add(u"<span");
    if (!customMark.empty()) {
      // The flag lives with the document's notes, so the rule is added once however many custom
      // marks follow.
      if (!document->Notes.CustomMarkRule) document->AppendStyleText(kCustomMarkRule);
      document->Notes.CustomMarkRule = true;
      Out.Add(u" class=\"custommark\" data-mark=\"").Add(EscapeXMLChars(customMark)).Add(u"\"");
    }
    Out.Add(u" style=\"float:footnote\">");
    document->WriteStory(*note, Out);
    Out.Add(u"</span>");
    return;
  }
  // A custom mark does not call NextEndnoteMark, so it uses up no number in the automatic
  // sequence.
  const String mark = customMark.empty() ? document->Notes.NextEndnoteMark() : customMark;
  const String anchor = document->Notes.AddEndnote(*note, mark);
  WriteRaised(*this, u"<a href=\"#" + anchor + u"\">" + EncodeHTMLEntities(mark) + u"</a>", Out);
}

void TDOCXNoteMarkNode::AsHTML(TFastString& Out)
{
  TDOCXDocument* document = Document();
  // Nothing is written for a footnote's mark, nor for an endnote's while no current mark is set.
  if (Tag() != u"w:endnoteRef" || !document || document->Notes.CurrentMark.empty()) return;
  WriteRaised(*this, EncodeHTMLEntities(document->Notes.CurrentMark), Out);
}

void RegisterDOCXNoteClasses(TElementClasses& Table)
{
  Table.RegisterElementClass(u"w:footnoteReference", &CreateNodeOf<TDOCXNoteReferenceNode>);
  Table.RegisterElementClass(u"w:endnoteReference", &CreateNodeOf<TDOCXNoteReferenceNode>);
  Table.RegisterElementClass(u"w:footnoteRef", &CreateNodeOf<TDOCXNoteMarkNode>);
  Table.RegisterElementClass(u"w:endnoteRef", &CreateNodeOf<TDOCXNoteMarkNode>);
}

}  // namespace html
