#include "html/layout/htTextElement.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "Common/xUnicode.h"
#include "html/base/htNumUtils.h"
#include "html/base/htStringParser.h"
#include "html/base/htTextUtils.h"
#include "html/dom/htElementClasses.h"
#include "html/layout/htDocument.h"
#include "html/layout/htFlow.h"
#include "html/layout/htLayoutRules.h"

namespace html {

namespace {

constexpr char16_t kNoBreakSpace = 0x00A0;
// Placeholder width of one tab under tab-stops; the line layout moves the tab
// run to its stop.
constexpr float kTabWidth = 24;

bool IsTabRun(const THtTextRun& run)
{
  return run.Flags.Has(trfTab);
}

// ICU's locale id of a language tag: "tr", "en_US".
std::string CaseLocale(const String& lang)
{
  std::string id;
  for (char16_t c : lang) {
    if (c == '-') id += '_';
    else if (c < 0x80) id += static_cast<char>(c);
    else break;
  }
  return id;
}

// The full, locale-aware case mapping of s when it keeps the length (the
// usual case, context rules such as the Greek final sigma included).
std::optional<String> MapWhole(const String& s, bool upper, const char* locale)
{
  String res(s.size(), u'\0');
  UErrorCode err = U_ZERO_ERROR;
  const auto len = static_cast<int32_t>(s.size());
  const auto fn = upper ? u_strToUpper : u_strToLower;
  const int32_t n = fn(reinterpret_cast<UChar*>(res.data()), len, reinterpret_cast<const UChar*>(s.data()), len,
                       locale, &err);
  if (err == U_BUFFER_OVERFLOW_ERROR || U_FAILURE(err) || n != len) return std::nullopt;
  return res;
}

// Character positions index into both the source content and the prepared
// text, so a mapping that changes the length ("ß" to "SS") is applied code
// point by code point: the full mapping where it keeps the length, else the
// simple one, else the character stays.
String MapPerCodePoint(const String& s, bool upper, const char* locale)
{
  String res;
  res.reserve(s.size());
  const auto len = static_cast<int32_t>(s.size());
  for (int32_t i = 0; i < len;) {
    const int32_t from = i;
    UChar32 c;
    U16_NEXT(s.data(), i, len, c);
    const String one = s.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(i - from));
    if (std::optional<String> mapped = MapWhole(one, upper, locale)) {
      res += *mapped;
      continue;
    }
    const UChar32 simple = upper ? u_toupper(c) : u_tolower(c);
    if (U16_LENGTH(simple) == i - from) {
      char16_t units[2];
      int32_t k = 0;
      U16_APPEND_UNSAFE(units, k, simple);
      res.append(units, static_cast<std::size_t>(k));
    } else {
      res += one;
    }
  }
  return res;
}

String MapCase(const String& s, bool upper, const String& lang)
{
  const std::string locale = CaseLocale(lang);
  if (std::optional<String> whole = MapWhole(s, upper, locale.c_str())) return *whole;
  return MapPerCodePoint(s, upper, locale.c_str());
}

bool IsLengthUnitRelative(TMeasureUnit unit)
{
  return unit == muPercent || unit == muVW || unit == muVH;
}

}  // namespace

String LowerKeepingPositions(const String& s)
{
  return MapPerCodePoint(s, false, "");
}

void TTextElement::SetTemplateFromParent()
{
  if (FTemplate.empty() && Parent() && Parent()->Tag() == u"xtemplate") FTemplate = Content();
}

void TTextElement::SetParent(THtNode* Value)
{
  TElement::SetParent(Value);
  SetTemplateFromParent();
}

void TTextElement::SetContent(String Value)
{
  const bool templateChild = Parent() && Parent()->Tag() == u"xtemplate";
  if (templateChild) FTemplate = Value;
  TElement::SetContent(std::move(Value));
  TextFlags.Exclude(tfTextPrepared);
}

String TTextElement::GetInnerText()
{
  if (IsLineBreak()) return u"\r\n";
  String res = !FTemplate.empty() ? FTemplate : TextFlags.Has(tfTextPrepared) ? VisibleText() : Content();
  if (WhiteSpace() == wsNormal) std::replace_if(res.begin(), res.end(), [](char16_t c) { return c == '\r' || c == '\n'; }, u' ');
  return res;
}

String TTextElement::GetRawInnerText()
{
  return IsLineBreak() ? String(u"\r\n") : VisibleText();
}

float TTextElement::GetRealLeft() const
{
  const TStyledHTMLNode* parent = StyledParent();
  return parent ? parent->GetRealLeft() + parent->OuterRect.Left + parent->LeftDelta() : 0;
}

float TTextElement::GetRealTop() const
{
  const TStyledHTMLNode* container = ContainerNode();
  if (!container || container == this) return 0;
  float res = container->GetRealTop() + container->OuterRect.Top + container->TopDelta();
  // A cell's content sits lower by its vertical alignment: a real cell or a
  // box shown as one.
  const TBaseElementStyle* style = container->Style();
  if (container->Flags.Has(efTableCell) || (style && style->FDisplay == dsTableCell)) res += container->VDelta;
  return res;
}

float TTextElement::GetSurfaceLeft() const
{
  const TStyledHTMLNode* parent = StyledParent();
  return parent ? parent->GetSurfaceLeft() + parent->LeftDelta() : 0;
}

float TTextElement::GetSurfaceTop() const
{
  const TStyledHTMLNode* parent = StyledParent();
  return parent ? parent->GetSurfaceTop() + parent->InnerRect().Top + parent->VDelta : 0;
}

std::int32_t TTextElement::PaintZIndex() const
{
  const TStyledHTMLNode* parent = StyledParent();
  if (!parent || parent->Flags.Has(efStackingContext)) return 0;
  return parent->Style()->ZIndex;
}

bool TTextElement::Visible() const
{
  if (Empty && TextFlags.Has(tfNearBlock)) return false;
  const TStyledHTMLNode* parent = StyledParent();
  if (parent && !parent->Flags.Has(efVisible)) return false;
  return !(LineBlocks->Count() == 1 && LineBlocks->GetBlock(0).Flags.Has(trfHidden));
}

// ---- queries ----

TWhiteSpace TTextElement::WhiteSpace() const
{
  if (IsLineBreak()) return wsPreLine;
  const TBaseElementStyle* style = Style();
  return style ? style->WhiteSpace : wsNormal;
}

int TTextElement::VisibleLength() const
{
  int res = 0;
  for (int i = 0; i < LineBlocks->Count(); ++i)
    if (const THtLineBlock& B = LineBlocks->GetBlock(i); !B.Flags.Has(trfHidden)) res += B.Count;
  return res;
}

String TTextElement::VisibleText() const
{
  String res;
  for (int i = 0; i < LineBlocks->Count(); ++i) {
    const THtLineBlock& B = LineBlocks->GetBlock(i);
    if (B.Flags.Has(trfHidden) || B.Start <= 0 || static_cast<std::size_t>(B.Start) > Text.size()) continue;
    res.append(Text, static_cast<std::size_t>(B.Start - 1), static_cast<std::size_t>(B.Count));
  }
  return res;
}

int TTextElement::AbsolutePositionDelta() const
{
  return IsLineBreak() ? 2 : VisibleLength();
}

bool TTextElement::CalcLayout()
{
  return !LineBlocks->Empty();
}

void TTextElement::CanvasChanged()
{
  TElement::CanvasChanged();
  Font = nullptr;
}

// ---- style ----

bool TTextElement::CalcStyle(TCSSStyleSheet& Styles)
{
  (void)Styles;
  FindContainer();  // the nearest ancestor that is not a plain inline box
  if (!Tag().empty() && !IsLineBreak()) {
    Flags.Include(efLineBreak);
    SetContent(u"\n");
    Empty = false;
  }
  TextFlags.Include(tfFontChanged);
  TextStyle.Reset();
  const TBaseElementStyle* style = Style();
  if (!style) return false;
  TextStyle.WordSpacing = style->WordSpacing().GetPx();
  TextStyle.LetterSpacing = style->LetterSpacing().GetPx();
  TextStyle.Color = style->TextColor();
  TextStyle.DecorationColor = style->TextDecorationColor();
  TextStyle.Overflow = style->TextOverflow();
  TextStyle.RTL = style->CalculatedDirection == cdRTL;
  TextStyle.WritingMode = style->WritingMode();
  return false;
}

// ---- preparation ----

THtCanvas* TTextElement::Canvas() const
{
  return Document ? Document->Surface.get() : nullptr;
}

void TTextElement::ApplyTextTransform()
{
  const TBaseElementStyle* style = Style();
  if (!style) return;
  const TCSSTextTransform transform = style->TextTransform();
  if (transform != cttLowerCase && transform != cttUpperCase) return;
  const TStyledHTMLNode* parent = StyledParent();
  Text = MapCase(Text, transform == cttUpperCase, parent ? parent->Lang() : String(u"en"));
}

void TTextElement::PrepareText()
{
  if (!FTemplate.empty() && Document && Document->OnGetParam)
    THtNode::SetContent(Document->OnGetParam(this, FTemplate));  // the template stays
  Text = Content();
  ApplyTextTransform();
  TextFlags.Include(tfTextPrepared);
  SplitText();
  if (Font) MeasureRuns();
}

void TTextElement::SplitText()
{
  if (Runs)
    Runs->Clear();
  else
    Runs = std::make_unique<THtTextRuns>();
  if (THtCanvas* canvas = Canvas())
    canvas->SplitString(Text, *Runs);
  else
    SplitTextRuns(Text, *Runs, {});
}

bool TTextElement::ApplyFont(float COpacity, bool ApplyColor)
{
  const TBaseElementStyle* style = Style();
  THtCanvas* canvas = Canvas();
  if (!style || !canvas || !Document->FontCollection) return false;
  const bool remeasure = Runs && !SameSingle(Runs->FontScale, canvas->Scene.Scale) &&
                         !Document->CanvasClass->GetFlags().Has(hcfCacheTextWidth);
  bool changed = false;
  if (TextFlags.Has(tfFontChanged) || !Font || TextFlags.Has(tfRelativeFont)) {
    TextFlags.Exclude(tfFontChanged);
    const float size = style->FontSizePx() * Document->ContentScale;
    // An @font-face family is installed under its generated name.
    const String family = Document->ResolveFontFamily(style->FontFamily());
    THtFontStyles fontStyle = Font ? Font->Style() : THtFontStyles{};
    fontStyle.Exclude(hfsUnderline);
    fontStyle.Exclude(hfsStrikeOut);
    if (!Font || !SameSingle(Font->Height(), size) || Font->Family() != family || fontStyle != style->FontStyle()) {
      Font = &Document->GetFont(family, style->CalculatedTextStyle, {}, size);
      Font->SetScale(static_cast<float>(canvas->DPI) * canvas->Scene.Scale / 96);
      TMeasure fontSize;
      style->FontSize(fontSize);
      if (IsLengthUnitRelative(fontSize.FMUnit))
        TextFlags.Include(tfRelativeFont);
      else
        TextFlags.Exclude(tfRelativeFont);
      changed = true;
    }
  }
  if (remeasure || changed) MeasureRuns();
  if (ApplyColor) {
    TextStyle.Opacity = COpacity;
    Font->SetStyle(style->TextStyle());
    TextStyle.DecorationStyle = style->TextDecorationStyle();
  }
  return changed;
}

void TTextElement::MeasureRuns()
{
  THtCanvas* canvas = Canvas();
  if (!Runs || !Font || !canvas) return;
  const float scale = canvas->Paged() ? static_cast<float>(Document->PrintDPI) / 96 : canvas->Scene.Scale;
  for (int i = 0; i < Runs->Count(); ++i) {
    THtTextRun& run = Runs->GetRun(i);
    if (run.Flags.Has(trfSpace)) continue;
    run.LogicalWidth = Font->Size() == 0 ? 0 : canvas->MeasureString(Text, *Font, TextStyle, scale, run.Start, run.Count);
  }
  Runs->FontScale = canvas->Scene.Scale;
}

bool TTextElement::TabStops() const
{
  const TStyledHTMLNode* container = ContainerNode();
  const TBaseElementStyle* style = container ? container->Style() : nullptr;
  return style && style->HasProp(cspTabStops);
}

void TTextElement::CalcSpaceWidths()
{
  FirstRunIndex = 0;
  if (!Runs) {
    LastRunIndex = -1;
    return;
  }
  LastRunIndex = Runs->Count() - 1;
  const bool noFont = !Font || Font->Size() == 0;
  const float space = noFont ? 0 : Font->SpaceWidth + TextStyle.LetterSpacing + TextStyle.WordSpacing;
  const bool tabStops = TabStops();
  const TWhiteSpace WS = WhiteSpace();
  const bool preserved = PreservesSpaces(WS);
  if (!preserved) {
    if (TextFlags.Has(tfLeftIsBlock))
      while (FirstRunIndex <= LastRunIndex && Runs->GetRun(FirstRunIndex).Flags.Has(trfBlank)) ++FirstRunIndex;
    if (TextFlags.Has(tfRightIsBlock))
      while (LastRunIndex >= FirstRunIndex && Runs->GetRun(LastRunIndex).Flags.Has(trfBlank)) --LastRunIndex;
  }
  const auto tabWidth = [&](const THtTextRun& run) { return noFont ? 0.f : kTabWidth * run.Count; };
  for (int i = 0; i < Runs->Count(); ++i) Runs->GetRun(i).Flags.Exclude(trfHidden);
  for (int i = FirstRunIndex; i <= LastRunIndex; ++i) {
    THtTextRun& run = Runs->GetRun(i);
    if (!run.Flags.Has(trfSpace)) continue;
    const bool stopTab = tabStops && IsTabRun(run);
    if (!run.Flags.Has(trfBlank) || preserved) {
      run.LogicalWidth = stopTab ? tabWidth(run) : run.Count * space;
      continue;
    }
    // A collapsible blank run is one space wide and swallows the blanks
    // directly behind it.
    run.LogicalWidth = stopTab ? tabWidth(run) : space;
    if (stopTab) continue;
    int j = i + 1;
    for (; j < Runs->Count(); ++j) {
      THtTextRun& next = Runs->GetRun(j);
      if (!next.Flags.Has(trfBlank) || (tabStops && IsTabRun(next))) break;
      next.LogicalWidth = 0;
      next.Flags.Include(trfHidden);
    }
    i = j - 1;
  }
}

void TTextElement::CreateLineBlocks(TFlow* Flow)
{
  const TWhiteSpace WS = WhiteSpace();
  const bool tabStops = TabStops();
  const TBaseElementStyle* style = Style();
  const TVAlign valign = style && style->FDisplay == dsInline ? style->VerticalAlign() : vaBaseLine;
  const bool lineBreakElement = IsLineBreak();
  int n = 0;
  if (Runs) LineBlocks->Reserve(LastRunIndex - FirstRunIndex + 1);
  for (int i = FirstRunIndex; Runs && i <= LastRunIndex; ++i) {
    const THtTextRun& run = Runs->GetRun(i);
    const bool lineBreakRun = run.Flags.Has(trfLineBreak);
    if (run.Flags.Has(trfHidden) && !(lineBreakRun && PreservesSpaces(WS))) continue;
    THtLineBlock* reused = n < LineBlocks->Count() ? &LineBlocks->GetBlock(n) : nullptr;
    if (reused) reused->RemoveFromFlow();  // a clean block: the flow links it anew
    THtLineBlock& B = reused ? *reused : LineBlocks->CreateBlock(this);
    ++n;
    B.LogicalWidth = run.LogicalWidth;
    B.Start = run.Start;
    B.Bidi = run.Bidi;
    B.LogicalHeight = Font ? Font->LineHeight : 0;
    B.Ascent = Font ? Font->Ascent : 0;
    B.VAlign = valign;
    const bool blank = run.Flags.Has(trfBlank);
    THtTextRunFlags flags = run.Flags + trfText;
    B.Count = run.Count;
    switch (WS) {
      case wsNormal:
      case wsPreLine:
        if (WS == wsNormal) flags.Exclude(trfLineBreak);
        if (lineBreakElement) {
          flags.Include(trfLineBreak);
          B.Count = 1;
          B.LogicalWidth = 1.0f;
        } else if (blank && tabStops && IsTabRun(run)) {
          flags.Include(trfCollapsible);
        } else if (blank) {
          B.Count = 1;
          flags.Exclude(trfTab);
          flags.Include(trfCollapsible);
        }
        break;
      case wsNowrap:
        flags.Exclude(trfBreakBefore);
        flags.Exclude(trfBreakAfter);
        flags.Exclude(trfLineBreak);
        if (blank) {
          B.Count = 1;
          flags.Include(trfCollapsible);
        }
        break;
      case wsPre:
        flags.Exclude(trfBreakBefore);
        flags.Exclude(trfBreakAfter);
        if (lineBreakRun) B.LogicalWidth = 0;
        break;
      case wsPreWrap:
        if (lineBreakRun) B.LogicalWidth = 1.0f;
        break;
    }
    B.Flags = flags;
    if (Flow && !Flow->AddBlock(B)) --n;
  }
  // Blocks left from an earlier pass are not in the flow any more.
  LineBlocks->Truncate(n);
}

void TTextElement::CalcBoxes(TFlow* Flow)
{
  if (!FTemplate.empty() && Document && Document->OnGetParam) {
    String value = Document->OnGetParam(this, FTemplate);
    if (value != Content()) {
      const String kept = FTemplate;
      SetContent(std::move(value));
      FTemplate = kept;
    }
  }
  Empty = Content().empty();
  if (Empty) LineBlocks->Clear();
  if (Empty || !Flow) return;
  BuildLineBlocks(Flow);
}

void TTextElement::BuildLineBlocks(TFlow* Flow)
{
  if (!TextFlags.Has(tfTextPrepared))
    PrepareText();
  else
    ApplyTextTransform();  // the style may have changed the transform since the text was prepared
  Empty = Text.empty();
  const TWhiteSpace WS = WhiteSpace();
  const bool blank = IsBlank(Text);
  if (TextFlags.Has(tfNearBlock)) {
    if (WS == wsNormal && blank)
      TextFlags.Include(tfSpaceElement);
    else
      TextFlags.Exclude(tfSpaceElement);
  }
  if ((WS == wsNormal || WS == wsNowrap) && TextFlags.Has(tfNearBlock) && blank) {
    Empty = !IsLineBreak();
    LineBlocks->Clear();
    return;
  }
  ShareFontOf(Flow ? Flow->LastBlock : nullptr);
  ApplyFont(1.0f, false);
  CalcSpaceWidths();
  CreateLineBlocks(Flow);
  Empty = LineBlocks->Empty();
}

void TTextElement::ShareFontOf(const THtLineBlock* Last)
{
  if (!TextFlags.Has(tfFontChanged) || !Last || !Last->E->IsText()) return;
  const auto& Before = static_cast<const TTextElement&>(*Last->E);
  if (&Before == this || !Before.Font || Before.TextFlags.Has(tfFontChanged) ||
      Before.TextFlags.Has(tfRelativeFont) || Before.StyledParent() != StyledParent())
    return;
  TextFlags.Exclude(tfFontChanged);
  TextFlags.Exclude(tfRelativeFont);
  if (Font == Before.Font) return;
  Font = Before.Font;
  MeasureRuns();
}

// ---- measuring and splitting ----

float TTextElement::TextWidth(StringView s, int AFirstChar, int ALength) const
{
  if (ALength == -1) ALength = static_cast<int>(s.size()) - AFirstChar + 1;
  if (s.empty() || ALength <= 0 || !Font || Font->Size() == 0) return 0;
  if (Font->Fixed) {
    const auto from = static_cast<std::size_t>(std::max(AFirstChar - 1, 0));
    const StringView part = from < s.size() ? s.substr(from, static_cast<std::size_t>(ALength)) : StringView();
    if (!HasCJKIdeographs(part)) return static_cast<float>(ALength) * Font->FixedCharWidth;
  }
  THtCanvas* canvas = Canvas();
  return canvas ? canvas->MeasureString(s, *Font, TextStyle, canvas->Scene.Scale, AFirstChar, ALength) : 0;
}

float TTextElement::LineHeight() const
{
  const TBaseElementStyle* style = Style();
  if (!Font) return style ? style->FontSizePx() : 0;
  if (!style) return Font->LineHeight;
  TMeasure m;
  style->LineHeight(m);
  if (m.GetAuto() || m.Flags.Has(mfInitial) || m.Flags.Has(mfInherit)) return Font->LineHeight;
  const float declared = m.FMUnit == muNone ? Font->LineHeight * m.FValue : std::round(m.GetPx());
  return std::max(declared, Font->LineHeight);
}

THtLineBlock* TTextElement::SplitBlock(THtLineBlock& LB, float Offset)
{
  if (LB.Count < 2 || LB.LogicalWidth < 8.0f) return &LB;
  int c = std::clamp(static_cast<int>(std::lround(Offset / (LB.LogicalWidth / static_cast<float>(LB.Count)))), 1,
                     LB.Count - 1);
  float w = TextWidth(Text, LB.Start, c);
  if (Offset < w) {
    while (c > 0 && w > Offset) w = TextWidth(Text, LB.Start, --c);
  } else {
    // The second part keeps at least one character.
    while (c + 1 < LB.Count) {
      const float wider = TextWidth(Text, LB.Start, c + 1);
      if (wider > Offset) break;
      ++c;
      w = wider;
    }
  }
  return SplitBlockAfter(LB, c, w);
}

THtLineBlock* TTextElement::SplitBlockAtChar(THtLineBlock& LB, int CharPos)
{
  if (CharPos >= LB.Count) return &LB;
  return SplitBlockAfter(LB, CharPos, CharPos > 0 ? TextWidth(Text, LB.Start, CharPos) : 0);
}

THtLineBlock* TTextElement::SplitBlockAfter(THtLineBlock& LB, int c, float w)
{
  if (c <= 0) return &LB;
  THtLineBlock& NB = LineBlocks->CreateBlockAfter(LB, this);
  NB.Start = LB.Start + c;
  NB.Count = LB.Count - c;
  NB.LogicalWidth = LB.LogicalWidth - w;
  NB.Flags = LB.Flags;
  NB.Bidi = LB.Bidi;
  NB.Line = LB.Line;
  NB.LogicalHeight = LB.LogicalHeight;
  NB.Ascent = LB.Ascent;
  NB.VAlign = LB.VAlign;
  THtLineBlock* After = LB.NextBlock();
  LB.SetNextBlock(&NB);
  NB.SetNextBlock(After);
  LB.Count = c;
  LB.LogicalWidth = w;
  return &NB;
}

// ---- editing ----

void TTextElement::SetAndPrepareContent(String s)
{
  const TBaseElementStyle* style = Style();
  const TWhiteSpace WS = style ? style->WhiteSpace : wsNormal;
  if (WS != wsPre && WS != wsPreWrap) {
    const auto isSkipped = [](const THtLineBlock* B) {
      return B->Flags.Has(trfBlank) || B->Flags.Has(trfHidden) || B->Flags.Has(trfInlineStart) ||
             B->Flags.Has(trfInlineEnd);
    };
    const auto isEdge = [](const THtLineBlock* B) { return !B || B->Flags.Has(trfBlock); };
    const THtLineBlock* before = LineBlocks->First() ? LineBlocks->First()->PreviousBlock() : nullptr;
    while (before && isSkipped(before)) before = before->PreviousBlock();
    const THtLineBlock* after = LineBlocks->Last() ? LineBlocks->Last()->NextBlock() : nullptr;
    while (after && isSkipped(after)) after = after->NextBlock();
    if (!s.empty()) {
      if (s.front() == ' ' && isEdge(before)) s.front() = kNoBreakSpace;
      if (s.back() == ' ' && isEdge(after)) s.back() = kNoBreakSpace;
      for (std::size_t i = 1; i + 1 < s.size(); ++i)
        if (s[i] == kNoBreakSpace && s[i - 1] != ' ' && s[i + 1] != ' ') s[i] = ' ';
      while (s.find(u"  ") != String::npos) s = FastStringReplace(s, u"  ", u"\u00A0 ");
    }
  }
  SetContent(std::move(s));
  Text = Content();
  if (auto* container = ContainerNode()) container->Flags.Exclude(efSpellChecked);
  ElementChanged(this, 0, 0);
}

namespace {

void SetOwnTextFlag(THtNode& node, THtTextFlag TextFlag, bool Value)
{
  if (auto* text = dynamic_cast<TTextElement*>(&node)) {
    if (Value)
      text->TextFlags.Include(TextFlag);
    else
      text->TextFlags.Exclude(TextFlag);
  }
}

}  // namespace

void SetTextFlag(TElement& E, THtTextFlag TextFlag, bool Value, bool RecursiveUp, bool RecursiveDown,
                 const TStyledHTMLNode* StopElement)
{
  SetOwnTextFlag(E, TextFlag, Value);
  if (&E == StopElement) return;
  if (RecursiveUp)
    for (THtNode* node = E.Parent(); node; node = node->Parent()) SetOwnTextFlag(*node, TextFlag, Value);
  if (!RecursiveDown) return;
  // Iterative: a deeply nested document must not exhaust the stack.
  std::vector<THtNode*> pending;
  const auto pushChildren = [&pending](THtNode& node) {
    if (auto* styled = dynamic_cast<TStyledHTMLNode*>(&node))
      for (TStyledHTMLNode* generated : {styled->Before, styled->After})
        if (generated) pending.push_back(generated);
    if (THtChildNodeList* children = node.ChildNodeList())
      for (THtNode* child : *children) pending.push_back(child);
  };
  pushChildren(E);
  while (!pending.empty()) {
    THtNode* node = pending.back();
    pending.pop_back();
    SetOwnTextFlag(*node, TextFlag, Value);
    if (node != StopElement) pushChildren(*node);
  }
}

}  // namespace html
