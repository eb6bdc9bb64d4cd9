#pragma once
// The rich-text model's start-up list.

namespace richtext {

// The model's resources (the invalid-picture PNG) and the item registry's
// start: text items are of the model's text item class.
// Kinds added later (tables, notes, fields) register here, in this order.
void InitRichTextUnits();

}  // namespace richtext
