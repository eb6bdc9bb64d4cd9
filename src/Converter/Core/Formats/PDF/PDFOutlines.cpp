#include "Converter/Core/Formats/PDF/PDFOutlines.h"

#include <qpdf/QPDFNameTreeObjectHelper.hh>

#include "Converter/Core/Formats/PDF/PDFObjects.h"

namespace qvx {

namespace {

void SetOrRemove(QPDFObjectHandle dict, const std::string& key, QPDFObjectHandle value)
{
  if (value.isNull())
    dict.removeKey(key);
  else
    dict.replaceKey(key, value);
}

// A named destination: a name in the catalog's /Dests, a string in the /Dests name tree.
QPDFObjectHandle NamedDestination(QPDF& pdf, QPDFObjectHandle name)
{
  QPDFObjectHandle catalog = pdf.getRoot();
  if (name.isName()) {
    QPDFObjectHandle dests = catalog.getKey("/Dests");
    return dests.isDictionary() ? dests.getKey(name.getName()) : QPDFObjectHandle::newNull();
  }
  QPDFObjectHandle names = catalog.getKey("/Names");
  QPDFObjectHandle tree = names.isDictionary() ? names.getKey("/Dests") : QPDFObjectHandle::newNull();
  QPDFObjectHandle found;
  if (tree.isDictionary() && QPDFNameTreeObjectHelper(tree, pdf).findObject(name.getUTF8Value(), found))
    return found;
  return QPDFObjectHandle::newNull();
}

}  // namespace

QPDFObjectHandle OutlineTargetPage(QPDF& pdf, QPDFObjectHandle item)
{
  QPDFObjectHandle dest = item.getKey("/Dest");
  if (dest.isNull()) {
    QPDFObjectHandle action = item.getKey("/A");
    if (action.isDictionary() && action.getKey("/S").isNameAndEquals("/GoTo")) dest = action.getKey("/D");
  }
  if (dest.isName() || dest.isString()) dest = NamedDestination(pdf, dest);
  if (dest.isDictionary()) dest = dest.getKey("/D");
  if (!dest.isArray() || dest.getArrayNItems() < 1) return QPDFObjectHandle::newNull();
  QPDFObjectHandle page = dest.getArrayItem(0);
  return page.isDictionary() ? page : QPDFObjectHandle::newNull();
}

int TPdfOutlines::IDOf(QPDFObjGen item)
{
  const auto found = FIDs.find(item);
  if (found != FIDs.end()) return found->second;
  FItems.push_back(item);
  const int id = static_cast<int>(FItems.size());
  FIDs.emplace(item, id);
  return id;
}

QPDFObjectHandle TPdfOutlines::Root(bool create)
{
  QPDFObjectHandle catalog = FPdf.getRoot();
  QPDFObjectHandle root = catalog.getKey("/Outlines");
  if (root.isDictionary() || !create) return root;
  root = QPDFObjectHandle::newDictionary();
  root.replaceKey("/Type", QPDFObjectHandle::newName("/Outlines"));
  root = FPdf.makeIndirectObject(root);
  catalog.replaceKey("/Outlines", root);
  return root;
}

QPDFObjectHandle TPdfOutlines::Dictionary(int id)
{
  return id == 0 ? Root(true) : FPdf.getObject(FItems[static_cast<std::size_t>(id - 1)]);
}

void TPdfOutlines::Build()
{
  if (FBuilt) return;
  FTree.clear();
  FOrder.clear();
  FTree[0] = TNode{};
  QPDFObjectHandle root = Root(false);
  if (root.isDictionary()) Walk(root.getKey("/First"), 0, 0);
  FBuilt = true;
  FOrderValid = true;
}

// The walk's order again after appending, from the tree (each item before its children).
void TPdfOutlines::OrderByTree()
{
  Build();
  if (FOrderValid) return;
  FOrder.clear();
  std::vector<int> stack;
  for (int c = FTree.at(0).Last; c; c = FTree.at(c).Prev) stack.push_back(c);
  while (!stack.empty()) {
    const int id = stack.back();
    stack.pop_back();
    FOrder.push_back(id);
    for (int c = FTree.at(id).Last; c; c = FTree.at(c).Prev) stack.push_back(c);
  }
  FOrderValid = true;
}

void TPdfOutlines::Walk(QPDFObjectHandle first, int parent, int depth)
{
  int prev = 0;
  QPDFObjectHandle item = first;
  while (item.isDictionary() && item.isIndirect() && FOrder.size() < kMaxItems) {
    const int id = IDOf(item.getObjGen());
    if (FTree.count(id)) break;
    FTree[id] = TNode{parent, 0, 0, prev, 0};
    if (prev)
      FTree[prev].Next = id;
    else
      FTree[parent].First = id;
    FTree[parent].Last = id;
    FOrder.push_back(id);
    if (depth + 1 < kMaxDepth) Walk(item.getKey("/First"), id, depth + 1);
    prev = id;
    item = item.getKey("/Next");
  }
}

const TPdfOutlines::TNode* TPdfOutlines::Node(int id)
{
  Build();
  const auto found = FTree.find(id);
  return found == FTree.end() ? nullptr : &found->second;
}

int TPdfOutlines::First() { return Node(0)->First; }

int TPdfOutlines::Next(int id)
{
  const TNode* node = id > 0 ? Node(id) : nullptr;
  return node ? node->Next : 0;
}

int TPdfOutlines::FirstChild(int id)
{
  const TNode* node = id > 0 ? Node(id) : nullptr;
  return node ? node->First : 0;
}

int TPdfOutlines::Count()
{
  OrderByTree();
  return static_cast<int>(FOrder.size());
}

int TPdfOutlines::IDAt(int index)
{
  OrderByTree();
  return index >= 1 && index <= static_cast<int>(FOrder.size()) ? FOrder[static_cast<std::size_t>(index - 1)] : 0;
}

QPDFObjectHandle TPdfOutlines::Item(int id)
{
  return id > 0 && Node(id) ? Dictionary(id) : QPDFObjectHandle::newNull();
}

int TPdfOutlines::Add(int parent, StringView title, QPDFObjectHandle destination)
{
  const TNode* node = parent >= 0 ? Node(parent) : nullptr;
  if (!node) return 0;
  QPDFObjectHandle parentDict = Dictionary(parent);
  QPDFObjectHandle item = QPDFObjectHandle::newDictionary();
  item.replaceKey("/Title", PdfTextString(title));
  item.replaceKey("/Parent", parentDict);
  item.replaceKey("/Dest", destination);
  item = FPdf.makeIndirectObject(item);
  LinkAfter(node->Last, item, parentDict);
  parentDict.replaceKey("/Last", item);
  // The tree grows by the one item, so many appends cost no walk each.
  const int id = IDOf(item.getObjGen());
  const int last = node->Last;
  FTree[id] = TNode{parent, 0, 0, last, 0};
  if (last)
    FTree.at(last).Next = id;
  else
    FTree.at(parent).First = id;
  FTree.at(parent).Last = id;
  FOrderValid = false;
  FCountsDirty = true;
  return id;
}

void TPdfOutlines::LinkAfter(int prevID, QPDFObjectHandle item, QPDFObjectHandle parentDict)
{
  if (prevID) {
    QPDFObjectHandle prev = Dictionary(prevID);
    prev.replaceKey("/Next", item);
    item.replaceKey("/Prev", prev);
  } else {
    parentDict.replaceKey("/First", item);
  }
}

void TPdfOutlines::Unlink(int id)
{
  const TNode node = FTree.at(id);
  QPDFObjectHandle parentDict = Dictionary(node.Parent);
  const QPDFObjectHandle prev = node.Prev ? Dictionary(node.Prev) : QPDFObjectHandle::newNull();
  const QPDFObjectHandle next = node.Next ? Dictionary(node.Next) : QPDFObjectHandle::newNull();
  SetOrRemove(node.Prev ? prev : parentDict, node.Prev ? "/Next" : "/First", next);
  SetOrRemove(node.Next ? next : parentDict, node.Next ? "/Prev" : "/Last", prev);
  QPDFObjectHandle item = Dictionary(id);
  item.removeKey("/Prev");
  item.removeKey("/Next");
}

bool TPdfOutlines::Remove(int id)
{
  if (id <= 0 || !Node(id)) return false;
  Unlink(id);
  FBuilt = false;
  FCountsDirty = true;
  return true;
}

bool TPdfOutlines::MoveBefore(int id, int siblingID)
{
  if (id <= 0 || siblingID <= 0 || id == siblingID || !Node(id) || !Node(siblingID)) return false;
  for (int p = siblingID; p; p = FTree.at(p).Parent)
    if (p == id) return false;
  Unlink(id);
  FBuilt = false;
  const TNode* sibling = Node(siblingID);
  QPDFObjectHandle parentDict = Dictionary(sibling->Parent);
  QPDFObjectHandle item = Dictionary(id);
  QPDFObjectHandle siblingDict = Dictionary(siblingID);
  item.replaceKey("/Parent", parentDict);
  item.replaceKey("/Next", siblingDict);
  siblingDict.replaceKey("/Prev", item);
  LinkAfter(sibling->Prev, item, parentDict);
  FBuilt = false;
  FCountsDirty = true;
  return true;
}

// Writes /Count as the number of visible descendants of each open item (and of
// the root), and minus the number of children of a closed one.
void TPdfOutlines::WriteCounts()
{
  if (!FCountsDirty) return;
  FCountsDirty = false;
  OrderByTree();
  std::map<int, int> visible;
  for (auto it = FOrder.rbegin(); it != FOrder.rend(); ++it) visible[*it] = 0;
  visible[0] = 0;
  auto isOpen = [this](int id) {
    QPDFObjectHandle count = Dictionary(id).getKey("/Count");
    return !(count.isInteger() && count.getIntValue() < 0);
  };
  std::vector<int> order(FOrder.rbegin(), FOrder.rend());
  order.push_back(0);
  for (const int id : order) {
    const TNode& node = FTree.at(id);
    int children = 0;
    for (int c = node.First; c; c = FTree.at(c).Next) {
      ++children;
      visible[id] += 1 + (isOpen(c) ? visible[c] : 0);
    }
    QPDFObjectHandle dict = id ? Dictionary(id) : Root(false);
    if (!dict.isDictionary()) continue;
    if (id && !children)
      dict.removeKey("/Count");
    else
      dict.replaceKey("/Count", QPDFObjectHandle::newInteger(id && !isOpen(id) ? -children : visible[id]));
  }
}

}  // namespace qvx
