/*
 * Holds an XML tree in memory, with lookup by name, path or attribute, typed access to attribute
 * values, and copying and merging of subtrees. A parent owns its children and each child points
 * back at it, so moving a node between parents means Unlink and then Add. Values and attributes
 * stay as stored until Prepare decodes them in place; GetValue, SetValue, GetValues and SetValues
 * call it first, and code that touches FValue or FAttr directly must mind FPrepared. Names are
 * compared by differing rules: case folding, exact match, or ASCII case with ampersands ignored.
 */
#include "Common/xXML.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "Common/xException.h"
#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "Common/xBase64.h"

namespace qvx {

namespace {

// ASCII case-insensitive equality that ignores every "&" (accelerator marks in captions).
bool SameTextNoAmp(StringView a, StringView b)
{
  std::size_t i = 0, j = 0;
  for (;;) {
    while (i < a.size() && a[i] == u'&') ++i;
    while (j < b.size() && b[j] == u'&') ++j;
    // Marks at the end are already skipped here, so the texts are equal only if both run out
    // together: "&File" equals "fi&le".
    if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
    if (AsciiLowerChar(a[i]) != AsciiLowerChar(b[j])) return false;
    ++i;
    ++j;
  }
}

// Splits at any of the separators; empty parts are dropped.
std::vector<StringView> SplitNonEmpty(StringView text, StringView separators)
{
  // The parts are views into text, so the caller must keep that text alive while using them.
  std::vector<StringView> parts;
  std::size_t start = 0;
  // A final separator leaves start equal to the size, which yields an empty part and is dropped;
  // end + 1 then passes the size and ends the loop.
  while (start <= text.size()) {
    std::size_t end = text.find_first_of(separators, start);
    if (end == StringView::npos) end = text.size();
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Keeps the last two decimal digits, with a leading zero: 5 gives "05".
String TwoDigits(int value)
{
  return String{char16_t(u'0' + value / 10 % 10), char16_t(u'0' + value % 10)};
}

// Returns the 0-based place of text in a list split at "," or ";", or -1. Empty entries don't
// count, so "a,,b" puts b at 1.
int EnumIndexOf(StringView text, StringView enumNames)
{
  const auto names = SplitNonEmpty(enumNames, u",;");
  for (std::size_t i = 0; i < names.size(); ++i)
    if (SameXMLName(names[i], text)) return static_cast<int>(i);
  return -1;
}

// Missing or unreadable parts count as 0, so "12:30" is 12:30:00. A time that TryEncodeTime
// refuses gives 0, which is midnight.
TDateTime ParseXMLTime(StringView text)
{
  int parts[3] = {0, 0, 0};
  std::size_t start = 0;
  for (int k = 0; k < 3 && start <= text.size(); ++k) {
    std::size_t end = text.find(u':', start);
    if (end == StringView::npos) end = text.size();
    parts[k] = StrToIntDef(text.substr(start, end - start), 0);
    start = end + 1;
  }
  TDateTime result = 0;
  if (!TryEncodeTime(parts[0], parts[1], parts[2], 0, result)) return 0;
  return result;
}

// Reads six characters as month, day and two-digit year, the year counted from 2000: "031524" is
// 15 March 2024. Anything else falls back to today's date without a time, not to an error.
TDateTime ParseXMLDate(StringView text)
{
  TDateTime result = 0;
  if (text.size() == 6) {
    const int month = StrToIntDef(text.substr(0, 2), -1);
    const int day = StrToIntDef(text.substr(2, 2), -1);
    const int year = StrToIntDef(text.substr(4, 2), -1);
    if (year >= 0 && TryEncodeDate(2000 + year, month, day, result)) return result;
  }
  return std::floor(Now());
}

void CheckIndex(int index, int count)
{
  if (index < 0 || index >= count)
    throw EListError(u"List index out of bounds (" + IntToStr(index) + u")");
}

// The value of a character reference's digits: decimal, or hexadecimal after "x",
// "0x" or "$"; false when they are no number. Large values saturate.
bool ParseCharRef(StringView digits, unsigned& value)
{
  unsigned base = 10;
  // "0x" must be tried as a whole; with no match on it the leading 0 would be taken as a decimal
  // digit and the "x" would fail.
  for (StringView prefix : {StringView(u"0x"), StringView(u"0X"), StringView(u"x"), StringView(u"X"), StringView(u"$")}) {
    if (digits.starts_with(prefix)) {
      digits.remove_prefix(prefix.size());
      base = 16;
      break;
    }
  }
  if (digits.empty()) return false;
  value = 0;
  for (char16_t c : digits) {
    const int d = HexDigitValue(c);
    if (d < 0 || static_cast<unsigned>(d) >= base) return false;
    // Growth stops once the value is past 0x10FFFF, so a long run of digits can't overflow
    // unsigned. The loop still goes on, because a later character that is no digit must make the
    // result false.
    value = value > 0x10FFFF ? value : value * base + static_cast<unsigned>(d);
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------- entities

String DecodeXMLEntities(StringView text)
{
  struct Named {
    StringView name;
    char16_t ch;
  };
  static constexpr Named kNamed[] = {
    {u"&amp;", u'&'}, {u"&lt;", u'<'}, {u"&gt;", u'>'}, {u"&quot;", u'"'}, {u"&nbsp;", u' '},
  };
  // Decoded text goes straight to out and is not scanned again, so "&amp;lt;" becomes "&lt;" and
  // not "<".
  String out;
  out.reserve(text.size());
  // The next ";" at or after a position; searches move forward only, so the pass stays linear.
  std::size_t semi = text.find(u';');
  std::size_t i = 0;
  while (i < text.size()) {
    const char16_t c = text[i];
    if (c != u'&') {
      out += c;
      ++i;
      continue;
    }
    const StringView rest = text.substr(i);
    const Named* named = nullptr;
    for (const Named& n : kNamed)
      if (rest.starts_with(n.name)) named = &n;
    if (named) {
      out += named->ch;
      i += named->name.size();
      continue;
    }
    if (rest.starts_with(u"&#")) {
      // The stored semicolon is looked up again only once it lies behind the digits. Searching
      // afresh for each "&#" would make a text with many references and a far semicolon quadratic.
      if (semi != StringView::npos && semi < i + 2) semi = text.find(u';', i + 2);
      if (semi != StringView::npos) {
        unsigned number = 0;
        // "&#65;" becomes "A" and digits that are no number become a blank. A reference of 128 or
        // more is copied as it stands, semicolon included.
        if (!ParseCharRef(text.substr(i + 2, semi - i - 2), number))
          out += u' ';
        else if (number < 128)
          out += static_cast<char16_t>(number);
        else
          out += text.substr(i, semi + 1 - i);
        i = semi + 1;
        continue;
      }
    }
    // Any other "&" stays together with the character after it.
    out += text.substr(i, 2);
    // For an "&" at the very end substr gives one character and i passes the size, which ends the
    // loop.
    i += 2;
  }
  return out;
}

String EscapeXML(StringView text)
{
  String out;
  out.reserve(text.size() + text.size() / 8);
  for (char16_t c : text) {
    switch (c) {
      case u'"': out += u"&quot;"; break;
      case u'&': out += u"&amp;"; break;
      case u'<': out += u"&lt;"; break;
      case u'>': out += u"&gt;"; break;
      default: out += c;
    }
  }
  return out;
}


// Unequal lengths are no reason to answer false early: full case folding can match texts of
// different length, such as "ß" and "ss". The exact test first spares the ICU call in the common
// case.
bool SameXMLName(StringView a, StringView b)
{
  if (a.size() == b.size() && a == b) return true;
  UErrorCode status = U_ZERO_ERROR;
  const int32_t order = u_strCaseCompare(a.data(), static_cast<int32_t>(a.size()), b.data(),
                                         static_cast<int32_t>(b.size()), U_FOLD_CASE_DEFAULT, &status);
  return U_SUCCESS(status) && order == 0;
}

// ---------------------------------------------------------------- TStrAttrHash

void TStrAttrHash::Put(const String& key, const String& value)
{
  if (TAttrRec* rec = GetAttr(key))
    rec->Value = value;
  else
    Add(key, value);
}

// Adds without looking for the key. With a key present twice, GetAttr finds the first, so Put and
// Get work on that one and the later one stays hidden from them.
void TStrAttrHash::Add(const String& key, const String& value) { FList.push_back({key, value}); }

// A missing key and an empty value both give an empty string; GetAttr tells them apart.
String TStrAttrHash::Get(StringView key) const
{
  const TAttrRec* rec = GetAttr(key);
  return rec ? rec->Value : String();
}

TAttrRec* TStrAttrHash::GetAttr(StringView key)
{
  return const_cast<TAttrRec*>(std::as_const(*this).GetAttr(key));
}

const TAttrRec* TStrAttrHash::GetAttr(StringView key) const
{
  for (const TAttrRec& rec : FList)
    if (SameXMLName(rec.Name, key)) return &rec;
  return nullptr;
}

TAttrRec& TStrAttrHash::GetItem(int index)
{
  return const_cast<TAttrRec&>(std::as_const(*this).GetItem(index));
}

const TAttrRec& TStrAttrHash::GetItem(int index) const
{
  CheckIndex(index, Count());
  return FList[static_cast<std::size_t>(index)];
}

// ---------------------------------------------------------------- tree shape

TxmlNode::TxmlNode(String name) : FName(std::move(name)) {}

TxmlNode::TxmlNode(TxmlNode* parent, String name, bool valid)
  : FName(std::move(name)), FParent(parent), FValid(valid)
{
}

TxmlNode::~TxmlNode() = default;

TxmlNode* TxmlNode::AddChild(String name, bool valid)
{
  FNodes.push_back(std::unique_ptr<TxmlNode>(new TxmlNode(this, std::move(name), valid)));
  return FNodes.back().get();
}

TxmlNodeList TxmlNode::Children() const
{
  TxmlNodeList children;
  children.reserve(FNodes.size());
  for (const auto& node : FNodes) children.push_back(node.get());
  return children;
}

// Unlike Delete and Move, an index out of range gives null and no exception. The sibling getters
// rely on this at both ends of the list.
TxmlNode* TxmlNode::GetNodes(int index) const
{
  if (index < 0 || index >= Count()) return nullptr;
  return FNodes[static_cast<std::size_t>(index)].get();
}

TxmlNode* TxmlNode::Add() { return AddChild({}, true); }

TxmlNode* TxmlNode::Add(const String& name) { return AddChild(name, false); }

TxmlNode* TxmlNode::Add(std::unique_ptr<TxmlNode> node)
{
  // A node that still has a parent is owned by that parent's list; a second owner would free it
  // twice. Unlink it first.
  QVX_ASSERT(node && !node->FParent, "Only a free node can be added");
  node->FParent = this;
  FNodes.push_back(std::move(node));
  return FNodes.back().get();
}

TxmlNode* TxmlNode::Insert(int index)
{
  // Count() itself is allowed and appends; CheckIndex is called only to raise the error for other
  // values.
  if (index < 0 || index > Count()) CheckIndex(index, Count());
  auto node = std::unique_ptr<TxmlNode>(new TxmlNode(this, {}, true));
  return FNodes.insert(FNodes.begin() + index, std::move(node))->get();
}

void TxmlNode::Delete(int index)
{
  CheckIndex(index, Count());
  FNodes.erase(FNodes.begin() + index);
}

void TxmlNode::Delete(StringView name)
{
  // The search starts after index, so -1 makes it begin at the first child. One match is deleted,
  // not all of them.
  int index = -1;
  if (FindNode(name, index)) Delete(index);
}

// A node that is not a direct child is ignored. Otherwise it is freed with its subtree, and
// pointers into it dangle.
void TxmlNode::Delete(TxmlNode* node)
{
  const int index = IndexOfChild(node);
  if (index >= 0) Delete(index);
}

void TxmlNode::Clear() { FNodes.clear(); }

void TxmlNode::Remove()
{
  QVX_ASSERT(FParent, "A top node is freed by its owner");
  // This destroys the node itself, so nothing may touch its members afterwards.
  FParent->Delete(this);
}

std::unique_ptr<TxmlNode> TxmlNode::Unlink()
{
  QVX_ASSERT(FParent, "A top node is not linked");
  auto& siblings = FParent->FNodes;
  const auto it = siblings.begin() + FParent->IndexOfChild(this);
  // Ownership must leave the slot before the erase, or erasing it would free this node while its
  // method runs. The caller then holds the only owner.
  std::unique_ptr<TxmlNode> self = std::move(*it);
  siblings.erase(it);
  FParent = nullptr;
  return self;
}

void TxmlNode::SetParent(TxmlNode* value)
{
  QVX_ASSERT(value, "A node needs a new parent");
  if (value != FParent) value->Add(Unlink());
}

void TxmlNode::Move(int fromIndex, int toIndex)
{
  CheckIndex(fromIndex, Count());
  CheckIndex(toIndex, Count());
  auto node = std::move(FNodes[static_cast<std::size_t>(fromIndex)]);
  FNodes.erase(FNodes.begin() + fromIndex);
  // toIndex is the final place, counted after the removal: moving 0 to 2 in A, B, C gives B, C, A.
  FNodes.insert(FNodes.begin() + toIndex, std::move(node));
}

int TxmlNode::IndexOfChild(const TxmlNode* node) const
{
  for (std::size_t i = 0; i < FNodes.size(); ++i)
    if (FNodes[i].get() == node) return static_cast<int>(i);
  return -1;
}

TxmlNode* TxmlNode::GetNextSibling() const
{
  return FParent ? FParent->GetNodes(FParent->IndexOfChild(this) + 1) : nullptr;
}

TxmlNode* TxmlNode::GetPrevSibling() const
{
  return FParent ? FParent->GetNodes(FParent->IndexOfChild(this) - 1) : nullptr;
}

// With sameName the result counts earlier siblings of exactly the same name: in a, b, a the second
// a has position 2 but index 1. A node without a parent gives -1.
int TxmlNode::Index(bool sameName) const
{
  if (!FParent) return -1;
  const int position = FParent->IndexOfChild(this);
  if (!sameName) return position;
  int count = 0;
  for (int i = 0; i < position; ++i)
    if (FParent->FNodes[static_cast<std::size_t>(i)]->FName == FName) ++count;
  return count;
}

String TxmlNode::GetPath() const
{
  String path = FName;
  // Each ancestor goes in front, up to and including the top node, joined by backslashes. GetNode
  // starts below its own node, so a full path from here is not relative to the top node.
  for (const TxmlNode* node = FParent; node; node = node->FParent) path = node->FName + u'\\' + path;
  return path;
}

// ---------------------------------------------------------------- lookup

TxmlNode* TxmlNode::FindNode(StringView nodeName, TFindNodeOptions options)
{
  // An empty name means the node itself, which OpenNode inherits.
  if (nodeName.empty()) return this;
  for (const auto& child : FNodes)
    if (child->IsName(nodeName)) return child.get();
  // All direct children are tried before any subtree, so a nearer match wins over one deeper in an
  // earlier child.
  if (options & fnRecursive)
    for (const auto& child : FNodes)
      if (TxmlNode* found = child->FindNode(nodeName, options)) return found;
  return nullptr;
}

TxmlNode* TxmlNode::FindNode(StringView nodeName, int& index)
{
  // Resumes after index, so passing the last hit back finds the next one; start with -1. Without a
  // match index keeps its value.
  for (int i = std::max(index + 1, 0); i < Count(); ++i) {
    if (FNodes[static_cast<std::size_t>(i)]->IsName(nodeName)) {
      index = i;
      return FNodes[static_cast<std::size_t>(i)].get();
    }
  }
  return nullptr;
}

// Each line of attr reads "name=value" and all must match. A missing attribute counts as empty, so
// "name=" or a bare "name" matches it too; an empty attr matches every node.
bool TxmlNode::MatchesAttrLines(StringView attr)
{
  Prepare();
  for (StringView line : SplitNonEmpty(attr, u"\r\n")) {
    const std::size_t eq = line.find(u'=');
    const StringView name = line.substr(0, eq);
    const StringView value = eq == StringView::npos ? StringView() : line.substr(eq + 1);
    const TAttrRec* rec = FAttr ? FAttr->GetAttr(name) : nullptr;
    if (!SameTextNoAmp(rec ? StringView(rec->Value) : StringView(), value)) return false;
  }
  return true;
}

TxmlNode* TxmlNode::FindNode(StringView nodeName, StringView attr) const
{
  for (const auto& child : FNodes)
    if (child->FName == nodeName && child->MatchesAttrLines(attr)) return child.get();
  return nullptr;
}

TxmlNode* TxmlNode::FindNode(TxmlNode* node, StringView attrName) const
{
  node->Prepare();
  for (const auto& child : FNodes) {
    TxmlNode* c = child.get();
    if (!SameTextNoAmp(c->FName, node->FName)) continue;
    c->Prepare();
    // FAttr is compared as a pointer, so besides the same node this holds when both are null. Such
    // nodes match by name alone, even when attrName is given.
    if (c->FAttr == node->FAttr) return c;  // also when neither has attributes
    if (!attrName.empty()) {
      // With attrName that attribute alone decides; if neither node has it, two empty values
      // match.
      if (SameTextNoAmp(c->GetValues(attrName), node->GetValues(attrName))) return c;
      continue;
    }
    // Equal counts plus every attribute of node found in c stand for equal sets; their order plays
    // no part.
    if (!c->FAttr || !node->FAttr || c->FAttr->Count() != node->FAttr->Count()) continue;
    bool all = true;
    for (int i = 0; all && i < node->FAttr->Count(); ++i) {
      const TAttrRec& rec = node->FAttr->GetItem(i);
      const TAttrRec* other = c->FAttr->GetAttr(rec.Name);
      all = other && SameTextNoAmp(other->Value, rec.Value);
    }
    if (all) return c;
  }
  return nullptr;
}

TxmlNode* TxmlNode::GetNode(StringView nodePath, bool create)
{
  const auto parts = SplitNonEmpty(nodePath, u"\\");
  if (parts.empty()) return nullptr;
  TxmlNode* node = this;
  for (StringView part : parts) {
    TxmlNode* next = node->FindNode(part);
    if (!next) {
      if (!create) return nullptr;
      // Once one part is missing, the new node is empty, so the parts after it are created as
      // well. Empty parts are dropped, hence doubled or leading backslashes have no effect.
      next = node->AddChild(String(part), true);
    }
    node = next;
  }
  return node;
}

TxmlNode* TxmlNode::OpenNode(const String& nodeName)
{
  TxmlNode* node = FindNode(nodeName);
  return node ? node : Add(nodeName);
}

// Walks to the parent named by the path, then tests its children by the last part and the
// attribute. A path ending in a backslash leaves that part empty, so children of any name qualify.
// Here an "&" in the value counts, unlike in FindNodeByAttr.
TxmlNode* TxmlNode::GetNodeAttr(StringView nodePath, StringView attr, StringView value)
{
  const std::size_t slash = nodePath.rfind(u'\\');
  const StringView last = slash == StringView::npos ? nodePath : nodePath.substr(slash + 1);
  TxmlNode* node = this;
  if (slash != StringView::npos) {
    for (StringView part : SplitNonEmpty(nodePath.substr(0, slash), u"\\")) {
      node = node->FindNode(part);
      if (!node) return nullptr;
    }
  }
  for (const auto& child : node->FNodes)
    if ((last.empty() || child->IsName(last)) && SameTextAscii(child->GetValues(attr), value))
      return child.get();
  return nullptr;
}

// An empty nodeName takes any name; otherwise the name must match exactly. A child lacking the
// attribute matches an empty value, which CopyNode depends on for nodes without "Name".
TxmlNode* TxmlNode::FindNodeByAttr(StringView nodeName, StringView attr, StringView value) const
{
  for (const auto& child : FNodes)
    if ((nodeName.empty() || child->FName == nodeName) && SameTextNoAmp(child->GetValues(attr), value))
      return child.get();
  return nullptr;
}

TxmlNode* TxmlNode::FindNodeByAttrRecursive(StringView nodeName, StringView attr, StringView value) const
{
  if (TxmlNode* found = FindNodeByAttr(nodeName, attr, value)) return found;
  for (const auto& child : FNodes)
    if (TxmlNode* found = child->FindNodeByAttrRecursive(nodeName, attr, value)) return found;
  return nullptr;
}

TxmlNodeList TxmlNode::List(StringView name, bool recurse) const
{
  TxmlNodeList list;
  // The lambda receives itself as a parameter because it can't name itself while being defined. A
  // match is added before its descendants, so the list is in document order; this node itself is
  // never in it.
  const auto collect = [&](const TxmlNode& parent, const auto& self) -> void {
    for (const auto& child : parent.FNodes) {
      if (child->IsName(name)) list.push_back(child.get());
      if (recurse) self(*child, self);
    }
  };
  collect(*this, collect);
  return list;
}

// ---------------------------------------------------------------- values

void TxmlNode::Prepare()
{
  if (FPrepared) return;
  // The flag keeps decoding to a single pass; a second one would turn a decoded "&lt;" into "<".
  // Children are not touched, each prepares itself.
  FPrepared = true;
  // The value is trimmed after decoding, the attributes before it. So a blank written as "&#32;"
  // at the edge survives in an attribute but not in the value.
  FValue = String(Trim(DecodeXMLEntities(FValue)));
  if (FAttr)
    for (int i = 0; i < FAttr->Count(); ++i) {
      String& value = FAttr->GetItem(i).Value;
      value = DecodeXMLEntities(Trim(value));
    }
}

const String& TxmlNode::GetValue()
{
  Prepare();
  return FValue;
}

void TxmlNode::SetValue(String value)
{
  // Preparing first marks the node as done; otherwise a later Prepare would trim and decode the
  // new plain value as if it were stored XML.
  Prepare();
  FValue = std::move(value);
}

String TxmlNode::GetValues(StringView name)
{
  Prepare();
  return FAttr ? FAttr->Get(name) : String();
}

void TxmlNode::SetValues(const String& name, const String& value)
{
  Prepare();
  if (!FAttr) FAttr = std::make_unique<TStrAttrHash>();
  FAttr->Put(name, value);
}

// Needs no Prepare, since that changes values and never names. True also for an attribute with an
// empty value.
bool TxmlNode::ValueExists(StringView name) const { return FAttr && FAttr->GetAttr(name); }

int TxmlNode::GetValueInt(StringView name) { return StrToIntDef(GetValues(name), 0); }

void TxmlNode::SetValueInt(const String& name, int value) { SetValues(name, IntToStr(value)); }

bool TxmlNode::GetValueBool(StringView name)
{
  const String text = GetValues(name);
  std::int64_t number = 0;
  // A number is true unless 0; other text is true only as "True" in any ASCII case.
  if (TryStrToInt64(text, number)) return number != 0;
  return SameTextAscii(text, u"True");
}

void TxmlNode::SetValueBool(const String& name, bool value) { SetValues(name, value ? u"1" : u"0"); }

int TxmlNode::GetOrdValue(StringView name, StringView enumNames, int defaultValue)
{
  const int index = EnumIndexOf(GetValues(name), enumNames);
  return index < 0 ? defaultValue : index;
}

void TxmlNode::SetOrdValue(const String& name, StringView enumNames, int value)
{
  const auto names = SplitNonEmpty(enumNames, u",;");
  // A value outside the list writes nothing, and the attribute keeps what it had.
  if (value >= 0 && static_cast<std::size_t>(value) < names.size())
    SetValues(name, String(names[static_cast<std::size_t>(value)]));
}

std::uint64_t TxmlNode::GetEnumValue(StringView name, StringView enumNames, std::uint64_t defaultValue)
{
  const String text = GetValues(name);
  // A missing or empty attribute gives the default, while "[]" passes this test and gives 0.
  if (text.empty()) return defaultValue;
  StringView body = text;
  if (!body.empty() && StringView(u"([{").find(body.front()) != StringView::npos) body.remove_prefix(1);
  if (!body.empty() && StringView(u")]}").find(body.back()) != StringView::npos) body.remove_suffix(1);
  std::uint64_t result = 0;
  // Each known name sets the bit of its place: "[a,c]" with the names "a,b,c" gives 1 + 4 = 5.
  // Unknown names are skipped, and places from 64 up have no bit.
  for (StringView part : SplitNonEmpty(body, u" ,;")) {
    const int index = EnumIndexOf(part, enumNames);
    if (index >= 0 && index < 64) result |= std::uint64_t(1) << index;
  }
  return result;
}

void TxmlNode::SetEnumValue(const String& name, StringView enumNames, std::uint64_t value)
{
  const auto names = SplitNonEmpty(enumNames, u",;");
  String text = u"[";
  for (std::size_t i = 0; i < names.size() && i < 64; ++i) {
    if (!(value & (std::uint64_t(1) << i))) continue;
    // More than one character means that a name already follows the bracket. No bits set writes
    // "[]", which GetEnumValue reads as 0 and not as its default.
    if (text.size() > 1) text += u',';
    text += names[i];
  }
  SetValues(name, text + u']');
}

TDateTime TxmlNode::GetValueDate(StringView name)
{
  const String text = GetValues(name);
  // A blank separates date from time. Without one, a colon marks a time and other text is taken as
  // a date.
  const std::size_t blank = text.find(u' ');
  if (blank != String::npos)
    return ParseXMLDate(StringView(text).substr(0, blank)) + ParseXMLTime(StringView(text).substr(blank + 1));
  return text.find(u':') != String::npos ? ParseXMLTime(text) : ParseXMLDate(text);
}

void TxmlNode::SetValueDate(const String& name, TDateTime value)
{
  const TDateParts p = DecodeDateTime(value);
  const String date = TwoDigits(p.Month) + TwoDigits(p.Day) + TwoDigits(p.Year % 100);
  const String time = TwoDigits(p.Hour) + u':' + TwoDigits(p.Minute) + u':' + TwoDigits(p.Second);
  // Zero is written as a time, "00:00:00", and a whole number as a date alone, matching the forms
  // that GetValueDate tells apart.
  if (value == 0)
    SetValues(name, time);
  else if (value == std::floor(value))
    SetValues(name, date);
  else
    SetValues(name, date + u' ' + time);
}

String TxmlNode::AttrText()
{
  // The values must be decoded before EscapeXML, or a stored "&amp;" would come out as
  // "&amp;amp;".
  Prepare();
  String text;
  if (!FAttr) return text;
  for (int i = 0; i < FAttr->Count(); ++i) {
    const TAttrRec& rec = FAttr->GetItem(i);
    if (i > 0) text += u' ';
    text += rec.Name + u"=\"" + EscapeXML(rec.Value) + u'"';
  }
  return text;
}

String TxmlNode::OutDentValue()
{
  // The stored text: preparing would trim away the first line's indent.
  StringView value = FValue;
  while (!value.empty() && (value.front() == u'\r' || value.front() == u'\n')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == u'\r' || value.back() == u'\n')) value.remove_suffix(1);
  String result;
  std::size_t indent = StringView::npos;
  std::size_t start = 0;
  while (start <= value.size()) {
    std::size_t end = value.find_first_of(u"\r\n", start);
    if (end == StringView::npos) end = value.size();
    StringView line = value.substr(start, end - start);
    // The first line alone sets the indent; lines with fewer blanks lose just those they have.
    // With a first indent of 2, a line indented by 4 keeps 2 and one indented by 1 keeps none.
    if (indent == StringView::npos) indent = std::min(line.find_first_not_of(u' '), line.size());
    std::size_t cut = 0;
    while (cut < indent && cut < line.size() && line[cut] == u' ') ++cut;
    result += line.substr(cut);
    result += u"\r\n";
    // CR LF counts as one line end; without this step it would add an empty line.
    if (end < value.size() && value[end] == u'\r' && end + 1 < value.size() && value[end + 1] == u'\n') ++end;
    start = end + 1;
  }
  return result;
}

void TxmlNode::ReadList(TStringList& strings)
{
  // Appends to what strings already holds.
  for (const auto& child : FNodes) strings.push_back(child->GetValue());
}

void TxmlNode::WriteList(const TStringList& strings, int count)
{
  Clear();
  // A count of 0 or less means no limit.
  for (std::size_t i = 0; i < strings.size() && (count <= 0 || i < static_cast<std::size_t>(count)); ++i) {
    TxmlNode* item = AddChild(u"Item", true);
    item->FPrepared = true;  // a value set by code: escaped when written
    item->FValue = strings[i];
  }
}

// ---------------------------------------------------------------- copy and merge

void TxmlNode::CopyInto(const TxmlNode& node)
{
  FName = node.FName;
  FValue = node.FValue;
  // FPrepared must travel with the value and attributes: a wrong flag would make the copy decode
  // twice or not at all.
  FPrepared = node.FPrepared;
  FNodeType = node.FNodeType;
  if (node.FAttr) {
    if (!FAttr) FAttr = std::make_unique<TStrAttrHash>();
    FAttr->Assign(*node.FAttr);
  } else if (FAttr) {
    FAttr->Clear();
  }
  // Children are appended to those present, so Assign clears the node first.
  for (const auto& child : node.FNodes) {
    TxmlNode* copy = AddChild({}, child->FValid);
    copy->CopyInto(*child);
  }
}

void TxmlNode::Assign(const TxmlNode& node)
{
  if (&node == this) return;
  Clear();
  CopyInto(node);
}

void TxmlNode::CopyNode(TxmlNode& node, bool addNode)
{
  if (!addNode) {
    for (const auto& child : node.FNodes) CopyNode(*child, true);
    return;
  }
  // The child to update has the same exact name and a matching "Name" attribute. GetValues also
  // prepares node, which the plain copy of FValue below relies on.
  TxmlNode* target = FindNodeByAttr(node.FName, u"Name", node.GetValues(u"Name"));
  if (!target) target = AddChild(node.FName, node.FValid);
  target->Prepare();
  target->FNodeType = node.FNodeType;
  target->FValue = node.FValue;  // both prepared: the decoded value
  // Attributes are replaced as a whole, but a source without any leaves the target's in place.
  // Children of the target that the source lacks stay too.
  if (node.FAttr) target->FAttr = std::make_unique<TStrAttrHash>(*node.FAttr);
  for (const auto& child : node.FNodes) target->CopyNode(*child, true);
}

void TxmlNode::Merge(TxmlNode& node, StringView attrName)
{
  std::size_t i = 0;
  while (i < node.FNodes.size()) {
    TxmlNode* child = node.FNodes[i].get();
    if (TxmlNode* match = FindNode(child, attrName)) {
      // For a match only the children are merged; this node's own value and attributes win, and
      // the matched child stays in node.
      match->Merge(*child, attrName);
      ++i;
    } else {
      // Unlinking shrinks node's list and the next child moves into place i, so i must not
      // advance. Node is thus left with just its matched children.
      Add(child->Unlink());
    }
  }
}

}  // namespace qvx
