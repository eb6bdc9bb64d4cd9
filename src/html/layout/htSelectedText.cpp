// What copying takes from the selection: its plain text, and its HTML, where
// every element writes only what the selection covers.
#include <algorithm>

#include "html/base/htFastString.h"
#include "html/dom/htSerialize.h"
#include "html/layout/htDocument.h"
#include "html/layout/htLayoutRules.h"
#include "html/layout/htSelection.h"
#include "html/layout/htTable.h"
#include "html/layout/htTextElement.h"

namespace html {

namespace {

// Whether a covered element keeps its own tags in the selected HTML; Skip is
// set when a block holds nothing of the selection but its start.
bool KeepsTags(const TElement& E, const TDocSelection& Sel, bool& Skip)
{
  const TDisplayStyle D = E.Style()->FDisplay;
  const StringView Tag = E.Tag();
  TElement* RS = Sel.RealStartElement();
  TElement* RE = Sel.RealEndElement();
  if (IsInlineLevel(D) || (Tag != u"p" && Tag != u"div" && Tag != u"td" && Tag != u"th" && Tag != u"tr")) {
    if (RS->Parent() == &E) return true;
  }
  if (Tag == u"p" || Tag == u"li" || Tag == u"blockquote") {
    if (RS->ContainerElement() != RE->ContainerElement()) return true;
    if (Sel.FullSelected(E)) return true;
  }
  if (Tag == u"table" && Sel.CellMode && (Inside(*RS, E) || Inside(*RE, E))) return true;
  // Only a block around the end can end before its first line element: the
  // cheap tests first, so that the walk is not made for every block.
  if (IsBlockLevel(D) && !Sel.CellMode && Sel.RealEndPos() <= 1 && Inside(*RE, E)) {
    const TElement* L = E.NextLineElement();
    if (L && Inside(*L, E) && RE->Index <= L->Index && !L->IsReplacedElement()) {
      Skip = true;
      return false;
    }
  }
  if (const auto* Row = dynamic_cast<const TTableRow*>(&E); Row && Sel.CellMode) {
    const TTableCell* SC = LaidOutCell(Sel.StartElement());
    const TTableCell* EC = LaidOutCell(Sel.EndElement());
    if (Sel.SingleTable && Sel.SelectedTable() == Row->Table && SC && EC)
      return std::min(SC->Row(), EC->Row()) <= Row->Row && Row->Row <= std::max(SC->Row(), EC->Row());
    if (SC && Inside(E, *SC->Table()) && Row->Row >= SC->Row()) return true;
    if (EC && Inside(E, *EC->Table()) && Row->Row <= EC->Row()) return true;
  }
  return Tag == u"col" && Sel.CellMode;
}

}  // namespace

// ---- the text element's part ----

String TTextElement::SelectedText()
{
  if (Document->EnableSelection) GetSelectionRange();
  if (!TextFlags.Has(tfInSelection)) return {};
  const TDocSelection& Sel = *Document->Selection;
  String S;
  if (Sel.FullSelected(*this)) {
    S = VisibleText();
  } else if (SelEnd >= SelStart && SelStart >= 1 && static_cast<std::size_t>(SelStart) <= Text.size()) {
    S = Text.substr(static_cast<std::size_t>(SelStart - 1), static_cast<std::size_t>(SelEnd - SelStart + 1));
  }
  const bool Normal = WhiteSpace() == wsNormal;
  for (char16_t& C : S)
    if (C == 0x00A0 || (Normal && (C == u'\r' || C == u'\n'))) C = u' ';
  return S;
}

String TTextElement::SelectedHTMLText()
{
  if (Document->EnableSelection) GetSelectionRange();
  if (!TextFlags.Has(tfInSelection)) return {};
  if (Document->Selection->FullSelected(*this)) return Content();
  if (SelEnd < SelStart || SelStart < 1 || static_cast<std::size_t>(SelStart) > Text.size()) return {};
  return Text.substr(static_cast<std::size_t>(SelStart - 1), static_cast<std::size_t>(SelEnd - SelStart + 1));
}

// ---- the element's HTML in selection mode ----

void TElement::FastInnerHTML(TFastString& FS)
{
  if (!Document || !Document->SelectedHTMLMode) {
    THtmlNode::FastInnerHTML(FS);
    return;
  }
  const TDocSelection& Sel = *Document->Selection;
  if (!Sel.PartiallyInSelection(*this)) return;
  if (auto* T = dynamic_cast<TTextElement*>(this)) {
    if (IsLineBreak())
      FS.Add(u"<br/>");
    else if (!T->Template().empty())
      FS.Add(EncodeHTMLEntities(T->Template()));
    else
      FS.Add(EncodeHTMLEntities(T->SelectedHTMLText()));
    return;
  }
  bool Skip = false;
  const bool Keep = KeepsTags(*this, Sel, Skip);
  if (Skip) return;
  const StringView Tag = this->Tag();
  const bool Whole = Keep || (Sel.FullSelected(*this) && this != Document->BodyElement) || Tag == u"span" ||
                     Tag == u"b" || Tag == u"i" || Tag == u"u" || Tag == u"s";
  if (Whole) {
    THtmlNode::FastInnerHTML(FS);
    return;
  }
  for (int i = 0; i < Count(); ++i) ChildAt(i)->FastInnerHTML(FS);
}

// ---- the document's ----

String THtDocument::SelectedText() const
{
  String Result;
  const TDocSelection& Sel = *Selection;
  if (Sel.Empty()) return Result;
  bool Pending = false;
  // Nothing after the end's subtree is selected.
  const double Stop = static_cast<TElement*>(Sel.RealEndElement()->Last())->Index;
  for (TElement* E = Sel.RealStartElement(); E && E->Index <= Stop; E = E->NextElement()) {
    if (E->IsLineBreak()) {
      if (Sel.InSelection(*E)) {
        Result += u"\r\n";
        Pending = false;
      }
    } else if (auto* T = dynamic_cast<TTextElement*>(E)) {
      // Separators go between texts, never before the first.
      if (Pending && !Result.empty()) Result += u"\r\n";
      Result += T->SelectedText();
      Pending = false;
    } else if (Sel.InSelection(*E)) {
      const TDisplayStyle D = E->Style()->FDisplay;
      if (D == dsBlock || D == dsTable || D == dsTableRow || D == dsListItem || D == dsFlex) Pending = true;
      if (D == dsTableCell && !Pending && !Result.empty()) Result += u' ';
    }
  }
  return Result;
}

String THtDocument::GetSelectedHTML()
{
  if (Selection->Empty()) return {};
  struct TModeEnd {
    bool& Mode;
    ~TModeEnd() { Mode = false; }
  } ModeEnd{SelectedHTMLMode};
  SelectedHTMLMode = true;
  TFastString FS(65535);
  BodyElement->FastInnerHTML(FS);
  return FS.ToString();
}

}  // namespace html
