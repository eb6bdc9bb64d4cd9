// Style application: the cascade over the element tree, the generated
// ::before, ::after and ::marker content with its counters, and the display,
// stacking and visibility state that layout and painting read afterwards.
// Matching, weights and merging are the CSS engine's (TStyledHTMLNode's own
// CalcStyle and TBaseElementStyle); this unit decides what is asked of it and
// what follows from the result.
#include <algorithm>
#include <utility>

#include "Common/xSysUtils.h"
#include "Common/xTextUtil.h"
#include "Common/xUnicode.h"
#include "html/base/htAnimation.h"
#include "html/base/htTextUtils.h"
#include "html/css/htAnimatedElement.h"
#include "html/dom/htElementClasses.h"
#include "html/layout/htDocument.h"
#include "html/layout/htFlow.h"
#include "html/layout/htLayoutRules.h"
#include "html/layout/htOverflowData.h"
#include "html/layout/htTable.h"

namespace html {

namespace {

// Both EvaluateContentProperty and EvaluateContent write this text where the page count belongs,
// and nothing in this unit resolves it. The two have to keep using the same constant, since
// whoever replaces it later sees only the finished content text.
constexpr StringView kPageCountPlaceholder = u"$$|$#";

// CalcStyle gives these tokens display none and returns before any rule is matched, so neither
// they nor their children go through the cascade.
bool IsSkippedToken(THTMLTokenType t)
{
  return t == htScript || t == htStyle || t == htComment || t == htDirective;
}

// A separator as written in a content text: blanks around it dropped, and
// its quotes when it is quoted.
String SeparatorText(StringView s)
{
  // Trimming comes before the quote test, so blanks outside the quotes are lost while those inside
  // stay: a blank followed by ". " in quotes gives a dot and a blank.
  s = qvx::Trim(s);
  return !s.empty() && (s.front() == u'"' || s.front() == u'\'') ? qvx::UnquoteText(s, s.front()) : String(s);
}

// A list style by its CSS name (lower-roman, upper-alpha ...); decimal for
// anything else.
TListStyleType ListStyleByName(StringView Name)
{
  int value;
  // An empty name skips the keyword lookup, so a counter() without a style argument ends up as
  // decimal. The value is read only when the lookup succeeds.
  if (!Name.empty() && TryCSSKeyword(TCSSEnumTraits<TListStyleType>::Info, u"lst", Name, value))
    return static_cast<TListStyleType>(value);
  return lstDecimal;
}

// Gives the first counter of that name held by the node itself, or nullptr when it has none or is
// not a styled node. The pointer leads into the node's Counters, so it must not be kept across a
// change of that list.
const TCSSCounter* OwnCounter(const THtNode* Node, StringView Name)
{
  const auto* styled = dynamic_cast<const TStyledHTMLNode*>(Node);
  if (!styled) return nullptr;
  for (const TCSSCounter& counter : styled->Counters)
    if (counter.Name == Name) return &counter;
  return nullptr;
}

// The counter in scope at one level: the node's own, else that of its
// nearest earlier sibling that has one.
const TCSSCounter* CounterAtLevel(const THtNode* Level, StringView Name)
{
  // The walk begins with the node itself, so its own counter hides one of the same name on an
  // earlier sibling.
  for (const THtNode* node = Level; node; node = node->PreviousSibling())
    if (const TCSSCounter* counter = OwnCounter(node, Name)) return counter;
  return nullptr;
}

// The values of every counter of the name in scope, outermost first, joined
// by Separator.
String NestedCounters(const THtNode* Node, StringView Name, StringView Separator, TListStyleType Style)
{
  String text;
  // Going from the node up to the root and putting each value in front gives outermost-first
  // order. With 1 at the inner level, 2 at the outer one and "." as separator, the text grows from
  // "1" to "2.1". Levels without the counter add neither a value nor a separator.
  for (const THtNode* level = Node; level; level = level->Parent())
    if (const TCSSCounter* counter = CounterAtLevel(level, Name)) {
      const String value = TStyledHTMLNode::FormatCounter(Style, counter->Value);
      text = text.empty() ? value : value + String(Separator) + text;
    }
  return text;
}

// The arguments of the function token at Index: the first token of each
// comma-separated argument, as its text.
std::vector<StringView> FunctionArguments(const TCSSTokens& Tokens, std::size_t Index, std::size_t End)
{
  std::vector<StringView> args;
  bool expecting = true;
  // The first two tokens of the item, the function and its opening, and the last one, its closing,
  // are left out of the walk.
  for (std::size_t i = Index + 2; i + 1 < End; ++i) {
    const TCSSToken& t = Tokens[i];
    if (t.CType == ctComma) {
      // A comma met while an argument is still expected means that argument was empty. An empty
      // entry keeps the later ones at their index, so the list style of counters() is still found
      // at 2.
      if (expecting) args.emplace_back();
      expecting = true;
    } else if (expecting) {
      args.push_back(t.Name);
      expecting = false;
    }
  }
  return args;
}

// A missing argument reads as empty text, so callers can ask for optional ones without checking
// the count.
StringView Argument(const std::vector<StringView>& Args, std::size_t Index)
{
  return Index < Args.size() ? Args[Index] : StringView();
}

}  // namespace

// ---------------------------------------------------------------- steps of CalcStyle

namespace {

// Only :link is kept on the style; the engine derives the structural
// pseudo-classes itself from the cached positions among the siblings.
void CalcStructuralPseudoClasses(TElement& E)
{
  // The result stands until efPseudoCalculated is cleared, because CalcStyle skips this step while
  // the flag is set. A change of href therefore shows in pcLink only after the flag has been
  // dropped.
  TCSSPseudoClasses& pc = E.Style()->CurrentPC;
  if (E.Tag() == u"a" && E.HasAttribute(u"href")) pc.Include(pcLink);
  else pc.Exclude(pcLink);
  E.Flags.Include(efPseudoCalculated);
}

// The text of a content declaration, with attr(), counter() and counters()
// resolved for Owner (the element, not its pseudo element).
String EvaluateContentProperty(const TElement& Owner, const TCSSValue& Content)
{
  const TCSSTokens& tokens = Content.Tokens;
  String text;
  for (std::size_t i = 0; i < tokens.size();) {
    const TCSSToken& t = tokens[i];
    // An item is a single token or a whole function with its arguments. Stepping from item to item
    // keeps the arguments from being appended as text of their own.
    const std::size_t end = CSSItemEnd(tokens, i);
    if (t.CType == ctIdent) {
      // The keyword drops what has been gathered so far; items after it would still be added.
      if (t.Name == u"none") text.clear();
      else text += t.Name;
    } else if (t.CType == ctString) {
      text += t.Name;
    } else if (t.CType == ctFunction) {
      const std::vector<StringView> args = FunctionArguments(tokens, i, end);
      const StringView name = Argument(args, 0);
      if (t.Name == u"attr") {
        text += Owner.GetAttribute(name);
      } else if (t.Name == u"counter") {
        const TListStyleType style = ListStyleByName(Argument(args, 1));
        if (name == u"page") {
          // Page counts from 0, so the first page prints as 1. An owner without a document also
          // prints 1.
          text += qvx::IntToStr(Owner.Document ? Owner.Document->Page + 1 : 1);
        } else if (name == u"pagecount") {
          text += kPageCountPlaceholder;
        } else if (name == u"list-item") {
          // The number is worked out from the item's place rather than looked up as a counter: the
          // container's start attribute, 1 by default, and the owner's TagIndex go into
          // ListItemNumber. An owner that is its own container has no list around it and starts at
          // 1.
          const TStyledHTMLNode* container = Owner.ContainerNode();
          const int start = container && container != &Owner ? container->GetAttrI(u"start", 1) : 1;
          text += TStyledHTMLNode::FormatCounter(style, TStyledHTMLNode::ListItemNumber(start, Owner.TagIndex()));
        } else if (const TCSSCounter* counter = Owner.CounterInScope(name)) {
          text += TStyledHTMLNode::FormatCounter(style, counter->Value);
        }
      } else if (t.Name == u"counters") {
        text += NestedCounters(&Owner, name, Argument(args, 1), ListStyleByName(Argument(args, 2)));
      }
    }
    i = end;
  }
  return text;
}

// The document takes ownership of the new object. ApplyAnimation calls this only when it has just
// filled Steps, which keeps an element from being registered again on each restyle.
void RegisterAnimation(TElement& E)
{
  auto animation = std::make_unique<TAnimatedElement>(E);
  animation->ChangeStyle = true;
  animation->NeedRecalc = true;
  E.Document->AddAnimation(std::move(animation));
}

// A finished animation is dropped; a running one has its key frames read
// once and registered, and the current frame's declarations put ahead of
// the cascade's, so that they win.
void ApplyAnimation(TElement& E, TCSSStyleSheet& Styles, TCSSWeightList& List)
{
  TBaseElementStyle& style = *E.Style();
  // The finished animation must go before the pointer is taken below, or that pointer would be
  // left dangling.
  if (style.Animation && !style.Animation->Active) style.Animation.reset();
  TCSSAnimation* animation = style.Animation.get();
  if (!animation || animation->Name.empty() || !E.Document->EnableAnimations) return;
  if (animation->Steps.empty()) {
    Styles.GetAnimationSteps(animation->Name, animation->Steps);
    // Without key frames there is nothing to step, and registering again on
    // every restyle would fill the document's list.
    if (animation->Steps.empty()) return;
    RegisterAnimation(E);
  }
  // List is only working space here. What the cascade left in it has no further use, as those
  // declarations are already merged into the style.
  List.Clear();
  Styles.GetAnimationSelectors(animation->Name, animation->NextIteration(), List);
  if (List.Count() > 0) style.MergeProps(List, true);
}

// E.After must exist; CalcStyle checks that before calling. The qualified call runs THtNode's own
// SetAttribute and passes by any override in the element classes.
void SetFootnoteTitle(TElement& E)
{
  E.After->THtNode::SetAttribute(u"title", E.GetInnerText());
}

// The pseudo element's first child that shows its content: an image for a
// "data:image" content, else a text element.
TElement* ContentChild(TElement& Pseudo, bool Image)
{
  // Only the first child is looked at. When its kind fits, it is reused and keeps its identity
  // over a restyle; otherwise all children are deleted, so no pointer to them may be held across
  // this call.
  THtNode* first = Pseudo.Count() > 0 ? Pseudo.GetNode(0) : nullptr;
  auto* child = dynamic_cast<TElement*>(first);
  const bool fits = child && (Image ? child->Tag() == u"img" : child->IsText());
  if (fits) return child;
  Pseudo.DeleteAllChildren();
  THtNode* added = Pseudo.AddChildOfClass(Pseudo.GetElementClass(Image ? u"img" : u"", nullptr));
  if (Image) added->SetTag(u"img");
  return dynamic_cast<TElement*>(added);
}

}  // namespace

// ---------------------------------------------------------------- pseudo elements

namespace {

// Slot is the element's Before or After, which the element owns.
void UpdatePseudoElement(TElement& E, TStyledHTMLNode*& Slot, const TCSSWeightList& List, TCSSStyleSheet& Styles)
{
  THtDocument& document = *E.Document;
  bool createdOrRemoved = false;
  // The list decides the fate of the pseudo element: with rules it is created or refreshed,
  // without rules an existing one is removed. An empty list and an empty slot leave nothing to do,
  // and the function returns further down.
  if (List.Count() > 0) {
    if (Slot) {
      Slot->SetContent({});
    } else {
      // A plain element of the registry, which the style code does not build itself.
      auto* made = static_cast<TElement*>(TElementClasses::Global().DefaultClass().release());
      // Release gives up the smart pointer's ownership, so from here the raw pointer in Slot is
      // the owning one, and the delete in the removal branch is its counterpart.
      Slot = made;
      made->SetParent(&E);
      made->FindContainer();
      made->ContainerChanged();
      createdOrRemoved = true;
    }
    TElement& pseudo = static_cast<TElement&>(*Slot);
    TBaseElementStyle& style = *pseudo.Style();
    pseudo.Index = E.Index;
    // The snapshot has to be taken before Reset clears the style, because StyleChanged below needs
    // the old values to tell a relayout from a repaint. DropLastProps releases it once that is
    // done.
    style.SaveLastProps();
    style.Reset(false);
    // E's style must already be complete here, since the pseudo element inherits from it.
    // CalcStyle therefore runs the element's cascade, animation and AdjustStyle first.
    style.Inherit(*E.Style());
    style.MergeProps(List, false);
    if (!style.HasProp(cspContent)) pseudo.SetContent({});
    else if (document.InCalculation) pseudo.SetContent(EvaluateContentProperty(E, *style.GetOwnProp(cspContent)));
    if (pseudo.Content() != u"none") {
      pseudo.FindContainer();
      pseudo.ContainerChanged();
      // Positioned or floated generated content becomes a block, as it no longer stands in a line.
      // Display none must stay hidden, and inline-block is kept as it is.
      if (style.FDisplay != dsNone && style.FDisplay != dsInlineBlock &&
          (style.FPosition != epStatic || IsFloated(style)))
        style.FDisplay = dsBlock;
      pseudo.UpdateStyleFlags();
      // The parent of E is asked, not E: CalcStyle updates E's own efVisible only after both
      // pseudo elements have been handled.
      const bool parentVisible = !E.Parent() || E.Parent()->Flags.Has(efVisible);
      if (style.FDisplay != dsNone && style.Visibility != cvHidden && parentVisible) pseudo.Flags.Include(efVisible);
      else pseudo.Flags.Exclude(efVisible);
      const String& content = pseudo.Content();
      if (content.empty()) {
        pseudo.CalcChildStyles(Styles);
      } else if (TElement* child = ContentChild(pseudo, content.starts_with(u"data:image"))) {
        if (child->Tag() == u"img") child->SetAttribute(u"src", content);
        else child->SetContent(content);
        child->CalcStyle(Styles);
      }
      ApplyAnimation(pseudo, Styles, document.ElementWeights);
      style.ApplyTransitions();
    }
  } else if (Slot) {
    // The container's flow holds the pseudo element's line blocks.
    if (auto* container = dynamic_cast<TElement*>(Slot->ContainerNode())) container->SelfFlow.reset();
    delete std::exchange(Slot, nullptr);
    createdOrRemoved = true;
  }
  if (createdOrRemoved) {
    document.NeedRecalc = true;
    document.NeedRepaint = true;
  }
  if (!Slot) return;
  TElement& pseudo = static_cast<TElement&>(*Slot);
  TBaseElementStyle& style = *pseudo.Style();
  bool relayout = false, repaint = false;
  style.StyleChanged(relayout, repaint);
  // The flags are only ever raised here, so a request made by an element styled earlier in the
  // same pass is not lost.
  document.NeedRecalc = document.NeedRecalc || relayout;
  document.NeedRepaint = document.NeedRepaint || repaint;
  pseudo.CalcFixedMetrics();
  style.DropLastProps();
  pseudo.AdjustStyle();
}

}  // namespace

// ---------------------------------------------------------------- the cascade

bool TElement::CalcStyle(TCSSStyleSheet& Styles)
{
  // Styles the element and then its subtree, and returns whether anything changed. The order
  // matters throughout: the own cascade comes first, then the fix-ups, then the pseudo elements,
  // then the comparison with the old style, and the children last, because they inherit from the
  // result and read this element's flags.
  TBaseElementStyle& style = *Style();
  // An empty PropertySet marks an element that has not been styled before; it counts as changed
  // whatever the comparisons below find.
  const bool first = style.PropertySet.none();
  if (IsSkippedToken(TagType)) {
    style.FDisplay = dsNone;
    Flags.Include(efStyleCalculated);
    return first;
  }
  // An element with counters loses its calculated state on each call and so goes through the full
  // cascade instead of the shortcut below.
  if (Flags.Has(efHasCounters)) SetFlag(efStyleCalculated, false, false, true);
  if (Flags.Has(efStyleCalculated)) {
    // A parent without the flag is itself being restyled, so inherited values may differ and the
    // shortcut is not allowed. Otherwise the element keeps its style and only its children are
    // visited, as one of them may still need work.
    if (const TElement* parent = Parent(); parent && !parent->StyleCalculated()) Flags.Exclude(efStyleCalculated);
    else return CalcChildStyles(Styles) || first;
  }
  THtDocument& document = *Document;
  // A body element other than the document's own is renamed before the rules are matched, unless
  // it stands directly below a foreignobject.
  if (Tag() == u"body" && this != document.BodyElement && Parent() && Parent()->Tag() != u"foreignobject")
    SetTag(u"xbody");
  Flags.Exclude(efHasOutOfFlowElements);
  if (!Flags.Has(efPseudoCalculated)) CalcStructuralPseudoClasses(*this);
  ContainerChanged();
  // These copies must be taken before the engine overwrites the style; they decide later about
  // recalculation, repaint and transitions.
  const TDisplayStyle oldDisplay = style.FDisplay;
  const TCSSVisibility oldVisibility = style.Visibility;
  const TCSSPseudoClasses oldPC = style.CurrentPC;
  // A snapshot that is already there is kept, so the comparison runs against the older state.
  // Paged documents take none here.
  if (!document.Paged && style.FLastProps.empty()) style.SaveLastProps();

  // Reset, inheritance, the own sheet and the element's rules: the engine's.
  TStyledHTMLNode::CalcStyle(&Styles, document.ElementWeights, document.SharedStyles);
  // While the flag is down, the children see a parent that is not calculated and restyle
  // themselves too. Setting it again before CalcChildStyles would leave them with outdated
  // inherited values.
  Flags.Exclude(efStyleCalculated);  // set once the children are done
  // Asked on every restyle, not only when the own sheet changed: rules added
  // to the document's sheet later must get their pseudo elements too.
  CalcPseudoClasses();
  const auto collectPseudo = [&](TCSSPseudoClass kind, TCSSWeightList& list,
                                 const TCSSStyleMaps* (TCSSStyleSheet::*maps)() const) {
    // Clearing comes before the early return: an empty list is what tells UpdatePseudoElement to
    // remove a pseudo element whose rules are gone. The default sheet is asked before the
    // document's, and the work is skipped when neither sheet has rules of this kind.
    list.Clear();
    if (!PseudoElements.Has(kind) || (!(DefaultStyleSheet().*maps)() && !(Styles.*maps)())) return;
    DefaultStyleSheet().GetElementSelectors(CSSElement(), list, kind);
    Styles.GetElementSelectors(CSSElement(), list, kind);
  };
  collectPseudo(pcBefore, document.BeforeWeights, &TCSSStyleSheet::Before);
  collectPseudo(pcAfter, document.AfterWeights, &TCSSStyleSheet::After);

  ApplyAnimation(*this, Styles, document.ElementWeights);
  CalcFixedMetrics();
  AdjustStyle();
  UpdatePseudoElement(*this, Before, document.BeforeWeights, Styles);
  UpdatePseudoElement(*this, After, document.AfterWeights, Styles);
  // The test relies on AdjustStyle having run, since that is where a footnote float gets its
  // running position. The mark left in the text then takes the nearest block parent as its
  // container.
  if (After && style.FPosition == epRunning && style.Float() == fFootNote) {
    After->SetContainer(NearestBlockParent());
    SetFootnoteTitle(*this);
  }
  if (style.FDisplay == dsListItem && Styles.Marker()) {
    TCSSWeightList& list = document.ElementWeights;
    list.Clear();
    Styles.GetElementSelectors(CSSElement(), list, pcMarker);
    if (list.Count() > 0) {
      // Marker declarations go into the list item's own style, and the marker text becomes the
      // item's content; there is no separate element for it. Without a content property the
      // content is emptied.
      style.MergeProps(list, true);
      SetContent(style.HasProp(cspContent) ? EvaluateContentProperty(*this, *style.GetOwnProp(cspContent)) : String());
    }
  }
  // This has to follow AdjustStyle, which works out a layer for positioned and floated elements;
  // in paged documents that value is discarded.
  if (document.Paged) style.ZIndex = 0;
  // AdjustStyle has already turned inline-level boxes into blocks; this also catches rows, row
  // groups and list items. It must stay behind the marker step, which recognises its elements by
  // dsListItem.
  if (OutofFlow() &&
      (style.FDisplay == dsInline || style.FDisplay == dsTableRow || style.FDisplay == dsTableRowGroup ||
       style.FDisplay == dsListItem || style.FDisplay == dsInlineTable))
    style.FDisplay = dsBlock;

  bool changed = first;
  // The root, which is its own container, is not compared and reports a change only on its first
  // styling.
  if (ContainerNode() != this) {
    if (style.FDisplay != dsNone && !style.FLastProps.empty()) {
      bool relayout = false, repaint = false;
      changed = style.StyleChanged(relayout, repaint) || first;
      document.NeedRecalc = document.NeedRecalc || relayout;
      document.NeedRepaint = document.NeedRepaint || repaint;
    } else {
      // Without a snapshot, or with display none, only display and visibility are compared.
      changed = first || style.FDisplay != oldDisplay || style.Visibility != oldVisibility;
    }
  }
  // A new display value can change which boxes exist, so it asks for the full recalculation as
  // well. A change of visibility alone keeps the geometry and needs just a repaint.
  if (style.FDisplay != oldDisplay) {
    document.NeedRecalc = true;
    document.NeedRepaint = true;
    document.NeedFullRecalc = true;
  } else if (style.Visibility != oldVisibility) {
    document.NeedRepaint = true;
  }
  // A changed pseudo-class state is enough to get here even when StyleChanged found nothing. The
  // step comes before DropLastProps, while the old values are still at hand.
  if ((changed || style.CurrentPC != oldPC) && (style.HasProp(cspTransition) || (style.Transitions && style.Transitions->Count() > 0)))
    style.ApplyTransitions();
  style.DropLastProps();

  TElement* parent = Parent();
  if ((style.Float() == fLeft || style.Float() == fRight) && parent)
    if (TStyledHTMLNode* block = BlockContainer()) block->Flags.Include(efHasFloatElements);
  // The parent's flag must be current, which holds because each element sets its own before it
  // styles its children. An element in running position shows only in paged documents.
  const bool visible = style.FDisplay != dsNone && style.Visibility != cvHidden &&
                       (!parent || parent->Flags.Has(efVisible)) && (document.Paged || style.FPosition != epRunning);
  if (visible) Flags.Include(efVisible);
  else Flags.Exclude(efVisible);
  if (changed) UpdateStyleFlags();
  CalcRelativePaddings();
  const bool childrenChanged = CalcChildStyles(Styles);
  if (document.Paged && style.FPosition == epRunning) document.AddRunningElement(this);
  // Set only now that the children are done; see where it was cleared above.
  Flags.Include(efStyleCalculated);

  if ((Before && Before->OutofFlow()) || (After && After->OutofFlow()))
    SetFlag(efHasOutOfFlowElements, true, true, false);
  // The parent is told of out-of-flow and relative boxes only when they are visible. As each
  // element clears the flag at the start of its own restyle, it is rebuilt from the children.
  if (parent && visible && (OutofFlow() || style.FPosition == epRelative))
    parent->SetFlag(efHasOutOfFlowElements, true, true, false);
  return changed || childrenChanged;
}

bool TElement::CalcChildStyles(TCSSStyleSheet& Styles)
{
  bool changed = false;
  if (THtChildNodeList* children = ChildNodeList())
    for (THtNode* child : *children)
      if (auto* element = dynamic_cast<TElement*>(child)) changed = element->CalcStyle(Styles) || changed;
  return changed;
}

// Does not force a restyle: an element that still has efStyleCalculated, below a calculated
// parent, only passes the call on to its children.
void TElement::UpdateStyle()
{
  CalcStyle(Document->Styles);
}

// ---------------------------------------------------------------- fix-ups after the cascade

void TElement::AdjustStyle()
{
  TBaseElementStyle& style = *Style();
  THtDocument& document = *Document;
  const bool root = ContainerNode() == this;
  // The mere presence of opacity, transform or z-index is enough, whatever the value. The layer
  // list restarts with just 0, and the descendants enter their layers again as they are styled
  // after this element.
  if (style.HasProp(cspOpacity) || style.HasProp(cspTransform) || style.HasProp(cspZIndex) ||
      style.FPosition == epAbsolute || style.FPosition == epFixed || root || IsReplacedElement() ||
      this == document.BodyElement) {
    Flags.Include(efStackingContext);
    ZIndexes.assign(1, 0);
  } else {
    Flags.Exclude(efStackingContext);
  }
  const bool floating = IsFloated(style);
  if ((floating || style.FPosition == epAbsolute || style.FPosition == epFixed) && IsInlineLevel(style.FDisplay))
    style.FDisplay = dsBlock;
  if (Flags.Has(efDrag) && style.FPosition == epStatic) style.FPosition = epRelative;
  if (style.Float() == fFootNote) {
    AddClass(u"footnote");
    style.FPosition = epRunning;
  }
  // The container is needed from here on, for the display fix-ups and for the layer, so it is
  // looked up once position and display have been adjusted.
  FindContainer();

  TStyledHTMLNode* container = ContainerNode();
  const TBaseElementStyle* containerStyle = container ? container->Style() : nullptr;
  const TDisplayStyle containerDisplay = containerStyle ? containerStyle->FDisplay : dsBlock;
  // Table parts outside their proper surroundings fall back to ordinary boxes: a row group without
  // a table becomes a block, and a cell not built as TTableCell becomes an inline-block that
  // efTableCell still marks. Inline children of a flex box become inline-blocks only when the flex
  // box is their direct styled parent.
  if (style.FDisplay == dsTableRowGroup && containerDisplay != dsTable && containerDisplay != dsInlineTable) {
    style.FDisplay = dsBlock;
  } else if (style.FDisplay == dsTableCell && !dynamic_cast<TTableCell*>(this)) {
    style.FDisplay = dsInlineBlock;
    Flags.Include(efTableCell);
  } else if (style.FDisplay == dsInline && containerDisplay == dsFlex && container == StyledParent()) {
    style.FDisplay = dsInlineBlock;
  }

  // The dragged element paints at its drag offset, as a relative box does.
  if (this == document.DragElement && style.FPosition == epStatic) style.FPosition = epRelative;
  // Scaling by 3 leaves room between neighbouring layers: z-index 1 becomes 3 and -1 becomes -3,
  // while a positioned or floated box without a z-index gets 1 and so lies above 0 but below
  // z-index 1. The clamp keeps the product within 32 bits, at most 300000000.
  if (style.ZIndex != 0)
    style.ZIndex = std::clamp(style.ZIndex, -100000, 100000000) * 3;
  else if (style.FPosition != epStatic || floating)
    style.ZIndex = 1;
  // A container that forms no stacking context passes its layer on: a relative box at 1 inside
  // another one at 1 ends up at 2, above its container.
  if (container && containerStyle && !container->Flags.Has(efStackingContext)) style.ZIndex += containerStyle->ZIndex;
  if (this == document.DragElement) style.ZIndex = 1000;
  if (root) style.ZIndex = 0;
  if (style.ZIndex != 0 && !root) {
    // The layer goes to the nearest stacking context above, whose list stays sorted and free of
    // duplicates: adding 6 to {0} gives {0, 6}, and a second 6 changes nothing. The root is its
    // own container, so the last test is what ends the loop there.
    for (TStyledHTMLNode* node = container; node; node = node->ContainerNode()) {
      auto* context = dynamic_cast<TElement*>(node);
      if (context && context->Flags.Has(efStackingContext)) {
        std::vector<std::int32_t>& layers = context->ZIndexes;
        const auto at = std::lower_bound(layers.begin(), layers.end(), style.ZIndex);
        if (at == layers.end() || *at != style.ZIndex) layers.insert(at, style.ZIndex);
        break;
      }
      if (node->ContainerNode() == node) break;
    }
  }

  const TStyledHTMLNode* parent = StyledParent();
  // Opacity multiplies down the tree, 0.5 inside 0.5 giving 0.25, so the parent must have been
  // adjusted before its children. The root starts from the document's opacity.
  if (root || !parent) style.CalculatedOpacity = document.Opacity;
  else style.CalculatedOpacity = style.Opacity() * parent->Style()->CalculatedOpacity;
  if (style.WritingMode() != wmHorizontalTB) Flags.Include(efVertical);
  else Flags.Exclude(efVertical);
}

void TElement::UpdateStyleFlags()
{
  const TBaseElementStyle& style = *Style();
  // Only raised here: an element that stops being fixed does not take the document's flag back.
  if (style.FDisplay != dsNone && style.FPosition == epFixed) Document->HasFixedAttachment = true;
  if (style.BackgroundPresent()) Flags.Include(efHasBackground);
  else Flags.Exclude(efHasBackground);
  // Forced page breaks count as a border here, so efHasBorder does not prove that the element has
  // a visible one.
  if (style.BorderPresent() || style.PageBreakBefore() == pbAlways || style.PageBreakAfter() == pbAlways)
    Flags.Include(efHasBorder);
  else
    Flags.Exclude(efHasBorder);
  // A box that went out of view takes its scroll bars along.
  if (OverflowData && !Visible()) OverflowData->Updatepos();
}

// ---------------------------------------------------------------- content text

String TElement::EvaluateContent(StringView Text)
{
  if (Text == u"none") return String(Text);
  if (Text.starts_with(u"attr(")) {
    // For attr(title) the closing bracket is at 10, so the name is the 5 characters from 5 on. The
    // attribute is read from the parent, not from this element.
    const StringView name = Text.substr(5, Text.find(u')', 5) - 5);
    const THtNode* parent = THtNode::Parent();
    return parent ? parent->GetAttribute(qvx::Trim(name)) : String();
  }
  const String page = qvx::IntToStr(Document ? Document->Page + 1 : 1);
  const String text = FastStringReplace(FastStringReplace(Text, u"counter(pagecount)", kPageCountPlaceholder),
                                        u"counter(page)", page);
  // Only a counter reference at the very start of the text is resolved below; text that begins
  // with anything else is returned with just the page references replaced.
  const bool single = StringView(text).starts_with(u"counter(");
  if (!single && !StringView(text).starts_with(u"counters(")) return text;
  const std::size_t open = text.find(u'(');
  const std::size_t close = text.find(u')');
  if (close == String::npos) return text;
  const StringView reference = StringView(text).substr(open + 1, close - open - 1);
  // Whatever follows the closing bracket is kept and put behind the value: a counter at 3 in
  // "counter(item, lower-roman))" gives "iii)".
  const String rest = text.substr(close + 1);
  const std::size_t comma = reference.find(u',');
  const StringView name = qvx::Trim(reference.substr(0, comma));
  const StringView after = comma == StringView::npos ? StringView() : reference.substr(comma + 1);
  if (single) {
    // The nearest counter wins, starting with this element and going up. Only the nodes on that
    // path are asked, not their siblings; when none has the counter, the remaining text is
    // returned alone.
    for (const THtNode* node = this; node; node = node->Parent())
      if (const TCSSCounter* counter = OwnCounter(node, name))
        return TStyledHTMLNode::FormatCounter(ListStyleByName(qvx::Trim(after)), counter->Value) + rest;
    return rest;
  }
  const String separator = SeparatorText(after);
  String result = rest;
  // The walk runs from the inside out, so each value is put in front to bring the outermost one
  // first.
  for (const THtNode* node = this; node; node = node->Parent())
    if (const TCSSCounter* counter = OwnCounter(node, name))
      result = qvx::IntToStr(counter->Value) + separator + result;
  return result;
}

}  // namespace html
