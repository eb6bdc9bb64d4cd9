/*
 * Reads a document's footnote and endnote parts and hands their notes to the code that writes the
 * text. Load keeps the parsed trees in FParts and indexes them in FNotes, whose plain pointers
 * lead into those trees, so a note taken is good only while this object lives. Take removes a note
 * from the index; NextEndnoteMark and AddEndnote then number an endnote and record its place, from
 * which its anchor is formed.
 */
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

std::size_t KindIndex(TDOCXNoteKind Kind)
{
  return Kind == TDOCXNoteKind::Footnote ? 0 : 1;
}

StringView NoteTag(TDOCXNoteKind Kind)
{
  return Kind == TDOCXNoteKind::Footnote ? u"w:footnote" : u"w:endnote";
}

// An endnote number in a "w:numFmt" format; lower-case roman, Word's
// default, when the document names none.
String FormatNoteNumber(StringView Format, std::int32_t Number)
{
  // A format outside the four named here is written in decimal.
  const TListStyleType style = Format.empty() || Format == u"lowerRoman" ? lstLowerRoman
                               : Format == u"upperRoman"                 ? lstUpperRoman
                               : Format == u"lowerLetter"                ? lstLowerAlpha
                               : Format == u"upperLetter"                ? lstUpperAlpha
                                                                         : lstDecimal;
  return TStyledHTMLNode::FormatCounter(style, Number);
}

}  // namespace

// ---- the notes ----

String TDOCXNotes::PartName(const TOORelations& Relations, TDOCXNoteKind Kind)
{
  const StringView type = Kind == TDOCXNoteKind::Footnote ? u"/footnotes" : u"/endnotes";
  for (int i = 0; i < Relations.GetCount(); ++i) {
    const THtXMLNode* relation = Relations.GetNode(i);
    // Only the end of the type is compared, so the namespace before it may vary; the first match
    // wins.
    if (relation->Tag() == u"Relationship" && relation->GetAttribute(u"Type").ends_with(type))
      return Relations.RelativetoAbsolute(relation->GetAttribute(u"Target"));
  }
  return {};
}

String TDOCXNotes::EndnoteAnchor(std::size_t Index)
{
  // Index counts from 0 and the anchor from 1: index 0 gives "endnote1".
  return u"endnote" + qvx::IntToStr(static_cast<long long>(Index) + 1);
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
      // When this throws, FParts keeps its old value and the loop goes on with the other kind.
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
  // With no format in either place the string stays empty, which FormatNoteNumber takes as
  // lower-case roman.
  if (!format && Document.Settings) format = Document.Settings->NodebyName(u"w:endnotePr/w:numFmt");
  FEndnoteFormat = format ? format->GetAttribute(u"w:val") : String();
}

TDOCXNode* TDOCXNotes::Take(TDOCXNoteKind Kind, StringView Id)
{
  auto& notes = FNotes[KindIndex(Kind)];
  const auto found = notes.find(String(Id));
  if (found == notes.end()) return nullptr;
  TDOCXNode* note = found->second;
  // Erasing drops just the index entry; the node still belongs to its tree in FParts.
  notes.erase(found);
  return note;
}

String TDOCXNotes::NextEndnoteMark()
{
  // FNumbered starts at 0 and grows first, so the first mark is number 1, "i" by default.
  return FormatNoteNumber(FEndnoteFormat, ++FNumbered);
}

String TDOCXNotes::AddEndnote(TDOCXNode& Note, const String& Mark)
{
  FEndnotes.push_back({&Note, Mark});
  return EndnoteAnchor(FEndnotes.size() - 1);
}

void TDOCXNotes::ForgetEndnotes(std::size_t Count)
{
  // The test keeps resize from growing the list with entries whose Note is null.
  if (Count < FEndnotes.size()) FEndnotes.resize(Count);
}


}  // namespace html
