#pragma once
// The convert toolbar: runs of its buttons may be framed as named groups, each
// with a caption badge over its frame. Grouped or not, its buttons are taller
// than plain toolbar buttons so the frame and badge fit above their faces.
#include <QRect>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>
#include <memory>
#include <typeinfo>
#include <vector>

#include "Common/xTypes.h"

namespace qvx::gui {

class TBrisklaneToolbar;
class TBrisklaneGroups;

// A toolbar button that may belong to a group.
class TBrisklaneItem : public QWidgetAction {
public:
  explicit TBrisklaneItem(QObject* Owner = nullptr) : QWidgetAction(Owner) {}
  bool IsBrisklane = false;

protected:
  QWidget* createWidget(QWidget* Parent) override;
};

// The view of a TBrisklaneItem.
class TBrisklaneItemViewer final : public QToolButton {
public:
  TBrisklaneItemViewer(QWidget* Parent, TBrisklaneItem& Item);
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* Event) override;

private:
  TBrisklaneItem& FItem;
};

// A separator 8 pixels wider than the style's, its line drawn left of the extra room.
class TWideSeparatorItem final : public QWidgetAction {
public:
  explicit TWideSeparatorItem(QObject* Owner = nullptr) : QWidgetAction(Owner) {}

protected:
  QWidget* createWidget(QWidget* Parent) override;
};

class TBrisklaneGroup {
public:
  explicit TBrisklaneGroup(TBrisklaneGroups& Owner) : FOwner(Owner) {}
  virtual ~TBrisklaneGroup() = default;
  TBrisklaneGroup(const TBrisklaneGroup&) = delete;
  TBrisklaneGroup& operator=(const TBrisklaneGroup&) = delete;

  // Appends the item (not owned) and marks it as grouped.
  void Add(TBrisklaneItem& Item);
  int Count() const { return static_cast<int>(FItems.size()); }
  TBrisklaneItem& GetItem(int Index) const { return *FItems.at(Index); }
  // From the top left of the first item's view to the bottom right of the
  // last one's, in toolbar coordinates; empty when either has no view.
  QRect Bounds() const;
  const String& Caption() const { return FCaption; }
  void SetCaption(const String& Value) { FCaption = Value; }

private:
  TBrisklaneGroups& FOwner;
  std::vector<TBrisklaneItem*> FItems;
  String FCaption;
};

class TBrisklaneGroups {
public:
  explicit TBrisklaneGroups(TBrisklaneToolbar& Owner) : FOwner(Owner) {}
  TBrisklaneGroups(const TBrisklaneGroups&) = delete;
  TBrisklaneGroups& operator=(const TBrisklaneGroups&) = delete;

  // A new group of class G, appended.
  template <class G = TBrisklaneGroup>
  G& Add()
  {
    return static_cast<G&>(Append(std::make_unique<G>(*this)));
  }
  int Count() const { return static_cast<int>(FGroups.size()); }
  // The first group of exactly class G whose caption is Name ignoring case; a new one when none.
  template <class G = TBrisklaneGroup>
  G& Get(const String& Name)
  {
    if (TBrisklaneGroup* found = Find(Name, typeid(G))) return static_cast<G&>(*found);
    G& group = Add<G>();
    group.SetCaption(Name);
    return group;
  }
  TBrisklaneGroup& GetGroup(int Index) const { return *FGroups.at(Index); }
  TBrisklaneToolbar& Owner() const { return FOwner; }

private:
  TBrisklaneGroup& Append(std::unique_ptr<TBrisklaneGroup> Group);
  TBrisklaneGroup* Find(const String& Name, const std::type_info& Class) const;

  TBrisklaneToolbar& FOwner;
  std::vector<std::unique_ptr<TBrisklaneGroup>> FGroups;
};

class TBrisklaneToolbar final : public QToolBar {
public:
  explicit TBrisklaneToolbar(QWidget* Owner = nullptr);
  TBrisklaneGroups& Groups() { return FGroups; }
  const TBrisklaneGroups& Groups() const { return FGroups; }

  // The frame around a group whose items span Bounds.
  static QRect FrameRect(const QRect& Bounds);
  // The caption badge over Frame for a caption of TextSize.
  static QRect BadgeRect(const QRect& Frame, const QSize& TextSize);
  // The badge's font.
  static QFont BadgeFont();

protected:
  void paintEvent(QPaintEvent* Event) override;

private:
  TBrisklaneGroups FGroups;
};

}  // namespace qvx::gui
