#pragma once
// DOCX fields and marks inside the running text: field characters and their
// instructions (hyperlinks, page numbers, dates), text inputs, bookmark
// links and bookmarks, and comment ranges.
#include "import/htDOCXNode.h"

namespace html {

// "w:fldChar": "begin" opens a field, "end" closes the innermost open one.
// Fields nest; the instruction of each is collected once per tree from the
// "w:instrText" nodes between its begin and its "separate".
class TDOCXFieldNode : public TDOCXNode {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TDOCXFieldNode>; }
  void AsHTML(TFastString& Out) override;

  String FieldType() const { return GetAttribute(u"w:fldCharType"); }
  // The trimmed field code of a "begin"; empty for the other kinds.
  const String& Instruction();

private:
  void WriteHyperlink(TFastString& Out) const;

  String FInstruction;
  bool FCollected = false;
  bool FHasResult = false;  // a "begin" with text between its separate and its end
};

// "w:instrText": PAGE and NUMPAGES write their values; DATE writes today's
// date only when its field stores no result.
class TDOCXInstrNode : public TDOCXNode {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TDOCXInstrNode>; }
  void AsHTML(TFastString& Out) override;

private:
  bool InFieldWithResult();
};

// "w:hyperlink": a link to the bookmark of "w:anchor"; other links write
// their children only.
class TDOCXHyperlinkNode : public TDOCXNode {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TDOCXHyperlinkNode>; }
  void AsHTML(TFastString& Out) override;
};

// "w:textInput": its default text.
class TDOCXTextInputNode : public TDOCXNode {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TDOCXTextInputNode>; }
  void AsHTML(TFastString& Out) override;
};

// "w:bookmarkStart": an empty anchor named by "w:name" (a row's bookmark is
// written by the cell after it).
class TDOCXBookmarkNode : public TDOCXNode {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TDOCXBookmarkNode>; }
  void AsHTML(TFastString& Out) override;
  // The text up to the "w:bookmarkEnd" of the same "w:id" (else the tree's
  // end), in document order: "w:t" texts, CR LF for "w:br".
  String Text() const;
};

// "w:commentRangeStart" and "w:commentRangeEnd": set and clear the comment
// the runs between them show as their title.
class TDOCXCommentNode : public TDOCXNode {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TDOCXCommentNode>; }
  void AsHTML(TFastString& Out) override;
  // The text of the comment of this node's "w:id"; empty when none.
  String Text();
};

// The anchor of a bookmark: `<a class="bookmark" id=… _toc_id=…></a>`.
String BookmarkAnchor(StringView Name);

void RegisterDOCXFieldClasses(TElementClasses& Table);

}  // namespace html
