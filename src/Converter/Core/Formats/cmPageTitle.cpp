/*
 * Holds the fonts, texts, images and page numbers of a page header and footer, and paints the
 * texts onto a canvas. TPageTitle owns a header and a footer comment, which share one
 * TPageNumeration; a comment has a text block for each position, created on demand, and one image.
 * NextPage has to move the numbering on before a page is painted, because Caption reads the number
 * from TotalPages. PaintTo gets each text from Caption, which fills in the macros and falls back
 * to the title's GetMacro. Caption also keeps its last result, which Log reports afterwards.
 */
#include "Converter/Core/Formats/cmPageTitle.h"

#include <algorithm>
#include <cmath>

#include "Common/xColors.h"
#include "Common/xDateTime.h"
#include "Common/xFileUtil.h"
#include "Common/xGraphicsUtil.h"
#include "Common/xHelpers.h"
#include "Common/xSysUtils.h"
#include "Common/xTextUtil.h"
#include "Common/xUnicode.h"
#include "Converter/Core/Formats/cmFormatText.h"
#include "Converter/Core/Formats/cmPaperProp.h"
#include "html/base/htGraphics.h"
#include "html/canvas/htCanvas.h"

namespace qvx {

namespace {

// Drops the outer brackets of "[...]"; a text without them stays.
StringView Unbracket(StringView Text)
{
  Text = Trim(Text);
  if (!Text.empty() && Text.front() == u'[') Text = Text.size() >= 2 ? Text.substr(1, Text.size() - 2) : StringView();
  return Text;
}

// The parts of a "w,h" text split at ",", ";" or "x"; a part that is no number keeps its value.
void ReadPair(StringView Text, float& First, float& Second)
{
  // Characters outside this set are cut from both ends, so "[2x1.5 in]" is read as "2x1.5".
  // Delimiters have to be in the set: if ",5" lost its comma, 5 would be taken for First instead
  // of Second.
  const auto keep = [](char16_t c) { return c == u',' || c == u';' || c == u'x' || (c >= u'0' && c <= u'9'); };
  std::size_t from = 0, to = Text.size();
  while (from < to && !keep(Text[from])) ++from;
  while (to > from && !keep(Text[to - 1])) --to;
  const TCharSet delimiters = CharSet(u",;x");
  const StringView body = Text.substr(from, to - from);
  double value = 0;
  if (TryReadDecimal(ExtractPart(body, 0, delimiters), value)) First = static_cast<float>(value);
  if (TryReadDecimal(ExtractPart(body, 1, delimiters), value)) Second = static_cast<float>(value);
}

String FormatPair(float First, float Second)
{
  return FloatToStrUpTo(First, 2) + u"," + FloatToStrUpTo(Second, 2);
}

html::THtFontStyles HtFontStyles(TFontStyles Style)
{
  html::THtFontStyles result;
  if (Style & fsBold) result.Include(html::hfsBold);
  if (Style & fsItalic) result.Include(html::hfsItalic);
  if (Style & fsUnderline) result.Include(html::hfsUnderline);
  if (Style & fsStrikeOut) result.Include(html::hfsStrikeOut);
  return result;
}

}  // namespace

// Height goes to the canvas as it is and the size in Font plays no part, so the caller does the
// scaling, as PaintTo does.
std::unique_ptr<html::THtFont> CreateCanvasFont(html::THtCanvas& Canvas, const TFontProperties& Font, float Height)
{
  return Canvas.CreateFont(Font.Name(), Height, HtFontStyles(Font.Style));
}

const TEnumInfo& FontStyleInfo()
{
  static const TEnumInfo info{{u"fsBold", u"fsItalic", u"fsUnderline", u"fsStrikeOut"}};
  return info;
}

const TEnumInfo& CommentPositionInfo()
{
  static const TEnumInfo info{{u"cpLeft", u"cpCenter", u"cpRight"}};
  return info;
}

const TEnumInfo& CommentTextOptionInfo()
{
  static const TEnumInfo info{{u"ctoWordWrap"}};
  return info;
}

const TEnumInfo& CommentBlockKindInfo()
{
  static const TEnumInfo info{{u"cbkTextWatermark", u"cbkPageCounter", u"cbkBatesNumber", u"cbkImage"}};
  return info;
}

// "[Arial,12,#FF0000]" gives the name Arial, the size 12 and the colour text "#FF0000"; the
// brackets are optional. Size stays unset when its part is no number, so that callers can tell a
// size not given from a value and keep their own.
TFontCmdParts SplitFontCmd(StringView Text)
{
  const StringView body = Unbracket(Text);
  const TCharSet comma = CharSet(u",");
  TFontCmdParts parts;
  parts.Name = String(Trim(ExtractPart(body, 0, comma)));
  int size = 0;
  if (TryStrToInt(Trim(ExtractPart(body, 1, comma)), size)) parts.Size = size;
  parts.Color = String(Trim(ExtractPart(body, 2, comma)));
  return parts;
}

String FormatFontCmd(StringView Name, int Size, TColor Color)
{
  return u"[" + String(Name) + u"," + IntToStr(Size) + u"," + ColorToHTMLColor(Color) + u"]";
}

// ---------------------------------------------------------------- TFontProperties

const TPropTable& TFontProperties::Table()
{
  using C = TFontProperties;
  static const TPropTableOf<C> table = [] {
    TPropTableOf<C> t(u"TFontProperties", nullptr);
    t.Add(u"Name", &C::Name, &C::SetName);
    t.Field(u"Style", &C::Style).AsSet(FontStyleInfo());
    t.Add(u"Size", &C::Size, &C::SetSize).Default(10);
    t.Add(u"Color", &C::Color, &C::SetColor).Default(0);
    t.Field(u"PDFEmbedding", &C::PDFEmbedding);
    t.Add(u"FontCmd", &C::FontCmd, &C::SetFontCmd).Flags(pfNotStored);
    t.Add(u"PDFEmbeddingCmd", &C::PDFEmbeddingCmd, &C::SetPDFEmbeddingCmd).Flags(pfNotStored);
    // Last, so that loading the values above, which mark a change, leaves the flag as saved.
    t.Field(u"IsSetup", &C::IsSetup);
    return t;
  }();
  return table;
}

// Copies the fields directly and not through the setters, which would mark the font as changed,
// while IsSetup is to be the source's. FBlock is not copied, so the font stays with its own block.
void TFontProperties::Assign(const TPersistent& Source)
{
  const auto* source = dynamic_cast<const TFontProperties*>(&Source);
  if (!source) {
    TPersistent::Assign(Source);
    return;
  }
  IsSetup = source->IsSetup;
  FName = source->FName;
  Style = source->Style;
  FSize = source->FSize;
  FColor = source->FColor;
  PDFEmbedding = source->PDFEmbedding;
}

bool TFontProperties::IsCmdKeyVisible(StringView PropName) const
{
  return FBlock ? FBlock->IsCmdKeyVisible(PropName) : true;
}

// The comparison has to come before the assignment. Setting the value already held is no change
// and leaves IsSetup alone.
void TFontProperties::SetName(const String& Value)
{
  if (Value != FName) IsSetup = true;
  FName = Value;
}

void TFontProperties::SetSize(int Value)
{
  if (Value != FSize) IsSetup = true;
  FSize = Value;
}

void TFontProperties::SetColor(TColor Value)
{
  if (Value != FColor) IsSetup = true;
  FColor = Value;
}

// Bypasses the setters, because here IsSetup depends on whether a text was given, not on whether a
// value changed. "[Arial,12]" sets name and size, keeps the colour and marks the font as set up.
// An empty text clears the name and the mark but keeps size and colour.
void TFontProperties::SetFontCmd(const String& Value)
{
  const TFontCmdParts parts = SplitFontCmd(Value);
  FName = parts.Name;
  if (parts.Size) FSize = *parts.Size;
  if (!parts.Color.empty()) FColor = HTMLColorToColor(parts.Color);
  IsSetup = !Value.empty();
}

// Unlike SetFontCmd it leaves IsSetup alone and converts the colour even when that part is
// missing, so the old colour is not kept.
void TFontProperties::ReadFontCmd(StringView Value)
{
  const TFontCmdParts parts = SplitFontCmd(Value);
  FName = parts.Name;
  if (parts.Size) FSize = *parts.Size;
  FColor = HTMLColorToColor(parts.Color);
}

void TFontProperties::SetPDFEmbeddingCmd(bool Value)
{
  PDFEmbedding = Value;
  if (Value) IsSetup = true;
}

// ---------------------------------------------------------------- TCommentImage

const TPropTable& TCommentImage::Table()
{
  using C = TCommentImage;
  static const TPropTableOf<C> table = [] {
    TPropTableOf<C> t(u"TCommentImage", nullptr);
    t.Field(u"FileName", &C::FileName);
    t.Add(u"SizeStr", &C::SizeStr, &C::SetSizeStr);
    t.Field(u"Position", &C::Position).Enum(CommentPositionInfo()).Default(cpLeft);
    t.Add(u"MarginsStr", &C::MarginsStr, &C::SetMarginsStr);
    t.Field(u"Enabled", &C::Enabled);
    return t;
  }();
  return table;
}

void TCommentImage::Assign(const TPersistent& Source)
{
  const auto* source = dynamic_cast<const TCommentImage*>(&Source);
  if (!source) {
    TPersistent::Assign(Source);
    return;
  }
  FileName = source->FileName;
  Position = source->Position;
  Enabled = source->Enabled;
  Size = source->Size;
  Margins = source->Margins;
}

bool TCommentImage::IsCmdKeyVisible(StringView) const
{
  return (!FOwner || FOwner->IsComment()) && IsImage();
}

// Looks at the disk on each call that gets past the first two tests, so the answer can change when
// the file appears or goes.
bool TCommentImage::IsImage() const
{
  return Enabled && !FileName.empty() && FileExists(FileName);
}

String TCommentImage::SizeStr() const
{
  return FormatPair(Size.Width, Size.Height);
}

void TCommentImage::SetSizeStr(const String& Value)
{
  ReadPair(Value, Size.Width, Size.Height);
}

String TCommentImage::MarginsStr() const
{
  return FormatPair(Margins.X, Margins.Y);
}

void TCommentImage::SetMarginsStr(const String& Value)
{
  ReadPair(Value, Margins.X, Margins.Y);
}

// ---------------------------------------------------------------- TCommentBlock

const TPropTable& TCommentBlock::Table()
{
  using C = TCommentBlock;
  static const TPropTableOf<C> table = [] {
    TPropTableOf<C> t(u"TCommentBlock", nullptr);
    t.Field(u"Text", &C::Text);
    t.Field(u"Kind", &C::Kind).Enum(CommentBlockKindInfo()).Default(cbkTextWatermark);
    t.Add(u"Font", [](const C& c) { return const_cast<TFontProperties*>(&c.FFont); });
    t.Field(u"Margin", &C::Margin);
    t.Add(u"MarginStr", &C::MarginStr, &C::SetMarginStr).Flags(pfNotStored);
    return t;
  }();
  return table;
}

bool TCommentBlock::IsCmdKeyVisible(StringView) const
{
  return FOwner->IsComment() && !Trim(Text).empty();
}

String TCommentBlock::MarginStr() const
{
  return FloatToStrG(Margin);
}

void TCommentBlock::SetMarginStr(const String& Value)
{
  double value = 0;
  if (TryReadDecimal(Value, value)) Margin = static_cast<float>(value);
}

// A block does not store its position; it is found by searching the owner's slots for this very
// object. That works only while FOwner names the comment that holds the block, otherwise this
// throws.
TCommentPosition TCommentBlock::Position() const
{
  for (int position = cpLeft; position <= cpRight; ++position)
    if (FOwner->FText[position].get() == this) return static_cast<TCommentPosition>(position);
  throw EPropertyError(u"Invalid block position");
}

TCommentPagePosition TCommentBlock::PagePosition() const
{
  return static_cast<TCommentPagePosition>(Position() + (FOwner->IsHeader() ? 0 : 3));
}

// Swaps this block with whatever is in the target slot, so no block is lost and both may change
// sides. Value 5 for a block at the left of the header means the footer's slot 5 - 3 = 2; a block
// found there moves to the header's left.
void TCommentBlock::SetPagePosition(TCommentPagePosition Value)
{
  TCommentProperties* source = FOwner;
  const TCommentPosition from = Position();
  const bool toHeader = Value <= cppTopRight;
  TCommentProperties* target = source;
  if (toHeader != source->IsHeader()) {
    QVX_ASSERT(source->Owner(), "A comment without a title has no other side");
    target = toHeader ? &source->Owner()->Header() : &source->Owner()->Footer();
  }
  const auto to = static_cast<TCommentPosition>(toHeader ? Value : Value - 3);
  std::swap(source->FText[from], target->FText[to]);
  // Both owners are set again, since Position() searches the slots of FOwner. The source slot is
  // empty now if the target had no block.
  if (target->FText[to]) target->FText[to]->FOwner = target;
  if (source->FText[from]) source->FText[from]->FOwner = source;
}

// ---------------------------------------------------------------- TPageNumeration

const TPropTable& TPageNumeration::Table()
{
  using C = TPageNumeration;
  static const TPropTableOf<C> table = [] {
    TPropTableOf<C> t(u"TPageNumeration", nullptr);
    t.Add(u"Start", &C::Start, &C::SetStart).Default(1);
    t.Field(u"Len", &C::Len).Default(1);
    t.Add(u"ContinuePrevDoc", &C::ContinuePrevDoc, &C::SetContinuePrevDoc);
    t.Field(u"ContinuePrevSession", &C::ContinuePrevSession);
    t.Field(u"FileIndex", &C::FileIndex).Default(0);
    t.Field(u"StartFileIndex", &C::StartFileIndex).Default(1);
    return t;
  }();
  return table;
}

// When numbering continues, TotalPages is put one below the start, because NextPage adds 1 before
// the number is used: start 5 gives 4, and the first page is then 5. Otherwise NextPage works the
// number out from the page itself.
void TPageNumeration::SetStart(int Value)
{
  FStart = Value;
  TotalPages = FContinuePrevDoc ? Value - 1 : 0;
}

// Runs SetStart again because TotalPages depends on both values; this way it comes out the same
// whichever of the two is set first.
void TPageNumeration::SetContinuePrevDoc(bool Value)
{
  FContinuePrevDoc = Value;
  SetStart(FStart);
}

// Has to be called once for each page, in order. When continuing from start 1, a document of three
// pages gets 1, 2 and 3; page 1 of the next is not beyond 3, so FStart moves to 4 and the page
// gets 4. A second call for the same page would count as a new document. Without continuing, page
// 2 with start 5 gives 6.
void TPageNumeration::NextPage(int CurrentPage)
{
  if (FContinuePrevDoc) {
    // A page that is not beyond the last one begins a new document.
    if (CurrentPage <= FLastPage) SetStart(TotalPages + 1);
    ++TotalPages;
  } else {
    TotalPages = CurrentPage + FStart - 1;
  }
  FLastPage = CurrentPage;
}

// ---------------------------------------------------------------- TCommentProperties

TCommentProperties::TCommentProperties(TPageTitle* Owner, bool IsHeader)
    : FOwner(Owner), FIsHeader(IsHeader), FImage(this)
{
}

TCommentProperties::~TCommentProperties() = default;

const TPropTable& TCommentProperties::Table()
{
  using C = TCommentProperties;
  static const TPropTableOf<C> table = [] {
    TPropTableOf<C> t(u"TCommentProperties", nullptr);
    t.Field(u"TextOptions", &C::TextOptions).AsSet(CommentTextOptionInfo()).Default(ctoWordWrap);
    t.Add(u"Visible", &C::Visible, &C::SetVisible);
    t.Add(u"VisibleOFF", &C::VisibleOFF, &C::SetVisibleOFF).Flags(pfNotStored);
    t.Add(u"Image", [](const C& c) { return const_cast<TCommentImage*>(&c.FImage); });
    t.Add(u"MarginsStr", &C::MarginsStr, &C::SetMarginsStr);
    // CmdFont and CmdText work on the block at FCmdPosition, which CmdBlock creates when it is
    // missing, so even reading them can add an empty block. IsComment ignores blocks without text.
    t.Add(u"CmdFont", [](const C& c) { return &c.CmdBlock().Font(); });
    t.Add(u"CmdText", [](const C& c) { return c.CmdBlock().Text; }, [](C& c, const String& v) { c.CmdBlock().Text = v; });
    t.Add(u"CmdPosition", &C::CmdPosition, &C::SetCmdPosition).Enum(CommentPositionInfo()).Default(cpCenter);
    return t;
  }();
  return table;
}

const TPropTable& TCommentHeaderProperties::Table()
{
  static const TPropTable table = [] {
    TPropTable t(u"TCommentHeaderProperties", &TCommentProperties::Table());
    return t;
  }();
  return table;
}

const TPropTable& TCommentFooterProperties::Table()
{
  static const TPropTable table = [] {
    TPropTable t(u"TCommentFooterProperties", &TCommentProperties::Table());
    return t;
  }();
  return table;
}

bool TCommentProperties::IsCmdKeyVisible(StringView) const
{
  return IsComment();
}

bool TCommentProperties::IsComment() const
{
  // An image is enough by itself, even when FVisible is off; that test applies to the texts only.
  if (FImage.IsImage()) return true;
  if (!FVisible) return false;
  return std::any_of(FText.begin(), FText.end(), [](const auto& block) { return block && !Trim(block->Text).empty(); });
}

bool TCommentProperties::IsComment(TCommentPosition Position) const
{
  const TCommentBlock* block = FText[Position].get();
  return block && !Trim(block->Text).empty();
}

void TCommentProperties::SetVisibleOFF(bool Value)
{
  FVisible = !Value;
  FVisibleOFFGiven = true;
}

String TCommentProperties::MarginsStr() const
{
  return FloatToStrG(Margins.X) + u"x" + FloatToStrG(Margins.Y);
}

// "1x0.5" sets X to 1 and Y to 0.5, while a single number such as "0.5" sets Y alone. A part that
// is no number leaves its margin.
void TCommentProperties::SetMarginsStr(const String& Value)
{
  double value = 0;
  const std::size_t x = Value.find(u'x');
  if (x == String::npos) {
    if (TryReadDecimal(Value, value)) Margins.Y = static_cast<float>(value);
    return;
  }
  if (TryReadDecimal(StringView(Value).substr(0, x), value)) Margins.X = static_cast<float>(value);
  if (TryReadDecimal(StringView(Value).substr(x + 1), value)) Margins.Y = static_cast<float>(value);
}

// Fills an empty slot on first use, from const methods too. The block lives on the heap, so a
// reference to it survives a move to another slot, but not its replacement by another block.
TCommentBlock& TCommentProperties::EnsureBlock(TCommentPosition Position) const
{
  auto& block = FText[Position];
  if (!block) block = std::make_unique<TCommentBlock>(const_cast<TCommentProperties*>(this));
  return *block;
}

TCommentBlock& TCommentProperties::CmdBlock() const
{
  return EnsureBlock(FCmdPosition);
}

// Moves the block instead of just changing the index, so a text set before the position still ends
// up in the right slot. A block already at Value is destroyed, and the old slot is left empty.
void TCommentProperties::SetCmdPosition(TCommentPosition Value)
{
  if (Value == FCmdPosition) return;
  FText[Value] = std::move(FText[FCmdPosition]);
  FCmdPosition = Value;
}

TPageNumeration& TCommentProperties::Numeration() const
{
  QVX_ASSERT(FOwner, "A comment without a title has no numbering");
  return FOwner->Numeration();
}

// Needs a title, as the page number comes from Numeration(), which asserts one. The names known
// here are tried first and the title's GetMacro gets only what is left over, so a handler there
// cannot redefine "page".
String TCommentProperties::Caption(const TCommentBlock& Block, const TCommentContext& Context)
{
  TPageNumeration& numbering = Numeration();
  TTemplate pattern(Block.Text, u"[]:", 0);
  const String fileName = ExtractFileNameAny(Context.FileName);
  for (TMacro& macro : pattern) {
    const auto is = [&macro](std::initializer_list<StringView> names) {
      return std::any_of(names.begin(), names.end(), [&macro](StringView name) { return macro.IsName(name); });
    };
    if (is({u"page", u"page counter", u"bates"})) {
      // TotalPages is the running number of the current page here, not a count: 7 with Len 4 gives
      // "0007".
      macro.Value = IntToStrZeroPad(numbering.TotalPages, numbering.Len);
    } else if (is({u"File Name"})) {
      macro.Value = macro.Get(StringView(fileName));
    } else if (is({u"File Path"})) {
      macro.Value = Context.FileName;
    } else if (is({u"File caption", u"name"})) {
      macro.Value = macro.Get(StringView(StripFileExt(fileName, false)));
    } else if (is({u"nn", u"File Index", u"n"})) {
      macro.Value = macro.Get(numbering.FileIndex + numbering.StartFileIndex);
      // "nn" asks for at least two digits: file index 0 with start 1 gives "01", while 10 stays as
      // it is.
      if (macro.Name == u"nn" && macro.Value.size() == 1) macro.Value.insert(0, 1, u'0');
    } else if (is({u"pages", u"total pages"})) {
      macro.Value = IntToStr(Context.PageCount);
    } else if (is({u"count", u"page count"})) {
      macro.Value = macro.Get(Context.PageCount);
    } else if (is({u"contents", u"content"})) {
      macro.Value = macro.Name;
    } else if (is({u"date", u"current date"})) {
      macro.Value = macro.Get(Now());
    } else if (FOwner) {
      FOwner->GetMacro(macro, Context);
    }
  }
  // Read after the loop, since the result is put together from the values set there.
  LastCaption = pattern.Value();
  return LastCaption;
}

void TCommentProperties::PaintTo(html::THtCanvas& Canvas, int DPI, bool IsHeader, const TCommentContext& Context,
                                 const TRect& Bounds)
{
  if (!IsComment()) return;
  const int marginX = static_cast<int>(std::lround(Margins.X * DPI));
  const int marginY = static_cast<int>(std::lround(Margins.Y * DPI));
  for (int position = cpLeft; position <= cpRight; ++position) {
    const TCommentBlock* block = FText[position].get();
    if (!block) continue;
    const TFontProperties& font = block->Font();
    const auto points = MulDiv64(font.Size(), DPI, kScreenPixelsPerInch);
    // The screen resolution cancels out, apart from rounding, and leaves Size * DPI / 72 pixels:
    // 12 points at 144 DPI give 24.
    const auto face = CreateCanvasFont(Canvas, font, static_cast<float>(points) * kScreenPixelsPerInch / 72);
    html::THtTextStyle style;
    style.Color = html::ColorToARGB(font.Color());
    const String caption = Caption(*block, Context);
    const int length = static_cast<int>(caption.size());
    const int width = static_cast<int>(std::lround(Canvas.MeasureString(caption, *face, style, 1, 1, length)));
    const int height = static_cast<int>(std::lround(face->Ascent + face->Descent));
    // y is the top edge of the text, so at the foot the height has to come off as well: Bottom
    // 1000, margin 48 and height 20 give 932. The side is the caller's IsHeader, not FIsHeader.
    const int y = IsHeader ? Bounds.Top + marginY : Bounds.Bottom - marginY - height;
    int x = Bounds.Left + marginX;
    // A centred text ignores the side margin: a width of 200 between 0 and 800 starts at 300.
    if (position == cpCenter) x = (Bounds.Left + Bounds.Right - width) / 2;
    else if (position == cpRight) x = Bounds.Right - marginX - width;
    const html::TRectF rect{static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + width),
                            static_cast<float>(y + height)};
    Canvas.DrawString(caption, rect, *face, style, 1, length);
  }
}

// ---------------------------------------------------------------- TCommentHelper

String TCommentHelper::MacroList() const
{
  // A bracketed part is a macro that Caption resolves, so a name changed here has to be changed
  // there too; the other entries are plain text.
  return u"[Page Counter]\r\n[Page Counter] of [Total Pages]\r\n[Current Date]\r\n[File Name] \r\n[File Path]\r\n"
         u"[File Caption]\r\nBack to [Contents]\r\nconfidential\r\nhighly confidential\r\n"
         u"for attorneys eyes only\r\ncommercially sensitive\r\nother________________";
}

// ---------------------------------------------------------------- TPageTitle

TPageTitle::TPageTitle(std::unique_ptr<TCommentHelper> Helper)
    : FHeader(this), FFooter(this), FHelper(Helper ? std::move(Helper) : std::make_unique<TCommentHelper>())
{
}

const TPropTable& TPageTitle::Table()
{
  using C = TPageTitle;
  static const TPropTableOf<C> table = [] {
    TPropTableOf<C> t(u"TPageTitle", nullptr);
    t.Add(u"Header", [](const C& c) { return static_cast<TCommentProperties*>(const_cast<TCommentHeaderProperties*>(&c.FHeader)); });
    t.Add(u"Footer", [](const C& c) { return static_cast<TCommentProperties*>(const_cast<TCommentFooterProperties*>(&c.FFooter)); });
    t.Add(u"Numeration", [](const C& c) { return const_cast<TPageNumeration*>(&c.FNumeration); });
    t.Field(u"BatesNumbering", &C::BatesNumbering);
    return t;
  }();
  return table;
}

// The kind is tested before std::get, which would throw for a property that holds something other
// than an object. An owner without a Title property, or with one of another class, gives null.
TPageTitle* TPageTitle::From(const TPersistent& Owner)
{
  const TPropInfo* info = FindPropInfo(Owner, u"Title");
  if (!info || info->Kind != tkClass) return nullptr;
  return dynamic_cast<TPageTitle*>(std::get<TPersistent*>(info->Get(Owner)));
}

// Goes through the header from left to right and then the footer. An empty slot is reported with a
// null block, so Proc must allow for that. Setting stop in the header also keeps the footer from
// being visited.
void TPageTitle::EnumComments(const TEnumCommentProcedure& Proc)
{
  bool stop = false;
  for (TCommentProperties* comment : {static_cast<TCommentProperties*>(&FHeader), static_cast<TCommentProperties*>(&FFooter)})
    for (int position = cpLeft; position <= cpRight && !stop; ++position)
      Proc(*comment, static_cast<TCommentPosition>(position), stop, comment->FText[position].get());
}

// Creates the missing blocks first, so that the loops below need no null test. A block that
// already has Kind wins over a free one; failing that, the first block without text is given Kind.
// Null means that every block has text and none is of that kind.
TCommentBlock* TPageTitle::FindByKind(TCommentBlockKind Kind)
{
  const std::array<TCommentProperties*, 2> comments{&FHeader, &FFooter};
  for (TCommentProperties* comment : comments)
    for (int position = cpLeft; position <= cpRight; ++position) comment->EnsureBlock(static_cast<TCommentPosition>(position));
  for (TCommentProperties* comment : comments)
    for (const auto& block : comment->FText)
      if (block->Kind == Kind) return block.get();
  for (TCommentProperties* comment : comments)
    for (const auto& block : comment->FText)
      if (block->Text.empty()) {
        block->Kind = Kind;
        return block.get();
      }
  return nullptr;
}

// Replaces Text instead of adding to it. Only a comment whose caption has been built before is
// reported, as LastCaption is filled by Caption.
void TPageTitle::Log(String& Text) const
{
  Text.clear();
  if (FHeader.IsComment() && !FHeader.LastCaption.empty()) Text += u"\r\n\tHeader: " + FHeader.LastCaption;
  if (FFooter.IsComment() && !FFooter.LastCaption.empty()) Text += u"\r\n\tFooter: " + FFooter.LastCaption;
}

// Moves the start behind the last number used, so after page 10 it is 11. This happens whatever
// the settings are; the result is true only when both continue settings are on.
bool TPageTitle::SaveAfterConvert()
{
  FNumeration.SetStart(FNumeration.TotalPages + 1);
  return FNumeration.ContinuePrevDoc() && FNumeration.ContinuePrevSession;
}

void TPageTitle::GetMacro(TMacro& Macro, const TCommentContext& Context)
{
  if (OnGetMacro) OnGetMacro(*this, Macro, Context.FileName, Context.CurrentPage, Context.PageCount);
}

// A null value installs a plain TCommentHelper, as the constructor does, so FHelper is not left
// null.
void TPageTitle::SetHelper(std::unique_ptr<TCommentHelper> Value)
{
  FHelper = Value ? std::move(Value) : std::make_unique<TCommentHelper>();
}

}  // namespace qvx
