// The table's geometry for a document width: column widths from content
// minimums, best widths and percentages, cell boxes, row heights with
// row-spanning cells. Every step is linear in the grid's places.
#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <mutex>
#include <unordered_map>

#include "Common/xUnicode.h"
#include "html/canvas/htCanvasClass.h"

#include "richtext/RVStyle.h"
#include "richtext/RVTable.h"
#include "richtext/RVTableCover.h"

namespace richtext {

namespace {

// ---------------------------------------------------------------- cell measure

// Words and lines of a cell's text styles: each word's advance (its trailing
// blank included) comes from the measure's text metrics, a line is 1.2 times
// the font size high.
class TWordCellMeasure : public IRVTableCellMeasure {
public:
  // The widest word sets the minimum. Its paragraph's indents count with it, because a word cannot
  // be broken and each line loses the indents from its room.
  int MinWidth(const TRVTableCellData& Cell, int PixelsPerInch) const final
  {
    std::int64_t widest = 0;
    Walk(Cell, PixelsPerInch, [&](int Indents, std::int64_t Word, int, bool) {
      widest = std::max(widest, Word + Indents);
    });
    return Clamp(widest);
  }
  // Wraps greedily: words pile up on the current line, and its height, that of its tallest word,
  // is added once the next line starts. The last line is added on return. A cell that yields no
  // word has height 0.
  int Height(const TRVTableCellData& Cell, int Width, int PixelsPerInch) const final
  {
    std::int64_t height = 0, lineWidth = 0, lineHeight = 0;
    bool any = false;
    Walk(Cell, PixelsPerInch, [&](int Indents, std::int64_t Word, int WordLineHeight, bool NewPara) {
      // Indents wider than the cell would leave no room or a negative one, so at least one pixel
      // is kept.
      const std::int64_t room = std::max<std::int64_t>(1, std::int64_t{Width} - Indents);
      // A word wider than the room does not wrap while the line is still empty, so it takes one
      // line and no blank line comes before it. With room 100, words of 60, 50 and 120 make three
      // lines. The first paragraph adds a line height of 0 here.
      if (NewPara || (lineWidth > 0 && lineWidth + Word > room)) {
        height += lineHeight;
        lineWidth = 0;
        lineHeight = 0;
      }
      any = true;
      lineWidth += Word;
      lineHeight = std::max<std::int64_t>(lineHeight, WordLineHeight);
    });
    return any ? Clamp(height + lineHeight) : 0;
  }

protected:
  // The advances of one walk over a cell.
  class TWordAdvances {
  public:
    virtual ~TWordAdvances() = default;
    // The word's advance in pixels in text style StyleNo, Em pixels high.
    virtual std::int64_t Width(StringView Word, int StyleNo, const TFontInfo& Font, int Em) = 0;
  };
  // Walk asks for one of these per cell and drops it at the end, so an implementation can hold a
  // lock or a looked-up font for exactly that long.
  virtual std::unique_ptr<TWordAdvances> Advances() const = 0;

private:
  // Sums are kept in 64 bits and cut to the int range here; negative results, possible with
  // negative indents, become 0.
  static int Clamp(std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, 0, INT_MAX)); }
  // Calls Visit(indents, word width with its trailing space, line height, starts a paragraph) per word.
  template <class TVisit>
  void Walk(const TRVTableCellData& Cell, int PixelsPerInch, TVisit Visit) const
  {
    const TRVStyle* style = Cell.GetRVStyle();
    if (!style) return;
    const std::unique_ptr<TWordAdvances> advances = Advances();
    bool newPara = true;
    for (int i = 0; i < Cell.ItemCount(); ++i) {
      const TCustomRVItemInfo* item = Cell.GetItem(i);
      // The paragraph start is noted before the item can be skipped below, so a paragraph opening
      // with an item that has no text style still starts a new line at its first word.
      if (!item->SameAsPrev()) newPara = true;
      if (item->StyleNo < 0 || item->StyleNo >= style->TextStyles().Count()) continue;
      const TFontInfo& font = style->TextStyles().Items(item->StyleNo);
      // SizeDouble 30 at 96 pixels per inch gives 30 * 96 / 144 = 20 pixels, and then a line
      // height of 20 * 12 / 10 = 24.
      const int em = RVMulDiv(font.SizeDouble, PixelsPerInch, 144);
      const int lineHeight = std::max(1, RVMulDiv(em, 12, 10));
      int indents = 0;
      if (item->ParaNo >= 0 && item->ParaNo < style->ParaStyles().Count()) {
        const TParaInfo& para = style->ParaStyles().Items(item->ParaNo);
        // A negative first-line indent is taken as 0 rather than widening the room. A positive one
        // is charged to every line of the paragraph, since the visitor gets one indent value per
        // word.
        indents = style->GetAsPixels(para.LeftIndent, PixelsPerInch, 0) +
                  style->GetAsPixels(para.RightIndent, PixelsPerInch, 0) +
                  std::max(0, style->GetAsPixels(para.FirstIndent, PixelsPerInch, 0));
      }
      const StringView text = item->ItemText;
      std::size_t from = 0;
      while (from < text.size()) {
        // The word ends after its first blank, so in "a  b" the second blank is a word of its own:
        // "a ", " ", "b". The position moves on by at least one character, which ends the loop.
        const std::size_t blank = text.find(u' ', from);
        const std::size_t to = blank == StringView::npos ? text.size() : blank + 1;
        Visit(indents, advances->Width(text.substr(from, to - from), item->StyleNo, font, em), lineHeight, newPara);
        newPara = false;
        from = to;
      }
    }
  }
};

// Half the font size a character: the measure where no canvas is set up
// (the model's own tests, tools without fonts).
class TDefaultCellMeasure final : public TWordCellMeasure {
  class THalfEm final : public TWordAdvances {
    std::int64_t Width(StringView Word, int, const TFontInfo&, int Em) override
    {
      // A word of 5 characters at 20 pixels is 5 * 10 = 50 wide. The lower bound of 1 keeps tiny
      // fonts from giving words no width.
      return static_cast<std::int64_t>(Word.size()) * std::max(1, Em / 2);
    }
  };
  std::unique_ptr<TWordAdvances> Advances() const override { return std::make_unique<THalfEm>(); }
};

// The advances a canvas of the class measures, as a document laid out on it
// would show the words. One canvas and one font a text look serve every walk,
// so a word is shaped once (the fonts keep their widths); walks on several
// threads take turns. The measure must be released while the class's fonts
// can still be freed (before the program's application goes).
class TCanvasCellMeasure final : public TWordCellMeasure {
public:
  // The class is held by reference, so it has to outlive the measure. The canvas itself is not
  // made until the first walk.
  explicit TCanvasCellMeasure(const html::THtCanvasClass& Class) : FClass(Class.MeasuringClass()) {}

private:
  // Distinct fonts kept at most; past it the kept ones are let go.
  static constexpr std::size_t kMaxFonts = 256;

  class TCanvasAdvances final : public TWordAdvances {
  public:
    // The lock is taken in the initializer list, before the body looks at the shared canvas, and
    // is held until the walk's advances are destroyed. Code running inside a walk must not start
    // another walk on the same measure, as the mutex is not recursive.
    explicit TCanvasAdvances(const TCanvasCellMeasure& Owner) : FOwner(Owner), FTurn(Owner.FLock)
    {
      if (!FOwner.FCanvas) FOwner.FCanvas = FOwner.FClass.CreateCanvas();
    }
    std::int64_t Width(StringView Word, int StyleNo, const TFontInfo& Font, int Em) override
    {
      // The words of one run share its style: the font is looked up when the style changes.
      if (!FFont || StyleNo != FStyleNo || Em != FEm) {
        // FontOf may empty the font map, which would leave FFont dangling, but this line replaces
        // FFont in the same step. Other walks cannot empty the map meanwhile because this one
        // holds the lock.
        FFont = &FOwner.FontOf(Font, Em);
        FStyleNo = StyleNo;
        FEm = Em;
      }
      const float w = FOwner.FCanvas->MeasureString(Word, *FFont, html::THtTextStyle::Default(), 1, 1,
                                                    static_cast<int>(Word.size()));
      // A width that is not finite or not positive counts as 0, and a huge one is cut first so
      // that rounding stays within 64 bits.
      return std::isfinite(w) && w > 0 ? std::llround(std::min(w, static_cast<float>(INT_MAX))) : 0;
    }

  private:
    const TCanvasCellMeasure& FOwner;
    std::lock_guard<std::mutex> FTurn;
    html::THtFont* FFont = nullptr;
    int FStyleNo = -1, FEm = 0;
  };

  std::unique_ptr<TWordAdvances> Advances() const override { return std::make_unique<TCanvasAdvances>(*this); }

  // The font of that look, Em pixels high; made on first use (under FLock).
  html::THtFont& FontOf(const TFontInfo& Font, int Em) const
  {
    html::THtFontStyles styles;
    if (Font.Style & fsBold) styles.Include(html::hfsBold);
    if (Font.Style & fsItalic) styles.Include(html::hfsItalic);
    // The key covers just what goes into CreateFont: name, size, bold and italic. The zero
    // character keeps a name ending in a digit apart from the size, as "A1" with 2 and "A" with 12
    // would otherwise give the same key.
    String key = Font.FontName;
    key += u'\0';
    key += qvx::IntToStr(Em);
    key += static_cast<char16_t>(u'0' + (Font.Style & (fsBold | fsItalic)));
    // The map is emptied before the new entry is made, and not when the font is already kept, so
    // the reference returned below stays valid until a later call clears the map.
    if (FFonts.size() >= kMaxFonts && !FFonts.contains(key)) FFonts.clear();
    std::unique_ptr<html::THtFont>& font = FFonts[key];
    if (!font) font = FCanvas->CreateFont(Font.FontName, static_cast<float>(Em), styles);
    return *font;
  }

  const html::THtCanvasClass& FClass;
  mutable std::mutex FLock;
  mutable std::unique_ptr<html::THtCanvas> FCanvas;
  // Declared after FCanvas, so the fonts are destroyed before the canvas that made them.
  mutable std::unordered_map<String, std::unique_ptr<html::THtFont>> FFonts;
};

// Guards the pointer below, not the measuring; a measure that keeps state has to do its own
// locking.
std::mutex gMeasureLock;
std::shared_ptr<const IRVTableCellMeasure> gMeasure;

// Returns a shared pointer by value, so a measure replaced meanwhile lives on until the caller has
// finished with it.
std::shared_ptr<const IRVTableCellMeasure> CellMeasure()
{
  std::lock_guard lock(gMeasureLock);
  if (!gMeasure) gMeasure = std::make_shared<TDefaultCellMeasure>();
  return gMeasure;
}

// At least 1, so that a document without a resolution does not turn all lengths into 0.
int PixelsPerInchOf(const TCustomRVData& Data) { return std::max(1, Data.GetPixelsPerInch()); }

// Unlike Clamp above, this keeps negative values, which the layout needs for deficits.
int Sat(std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX)); }

// The table's lengths in device pixels.
struct TPixels {
  // Converted once per layout, so that every step adds up the same rounded pixel values.
  int HPad, VPad, HSpace, VSpace, CellBorder, Border, BorderH, BorderV;
  TPixels(const TRVTableItemInfo& T, const TRVStyle& S, int Ppi, int MinLine)
  {
    auto px = [&](TRVStyleLength v) { return S.GetAsPixels(v, Ppi, MinLine); };
    HPad = px(T.CellHPadding), VPad = px(T.CellVPadding), HSpace = px(T.CellHSpacing), VSpace = px(T.CellVSpacing);
    CellBorder = px(T.CellBorderWidth), Border = px(T.BorderWidth), BorderH = px(T.BorderHSpacing);
    BorderV = px(T.BorderVSpacing);
  }
};

// ---------------------------------------------------------------- the layout

class TTableLayout {
public:
  // Dereferences the main document and its style, so callers check both first. The initializers
  // rely on the declaration order of the fields: P needs S and Ppi.
  TTableLayout(const TRVTableItemInfo& Table)
    : T(Table), S(*Table.Rows().MainRVData()->GetRVStyle()), Ppi(PixelsPerInchOf(*Table.Rows().MainRVData())),
      P(Table, S, Ppi, std::max(1, Table.FMinLineWidth)), NCols(Table.ColCount()), NRows(Table.RowCount())
  {
  }

  int Px(TRVStyleLength v) const { return S.GetAsPixels(v, Ppi, std::max(1, T.FMinLineWidth)); }
  bool IgnoreWidth() const { return T.Options & rvtoIgnoreContentWidth; }
  // The part of the table's width that belongs to no column: outer borders with their gaps,
  // spacing between columns, and cell borders. Cell padding is counted with the columns instead.
  // With Border 1, BorderH 2, HSpace 2, CellBorder 1 and 3 columns it is 6 + 4 + 6 = 16.
  std::int64_t Overhead() const
  {
    return 2 * (std::int64_t{P.Border} + P.BorderH) + std::int64_t{NCols - 1} * P.HSpace +
           2 * std::int64_t{NCols} * P.CellBorder;
  }
  // What lies between the padded boxes of two neighbouring columns; a cell spanning both gains
  // this width.
  int Joint() const { return P.HSpace + 2 * P.CellBorder; }
  int ColMinWidth(int c) const;
  int MinWidth(bool UseBestWidths) const;
  void Run(int DocWidth, TRVDocWidthChangeStates WidthState, TRVTableItemFormattingInfo& Fmt);

private:
  // The width a cell spanning First to Last gets, its own padding included. Widths 20 and 30 with
  // HPad 1 and a joint of 4 give 4 + 22 + 32 = 58. Compare it with a content width plus 2 * HPad,
  // not with the bare content width.
  std::int64_t Padded(const std::vector<int>& W, int First, int Last) const
  {
    std::int64_t sum = std::int64_t{Last - First} * Joint();
    for (int i = First; i <= Last; ++i) sum += std::int64_t{W[i]} + 2 * P.HPad;
    return sum;
  }
  // Evens the padded widths of the columns towards Target, in passes; the
  // pass limit (then spreading by padded width) keeps truncating levels from
  // looping when the missing width cannot be placed evenly.
  void EvenOut(std::vector<int>& W, const std::vector<int>& Cols, std::int64_t Missing, bool RoundLevels) const;
  void Spread(std::vector<int>& W, const std::vector<int>& Cols, const std::vector<std::int64_t>& Weights,
              std::int64_t Missing) const;
  void Widen(int First, int Last, std::int64_t Required, int HighestLevel);
  void Shrink();
  void Percentages();
  void MergedBest(bool Percent, int HighestLevel, int NewKind);
  void FixedLengths();
  void Lengths();
  void MergedMinimums();
  void Leftover();
  void PlaceCells(TRVTableItemFormattingInfo& Fmt);
  void RowHeights(TRVTableItemFormattingInfo& Fmt);

  const TRVTableItemInfo& T;
  const TRVStyle& S;
  int Ppi;
  TPixels P;
  int NCols, NRows;
  // Set when the columns decide the table's width. Free is then no budget, and Widen leaves it
  // alone.
  bool Fixed = false;
  // Inner is the table's width without Overhead, Content is Inner without cell padding, and Free
  // is the part of Content not yet given to columns. A negative Free is a deficit that Shrink has
  // to take back from the columns.
  std::int64_t Inner = 0, Content = 0, Free = 0, SumMin = 0;
  // W holds content widths without padding, and Mins the floors Shrink respects. Kind ranks what
  // set a column: 0 nothing yet, 1 a merged cell's length, 2 its own length, 3 a merged cell's
  // percentage, 4 its own percentage. Widen grows the lowest kind first.
  std::vector<int> W, Kind, Mins;
  bool MergedDone = false;
};

// Looks at cells of one column only; merged cells are fitted later, by MinWidth and
// MergedMinimums. Empty slots in a row are passed over.
int TTableLayout::ColMinWidth(int c) const
{
  if (IgnoreWidth()) return 0;
  int best = 0;
  for (int r = 0; r < NRows; ++r) {
    const TRVTableRow* row = T.Rows().Get(r);
    if (c < row->Count())
      if (const TRVTableCellData* cell = row->Get(c); cell && cell->ColSpan == 1) best = std::max(best, cell->GetMinWidth());
  }
  return best;
}

// Shares are taken from what remains of both the missing width and the weights, so rounding errors
// do not pile up and the last column takes the exact rest. Weights 1 and 3 with 8 missing give 2,
// then 6 * 3 / 3 = 6.
void TTableLayout::Spread(std::vector<int>& Widths, const std::vector<int>& Cols,
                          const std::vector<std::int64_t>& Weights, std::int64_t Missing) const
{
  std::int64_t total = 0;
  for (std::int64_t w : Weights) total += std::max<std::int64_t>(1, w);
  for (std::size_t i = 0; i < Cols.size() && total > 0; ++i) {
    const std::int64_t weight = std::max<std::int64_t>(1, Weights[i]);
    const std::int64_t share = RVMulDiv(weight, Sat(Missing), total);
    Widths[Cols[i]] = Sat(std::int64_t{Widths[Cols[i]]} + std::max<std::int64_t>(0, share));
    Missing -= share;
    total -= weight;
  }
}

void TTableLayout::EvenOut(std::vector<int>& Widths, const std::vector<int>& Cols, std::int64_t Missing,
                           bool RoundLevels) const
{
  auto padded = [&](int c) { return std::int64_t{Widths[c]} + 2 * P.HPad; };
  auto sum = [&] {
    std::int64_t s = 0;
    for (int c : Cols) s += padded(c);
    return s;
  };
  const std::int64_t need = sum() + Missing;
  // The level is the even share of t among n columns. 7 over 2 gives 4 when rounded and 3 when
  // truncated.
  auto level = [&](std::int64_t t, std::int64_t n) {
    return RoundLevels ? static_cast<std::int64_t>(std::nearbyint(static_cast<double>(t) / n)) : t / n;
  };
  std::vector<char> isKept(Widths.size(), 0);
  // Widths 10, 20 and 60 without padding and 30 missing need 120, a level of 40. The 60 is kept,
  // leaving 60 for two columns, so both become 30.
  for (int pass = 1; sum() < need; ++pass) {
    if (pass >= 32) {
      std::vector<std::int64_t> weights;
      for (int c : Cols) weights.push_back(padded(c));
      Spread(Widths, Cols, weights, need - sum());
      return;
    }
    std::int64_t target = need;
    std::vector<int> order = Cols;
    std::sort(order.begin(), order.end(), [&](int a, int b) { return Widths[a] > Widths[b]; });
    std::int64_t count = static_cast<std::int64_t>(Cols.size());
    std::fill(isKept.begin(), isKept.end(), 0);
    // The widest columns already at the level keep their widths.
    for (std::size_t k = 0; k < order.size() && count > 0 && target > 0 && padded(order[k]) >= level(target, count);
         ++k) {
      target -= padded(order[k]);
      --count;
      isKept[order[k]] = 1;
    }
    for (int c : Cols) {
      if (isKept[c] || count <= 0) continue;
      // Worked out again for each column from what is left, so the remainder of a truncated
      // division reaches the later columns.
      const std::int64_t lv = level(target, count);
      if (padded(c) < lv) Widths[c] = Sat(lv - 2 * P.HPad);
      target -= padded(c);
      --count;
    }
  }
}

int TTableLayout::MinWidth(bool UseBestWidths) const
{
  if (NRows == 0 || NCols == 0) return Sat(2 * (std::int64_t{P.Border} + P.BorderH));
  // Best widths of cells count only when the table has no width of its own; otherwise the table's
  // width is applied at the end.
  const bool best = UseBestWidths && T.BestWidth == 0;
  std::vector<int> mins(static_cast<std::size_t>(NCols));
  std::vector<int> colBest(static_cast<std::size_t>(NCols));
  for (int c = 0; c < NCols; ++c) {
    mins[c] = ColMinWidth(c);
    colBest[c] = Px(T.Rows().GetColBestWidth(c));
    if (best) mins[c] = std::max(mins[c], colBest[c]);
  }
  // Merged cells are fitted in reading order on top of the widths already raised, so a later cell
  // asks only for what earlier ones have not provided.
  for (int r = 0; r < NRows; ++r) {
    const TRVTableRow* row = T.Rows().Get(r);
    for (int c = 0; c < row->Count(); ++c) {
      const TRVTableCellData* cell = row->Get(c);
      if (!cell || cell->ColSpan <= 1) continue;
      // A span reaching past the last column is cut at the table's edge.
      const int last = static_cast<int>(std::min<std::int64_t>(NCols - 1, std::int64_t{c} + cell->ColSpan - 1));
      std::int64_t m = cell->GetMinWidth();
      if (best) m = std::max<std::int64_t>(m, Px(cell->BestWidth));
      const std::int64_t need = m + 2 * P.HPad;
      if (Padded(mins, c, last) >= need) continue;
      std::vector<int> cols, withBest, without;
      for (int i = c; i <= last; ++i) {
        cols.push_back(i);
        (colBest[i] > 0 ? withBest : without).push_back(i);
      }
      // With no column lengths to respect, or with them already part of the minimums, the missing
      // width goes evenly to the whole span.
      if (best || withBest.empty()) {
        EvenOut(mins, cols, need - Padded(mins, c, last), best);
        continue;
      }
      std::int64_t bestAlone = std::int64_t{last - c} * Joint();
      std::vector<std::int64_t> weights;
      for (int i : withBest) {
        bestAlone += std::int64_t{colBest[i]} + 2 * P.HPad;
        weights.push_back(colBest[i]);
      }
      // If the columns with a length can hold the cell by themselves, they take the missing width
      // in proportion to those lengths. Otherwise they are raised to their lengths and the other
      // columns take the rest.
      if (without.empty() || bestAlone >= need) {
        Spread(mins, withBest, weights, need - Padded(mins, c, last));
      } else {
        for (int i : withBest) mins[i] = std::max(mins[i], colBest[i]);
        if (Padded(mins, c, last) < need) EvenOut(mins, without, need - Padded(mins, c, last), false);
      }
    }
  }
  std::int64_t total = Overhead() + std::int64_t{NCols} * 2 * P.HPad;
  for (int m : mins) total += m;
  if (UseBestWidths && T.BestWidth > 0) total = std::max<std::int64_t>(total, Px(T.BestWidth));
  return Sat(total);
}

// Grows the columns of a span until a cell of content width Required fits. Only columns of the
// lowest kind present grow, and nothing happens if that kind is above HighestLevel.
void TTableLayout::Widen(int First, int Last, std::int64_t Required, int HighestLevel)
{
  int lowest = -1;
  for (int lv = 0; lv <= HighestLevel && lowest < 0; ++lv)
    for (int c = First; c <= Last; ++c)
      if (Kind[c] <= lv) lowest = lv;
  // Required comes without padding, while Padded includes it, so the cell's own padding is added
  // here.
  const std::int64_t need = Required + 2 * P.HPad;
  const std::int64_t have = Padded(W, First, Last);
  if (lowest < 0 || have >= need) return;
  const std::int64_t missing = need - have;
  std::int64_t sum = 0, zeros = 0;
  for (int c = First; c <= Last; ++c)
    if (Kind[c] <= lowest) {
      const std::int64_t w = std::int64_t{W[c]} + 2 * P.HPad;
      sum += std::max<std::int64_t>(1, w);
      // A column of padded width 0 is weighed as 1, so it really grows by one pixel more than its
      // share of the missing width. The count corrects Free below.
      zeros += w == 0;
    }
  std::int64_t toReach = missing + sum;
  for (int c = First; c <= Last; ++c) {
    if (Kind[c] > lowest) continue;
    const std::int64_t w = std::max<std::int64_t>(1, std::int64_t{W[c]} + 2 * P.HPad);
    // Scales the old widths up to the new total. Without padding and joints, 10 and 30 with 60
    // required give 10 * 60 / 40 = 15, then 30 * 45 / 30 = 45.
    const std::int64_t grown = RVMulDiv(w, Sat(toReach), sum);
    W[c] = std::max(W[c], Sat(grown - 2 * P.HPad));
    toReach -= grown;
    sum -= w;
  }
  if (!Fixed) Free -= missing + zeros;
}

// Takes a deficit back in proportion to width, stopping at the floors. Widths 60 and 40 with
// floors 50 and 10 and Free -20 lose 10 and 8 in the first pass, and the second column gives the
// last 2 in the next.
void TTableLayout::Shrink()
{
  // Each pass either clears the deficit or pins columns at their minimums;
  // the cap keeps rounding from stretching it.
  for (int pass = 0; Free < 0 && pass < NCols + 64; ++pass) {
    std::int64_t widths = 0;
    for (int c = 0; c < NCols; ++c)
      if (W[c] > Mins[c]) widths += W[c];
    // With no column above its floor the deficit stays; the floors win over the table's width.
    if (widths == 0) return;
    const std::int64_t start = Free, before = Free;
    for (int c = 0; c < NCols; ++c) {
      if (W[c] <= Mins[c]) continue;
      const int cut = std::max(0, RVMulDiv(W[c], Sat(-start), widths));
      const int now = std::max(Mins[c], W[c] - cut);
      Free += W[c] - now;
      W[c] = now;
    }
    if (Free == before) return;
  }
}

void TTableLayout::Percentages()
{
  // Sets up the budget for the steps that follow, so this has to run before them in a layout that
  // is not fixed.
  Free = Content - SumMin;
  std::vector<int> want(static_cast<std::size_t>(NCols));
  std::int64_t wanted = 0;
  for (int c = 0; c < NCols; ++c) {
    // The percentage is taken of Inner and covers the cell's padding, so the padding comes off to
    // get a content width. 100 pixels with HPad 2 leave 96.
    want[c] = std::max(0, T.Rows().GetColPercentWidth(c, Sat(Inner)) - 2 * P.HPad);
    if (W[c] < want[c]) {
      // The column's current width goes back into Free before the full wanted width is taken out
      // below. Free may end up negative, which Run settles with Shrink.
      Free += W[c];
      wanted += want[c];
    }
  }
  if (wanted == 0) return;
  for (int c = 0; c < NCols; ++c) {
    if (want[c] <= 0) continue;
    Kind[c] = 4;
    if (W[c] < want[c]) {
      W[c] = want[c];
      Free -= want[c];
    }
  }
}

void TTableLayout::MergedBest(bool Percent, int HighestLevel, int NewKind)
{
  TCoverMap cover(T);
  for (int c = 0; c < NCols; ++c) {
    std::map<int, std::int64_t> required;  // span length -> width
    for (int r = 0; r < NRows; ++r) {
      const TCover& at = cover.At(r, c);
      const TRVTableCellData* cell = at.Cell;
      // A merged cell is handled once, in its first row and at its last column. Cells across the
      // full table are left out, since they say nothing about how columns share the width.
      if (!cell || at.Row != r || std::int64_t{at.Col} + cell->ColSpan - 1 != c || cell->ColSpan >= NCols ||
          cell->ColSpan < 2)
        continue;
      std::int64_t req;
      if (Percent) {
        if (cell->BestWidth >= 0) continue;
        // Percentages are stored as negative numbers: -25 of an Inner of 400 is 100, less the
        // padding.
        req = std::int64_t{RVMulDiv(-std::int64_t{cell->BestWidth}, Sat(Inner), 100)} - 2 * P.HPad;
      } else {
        if (cell->BestWidth <= 0) continue;
        req = Px(cell->BestWidth);
      }
      std::int64_t& slot = required[cell->ColSpan];
      slot = std::max(slot, req);
    }
    if (required.empty()) continue;
    // The map is ordered by span length, so short spans are widened first and longer ones count
    // that growth before asking for more.
    for (const auto& [length, width] : required)
      if (width > 0) Widen(c - length + 1, c, width, HighestLevel);
    // The marking goes over the longest span ending here, and leaves columns that already have a
    // kind.
    const int longest = required.rbegin()->first;
    for (int i = c - longest + 1; i <= c; ++i)
      if (Kind[i] == 0) Kind[i] = NewKind;
  }
}

// The version of Lengths for a layout without a budget: columns simply take their lengths, or keep
// their minimum if that is larger.
void TTableLayout::FixedLengths()
{
  for (int c = 0; c < NCols; ++c) {
    if (Kind[c] != 0) continue;
    const int b = Px(T.Rows().GetColBestWidth(c));
    if (b > 0) {
      Kind[c] = 2;
      W[c] = std::max(W[c], b);
    }
  }
}

void TTableLayout::Lengths()
{
  if (Free <= 0) return;
  std::vector<int> want(static_cast<std::size_t>(NCols));
  std::int64_t wanted = 0;
  for (int c = 0; c < NCols; ++c) {
    if (Kind[c] != 0) continue;
    const int b = Px(T.Rows().GetColBestWidth(c));
    if (b <= 0) continue;
    Kind[c] = 2;
    if (W[c] < b) {
      Free += W[c];
      want[c] = b;
      wanted += b;
    }
  }
  // When Free cannot cover the wanted lengths, they are scaled down together. Widths 10 and 10
  // with lengths 60 and 40 and Free 30 make 50 available for 100 wanted, so the columns get 30 and
  // 20.
  std::int64_t a = std::min(Free, wanted);
  for (int c = 0; c < NCols && wanted > 0; ++c) {
    if (want[c] == 0) continue;
    const std::int64_t give = std::min<std::int64_t>(RVMulDiv(want[c], Sat(a), wanted), Free);
    // A column does not fall below its present width even if its share is smaller, so Free can go
    // negative here; Run calls Shrink right after.
    const int now = std::max<std::int64_t>(W[c], give) > INT_MAX ? INT_MAX : Sat(std::max<std::int64_t>(W[c], give));
    Free -= now;
    wanted -= want[c];
    a -= now;
    W[c] = now;
  }
}

void TTableLayout::MergedMinimums()
{
  if (IgnoreWidth() || MergedDone) return;
  MergedDone = true;
  for (int r = 0; r < NRows; ++r) {
    const TRVTableRow* row = T.Rows().Get(r);
    for (int c = 0; c < row->Count(); ++c) {
      const TRVTableCellData* cell = row->Get(c);
      if (!cell || cell->ColSpan <= 1) continue;
      const int last = static_cast<int>(std::min<std::int64_t>(NCols - 1, std::int64_t{c} + cell->ColSpan - 1));
      // Level 5 is above the kinds in use, so even columns with a percentage of their own may grow
      // to hold the content.
      Widen(c, last, cell->GetMinWidth(), 5);
      for (int i = c; i <= last; ++i) {
        SumMin += W[i] - Mins[i];
        // The widths just reached become floors, so the Shrink calls that follow cannot squeeze
        // the merged cell's content again.
        Mins[i] = std::max(Mins[i], W[i]);
      }
    }
  }
}

void TTableLayout::Leftover()
{
  std::vector<std::int64_t> weights(static_cast<std::size_t>(NCols));
  int freeCols = 0;
  bool lengthKind = false;
  for (int c = 0; c < NCols; ++c) {
    freeCols += Kind[c] == 0;
    lengthKind = lengthKind || Kind[c] == 1 || Kind[c] == 2;
  }
  // Columns without a claim take the leftover in equal parts, before the others get a chance. 10
  // pixels over 3 columns give 3, 3 and 4.
  if (freeCols > 0) {
    for (int c = 0; c < NCols && Free > 0; ++c)
      if (Kind[c] == 0) {
        const std::int64_t share = Free / freeCols--;
        W[c] = Sat(std::int64_t{W[c]} + share);
        Free -= share;
      }
    return;
  }
  // Here the columns were set by percentages alone, so the leftover follows those percentages.
  if (!lengthKind) {
    for (int c = 0; c < NCols; ++c)
      if (T.Rows().ColEndsPercentCell(c))
        weights[c] = std::max(1, T.Rows().GetColPercentWidth(c, Sat(Inner)) - 2 * P.HPad);
  } else {
    bool any = false;
    // Among columns with lengths, those with neither a length nor a percentage cell ending in them
    // are preferred. If there are none, the leftover goes by length, and columns ending a
    // percentage cell get nothing.
    for (int c = 0; c < NCols; ++c)
      if (!T.Rows().ColEndsPercentCell(c) && T.Rows().GetColBestWidth(c) == 0) weights[c] = 1, any = true;
    if (!any)
      for (int c = 0; c < NCols; ++c)
        if (!T.Rows().ColEndsPercentCell(c)) weights[c] = T.Rows().GetColBestWidth(c);
  }
  std::int64_t total = 0;
  for (std::int64_t w : weights) total += std::max<std::int64_t>(0, w);
  // If the weights are all 0, Free stays undistributed and the columns do not fill the table.
  for (int c = 0; c < NCols && total > 0 && Free > 0; ++c) {
    if (weights[c] <= 0) continue;
    const std::int64_t share = std::min<std::int64_t>(RVMulDiv(weights[c], Sat(Free), total), Free);
    W[c] = Sat(std::int64_t{W[c]} + share);
    Free -= share;
    total -= weights[c];
  }
}

void TTableLayout::PlaceCells(TRVTableItemFormattingInfo& Fmt)
{
  // Holds the padding, borders and spacing of the columns, one equal part per column. With HPad 1,
  // CellBorder 1 and HSpace 2 a part is 6, so a column of width 20 starting at 4 puts the next
  // start at 30.
  std::int64_t e = std::int64_t{NCols} * (P.HSpace + 2 * (std::int64_t{P.HPad} + P.CellBorder));
  const std::int64_t eAll = e;
  // Column starts lie inside the cell's border and outside its padding, as do the cell boxes
  // below.
  std::int64_t x = std::int64_t{P.Border} + P.BorderH + P.CellBorder;
  for (int c = 0; c < NCols; ++c) {
    Fmt.ColWidths.push_back(W[c]);
    Fmt.ColStarts.push_back(Sat(x));
    const std::int64_t share = e / (NCols - c);
    x += W[c] + share;
    e -= share;
  }
  const TRVStyle& style = S;
  (void)style;
  for (int r = 0; r < NRows; ++r) {
    TRVTableRow* row = T.Rows().Get(r);
    for (int c = 0; c < row->Count() && c < NCols; ++c) {
      TRVTableCellData* cell = row->Get(c);
      if (!cell) continue;
      const int last = static_cast<int>(std::min<std::int64_t>(NCols - 1, std::int64_t{c} + cell->ColSpan - 1));
      // A cell over columns of 20 and 30 with parts of 6 and HPad 1 is 2 + 6 + 50 = 58 wide, the
      // same as Padded gives for the span.
      std::int64_t width = 2 * std::int64_t{P.HPad} + RVMulDiv(eAll, cell->ColSpan - 1, NCols);
      for (int i = c; i <= last; ++i) width += W[i];
      cell->Left = Fmt.ColStarts[c];
      cell->Width = Sat(width);
    }
  }
}

// Needs the cell widths from PlaceCells, because GetCellHeight wraps the text at the cell's Width.
// Rows first get the height of their single-row cells, then grow for merged ones, and the
// positions follow last.
void TTableLayout::RowHeights(TRVTableItemFormattingInfo& Fmt)
{
  std::int64_t height = 2 * (std::int64_t{NRows} * P.VPad + P.Border + P.BorderV) + std::int64_t{NRows - 1} * P.VSpace +
                        2 * std::int64_t{NRows} * P.CellBorder;
  for (int r = 0; r < NRows; ++r) {
    const TRVTableRow* row = T.Rows().Get(r);
    int h = 0;
    for (int c = 0; c < row->Count(); ++c)
      if (const TRVTableCellData* cell = row->Get(c); cell && cell->RowSpan == 1) h = std::max(h, cell->GetCellHeight());
    // A row whose single-row cells have no height, or that has no such cells, gets 10 pixels so
    // that it does not vanish.
    if (h == 0) h = 10;
    Fmt.RowHeights.push_back(h);
    height += h;
  }
  const int joint = P.VSpace + 2 * P.CellBorder;
  for (int r = 0; r < NRows; ++r) {
    const TRVTableRow* row = T.Rows().Get(r);
    for (int c = 0; c < row->Count(); ++c) {
      const TRVTableCellData* cell = row->Get(c);
      if (!cell || cell->RowSpan <= 1) continue;
      const int last = static_cast<int>(std::min<std::int64_t>(NRows - 1, std::int64_t{r} + cell->RowSpan - 1));
      const std::int64_t need = std::int64_t{cell->GetCellHeight()} + 2 * P.VPad;
      std::int64_t offer = std::int64_t{last - r} * joint, sum = 0;
      for (int i = r; i <= last; ++i) {
        offer += std::int64_t{Fmt.RowHeights[i]} + 2 * P.VPad;
      }
      if (offer >= need) continue;
      std::int64_t diff = need - offer;
      // The table grows by the full shortage at once; the loop below then uses diff up while
      // handing it to the rows.
      height += diff;
      std::vector<int> rows;
      // Rows that RowEndsCellsAt reports are spared at first; if that excludes the whole span, its
      // rows share the growth together.
      for (int i = r; i <= last; ++i)
        if (!T.Rows().RowEndsCellsAt(i, r, cell->RowSpan)) rows.push_back(i);
      if (rows.empty())
        for (int i = r; i <= last; ++i) rows.push_back(i);
      for (int i : rows) sum += Fmt.RowHeights[i];
      for (int i : rows) {
        // Rows of 10 and 30 with 20 missing grow by 10 * 20 / 40 = 5 and then by 30 * 15 / 30 =
        // 15.
        const std::int64_t share = sum > 0 ? RVMulDiv(Fmt.RowHeights[i], Sat(diff), sum) : diff;
        Fmt.RowHeights[i] = Sat(Fmt.RowHeights[i] + share);
        diff -= share;
        // The row's height already includes the share, so the share is taken off to remove the old
        // height from the sum.
        sum -= Fmt.RowHeights[i] - share;
      }
    }
  }
  Fmt.FHeight = Sat(height);
  // The same scheme as for the columns in PlaceCells, with the vertical lengths.
  std::int64_t f = std::int64_t{NRows} * (P.VSpace + 2 * (std::int64_t{P.VPad} + P.CellBorder));
  const std::int64_t fAll = f;
  std::int64_t y = std::int64_t{P.Border} + P.BorderV + P.CellBorder;
  for (int r = 0; r < NRows; ++r) {
    Fmt.RowStarts.push_back(Sat(y));
    const std::int64_t share = f / (NRows - r);
    y += Fmt.RowHeights[r] + share;
    f -= share;
  }
  for (int r = 0; r < NRows; ++r) {
    TRVTableRow* row = T.Rows().Get(r);
    for (int c = 0; c < row->Count(); ++c) {
      TRVTableCellData* cell = row->Get(c);
      if (!cell) continue;
      const int last = static_cast<int>(std::min<std::int64_t>(NRows - 1, std::int64_t{r} + cell->RowSpan - 1));
      std::int64_t h = 2 * std::int64_t{P.VPad} + RVMulDiv(fAll, cell->RowSpan - 1, NRows);
      for (int i = r; i <= last; ++i) h += Fmt.RowHeights[i];
      cell->Top = Fmt.RowStarts[r];
      cell->Height = Sat(h);
    }
  }
}

// Claims are met in order of rank: percentages, then lengths, then content of merged cells, then
// lengths of merged cells, and what is left last. Shrink runs between the steps so that the next
// one sees a settled budget.
void TTableLayout::Run(int DocWidth, TRVDocWidthChangeStates WidthState, TRVTableItemFormattingInfo& Fmt)
{
  // Returning here keeps the divisions by NRows and NCols further down from meeting a zero; the
  // size is at least 1 by 1.
  if (NRows == 0 || NCols == 0) {
    Fmt.QuickClear();
    Fmt.FWidth = std::max(1, Sat(2 * (std::int64_t{P.Border} + P.BorderH)));
    Fmt.FHeight = std::max(1, Sat(2 * (std::int64_t{P.BorderV} + P.Border)));
    return;
  }
  std::int64_t target;
  // A positive BestWidth is a length, a negative one a percentage of the document's width: -50 in
  // a document 600 wide gives 300. With 0 the table follows its columns or fills the document.
  if (T.BestWidth > 0) target = Px(T.BestWidth);
  else if (T.BestWidth < 0) target = RVMulDiv(-std::int64_t{T.BestWidth}, DocWidth, 100);
  else if (T.HasFixedColumnWidths()) target = 0, Fixed = true;
  else target = std::max<std::int64_t>(MinWidth(true), DocWidth);
  // An unchanged width keeps the previous boxes. A fixed layout has target 0 here, so it is worked
  // out anew on every call.
  if (target != 0 && target == Fmt.FWidth && !(WidthState & rvdwcsNoCaching)) return;
  Fmt.FWidth = Sat(target);
  // Run a second time if the content forces a wider table, since both budgets depend on FWidth.
  auto widths = [&] {
    Inner = Fixed ? 0 : Fmt.FWidth - Overhead();
    Content = Fixed ? 0 : Inner - std::int64_t{NCols} * 2 * P.HPad;
    Free = 0;
  };
  widths();
  Fmt.QuickClear();
  W.assign(static_cast<std::size_t>(NCols), 0);
  SumMin = 0;
  for (int c = 0; c < NCols; ++c) {
    W[c] = ColMinWidth(c);
    SumMin += W[c];
  }
  if (!Fixed) {
    const int h = MinWidth(false);
    if (h >= Fmt.FWidth) {
      Fmt.FWidth = h;
      widths();
    }
  }
  Kind.assign(static_cast<std::size_t>(NCols), 0);
  // Taken before any widening, so Shrink can undo what the claims add but not the content
  // minimums.
  Mins = W;
  if (!Fixed) {
    Percentages();
    MergedBest(true, 4, 3);
    Shrink();
  }
  if (Fixed) FixedLengths();
  else Lengths();
  Shrink();
  MergedMinimums();
  // Lengths of merged cells are the weakest claim: they need width to spare, and Widen is held to
  // level 2 so that percentage columns do not grow for them.
  if (Fixed || Free > 0) MergedBest(false, 2, 1);
  Shrink();
  MergedMinimums();  // done once: the second call keeps what the first placed
  Shrink();
  if (Fixed) {
    std::int64_t w = Overhead() + std::int64_t{NCols} * 2 * P.HPad;
    for (int v : W) w += v;
    Fmt.FWidth = Sat(w);
  } else if (Free > 0) {
    Leftover();
  }
  PlaceCells(Fmt);
  RowHeights(Fmt);
}

}  // namespace

// The result refers to Class without owning it, so Class has to stay alive as long as the measure
// is held anywhere.
std::shared_ptr<const IRVTableCellMeasure> CanvasCellMeasure(const html::THtCanvasClass& Class)
{
  return std::make_shared<TCanvasCellMeasure>(Class);
}

// Passing null brings back the default measure on the next use. The measure is fetched anew for
// each cell, so a change during a layout affects the cells still to come; call this between
// layouts and lay tables out again afterwards.
void SetTableCellMeasure(std::shared_ptr<const IRVTableCellMeasure> Measure)
{
  std::lock_guard lock(gMeasureLock);
  gMeasure = std::move(Measure);
}

int TRVTableCellData::GetMinWidth() const
{
  const TRVTableItemInfo* table = GetTable();
  if (table && (table->Options & rvtoIgnoreContentWidth)) return 0;
  return CellMeasure()->MinWidth(*this, PixelsPerInchOf(*this));
}

// Valid once the layout has set Width. The larger of content and BestHeight wins, so a set height
// is a minimum and does not cut the text. When content is ignored, BestHeight alone counts.
int TRVTableCellData::GetCellHeight() const
{
  const TRVTableItemInfo* table = GetTable();
  const bool ignore = IgnoreContentHeight || (table && (table->Options & rvtoIgnoreContentHeight));
  const int content = ignore ? 0 : CellMeasure()->Height(*this, Width, PixelsPerInchOf(*this));
  const TRVStyle* style = GetRVStyle();
  const int best = style ? style->GetAsPixels(BestHeight, PixelsPerInchOf(*this), table ? table->FMinLineWidth : 1) : 0;
  return std::max(content, best);
}

// True when each column has a cell starting in it and a cell with a length ending in it, and no
// cell has a percentage. Two columns under a single merged cell fail, as no cell starts in the
// second.
bool TRVTableItemInfo::HasFixedColumnWidths() const
{
  const int rows = RowCount(), cols = ColCount();
  if (rows == 0 || cols == 0) return false;
  std::vector<char> started(static_cast<std::size_t>(cols), 0), closed(static_cast<std::size_t>(cols), 0);
  TCoverMap cover(*this);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      const TCover& at = cover.At(r, c);
      if (!at.Cell) continue;
      if (at.Row == r && at.Col == c) started[c] = 1;
      if (at.Cell->BestWidth < 0) return false;
      if (at.Row == r && std::int64_t{at.Col} + at.Cell->ColSpan - 1 == c && at.Cell->BestWidth > 0) closed[c] = 1;
    }
  for (int c = 0; c < cols; ++c)
    if (!started[c] || !closed[c]) return false;
  return true;
}

int TRVTableItemInfo::GetTableMinWidth(bool UseBestWidths) const
{
  if (!Rows().MainRVData() || !Rows().MainRVData()->GetRVStyle()) return 0;
  return TTableLayout(*this).MinWidth(UseBestWidths);
}

void TRVTableItemInfo::OnDocWidthChange(int DocWidth, TCustomRVData* RVData, TRVDocWidthChangeStates WidthState)
{
  (void)RVData;
  // A changed table must not be taken for an unchanged one: FWidth 0 defeats the width comparison
  // in Run, and dropping the flag lets the call get past the return below.
  if (State & rvtsModified) {
    State &= ~TRVTableStates{rvtsModified};
    FFmt.FWidth = 0;
    WidthState &= ~TRVDocWidthChangeStates{rvdwcsThisLevelOnly};
  }
  if (WidthState & rvdwcsThisLevelOnly) return;
  if (!Rows().MainRVData() || !Rows().MainRVData()->GetRVStyle()) return;
  // Has to be set before the layout object is built, whose constructor already converts the
  // table's lengths with it.
  FMinLineWidth = std::max(1, MinLineWidth);
  TTableLayout(*this).Run(DocWidth, WidthState, FFmt);
}

}  // namespace richtext
