#pragma once
// The outline tree of one qpdf document, by identifiers from 1 that stay with
// their item while the tree changes. The tree is read by one bounded walk: an
// item met a second time (a /Next or /First cycle, an item under two parents)
// is not followed again, and depth and size have limits.
#include <map>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "Common/xTypes.h"

namespace qvx {

class TPdfOutlines {
public:
  static constexpr int kMaxDepth = 64;
  static constexpr int kMaxItems = 100000;

  explicit TPdfOutlines(QPDF& pdf) : FPdf(pdf) {}

  int First();
  int Next(int id);
  int FirstChild(int id);
  // All items in the order of the walk (each before its children).
  int Count();
  int IDAt(int index);
  // The item's dictionary; null when the identifier names no item of the tree.
  QPDFObjectHandle Item(int id);

  // Appends an item with the title and destination as the last child of parent
  // (0: the top level); its identifier, 0 when parent names no item.
  int Add(int parent, StringView title, QPDFObjectHandle destination);
  bool Remove(int id);
  bool MoveBefore(int id, int siblingID);

  // Brings every /Count up to date after changes; called before the document is written.
  void WriteCounts();

private:
  struct TNode {
    int Parent = 0;
    int First = 0;
    int Last = 0;
    int Prev = 0;
    int Next = 0;
  };

  void Build();
  void Walk(QPDFObjectHandle first, int parent, int depth);
  int IDOf(QPDFObjGen item);
  const TNode* Node(int id);
  QPDFObjectHandle Root(bool create);
  QPDFObjectHandle Dictionary(int id);
  // Puts item after the item prevID, or first under parentDict when prevID is 0.
  void LinkAfter(int prevID, QPDFObjectHandle item, QPDFObjectHandle parentDict);
  void Unlink(int id);
  void OrderByTree();

  QPDF& FPdf;
  std::vector<QPDFObjGen> FItems;  // identifier - 1 -> item
  std::map<QPDFObjGen, int> FIDs;
  std::map<int, TNode> FTree;  // identifier -> place in the tree; 0 is the root
  std::vector<int> FOrder;     // valid while FOrderValid
  bool FBuilt = false;
  bool FOrderValid = false;
  bool FCountsDirty = false;
};

// The page object an outline item leads to: its /Dest or the /D of its GoTo
// action, a named destination looked up once; null when there is none.
QPDFObjectHandle OutlineTargetPage(QPDF& pdf, QPDFObjectHandle item);

}  // namespace qvx
