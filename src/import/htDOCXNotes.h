#pragma once
// DOCX footnotes and endnotes: the two notes parts, named by the document's
// relationships, read as node trees; a footnote is written where it is
// referenced, as a footnote float (the pane shows a numbered mark titled with
// the note, paged output puts it at the page's foot); an endnote reference is
// a raised mark linking to its note, and the endnotes follow the body in the
// order they were referenced.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "import/htDOCXNode.h"

namespace html {

class TDOCXDocument;
class TOORelations;

enum class TDOCXNoteKind : std::uint8_t { Footnote, Endnote };

// The notes of a document and what has been written of them.
class TDOCXNotes {
public:
  // The package path of the kind's part through the relationships; empty
  // when they name none.
  static String PartName(const TOORelations& Relations, TDOCXNoteKind Kind);
  // Separators and continuation notices are the page's furniture, no notes.
  static bool IsSeparator(StringView Type);

  // Parses the parts the document's relationships name and indexes their
  // notes by id (the first of an id wins).
  void Load(TDOCXDocument& Document);
  // The note of that id the first time it is asked for; null afterwards and
  // when there is none, so each note is written once however often the text
  // names it.
  TDOCXNode* Take(TDOCXNoteKind Kind, StringView Id);
  // Records an endnote in reference order; answers its anchor.
  String AddEndnote(TDOCXNode& Note, const String& Mark);
  // The next numbered endnote's mark in the document's endnote number format.
  String NextEndnoteMark();
  std::size_t EndnoteCount() const { return FEndnotes.size(); }
  // Forgets the endnotes recorded after the first Count: the text holding
  // their references was taken back.
  void ForgetEndnotes(std::size_t Count);
  struct TEndnote {
    TDOCXNode* Note = nullptr;
    String Mark;
  };
  // The endnotes in reference order.
  const std::vector<TEndnote>& Endnotes() const { return FEndnotes; }
  // The anchor of the endnote at Index of that order.
  static String EndnoteAnchor(std::size_t Index);

  // The mark of the endnote being written, for its own "w:endnoteRef".
  String CurrentMark;
  // The rule that shows a custom mark has been added to the style text.
  bool CustomMarkRule = false;

private:
  std::unique_ptr<TDOCXNode> FParts[2];
  std::unordered_map<String, TDOCXNode*> FNotes[2];
  std::vector<TEndnote> FEndnotes;
  String FEndnoteFormat;  // "w:numFmt" of the endnote properties
  std::int32_t FNumbered = 0;
};

}  // namespace html
