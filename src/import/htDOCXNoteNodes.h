#pragma once
// The DOCX note references and marks: a footnote written at its reference
// as a footnote float, an endnote reference as a raised mark linking to its
// note (the endnotes follow the body), and the note's own mark.
#include "import/htDOCXNode.h"
#include "import/htDOCXNotes.h"

namespace html {

class TElementClasses;

// "w:footnoteReference" and "w:endnoteReference".
class TDOCXNoteReferenceNode : public TDOCXNode {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TDOCXNoteReferenceNode>; }
  void AsHTML(TFastString& Out) override;

  TDOCXNoteKind Kind() const;
  // "w:customMarkFollows" is on: the run's text after the reference is the mark.
  bool CustomMark() const;

private:
  // The text of the "w:t" siblings right after the reference, each marked
  // as written by the reference.
  String TakeFollowingText();
};

// "w:footnoteRef" and "w:endnoteRef", the note's own mark inside its text: an
// endnote's mark; a footnote's is drawn by its float.
class TDOCXNoteMarkNode : public TDOCXNode {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TDOCXNoteMarkNode>; }
  void AsHTML(TFastString& Out) override;
};

void RegisterDOCXNoteClasses(TElementClasses& Table);

}  // namespace html
