#pragma once
// The engine's node tree: THtNode, the generic node (tag, attributes, text,
// children, parent); THtmlNode, the HTML node with parsing, writing and the
// class/style/id attributes; THtAttributes, a node's sorted attribute list;
// THtChildNodeList, a node's child list, which owns the children; THtNodeList,
// a query result, which owns nothing, with bulk operations. A node owns its
// attributes and child list. The virtual operations are the contract with the styled and
// layout nodes and the XML node, which override them.
//
// Parsing (htParser.cpp), writing and text extraction (htSerialize.cpp) and
// XPath queries (htXPath.cpp) of these classes are defined with their units.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <span>
#include <vector>

#include "Common/xDateTime.h"
#include "Common/xTypes.h"
#include "html/dom/htTokenizer.h"

namespace html {

using qvx::String;
using qvx::StringView;
using qvx::TDateTime;

class THtNode;
class THtmlNode;
class THtNodeList;
class THtChildNodeList;
class THtmlParser;
class TFastString;
class TFastRawString;

// A node class: a factory that creates a node of that class; nil skips a node.
using THtNodeClass = std::unique_ptr<THtNode> (*)();
template <class T>
std::unique_ptr<THtNode> CreateNodeOf()
{
  return std::make_unique<T>();
}

// A query result, shared by reference count.
using IHtNodeList = std::shared_ptr<THtNodeList>;

// Called for each match of a callback query; clearing ContinueFlag stops it.
using THtNodeProcRef = std::function<void(THtNode* Node, bool& ContinueFlag)>;

struct THtAttribute {
  String Name;
  String Value;
};

// Sorted by name: ordinal with CaseSensitive, else ignoring ASCII case (names
// are then stored lower-cased).
class THtAttributes {
public:
  explicit THtAttributes(bool ACaseSensitive) : CaseSensitive(ACaseSensitive) {}

  bool CaseSensitive;

  int Count() const { return static_cast<int>(FList.size()); }
  // Binary search: whether found; Index is the first equal entry or the
  // insertion point (0 for an empty list or an empty name).
  bool Find(StringView AttrName, int& Index) const;
  // Inserts at the Find position even when the name is present, so the new
  // entry is the one found later.
  void Add(StringView AttrName, String AttrValue);
  // Replaces an existing value, else inserts; answers whether anything changed.
  bool SetAttribute(StringView Name, StringView Value);
  String GetAttribute(StringView Name) const;
  const String& GetName(int Index) const { return GetItem(Index).Name; }
  const String& GetValue(int Index) const { return GetItem(Index).Value; }
  void SetValue(int Index, String Value);
  const THtAttribute& GetItem(int Index) const;
  int Indexof(StringView AttrName) const;
  void Clear() { FList.clear(); }
  void ClearAttr(StringView Name);

  // name="value" pairs separated by one blank, values escaped.
  String AsString() const;
  // For each attribute a blank, the name and the quoted, escaped value; in
  // HTML (not case-sensitive) a value equal to its name is written as the name.
  void FastAsString(TFastString& FS) const;
  // The same as UTF-8, always with the value.
  void FastAsUTF8String(TFastRawString& FS) const;

private:
  int Compare(StringView a, StringView b) const;
  String StoredName(StringView Name) const;

  std::vector<THtAttribute> FList;
};

class THtNode {
public:
  THtNode() = default;
  virtual ~THtNode();
  THtNode(const THtNode&) = delete;
  THtNode& operator=(const THtNode&) = delete;

  // ---- virtual operations ----
  // The child list, created on first use.
  virtual THtChildNodeList& GetNodes();
  virtual void SetParent(THtNode* Value) { FParent = Value; }
  virtual void SetContent(String Value) { FContent = std::move(Value); }
  // Script hooks: nothing here; the layout element runs the named handler.
  virtual void RunScriptEvent(StringView EventName);
  virtual std::intptr_t RunScriptEventI(StringView FunctionName, std::intptr_t Arg);
  // The class for a tag: asks ARoot when given, else the tree's root; a root
  // answers its own class.
  virtual THtNodeClass GetElementClass(StringView Tag, THtNode* ARoot);
  // Creates a node of the class, sets its parent directly and appends it.
  virtual THtNode* AddChildOfClass(THtNodeClass NodeClass);
  // The node's own class (its virtual constructor).
  virtual THtNodeClass NodeClass() const { return &CreateNodeOf<THtNode>; }
  virtual std::unique_ptr<THtAttributes> CreateAttributes();
  // Creates a node of the class, calls its SetParent and appends it.
  virtual THtNode* AddChild(THtNodeClass NodeClass);
  // Raises EListError "Child node not found" for a node that is not a child.
  virtual void DeleteChild(THtNode* Node);
  virtual void DeleteAllChildren();
  // A selector query; nil here, the styled node answers it.
  virtual IHtNodeList GetJQueryList(StringView Query, bool FirstOnly);
  // The own content followed by each child's text content (a child without a
  // tag contributes its content).
  virtual String TextContent() const;
  // Answers whether anything changed.
  virtual bool SetAttribute(StringView AttrName, StringView Value);

  // ---- fields and properties ----
  const String& Tag() const { return FTag; }
  void SetTag(StringView Value);
  std::int32_t TagHash() const { return FTagHash; }
  const String& Content() const { return FContent; }
  THtNode* Parent() const { return FParent; }
  // The node carries a computed style (a styled node of the layout): asked
  // for every parent a layout pass visits, so it is a field, not a cast.
  bool IsStyledNode() const { return FStyledNode; }
  THtNode* NextSibling() const { return FNextSibling; }
  // The attribute list; nil until the first attribute.
  THtAttributes* Attributes() const { return FAttributes.get(); }
  // The child list; nil until the first child.
  THtChildNodeList* ChildNodeList() const { return FNodes.get(); }
  int Count() const;
  // An element has a tag that is not empty and not "!".
  bool IsElement() const { return !FTag.empty() && FTag != u"!"; }

  THTMLTokenType TagType = htUnknown;
  void* TagObject = nullptr;  // the caller's, not owned

  // ---- children ----
  // Appends a node and sets its parent; answers it.
  THtNode* AddNode(std::unique_ptr<THtNode> Node);
  THtNode* GetNode(int Index) const;
  void Exchange(THtNode* Node1, THtNode* Node2);
  int Countof(StringView ATag) const;
  // Position in the parent's list; -1 without a parent. Constant time.
  int NodeIndex() const;
  // Siblings with a tag before the node (comments count); 0 without a parent.
  // Constant time, amortised over the siblings.
  int ChildIndex() const;
  // Earlier siblings with the same tag; as ChildIndex.
  int TagIndex() const;
  THtNode* FirstChildTag() const;
  // The last child with any tag, comments included.
  THtNode* LastChildTag() const;
  THtNode* LastChild() const;
  // The last descendant along the last children; the node itself without children.
  THtNode* Last();

  // ---- navigation ----
  THtNode* PreviousSibling() const;
  // Document order.
  THtNode* NextNode() const;
  THtNode* PreviousNode() const;
  THtNode* Root();
  bool HasAsParent(const THtNode* Node) const;
  bool HasParentTag(StringView ATag) const;
  THtNode* UpTo(std::initializer_list<StringView> ATags) const;
  THtNode* UpTo(StringView ATag) const { return UpTo({ATag}); }
  // The tags from the root down, joined by "/".
  String Path() const;

  // ---- search (exact tag comparison) ----
  THtNode* FindNode(StringView NodeName) const;
  // An empty NodeName matches any tag.
  THtNode* FindNodebyAttr(StringView NodeName, StringView AttrName, StringView AttrValue) const;
  // A direct child; a name holding "/" is a path of child names.
  THtNode* NodebyName(StringView NodeName) const;
  THtNode* NodebyNameIndex(StringView AName, int Index) const;
  THtNode* NodebyAttr(StringView AttrName, StringView AttrValue) const;
  THtNode* NodebyNameAttr(StringView NodeName, StringView AttrName, StringView AttrValue) const;

  // ---- attributes ----
  String GetAttribute(StringView Name) const;
  bool HasAttribute(StringView AttrName) const;
  // For an absent attribute true only when AttrValue is empty.
  bool HasAttributeValue(StringView AttrName, StringView AttrValue) const;
  void CopyAttributesFrom(const THtNode& Source);
  void SetAttr(StringView AttrName, StringView Value) { SetAttribute(AttrName, Value); }
  // Decimal integer; an absent or malformed value raises EConvertError.
  std::int32_t GetAttrI(StringView Name) const;
  // Default when the attribute is absent or no decimal integer.
  std::int32_t GetAttrI(StringView Name, std::int32_t Default) const;
  void SetAttrI(StringView Name, std::int32_t Value);
  // Written "0.##"; read leniently (0 for anything else).
  double GetAttrF(StringView Name) const;
  // Default when the attribute is absent or empty.
  double GetAttrF(StringView Name, double Default) const;
  void SetAttrF(StringView Name, double Value);
  // Written in the shortest form that reads back exactly.
  double GetFloat(StringView Name) const;
  void SetFloat(StringView Name, double Value);
  // "1" or "0"; true for "1", "true" or "on" exactly.
  bool GetAttrB(StringView Name) const;
  // Default when the attribute is absent or empty.
  bool GetAttrB(StringView Name, bool Default) const;
  void SetAttrB(StringView Name, bool Value);
  // "yyyy-mm-dd", "hh:nn:ss" and "yyyy-mm-ddThh:nn:ss"; absent reads as 0.
  TDateTime GetDate(StringView Name) const;
  void SetDate(StringView Name, TDateTime Value);
  TDateTime GetTime(StringView Name) const;
  void SetTime(StringView Name, TDateTime Value);
  TDateTime GetDateTime(StringView Name) const;
  void SetDateTime(StringView Name, TDateTime Value);

  // ---- XPath (htXPath.cpp) ----
  // The matches in document order; at most one with FirstOnly. The search
  // starts at this node also for a path that begins with "/".
  IHtNodeList XPath(StringView Path, bool FirstOnly = false, THtNode* Current = nullptr);
  // Proc for each match until it clears its flag; "/..." starts at the root.
  void XPath(StringView Path, const THtNodeProcRef& Proc);
  // The value of the first match; "/..." starts at the root; empty when none.
  String XPathValue(StringView Path, THtNode* Current = nullptr);

protected:
  friend class THtChildNodeList;
  friend class THtmlParser;

  String FTag;
  std::int32_t FTagHash = 0;
  bool FStyledNode = false;  // set by the styled node's constructor only
  std::unique_ptr<THtChildNodeList> FNodes;
  std::unique_ptr<THtAttributes> FAttributes;
  String FContent;
  THtNode* FNextSibling = nullptr;
  THtNode* FParent = nullptr;
  int FIndex = -1;  // position in the child list that holds the node
};

class THtmlNode : public THtNode {
public:
  THtmlNode() = default;
  explicit THtmlNode(StringView ATag);

  THtNodeClass NodeClass() const override { return &CreateNodeOf<THtmlNode>; }

  // ---- virtual operations of the HTML node ----
  // Builds the subtree from the parser; answers the element an end tag or an
  // implied end tag closes, for the enclosing levels to unwind to (htParser.cpp).
  virtual THtNode* InternalParse(THtmlParser& HP);
  // Called when a node's parse ends.
  virtual void AfterParse() {}
  virtual String GetInnerHTML();
  virtual void SetInnerHTML(StringView Value);
  virtual String GetOuterHTML();
  virtual void SetOuterHTML(StringView Value);
  // A non-empty value sets "class", an empty one removes it.
  virtual void SetStyleClass(StringView Value);
  // The element an implied end tag before ST closes, or nil.
  virtual THtNode* FindParentForTag(StringView ST, THtNode* ARoot);
  virtual void SetSelfStyle(StringView Value) { SetAttribute(u"style", Value); }
  virtual String GetInnerText();
  // Keeps a first text child (or makes one) with the value; the rest goes.
  virtual void SetInnerText(StringView Value);
  virtual String GetRawInnerText();
  virtual bool QuirksMode() { return true; }
  // Clears the children and parses Text into the node (HTML, not case-sensitive).
  virtual void Parse(StringView Text);
  virtual void FastInnerHTML(TFastString& FS);
  virtual void FastInnerText(TFastString& FS);
  virtual void FastFormattedHTML(TFastString& FS, int Level, bool& AfterBlock, int Spaces);
  // Takes over the parser's current attribute list.
  virtual void ParseAttributes(THtmlParser& HP);
  // Moves the children into the parent's list before (or after) the node.
  virtual void MoveChildrentoParent(bool ABefore);
  // Parses Text and appends its nodes; answers the first of them (nil for none).
  virtual THtNode* AddHTML(StringView Text);
  // Styled-node hooks: nothing here.
  virtual void CSS(StringView Value);
  virtual void AddClass(StringView CSSClass);
  virtual void RemoveClass(StringView CSSClass);
  virtual bool HasClass(StringView CSSClass);

  // ---- properties ----
  String GetId() const { return GetAttribute(u"id"); }
  void SetId(StringView Value) { SetAttribute(u"id", Value); }
  String GetStyleClass() const { return GetAttribute(u"class"); }
  String GetSelfStyle() const { return GetAttribute(u"style"); }
  void ToggleClass(StringView CSSClass);
  // Parses "<x " + s + "/>" and takes over its attributes.
  void ParseAttributes(StringView s);
  // Moves all children but E2 into E2 at Index (-1 appends).
  void MoveChildrento(THtNode* E2, int Index);
  // Moves the child OldNode to the position of the child NewNode.
  void MoveNode(THtNode* OldNode, THtNode* NewNode);
  // Tagged nodes after the root up to this one in document order.
  int AbsoluteTagIndex();
  // "_id" numbers every element from this node on; a "datapacket" without
  // "id" gets the same number as its id.
  void EnumerateElements();
  // The inner text of Text parsed into a temporary node.
  static String HTMLtoText(StringView Text);
};

// The elements without content: br, img, link, col, hr, frame, input, meta, wbr.
bool IsVoidTag(StringView Tag);

enum THtSortCompareType { scCaseSensitive, scCaseInsensitive, scFloat, scDate };

// Iterates the items of a node list as node pointers, whether the list owns
// them or not.
template <class TItemIterator>
class TNodeIterator {
public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = THtNode*;
  using difference_type = std::ptrdiff_t;
  using pointer = THtNode* const*;
  using reference = THtNode*;

  TNodeIterator() = default;
  explicit TNodeIterator(TItemIterator it) : FIt(it) {}
  THtNode* operator*() const { return std::to_address(*FIt); }
  TNodeIterator& operator++()
  {
    ++FIt;
    return *this;
  }
  TNodeIterator operator++(int)
  {
    TNodeIterator old = *this;
    ++FIt;
    return old;
  }
  bool operator==(const TNodeIterator&) const = default;

private:
  TItemIterator FIt{};
};

// What both node lists share: reading, reordering and the bulk operations on
// their nodes. P is the item type: THtNode* for a query result, which owns
// nothing, and std::unique_ptr<THtNode> for a node's child list, which owns
// its children.
template <class P>
class TNodeListBase {
public:
  using const_iterator = TNodeIterator<typename std::vector<P>::const_iterator>;

  TNodeListBase(const TNodeListBase&) = delete;
  TNodeListBase& operator=(const TNodeListBase&) = delete;

  int Count() const { return static_cast<int>(FItems.size()); }
  // Index errors raise the list-index error.
  THtNode* GetNode(int Index) const;
  THtNode* operator[](int Index) const { return GetNode(Index); }
  THtNode* FirstNode() const { return FItems.empty() ? nullptr : std::to_address(FItems.front()); }
  const_iterator begin() const { return const_iterator(FItems.begin()); }
  const_iterator end() const { return const_iterator(FItems.end()); }

  void Exchange(int Index1, int Index2);
  // Moves the node at CurIndex to NewIndex; the nodes between shift by one.
  void Move(int CurIndex, int NewIndex);
  // Orders by Compare(a, b) (below, at or above 0); equal nodes keep their order.
  void Sort(const std::function<int(THtNode*, THtNode*)>& Compare);

  // The values of all nodes joined by ","; an empty first value adds no comma.
  String GetAttr(StringView Name) const;
  void SetAttr(StringView Name, StringView Value);
  // Applies "Name: Value" through each node's CSS.
  void SetCSS(StringView Name, StringView Value);
  // The first node's inner HTML.
  String GetHTML() const;
  void SetHTML(StringView Value);
  // The inner text of all nodes.
  String GetText() const;

  // AttrName is a comma-separated list of keys; a key starting with "^" sorts
  // against Asc.
  void SortbyAttr(StringView AttrName, THtSortCompareType Compare, bool Asc);
  // Orders by the named script function (the node against the pivot).
  void SortElements(StringView Compare, bool Asc);

protected:
  TNodeListBase() = default;
  ~TNodeListBase() = default;

  // Called after the items from From on changed place.
  virtual void Reordered(std::size_t From) = 0;
  std::size_t CheckedIndex(int Index, int Max) const;

  std::vector<P> FItems;

private:
  // Order(node, pivot) answers below, at or above 0.
  template <class Order, class Swapped>
  void QuickSort(int L, int R, Order&& order, Swapped&& swapped);
};

// A node's child list: it owns the children, frees those it deletes or
// clears, and keeps each child's next-sibling link and position current.
class THtChildNodeList final : public TNodeListBase<std::unique_ptr<THtNode>> {
public:
  THtChildNodeList() = default;
  ~THtChildNodeList() { Clear(); }

  // Appends; answers the node.
  THtNode* Add(std::unique_ptr<THtNode> Node);
  void Insert(int Index, std::unique_ptr<THtNode> Item);
  void Delete(int Index);
  // Takes the node out without freeing it.
  std::unique_ptr<THtNode> Extract(int Index);
  // Nil when the node is not in the list.
  std::unique_ptr<THtNode> Extract(THtNode* Item);
  // Takes the nodes out at once (what follows them is renumbered once);
  // answers them in the order given, nil for a node not in the list.
  std::vector<std::unique_ptr<THtNode>> Extract(std::span<THtNode* const> Items);
  // Constant time.
  int IndexOf(const THtNode* Item) const;
  void Clear();
  // Takes every node out (last first) and frees it.
  void Remove();

  // The number of tagged nodes, and of nodes with the node's tag, before the
  // node at Index: built once for all nodes, kept until the list or a tag in
  // it changes.
  int TaggedBefore(int Index) const;
  int SameTagBefore(int Index) const;
  void TagsChanged();
  // Changes whenever a node is added, removed or moved or a tag changes;
  // no two lists of the process ever answer the same stamp, so a value
  // cached for one stamp is current while the list answers it.
  std::uint64_t Stamp() const { return FStamp; }

private:
  void Reordered(std::size_t From) override;
  void CountTags() const;
  void Restamp();

  struct TTagCounts {
    int Tagged;
    int SameTag;
  };
  mutable std::vector<TTagCounts> FCounts;
  std::uint64_t FStamp = 0;
};

// A query result: a list of nodes it does not own, with a chained, jQuery-like
// set of bulk operations.
class THtNodeList final : public TNodeListBase<THtNode*> {
public:
  THtNodeList() = default;

  static IHtNodeList CreateResult() { return std::make_shared<THtNodeList>(); }

  int Add(THtNode* Node);
  THtNode* AddNode(THtNode* Node)
  {
    Add(Node);
    return Node;
  }
  void Insert(int Index, THtNode* Item);
  void Delete(int Index);
  // Nothing when absent.
  void RemoveItem(THtNode* Item);
  int IndexOf(const THtNode* Item) const;
  void Clear() { FItems.clear(); }

  // Adds a text child holding Value to every node; the list becomes the new nodes.
  THtNodeList& SetText(StringView Value);

  // Chained operations.
  THtNodeList& First();
  THtNodeList& Last();
  THtNodeList& Parent();
  THtNodeList& Children();
  THtNodeList& Append(StringView Tag);
  THtNodeList& Attribute(StringView Name, StringView Value);
  THtNodeList& Style(StringView StyleName, StringView StyleValue);
  THtNodeList& AddClass(StringView ClassName);
  THtNodeList& RemoveClass(StringView ClassName);
  THtNodeList& ToggleClass(StringView ClassName);
  THtNodeList& on(StringView EventName, StringView Func);
  THtNodeList& Each(StringView Func);
  // Takes every node out (last first) and deletes it from its parent; a node
  // listed twice, or inside another listed node, is freed once.
  void Remove();

private:
  void Reordered(std::size_t) override {}
};

}  // namespace html
