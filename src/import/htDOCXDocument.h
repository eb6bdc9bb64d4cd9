#pragma once
// The DOCX importer: the package's parts loaded as XML trees, a CSS header
// (fixed rules, the page rule, the paragraph defaults and one class per
// style), then the document tree writing itself as HTML, its endnotes after
// it. Text mode reads the document, its notes and its comments with the
// streaming reader instead.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "Common/xWorkBudget.h"
#include "html/base/htFastString.h"
#include "html/css/htCSSStyleSet.h"
#include "import/base/htOODocument.h"
#include "import/htDOCXNode.h"
#include "import/htDOCXNotes.h"
#include "import/htDOCXNumbering.h"

namespace html {

// A field whose "begin" has been written and whose "end" has not.
struct TDOCXOpenField {
  String Instruction;
  bool Link = false;  // a HYPERLINK: its end closes an "a" element
  bool HasResult = false;  // text between its separate and its end
};

// An HTML list currently open.
struct TDOCXListStackItem {
  TDOCXNumbering* Numbering = nullptr;
  std::int32_t Level = 0;
};

class TDOCXDocument : public TOODocument {
public:
  static constexpr char16_t kClassName[] = u"TDOCXDocument";
  static constexpr bool SupportsTextMode() { return true; }
  String ClassName() const override { return kClassName; }

  TDOCXDocument();
  ~TDOCXDocument() override;

  bool OpenContainer() override;
  int GetPartCount() override { return 0; }
  bool IsPaged() override { return false; }
  // The package entry of that path; empty when there is none.
  TBytes GetImage(StringView Name) override;
  String GetStyle() override { return StyleText.AsString(); }
  // In text mode the extracted text itself.
  String GetText(const THtTextCallback& OnText) override;

  // The fixed rules, the page rule, the ".docpara" defaults, the style
  // classes, the table cell margins, the background and the base rules.
  virtual void WriteStyleHeader();

  // Text and CR LF. Inline: the numbering file appends its marker rules
  // without calling into the document file.
  void AppendStyleText(StringView Text) { StyleText.Add(Text).Add(u"\r\n"); }
  // The list class of a marker rule's content: the class of the first list
  // with that content, else NewClass, whose rule is then written.
  const String& MarkerClass(const String& Content, const String& NewClass);
  // The child of the styles root with that "w:styleId"; null when none.
  const THtXMLNode* FindStyle(StringView StyleId);
  // The class written for a style: the class of an equal earlier style when
  // the indexer made it an alias.
  String StyleClass(StringView StyleId) const;
  void PushListStack(TDOCXNumbering* Numbering, std::int32_t Level);
  // Raises EListError "Pop from empty DOCX list stack" when empty.
  TDOCXListStackItem PopListStack();
  bool ListStackEmpty() const { return FListStack.empty(); }
  const TDOCXListStackItem& InnermostList() const { return FListStack.back(); }
  // Pops the innermost list and writes its end tag.
  void CloseList(TFastString& Out);
  // Marks the innermost list's numbering interrupted, then closes every list.
  void CloseAllLists(TFastString& Out);
  // Closes the lists and fields still open at the end of a story.
  void CloseListsAndFields(TFastString& Out);
  // Writes a story inside the text (a note): its lists and fields open and
  // close within it, those of the text around it stay open.
  void WriteStory(TDOCXNode& Story, TFastString& Out);
  // The endnotes referenced so far, after the body.
  void WriteEndnotes(TFastString& Out);
  // The numbering of that "w:numId", made on first use (with no levels when
  // the numbering part does not define it).
  TDOCXNumbering* GetNumbering(StringView NumId);
  // The "w:abstractNum" of that id; null when none.
  const THtXMLNode* FindAbstractNumbering(StringView AbstractId);
  // The shared counters of an abstract numbering; Initial when it has none yet.
  std::shared_ptr<TDOCXSharedCounters> SharedCounters(std::int32_t AbstractId, const TDOCXSharedCounters& Initial);
  // 1 for the first table.
  std::int32_t NextTableId() { return ++TableCounter; }
  // The "w:body" of the document tree; null when it has none.
  TDOCXNode* BodyNode() const;
  // The current section's (else the body's) "w:pgSz" in px, remainder dropped.
  std::int32_t PageWidthPx() const;
  std::int32_t PageHeightPx() const;
  // Appends a table-of-contents entry for a "TOCn" paragraph.
  void AddTOCEntry(TDOCXNode& Paragraph);

  // A header or footer part as a node tree with this importer as tag
  // object; an empty tree when the package lacks it or the parts parsed so
  // far have used up kRunningPartBudget characters.
  std::unique_ptr<TDOCXNode> ParseRunningPart(StringView FileName);
  // The part's relationships ("word/" base); empty ones when it has none.
  std::unique_ptr<TOORelations> ParseRunningRelations(StringView FileName);
  // Characters of header and footer parts parsed in all: references may
  // name one large part many times.
  static constexpr std::int64_t kRunningPartBudget = std::int64_t{32} << 20;

  // The CSS text of a table style's conditional properties node.
  String PropertiesToCSS(const THtXMLNode& Properties) const;
  // One @font-face rule (and CR LF) per embedded font that can be read.
  String EmbeddedFontsCSS() const;

  // Loaded parts besides TOODocument's.
  std::unique_ptr<THtXMLNode> Comments;
  std::unique_ptr<THtXMLNode> Numbering;
  std::unique_ptr<THtXMLNode> CoreProperties;
  std::unique_ptr<THtXMLNode> ContentTypes;
  TDOCXNotes Notes;

  // Every "w:sectPr" of the document in order; the last is the body's.
  std::vector<THtXMLNode*> Sections;
  TFastString StyleText{4096};
  TStyleIndexer StyleIndexer;
  const THtXMLNode* DefaultTableStyle = nullptr;
  TCSSStyleSet DocumentDefaults;
  // Page geometry in px; the page's size is Width and Height.
  double MarginLeft = 0, MarginTop = 0, MarginRight = 0, MarginBottom = 0;
  double HeaderDistance = 0, FooterDistance = 0;
  // Writes "</a>" for each open hyperlink field and forgets all open fields:
  // a begin without end must not leave a link open over what follows.
  void CloseOpenFields(TFastString& Out);
  // The text of the "w:comment" of that id in the comments part; empty when
  // none. The part is indexed on the first call.
  String CommentText(StringView Id);
  // The section after Section in Sections; null when it is the last or none
  // of them.
  THtXMLNode* NextSection(const THtXMLNode* Section);

  // Set while sections, fields and comments are written.
  THtXMLNode* CurrentSection = nullptr;
  // Set while the first section node writes its own section before the body.
  bool WritingOwnSection = false;
  // Innermost last.
  std::vector<TDOCXOpenField> OpenFields;
  String CurrentComment;
  std::int32_t SectionCounter = 0;
  std::int32_t TableCounter = 0;

  // The share of the work budget the body's reading leaves for the rest: its
  // reading stops (shortened) where it would reach into it.
  const qvx::TWorkReserve& BodyReserve() const { return FBodyReserve; }
  // What reading the body costs per byte of its part, over its inflated
  // bytes, the text made from them and its nodes: the part is inflated no
  // further than its share of the budget pays for (the nodes stop the reading
  // on the way). A 200-page report packs 48 body bytes in each byte of its
  // file, so its body, at 7 units a byte, is still read whole.
  static constexpr std::uint64_t kUnitsPerBodyByte = 7;
  // Work units of a body element read (a paragraph, a table: its node, the
  // properties and styles looked up to write it), beside its nodes and the
  // HTML it writes. Thousands of tiny paragraphs cost what they make us do.
  static constexpr std::uint64_t kUnitsPerBodyElement = 4096;

private:
  // The main part's text, read no further than half of the work budget left
  // pays for (then marked shortened).
  String BodyText();
  void LoadParts();
  void LoadRelations();
  void WriteFirstSection(TFastString& Out);
  void ReadCoreProperties();
  void WritePageRule();
  void WriteDocumentDefaults();
  void StyleToCSSClass(const THtXMLNode& Style);
  // The style's "w:pPr", "w:rPr", "w:tblPr", "w:tcPr" and "w:trPr" through
  // ParseStyle.
  void ApplyStyle(const THtXMLNode& Style, TCSSStyleSet& Set) const;
  // The style with its "w:basedOn" ancestors applied, farthest first; a
  // chain ends at a style met before on it. Each style's set is made once,
  // so long chains cost one step per style.
  const TCSSStyleSet& InheritedStyle(const THtXMLNode& Style);
  // Nodes below the style (memoised): what applying it costs.
  std::int64_t StyleSize(const THtXMLNode& Style);
  // The style its "w:basedOn" names; null when none.
  const THtXMLNode* BasedOn(const THtXMLNode& Style);
  void ExtractPlainText(StringView PartName);

  std::unordered_map<String, const THtXMLNode*> FCommentIndex;
  bool FCommentsIndexed = false;
  std::unordered_map<const THtXMLNode*, std::size_t> FSectionIndex;
  std::unordered_map<String, int> FStyleIndex;  // style id → child index
  bool FStyleIndexBuilt = false;
  std::unordered_map<const THtXMLNode*, TCSSStyleSet> FInheritedStyles;
  std::unordered_map<const THtXMLNode*, std::int64_t> FStyleSizes;
  // Nodes that "w:link" styles may still apply: many styles linking one large
  // style would otherwise apply it once each, past the size of the file.
  std::int64_t FLinkBudget = 0;
  std::int64_t FRunningPartBudget = kRunningPartBudget;
  std::vector<TDOCXListStackItem> FListStack;
  void IndexNumberingPart();
  bool FNumberingIndexed = false;
  std::unordered_map<String, const THtXMLNode*> FNums;          // "w:numId" → "w:num", the first wins
  std::unordered_map<String, const THtXMLNode*> FAbstractNums;  // "w:abstractNumId" → "w:abstractNum"
  std::unordered_map<String, std::unique_ptr<TDOCXNumbering>> FNumberings;
  std::unordered_map<std::int32_t, std::shared_ptr<TDOCXSharedCounters>> FSharedCounters;
  std::unordered_map<String, String> FMarkerClasses;  // marker content -> its list class
  qvx::TWorkReserve FBodyReserve;
};

}  // namespace html
