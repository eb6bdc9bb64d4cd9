#pragma once
// Toolbar items that carry the scheme or settings node they were made from.
#include <QAction>

#include "Common/xXML.h"
#include "Common/xXMLIntf.h"
#include "gui/BrisklaneToolbar.h"

namespace qvx::gui {

// A convert button (and the "Print" button) of the convert toolbar.
class TConverterItem final : public TBrisklaneItem {
public:
  using TBrisklaneItem::TBrisklaneItem;
};

// A folder of the favourites bar: its "favorite" element of the desktop settings.
class TFavoriteItem final : public QAction {
public:
  using QAction::QAction;
  IXMLNodePtr Node;
};

// A tool of the tools bar: its "tool" element of the scheme (not owned).
class TToolItem final : public QAction {
public:
  using QAction::QAction;
  TxmlNode* Node = nullptr;
};

}  // namespace qvx::gui
