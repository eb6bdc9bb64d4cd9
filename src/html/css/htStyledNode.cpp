/*
 * Ties an element of the document tree to its computed style: it turns attributes into CSS
 * declarations, answers the selector matcher's questions, and recomputes the style on demand.
 * Presentational attributes gather as text in FVirtualSelfStyle, which together with the style
 * attribute is parsed into SelfStyleSheet; CalcStyle then merges the default sheet, the document
 * sheet and that own sheet into FStyle. Changes only clear flags: efSelfStyleProcessed asks for
 * the own sheet to be built again, efStyleCalculated for the style to be computed again. A parent
 * must be calculated before its children, since inheritance and the search for the container read
 * the parent's style.
 */
#include "html/css/htStyledNode.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "html/base/htDictionary.h"
#include "html/css/htBlockFloats.h"
#include "html/css/htCSSQuery.h"
#include "html/css/htCSSStyleSet.h"
#include "html/css/htStyleLookup.h"
#include "html/dom/htParser.h"

namespace html {

namespace {

// A face attribute ("Arial, Helvetica, sans-serif") as a CSS family list: each
// entry quoted on its own, so the first one the system has is used.
String FontFamilyList(StringView face)
{
  // Entries that are empty after trimming are left out, so "Arial, , Times New Roman" gives
  // 'Arial', 'Times New Roman'. With no usable entry the result is empty, and AddVirtualCSS2 then
  // ignores it.
  String list;
  for (StringView rest = face; !rest.empty();) {
    // For the last entry comma equals the size of rest; the min below then consumes exactly what
    // is left, which ends the loop.
    const std::size_t comma = std::min(rest.find(u','), rest.size());
    const String entry(qvx::Trim(rest.substr(0, comma)));
    rest.remove_prefix(std::min(comma + 1, rest.size()));
    if (entry.empty()) continue;
    if (!list.empty()) list += u", ";
    list += u'\'';
    for (const char16_t c : entry) {
      // Escaping keeps a quote or backslash in the name from ending the CSS string early: O'Neil
      // becomes 'O\'Neil'.
      if (c == u'\'' || c == u'\\') list += u'\\';
      list += c;
    }
    list += u'\'';
  }
  return list;
}


// Blank is each code unit up to 32, control characters included; a no-break space (160) is not
// blank. An empty string is blank.
bool IsBlank(StringView s)
{
  for (char16_t c : s)
    if (c > 32) return false;
  return true;
}

StringView TrimBlanks(StringView s)
{
  while (!s.empty() && s.front() <= 32) s.remove_prefix(1);
  while (!s.empty() && s.back() <= 32) s.remove_suffix(1);
  return s;
}

// Declarations wrapped as a sheet's one universal rule.
void ParseInto(TCSSStyleSheet& sheet, StringView declarations, std::uint32_t weight)
{
  if (!declarations.empty()) sheet.ParseValues(declarations, weight);
}

// The declaration list Text with the property Removed taken out and Added
// merged in (either may be empty).
String RewriteDeclarations(StringView Text, StringView Removed, StringView Added)
{
  // The text makes a round trip through a parsed sheet, so the result is the sheet's own spelling
  // of the declarations and not the input's. Removed goes before Added is parsed, so a property
  // named in both ends up with the added value.
  TCSSStyleSheet sheet;
  ParseInto(sheet, Text, kCSSImportantWeight);
  if (!Removed.empty()) sheet.RemoveProperty(Removed);
  ParseInto(sheet, Added, kCSSImportantWeight);
  return sheet.AsInlineString();
}

// The words of a class attribute, split at blanks, runs of blanks skipped.
std::vector<StringView> ClassWords(StringView text)
{
  // The words are views into text, which must outlive them; RemoveClass and UpdateClassHashes
  // therefore keep the string in a local variable.
  std::vector<StringView> words;
  std::size_t start = 0;
  while (start < text.size()) {
    if (text[start] == u' ') {
      ++start;
      continue;
    }
    std::size_t end = text.find(u' ', start);
    if (end == StringView::npos) end = text.size();
    words.push_back(text.substr(start, end - start));
    start = end;
  }
  return words;
}

String Px(StringView value)
{
  return String(value) + u"px";
}

// Letters counting as spreadsheet columns do: z is followed by aa, ab, ...;
// numbers below 1 have no letters and stay decimal.
// Markers beyond these are decimal: roman numerals end where CSS ends them,
// and no marker grows past a few letters.
constexpr int kMaxRoman = 3999;
// The count of all words of one to four letters: 26 + 676 + 17576 + 456976 = 475254.
constexpr int kMaxAlphabetic = 475254;  // "zzzz"

String AlphaCounter(int Number, char16_t First)
{
  if (Number < 1 || Number > kMaxAlphabetic) return qvx::IntToStr(Number);
  String letters;
  // There is no digit for zero, hence the Number - 1 in both places. 28 gives 27 % 26 = 1, the
  // letter b, and leaves 27 / 26 = 1, which puts a in front: "ab". 26 gives z and leaves 0.
  for (; Number > 0; Number = (Number - 1) / 26)
    letters.insert(letters.begin(), static_cast<char16_t>(First + (Number - 1) % 26));
  return letters;
}

}  // namespace

// ---------------------------------------------------------------- matching alias

StringView TStyledCSSElement::Tag() const
{
  return FNode.Tag();
}

// The pointer leads into the node's attribute list and is meant for immediate use, as a change to
// the list may invalidate it. Nil means the attribute is absent, which differs from one with an
// empty value.
const String* TStyledCSSElement::Attribute(StringView Name) const
{
  const THtAttributes* attributes = FNode.Attributes();
  int index;
  if (!attributes || !attributes->Find(Name, index)) return nullptr;
  return &attributes->GetItem(index).Value;
}

bool TStyledCSSElement::HasAttributes() const
{
  return FNode.Attributes() && FNode.Attributes()->Count() > 0;
}

StringView TStyledCSSElement::Id() const
{
  const String* id = Attribute(u"id");
  return id ? StringView(*id) : StringView();
}

std::span<const TCSSClassRec> TStyledCSSElement::Classes() const
{
  return FNode.FClassHashes;
}

// Nil also when the parent is not an element, so that matching does not climb beyond the topmost
// element.
const ICSSElement* TStyledCSSElement::Parent() const
{
  const TStyledHTMLNode* parent = FNode.StyledParent();
  return parent && parent->IsElement() ? &parent->FCSSElement : nullptr;
}

const ICSSElement* TStyledCSSElement::PreviousElement() const
{
  // Text and other nodes that are not elements are skipped, so adjacent-sibling selectors see only
  // elements.
  for (THtNode* sibling = FNode.PreviousSibling(); sibling; sibling = sibling->PreviousSibling())
    if (sibling->IsElement())
      if (auto* styled = dynamic_cast<TStyledHTMLNode*>(sibling)) return &styled->FCSSElement;
  return nullptr;
}

int TStyledCSSElement::ChildIndex() const
{
  FNode.UpdateSiblingPositions();
  return FNode.FElementIndex;
}

int TStyledCSSElement::TagIndex() const
{
  FNode.UpdateSiblingPositions();
  return FNode.FElementTagIndex;
}

TCSSPseudoClasses TStyledCSSElement::CurrentPC() const
{
  // The state is put together from three sources: the cached place among the siblings, the node's
  // own child count, and the dynamic states kept in the style. Without a style the dynamic part is
  // simply missing.
  FNode.UpdateSiblingPositions();
  TCSSPseudoClasses state = FNode.FStructure;
  // The node's own children decide this one, not its siblings.
  if (FNode.Count() == 0) state.Include(pcEmpty);
  if (const TBaseElementStyle* style = FNode.Style()) state.Include(style->CurrentPC);
  return state;
}

// Positions change only when the parent's child list does; a list stamp that
// differs from the one they were computed for (a child added, removed or
// moved) recomputes them for all siblings at once, so a table of n rows costs
// n, not n squared.
void TStyledHTMLNode::UpdateSiblingPositions() const
{
  const THtNode* parent = Parent();
  const THtChildNodeList* list = parent ? parent->ChildNodeList() : nullptr;
  const std::uint64_t stamp = list ? list->Stamp() : 0;
  // Both parts of the key are needed: a node moved to another parent could meet a list with an
  // equal stamp.
  if (FPositionsParent == parent && FPositionsStamp == stamp) return;
  std::vector<const TStyledHTMLNode*> elements;
  if (!parent) {
    elements.push_back(this);
  } else {
    for (const THtNode* child : *parent->ChildNodeList())
      if (child->IsElement())
        if (auto* styled = dynamic_cast<const TStyledHTMLNode*>(child)) elements.push_back(styled);
  }
  // The keys are views of the nodes' tags, valid here because no tag changes during the call. The
  // first pass hands out zero-based indices and leaves the total per tag in the map, which the
  // second pass needs to recognise the last and the only one of a type.
  std::unordered_map<StringView, int> perTag;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const TStyledHTMLNode* e = elements[i];
    e->FElementIndex = static_cast<int>(i);
    e->FElementTagIndex = perTag[e->Tag()]++;
  }
  const int total = static_cast<int>(elements.size());
  // For children li, p, li the tag indices are 0, 0, 1: the first li is first child and first of
  // its type, p is the only one of its type, and the second li is last child and last of its type.
  for (const TStyledHTMLNode* e : elements) {
    const int ofTag = perTag[e->Tag()];
    TCSSPseudoClasses s;
    if (e->FElementIndex == 0) s.Include(pcFirstChild);
    if (e->FElementIndex == total - 1) s.Include(pcLastChild);
    if (total == 1) s.Include(pcOnlyChild);
    if (e->FElementTagIndex == 0) s.Include(pcFirstOfType);
    if (e->FElementTagIndex == ofTag - 1) s.Include(pcLastOfType);
    if (ofTag == 1) s.Include(pcOnlyOfType);
    e->FStructure = s;
    e->FPositionsParent = parent;
    e->FPositionsStamp = stamp;
  }
}

// ---------------------------------------------------------------- life cycle

TStyledHTMLNode::TStyledHTMLNode()
{
  FStyledNode = true;
}

TStyledHTMLNode::~TStyledHTMLNode()
{
  // The style still exists here, as members are destroyed only after the destructor's body.
  if (FStyle) StyleLookupsChanged(*FStyle);
}

void TStyledHTMLNode::SetStyle(std::unique_ptr<TBaseElementStyle> Style)
{
  // Must come before the assignment, which destroys the old style while kept lookup answers may
  // still refer to it.
  if (FStyle) StyleLookupsChanged(*FStyle);
  FStyle = std::move(Style);
  // The back pointer gives the style its element; a style handed over here belongs to this node
  // alone.
  if (FStyle) FStyle->FElement = this;
}

void TStyledHTMLNode::CreateStyle()
{
  SetStyle(StyleClass()());
}

// ---------------------------------------------------------------- own style sheet

std::shared_ptr<TCSSStyleSheet> TStyledHTMLNode::BuildSelfStyleSheet() const
{
  return NewInlineStyleSheet(GetSelfStyle(), FVirtualSelfStyle);
}

void TStyledHTMLNode::EmptyComputedDeclarations()
{
  if (!FStyle) return;
  // Leaves the style without computed declarations, so the kept lookup answers that read them have
  // to go too. FLastProps is not touched, which lets values saved by SaveLastValues survive.
  FStyle->PropertySet.reset();
  StyleLookupsChanged(*FStyle);
  FStyle->FProps.clear();
}

void TStyledHTMLNode::SaveLastValues()
{
  // Does nothing while saved values exist: after several changes in a row, the values from before
  // the first one are still there.
  if (FStyle && FStyle->FLastProps.empty()) FStyle->SaveLastProps();
}

void TStyledHTMLNode::UniqueSelfStyle()
{
  // Copy on write. The sheet may come from the shared cache, so before an edit a sheet with other
  // holders is replaced by a private one built from the style attribute and FVirtualSelfStyle;
  // editing it in place would restyle the other holders as well.
  if (!SelfStyleSheet || SelfStyleSheet.use_count() == 1) return;
  SelfStyleSheet = BuildSelfStyleSheet();
}

TCSSStyleSheet* TStyledHTMLNode::CurrentSelfStyleSheet(bool Shared)
{
  // The flag, not the pointer, tells whether the work is done: an element without own declarations
  // has a nil sheet and the flag set, and is not examined again.
  if (!Flags.Has(efSelfStyleProcessed)) {
    SelfStyleSheet.reset();
    const String style = GetSelfStyle();
    // With Shared, the sheet comes from the cache and must not be edited without UniqueSelfStyle;
    // otherwise it is built for this node.
    if (!style.empty() || !FVirtualSelfStyle.empty())
      SelfStyleSheet = Shared ? StyleSheetCache().InlineSheet(style, FVirtualSelfStyle) : BuildSelfStyleSheet();
    Flags.Include(efSelfStyleProcessed);
  }
  return SelfStyleSheet.get();
}

void TStyledHTMLNode::CalcStyle(const TCSSStyleSheet* DocumentSheet, TCSSWeightList& List, bool Shared)
{
  if (!FStyle) CreateStyle();
  // Reads the display and float of the ancestors, so their styles have to be computed already.
  FindContainer();
  FStyle->Reset(false);
  // Inheriting follows the reset, which would otherwise wipe the inherited values, and precedes
  // the merge, so the element's own declarations are applied on top of them.
  if (const TStyledHTMLNode* parent = StyledParent(); parent && parent->FStyle) FStyle->Inherit(*parent->FStyle);
  List.Clear();
  // The selectors are collected from the general to the particular: default sheet, document sheet,
  // then the element's own declarations.
  DefaultStyleSheet().GetElementSelectors(FCSSElement, List);
  if (DocumentSheet) DocumentSheet->GetElementSelectors(FCSSElement, List);
  if (const TCSSStyleSheet* own = CurrentSelfStyleSheet(Shared)) own->GetAllSelectors(List);
  // Remembers which own sheet this style was computed from, as SelfStyleSheet may be replaced
  // before the next calculation.
  FStyledSheet = SelfStyleSheet;
  FStyle->MergeProps(List, false);
  // Comes after the merge, since the font size may be among the merged declarations. RootFontSize
  // reads the resulting IntFontSize.
  FStyle->UpdateIntFontSize();
  Flags.Include(efStyleCalculated);
}

void TStyledHTMLNode::AddCSS(StringView css, bool UpdateStyleAttr, std::uint32_t AWeight)
{
  // Saved before anything is changed, while the style still holds the old values.
  SaveLastValues();
  if (SelfStyleSheet) {
    UniqueSelfStyle();
  } else {
    SelfStyleSheet = BuildSelfStyleSheet();
    // Marks the new sheet as current; without the flag CurrentSelfStyleSheet would build it again
    // from the attributes and lose the css added below.
    Flags.Include(efSelfStyleProcessed);
  }
  // A weight of 0 stands for the weight of an important declaration.
  ParseInto(*SelfStyleSheet, css, AWeight ? AWeight : kCSSImportantWeight);
  if (UpdateStyleAttr) WriteStyleAttribute(u"", css);
  StyleChanged(true);
  // The sheet's declarations moved; the next style calculation takes them anew.
  EmptyComputedDeclarations();
}

void TStyledHTMLNode::AddCSSRecursive(StringView css, bool UpdateStyleAttr)
{
  // Text and inline elements end the descent, together with everything below them. An element that
  // has no style yet is treated as not inline.
  if (IsText() || (FStyle && FStyle->FDisplay == dsInline)) return;
  AddCSS(css, UpdateStyleAttr, 0);
  if (THtChildNodeList* children = ChildNodeList())
    for (THtNode* child : *children)
      if (auto* styled = dynamic_cast<TStyledHTMLNode*>(child)) styled->AddCSSRecursive(css, UpdateStyleAttr);
}

void TStyledHTMLNode::ClearCSS(StringView PropName, bool UpdateStyleAttr)
{
  // When the own sheet does not declare the property nothing is touched, so no recalculation is
  // caused. A value that comes from another sheet or by inheritance is not affected.
  if (!SelfStyleSheet || SelfStyleSheet->ValuebyName(PropName).empty()) return;
  SaveLastValues();
  UniqueSelfStyle();
  SelfStyleSheet->RemoveProperty(PropName);
  if (UpdateStyleAttr) WriteStyleAttribute(PropName, u"");
  StyleChanged(true);
  EmptyComputedDeclarations();
}

void TStyledHTMLNode::ClearVirtualCSS(StringView PropName)
{
  if (!FVirtualSelfStyle.empty()) FVirtualSelfStyle = RewriteDeclarations(FVirtualSelfStyle, PropName, u"");
}

void TStyledHTMLNode::WriteStyleAttribute(StringView Removed, StringView Added)
{
  // Only what the attribute itself declared goes back into it: the
  // declarations of presentational attributes stay theirs.
  if (const String text = RewriteDeclarations(GetSelfStyle(), Removed, Added); !text.empty())
    THtmlNode::SetAttribute(u"style", text);
  else if (THtAttributes* attributes = Attributes())
    attributes->ClearAttr(u"style");
}

void TStyledHTMLNode::ClearCSSRecursive(StringView PropName, bool UpdateStyleAttr)
{
  // Unlike AddCSSRecursive, this also goes through text and inline elements, so the whole subtree
  // is covered.
  ClearCSS(PropName, UpdateStyleAttr);
  if (THtChildNodeList* children = ChildNodeList())
    for (THtNode* child : *children)
      if (auto* styled = dynamic_cast<TStyledHTMLNode*>(child)) styled->ClearCSSRecursive(PropName, UpdateStyleAttr);
}

void TStyledHTMLNode::FreeSelfStyleSheet()
{
  // Sheet and flag go together: with the flag left set, CurrentSelfStyleSheet would take the nil
  // sheet for a finished answer.
  SelfStyleSheet.reset();
  Flags.Exclude(efSelfStyleProcessed);
}

void TStyledHTMLNode::AddVirtualCSS(StringView css)
{
  if (IsBlank(css)) return;
  if (!FVirtualSelfStyle.empty()) {
    TCSSStyleSheet added;
    added.ParseValues(css, kCSSImportantWeight);
    // Text that yields no declarations is dropped before the existing ones are touched.
    if (added.Sections().empty()) return;
    TCSSStyleSheet old;
    old.ParseValues(FVirtualSelfStyle, kCSSImportantWeight);
    if (!old.Sections().empty()) {
      // Properties about to be added are first taken out of the old text, so each new value
      // replaces the old one instead of piling up behind it.
      for (const TCSSValue& value : added.Sections().front()->Values) old.RemoveProperty(value.Name);
      FVirtualSelfStyle = old.AsInlineString();
    }
  }
  FVirtualSelfStyle += css;
  // The closing semicolon lets the next declaration be appended directly. Reading the last
  // character is valid because blank css, the empty string included, has returned above.
  if (css.back() != u';') FVirtualSelfStyle += u';';
  if (SelfStyleSheet) {
    AddCSS(css, false, 0);
  } else {
    // The flag may be set with a nil sheet from a time when there were no own declarations;
    // clearing it makes the next calculation build one.
    Flags.Exclude(efSelfStyleProcessed);
    StyleChanged(true);
  }
}

void TStyledHTMLNode::AddVirtualCSS2(StringView CSSName, StringView CSSValue)
{
  if (IsBlank(CSSValue)) return;
  // A cheap test that spares the parsing when the name does not occur at all. It also hits inside
  // longer names, such as color in background-color; that costs only the round trip, because the
  // removal goes by property name.
  if (FVirtualSelfStyle.find(CSSName) != String::npos) {
    TCSSStyleSheet old;
    old.ParseValues(FVirtualSelfStyle, kCSSImportantWeight);
    old.RemoveProperty(CSSName);
    FVirtualSelfStyle = old.AsInlineString();
  }
  const String declaration = String(CSSName) + u":" + String(CSSValue) + u";";
  FVirtualSelfStyle += declaration;
  if (SelfStyleSheet) {
    AddCSS(declaration, false, kCSSImportantWeight);
  } else {
    Flags.Exclude(efSelfStyleProcessed);
    StyleChanged(true);
  }
}

void TStyledHTMLNode::StyleChanged(bool)
{
  // Only marks the style as out of date; the work waits for the next CalcStyle. The argument is
  // not read here.
  Flags.Exclude(efStyleCalculated);
}

// ---------------------------------------------------------------- attributes

void TStyledHTMLNode::ParseAttributes(THtmlParser& HP)
{
  THtmlNode::ParseAttributes(HP);
  const THtAttributes* attributes = Attributes();
  if (!attributes) return;
  // Copies: a mapping may change the list.
  std::vector<THtAttribute> items;
  for (int i = 0; i < attributes->Count(); ++i) items.push_back(attributes->GetItem(i));
  for (const THtAttribute& item : items) ParseAttribute(item.Name, item.Value);
}

bool TStyledHTMLNode::SetAttribute(StringView Name, StringView Value)
{
  const bool changed = THtmlNode::SetAttribute(Name, Value);
  // An unchanged value costs nothing: neither the mapping to CSS nor a recalculation is started.
  if (changed) {
    ParseAttribute(Name, Value);
    CalcPseudoClasses();
    StyleChanged(false);
  }
  return changed;
}

void TStyledHTMLNode::ParseAttribute(StringView Param, StringView Value)
{
  // Also guards the front() below. The first letter narrows the choice, and names are compared
  // exactly, so they have to arrive in lower case.
  if (Param.empty()) return;
  const bool body = Tag() == u"body";
  switch (Param.front()) {
    case u'a':
      // Each value beginning with c or C becomes xcenter, a keyword distinct from CSS center;
      // other values pass unchanged. Tables are left out, so their align does not turn into text
      // alignment.
      if (Param == u"align" && Tag() != u"table" && !Value.empty())
        AddVirtualCSS2(u"text-align", Value.front() == u'c' || Value.front() == u'C' ? StringView(u"xcenter") : Value);
      break;
    case u'b':
      if (Param == u"background" && !Value.empty())
        AddVirtualCSS2(u"background-image", u"url(\"" + String(Value) + u"\")");
      else if (Param == u"bgcolor")
        AddVirtualCSS2(u"background-color", Value);
      else if (Param == u"bottommargin" && body)
        AddVirtualCSS2(u"margin-bottom", Px(Value));
      break;
    case u'c':
      if (Param == u"class") {
        if (Value.find(u' ') != StringView::npos)
          Flags.Include(efMultiClass);
        else
          Flags.Exclude(efMultiClass);
        // Has to follow the update of efMultiClass, which decides whether the value is split into
        // words.
        UpdateClassHashes();
        StyleChanged(true);
      } else if (Param == u"color") {
        AddVirtualCSS2(u"color", Value);
      } else if (Param == u"contenteditable") {
        AddVirtualCSS2(u"contenteditable", Value);
      }
      break;
    case u'd':
      if (Param == u"dir" && !Value.empty()) AddVirtualCSS2(u"direction", qvx::AsciiLower(Value));
      break;
    case u'f':
      if (Param == u"face" || Param == u"family") AddVirtualCSS2(u"font-family", FontFamilyList(Value));
      break;
    case u'h':
      if (Param == u"height") AddVirtualCSS2(u"height", Value);
      break;
    case u'l':
      if (Param == u"leftmargin" && body) AddVirtualCSS2(u"margin-left", Px(Value));
      break;
    case u'm':
      if (Param == u"marginwidth" && body) {
        AddVirtualCSS2(u"margin-left", Px(Value));
        AddVirtualCSS2(u"margin-right", Px(Value));
      } else if (Param == u"marginheight" && body) {
        AddVirtualCSS2(u"margin-top", Px(Value));
        AddVirtualCSS2(u"margin-bottom", Px(Value));
      }
      break;
    case u'n':
      if (Param == u"nowrap") AddVirtualCSS2(u"white-space", u"nowrap");
      break;
    case u'r':
      if (Param == u"rightmargin" && body) AddVirtualCSS2(u"margin-right", Px(Value));
      break;
    case u's':
      if (Param == u"size" && Tag() == u"font") {
        // +n and -n count from the base size 3; every size stays within 1..7.
        const bool plus = !Value.empty() && Value.front() == u'+';
        const bool relative = plus || (!Value.empty() && Value.front() == u'-');
        int size = 0;
        // A plus is cut off before the conversion while a minus stays part of the number: "+2"
        // gives 2 + 3 = 5, "-1" gives -1 + 3 = 2, and "9" is limited to 7. A value that is no
        // number takes the size for 0, and nothing is declared unless the result exceeds 1 pixel.
        const float px = qvx::TryStrToInt(Value.substr(plus ? 1 : 0), size)
                             ? LegacyFontSizePx(std::clamp(size + (relative ? 3 : 0), 1, 7))
                             : LegacyFontSizePx(0);
        if (px > 1) AddVirtualCSS2(u"font-size", qvx::IntToStr(static_cast<int>(px)) + u"px");
      } else if (Param == u"style") {
        StyleChanged(true);
        // The style attribute is not copied into FVirtualSelfStyle; clearing the flag makes the
        // next calculation read it afresh.
        Flags.Exclude(efSelfStyleProcessed);
      }
      break;
    case u't':
      if (Param == u"text" && body)
        AddVirtualCSS2(u"color", Value);
      else if (Param == u"topmargin" && body)
        AddVirtualCSS2(u"margin-top", Px(Value));
      break;
    case u'v': {
      int align;
      // Only keywords known for vertical-align are passed on; anything else leaves the property
      // undeclared.
      if (Param == u"valign" && TryCSSKeyword(TCSSEnumTraits<TVAlign>::Info, u"va", Value, align))
        AddVirtualCSS2(u"vertical-align", qvx::AsciiLower(Value));
      break;
    }
    case u'w':
      if (Param == u"width")
        AddVirtualCSS2(u"width", Value);
      else if (Param == u"wrap" && Value == u"soft")
        AddVirtualCSS2(u"white-space", u"pre-wrap");
      break;
    default:
      break;
  }
}

void TStyledHTMLNode::SetStyleClass(StringView Value)
{
  THtmlNode::SetStyleClass(Value);
  if (Value.find(u' ') != StringView::npos)
    Flags.Include(efMultiClass);
  else
    Flags.Exclude(efMultiClass);
  UpdateClassHashes();
  StyleChanged(true);
}

void TStyledHTMLNode::UpdateClassHashes()
{
  FClassHashes.clear();
  if (!Attributes()) return;
  // Names are stored in lower case along with their hash, for the selector matcher. The word views
  // point into this local string, so each record takes its own copy.
  const String lower = qvx::AsciiLower(TrimBlanks(GetStyleClass()));
  if (lower.empty()) return;
  const auto add = [this](StringView word) {
    FClassHashes.push_back({String(word), RSHash(word.data(), word.size())});
  };
  if (!Flags.Has(efMultiClass)) {
    add(lower);
    return;
  }
  for (StringView word : ClassWords(lower)) add(word);
}

void TStyledHTMLNode::AddClass(StringView CSSClass)
{
  const String current = GetStyleClass();
  // The blanks around both sides make whole words match: "btn" is not found in "btn-large".
  if ((u" " + current + u" ").find(u" " + String(CSSClass) + u" ") != String::npos) return;
  // With no class before, the value starts with a blank. That sets efMultiClass, but trimming and
  // splitting still yield the one word.
  SetStyleClass(current + u" " + String(CSSClass));
  StyleChanged(true);
}

void TStyledHTMLNode::RemoveClass(StringView CSSClass)
{
  if (!HasAttribute(u"class")) return;
  const String current = GetStyleClass();
  std::vector<StringView> words = ClassWords(current);
  // The comparison ignores ASCII case, unlike the one in AddClass, and only the first occurrence
  // is removed. The remaining words are joined by single blanks.
  const auto found =
      std::find_if(words.begin(), words.end(), [&](StringView w) { return qvx::SameTextAscii(w, CSSClass); });
  if (found == words.end()) return;
  words.erase(found);
  String joined;
  for (StringView w : words) {
    if (!joined.empty()) joined += u' ';
    joined += w;
  }
  SetStyleClass(TrimBlanks(joined));
  StyleChanged(true);
  CalcPseudoClasses();
}

bool TStyledHTMLNode::HasClass(StringView CSSClass)
{
  // The stored names are lower case and the comparison is exact, so CSSClass has to be given in
  // lower case.
  return std::any_of(FClassHashes.begin(), FClassHashes.end(),
                     [&](const TCSSClassRec& entry) { return entry.Name == CSSClass; });
}

// ---------------------------------------------------------------- parsing and replacing

THtNode* TStyledHTMLNode::InternalParse(THtmlParser& HP)
{
  THtNode* result = THtmlNode::InternalParse(HP);
  THtNode* parent = Parent();
  // A body or html element nested in another is renamed, so that tag rules and searches for the
  // real one, such as GetHTMLElement, pass it by. A body directly inside foreignobject keeps its
  // tag.
  if (Tag() == u"body" && parent && parent->Tag() != u"foreignobject") {
    if (Root()->Tag() == u"body" || HasParentTag(u"body")) SetTag(u"xbody");
  } else if (Tag() == u"html" && parent) {
    if (HasParentTag(u"html") || HasParentTag(u"body")) SetTag(u"xhtml");
  } else if (Tag().starts_with(u"c:")) {
    // A tag such as c:red becomes a span coloured red. The colour is copied first because Tag() is
    // only a view and SetTag replaces the tag.
    const String color(Tag().substr(2));
    SetTag(u"span");
    ParseAttribute(u"color", color);
  }
  return result;
}

void TStyledHTMLNode::SetOuterHTML(StringView Value)
{
  FreeSelfStyleSheet();
  THtmlNode::SetOuterHTML(Value);
}

// ---------------------------------------------------------------- flags and counters

void TStyledHTMLNode::SetFlag(TElementFlag Flag, bool Value, bool RecursiveUp, bool RecursiveDown,
                              const TStyledHTMLNode* StopElement)
{
  // A node already marked as completely drawn is taken to have a marked subtree, which saves
  // walking it again.
  if (Flag == efCompletelyDrawn && Value && RecursiveDown && !RecursiveUp && Flags.Has(Flag)) return;
  if (Value)
    Flags.Include(Flag);
  else
    Flags.Exclude(Flag);
  // The stop element still receives the flag itself; the spreading ends there.
  if (this == StopElement) return;
  // Each recursive call to a parent or child keeps a single direction, so going up does not reach
  // siblings and going down does not climb back.
  if (RecursiveUp)
    if (TStyledHTMLNode* parent = StyledParent()) parent->SetFlag(Flag, Value, true, false, nullptr);
  if (!RecursiveDown) return;
  if (THtChildNodeList* children = ChildNodeList())
    for (THtNode* child : *children)
      if (child->IsStyledNode()) static_cast<TStyledHTMLNode*>(child)->SetFlag(Flag, Value, false, true, nullptr);
  if (Before) Before->SetFlag(Flag, Value, RecursiveUp, RecursiveDown, StopElement);
  if (After) After->SetFlag(Flag, Value, RecursiveUp, RecursiveDown, StopElement);
}

void TStyledHTMLNode::SetCounter(StringView Name, std::int32_t Value)
{
  for (TCSSCounter& counter : Counters)
    if (counter.Name == Name) {
      counter.Value = Value;
      return;
    }
  Counters.push_back({String(Name), Value});
  Flags.Include(efHasCounters);
}

const TCSSCounter* TStyledHTMLNode::CounterInScope(StringView Name) const
{
  // Searches this node, then its earlier siblings from the nearest back, then the parent and the
  // parent's earlier siblings, and so on up. The nearest counter thus hides one of the same name
  // further out. The pointer leads into a node's Counters and may be invalidated when SetCounter
  // adds one there.
  for (const THtNode* level = this; level; level = level->Parent())
    for (const THtNode* node = level; node; node = node->PreviousSibling())
      if (const auto* styled = dynamic_cast<const TStyledHTMLNode*>(node))
        for (const TCSSCounter& counter : styled->Counters)
          if (counter.Name == Name) return &counter;
  return nullptr;
}

void TStyledHTMLNode::IncrementCounter(StringView Name)
{
  // The counter sits in this node's own tree, which is not const here; it
  // stops at the largest value instead of wrapping.
  if (const TCSSCounter* counter = CounterInScope(Name))
    const_cast<TCSSCounter*>(counter)->Value = ListItemNumber(counter->Value, 1);
}

std::int32_t TStyledHTMLNode::ListItemNumber(std::int32_t Start, int Index)
{
  // The sum is formed in 64 bits, where it cannot overflow, and then limited: 2147483647 plus 1
  // stays 2147483647.
  const std::int64_t number = std::int64_t{Start} + Index;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(number, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

String TStyledHTMLNode::FormatCounter(TListStyleType ListStyleType, int Number)
{
  switch (ListStyleType) {
    case lstLowerAlpha:
    case lstLowerLatin:
      return AlphaCounter(Number, u'a');
    case lstUpperAlpha:
    case lstUpperLatin:
      return AlphaCounter(Number, u'A');
    case lstUpperRoman:
    case lstLowerRoman: {
      if (Number < 1 || Number > kMaxRoman) return qvx::IntToStr(Number);
      static constexpr std::pair<int, StringView> kRoman[] = {
          {1000, u"M"}, {900, u"CM"}, {500, u"D"}, {400, u"CD"}, {100, u"C"}, {90, u"XC"}, {50, u"L"},
          {40, u"XL"},  {10, u"X"},   {9, u"IX"},  {5, u"V"},    {4, u"IV"},  {1, u"I"}};
      String result;
      // Greedy from the largest value down; the subtractive pairs in the table make this correct
      // as long as it stays in descending order. 1994 takes M, CM, XC and IV: "MCMXCIV".
      for (const auto& [value, letters] : kRoman)
        while (Number >= value) {
          result += letters;
          Number -= value;
        }
      return ListStyleType == lstLowerRoman ? qvx::AsciiLower(result) : result;
    }
    default:
      return qvx::IntToStr(Number);
  }
}

// ---------------------------------------------------------------- queries

String TStyledHTMLNode::Lang() const
{
  // The nearest non-empty lang wins, starting with the node itself; an empty attribute counts as
  // not set.
  for (const THtNode* node = this; node; node = node->Parent()) {
    String lang = node->GetAttribute(u"lang");
    if (!lang.empty()) return lang;
  }
  return u"en";
}

std::uint32_t TStyledHTMLNode::BackgroundColor() const
{
  for (const TStyledHTMLNode* node = this; node; node = node->StyledParent()) {
    const TBaseElementStyle* style = node->Style();
    // The element's own background is checked before its display, so a block with a background
    // still answers. Only inline elements without one pass the question to their parent; the first
    // other element ends the search with 0.
    if (style && style->BackgroundPresent()) return style->BackgroundColor();
    if (!style || style->FDisplay != dsInline) return 0;
  }
  return 0;
}

String TStyledHTMLNode::GetInnerText()
{
  if ((FStyle && FStyle->FDisplay == dsNone) || TagType == htScript || TagType == htStyle || TagType == htComment ||
      TagType == htDirective)
    return {};
  String text = THtmlNode::GetInnerText();
  if (!FStyle || FStyle->FDisplay != dsListItem || !FContainer || !FContainer->FStyle) return text;
  // The item's own text begins with the line break of its block.
  const String rest = text.size() > 2 ? text.substr(2) : String();
  // A marker string supplied by the container's style takes precedence over the list type; an
  // empty one adds no blank.
  if (String marker; FContainer->FStyle->ListMarkerString(marker)) {
    if (!marker.empty() && marker.back() != u' ') marker += u' ';
    return u"\r\n" + marker + rest;
  }
  const TListStyleType type = FContainer->FStyle->ListStyleType();
  if (type == lstNone) return text;
  if (type == lstCircle || type == lstDisc || type == lstSquare) return u"\r\n* " + rest;
  // TagIndex counts from 0, so with start="3" the second item gets 3 + 1 = 4 and its text begins
  // with "4. " after the line break.
  return u"\r\n" + FormatCounter(type, ListItemNumber(FContainer->GetAttrI(u"start", 1), TagIndex())) + u". " + rest;
}

THtNode* TStyledHTMLNode::FirstNonEmptyChild() const
{
  if (THtChildNodeList* children = ChildNodeList())
    for (THtNode* child : *children) {
      auto* styled = dynamic_cast<TStyledHTMLNode*>(child);
      // Only text can count as empty, namely when it is invisible or blank; an element counts even
      // without content.
      if (!styled || !styled->IsText() || (styled->Visible() && !IsBlank(styled->Content()))) return child;
    }
  return nullptr;
}

THtNode* TStyledHTMLNode::LastNonEmptyChild() const
{
  for (int i = Count() - 1; i >= 0; --i) {
    THtNode* child = GetNode(i);
    auto* styled = dynamic_cast<TStyledHTMLNode*>(child);
    if (!styled || !styled->IsText() || (styled->Visible() && !TrimBlanks(styled->Content()).empty())) return child;
  }
  return nullptr;
}

void TStyledHTMLNode::CollectMatches(const TJQueryProcessor& Processor, bool FirstOnly,
                                     const std::function<bool(TStyledHTMLNode*)>& Match)
{
  // Depth first, each node before its children; Match answers whether to go on.
  std::vector<THtNode*> pending;
  const auto pushChildren = [&pending](THtNode* node) {
    // Pushed in reverse, so that the first child is popped first and matches come in document
    // order. The explicit stack keeps deep trees from exhausting the call stack.
    for (int i = node->Count() - 1; i >= 0; --i) pending.push_back(node->GetNode(i));
  };
  pushChildren(this);
  while (!pending.empty()) {
    THtNode* node = pending.back();
    pending.pop_back();
    auto* styled = dynamic_cast<TStyledHTMLNode*>(node);
    // The starting node itself is not tested. A node without a style cannot match, but its
    // descendants are still visited.
    if (styled && styled->Style() && node->IsElement() && Processor.Matches(styled->CSSElement())) {
      // Match must not destroy nodes still waiting in pending, nor the one it is given, whose
      // children are read afterwards.
      if (!Match(styled) || FirstOnly) return;
    }
    pushChildren(node);
  }
}

IHtNodeList TStyledHTMLNode::GetJQueryList(StringView Query, bool FirstOnly)
{
  IHtNodeList result = THtNodeList::CreateResult();
  const TJQueryProcessor processor(Query);
  // A query that yields no rule gives an empty list, not nil.
  if (!processor.Rule()) return result;
  CollectMatches(processor, FirstOnly, [&result](TStyledHTMLNode* node) {
    result->Add(node);
    return true;
  });
  return result;
}

IHtNodeList TStyledHTMLNode::JQuery(StringView Query, bool FirstOnly)
{
  return GetJQueryList(Query, FirstOnly);
}

void TStyledHTMLNode::JQuery(StringView Query, const THtNodeProcRef& Proc)
{
  const TJQueryProcessor processor(Query);
  if (!processor.Rule()) return;
  CollectMatches(processor, false, [&Proc](TStyledHTMLNode* node) {
    // Proc ends the walk by setting goOn to false; left alone, the walk continues.
    bool goOn = true;
    Proc(node, goOn);
    return goOn;
  });
}

// ---------------------------------------------------------------- containers and the style's questions

TStyledHTMLNode* TStyledHTMLNode::GetHTMLElement()
{
  TStyledHTMLNode* top = this;
  for (TStyledHTMLNode* node = this; node; node = node->StyledParent()) {
    if (node->Tag() == u"html") return node;
    top = node;
  }
  // Without an html element the topmost styled ancestor stands in, so the result is not nil.
  return top;
}

void TStyledHTMLNode::FindContainer()
{
  // Climbs past unfloated inline boxes to the first ancestor that is something else. If all
  // ancestors are such boxes the outermost is taken, and a node without a styled parent is its own
  // container. An ancestor without a style ends the climb.
  TStyledHTMLNode* found = this;
  for (TStyledHTMLNode* node = StyledParent(); node; node = node->StyledParent()) {
    const TBaseElementStyle* style = node->Style();
    const bool inlineBox = style && style->FDisplay == dsInline && style->Float() == fNone;
    found = node;
    if (!inlineBox) break;
  }
  if (found == FContainer) return;
  FContainer = found;
  ContainerChanged();
}

const TCSSTokens* TStyledHTMLNode::CustomProperty(StringView name) const
{
  const TCSSStyleSheet* sheet = DocumentStyleSheet();
  const TCSSVariable* variable = sheet ? sheet->Variable(name) : nullptr;
  // The tokens stay the property of the document's sheet; nil means that no sheet or no such
  // variable exists.
  return variable ? &variable->Tokens : nullptr;
}

const TMeasure* TStyledHTMLNode::RootFontSize() const
{
  if (!Parent()) return nullptr;
  const TStyledHTMLNode* html = const_cast<TStyledHTMLNode*>(this)->GetHTMLElement();
  const TBaseElementStyle* style = html ? html->Style() : nullptr;
  // The computed size: a declared length would resolve against no base here.
  if (!style || style->IntFontSize <= 0) return nullptr;
  // The result points to a member that the next call overwrites, so callers share one value per
  // node and do not own it.
  FRootFontSize.Init(nullptr);
  FRootFontSize.SetPx(style->IntFontSize);
  return &FRootFontSize;
}

float TStyledHTMLNode::ViewportWidth() const
{
  return *ViewportWidthRef();
}

float TStyledHTMLNode::ViewportHeight() const
{
  return *ViewportHeightRef();
}

}  // namespace html
