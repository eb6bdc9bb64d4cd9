#include "html/dom/htNode.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>

#include "Common/xUnicode.h"
#include "html/base/htDateParse.h"
#include "html/base/htDictionary.h"
#include "html/base/htLists.h"
#include "html/base/htNumUtils.h"

namespace html {

namespace {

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

// A decimal integer with an optional sign that fits 32 bits; nothing else.
std::optional<std::int32_t> DecimalInt32(StringView Text)
{
  const std::string text = qvx::StringToUtf8(Text);
  std::int32_t value = 0;
  const char* first = text.data() + (text.starts_with('+') ? 1 : 0);
  const auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

bool IsVoidTag(StringView Tag)
{
  static constexpr StringView kVoid[] = {u"br", u"img", u"link", u"col", u"hr", u"frame", u"input", u"meta", u"wbr"};
  return std::find(std::begin(kVoid), std::end(kVoid), Tag) != std::end(kVoid);
}

// ---------------------------------------------------------------- attributes

int THtAttributes::Compare(StringView a, StringView b) const
{
  return CaseSensitive ? a.compare(b) : CompareFolded(a, b);
}

String THtAttributes::StoredName(StringView Name) const
{
  return CaseSensitive ? String(Name) : qvx::AsciiLower(Name);
}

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

THtNodeList& THtNode::GetNodes()
{
  if (!FNodes) FNodes = std::make_unique<THtNodeList>(true);
  return *FNodes;
}

void THtNode::RunScriptEvent(StringView) {}

std::intptr_t THtNode::RunScriptEventI(StringView, std::intptr_t)
{
  return 0;
}

THtNodeClass THtNode::GetElementClass(StringView Tag, THtNode* ARoot)
{
  THtNode* root = ARoot ? ARoot : Root();
  if (root == this) return NodeClass();
  return root->GetElementClass(Tag, root);
}

THtNode* THtNode::AddChildOfClass(THtNodeClass NodeClass)
{
  THtNode* node = NodeClass();
  node->FParent = this;
  GetNodes().Add(node);
  return node;
}

std::unique_ptr<THtAttributes> THtNode::CreateAttributes()
{
  return std::make_unique<THtAttributes>(false);
}

THtNode* THtNode::AddChild(THtNodeClass NodeClass)
{
  THtNode* node = NodeClass();
  node->SetParent(this);
  GetNodes().Add(node);
  return node;
}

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
    if (Value.empty()) return false;
    FAttributes = CreateAttributes();
  }
  return FAttributes->SetAttribute(AttrName, Value);
}

void THtNode::SetTag(StringView Value)
{
  FTag = String(Value);
  const String folded = qvx::AsciiLower(Value);
  FTagHash = static_cast<std::int32_t>(RSHash(folded.data(), folded.size()));
}

int THtNode::Count() const
{
  return FNodes ? FNodes->Count() : 0;
}

void THtNode::AddNode(THtNode* Node)
{
  Node->FParent = this;
  GetNodes().Add(Node);
}

THtNode* THtNode::GetNode(int Index) const
{
  return FNodes ? FNodes->GetNode(Index) : nullptr;
}

void THtNode::Exchange(THtNode* Node1, THtNode* Node2)
{
  THtNodeList& nodes = GetNodes();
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

int THtNode::ChildIndex() const
{
  if (!FParent || !FParent->FNodes) return 0;
  int n = 0;
  for (const THtNode* sibling : *FParent->FNodes) {
    if (sibling == this) break;
    if (!sibling->FTag.empty()) ++n;
  }
  return n;
}

int THtNode::TagIndex() const
{
  if (!FParent || !FParent->FNodes) return 0;
  int n = 0;
  for (const THtNode* sibling : *FParent->FNodes) {
    if (sibling == this) break;
    if (sibling->FTag == FTag) ++n;
  }
  return n;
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

THtNode* THtNode::NextNode() const
{
  if (Count() > 0) return FNodes->FirstNode();
  for (const THtNode* node = this; node; node = node->FParent)
    if (node->FNextSibling) return node->FNextSibling;
  return nullptr;
}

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
      if ((NodeName.empty() || child->FTag == NodeName) && child->GetAttribute(AttrName) == AttrValue) return child;
      if (THtNode* found = child->FindNodebyAttr(NodeName, AttrName, AttrValue)) return found;
    }
  return nullptr;
}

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
  const std::optional<std::int32_t> value = DecimalInt32(text);
  if (!value) throw qvx::EConvertError(u"'" + text + u"' is not a valid integer value");
  return *value;
}

std::int32_t THtNode::GetAttrI(StringView Name, std::int32_t Default) const
{
  return DecimalInt32(GetAttribute(Name)).value_or(Default);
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

void THtNode::SetAttrF(StringView Name, double Value)
{
  SetAttribute(Name, FormatFloatInvariant(u"0.##", Value));
}

double THtNode::GetFloat(StringView Name) const
{
  const std::string text = qvx::StringToUtf8(GetAttribute(Name));
  double value = 0;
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
  if (!Value.empty()) SetAttribute(u"class", Value);
  else if (FAttributes) FAttributes->ClearAttr(u"class");
}

void THtmlNode::SetInnerText(StringView Value)
{
  THtNodeList& nodes = GetNodes();
  const THtNode* first = nodes.Count() > 0 ? nodes.GetNode(0) : nullptr;
  const int keep = first && first->Tag().empty() && first->TagType == htUnknown ? 1 : 0;
  while (nodes.Count() > keep) nodes.Delete(nodes.Count() - 1);
  THtNode* text = keep ? nodes.GetNode(0) : AddChildOfClass(GetElementClass(u"", nullptr));
  text->SetContent(String(Value));
}

void THtmlNode::MoveChildrentoParent(bool ABefore)
{
  if (!FParent || !FNodes) return;
  THtNodeList& siblings = FParent->GetNodes();
  int index = siblings.IndexOf(this) + (ABefore ? 0 : 1);
  std::vector<THtNode*> children(FNodes->begin(), FNodes->end());
  for (THtNode* child : children) {
    FNodes->RemoveItem(child);
    siblings.Insert(index++, child);
    child->SetParent(FParent);
  }
}

void THtmlNode::MoveChildrento(THtNode* E2, int Index)
{
  if (!FNodes) return;
  std::vector<THtNode*> children(FNodes->begin(), FNodes->end());
  THtNodeList& target = E2->GetNodes();
  for (THtNode* child : children) {
    if (child == E2) continue;
    FNodes->RemoveItem(child);
    if (Index < 0) target.Add(child);
    else target.Insert(Index++, child);
    child->SetParent(E2);
  }
}

void THtmlNode::MoveNode(THtNode* OldNode, THtNode* NewNode)
{
  THtNodeList& nodes = GetNodes();
  const int to = nodes.IndexOf(NewNode);
  if (nodes.IndexOf(OldNode) < 0 || to < 0) return;
  nodes.RemoveItem(OldNode);
  nodes.Insert(to, OldNode);
}

int THtmlNode::AbsoluteTagIndex()
{
  int n = 0;
  for (THtNode* node = Root()->NextNode(); node; node = node->NextNode()) {
    if (!node->Tag().empty()) ++n;
    if (node == this) break;
  }
  return n;
}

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

// ---------------------------------------------------------------- node list

THtNode* THtNodeList::GetNode(int Index) const
{
  if (Index < 0 || Index >= Count()) RaiseListIndexError(Index);
  return FItems[static_cast<std::size_t>(Index)];
}

void THtNodeList::LinkAround(int Index)
{
  if (!FOwnsObjects) return;
  const auto at = [this](int i) { return i >= 0 && i < Count() ? FItems[static_cast<std::size_t>(i)] : nullptr; };
  if (THtNode* previous = at(Index - 1)) previous->FNextSibling = at(Index);
  if (THtNode* node = at(Index)) node->FNextSibling = at(Index + 1);
}

int THtNodeList::Add(THtNode* Node)
{
  FItems.push_back(Node);
  LinkAround(Count() - 1);
  return Count() - 1;
}

void THtNodeList::Insert(int Index, THtNode* Item)
{
  if (Index < 0 || Index > Count()) RaiseListIndexError(Index);
  FItems.insert(FItems.begin() + Index, Item);
  LinkAround(Index);
}

void THtNodeList::Delete(int Index)
{
  THtNode* node = GetNode(Index);
  FItems.erase(FItems.begin() + Index);
  LinkAround(Index - 1);
  if (FOwnsObjects) {
    node->FNextSibling = nullptr;
    delete node;
  }
}

void THtNodeList::Exchange(int Index1, int Index2)
{
  GetNode(Index1);
  GetNode(Index2);
  std::swap(FItems[static_cast<std::size_t>(Index1)], FItems[static_cast<std::size_t>(Index2)]);
  LinkAround(Index1);
  LinkAround(Index2);
  LinkAround(Index1 - 1);
  LinkAround(Index2 - 1);
}

void THtNodeList::RemoveItem(THtNode* Item)
{
  const int index = IndexOf(Item);
  if (index < 0) return;
  FItems.erase(FItems.begin() + index);
  LinkAround(index - 1);
  if (FOwnsObjects) Item->FNextSibling = nullptr;
}

int THtNodeList::IndexOf(const THtNode* Item) const
{
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i] == Item) return static_cast<int>(i);
  return -1;
}

void THtNodeList::Clear()
{
  std::vector<THtNode*> items = std::move(FItems);
  FItems.clear();
  if (FOwnsObjects)
    for (THtNode* node : items) delete node;
}

void THtNodeList::Relink()
{
  if (!FOwnsObjects) return;
  for (std::size_t i = 0; i < FItems.size(); ++i)
    FItems[i]->FNextSibling = i + 1 < FItems.size() ? FItems[i + 1] : nullptr;
}

String THtNodeList::GetAttr(StringView Name) const
{
  String result;
  for (const THtNode* node : FItems) {
    if (!result.empty()) result += u',';
    result += node->GetAttribute(Name);
  }
  return result;
}

void THtNodeList::SetAttr(StringView Name, StringView Value)
{
  for (THtNode* node : FItems) node->SetAttribute(Name, Value);
}

void THtNodeList::SetCSS(StringView Name, StringView Value)
{
  const String declaration = String(Name) + u": " + String(Value);
  for (THtNode* node : FItems)
    if (auto* html = dynamic_cast<THtmlNode*>(node)) html->CSS(declaration);
}

String THtNodeList::GetHTML() const
{
  auto* html = FItems.empty() ? nullptr : dynamic_cast<THtmlNode*>(FItems.front());
  return html ? html->GetInnerHTML() : String();
}

void THtNodeList::SetHTML(StringView Value)
{
  for (THtNode* node : FItems)
    if (auto* html = dynamic_cast<THtmlNode*>(node)) html->SetInnerHTML(Value);
}

String THtNodeList::GetText() const
{
  String result;
  for (THtNode* node : FItems)
    if (auto* html = dynamic_cast<THtmlNode*>(node)) result += html->GetInnerText();
  return result;
}

void THtNodeList::ReplaceItems(std::vector<THtNode*> Items)
{
  QVX_ASSERT(!FOwnsObjects, "a child list cannot be replaced by other nodes");
  FItems = std::move(Items);
}

THtNodeList& THtNodeList::SetText(StringView Value)
{
  std::vector<THtNode*> texts;
  for (THtNode* node : FItems) {
    THtNode* text = node->AddChildOfClass(node->GetElementClass(u"", nullptr));
    text->SetContent(String(Value));
    texts.push_back(text);
  }
  ReplaceItems(std::move(texts));
  return *this;
}

THtNodeList& THtNodeList::First()
{
  if (FItems.size() > 1) ReplaceItems({FItems.front()});
  return *this;
}

THtNodeList& THtNodeList::Last()
{
  if (FItems.size() > 1) ReplaceItems({FItems.back()});
  return *this;
}

THtNodeList& THtNodeList::Parent()
{
  std::vector<THtNode*> parents;
  for (THtNode* node : FItems)
    if (node->Parent()) parents.push_back(node->Parent());
  ReplaceItems(std::move(parents));
  return *this;
}

THtNodeList& THtNodeList::Children()
{
  std::vector<THtNode*> children;
  for (THtNode* node : FItems)
    if (const THtNodeList* list = node->ChildNodeList()) children.insert(children.end(), list->begin(), list->end());
  ReplaceItems(std::move(children));
  return *this;
}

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
  ReplaceItems(std::move(added));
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
  while (!FItems.empty()) {
    THtNode* node = FItems.back();
    FItems.pop_back();
    if (node->Parent()) node->Parent()->DeleteChild(node);
  }
}

template <class Order, class Swapped>
void THtNodeList::QuickSort(int L, int R, Order&& order, Swapped&& swapped)
{
  // Hoare partition around the middle item; recursion on the left part, a
  // loop on the right.
  while (L < R) {
    int i = L;
    int j = R;
    THtNode* pivot = FItems[static_cast<std::size_t>((L + R) / 2)];
    while (i <= j) {
      while (order(FItems[static_cast<std::size_t>(i)], pivot) < 0) ++i;
      while (order(FItems[static_cast<std::size_t>(j)], pivot) > 0) --j;
      if (i <= j) {
        if (i != j) {
          std::swap(FItems[static_cast<std::size_t>(i)], FItems[static_cast<std::size_t>(j)]);
          swapped(FItems[static_cast<std::size_t>(i)], FItems[static_cast<std::size_t>(j)]);
        }
        ++i;
        --j;
      }
    }
    if (L < j) QuickSort(L, j, order, swapped);
    L = i;
  }
}

void THtNodeList::SortbyAttr(StringView AttrName, THtSortCompareType Compare, bool Asc)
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
  Relink();
}

void THtNodeList::SortElements(StringView Compare, bool)
{
  // The script function receives the pivot node as its integer argument.
  const auto order = [Compare](THtNode* node, THtNode* pivot) {
    return node->RunScriptEventI(Compare, reinterpret_cast<std::intptr_t>(pivot));
  };
  // A query result keeps the document in step: two siblings it exchanges are
  // exchanged in their parent too.
  const auto swapped = [this](THtNode* a, THtNode* b) {
    THtNode* parent = a->Parent();
    if (!parent || parent != b->Parent() || !parent->ChildNodeList() || parent->ChildNodeList() == this) return;
    THtNodeList& siblings = *parent->ChildNodeList();
    siblings.Exchange(siblings.IndexOf(a), siblings.IndexOf(b));
  };
  QuickSort(0, Count() - 1, order, swapped);
  Relink();
}

}  // namespace html
