#pragma once
// Translation of a window's own texts (captions, labels, button and group
// texts, hints, tool tips, menu titles, actions and combo items) through the
// translation layer. The English text of each is kept on its object, so
// translating again after the language changed starts from English, never from
// an earlier translation; a text the code replaced since the last translation
// is taken as the new English text.
class QObject;
class QWidget;

namespace qvx {

// Translates Root, every widget below it, the actions they show (menus followed
// into their submenus) and the items of their combo boxes.
void TranslateComponent(QWidget& Root);
// Object keeps its texts (and, for a menu or combo box, its items' texts) as the
// code sets them: user data, language names, texts the code translates itself.
void LeaveUntranslated(QObject& Object);

}  // namespace qvx
