/*
 * Sets up the rich-text model at start-up, with its resources first, then the text item class, the
 * table and the other item kinds, and at the end unregisters the kinds added after the table in
 * reverse order.
 */
#include "richtext/RichTextUnits.h"

#include "richtext/RVFieldItems.h"
#include "richtext/RVItem.h"
#include "richtext/RVLabelItem.h"
#include "richtext/RVNote.h"
#include "richtext/RVSeqItem.h"
#include "richtext/RVSidenote.h"
#include "richtext/RVTOCItem.h"
#include "richtext/RVTable.h"

// Generated from res/richtext by cmake/Resources.cmake.
namespace qvx {
void RegisterRichTextResources();
}

namespace richtext {

void InitRichTextUnits()
{
  qvx::RegisterRichTextResources();
  // Text items have a setter of their own, while tables are registered under a kind number.
  SetTextItemClass(&RVCreateItem<TRVTextItemInfo>);
  RegisterItemTypeClass(rvsTable, &RVCreateItem<TRVTableItemInfo>);
  RegisterLabelItem();
  RegisterFieldItems();
  RegisterSeqItem();
  RegisterTOCItem();
  RegisterNoteItems();
  RegisterSidenoteItems();
}

void DoneRichTextUnits()
{
  UnregisterSidenoteItems();
  UnregisterNoteItems();
  UnregisterTOCItem();
  UnregisterSeqItem();
  UnregisterFieldItems();
  UnregisterLabelItem();
}

}  // namespace richtext
