#pragma once
// Translation of a window's own texts (captions, labels, button and group
// texts, hints, tool tips) through the translation layer. The English text of
// each is kept on its widget, so translating again after the language changed
// starts from English, never from an earlier translation.
class QWidget;

namespace qvx {

// Translates Root and every widget below it.
void TranslateComponent(QWidget& Root);

}  // namespace qvx
