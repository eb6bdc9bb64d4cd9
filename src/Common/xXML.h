#pragma once
// The program's own XML document model: a tree of element and comment nodes with
// ordered attributes. Text read from a file stays in its escaped form until it is
// first read, and is decoded in place then ("prepared"); the writer escapes the
// values of prepared nodes only, so text nobody touched is written back as read.
#include <cstdint>
#include <memory>
#include <vector>

#include "Common/xDateTime.h"
#include "Common/xTypes.h"

namespace qvx {

// One left-to-right pass over "&amp;", "&lt;", "&gt;", "&quot;", "&nbsp;" and "&#n;"
// references below 128; everything else stays as written.
String DecodeXMLEntities(StringView text);
// Double quote, "&", "<" and ">" as entity references.
String EscapeXML(StringView text);

enum TxmlNodeType { xnText, xnComment };

enum TFindNodeOptionType : unsigned { fnRecursive = 1u << 0 };
using TFindNodeOptions = unsigned;

enum TWriteXMLOptionType : unsigned {
  wxoUseDefComment = 1u << 0,
  wxoWriteXMLHeader = 1u << 1,
  wxoWriteEmptyAttributes = 1u << 2,
  wxoCloseInvalidTags = 1u << 3,
  wxoWriteSelf = 1u << 4,
};
using TWriteXMLOptions = unsigned;
// The options every writer of the program uses.
constexpr TWriteXMLOptions kDefaultWriteXMLOptions = wxoUseDefComment | wxoWriteXMLHeader | wxoCloseInvalidTags;

// Whole names, case-insensitive by Unicode case folding: element names and attribute names.
bool SameXMLName(StringView a, StringView b);

struct TAttrRec {
  String Name;
  String Value;
};

// Attributes in insertion order; lookup by name is a linear scan, first match wins.
class TStrAttrHash {
public:
  // Replaces the value of an existing name, else appends.
  void Put(const String& key, const String& value);
  // Appends without looking (duplicates possible).
  void Add(const String& key, const String& value);
  // The value, empty when the name is missing.
  String Get(StringView key) const;
  TAttrRec* GetAttr(StringView key);
  const TAttrRec* GetAttr(StringView key) const;
  // EListError when index is out of range.
  TAttrRec& GetItem(int index);
  const TAttrRec& GetItem(int index) const;
  int Count() const { return static_cast<int>(FList.size()); }
  void Clear() { FList.clear(); }
  void Assign(const TStrAttrHash& source) { FList = source.FList; }

private:
  std::vector<TAttrRec> FList;
};

class TStream;
class TxmlNode;
// A snapshot of nodes of a tree; it does not own them and must not outlive the tree.
using TxmlNodeList = std::vector<TxmlNode*>;

class TxmlNode {
public:
  // A top node: valid, owned by the caller.
  explicit TxmlNode(String name = {});
  ~TxmlNode();
  TxmlNode(const TxmlNode&) = delete;
  TxmlNode& operator=(const TxmlNode&) = delete;

  // --- Tree shape
  TxmlNode* Parent() const { return FParent; }
  int Count() const { return static_cast<int>(FNodes.size()); }
  // The child at index; none when index is out of range.
  TxmlNode* GetNodes(int index) const;
  // The children as a snapshot, so a loop over them may change the tree.
  TxmlNodeList Children() const;
  // A new unnamed child, valid.
  TxmlNode* Add();
  // A new child with that name, not valid until closed.
  TxmlNode* Add(const String& name);
  // Takes a free node (one without parent) as the last child.
  TxmlNode* Add(std::unique_ptr<TxmlNode> node);
  // A new valid unnamed child at index.
  TxmlNode* Insert(int index);
  void Delete(int index);
  // Deletes the first child with that name; nothing when none.
  void Delete(StringView name);
  // Deletes node when it is a child; nothing otherwise.
  void Delete(TxmlNode* node);
  // Frees every child; the node's own value and attributes stay.
  void Clear();
  // Unlinks this node from its parent and frees it.
  void Remove();
  // Moves this node to the end of value's children (it must have a parent now).
  void SetParent(TxmlNode* value);
  // Unlinks this node from its parent and hands it to the caller.
  std::unique_ptr<TxmlNode> Unlink();
  void Move(int fromIndex, int toIndex);
  TxmlNode* GetNextSibling() const;
  TxmlNode* GetPrevSibling() const;
  // Position among the siblings (-1 without parent); with sameName the number of
  // earlier siblings carrying exactly this name.
  int Index(bool sameName = false) const;
  // The names from the top of the tree down to this node, joined by "\".
  String GetPath() const;

  // --- Lookup
  // An empty name answers the node itself.
  TxmlNode* FindNode(StringView nodeName, TFindNodeOptions options = 0);
  // The next child after index with that name; index is set to its position.
  TxmlNode* FindNode(StringView nodeName, int& index);
  // The first child with exactly that name whose attributes match every "name=value" line of attr.
  TxmlNode* FindNode(StringView nodeName, StringView attr) const;
  // The first child matching node by name and attributes (only attribute attrName when given).
  TxmlNode* FindNode(TxmlNode* node, StringView attrName) const;
  TxmlNode* Find(StringView nodeName) { return FindNode(nodeName); }
  // A path of names separated by "\"; missing parts are created (valid) when create is set.
  TxmlNode* GetNode(StringView nodePath, bool create);
  // The child with that name, created (not valid) when missing.
  TxmlNode* OpenNode(const String& nodeName);
  TxmlNode* GetNodeAttr(StringView nodePath, StringView attr, StringView value);
  TxmlNode* FindNodeByAttr(StringView nodeName, StringView attr, StringView value) const;
  TxmlNode* FindNodeByAttr2(StringView nodeName, StringView attr, StringView value) const;
  TxmlNode* FindNodeByAttrRecursive(StringView nodeName, StringView attr, StringView value) const;
  bool IsName(StringView name) const { return SameXMLName(FName, name); }
  // Children (every descendant in document order with recurse) with that name.
  TxmlNodeList List(StringView name, bool recurse) const;

  // --- Name, flags, value and attributes
  const String& Name() const { return FName; }
  void SetName(String value) { FName = std::move(value); }
  TxmlNodeType NodeType() const { return FNodeType; }
  void SetNodeType(TxmlNodeType value) { FNodeType = value; }
  bool Valid() const { return FValid; }
  void SetValid(bool value) { FValid = value; }
  bool Prepared() const { return FPrepared; }
  int LineNumber() const { return FLineNumber; }
  // The attribute list, none until one is needed.
  TStrAttrHash* Attr() const { return FAttr.get(); }
  void SetAttr(std::unique_ptr<TStrAttrHash> value) { FAttr = std::move(value); }
  // The value as stored (escaped while the node is not prepared).
  const String& StoredValue() const { return FValue; }
  // Stores text read from a file, decoded later when the node is prepared.
  void SetStoredValue(String value) { FValue = std::move(value); }

  // Decodes the value and the attribute values once.
  void Prepare();
  const String& GetValue();
  // Sets the value as given; it is escaped when written.
  void SetValue(String value);
  String GetValues(StringView name);
  void SetValues(const String& name, const String& value);
  bool ValueExists(StringView name) const;
  int GetValueInt(StringView name);
  void SetValueInt(const String& name, int value);
  bool GetValueBool(StringView name);
  void SetValueBool(const String& name, bool value);
  // Position of the attribute's text in a list of names separated by "," or ";".
  int GetOrdValue(StringView name, StringView enumNames, int defaultValue);
  void SetOrdValue(const String& name, StringView enumNames, int value);
  // A set of up to 64 names written as "[a,c]".
  std::uint64_t GetEnumValue(StringView name, StringView enumNames, std::uint64_t defaultValue);
  void SetEnumValue(const String& name, StringView enumNames, std::uint64_t value);
  TDateTime GetValueDate(StringView name);
  void SetValueDate(const String& name, TDateTime value);
  // All attributes as name="escaped value" separated by blanks.
  String AttrText();
  // The stored value's lines with the first line's indent removed from every line.
  String OutDentValue();
  // Appends the value of every child.
  void ReadList(TStringList& strings);
  // Replaces the children by one "Item" per string (at most count when count > 0).
  void WriteList(const TStringList& strings, int count = 0);

  // --- Copy and merge
  void Assign(const TxmlNode& node);
  void CopyNode(TxmlNode& node, bool addNode);
  // Merges node's children into this node; unmatched subtrees move over.
  void Merge(TxmlNode& node, StringView attrName);
  // Parses a file and merges its top node into this node.
  void AddFile(const String& fileName, StringView attrName);
  // Parses a file into this node (children replaced); a missing file loads nothing.
  void LoadFromFile(const String& fileName);

  // --- Writing (xXMLParser)
  void SaveToStream(TStream& stream, const String& encoding, TWriteXMLOptions options);
  // Replaces the file atomically; a failure raises EInOutError and leaves the old file.
  void SaveToFile(const String& fileName, const String& encoding, TWriteXMLOptions options);
  void SaveToStrings(TStringList& list, int level, TWriteXMLOptions options);

private:
  friend class TxmlWriter;
  TxmlNode(TxmlNode* parent, String name, bool valid);
  TxmlNode* AddChild(String name, bool valid);
  int IndexOfChild(const TxmlNode* node) const;
  bool MatchesAttrLines(StringView attr);
  void CopyInto(const TxmlNode& node);

  bool FPrepared = false;
  String FValue;
  String FName;
  TxmlNodeType FNodeType = xnText;
  TxmlNode* FParent = nullptr;
  bool FValid = true;
  int FLineNumber = -1;
  std::vector<std::unique_ptr<TxmlNode>> FNodes;
  std::unique_ptr<TStrAttrHash> FAttr;
};

}  // namespace qvx
