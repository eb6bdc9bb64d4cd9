#pragma once
// The engine's in-memory XML document: a tree of nodes read from XML text, a
// stream, a file or JSON, navigated by child names, edited, and written back as
// XML (plain, indented, UTF-8) or JSON. The document importers load their XML
// parts into it; parts too large to hold are read with THtSAXXMLParser.
//
// The reader is forgiving about well-formedness (a missing end tag at the end
// of the text is accepted) but never expands a document type or an external
// entity, and caps element nesting.
#include <cstddef>
#include <memory>
#include <vector>

#include "Common/xException.h"
#include "Common/xStreams.h"
#include "Common/xTypes.h"
#include "html/dom/htNode.h"
#include "html/dom/htTokenizer.h"

namespace html {

using qvx::RawByteString;
using qvx::String;
using qvx::StringView;
using qvx::TStringList;

using qvx::Exception;

QVX_DECLARE_EXCEPTION(EHtXML, Exception);

// xnElement is an element, or a text node when the tag is empty.
enum THtXMLNodeType { xnElement, xnComment, xnDirective, xnCData };

// Elements (and JSON objects and arrays) open at once; one more is refused.
constexpr int kHtXMLMaxDepth = 1024;

class TFastString;
class THtJSONParser;
class THtmlParser;

// An XML node is a THtNode: tag (with any prefix, as written), case-sensitive
// attributes sorted by name, content, owned children. A node without tag is a
// text node, or by its TagType a comment (htComment), an instruction
// (htDirective) or a CDATA section (htCData). Every child the tree creates comes
// from the class GetElementClass answers, an XML node here; an importer's root
// class answers classes of its own, derived from THtXMLNode.
class THtXMLNode : public THtNode {
public:
  THtXMLNode() = default;
  ~THtXMLNode() override;

  // The root element of the XML text; processing instructions before it are
  // kept, anything after it is not read. The parser's XML mode reads it: named
  // references resolve through the HTML entity table, a declaration is skipped
  // (nothing it declares is expanded), an unquoted attribute value raises
  // EHtmlParserException. Raises EHtXML on an end tag that does not match the
  // open element and on nesting past kHtXMLMaxDepth.
  static std::unique_ptr<THtXMLNode> Create(StringView XML);
  static std::unique_ptr<THtXMLNode> CreateWithTag(StringView XML, void* ATagObject);
  // Tag AName, content AValue, parent AParent, but not among its children.
  static std::unique_ptr<THtXMLNode> CreateFromName(StringView AName, StringView AValue, THtXMLNode* AParent);
  static std::unique_ptr<THtXMLNode> CreateFromStream(qvx::TStream& AStream, THtmlEncoding AEncoding, bool IsJSON);
  static std::unique_ptr<THtXMLNode> CreateFromFile(const String& FileName, THtmlEncoding Encoding);
  // Objects become elements whose scalar members are attributes; arrays
  // become elements "array" with children "value", "object" and "array".
  // Raises EHtJSONParserException.
  static std::unique_ptr<THtXMLNode> CreatefromJSON(StringView JSON);
  // The stream's text by its byte-order mark, else by AEncoding, else UTF-8
  // when valid, else the fallback code page. Raises EHtXML "Cannot load empty
  // stream" for fewer than 3 bytes.
  static String StreamtoText(qvx::TStream& AStream, THtmlEncoding AEncoding);

  // --- the node's virtual operations
  THtNodeClass NodeClass() const override { return &CreateNodeOf<THtXMLNode>; }
  // THtXMLNode for every tag, whatever the root.
  THtNodeClass GetElementClass(StringView Tag, THtNode* ARoot) override;
  // Case-sensitive.
  std::unique_ptr<THtAttributes> CreateAttributes() override;
  // The own content followed by the text of the text and CDATA children and of
  // the element children, at any depth.
  String TextContent() const override;
  // Also an empty value is kept: XML attributes may be empty.
  bool SetAttribute(StringView AttrName, StringView Value) override;

  // --- the node itself
  THtXMLNodeType NodeType() const;
  THtXMLNode* Parent() const { return static_cast<THtXMLNode*>(FParent); }
  bool PreserveSpace() const { return FPreserveSpace; }

  // Tag after and before its first ":" (the whole tag and empty without one).
  String LocalName() const;
  String Prefix() const;
  bool HasChildNodes() const { return Count() > 0; }
  bool IsTextElement() const { return TagType != htComment && !FContent.empty(); }
  // The own content followed by the text of the text and CDATA children.
  String Value() const;
  // A text node takes the text; an element without own content but with
  // children puts it into its first text child (its own content when none).
  void SetValue(StringView AValue);

  // --- attributes (case-sensitive names, sorted by name)
  void SetorRemoveAttribute(StringView AttrName, StringView AttrValue);
  void LowerAttributes();
  // When XN has attributes, the own ones are replaced by copies of them.
  void CopyAttributesFrom(const THtXMLNode& XN);

  // --- children (all of them XML nodes)
  int GetCount() const { return Count(); }
  // Raises EHtXML "Node index %d out of range".
  THtXMLNode* GetNode(int Index) const;
  // The first child with that tag; "a/b/c" follows child names. Null when absent.
  THtXMLNode* NodebyName(StringView NodeName) const { return static_cast<THtXMLNode*>(THtNode::NodebyName(NodeName)); }
  // The first child tagged NodeName or prefix + ":" + NodeName.
  THtXMLNode* NodebyNameNS(StringView NodeName) const;
  THtXMLNode* NodebyAttr(StringView AttrName, StringView AttrValue) const
  {
    return static_cast<THtXMLNode*>(THtNode::NodebyAttr(AttrName, AttrValue));
  }
  // Value of NodebyName; empty when absent.
  String SafeNodeValue(StringView NodeName) const;
  // The value at an XPath-like path (htXPath.h) below the node; "/..." starts
  // at the root. Empty when nothing matches.
  String GetNode1(StringView Path) { return XPathValue(Path); }

  // A new element child; "x/y/z" creates the chain and returns the deepest.
  THtXMLNode* Add(StringView AName);
  // As Add, reusing children that exist on the way.
  THtXMLNode* GetCreateNode(StringView NodeName);
  // Sets the value (or, for a last step "@name", the attribute) of every match
  // of the path below the node; "//" sets all matches, other steps the first.
  // A plain name step that matches nothing creates its element here.
  void XPathSet(StringView APath, StringView AValue);
  void SetNode(StringView Path, StringView Value) { XPathSet(Path, Value); }
  THtXMLNode* AddNode(std::unique_ptr<THtXMLNode> Node);
  THtXMLNode* InsertNode(int Index, std::unique_ptr<THtXMLNode> Node);
  void Delete(int Index);
  // Hands the child over to the caller with its parent cleared; null when Node
  // is no child of this node.
  std::unique_ptr<THtXMLNode> Extract(THtXMLNode* Node);
  // Strips the prefix from the tag of every descendant (not of this node).
  void RemoveNamespaces();
  // Stable, by the attribute's value compared exactly.
  void SortbyAttr(StringView AttrName, bool Asc);
  // Children and attributes become copies of Source's, then the tag.
  void Assign(const THtXMLNode& Source);
  std::unique_ptr<THtXMLNode> Clone() const;

  // --- processing instructions met before the root element
  const TStringList& ProcessingInstructins() const { return FProcessingInstructions; }
  void AddProcessingInstruction(StringView PI);
  // The attribute of the first instruction named PIName; empty when absent.
  String GetPIAttribute(StringView PIName, StringView AttrName) const;

  // --- output
  // The processing instructions, each followed by CR LF, then the node.
  String Code() const;
  String FormattedCode() const;
  String InnerCode() const;
  String XML() const { return Code(); }
  // Replaces the children and attributes by the parsed text's root; children
  // are created through GetElementClass of this node.
  void SetXML(StringView AXML);
  RawByteString UTF8Code(bool AddHeader) const;
  RawByteString UTF8FormattedCode(bool AddHeader) const;
  void SaveToFileANSI(const String& FileName) const;
  void SaveToFileUTF8(const String& FileName) const;
  void SaveToFileUTF8Format(const String& FileName) const;
  // Every control character is escaped, so the text is valid JSON.
  String JSON() const;

private:
  THtXMLNode* NewChild(StringView ATag, THTMLTokenType AType = htIdent);
  THtAttributes& AttributeList();
  // Takes over the tag and attributes of the parser's start tag.
  void TakeStartTag(THtmlParser& P);
  void AddParsedText(String AText);
  void ParseXML(StringView AXML);
  // Reads the element the parser stands on into this node.
  void ReadElement(THtmlParser& P);
  void ReadJSONValue(THtJSONParser& P);
  void ReadJSONObject(THtJSONParser& P);
  void ReadJSONArray(THtJSONParser& P);
  void ReadJSONTopList(THtJSONParser& P);
  void WriteJSON(TFastString& out) const;

  TStringList FProcessingInstructions;
  bool FPreserveSpace = false;
};

}  // namespace html
