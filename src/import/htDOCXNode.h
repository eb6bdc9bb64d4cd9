#pragma once
// The DOCX document tree: every element of a part is a TDOCXNode, or a class
// of its own chosen by tag from the DOCX element class table, and writes
// itself as HTML or text; ParseStyle is the one mapping from DOCX formatting
// properties to CSS that paragraphs, runs, cells, list levels and style
// classes share.
#include <functional>

#include "Common/xTypes.h"
#include "html/css/htCSSStyleSet.h"
#include "html/dom/htElementClasses.h"
#include "html/xml/htXMLNode.h"

namespace html {

class TDOCXDocument;
class TFastString;

class TDOCXNode : public THtXMLNode {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TDOCXNode>; }
  // The class of the tag in the DOCX element class table (any case);
  // TDOCXNode for tags it does not hold.
  THtNodeClass GetElementClass(StringView Tag, THtNode* ARoot) override;

  // The style id the node refers to; empty here.
  virtual String StyleId() const { return {}; }
  // Every child in order through its own AsHTML (resp. AsText).
  virtual void AsHTML(TFastString& Out);
  virtual void AsText(TFastString& Out);

  // The importer that loaded the part: the tag object of the tree's root.
  TDOCXDocument* Document();
  // The "w:style" of StyleId in the document's styles; kept once found.
  const THtXMLNode* StyleNode();
  // An ancestor is a header ("w:hdr") or a footer ("w:ftr").
  bool InHeader() const;
  bool InFooter() const;

  // The properties node's children as CSS pairs in Style; IsPara leaves
  // nested run properties out. Document resolves theme fonts.
  static void ParseStyle(const THtXMLNode& PX, TCSSStyleSet& Style, const TDOCXDocument* Document, bool IsPara);
  // Side children as "border-<side>" pairs, folded into one "border" when all
  // four are equal.
  static void BordersToStyle(const THtXMLNode& Borders, TCSSStyleSet& Style);
  // One border side: style, colour and width in points; "none" for nil.
  static String BorderCSS(const THtXMLNode& Side);

protected:
  bool HasAncestor(StringView Tag) const;

private:
  const THtXMLNode* FStyleNode = nullptr;
};

// "w:document" and "w:body". The main part's root reads the part within the
// importer's limits: a root element stops taking children once it holds
// RowLimit of them, the document once its newest child (the body) does, and
// both once a section has been read when PageLimit is below 2, or once the
// reading has used the document's share of the work budget (then marked
// shortened). What follows is not read.
class TDOCXRootNode : public TDOCXNode {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TDOCXRootNode>; }
  // Counts the sections met while this node reads.
  THtNodeClass GetElementClass(StringView Tag, THtNode* ARoot) override;
  THtNode* AddChildOfClass(THtNodeClass NodeClass) override;
  // Each child's HTML (a paragraph, a table) is written within the thread's
  // work budget (WriteWithinBudget); the body ends before the child that
  // does not fit, and the endnotes it referenced are forgotten.
  void AsHTML(TFastString& Out) override;

  // Replaces the node by the root element of XML, read within the limits of
  // the document (TagObject). Raises EHtXML as the XML reader does.
  void Parse(StringView XML);
  // "w:sectPr" elements met by the last Parse.
  std::int32_t ParsedSections() const { return FParsedSections; }

private:
  // The reading has reached a limit at this element (a child of the root
  // being read, or the root itself).
  bool LimitReached();
  // The root is reading its part (Parse), for the importer of a document.
  bool Reading();

  bool FReading = false;
  std::int32_t FParsedSections = 0;
};

// Runs Write, which appends to Out; when the thread's work budget refuses
// what it writes, that is taken back, the work marked shortened and false
// answered.
bool WriteWithinBudget(TFastString& Out, const std::function<void()>& Write);

// The DOCX element class table: tag to node class, TDOCXNode for every other
// tag. Filled once by RegisterDOCXElementClasses (htDOCXClasses), then only
// read, from any thread.
TElementClasses& DOCXElementClasses();

}  // namespace html
