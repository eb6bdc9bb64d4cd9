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

// Appends the text of the reference whose name (the text between "&" and ";")
// is given: "#n" and "#xh" character references (above U+FFFF as a surrogate
// pair, code points that are no character as U+FFFD) and the predefined names
// lt, gt, amp, quot, apos and nbsp. False, appending nothing, for other names.
bool AppendXMLReference(String& out, StringView name);

class TFastString;
class THtJSONParser;

struct THtXMLAttribute {
  String Name;
  String Value;
};
using THtXMLAttributes = std::vector<THtXMLAttribute>;

class THtXMLNode {
public:
  THtXMLNode() = default;
  THtXMLNode(const THtXMLNode&) = delete;
  THtXMLNode& operator=(const THtXMLNode&) = delete;

  // The root element of the XML text; processing instructions before it are
  // kept, anything after it is not read. Raises EHtXML on an end tag that
  // does not match the open element and on nesting past kHtXMLMaxDepth.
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

  // --- the node itself
  const String& Tag() const { return FTag; }
  void SetTag(StringView ATag) { FTag = ATag; }
  THtXMLNodeType NodeType() const { return FNodeType; }
  const String& Content() const { return FContent; }
  THtXMLNode* Parent() const { return FParent; }
  // Only stores the reference.
  void SetParent(THtXMLNode* AParent) { FParent = AParent; }
  bool PreserveSpace() const { return FPreserveSpace; }
  // A user object; never freed by the tree.
  void* TagObject = nullptr;

  // Tag after and before its first ":" (the whole tag and empty without one).
  String LocalName() const;
  String Prefix() const;
  bool IsElement() const { return FNodeType == xnElement && !FTag.empty(); }
  bool HasChildNodes() const { return !FNodes.empty(); }
  bool IsTextElement() const { return FNodeType != xnComment && !FContent.empty(); }
  // The own content followed by the text of the text and CDATA children.
  String Value() const;
  // A text node takes the text; an element without own content but with
  // children puts it into its first text child (its own content when none).
  void SetValue(StringView AValue);

  // --- attributes (case-sensitive names, in document order)
  const THtXMLAttributes& Attributes() const { return FAttributes; }
  bool HasAttribute(StringView AttrName) const;
  // Empty when absent.
  String GetAttribute(StringView AttrName) const;
  void SetAttribute(StringView AttrName, StringView AttrValue);
  void SetorRemoveAttribute(StringView AttrName, StringView AttrValue);
  void LowerAttributes();
  // When XN has attributes, the own ones are replaced by copies of them.
  void CopyAttributesFrom(const THtXMLNode& XN);

  // --- children
  int ChildCount() const { return static_cast<int>(FNodes.size()); }
  // Raises EHtXML "Node index %d out of range".
  THtXMLNode* GetNode(int Index) const;
  // The first child with that tag; "a/b/c" follows child names. Null when absent.
  THtXMLNode* NodebyName(StringView NodeName) const;
  // The first child tagged NodeName or prefix + ":" + NodeName.
  THtXMLNode* NodebyNameNS(StringView NodeName) const;
  THtXMLNode* NodebyAttr(StringView AttrName, StringView AttrValue) const;
  // Value of NodebyName; empty when absent.
  String SafeNodeValue(StringView NodeName) const;
  // The value at an XPath-like path (htXPath.h) below the node; "/..." starts
  // at the root. Empty when nothing matches.
  String GetNode1(StringView Path);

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
  // Replaces the children and attributes by the parsed text's root.
  void SetXML(StringView AXML);
  RawByteString UTF8Code(bool AddHeader) const;
  RawByteString UTF8FormattedCode(bool AddHeader) const;
  void SaveToFileANSI(const String& FileName) const;
  void SaveToFileUTF8(const String& FileName) const;
  void SaveToFileUTF8Format(const String& FileName) const;
  // Every control character is escaped, so the text is valid JSON.
  String JSON() const;

private:
  THtXMLNode* FindChild(StringView ATag) const;
  THtXMLNode* AddChild(StringView ATag, THtXMLNodeType AType = xnElement);
  void AddParsedText(StringView AText);
  void ParseXML(StringView AXML);
  void ReadJSONValue(THtJSONParser& P);
  void ReadJSONObject(THtJSONParser& P);
  void ReadJSONArray(THtJSONParser& P);
  void ReadJSONTopList(THtJSONParser& P);
  void WriteJSON(TFastString& out) const;

  String FTag;
  THtXMLNodeType FNodeType = xnElement;
  String FContent;
  THtXMLNode* FParent = nullptr;
  THtXMLAttributes FAttributes;
  std::vector<std::unique_ptr<THtXMLNode>> FNodes;
  TStringList FProcessingInstructions;
  bool FPreserveSpace = false;
};

}  // namespace html
