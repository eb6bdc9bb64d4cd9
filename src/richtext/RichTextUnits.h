#pragma once
// The rich-text model's start-up list.

namespace richtext {

// The model's resources (the invalid-picture PNG) and the item registry's
// start: text items are of the model's text item class.
// Kinds added later (tables, notes, fields) register here, in this order.
void InitRichTextUnits();
// The end of the program: the item kinds registered after the table leave the registry.
void DoneRichTextUnits();

}  // namespace richtext
