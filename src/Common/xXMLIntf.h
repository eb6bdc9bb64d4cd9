#pragma once
// Reference-counted views of XML document nodes, as most of the program uses them.
// A view never owns its node: the tree stays owned by its top node, and a view of a
// node that was freed must not be used. Every call that answers a node makes a new view.
#include <cstdint>
#include <memory>

#include "Common/xDateTime.h"
#include "Common/xTypes.h"

namespace qvx {

class TxmlNode;
class IXMLNode;
using IXMLNodePtr = std::shared_ptr<IXMLNode>;

class IAttributeList {
public:
  virtual ~IAttributeList() = default;
  // Lines "name=value" (split at the first "="), each set in order.
  virtual void SetText(StringView value) = 0;
  // name="escaped value" pairs separated by blanks.
  virtual String GetText() = 0;
  virtual String GetValue(StringView name) = 0;
  virtual void SetValue(const String& name, const String& value) = 0;
  // "name=value" with the value as stored.
  virtual String GetItem(int index) = 0;
  virtual String GetName(int index) = 0;
  virtual int Count() = 0;
  virtual bool IsEmpty() = 0;
  virtual void Clear() = 0;
};
using IAttributeListPtr = std::shared_ptr<IAttributeList>;

// Walks the parent's current children with the list's name.
class IXMLNodeEnumerator {
public:
  virtual ~IXMLNodeEnumerator() = default;
  virtual bool MoveNext() = 0;
  // None before the first step.
  virtual IXMLNodePtr Current() = 0;
  virtual void Reset() = 0;
};

// The children of one node with one name.
class INodeList {
public:
  virtual ~INodeList() = default;
  virtual std::shared_ptr<IXMLNodeEnumerator> GetEnumerator() = 0;
  // Index and count use a snapshot taken at the first of these calls; an index beyond
  // the snapshot raises EListError.
  virtual IXMLNodePtr GetNode(int index) = 0;
  virtual int Count() = 0;
  // The parent has no child with that name now.
  virtual bool IsEmpty() = 0;
};
using INodeListPtr = std::shared_ptr<INodeList>;

class IXMLNode {
public:
  virtual ~IXMLNode() = default;
  virtual String GetPath() = 0;
  // None when index is out of range.
  virtual IXMLNodePtr GetNode(int index) = 0;
  virtual String GetName() = 0;
  virtual void SetName(const String& value) = 0;
  virtual String GetValues(StringView name) = 0;
  virtual void SetValues(const String& name, const String& value) = 0;
  // True for "1" or "True" in any letter case.
  virtual bool GetValueBool(StringView name) = 0;
  // Writes "True" or "False".
  virtual void SetValueBool(const String& name, bool value) = 0;
  virtual int GetValueInt(StringView name) = 0;
  virtual void SetValueInt(const String& name, int value) = 0;
  virtual String GetValue() = 0;
  // The value as given; it is escaped when written, so it reads back unchanged.
  virtual void SetValue(const String& value) = 0;
  virtual IAttributeListPtr GetAttr() = 0;
  virtual IXMLNodePtr GetParent() = 0;
  // Moves this node to the end of value's children.
  virtual void SetParent(const IXMLNodePtr& value) = 0;
  virtual TDateTime GetValueDate(StringView name) = 0;
  virtual void SetValueDate(const String& name, TDateTime value) = 0;
  virtual bool ValueExists(StringView attr) = 0;
  virtual int Count() = 0;
  virtual void Clear() = 0;
  virtual IXMLNodePtr Insert(int index) = 0;
  virtual void Delete(int index) = 0;
  virtual void Delete(StringView name) = 0;
  // Frees the node; this view must not be used afterwards.
  virtual void Remove() = 0;
  // Exchanges the places of two siblings; EListError when node is no sibling.
  virtual void Swap(const IXMLNodePtr& node) = 0;
  // A path of names separated by "\"; missing parts created when create is set.
  virtual IXMLNodePtr FindNode(StringView nodeName, bool create) = 0;
  // Created when missing and create is set (a name holding "\" cannot be created).
  virtual IXMLNodePtr FindNodeByAttr(StringView nodeName, StringView attr, const String& value, bool create) = 0;
  virtual IXMLNodePtr FindNodeByAttrRecursive(StringView nodeName, StringView attr, StringView value) = 0;
  virtual std::uint64_t GetEnumValue(StringView name, StringView enumNames, std::uint64_t defaultValue) = 0;
  virtual void SetEnumValue(const String& name, StringView enumNames, std::uint64_t value) = 0;
  virtual int GetOrdValue(StringView name, StringView enumNames, int defaultValue) = 0;
  virtual void SetOrdValue(const String& name, StringView enumNames, int value) = 0;
  virtual IXMLNodePtr Add() = 0;
  virtual IXMLNodePtr Add(const String& name) = 0;
  virtual void CopyNode(const IXMLNodePtr& node, bool addNode) = 0;
  virtual void AddFile(const String& fileName, StringView attrName) = 0;
  virtual void SaveToFile(const String& fileName) = 0;
  virtual void LoadFromFile(const String& fileName) = 0;
  virtual bool IsName(StringView name) = 0;
  virtual INodeListPtr List(StringView name) = 0;
  virtual void Assign(const IXMLNodePtr& node) = 0;
};

// How a view leads back to its node.
class INativeXMLNode {
public:
  virtual ~INativeXMLNode() = default;
  virtual TxmlNode* Get_TXMLNode() = 0;
  // The view now shows value's node.
  virtual void Set_TXMLNode(const IXMLNodePtr& value) = 0;
};

// A new view of node; none for none.
IXMLNodePtr WrapXMLNode(TxmlNode* node);
// The node behind a view; none for none.
TxmlNode* XMLNodeOf(const IXMLNodePtr& node);

}  // namespace qvx
