#include "import/htDOCXNotes.h"

#include <utility>

#include "Common/xException.h"
#include "Common/xUnicode.h"
#include "Common/xWorkBudget.h"
#include "html/base/htFastString.h"
#include "html/css/htStyledNode.h"
#include "html/dom/htSerialize.h"
#include "import/base/htOODocument.h"
#include "import/htDOCXDocument.h"
#include "import/htDOCXParagraph.h"

namespace html {

namespace {

// Shows a custom mark instead of the footnote's number, which it does not take.
constexpr StringView kCustomMarkRule =
    u".custommark:before{content:attr(data-mark);counter-increment:none}.custommark:after{content:attr(data-mark)}";

std::size_t KindIndex(TDOCXNoteKind Kind)
{
  return Kind == TDOCXNoteKind::Footnote ? 0 : 1;
}

StringView NoteTag(TDOCXNoteKind Kind)
{
  return Kind == TDOCXNoteKind::Footnote ? u"w:footnote" : u"w:endnote";
}

String EndnoteAnchor(std::size_t Index)
{
  return u"endnote" + qvx::IntToStr(static_cast<long long>(Index) + 1);
}

// An endnote number in a "w:numFmt" format; lower-case roman, Word's
// default, when the document names none.
String FormatNoteNumber(StringView Format, std::int32_t Number)
{
  const TListStyleType style = Format.empty() || Format == u"lowerRoman" ? lstLowerRoman
                               : Format == u"upperRoman"                 ? lstUpperRoman
                               : Format == u"lowerLetter"                ? lstLowerAlpha
                               : Format == u"upperLetter"                ? lstUpperAlpha
                                                                         : lstDecimal;
  return TStyledHTMLNode::FormatCounter(style, Number);
}

// The run holding Node is raised by its own or its style's properties, so a
// mark in it needs no raising of its own.
bool InRaisedRun(const THtXMLNode& Node)
{
  auto* run = dynamic_cast<TDOCXRNode*>(Node.Parent());
  if (!run) return false;
  if (run->Style.GetValue(u"vertical-align") == u"super") return true;
  const THtXMLNode* style = run->StyleNode();
  const THtXMLNode* align = style ? style->NodebyName(u"w:rPr/w:vertAlign") : nullptr;
  return align && align->GetAttribute(u"w:val") == u"superscript";
}

void WriteRaised(const THtXMLNode& Node, StringView HTML, TFastString& Out)
{
  const bool raise = !InRaisedRun(Node);
  if (raise) Out.Add(u"<sup>");
  Out.Add(HTML);
  if (raise) Out.Add(u"</sup>");
}

}  // namespace

// ---- the notes ----

String TDOCXNotes::PartName(const TOORelations& Relations, TDOCXNoteKind Kind)
{
  const StringView type = Kind == TDOCXNoteKind::Footnote ? u"/footnotes" : u"/endnotes";
  for (int i = 0; i < Relations.GetCount(); ++i) {
    const THtXMLNode* relation = Relations.GetNode(i);
    if (relation->Tag() == u"Relationship" && relation->GetAttribute(u"Type").ends_with(type))
      return Relations.RelativetoAbsolute(relation->GetAttribute(u"Target"));
  }
  return {};
}

bool TDOCXNotes::IsSeparator(StringView Type)
{
  return Type == u"separator" || Type == u"continuationSeparator" || Type == u"continuationNotice";
}

void TDOCXNotes::Load(TDOCXDocument& Document)
{
  for (const TDOCXNoteKind kind : {TDOCXNoteKind::Footnote, TDOCXNoteKind::Endnote}) {
    const std::size_t k = KindIndex(kind);
    const String name = Document.Relations ? PartName(*Document.Relations, kind) : String();
    if (name.empty() || !Document.Package || !Document.Package->HasEntry(name)) continue;
    // Notes that do not parse, or not within the work budget, are left out;
    // the body stays readable.
    try {
      FParts[k] = Document.ParsePart<TDOCXNode>(name, &Document);
    } catch (const qvx::EWorkBudgetExceeded&) {
      qvx::MarkWorkShortened();
      continue;
    } catch (const qvx::Exception&) {
      continue;
    }
    for (int i = 0; i < FParts[k]->GetCount(); ++i) {
      auto* note = dynamic_cast<TDOCXNode*>(FParts[k]->GetNode(i));
      if (note && note->Tag() == NoteTag(kind) && !IsSeparator(note->GetAttribute(u"w:type")))
        FNotes[k].try_emplace(note->GetAttribute(u"w:id"), note);
    }
  }
  // A section's endnote properties come before the document's.
  const THtXMLNode* format =
      Document.Sections.empty() ? nullptr : Document.Sections.back()->NodebyName(u"w:endnotePr/w:numFmt");
  if (!format && Document.Settings) format = Document.Settings->NodebyName(u"w:endnotePr/w:numFmt");
  FEndnoteFormat = format ? format->GetAttribute(u"w:val") : String();
}

TDOCXNode* TDOCXNotes::Take(TDOCXNoteKind Kind, StringView Id)
{
  auto& notes = FNotes[KindIndex(Kind)];
  const auto found = notes.find(String(Id));
  if (found == notes.end()) return nullptr;
  TDOCXNode* note = found->second;
  notes.erase(found);
  return note;
}

String TDOCXNotes::NextEndnoteMark()
{
  return FormatNoteNumber(FEndnoteFormat, ++FNumbered);
}

String TDOCXNotes::AddEndnote(TDOCXNode& Note, const String& Mark)
{
  FEndnotes.push_back({&Note, Mark});
  return EndnoteAnchor(FEndnotes.size() - 1);
}

void TDOCXNotes::ForgetEndnotes(std::size_t Count)
{
  if (Count < FEndnotes.size()) FEndnotes.resize(Count);
}

void TDOCXNotes::WriteEndnotes(TDOCXDocument& Document, TFastString& Out)
{
  if (FEndnotes.empty()) return;
  Out.Add(u"<div class=\"endnotes\">");
  for (std::size_t i = 0; i < FEndnotes.size(); ++i) {
    CurrentMark = FEndnotes[i].Mark;
    const bool written = WriteWithinBudget(Out, [&] {
      Out.Add(u"<div id=\"").Add(EndnoteAnchor(i)).Add(u"\">");
      Document.WriteStory(*FEndnotes[i].Note, Out);
      Out.Add(u"</div>");
    });
    if (!written) break;
  }
  CurrentMark.clear();
  Out.Add(u"</div>");
}

// ---- the document's stories, beside the notes that are its only ones ----

void TDOCXDocument::CloseListsAndFields(TFastString& Out)
{
  while (!ListStackEmpty()) CloseList(Out);
  CloseOpenFields(Out);
}

void TDOCXDocument::WriteStory(TDOCXNode& Story, TFastString& Out)
{
  // The story's lists and fields are its own: those of the text around it
  // stay open across it.
  std::vector<TDOCXListStackItem> lists;
  std::vector<TDOCXOpenField> fields;
  FListStack.swap(lists);
  OpenFields.swap(fields);
  struct TRestore {
    TDOCXDocument& Document;
    std::vector<TDOCXListStackItem>& Lists;
    std::vector<TDOCXOpenField>& Fields;
    ~TRestore()
    {
      Document.FListStack.swap(Lists);
      Document.OpenFields.swap(Fields);
    }
  } restore{*this, lists, fields};
  Story.AsHTML(Out);
  CloseListsAndFields(Out);
}

// ---- references and marks ----

TDOCXNoteKind TDOCXNoteReferenceNode::Kind() const
{
  return Tag() == u"w:endnoteReference" ? TDOCXNoteKind::Endnote : TDOCXNoteKind::Footnote;
}

bool TDOCXNoteReferenceNode::CustomMark() const
{
  if (!HasAttribute(u"w:customMarkFollows")) return false;
  const String value = GetAttribute(u"w:customMarkFollows");
  return value != u"0" && value != u"false" && value != u"off";
}

String TDOCXNoteReferenceNode::TakeFollowingText()
{
  String text;
  const THtXMLNode* run = Parent();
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
      if (!document->Notes.CustomMarkRule) document->AppendStyleText(kCustomMarkRule);
      document->Notes.CustomMarkRule = true;
      Out.Add(u" class=\"custommark\" data-mark=\"").Add(EscapeXMLChars(customMark)).Add(u"\"");
    }
    Out.Add(u" style=\"float:footnote\">");
    document->WriteStory(*note, Out);
    Out.Add(u"</span>");
    return;
  }
  const String mark = customMark.empty() ? document->Notes.NextEndnoteMark() : customMark;
  const String anchor = document->Notes.AddEndnote(*note, mark);
  WriteRaised(*this, u"<a href=\"#" + anchor + u"\">" + EncodeHTMLEntities(mark) + u"</a>", Out);
}

void TDOCXNoteMarkNode::AsHTML(TFastString& Out)
{
  TDOCXDocument* document = Document();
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
