#include "platform/ui/uiTranslateWidgets.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "platform/ui/uiQtString.h"
#include "platform/ui/uiTranslate.h"

namespace qvx {

namespace {

// Translates one text of Widget, remembering its English form under Key.
template <class Get, class Set>
void TranslateProperty(QWidget& Widget, const char* Key, Get get, Set set)
{
  QVariant english = Widget.property(Key);
  if (!english.isValid()) {
    english = get();
    Widget.setProperty(Key, english);
  }
  const QString text = english.toString();
  if (!text.isEmpty()) set(ToQString(TranslateText(FromQString(text))));
}

void TranslateWidget(QWidget& w)
{
  TranslateProperty(w, "qvxEnglishTitle", [&] { return w.windowTitle(); }, [&](const QString& s) { w.setWindowTitle(s); });
  TranslateProperty(w, "qvxEnglishToolTip", [&] { return w.toolTip(); }, [&](const QString& s) { w.setToolTip(s); });
  if (auto* label = qobject_cast<QLabel*>(&w))
    TranslateProperty(w, "qvxEnglishText", [&] { return label->text(); }, [&](const QString& s) { label->setText(s); });
  else if (auto* button = qobject_cast<QAbstractButton*>(&w))
    TranslateProperty(w, "qvxEnglishText", [&] { return button->text(); }, [&](const QString& s) { button->setText(s); });
  else if (auto* group = qobject_cast<QGroupBox*>(&w))
    TranslateProperty(w, "qvxEnglishText", [&] { return group->title(); }, [&](const QString& s) { group->setTitle(s); });
  else if (auto* edit = qobject_cast<QLineEdit*>(&w))
    TranslateProperty(w, "qvxEnglishHint", [&] { return edit->placeholderText(); },
                  [&](const QString& s) { edit->setPlaceholderText(s); });
}

}  // namespace

void TranslateComponent(QWidget& Root)
{
  TranslateWidget(Root);
  for (QWidget* child : Root.findChildren<QWidget*>()) TranslateWidget(*child);
}

}  // namespace qvx
