/*
 * Wraps raw TxmlNode pointers in shared views, so that callers hold interfaces while the tree
 * keeps its nodes. Calls go down through the stored pointer; nodes that come back are wrapped by
 * WrapXMLNode, and nodes passed in are unwrapped by XMLNodeOf. Attribute lists, node lists and
 * enumerators hold the same kind of bare pointer, so each is usable just as long as its node
 * lives.
 */
#include "Common/xXMLIntf.h"

#include <optional>

#include "Common/xException.h"
#include "Common/xToken.h"
#include "Common/xUnicode.h"
#include "Common/xXML.h"

namespace qvx {

namespace {

class TAttributeList final : public IAttributeList {
public:
  explicit TAttributeList(TxmlNode* node) : FNode(node) {}

  // Attributes the text does not mention are left alone, as nothing is cleared first. A line
  // "a=b=c" sets a to "b=c", and a line without "=" sets an attribute of that name to an empty
  // value.
  void SetText(StringView value) override
  {
    const TCharSet lineBreaks = CharSet(u"\r\n");
    const std::size_t count = TokenCount(value, lineBreaks);
    for (std::size_t i = 1; i <= count; ++i) {
      const String line = ExtractToken(value, i, lineBreaks);
      const std::size_t eq = line.find(u'=');
      if (eq == String::npos)
        SetValue(line, {});
      else
        SetValue(line.substr(0, eq), line.substr(eq + 1));
    }
  }
  String GetText() override { return FNode->AttrText(); }
  String GetValue(StringView name) override { return FNode->GetValues(name); }
  void SetValue(const String& name, const String& value) override { FNode->SetValues(name, value); }
  String GetItem(int index) override
  {
    const TAttrRec& rec = Attrs().GetItem(index);
    return rec.Name + u'=' + rec.Value;
  }
  String GetName(int index) override { return Attrs().GetItem(index).Name; }
  int Count() override { return FNode->Attr() ? FNode->Attr()->Count() : 0; }
  bool IsEmpty() override { return Count() == 0; }
  void Clear() override
  {
    if (FNode->Attr()) FNode->Attr()->Clear();
  }

private:
  // A node may have no attribute table at all. The shared empty table then stands in, so GetItem
  // and GetName meet the table's own index handling instead of a null pointer.
  const TStrAttrHash& Attrs() const
  {
    static const TStrAttrHash kNone;
    return FNode->Attr() ? *FNode->Attr() : kNone;
  }

  TxmlNode* FNode;
};

class TNodeListEnumerator final : public IXMLNodeEnumerator {
public:
  TNodeListEnumerator(TxmlNode* root, String name) : FRoot(root), FName(std::move(name)) {}

  // Searches the live tree at each step, going on from FCurrentIndex. This class itself sets the
  // index only to -1; the FindNode call is what moves it, so Current depends on a MoveNext that
  // answered true.
  bool MoveNext() override { return FRoot->FindNode(FName, FCurrentIndex) != nullptr; }
  IXMLNodePtr Current() override { return WrapXMLNode(FRoot->GetNodes(FCurrentIndex)); }
  void Reset() override { FCurrentIndex = -1; }

private:
  TxmlNode* FRoot;
  int FCurrentIndex = -1;
  String FName;
};

class TNodeListWrap final : public INodeList {
public:
  TNodeListWrap(TxmlNode* root, String name) : FRoot(root), FName(std::move(name)) {}

  std::shared_ptr<IXMLNodeEnumerator> GetEnumerator() override
  {
    return std::make_shared<TNodeListEnumerator>(FRoot, FName);
  }
  IXMLNodePtr GetNode(int index) override
  {
    const TxmlNodeList& list = Snapshot();
    if (index < 0 || static_cast<std::size_t>(index) >= list.size())
      throw EListError(u"List index out of bounds (" + IntToStr(index) + u")");
    return WrapXMLNode(list[static_cast<std::size_t>(index)]);
  }
  int Count() override { return static_cast<int>(Snapshot().size()); }
  bool IsEmpty() override { return FRoot->FindNode(FName) == nullptr; }

private:
  // Filled once and then kept, so children added later change neither Count nor the indexes.
  // IsEmpty and the enumerator ask the tree itself and can disagree with an older snapshot. The
  // entries are bare pointers: a child freed meanwhile must not be fetched by its index.
  const TxmlNodeList& Snapshot()
  {
    if (!FList) FList = FRoot->List(FName, false);
    return *FList;
  }

  TxmlNode* FRoot;
  String FName;
  std::optional<TxmlNodeList> FList;
};

class TXMLNodeWrap final : public IXMLNode, public INativeXMLNode {
public:
  explicit TXMLNodeWrap(TxmlNode* node) : FNode(node) {}

  TxmlNode* Get_TXMLNode() override { return FNode; }
  // The cached attribute list is bound to the old node and has to go with it. A list already
  // handed out lives on through its own shared pointer and still shows the old node.
  void Set_TXMLNode(const IXMLNodePtr& value) override
  {
    FNode = XMLNodeOf(value);
    FAttr.reset();
  }

  String GetPath() override { return FNode->GetPath(); }
  IXMLNodePtr GetNode(int index) override { return WrapXMLNode(FNode->GetNodes(index)); }
  String GetName() override { return FNode->Name(); }
  void SetName(const String& value) override { FNode->SetName(value); }
  String GetValues(StringView name) override { return GetAttr()->GetValue(name); }
  void SetValues(const String& name, const String& value) override { GetAttr()->SetValue(name, value); }
  bool GetValueBool(StringView name) override
  {
    const String text = FNode->GetValues(name);
    return text == u"1" || SameTextAscii(text, u"True");
  }
  void SetValueBool(const String& name, bool value) override { FNode->SetValues(name, value ? u"True" : u"False"); }
  int GetValueInt(StringView name) override { return FNode->GetValueInt(name); }
  void SetValueInt(const String& name, int value) override { FNode->SetValueInt(name, value); }
  String GetValue() override { return FNode->GetValue(); }
  void SetValue(const String& value) override { FNode->SetValue(value); }
  IAttributeListPtr GetAttr() override
  {
    if (!FAttr) FAttr = std::make_shared<TAttributeList>(FNode);
    return FAttr;
  }
  IXMLNodePtr GetParent() override { return WrapXMLNode(FNode->Parent()); }
  void SetParent(const IXMLNodePtr& value) override { FNode->SetParent(XMLNodeOf(value)); }
  TDateTime GetValueDate(StringView name) override { return FNode->GetValueDate(name); }
  void SetValueDate(const String& name, TDateTime value) override { FNode->SetValueDate(name, value); }
  bool ValueExists(StringView attr) override { return FNode->ValueExists(attr); }
  int Count() override { return FNode->Count(); }
  void Clear() override { FNode->Clear(); }
  IXMLNodePtr Insert(int index) override { return WrapXMLNode(FNode->Insert(index)); }
  void Delete(int index) override { FNode->Delete(index); }
  void Delete(StringView name) override { FNode->Delete(name); }
  // Only this view drops its pointer. Other views of the node keep the old address, so their
  // holders must let go of them too.
  void Remove() override
  {
    FNode->Remove();
    FNode = nullptr;
  }
  void Swap(const IXMLNodePtr& node) override
  {
    TxmlNode* other = XMLNodeOf(node);
    TxmlNode* parent = FNode->Parent();
    // An empty view, a top node and a node from another branch all end here, since the moves below
    // work within one parent.
    if (!other || !parent || other->Parent() != parent)
      throw EListError(u"List index out of bounds (-1)");
    int a = FNode->Index();
    int b = other->Index();
    if (a == b) return;
    // The moves rely on a being the lower place. With children A B C D, a = 1 and b = 3, the first
    // move brings D to 1 and gives A D B C; B has slid to a + 1 = 2, and moving it to 3 gives A D
    // C B.
    if (a > b) std::swap(a, b);
    parent->Move(b, a);
    parent->Move(a + 1, b);
  }
  IXMLNodePtr FindNode(StringView nodeName, bool create) override
  {
    return WrapXMLNode(FNode->GetNode(nodeName, create));
  }
  IXMLNodePtr FindNodeByAttr(StringView nodeName, StringView attr, const String& value, bool create) override
  {
    TxmlNode* node = FNode->GetNodeAttr(nodeName, attr, value);
    // A match is returned before the name is checked, so a name with "\" fails only when a node
    // would have to be created.
    if (!node && create) {
      if (nodeName.find(u'\\') != StringView::npos) throw Exception(u"Not implemented");
      node = FNode->Add(String(nodeName));
      node->SetValues(String(attr), value);
    }
    return WrapXMLNode(node);
  }
  IXMLNodePtr FindNodeByAttrRecursive(StringView nodeName, StringView attr, StringView value) override
  {
    return WrapXMLNode(FNode->FindNodeByAttrRecursive(nodeName, attr, value));
  }
  std::uint64_t GetEnumValue(StringView name, StringView enumNames, std::uint64_t defaultValue) override
  {
    return FNode->GetEnumValue(name, enumNames, defaultValue);
  }
  void SetEnumValue(const String& name, StringView enumNames, std::uint64_t value) override
  {
    FNode->SetEnumValue(name, enumNames, value);
  }
  int GetOrdValue(StringView name, StringView enumNames, int defaultValue) override
  {
    return FNode->GetOrdValue(name, enumNames, defaultValue);
  }
  void SetOrdValue(const String& name, StringView enumNames, int value) override
  {
    FNode->SetOrdValue(name, enumNames, value);
  }
  IXMLNodePtr Add() override { return WrapXMLNode(FNode->Add()); }
  IXMLNodePtr Add(const String& name) override { return WrapXMLNode(FNode->Add(name)); }
  void CopyNode(const IXMLNodePtr& node, bool addNode) override { FNode->CopyNode(*XMLNodeOf(node), addNode); }
  void AddFile(const String& fileName, StringView attrName) override { FNode->AddFile(fileName, attrName); }
  void SaveToFile(const String& fileName) override { FNode->SaveToFile(fileName, {}, kDefaultWriteXMLOptions); }
  void LoadFromFile(const String& fileName) override { FNode->LoadFromFile(fileName); }
  bool IsName(StringView name) override { return FNode->IsName(name); }
  // The list gets its own copy of the name, as it can outlive the characters behind the caller's
  // StringView.
  INodeListPtr List(StringView name) override { return std::make_shared<TNodeListWrap>(FNode, String(name)); }
  void Assign(const IXMLNodePtr& node) override { FNode->Assign(*XMLNodeOf(node)); }

private:
  TxmlNode* FNode;
  IAttributeListPtr FAttr;
};

}  // namespace

// Two views of one node are different objects, so comparing IXMLNodePtr values does not tell
// whether they show the same node; compare the XMLNodeOf results instead.
IXMLNodePtr WrapXMLNode(TxmlNode* node)
{
  if (!node) return nullptr;
  return std::make_shared<TXMLNodeWrap>(node);
}

// IXMLNode and INativeXMLNode are unrelated types, so it takes a run-time cast to cross between
// them, through the object that implements both.
TxmlNode* XMLNodeOf(const IXMLNodePtr& node)
{
  auto* native = dynamic_cast<INativeXMLNode*>(node.get());
  return native ? native->Get_TXMLNode() : nullptr;
}

}  // namespace qvx
