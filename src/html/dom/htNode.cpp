/*
 * Implements an in-memory document tree: nodes with sorted attributes, an owning child list and a
 * non-owning list for query results. A parent owns its children through THtChildNodeList, which
 * numbers them and chains them by FNextSibling; Reordered restores both after a change, and
 * IndexOf, NextNode and the sibling methods depend on it. The child list does not set FParent, so
 * the node methods that add or move children see to that. THtNodeList holds plain pointers, and
 * several of its chained calls replace its contents with the nodes they reached or made.
 */
#include "html/dom/htNode.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "html/base/htDateParse.h"
#include "html/base/htDictionary.h"
#include "html/base/htLists.h"
#include "html/base/htNumUtils.h"
#include "html/dom/htTreeVersion.h"

namespace html {

namespace {

// Starts above 0, which no kept answer is made at.
std::atomic<std::uint64_t> treeVersion{1};

}  // namespace

std::uint64_t TreeVersion()
{
  return treeVersion.load(std::memory_order_relaxed);
}

void AdvanceTreeVersion()
{
  treeVersion.fetch_add(1, std::memory_order_relaxed);
}

namespace {

// Compares unit by unit with ASCII letters folded, then puts the shorter text first: "Ab" comes
// before "abc".
int CompareFolded(StringView a, StringView b)
{
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t x = qvx::AsciiLowerChar(a[i]);
    const char16_t y = qvx::AsciiLowerChar(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

String Utf8Text(const std::string& s)
{
  return qvx::AsciiToString(s);
}

String TwoDigits(int v)
{
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02d", v);
  return Utf8Text(buffer);
}

String DatePart(const qvx::TDateParts& d)
{
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04d-", d.Year);
  return Utf8Text(buffer) + TwoDigits(d.Month) + u"-" + TwoDigits(d.Day);
}

String TimePart(const qvx::TDateParts& d)
{
  return TwoDigits(d.Hour) + u":" + TwoDigits(d.Minute) + u":" + TwoDigits(d.Second);
}

TDateTime ReadDate(const THtNode& node, StringView name, StringView mask)
{
  const String value = node.GetAttribute(name);
  return value.empty() ? 0 : ParseDateTimeStr(value, mask);
}

}  // namespace

// The comparison is exact, so Tag must already be in lower case.
bool IsVoidTag(StringView Tag)
{
  static constexpr StringView kVoid[] = {u"br", u"img", u"link", u"col", u"hr", u"frame", u"input", u"meta", u"wbr"};
  return std::find(std::begin(kVoid), std::end(kVoid), Tag) != std::end(kVoid);
}

// ---------------------------------------------------------------- attributes

int THtAttributes::Compare(StringView a, StringView b) const
{
  // This order is the sort order of FList; Find and both inserting methods must use the same one
  // or the binary search breaks.
  return CaseSensitive ? a.compare(b) : CompareFolded(a, b);
}

String THtAttributes::StoredName(StringView Name) const
{
  return CaseSensitive ? String(Name) : qvx::AsciiLower(Name);
}

// Binary search that keeps going left after a match, so Index is the first of equal names; without
// a match it is the place to insert. With "class", "href", "id" and a search for "id", href is
// less so lo becomes 2, then the match at 2 sets hi to 1 and Index stays 2.
bool THtAttributes::Find(StringView AttrName, int& Index) const
{
  int lo = 0;
  int hi = Count() - 1;
  bool found = false;
  if (AttrName.empty()) hi = -1;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    const int c = Compare(FList[static_cast<std::size_t>(mid)].Name, AttrName);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (c == 0) found = true;
    }
  }
  Index = lo;
  return found;
}

// Does not look for an existing entry: a second "id" goes in front of the first, and that newer
// one is what Find then returns.
void THtAttributes::Add(StringView AttrName, String AttrValue)
{
  int index;
  Find(AttrName, index);
  FList.insert(FList.begin() + index, THtAttribute{StoredName(AttrName), std::move(AttrValue)});
}

bool THtAttributes::SetAttribute(StringView Name, StringView Value)
{
  int index;
  if (Find(Name, index)) {
    String& stored = FList[static_cast<std::size_t>(index)].Value;
    if (stored == Value) return false;
    stored = String(Value);
    return true;
  }
  FList.insert(FList.begin() + index, THtAttribute{StoredName(Name), String(Value)});
  return true;
}

String THtAttributes::GetAttribute(StringView Name) const
{
  int index;
  return Find(Name, index) ? FList[static_cast<std::size_t>(index)].Value : String();
}

const THtAttribute& THtAttributes::GetItem(int Index) const
{
  if (Index < 0 || Index >= Count()) RaiseListIndexError(Index);
  return FList[static_cast<std::size_t>(Index)];
}

void THtAttributes::SetValue(int Index, String Value)
{
  GetItem(Index);
  FList[static_cast<std::size_t>(Index)].Value = std::move(Value);
}

int THtAttributes::Indexof(StringView AttrName) const
{
  int index;
  return Find(AttrName, index) ? index : -1;
}

void THtAttributes::ClearAttr(StringView Name)
{
  const int index = Indexof(Name);
  if (index >= 0) FList.erase(FList.begin() + index);
}

// ---------------------------------------------------------------- node

THtNode::~THtNode() = default;

// Creates the list on first demand; a node that never had one keeps FNodes null, hence the tests
// for it in the other methods.
THtChildNodeList& THtNode::GetNodes()
{
  if (!FNodes) FNodes = std::make_unique<THtChildNodeList>();
  return *FNodes;
}

void THtNode::RunScriptEvent(StringView) {}

std::intptr_t THtNode::RunScriptEventI(StringView, std::intptr_t)
{
  return 0;
}

// Passes the question up to the root, which is called with itself as ARoot, so that this code then
// returns NodeClass() instead of climbing again.
THtNodeClass THtNode::GetElementClass(StringView Tag, THtNode* ARoot)
{
  THtNode* root = ARoot ? ARoot : Root();
  if (root == this) return NodeClass();
  return root->GetElementClass(Tag, root);
}

THtNode* THtNode::AddChildOfClass(THtNodeClass NodeClass)
{
  std::unique_ptr<THtNode> node = NodeClass();
  node->FParent = this;
  AdvanceTreeVersion();
  return GetNodes().Add(std::move(node));
}

std::unique_ptr<THtAttributes> THtNode::CreateAttributes()
{
  return std::make_unique<THtAttributes>(false);
}

THtNode* THtNode::AddChild(THtNodeClass NodeClass)
{
  std::unique_ptr<THtNode> node = NodeClass();
  node->SetParent(this);
  return GetNodes().Add(std::move(node));
}

// Finds the child by its stored index and frees it together with its subtree. A node of another
// parent, or null, raises EListError.
void THtNode::DeleteChild(THtNode* Node)
{
  const int index = FNodes ? FNodes->IndexOf(Node) : -1;
  if (index < 0) throw qvx::EListError(u"Child node not found");
  FNodes->Delete(index);
}

void THtNode::DeleteAllChildren()
{
  if (FNodes) FNodes->Clear();
}

IHtNodeList THtNode::GetJQueryList(StringView, bool)
{
  return nullptr;
}

// Own content first, then the children in order. For an untagged child just its content is taken,
// not that of nodes below it.
String THtNode::TextContent() const
{
  String result = FContent;
  if (FNodes)
    for (const THtNode* child : *FNodes) result += child->FTag.empty() ? child->FContent : child->TextContent();
  return result;
}

bool THtNode::SetAttribute(StringView AttrName, StringView Value)
{
  if (!FAttributes) {
    // An empty value creates no attribute list, so the attribute stays absent; once the list
    // exists, an empty value is stored like any other.
    if (Value.empty()) return false;
    FAttributes = CreateAttributes();
  }
  return FAttributes->SetAttribute(AttrName, Value);
}

void THtNode::SetTag(StringView Value)
{
  FTag = String(Value);
  // The parent's cached tag counts are checked by list size, which a renamed child does not
  // change, so they must be dropped here.
  if (FParent && FParent->FNodes) FParent->FNodes->TagsChanged();
  const String folded = qvx::AsciiLower(Value);
  FTagHash = static_cast<std::int32_t>(RSHash(folded.data(), folded.size()));
}

int THtNode::Count() const
{
  return FNodes ? FNodes->Count() : 0;
}

THtNode* THtNode::AddNode(std::unique_ptr<THtNode> Node)
{
  Node->FParent = this;
  AdvanceTreeVersion();
  return GetNodes().Add(std::move(Node));
}

// Null when there is no list; with a list, an index out of range raises instead.
THtNode* THtNode::GetNode(int Index) const
{
  return FNodes ? FNodes->GetNode(Index) : nullptr;
}

void THtNode::Exchange(THtNode* Node1, THtNode* Node2)
{
  THtChildNodeList& nodes = GetNodes();
  nodes.Exchange(nodes.IndexOf(Node1), nodes.IndexOf(Node2));
}

int THtNode::Countof(StringView ATag) const
{
  int n = 0;
  if (FNodes)
    for (const THtNode* child : *FNodes)
      if (child->FTag == ATag) ++n;
  return n;
}

int THtNode::NodeIndex() const
{
  return FParent && FParent->FNodes ? FParent->FNodes->IndexOf(this) : -1;
}

// Number of tagged siblings before this node, text nodes left out: among text, b, text, i, node i
// has NodeIndex 3 but ChildIndex 1. A node without a parent gives 0.
int THtNode::ChildIndex() const
{
  const int index = NodeIndex();
  return index >= 0 ? FParent->FNodes->TaggedBefore(index) : 0;
}

int THtNode::TagIndex() const
{
  const int index = NodeIndex();
  return index >= 0 ? FParent->FNodes->SameTagBefore(index) : 0;
}

THtNode* THtNode::FirstChildTag() const
{
  if (FNodes)
    for (THtNode* child : *FNodes)
      if (child->IsElement()) return child;
  return nullptr;
}

THtNode* THtNode::LastChildTag() const
{
  if (FNodes)
    for (int i = FNodes->Count() - 1; i >= 0; --i)
      if (!FNodes->GetNode(i)->FTag.empty()) return FNodes->GetNode(i);
  return nullptr;
}

THtNode* THtNode::LastChild() const
{
  return Count() > 0 ? FNodes->GetNode(FNodes->Count() - 1) : nullptr;
}

THtNode* THtNode::Last()
{
  THtNode* node = this;
  while (THtNode* child = node->LastChild()) node = child;
  return node;
}

THtNode* THtNode::PreviousSibling() const
{
  const int index = NodeIndex();
  return index > 0 ? FParent->FNodes->GetNode(index - 1) : nullptr;
}

// Document order: first child, else the next sibling of this node or of the nearest ancestor that
// has one. The climb goes up to the root, so a walk begun inside a subtree runs on past its end.
THtNode* THtNode::NextNode() const
{
  if (Count() > 0) return FNodes->FirstNode();
  for (const THtNode* node = this; node; node = node->FParent)
    if (node->FNextSibling) return node->FNextSibling;
  return nullptr;
}

// Reverse of NextNode. In a with children b and d, where b holds c, going back from d gives c, and
// from b gives a.
THtNode* THtNode::PreviousNode() const
{
  if (THtNode* previous = PreviousSibling()) return previous->Last();
  return FParent;
}

THtNode* THtNode::Root()
{
  THtNode* node = this;
  while (node->FParent) node = node->FParent;
  return node;
}

bool THtNode::HasAsParent(const THtNode* Node) const
{
  for (const THtNode* p = FParent; p; p = p->FParent)
    if (p == Node) return true;
  return false;
}

bool THtNode::HasParentTag(StringView ATag) const
{
  return UpTo(ATag) != nullptr;
}

// Starts at the parent, so the node itself never matches, and returns the nearest ancestor
// carrying one of the tags.
THtNode* THtNode::UpTo(std::initializer_list<StringView> ATags) const
{
  for (THtNode* p = FParent; p; p = p->FParent)
    for (StringView tag : ATags)
      if (p->FTag == tag) return p;
  return nullptr;
}

String THtNode::Path() const
{
  String path = FTag;
  for (const THtNode* p = FParent; p; p = p->FParent) path = p->FTag + u"/" + path;
  return path;
}

THtNode* THtNode::FindNode(StringView NodeName) const
{
  if (FNodes)
    for (THtNode* child : *FNodes) {
      if (child->FTag == NodeName) return child;
      if (THtNode* found = child->FindNode(NodeName)) return found;
    }
  return nullptr;
}

THtNode* THtNode::FindNodebyAttr(StringView NodeName, StringView AttrName, StringView AttrValue) const
{
  if (FNodes)
    for (THtNode* child : *FNodes) {
      // A missing attribute reads as empty, so a search for an empty value also finds nodes
      // without it.
      if ((NodeName.empty() || child->FTag == NodeName) && child->GetAttribute(AttrName) == AttrValue) return child;
      if (THtNode* found = child->FindNodebyAttr(NodeName, AttrName, AttrValue)) return found;
    }
  return nullptr;
}

// Walks a slash-separated path one level of children at a time. It takes the first child of each
// name and does not come back for another: with "body/p" and p present in the second body alone,
// the result is null.
THtNode* THtNode::NodebyName(StringView NodeName) const
{
  const std::size_t slash = NodeName.find(u'/');
  const StringView first = NodeName.substr(0, slash);
  THtNode* node = nullptr;
  if (FNodes)
    for (THtNode* child : *FNodes)
      if (child->FTag == first) {
        node = child;
        break;
      }
  if (!node || slash == StringView::npos) return node;
  return node->NodebyName(NodeName.substr(slash + 1));
}

THtNode* THtNode::NodebyNameIndex(StringView AName, int Index) const
{
  if (FNodes)
    for (THtNode* child : *FNodes)
      if (child->FTag == AName && Index-- == 0) return child;
  return nullptr;
}

THtNode* THtNode::NodebyAttr(StringView AttrName, StringView AttrValue) const
{
  if (FNodes)
    for (THtNode* child : *FNodes)
      if (child->GetAttribute(AttrName) == AttrValue) return child;
  return nullptr;
}

THtNode* THtNode::NodebyNameAttr(StringView NodeName, StringView AttrName, StringView AttrValue) const
{
  if (FNodes)
    for (THtNode* child : *FNodes)
      if (child->FTag == NodeName && child->GetAttribute(AttrName) == AttrValue) return child;
  return nullptr;
}

String THtNode::GetAttribute(StringView Name) const
{
  return FAttributes ? FAttributes->GetAttribute(Name) : String();
}

bool THtNode::HasAttribute(StringView AttrName) const
{
  return FAttributes && FAttributes->Indexof(AttrName) >= 0;
}

bool THtNode::HasAttributeValue(StringView AttrName, StringView AttrValue) const
{
  return GetAttribute(AttrName) == AttrValue;
}

void THtNode::CopyAttributesFrom(const THtNode& Source)
{
  if (!Source.FAttributes) return;
  for (int i = 0; i < Source.FAttributes->Count(); ++i)
    SetAttribute(Source.FAttributes->GetName(i), Source.FAttributes->GetValue(i));
}

std::int32_t THtNode::GetAttrI(StringView Name) const
{
  const String text = GetAttribute(Name);
  int value = 0;
  if (!qvx::TryStrToInt(text, value)) throw qvx::EConvertError(u"'" + text + u"' is not a valid integer value");
  return value;
}

std::int32_t THtNode::GetAttrI(StringView Name, std::int32_t Default) const
{
  return qvx::StrToIntDef(GetAttribute(Name), Default);
}

void THtNode::SetAttrI(StringView Name, std::int32_t Value)
{
  SetAttribute(Name, qvx::IntToStr(Value));
}

double THtNode::GetAttrF(StringView Name) const
{
  return FastStrToFloat(GetAttribute(Name));
}

double THtNode::GetAttrF(StringView Name, double Default) const
{
  const String value = GetAttribute(Name);
  return value.empty() ? Default : FastStrToFloat(value);
}

// The format keeps at most two decimals, so the value may come back rounded; SetFloat and GetFloat
// preserve it.
void THtNode::SetAttrF(StringView Name, double Value)
{
  SetAttribute(Name, FormatFloatInvariant(u"0.##", Value));
}

double THtNode::GetFloat(StringView Name) const
{
  const std::string text = qvx::StringToUtf8(GetAttribute(Name));
  double value = 0;
  // from_chars ignores the locale, stops at the first character that does not fit and leaves value
  // alone on failure: "1.5px" gives 1.5 and "abc" gives 0.
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

void THtNode::SetFloat(StringView Name, double Value)
{
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, Value);
  SetAttribute(Name, Utf8Text(std::string(buffer, result.ptr)));
}

bool THtNode::GetAttrB(StringView Name) const
{
  const String value = GetAttribute(Name);
  return value == u"1" || value == u"true" || value == u"on";
}

bool THtNode::GetAttrB(StringView Name, bool Default) const
{
  // Default covers missing and empty values; other unrecognised text is false, not Default.
  return GetAttribute(Name).empty() ? Default : GetAttrB(Name);
}

void THtNode::SetAttrB(StringView Name, bool Value)
{
  SetAttribute(Name, Value ? u"1" : u"0");
}

TDateTime THtNode::GetDate(StringView Name) const
{
  return ReadDate(*this, Name, u"yyyy-mm-dd");
}

void THtNode::SetDate(StringView Name, TDateTime Value)
{
  SetAttribute(Name, DatePart(qvx::DecodeDateTime(Value)));
}

TDateTime THtNode::GetTime(StringView Name) const
{
  return ReadDate(*this, Name, u"hh:nn:ss");
}

void THtNode::SetTime(StringView Name, TDateTime Value)
{
  SetAttribute(Name, TimePart(qvx::DecodeDateTime(Value)));
}

TDateTime THtNode::GetDateTime(StringView Name) const
{
  return ReadDate(*this, Name, u"yyyy-mm-dd hh:nn:ss");
}

void THtNode::SetDateTime(StringView Name, TDateTime Value)
{
  const qvx::TDateParts parts = qvx::DecodeDateTime(Value);
  SetAttribute(Name, DatePart(parts) + u"T" + TimePart(parts));
}

// ---------------------------------------------------------------- HTML node

THtmlNode::THtmlNode(StringView ATag)
{
  SetTag(ATag);
  if (!ATag.empty()) TagType = htIdent;
}

void THtmlNode::SetStyleClass(StringView Value)
{
  // An empty value removes the attribute rather than storing it empty, so HasAttribute then
  // answers false.
  if (!Value.empty()) SetAttribute(u"class", Value);
  else if (FAttributes) FAttributes->ClearAttr(u"class");
}

void THtmlNode::SetInnerText(StringView Value)
{
  THtChildNodeList& nodes = GetNodes();
  const THtNode* first = nodes.Count() > 0 ? nodes.GetNode(0) : nullptr;
  // A leading plain text child is kept and reused; the rest are deleted from the end, so no
  // remaining child has to be renumbered.
  const int keep = first && first->Tag().empty() && first->TagType == htUnknown ? 1 : 0;
  while (nodes.Count() > keep) nodes.Delete(nodes.Count() - 1);
  THtNode* text = keep ? nodes.GetNode(0) : AddChildOfClass(GetElementClass(u"", nullptr));
  text->SetContent(String(Value));
}

// Moves the children next to this node, keeping their order, since index advances with each
// insertion. With parent list a, this, b and children x, y, ABefore gives a, x, y, this, b;
// otherwise a, this, x, y, b.
void THtmlNode::MoveChildrentoParent(bool ABefore)
{
  if (!FParent || !FNodes) return;
  THtChildNodeList& siblings = FParent->GetNodes();
  int index = siblings.IndexOf(this) + (ABefore ? 0 : 1);
  while (FNodes->Count() > 0) {
    THtNode* child = FNodes->GetNode(0);
    siblings.Insert(index++, FNodes->Extract(0));
    child->SetParent(FParent);
  }
}

void THtmlNode::MoveChildrento(THtNode* E2, int Index)
{
  if (!FNodes) return;
  // Extract changes the list, so the loop runs over a copy of the pointers.
  const std::vector<THtNode*> children(FNodes->begin(), FNodes->end());
  THtChildNodeList& target = E2->GetNodes();
  for (THtNode* child : children) {
    // E2 may itself be a child of this node and cannot be moved into itself.
    if (child == E2) continue;
    std::unique_ptr<THtNode> moved = FNodes->Extract(child);
    if (Index < 0) target.Add(std::move(moved));
    else target.Insert(Index++, std::move(moved));
    child->SetParent(E2);
  }
}

void THtmlNode::MoveNode(THtNode* OldNode, THtNode* NewNode)
{
  THtChildNodeList& nodes = GetNodes();
  const int from = nodes.IndexOf(OldNode);
  const int to = nodes.IndexOf(NewNode);
  if (from < 0 || to < 0) return;
  // The target place was read before the extraction, so the side depends on direction: in a, b, c
  // moving a onto c gives b, c, a, and moving c onto a gives c, a, b.
  nodes.Insert(to, nodes.Extract(from));
}

// Position among tagged nodes in document order, the root not counted and this node included, so
// the first element under the root gives 1.
int THtmlNode::AbsoluteTagIndex()
{
  int n = 0;
  for (THtNode* node = Root()->NextNode(); node; node = node->NextNode()) {
    if (!node->Tag().empty()) ++n;
    if (node == this) break;
  }
  return n;
}

// The walk ends with the document, not with this node's subtree. Skipped nodes take no number, so
// _id values run on from 0 without gaps.
void THtmlNode::EnumerateElements()
{
  int n = 0;
  for (THtNode* node = this; node; node = node->NextNode()) {
    if (node->Tag().empty() || node->TagType == htComment || node->TagType == htDirective) continue;
    const String id = qvx::IntToStr(n++);
    node->SetAttribute(u"_id", id);
    if (qvx::SameTextAscii(node->Tag(), u"datapacket") && !node->HasAttribute(u"id")) node->SetAttribute(u"id", id);
  }
}

void THtmlNode::ToggleClass(StringView CSSClass)
{
  if (HasClass(CSSClass)) RemoveClass(CSSClass);
  else AddClass(CSSClass);
}

void THtmlNode::CSS(StringView) {}
void THtmlNode::AddClass(StringView) {}
void THtmlNode::RemoveClass(StringView) {}

bool THtmlNode::HasClass(StringView)
{
  return false;
}

// ---------------------------------------------------------------- node lists

template <class P>
std::size_t TNodeListBase<P>::CheckedIndex(int Index, int Max) const
{
  // Callers pass Count() - 1 for an existing item and Count() for an insertion point; an empty
  // list gives Max -1, which rejects index 0.
  if (Index < 0 || Index > Max) RaiseListIndexError(Index);
  return static_cast<std::size_t>(Index);
}

template <class P>
THtNode* TNodeListBase<P>::GetNode(int Index) const
{
  return std::to_address(FItems[CheckedIndex(Index, Count() - 1)]);
}

template <class P>
void TNodeListBase<P>::Exchange(int Index1, int Index2)
{
  const std::size_t a = CheckedIndex(Index1, Count() - 1);
  const std::size_t b = CheckedIndex(Index2, Count() - 1);
  std::swap(FItems[a], FItems[b]);
  Reordered(std::min(a, b));
}

template <class P>
void TNodeListBase<P>::Move(int CurIndex, int NewIndex)
{
  const std::size_t from = CheckedIndex(CurIndex, Count() - 1);
  const std::size_t to = CheckedIndex(NewIndex, Count() - 1);
  const auto items = FItems.begin();
  // Rotation shifts just the items between the two places: in a, b, c, d, Move(0, 2) gives b, c,
  // a, d and Move(2, 0) gives c, a, b, d.
  if (from < to) std::rotate(items + static_cast<std::ptrdiff_t>(from), items + static_cast<std::ptrdiff_t>(from) + 1,
                             items + static_cast<std::ptrdiff_t>(to) + 1);
  else std::rotate(items + static_cast<std::ptrdiff_t>(to), items + static_cast<std::ptrdiff_t>(from),
                   items + static_cast<std::ptrdiff_t>(from) + 1);
  Reordered(std::min(from, to));
}

template <class P>
void TNodeListBase<P>::Sort(const std::function<int(THtNode*, THtNode*)>& Compare)
{
  // Stable, so nodes that compare equal keep their order, which SortbyAttr and SortElements do not
  // promise. Compare must be a consistent ordering.
  std::stable_sort(FItems.begin(), FItems.end(),
                   [&Compare](const P& a, const P& b) { return Compare(std::to_address(a), std::to_address(b)) < 0; });
  Reordered(0);
}

template <class P>
String TNodeListBase<P>::GetAttr(StringView Name) const
{
  String result;
  for (const THtNode* node : *this) {
    if (!result.empty()) result += u',';
    result += node->GetAttribute(Name);
  }
  return result;
}

template <class P>
void TNodeListBase<P>::SetAttr(StringView Name, StringView Value)
{
  for (THtNode* node : *this) node->SetAttribute(Name, Value);
}

template <class P>
void TNodeListBase<P>::SetCSS(StringView Name, StringView Value)
{
  const String declaration = String(Name) + u": " + String(Value);
  for (THtNode* node : *this)
    if (auto* html = dynamic_cast<THtmlNode*>(node)) html->CSS(declaration);
}

template <class P>
String TNodeListBase<P>::GetHTML() const
{
  auto* html = dynamic_cast<THtmlNode*>(FirstNode());
  return html ? html->GetInnerHTML() : String();
}

template <class P>
void TNodeListBase<P>::SetHTML(StringView Value)
{
  for (THtNode* node : *this)
    if (auto* html = dynamic_cast<THtmlNode*>(node)) html->SetInnerHTML(Value);
}

template <class P>
String TNodeListBase<P>::GetText() const
{
  String result;
  for (THtNode* node : *this)
    if (auto* html = dynamic_cast<THtmlNode*>(node)) result += html->GetInnerText();
  return result;
}

template <class P>
template <class Order, class Swapped>
void TNodeListBase<P>::QuickSort(int L, int R, Order&& order, Swapped&& swapped)
{
  // Hoare partition around the middle item; recursion on the left part, a
  // loop on the right.
  const auto at = [this](int i) { return std::to_address(FItems[static_cast<std::size_t>(i)]); };
  while (L < R) {
    int i = L;
    int j = R;
    // The pivot is held as a node, not a place, since swaps may move it. It also stops both scans
    // on the first pass, so order must give 0 for a node against itself.
    THtNode* pivot = at((L + R) / 2);
    while (i <= j) {
      while (order(at(i), pivot) < 0) ++i;
      while (order(at(j), pivot) > 0) --j;
      if (i <= j) {
        if (i != j) {
          // Values 3, 1, 2 with pivot 1: i stays at 0, j moves to 1, the swap gives 1, 3, 2; the
          // right part then sorts 3, 2.
          std::swap(FItems[static_cast<std::size_t>(i)], FItems[static_cast<std::size_t>(j)]);
          swapped(at(i), at(j));
        }
        ++i;
        --j;
      }
    }
    if (L < j) QuickSort(L, j, order, swapped);
    L = i;
  }
}

// Sorts by one or more comma-separated attribute names, where a leading ^ turns the direction
// round: "name,^size" with Asc true sorts name upward and size downward within equal names.
template <class P>
void TNodeListBase<P>::SortbyAttr(StringView AttrName, THtSortCompareType Compare, bool Asc)
{
  struct TKey {
    String Name;
    bool Ascending;
  };
  std::vector<TKey> keys;
  for (StringView rest = AttrName; !rest.empty();) {
    const std::size_t comma = rest.find(u',');
    StringView key = rest.substr(0, comma);
    rest = comma == StringView::npos ? StringView() : rest.substr(comma + 1);
    const bool reversed = key.starts_with(u'^');
    if (reversed) key.remove_prefix(1);
    keys.push_back({String(key), reversed ? !Asc : Asc});
  }
  const auto compareValues = [Compare](const String& a, const String& b) -> int {
    switch (Compare) {
      case scCaseSensitive:
        return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
      case scCaseInsensitive:
        return CompareFolded(a, b);
      case scFloat: {
        const double x = FastStrToFloat(a);
        const double y = FastStrToFloat(b);
        return x < y ? -1 : (x > y ? 1 : 0);
      }
      case scDate: {
        const double x = a.empty() ? 0 : ParseDateTimeStr(a, u"");
        const double y = b.empty() ? 0 : ParseDateTimeStr(b, u"");
        return x < y ? -1 : (x > y ? 1 : 0);
      }
    }
    return 0;
  };
  const auto order = [&](const THtNode* a, const THtNode* b) {
    for (const TKey& key : keys) {
      const int c = compareValues(a->GetAttribute(key.Name), b->GetAttribute(key.Name));
      if (c != 0) return key.Ascending ? c : -c;
    }
    return 0;
  };
  QuickSort(0, Count() - 1, order, [](THtNode*, THtNode*) {});
  // QuickSort swaps items directly, so a child list's indexes and sibling links are stale until
  // this call.
  Reordered(0);
}

template <class P>
void TNodeListBase<P>::SortElements(StringView Compare, bool)
{
  // The script function receives the pivot node as its integer argument.
  const auto order = [Compare](THtNode* node, THtNode* pivot) {
    // The script's answer is used like a comparison: below 0 puts node before pivot.
    return node->RunScriptEventI(Compare, reinterpret_cast<std::intptr_t>(pivot));
  };
  // A query result keeps the document in step: two siblings it exchanges are
  // exchanged in their parent too.
  const auto swapped = [this](THtNode* a, THtNode* b) {
    THtNode* parent = a->Parent();
    if (!parent || parent != b->Parent() || !parent->ChildNodeList()) return;
    THtChildNodeList& siblings = *parent->ChildNodeList();
    // When the list being sorted is the parent's own, QuickSort has already swapped the items, and
    // exchanging them again would work against it.
    if (static_cast<const void*>(&siblings) == static_cast<const void*>(this)) return;
    siblings.Exchange(siblings.IndexOf(a), siblings.IndexOf(b));
  };
  QuickSort(0, Count() - 1, order, swapped);
  Reordered(0);
}

// The template bodies above are defined in this source file, so other units link against these two
// instantiations; another item type needs its own line.
template class TNodeListBase<THtNode*>;
template class TNodeListBase<std::unique_ptr<THtNode>>;

// ---- the child list

void THtChildNodeList::Restamp()
{
  // One counter serves all lists, so two lists do not share a stamp, and the added 1 keeps 0
  // unused.
  static std::atomic<std::uint64_t> stamps{0};
  FStamp = stamps.fetch_add(1, std::memory_order_relaxed) + 1;
}

void THtChildNodeList::TagsChanged()
{
  FCounts.clear();
  Restamp();
}

// Restores the list's invariants from place From on: FIndex equals the position and FNextSibling
// points at the next item or is null. Items before From keep their index, so callers pass the
// lowest place touched.
void THtChildNodeList::Reordered(std::size_t From)
{
  FCounts.clear();
  Restamp();
  // The item before From also needs its link renewed; after removing the last of a, b, c, From is
  // 2 and b gets null.
  if (From > 0 && From <= FItems.size()) FItems[From - 1]->FNextSibling = From < FItems.size() ? FItems[From].get() : nullptr;
  for (std::size_t i = From; i < FItems.size(); ++i) {
    FItems[i]->FIndex = static_cast<int>(i);
    FItems[i]->FNextSibling = i + 1 < FItems.size() ? FItems[i + 1].get() : nullptr;
  }
}

THtNode* THtChildNodeList::Add(std::unique_ptr<THtNode> Node)
{
  FItems.push_back(std::move(Node));
  Reordered(FItems.size() - 1);
  return FItems.back().get();
}

void THtChildNodeList::Insert(int Index, std::unique_ptr<THtNode> Item)
{
  const std::size_t at = CheckedIndex(Index, Count());
  FItems.insert(FItems.begin() + static_cast<std::ptrdiff_t>(at), std::move(Item));
  Reordered(at);
}

void THtChildNodeList::Delete(int Index)
{
  // The returned owner is discarded, which frees the node after the list has been put in order.
  Extract(Index);
}

std::unique_ptr<THtNode> THtChildNodeList::Extract(int Index)
{
  const std::size_t at = CheckedIndex(Index, Count() - 1);
  std::unique_ptr<THtNode> node = std::move(FItems[at]);
  FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(at));
  Reordered(at);
  // Clearing both drops the old sibling chain and makes IndexOf answer -1. FParent is left as it
  // was, so a caller that rehomes the node sets it.
  node->FNextSibling = nullptr;
  node->FIndex = -1;
  return node;
}

std::unique_ptr<THtNode> THtChildNodeList::Extract(THtNode* Item)
{
  const int index = IndexOf(Item);
  return index >= 0 ? Extract(index) : nullptr;
}

// Takes many nodes with one renumbering. The result lines up with Items, holding null for a node
// that is not in the list or was named before.
std::vector<std::unique_ptr<THtNode>> THtChildNodeList::Extract(std::span<THtNode* const> Items)
{
  std::vector<std::unique_ptr<THtNode>> taken(Items.size());
  std::size_t first = FItems.size();
  for (std::size_t i = 0; i < Items.size(); ++i) {
    const int index = IndexOf(Items[i]);
    if (index < 0) continue;
    const auto at = static_cast<std::size_t>(index);
    taken[i] = std::move(FItems[at]);
    taken[i]->FNextSibling = nullptr;
    taken[i]->FIndex = -1;
    first = std::min(first, at);
  }
  if (first == FItems.size()) return taken;
  // Taken slots stay as nulls until here, so the stored indexes remain right throughout the loop.
  std::erase(FItems, nullptr);
  Reordered(first);
  return taken;
}

int THtChildNodeList::IndexOf(const THtNode* Item) const
{
  if (!Item) return -1;
  const int index = Item->FIndex;
  // Constant time. The index alone may stem from another list, so the pointer at that place must
  // match too.
  return index >= 0 && index < Count() && FItems[static_cast<std::size_t>(index)].get() == Item ? index : -1;
}

void THtChildNodeList::Clear()
{
  // Freed after the list is empty, so that nothing reaches a half-freed list.
  std::vector<std::unique_ptr<THtNode>> items = std::move(FItems);
  FItems.clear();
  FCounts.clear();
  Restamp();
  while (!items.empty()) items.pop_back();
}

void THtChildNodeList::Remove()
{
  while (!FItems.empty()) Delete(Count() - 1);
}

void THtChildNodeList::CountTags() const
{
  // Changes of order or tag clear FCounts, so equal sizes mean the cache is current.
  if (FCounts.size() == FItems.size()) return;
  FCounts.clear();
  FCounts.reserve(FItems.size());
  std::unordered_map<StringView, int> seen;
  int tagged = 0;
  for (const auto& node : FItems) {
    int& sameTag = seen[node->Tag()];
    // Recorded before counting the node itself: tags p, none, b, p give Tagged 0, 1, 1, 2 and
    // SameTag 0, 0, 0, 1.
    FCounts.push_back({tagged, sameTag});
    ++sameTag;
    if (!node->Tag().empty()) ++tagged;
  }
}

int THtChildNodeList::TaggedBefore(int Index) const
{
  CountTags();
  return FCounts[CheckedIndex(Index, Count() - 1)].Tagged;
}

int THtChildNodeList::SameTagBefore(int Index) const
{
  CountTags();
  return FCounts[CheckedIndex(Index, Count() - 1)].SameTag;
}

// ---- the query result

int THtNodeList::Add(THtNode* Node)
{
  FItems.push_back(Node);
  return Count() - 1;
}

void THtNodeList::Insert(int Index, THtNode* Item)
{
  FItems.insert(FItems.begin() + static_cast<std::ptrdiff_t>(CheckedIndex(Index, Count())), Item);
}

void THtNodeList::Delete(int Index)
{
  FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(CheckedIndex(Index, Count() - 1)));
}

void THtNodeList::RemoveItem(THtNode* Item)
{
  const int index = IndexOf(Item);
  if (index >= 0) Delete(index);
}

int THtNodeList::IndexOf(const THtNode* Item) const
{
  const auto it = std::find(FItems.begin(), FItems.end(), Item);
  return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

// Adds a text child to each node without removing what is there, then makes the new text nodes the
// list's contents.
THtNodeList& THtNodeList::SetText(StringView Value)
{
  std::vector<THtNode*> texts;
  for (THtNode* node : FItems) {
    THtNode* text = node->AddChildOfClass(node->GetElementClass(u"", nullptr));
    text->SetContent(String(Value));
    texts.push_back(text);
  }
  FItems = std::move(texts);
  return *this;
}

THtNodeList& THtNodeList::First()
{
  if (FItems.size() > 1) FItems.resize(1);
  return *this;
}

THtNodeList& THtNodeList::Last()
{
  if (FItems.size() > 1) FItems = {FItems.back()};
  return *this;
}

// Siblings yield their parent once each, so it can appear several times; nodes without a parent
// drop out.
THtNodeList& THtNodeList::Parent()
{
  std::vector<THtNode*> parents;
  for (THtNode* node : FItems)
    if (node->Parent()) parents.push_back(node->Parent());
  FItems = std::move(parents);
  return *this;
}

THtNodeList& THtNodeList::Children()
{
  std::vector<THtNode*> children;
  for (THtNode* node : FItems)
    if (const THtChildNodeList* list = node->ChildNodeList()) children.insert(children.end(), list->begin(), list->end());
  FItems = std::move(children);
  return *this;
}

// Later calls in the chain act on the new children, not on the nodes they were added to.
THtNodeList& THtNodeList::Append(StringView Tag)
{
  std::vector<THtNode*> added;
  for (THtNode* node : FItems) {
    THtNodeClass nodeClass = node->GetElementClass(Tag, nullptr);
    if (!nodeClass) continue;
    THtNode* child = node->AddChild(nodeClass);
    child->SetTag(Tag);
    child->TagType = htIdent;
    added.push_back(child);
  }
  FItems = std::move(added);
  return *this;
}

THtNodeList& THtNodeList::Attribute(StringView Name, StringView Value)
{
  SetAttr(Name, Value);
  return *this;
}

THtNodeList& THtNodeList::Style(StringView StyleName, StringView StyleValue)
{
  SetCSS(StyleName, StyleValue);
  return *this;
}

THtNodeList& THtNodeList::AddClass(StringView ClassName)
{
  for (THtNode* node : FItems)
    if (auto* html = dynamic_cast<THtmlNode*>(node)) html->AddClass(ClassName);
  return *this;
}

THtNodeList& THtNodeList::RemoveClass(StringView ClassName)
{
  for (THtNode* node : FItems)
    if (auto* html = dynamic_cast<THtmlNode*>(node)) html->RemoveClass(ClassName);
  return *this;
}

THtNodeList& THtNodeList::ToggleClass(StringView ClassName)
{
  for (THtNode* node : FItems)
    if (auto* html = dynamic_cast<THtmlNode*>(node)) html->ToggleClass(ClassName);
  return *this;
}

THtNodeList& THtNodeList::on(StringView EventName, StringView Func)
{
  SetAttr(u"on" + String(EventName), Func);
  return *this;
}

THtNodeList& THtNodeList::Each(StringView Func)
{
  for (THtNode* node : FItems) node->RunScriptEvent(Func);
  return *this;
}

void THtNodeList::Remove()
{
  // A node inside another listed node goes with it, and a node listed twice
  // is deleted once: nothing is freed twice.
  const std::unordered_set<const THtNode*> listed(FItems.begin(), FItems.end());
  const auto insideListed = [&listed](const THtNode* node) {
    for (const THtNode* up = node->Parent(); up; up = up->Parent())
      if (listed.contains(up)) return true;
    return false;
  };
  std::vector<THtNode*> victims;
  std::unordered_set<const THtNode*> taken;
  // All victims are chosen before the first deletion, since insideListed follows parent pointers.
  // Nodes without a parent have no list to be deleted from and are skipped.
  for (auto it = FItems.rbegin(); it != FItems.rend(); ++it)
    if ((*it)->Parent() && !insideListed(*it) && taken.insert(*it).second) victims.push_back(*it);
  // Emptied first, so the result holds no pointer to a freed node.
  FItems.clear();
  // The parent is still alive, as no victim has another listed node above it.
  for (THtNode* node : victims) node->Parent()->DeleteChild(node);
}

}  // namespace html
