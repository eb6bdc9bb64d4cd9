/*
 * Writes the paragraphs of a DOCX text and what they hold (runs, text, symbols, check boxes,
 * breaks, content controls and objects) as HTML. RegisterDOCXParagraphClasses ties element tags to
 * node classes, whose AsHTML methods call one another down the tree. A paragraph gathers its
 * formatting in Style, opens frames, borders and lists, and then writes its tag, so changes to
 * Style must come before that point. Lists, open fields, the current comment and the section count
 * are kept in the document, so paragraphs have to be written in document order.
 */
#include "import/htDOCXParagraph.h"

#include <algorithm>

#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "html/base/htFastString.h"
#include "html/dom/htSerialize.h"
#include "import/base/htImportHelpers.h"
#include "import/base/htWordHelpers.h"
#include "import/htDOCXConversions.h"
#include "import/htDOCXDocument.h"

namespace html {

namespace {

constexpr char16_t kCRLF[] = u"\r\n";

// Word keeps at most 64 tab stops per paragraph; more from a file would make
// the ordered inserts quadratic.
constexpr std::size_t kMaxTabStops = 64;

const THtXMLNode* ChildOf(const THtXMLNode* Node, StringView Path)
{
  // Accepting null lets callers look below a style or property node that may not exist.
  return Node ? Node->NodebyName(Path) : nullptr;
}

String AttrOf(const THtXMLNode* Node, StringView Path, StringView Name)
{
  const THtXMLNode* child = ChildOf(Node, Path);
  // A missing node reads as an empty string, which the number readers below turn into their
  // default.
  return child ? child->GetAttribute(Name) : String();
}

bool IsOffValue(StringView Value)
{
  // An empty value is not off: an on/off element without "w:val" counts as on.
  return Value == u"off" || Value == u"0" || Value == u"false";
}

// The first element below Node (document order) with that tag.
const THtXMLNode* FirstDescendant(const THtXMLNode& Node, StringView Tag)
{
  for (int i = 0; i < Node.GetCount(); ++i) {
    const THtXMLNode* child = Node.GetNode(i);
    if (child->Tag() == Tag) return child;
    if (const THtXMLNode* found = FirstDescendant(*child, Tag)) return found;
  }
  return nullptr;
}

template <typename F>
void ForEachDescendant(const THtXMLNode& Node, StringView Tag, const F& Visit)
{
  for (int i = 0; i < Node.GetCount(); ++i) {
    const THtXMLNode* child = Node.GetNode(i);
    // A match is not searched further, so a run nested in another run is not visited by itself.
    if (child->Tag() == Tag) Visit(*child);
    else ForEachDescendant(*child, Tag, Visit);
  }
}

// Equal tags, attributes in order and children: the same frame written twice.
bool SameElement(const THtXMLNode& A, const THtXMLNode& B)
{
  if (A.Tag() != B.Tag() || A.GetCount() != B.GetCount()) return false;
  // The list may be null for an element without attributes, which then counts as having none.
  const THtAttributes* a = A.Attributes();
  const THtAttributes* b = B.Attributes();
  const int count = a ? a->Count() : 0;
  if (count != (b ? b->Count() : 0)) return false;
  for (int i = 0; i < count; ++i)
    if (a->GetName(i) != b->GetName(i) || a->GetValue(i) != b->GetValue(i)) return false;
  for (int i = 0; i < A.GetCount(); ++i)
    if (!SameElement(*A.GetNode(i), *B.GetNode(i))) return false;
  return true;
}

// Drops blanks and lowers ASCII letters only, so "Heading 1" and "heading1" compare equal.
String NoBlanksLower(StringView Text)
{
  String result;
  for (const char16_t c : Text)
    if (c != u' ') result += (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
  return result;
}

int HexDigit(char16_t C)
{
  if (C >= u'0' && C <= u'9') return C - u'0';
  if (C >= u'a' && C <= u'f') return C - u'a' + 10;
  if (C >= u'A' && C <= u'F') return C - u'A' + 10;
  return -1;
}

// A hexadecimal code of at most four digits; 0 when it is none.
std::uint32_t HexCode(StringView Text)
{
  std::uint32_t value = 0;
  // Four digits at most keep the value within one char16_t, to which WriteSymbol casts it. "F0B7"
  // gives 61623.
  if (Text.empty() || Text.size() > 4) return 0;
  for (const char16_t c : Text) {
    const int digit = HexDigit(c);
    if (digit < 0) return 0;
    value = value * 16 + static_cast<std::uint32_t>(digit);
  }
  return value;
}

// The brightest channel of a "#rrggbb" value in 0..255; -1 when it is none.
int BrightestChannel(StringView Color)
{
  if (Color.size() != 7 || Color[0] != u'#') return -1;
  int brightest = 0;
  for (int i = 1; i < 7; i += 2) {
    const int high = HexDigit(Color[i]), low = HexDigit(Color[i + 1]);
    if (high < 0 || low < 0) return -1;
    // "#1a3305" has channels 26, 51 and 5 and answers 51.
    brightest = std::max(brightest, high * 16 + low);
  }
  return brightest;
}

// The sibling Step away exists and has that paragraph style id.
bool SiblingHasStyle(const THtXMLNode& Node, int Step, StringView Id)
{
  const THtXMLNode* parent = Node.Parent();
  const int index = Node.NodeIndex() + Step;
  if (!parent || index < 0 || index >= parent->GetCount()) return false;
  // Two paragraphs that name no style count as alike, since both ids are empty.
  return AttrOf(parent->GetNode(index), u"w:pPr/w:pStyle", u"w:val") == Id;
}

}  // namespace

// ---- TDOCXPNode ----

String TDOCXPNode::StyleId() const
{
  return AttrOf(this, u"w:pPr/w:pStyle", u"w:val");
}

bool TDOCXPNode::IsEmpty() const
{
  const THtXMLNode* run = FirstDescendant(*this, u"w:r");
  return !run || run->GetCount() == 0;
}

// Adds an empty "w:pPr" when there is none, so even a reading call can change the tree and shift
// the children's indexes. It goes in at place 0 because AsHTML looks for the content behind the
// leading properties.
THtXMLNode& TDOCXPNode::Props()
{
  if (THtXMLNode* props = NodebyName(u"w:pPr")) return *props;
  auto props = std::make_unique<TDOCXNode>();
  props->SetTag(u"w:pPr");
  return *InsertNode(0, std::move(props));
}

const THtXMLNode* TDOCXPNode::FramePr()
{
  // The paragraph's own frame hides the one of its style.
  if (const THtXMLNode* frame = NodebyName(u"w:pPr/w:framePr")) return frame;
  return ChildOf(StyleNode(), u"w:pPr/w:framePr");
}

bool TDOCXPNode::ContextualSpacing()
{
  const THtXMLNode* node = NodebyName(u"w:pPr/w:contextualSpacing");
  // The style is asked only when the paragraph has no such element, so an own "off" overrides a
  // style that turns it on.
  if (!node) node = ChildOf(StyleNode(), u"w:pPr/w:contextualSpacing");
  return node && !IsOffValue(node->GetAttribute(u"w:val"));
}

TDOCXParagraphMetrics TDOCXPNode::ParagraphMetrics()
{
  const THtXMLNode& props = Props();
  // Lengths are twips, 1440 to the inch, answered in pixels at 96 to the inch: 720 becomes 48.
  // Replacement is the attribute preferred when present, so "w:left" wins over "w:start". A
  // missing element gives 0.
  const auto px = [&props](StringView Path, StringView Name, StringView Replacement) {
    const THtXMLNode* node = props.NodebyName(Path);
    if (!node) return 0.0;
    const String value = node->HasAttribute(Replacement) ? node->GetAttribute(Replacement) : node->GetAttribute(Name);
    return TwipsOf(value) * 96.0 / 1440;
  };
  return {px(u"w:ind", u"w:start", u"w:left"), px(u"w:spacing", u"w:before", u"w:before"),
          px(u"w:ind", u"w:end", u"w:right"), px(u"w:spacing", u"w:after", u"w:after")};
}

String TDOCXPNode::RunText(const THtXMLNode& Run)
{
  if (Run.NodebyName(u"w:t/w:br")) return kCRLF;
  const THtXMLNode* text = Run.NodebyName(u"w:t");
  return text ? text->Value() : String();
}

String TDOCXPNode::ParagraphText() const
{
  String text;
  // Searches below the direct children too, so runs inside a wrapping element such as a hyperlink
  // are included.
  ForEachDescendant(*this, u"w:r", [&text](const THtXMLNode& run) { text += RunText(run); });
  return text;
}

void TDOCXPNode::AsText(TFastString& Out)
{
  TDOCXNode::AsText(Out);
  Out.Add(kCRLF);
}

const THtXMLNode* TDOCXPNode::NumPr()
{
  // NumId and ListLevel both read this one element, so an own "w:numPr" hides the style's entirely
  // and whatever it leaves out counts as 0.
  if (const THtXMLNode* own = NodebyName(u"w:pPr/w:numPr")) return own;
  return ChildOf(StyleNode(), u"w:pPr/w:numPr");
}

bool TDOCXPNode::IsNumbered()
{
  return NumPr() != nullptr;
}

std::int32_t TDOCXPNode::NumId()
{
  return qvx::StrToIntDef(AttrOf(NumPr(), u"w:numId", u"w:val"), 0);
}

std::int32_t TDOCXPNode::ListLevel()
{
  return qvx::StrToIntDef(AttrOf(NumPr(), u"w:ilvl", u"w:val"), 0);
}

TDOCXNumbering* TDOCXPNode::Numbering()
{
  TDOCXDocument* document = Document();
  // Null only without a document; an id the numbering part does not define still gets a numbering
  // of bullet levels.
  return document ? document->GetNumbering(qvx::IntToStr(NumId())) : nullptr;
}

// Counts the paragraph and brings the open lists in line with its level. True means it is an item
// of the innermost open list; AsHTML keeps the answer in FListItem, which HTMLTag reads. False
// means it is written outside a list.
bool TDOCXPNode::WriteLists(TFastString& Out)
{
  TDOCXDocument* document = Document();
  if (!document) return false;
  const std::int32_t level = ListLevel();
  // Numbering id 0 is Word's "no numbering"; a level outside the 21 a
  // numbering has cannot be counted or marked.
  if (!IsNumbered() || NumId() == 0 || !TDOCXNumbering::ValidLevel(level)) {
    document->CloseAllLists(Out);
    return false;
  }
  TDOCXNumbering* numbering = Numbering();
  // Counted even if the list is interrupted, because AsHTML then prints the marker from this
  // count.
  numbering->AdvanceLevel(level);
  const TDOCXListLevel& definition = numbering->Level(level);
  if (definition.Props) {
    TCSSStyleSet levelStyle;
    ParseStyle(*definition.Props, levelStyle, document, false);
    Style.Merge(levelStyle);
  }
  if (numbering->Interrupted) return false;
  // A different numbering ends every open list; within the same one, just the deeper lists are
  // closed. With lists open at levels 0 and 2, an item at level 1 closes the one at 2 and opens
  // one at 1 below.
  if (!document->ListStackEmpty() && document->InnermostList().Numbering != numbering) document->CloseAllLists(Out);
  while (!document->ListStackEmpty() && level < document->InnermostList().Level) document->CloseList(Out);
  if (document->ListStackEmpty() || document->InnermostList().Level < level) {
    document->PushListStack(numbering, level);
    const StringView counter = CounterStyle(definition.Format);
    if (!counter.empty()) {
      // The counter has already advanced, so a list reopened at its seventh item starts at 7. The
      // larger value is taken because a deeper level set back to 0 has just reached 1: with a
      // start of 5 the list opens at 5.
      Out.Add(u"<ol start=\"")
          .Add(qvx::IntToStr(std::max(definition.Start, numbering->Counter(level))))
          .Add(u"\" class=\"")
          .Add(numbering->MarkerClass(level))
          .Add(u"\" style=\"list-style-position:inside;marker-offset:1em;list-style-type:")
          .Add(counter)
          .Add(u";\">");
    } else {
      Out.Add(definition.Format == TDOCXNumberFormat::Bullet ? u"<ul>" : u"<ul style=\"list-style-type:none\">");
    }
  }
  return true;
}

String TDOCXPNode::HTMLTag()
{
  const String id = StyleId();
  const String byId = NoBlanksLower(id);
  const String byName = NoBlanksLower(AttrOf(StyleNode(), u"w:name", u"w:val"));
  String tag = u"div";
  for (char16_t level = u'1'; level <= u'6'; ++level) {
    const String heading = String(u"heading") + level;
    // Either the style's id or its name may say heading, as the two can differ. "Heading 2" gives
    // h2; HTML has no level past 6.
    if (byId == heading || byName == heading) {
      tag = String(u"h") + level;
      break;
    }
  }
  // A heading keeps its heading tag even as a list item.
  if (tag == u"div" && FListItem) tag = u"li";
  if (id.size() == 4 && NoBlanksLower(id).starts_with(u"toc")) {
    // This call also records the paragraph for the table of contents, so calling HTMLTag again for
    // the same paragraph would record it again.
    if (TDOCXDocument* document = Document()) document->AddTOCEntry(*this);
  }
  return tag;
}

void TDOCXPNode::AddTabStop(const THtXMLNode& Tab)
{
  if (TabStops.size() >= kMaxTabStops) return;
  TDOCXTabStop stop{Tab.GetAttribute(u"w:val"), qvx::StrToIntDef(Tab.GetAttribute(u"w:pos"), 0), false};
  // The stops stay sorted by position: with 720 and 1440 present, 1000 goes between them. A
  // "clear" entry is not stored; it marks a stop at exactly its position, which TabStopsCSS then
  // leaves out.
  const auto place = std::find_if(TabStops.begin(), TabStops.end(),
                                  [&stop](const TDOCXTabStop& s) { return s.Position >= stop.Position; });
  if (stop.Kind == u"clear") {
    if (place != TabStops.end() && place->Position == stop.Position) place->Cleared = true;
    return;
  }
  TabStops.insert(place, std::move(stop));
}

void TDOCXPNode::AddTabs(const THtXMLNode* Properties)
{
  const THtXMLNode* tabs = ChildOf(Properties, u"w:tabs");
  if (!tabs) return;
  for (int i = 0; i < tabs->GetCount(); ++i)
    if (tabs->GetNode(i)->Tag() == u"w:tab") AddTabStop(*tabs->GetNode(i));
}

// Collects the stops from the general to the particular: the indent, the style this one is based
// on, the style, then the paragraph. The order matters because a "clear" can only mark a stop that
// is already in the list.
String TDOCXPNode::TabStopsCSS()
{
  // Emptied first, so writing the paragraph again does not double its stops.
  TabStops.clear();
  const THtXMLNode* props = NodebyName(u"w:pPr");
  const THtXMLNode* indent = ChildOf(props, u"w:ind");
  if (indent) TabStops.push_back({u"left", qvx::StrToIntDef(indent->GetAttribute(u"w:left"), 0), false});
  if (const THtXMLNode* style = StyleNode()) {
    const THtXMLNode* styleProps = style->NodebyName(u"w:pPr");
    // The style's indent counts only if the paragraph has no indent element of its own.
    if (const THtXMLNode* styleIndent = ChildOf(styleProps, u"w:ind"); styleIndent && !indent)
      TabStops.push_back({u"left", qvx::StrToIntDef(styleIndent->GetAttribute(u"w:left"), 0), false});
    if (TDOCXDocument* document = Document()) {
      const String base = AttrOf(style, u"w:basedOn", u"w:val");
      if (!base.empty()) AddTabs(ChildOf(document->FindStyle(base), u"w:pPr"));
    }
    AddTabs(styleProps);
  }
  AddTabs(props);
  String text;
  for (const TDOCXTabStop& stop : TabStops)
    if (!stop.Cleared) text += stop.Kind + u" " + qvx::IntToStr(TwipsToPixels(stop.Position)) + u"px ";
  return text;
}

const THtXMLNode* TDOCXPNode::BorderNode()
{
  if (const THtXMLNode* own = NodebyName(u"w:pPr/w:pBdr")) return own;
  return ChildOf(StyleNode(), u"w:pPr/w:pBdr");
}

// Looks at the style alone, unlike BorderNode. AsHTML uses it to decide whether the paragraph may
// share a border box with its neighbours.
bool TDOCXPNode::HasStyleBorders()
{
  const THtXMLNode* borders = ChildOf(StyleNode(), u"w:pPr/w:pBdr");
  return borders && borders->GetCount() > 0;
}

String TDOCXPNode::BordersCSS()
{
  TCSSStyleSet set;
  if (const THtXMLNode* borders = BorderNode()) BordersToStyle(*borders, set);
  return set.AsString();
}

bool TDOCXPNode::SameBorders(TDOCXPNode& P, TDOCXPNode& Q)
{
  const THtXMLNode* first = P.BorderNode();
  const THtXMLNode* second = Q.BorderNode();
  if (!first || !second) return false;
  // Compared as CSS rather than as XML, so borders written differently still match when they
  // convert to the same values.
  TCSSStyleSet a, b;
  BordersToStyle(*first, a);
  BordersToStyle(*second, b);
  for (const StringView name : {u"border-top", u"border-bottom", u"border"})
    if (a.GetValue(name) != b.GetValue(name)) return false;
  return true;
}

// Positions and sizes are twips, 20 to the point. HeaderDistance is in pixels and is turned into
// points before it is taken off the top: y 1440 with a distance of 48 gives 72 - 36 = 36pt. The
// top and the height are written just for frames anchored to the page.
String TDOCXPNode::FrameCSS(const THtXMLNode& Frame, double HeaderDistance)
{
  const bool page = Frame.GetAttribute(u"w:vAnchor") == u"page";
  String css;
  if (Frame.HasAttribute(u"w:y")) css += u"position:absolute;";
  if (Frame.HasAttribute(u"w:x")) css += u"left:" + FormatTwips(Frame.GetAttribute(u"w:x"), 20) + u"pt;";
  if (Frame.HasAttribute(u"w:y") && page)
    css += u"top:" + Decimals(TwipsOf(Frame.GetAttribute(u"w:y")) / 20.0 - HeaderDistance * 72 / 96, 2) + u"pt;";
  if (Frame.HasAttribute(u"w:w")) css += u"width:" + FormatTwips(Frame.GetAttribute(u"w:w"), 20) + u"pt;";
  if (Frame.HasAttribute(u"w:h") && page) css += u"height:" + FormatTwips(Frame.GetAttribute(u"w:h"), 20) + u"pt;";
  return css;
}

TDOCXPNode* TDOCXPNode::SiblingParagraph(int Step) const
{
  const THtXMLNode* parent = Parent();
  const int index = NodeIndex() + Step;
  if (!parent || index < 0 || index >= parent->GetCount()) return nullptr;
  // A neighbour that is no paragraph, such as a table, also answers null, so it ends a run of
  // shared frames or borders.
  return dynamic_cast<TDOCXPNode*>(parent->GetNode(index));
}

bool TDOCXPNode::ContinuesFrame(const THtXMLNode& Frame, int Step) const
{
  TDOCXPNode* sibling = SiblingParagraph(Step);
  const THtXMLNode* other = sibling ? sibling->FramePr() : nullptr;
  // Neighbours belong to one frame when their frame elements are equal throughout; there is no id
  // to go by.
  return other && SameElement(*other, Frame);
}

void TDOCXPNode::ApplyDarkShading()
{
  // A colour set by the document is kept; only text without one is turned white.
  if (!Style.GetValue(u"color").empty()) return;
  const int brightest = BrightestChannel(Style.GetValue(u"background-color"));
  // Dark means a brightest channel below 30 percent of 255, that is 76.5: 76 gets white text, 77
  // does not. A background that is no "#rrggbb" value gives -1 and changes nothing.
  if (brightest >= 0 && brightest * 100 < 30 * 255) Style.SetValue(u"color", u"white");
}

// For a paragraph that carries section properties, which in Word marks the last one of its
// section. AsHTML skips "w:pPr" when it writes the children, so the section has to be written from
// here.
void TDOCXPNode::ApplySectionEnd(TFastString& Out)
{
  THtXMLNode* section = NodebyName(u"w:pPr/w:sectPr");
  TDOCXDocument* document = Document();
  if (!section || !document) return;
  // The section writes its own page element before the paragraph ends it.
  if (auto* node = dynamic_cast<TDOCXNode*>(section)) node->AsHTML(Out);
  const THtXMLNode* next = document->NextSection(section);
  // The break type is a property of the section that begins, so the next one is asked. Without a
  // type it starts on a new page, Word's default.
  if (next && AttrOf(next, u"w:type", u"w:val") != u"continuous")
    Style.SetValue(u"page-break-after", u"always");
}

// Writes the paragraph with its wrappers. The order is fixed: Style is filled first, the frame and
// border boxes open around the lists, WriteLists runs before HTMLTag, and the style attribute is
// written after the last change to Style.
void TDOCXPNode::AsHTML(TFastString& Out)
{
  TDOCXDocument* document = Document();
  // Both sets belong to the node, so what an earlier writing left in them has to go first.
  Style.Clear();
  MarkStyle.Clear();
  const bool empty = IsEmpty();
  if (const THtXMLNode* props = NodebyName(u"w:pPr")) {
    ParseStyle(*props, Style, document, !empty);
    if (const THtXMLNode* mark = props->NodebyName(u"w:rPr")) ParseStyle(*mark, MarkStyle, document, false);
  }
  if (const THtXMLNode* columns = NodebyName(u"w:pPr/w:sectPr/w:cols")) {
    if (columns->HasAttribute(u"w:num")) Style.SetValue(u"column-count", columns->GetAttribute(u"w:num"));
    if (columns->HasAttribute(u"w:space"))
      Style.SetValue(u"column-gap", FormatTwips(columns->GetAttribute(u"w:space"), 20) + u"pt");
  }
  const THtXMLNode* frame = FramePr();
  // One div holds all neighbours of a frame. Of three such paragraphs the first opens it, the
  // second does neither, and the third closes it at the end.
  const bool frameBefore = frame && ContinuesFrame(*frame, -1);
  const bool frameAfter = frame && ContinuesFrame(*frame, 1);
  if (frame && !frameBefore)
    Out.Add(u"<div style=\"").Add(FrameCSS(*frame, document ? document->HeaderDistance : 0)).Add(u"\">");

  const bool bordered = HasStyleBorders();
  TDOCXPNode* previous = SiblingParagraph(-1);
  TDOCXPNode* next = SiblingParagraph(1);
  const bool sharesBefore = bordered && previous && SameBorders(*this, *previous);
  const bool sharesAfter = bordered && next && SameBorders(*this, *next);
  // Neighbours with equal borders get one box around the group, opened by the first of them. The
  // paragraphs inside give up their own borders, or lines would appear between them.
  if (sharesBefore || sharesAfter) {
    if (!sharesBefore) Out.Add(u"<div style=\"").Add(BordersCSS()).Add(u"\">");
    Style.SetValue(u"border", u"none");
    Style.SetValue(u"border-top", u"");
    Style.SetValue(u"border-bottom", u"");
  }

  // Contextual spacing removes the space between paragraphs of the same style, on each side
  // separately.
  if (ContextualSpacing()) {
    const String id = StyleId();
    if (SiblingHasStyle(*this, -1, id)) Style.SetValue(u"margin-top", u"0");
    if (SiblingHasStyle(*this, 1, id)) Style.SetValue(u"margin-bottom", u"0");
  }
  ApplyDarkShading();
  ApplySectionEnd(Out);
  // Has to come before the tag is chosen, since it decides between li and div, and before the tag
  // is written, since it may put list tags into Out.
  FListItem = WriteLists(Out);

  const String tag = HTMLTag();
  Out.Add(u"<").Add(tag).Add(u" class=\"");
  if (tag == u"div" || tag == u"p") Out.Add(u"docpara ");
  const String id = StyleId();
  if (!id.empty() && document) Out.Add(document->StyleClass(id));
  Out.Add(u"\"");
  // Overrides the margins set above for paragraphs inside a table cell.
  if (HasAncestor(u"w:tc")) {
    Style.SetValue(u"margin-top", u"0");
    Style.SetValue(u"margin-bottom", u"0");
  }
  int first = 0;
  while (first < GetCount() && GetNode(first)->Tag() == u"w:pPr") ++first;
  if (first < GetCount()) {
    const THtXMLNode* content = GetNode(first);
    // A paragraph that begins with a picture is not indented, so the picture starts at the edge.
    if (content->Tag() == u"w:r" && (content->NodebyName(u"w:pict") || content->NodebyName(u"w:drawing")))
      Style.SetValue(u"text-indent", u"0");
  }
  const String tabStops = TabStopsCSS();
  if (!tabStops.empty()) Style.SetValue(u"tab-stops", tabStops);
  Out.Add(Style.AsStyleAttribute()).Add(u">");
  if (IsNumbered() && TDOCXNumbering::ValidLevel(ListLevel()) && NumId() != 0) {
    // An interrupted list has no li to show a marker, so the marker is written as text in front of
    // the content. WriteLists has already advanced the count.
    if (TDOCXNumbering* numbering = Numbering(); numbering && numbering->Interrupted)
      Out.Add(numbering->MarkerText(ListLevel()));
  }
  for (int i = first; i < GetCount(); ++i)
    if (auto* child = dynamic_cast<TDOCXNode*>(GetNode(i)); child && child->Tag() != u"w:pPr") child->AsHTML(Out);
  // Without content the element would collapse and the blank line would be lost.
  if (empty && !NodebyName(u"w:sectPr")) Out.Add(u"&nbsp;");
  Out.Add(u"</").Add(tag).Add(u">");
  // True for the last paragraph of a border group. The boxes close in the reverse of their opening
  // order, the border before the frame.
  if ((sharesBefore || sharesAfter) && !sharesAfter) Out.Add(u"</div>");
  if (frame && !frameAfter) Out.Add(u"</div>");
  // Counted after the content, because this paragraph still belongs to the section it ends.
  if (Props().NodebyName(u"w:sectPr") && document) ++document->SectionCounter;
}

// ---- TDOCXRNode ----

String TDOCXRNode::StyleId() const
{
  return AttrOf(this, u"w:rPr/w:rStyle", u"w:val");
}

bool TDOCXRNode::WebHidden() const
{
  return NodebyName(u"w:rPr/w:webHidden") != nullptr;
}

void TDOCXRNode::AsHTML(TFastString& Out)
{
  if (GetCount() == 0) return;
  TDOCXDocument* document = Document();
  Style.Clear();
  const THtXMLNode* props = NodebyName(u"w:rPr");
  // Empty properties style nothing, so the children are written without a wrapper.
  if (props && props->GetCount() == 0) {
    TDOCXNode::AsHTML(Out);
    return;
  }
  if (props) ParseStyle(*props, Style, document, false);
  const String family = Style.GetValue(u"font-family");
  // The name may come quoted or bare. The text nodes below read this flag and map their characters
  // to Unicode, which is why the font is exchanged: Symbol would not show the mapped characters as
  // meant.
  SymbolFont = family == u"Symbol" || family == u"'Symbol'";
  if (SymbolFont) Style.SetValue(u"font-family", u"Cambria");

  String classes;
  const String id = StyleId();
  if (!id.empty() && document) classes = document->StyleClass(id);
  if (Style.Count() > 0 && document) {
    const String shared = document->StyleIndexer.IndexTextStyle(Style);
    if (!shared.empty()) classes = classes + u" " + shared;
  }
  const String declarations = Style.AsString();
  const bool comment = document && !document->CurrentComment.empty();
  const bool wrapped = comment || !classes.empty() || !declarations.empty();
  // Under a comment the abbr takes the place of the span and carries the same class and style. The
  // tag is left open here so that the attributes can follow; the bracket comes after them.
  if (comment) Out.Add(u"<abbr title=\"").Add(EscapeXMLChars(document->CurrentComment)).Add(u"\"");
  else if (wrapped) Out.Add(u"<span");
  if (!classes.empty()) Out.Add(u" class=\"").Add(classes).Add(u"\"");
  if (!declarations.empty()) Out.Add(u" style=\"").Add(declarations).Add(u"\"");
  if (wrapped) Out.Add(u">");
  TDOCXNode::AsHTML(Out);
  // A zero-width space keeps a run without text from being an empty element.
  if (!NodebyName(u"w:t")) Out.Add(u"&#8203;");
  if (comment) Out.Add(u"</abbr>");
  else if (wrapped) Out.Add(u"</span>");
}

// ---- TDOCXTNode ----

bool TDOCXTNode::InDroppedFieldResult()
{
  TDOCXDocument* document = Document();
  if (!document || document->OpenFields.empty()) return false;
  // Only the innermost open field counts. The stored results of these fields, such as a page
  // number, are not written.
  const StringView text = document->OpenFields.back().Instruction;
  return text.starts_with(u"PAGE") || text.starts_with(u"NUMPAGES") || text.starts_with(u"FORM");
}

void TDOCXTNode::WriteSymbol(TFastString& Out) const
{
  const String font = GetAttribute(u"w:font");
  std::uint32_t code = HexCode(GetAttribute(u"w:char"));
  if (font == u"Symbol") {
    // The character is mapped to Unicode, so it needs a font with Unicode characters instead of
    // Symbol.
    Out.Add(u"<span style=\"font-family: Cambria\">&#")
        .Add(qvx::IntToStr(SymbolCharToUnicode(static_cast<char16_t>(code))))
        .Add(u";</span>");
    return;
  }
  // Word places symbol font characters in the private area from F000 on; taking that off gives the
  // font's own code, so F0FC becomes 252.
  if (code > 0xF000) code -= 0xF000;
  Out.Add(u"<span style=\"font-family: '")
      .Add(EscapeXMLChars(CSSEscape(font)))
      .Add(u"'\">&#")
      .Add(qvx::IntToStr(code))
      .Add(u";</span>");
}

void TDOCXTNode::WriteCheckBox(TFastString& Out, StringView CheckedTag, StringView ValueName)
{
  const THtXMLNode* checked = NodebyName(CheckedTag);
  // A missing element means unchecked, while one without a value means checked.
  const bool on = checked && checked->GetAttribute(ValueName) != u"0";
  Out.Add(u"<input type=\"checkbox\"");
  if (on) Out.Add(u" checked");
  Out.Add(u"/>");
}

// One class serves several tags, told apart here. Without form controls "w14:checkbox" falls to
// the last branch, where its content is written as it stands, and "w:checkBox" becomes a ballot
// box character.
void TDOCXTNode::AsHTML(TFastString& Out)
{
  if (WrittenAsMark || InDroppedFieldResult()) return;
  const String& tag = Tag();
  TDOCXDocument* document = Document();
  const bool formControls = document && document->FormControls;
  if (tag == u"w:tab") {
    Out.Add(u"&#9;");
  } else if (tag == u"w:sym") {
    WriteSymbol(Out);
  } else if (tag == u"w14:checkbox" && formControls) {
    WriteCheckBox(Out, u"w14:checked", u"w14:val");
  } else if (tag == u"w:checkBox") {
    if (formControls) {
      WriteCheckBox(Out, u"w:checked", u"w:val");
    } else {
      const THtXMLNode* checked = NodebyName(u"w:checked");
      Out.Add(checked && checked->GetAttribute(u"w:val") != u"0" ? u"&#9745;" : u"&#9744;");
    }
  } else {
    const auto* run = dynamic_cast<const TDOCXRNode*>(Parent());
    // The flag is set by the run's AsHTML before it writes its children, so it is up to date here.
    const String text = run && run->SymbolFont ? SymbolCharToUnicode(Value()) : Value();
    Out.Add(EncodeHTMLEntities(text));
    TDOCXNode::AsHTML(Out);
  }
}

void TDOCXTNode::AsText(TFastString& Out)
{
  // Tabs, symbols and check boxes share this class but add nothing to the plain text.
  if (Tag() == u"w:t") Out.Add(Value());
}

// ---- breaks, content controls, objects ----

void TDOCXBrNode::AsHTML(TFastString& Out)
{
  // Other kinds of break, and "w:cr", become a plain line break.
  if (Tag() == u"w:br" && GetAttribute(u"w:type") == u"page")
    Out.Add(u"<div style=\"page-break-before: always;\"></div>");
  else
    Out.Add(u"<br/>");
  TDOCXNode::AsHTML(Out);
}

void TDOCXSDTNode::AsHTML(TFastString& Out)
{
  Out.Add(u"<div class=\"sdt\" sd-id=\"").Add(EscapeXMLChars(AttrOf(this, u"w:sdtPr/w:id", u"w:val"))).Add(u"\"");
  // The tag attribute is added only if the control has one; both values come from the document and
  // are escaped.
  if (const THtXMLNode* tag = NodebyName(u"w:sdtPr/w:tag"))
    Out.Add(u" sd-tag=\"").Add(EscapeXMLChars(tag->GetAttribute(u"w:val"))).Add(u"\"");
  Out.Add(u">");
  TDOCXNode::AsHTML(Out);
  Out.Add(u"</div>");
}

void TDOCXShapeNode::AsHTML(TFastString& Out)
{
  // Nothing is written without a document, which the image conversion needs.
  if (TDOCXDocument* document = Document()) ObjectImageToHTML(*document, *this, Out);
}

void RegisterDOCXParagraphClasses(TElementClasses& Table)
{
  Table.RegisterElementClass(u"w:p", &CreateNodeOf<TDOCXPNode>);
  Table.RegisterElementClass(u"w:r", &CreateNodeOf<TDOCXRNode>);
  // A tag newly handled in TDOCXTNode::AsHTML has to be listed here too, or its elements do not
  // become nodes of that class.
  for (const StringView tag : {u"w:t", u"w:tab", u"w:sym", u"w:checkBox", u"w14:checkbox"})
    Table.RegisterElementClass(tag, &CreateNodeOf<TDOCXTNode>);
  Table.RegisterElementClass(u"w:br", &CreateNodeOf<TDOCXBrNode>);
  Table.RegisterElementClass(u"w:cr", &CreateNodeOf<TDOCXBrNode>);
  Table.RegisterElementClass(u"w:sdt", &CreateNodeOf<TDOCXSDTNode>);
  Table.RegisterElementClass(u"w:object", &CreateNodeOf<TDOCXShapeNode>);
}

}  // namespace html
