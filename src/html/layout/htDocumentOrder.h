#pragma once
// Document order by number: every styled node of a tree carries `Index`, and
// comparing two indexes compares the nodes' places in a depth-first walk
// (selection, search and membership tests rely on it). Renumbering gives whole
// numbers; a node placed between renumberings gets an index between its
// neighbours', in steps of 1/10000 (a Currency value). When two neighbours
// leave no step between them, a small stretch of the tree around the place is
// spread out again, so that any sequence of insertions costs amortised
// logarithmic time, never a renumbering of the whole tree each time.
#include <functional>

#include "html/css/htStyledNode.h"

namespace html {

// Whole numbers above every index of the tree, one per call (the document's
// counter); nil for a tree without a document, which then counts on from the
// node before.
using TWholeIndexSource = std::function<double()>;

// Gives the siblings First to Last and their descendants, in document order,
// indexes between the styled node before First and the one after Last's
// subtree. At the end of the tree they take new whole numbers.
void PlaceInDocumentOrder(THtNode& First, THtNode& Last, const TWholeIndexSource& NewWholeIndex);

}  // namespace html
