/*
 * Replaces the visible texts of a window with their translations and can be repeated after a
 * language change. TranslateComponent visits the widgets, TranslateWidget chooses the texts by
 * widget type, and actions lead on into their menus. One set of visited objects is shared by the
 * whole pass. Each text ends in the local TranslateText, whose memory is kept in dynamic
 * properties of the object, or in item data for combo boxes, and so survives between passes.
 */
#include "platform/ui/uiTranslateWidgets.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSet>

#include "platform/ui/uiQtString.h"
#include "platform/ui/uiTranslate.h"

namespace qvx {

namespace {

constexpr char kUntranslated[] = "qvxUntranslated";

// An object that was never marked has no such property; the invalid variant reads as false.
bool Untranslated(const QObject& Object)
{
  return Object.property(kUntranslated).toBool();
}

// The English text and the text last shown of one translated text.
struct TTextMemory {
  QString English;
  QString Shown;
};

// Translates one text, remembering its English form and what was shown in Memory.
template <class Get, class Set>
void TranslateText(TTextMemory& Memory, bool Known, Get get, Set set)
{
  const QString current = get();
  // If the current text is not what the last pass showed, the code has set a new one. With "Open"
  // shown as "Öffnen", a later setText("Close") makes "Close" the English text; if "Öffnen" is
  // still there, "Open" stays.
  if (!Known || current != Memory.Shown) Memory.English = current;
  // An empty text skips the lookup and stays empty.
  Memory.Shown = Memory.English.isEmpty() ? Memory.English : ToQString(qvx::TranslateText(FromQString(Memory.English)));
  // The setter runs only on a real change, which spares the widget needless updates.
  if (Memory.Shown != current) set(Memory.Shown);
}

// The same for a text kept under Key on Object's properties.
template <class Get, class Set>
void TranslateProperty(QObject& Object, const char* Key, Get get, Set set)
{
  const QByteArray english = QByteArray(Key) + "English";
  const QByteArray shown = QByteArray(Key) + "Shown";
  // Validity, not emptiness, tells whether the text was met before, because a remembered English
  // text may itself be empty.
  const QVariant known = Object.property(english.constData());
  TTextMemory memory{known.toString(), Object.property(shown.constData()).toString()};
  TranslateText(memory, known.isValid(), get, set);
  Object.setProperty(english.constData(), memory.English);
  Object.setProperty(shown.constData(), memory.Shown);
}

// Offset from Qt::UserRole, where QComboBox keeps the user data given to addItem, so that data is
// not overwritten.
constexpr int kEnglishRole = Qt::UserRole + 0x4E57;
constexpr int kShownRole = kEnglishRole + 1;

void TranslateComboItems(QComboBox& Combo)
{
  for (int i = 0; i < Combo.count(); ++i) {
    const QVariant known = Combo.itemData(i, kEnglishRole);
    TTextMemory memory{known.toString(), Combo.itemData(i, kShownRole).toString()};
    TranslateText(memory, known.isValid(), [&] { return Combo.itemText(i); },
                  [&](const QString& s) { Combo.setItemText(i, s); });
    Combo.setItemData(i, memory.English, kEnglishRole);
    Combo.setItemData(i, memory.Shown, kShownRole);
  }
}

// Declared ahead because the two functions call each other, once for each level of submenu.
void TranslateAction(QAction& a, QSet<const QObject*>& Done);

void TranslateActions(const QWidget& w, QSet<const QObject*>& Done)
{
  for (QAction* action : w.actions()) TranslateAction(*action, Done);
}

void TranslateAction(QAction& a, QSet<const QObject*>& Done)
{
  // One action may sit in several menus and toolbars; the set handles it once and also ends the
  // recursion if menus refer back to each other.
  if (Done.contains(&a)) return;
  Done.insert(&a);
  if (a.isSeparator() || Untranslated(a)) return;
  TranslateProperty(a, "qvxText", [&] { return a.text(); }, [&](const QString& s) { a.setText(s); });
  // An action without its own tool tip shows its text, already translated.
  if (a.toolTip() != QString(a.text()).remove(QLatin1Char('&')))
    TranslateProperty(a, "qvxToolTip", [&] { return a.toolTip(); }, [&](const QString& s) { a.setToolTip(s); });
  // A menu can be reached here or as a child widget; whichever comes first marks it, and the other
  // way passes it by.
  if (QMenu* menu = a.menu(); menu && !Untranslated(*menu) && !Done.contains(menu)) {
    Done.insert(menu);
    TranslateActions(*menu, Done);
  }
}

void TranslateWidget(QWidget& w, QSet<const QObject*>& Done)
{
  if (Untranslated(w) || Done.contains(&w)) return;
  Done.insert(&w);
  TranslateProperty(w, "qvxTitle", [&] { return w.windowTitle(); }, [&](const QString& s) { w.setWindowTitle(s); });
  TranslateProperty(w, "qvxToolTip", [&] { return w.toolTip(); }, [&](const QString& s) { w.setToolTip(s); });
  // At most one branch applies to a widget. An editable combo box matches none, so its items stay
  // as they are.
  if (auto* label = qobject_cast<QLabel*>(&w))
    TranslateProperty(w, "qvxText", [&] { return label->text(); }, [&](const QString& s) { label->setText(s); });
  else if (auto* button = qobject_cast<QAbstractButton*>(&w))
    TranslateProperty(w, "qvxText", [&] { return button->text(); }, [&](const QString& s) { button->setText(s); });
  else if (auto* group = qobject_cast<QGroupBox*>(&w))
    TranslateProperty(w, "qvxText", [&] { return group->title(); }, [&](const QString& s) { group->setTitle(s); });
  else if (auto* edit = qobject_cast<QLineEdit*>(&w))
    TranslateProperty(w, "qvxHint", [&] { return edit->placeholderText(); },
                      [&](const QString& s) { edit->setPlaceholderText(s); });
  else if (auto* combo = qobject_cast<QComboBox*>(&w); combo && !combo->isEditable())
    TranslateComboItems(*combo);
  TranslateActions(w, Done);
}

}  // namespace

void TranslateComponent(QWidget& Root)
{
  QSet<const QObject*> done;
  TranslateWidget(Root, done);
  for (QWidget* child : Root.findChildren<QWidget*>()) {
    // Below a widget left alone everything is left alone.
    bool skip = false;
    // The climb starts at the child itself, so its own mark counts as well as one on a parent
    // between it and Root.
    for (const QObject* up = child; up && up != &Root && !skip; up = up->parent()) skip = Untranslated(*up);
    if (!skip) TranslateWidget(*child, done);
  }
}

void LeaveUntranslated(QObject& Object)
{
  // Set this before the first translation: the mark stops later passes but does not bring back an
  // English text already replaced.
  Object.setProperty(kUntranslated, true);
}

}  // namespace qvx
