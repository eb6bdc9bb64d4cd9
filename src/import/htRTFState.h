#pragma once
// The RTF importer's group state, its output paragraphs, the border record
// with its CSS, and the list table lookups.
#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "Common/xTypes.h"
#include "html/css/htCSSStyleSet.h"
#include "import/htRTFTokenizer.h"

namespace html {

using qvx::String;

class TRTFDestination;

enum TRTFBorderSide : std::uint8_t { rbsTop = 0, rbsRight = 1, rbsBottom = 2, rbsLeft = 3 };

struct TRTFBorder {
  std::array<std::int32_t, 4> Widths{};   // px, by TRTFBorderSide
  std::array<std::uint32_t, 4> Colors{};  // ARGB; 0: not set
  std::array<String, 4> Styles;
};

// The formatting state of a group, saved at "{" and restored at "}".
class TRTFState {
public:
  TRTFDestination* Destination = nullptr;  // not owned
  TCSSStyleSet ParaStyle;
  TCSSStyleSet CharStyle;
  std::int32_t CodePage = 0;
  std::uint8_t BorderSide = 0;
  bool InTable = false;   // \intbl
  bool CellEnd = false;   // \cell
  bool RowEnd = false;    // \row, \nestrow
  std::int32_t TableDepth = 0;    // \itap; \intbl makes it at least 1
  std::int32_t ListOverride = 0;  // \ls
  std::int32_t ListLevel = 0;     // \ilvl
  String ListText;
  std::int32_t SkipCount = 1;     // \uc
  TRTFBorder Border;              // of the paragraph, or of the next cell in a row definition
  const TRTFFont* Font = nullptr; // the tokenizer's font, owned by the font table
  bool Deleted = false;           // \deleted: kept, not shown

  // Everything but the list text, which belongs to the paragraph the state
  // was made for.
  void Assign(const TRTFState& Other);
};

// A cell of a row definition (\cellx and the words before it).
struct TRTFCellProp {
  std::int32_t Right = 0;         // right edge, px
  std::int32_t Width = 0;         // preferred width (\clwWidth), in Unit
  std::int32_t Unit = 0;          // \clftsWidth: 2 fiftieths of a percent, 3 twips
  bool Merged = false;            // \clvmrg: continues the cell above
  TCSSStyleSet Style;
  TRTFBorder Border;
};

struct TRTFListOverride;

// One output paragraph.
class TRTFPara {
public:
  std::unique_ptr<TRTFState> State;  // none until the paragraph is closed
  String Text;                       // HTML, or plain text in text-only mode
  bool Raw = false;                  // Text is HTML to copy unchanged
  // Number-format codes of the list the paragraph starts, -1 when none.
  std::int32_t ListStart = -1;
  std::int32_t BulletMarker = -1;
  bool Row = false;       // stands for a table row definition, holds Cells
  bool LastRow = false;   // a row definition with \lastrow: its table ends with the row
  bool Reset = false;     // a \pard came while it was open
  bool KeepOpen = false;  // its li stays open around a deeper list
  std::int32_t CloseCount = 0;  // lists that end after it
  const TRTFListOverride* List = nullptr;  // once the lists are resolved
  std::vector<TRTFCellProp> Cells;
  String RowAlign;        // "left", "center" or "right"
  // \listtext before the paragraph: the marker as the writer drew it, shown
  // only when the paragraph's list is not found.
  String MarkerText;
};
using TRTFParaList = std::vector<std::unique_ptr<TRTFPara>>;

// The item at Index; null outside the list.
TRTFPara* ParaAt(const TRTFParaList& List, std::ptrdiff_t Index);
// The nesting depth of the table a paragraph is in: 0 outside tables.
std::int32_t TableDepthOf(const TRTFPara& Para);
// The CSS list-style-type of the larger of the paragraph's two number-format codes.
String ListStyleType(const TRTFPara& Para);

// "border-top" and the other sides with a width above 0: "solid", the colour
// (unset: black) and the width in px; nothing when every width is 0.
void BorderCSS(const TRTFBorder& Border, TCSSStyleSet& Style);
void CopyBorder(TRTFBorder& Dest, const TRTFBorder& Source);
void ClearBorderWidths(TRTFBorder& Border);

struct TRTFListLevel {
  std::int32_t StartAt = 1;
  std::int32_t NumberFormat = 0;
  std::int32_t Justify = 0;
  std::int32_t Follow = 0;
  std::int32_t Picture = -1;
};

struct TRTFList {
  std::int32_t Id = 0;  // \listid
  std::int32_t TemplateId = 0;
  bool Simple = false;
  std::int32_t StyleId = 0;
  std::vector<TRTFListLevel> Levels;
};

struct TRTFListOverride {
  std::int32_t Id = 0;                // \ls
  const TRTFList* List = nullptr;     // none when its \listid is not in the list table
};

// Keyed by \listid and by \ls number.
using TRTFListTable = std::unordered_map<std::int32_t, std::unique_ptr<TRTFList>>;
using TRTFListOverrideTable = std::unordered_map<std::int32_t, std::unique_ptr<TRTFListOverride>>;

// The level at Index; the last level beyond them, the first below 0; null for
// a list without levels.
const TRTFListLevel* ListLevel(const TRTFList& List, std::int32_t Index);
const TRTFListOverride* FindListOverride(const TRTFListOverrideTable& Table, std::int32_t Id);
const TRTFList* FindList(const TRTFListTable& Table, std::int32_t Id);

}  // namespace html
