#pragma once
// The RTF importer's processor: it owns the tokenizer, the group stack, the
// current state, the destinations, the font, colour, style and list tables
// and the pending text. Reading (htRTFReader.cpp) runs the control words of
// one process-wide table over the tokens; writing (htRTFWriter.cpp) turns the
// collected paragraphs into HTML or text; htRTFGroups.cpp saves and restores
// group states; htRTFPictures.cpp reads pictures and shapes.
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "html/base/htFastString.h"
#include "html/css/htCSSStyleSet.h"
#include "import/base/htOfficeDocument.h"
#include "import/base/htRTFShared.h"
#include "import/htRTFDestination.h"
#include "import/htRTFState.h"
#include "import/htRTFTokenizer.h"

namespace html {

// Saved group states; a group keeps its destination word with them.
class TRTFStack {
public:
  struct TFrame {
    TRTFState State;
    String Name;  // the first word of the group around
  };
  void Push(TRTFState State, String Name) { FFrames.push_back({std::move(State), std::move(Name)}); }
  // The top, removed; the stack must not be empty.
  TFrame Pop();
  std::size_t Count() const { return FFrames.size(); }

private:
  std::vector<TFrame> FFrames;
};

// A picture as its group describes it; sizes in twips.
struct TRTFPicture {
  RawByteString Bytes;
  int PendingNibble = -1;  // the first hex digit of a byte cut between two texts
  String Ext;              // ".png", ".jpg", ".emf", ".wmf", ".bmp"; empty: not given
  std::int64_t GoalWidth = 0, GoalHeight = 0, Width = 0, Height = 0, ScaleX = 0, ScaleY = 0;
  std::int64_t Left = -1, Top = -1, Right = -1, Bottom = -1;
  std::int32_t MapMode = 1;
  bool Behind = false;
};

// What the document asks of the processor besides the output paragraphs.
struct TRTFPageSetup {
  std::int32_t MarginTop = 48, MarginRight = 48, MarginBottom = 48, MarginLeft = 48;  // px
};

class TRTFProcessor {
public:
  static constexpr std::int32_t kMaxListLevel = 8;

  explicit TRTFProcessor(THtOfficeDocument& ADocument, RawByteString Bytes = {});
  TRTFProcessor(const TRTFProcessor&) = delete;
  TRTFProcessor& operator=(const TRTFProcessor&) = delete;

  THtOfficeDocument& Document;  // text-only switch; title, author, keywords; images
  TRTFTokenizer Tokens;
  TRTFMainDestination Main{*this};
  TRTFInfoDestination Info{*this};
  TRTFShapeDestination Shape{*this};
  TRTFNoneDestination NoneDest{*this};
  TRTFListDestination ListDest{*this};
  TRTFHTMLDestination HTMLDest{*this};
  TRTFMarkerDestination MarkerDest{*this};
  TRTFNoteDestination Notes{*this};
  std::unique_ptr<TRTFMainDestination> FirstHeader, FirstFooter;
  std::vector<std::unique_ptr<TRTFMainDestination>> HeaderFooters;  // header0, footer1 ... in order made
  std::vector<std::unique_ptr<TRTFPlainDestination>> FieldInstructions;

  TRTFState State;                         // of the group being read
  TRTFDestination* Destination = &Main;    // receives text now
  String Pending;                          // plain text not yet in a paragraph
  TRTFPara* Para = nullptr;                // the open paragraph, owned by a destination
  TRTFDestination* ParaOwner = nullptr;    // the destination that opened it
  String GroupName;                        // the first word of the group being closed
  String EnclosingGroupName;               // and of the group around it
  bool HyperlinkOpen = false;
  bool SkipFieldResult = false;
  TCSSStyleSet ShapeStyle;                 // position and size of the shape being read

  std::int32_t DocCodePage = 0;            // \ansicpg
  std::int32_t DefaultFont = -1;           // \deff; -1: none
  std::map<std::int32_t, std::unique_ptr<TRTFFont>> Fonts;  // by number
  std::vector<std::uint32_t> Colors;       // 0xRRGGBB
  std::unordered_map<String, std::unique_ptr<TRTFState>> Styles;  // "s1", "cs2", "ts3"
  TRTFListTable Lists;
  TRTFListOverrideTable ListOverrides;
  // The row paragraph of the row being defined at each table depth (index
  // depth - 1), none outside rows; at most kMaxRTFTableNesting.
  std::vector<TRTFPara*> RowParas;
  bool RowDefinition = false;
  std::size_t CellCount = 0;
  bool PardSeen = false;
  std::int32_t BulletMarker = -1;
  String SavedFontSize, SavedVerticalAlign;
  String Background;                       // "#rrggbb" of \background
  TRTFPageSetup Page;
  std::vector<RawByteString> Pictures;     // kept for GetImage when not embedded
  String MarkerText;                       // \listtext read, for the next paragraph
  std::int32_t NoteCount = 0;              // notes begun

  bool TextOnly() const { return Document.TextOnly; }

  // ---- reading (htRTFReader.cpp, htRTFGroups.cpp, htRTFPictures.cpp)
  // Reads the whole data into the destinations and closes the last paragraph.
  void Parse();

  // ---- the output paragraphs (htRTFProcessor.cpp)
  // The pending run into the current paragraph: a span with the character
  // style, or the plain text in text-only mode.
  void Flush();
  // The open paragraph; a new one is given to the current destination. One
  // that another destination opened is closed first.
  TRTFPara& CurrentPara();
  // Closes the open one and adds a new paragraph to the destination.
  TRTFPara& OpenPara();
  // Flushes; the open paragraph keeps a copy of the state and is closed.
  void ClosePara();
  // Closes the open paragraph without flushing.
  void FinishPara();
  // A note's group begins: the body's open paragraph waits while the note's
  // paragraphs are read. EndNote closes the note's last paragraph and goes
  // back to the body's; AtNoteEnd is true when the group ending is the note's.
  void BeginNote();
  void EndNote();
  bool AtNoteEnd() const;
  bool InNote() const { return FNoteOuter.has_value(); }
  // Rows defined in the destination's paragraphs end (before it drops them).
  void EndRowsIn(const TRTFDestination& Dest);
  // Encapsulated HTML writes into the body's paragraphs: the two are one.
  const TRTFDestination* ParaFamily(const TRTFDestination* Dest) const
  {
    return Dest == &HTMLDest ? &Main : Dest;
  }
  // Raw paragraphs as they are, the others as "MsoNormal" paragraphs, lists
  // and tables; in text-only mode each paragraph's text and CR LF.
  void WriteParas(const TRTFParaList& Paras, TFastString& Out) const;

  // ---- writing (htRTFWriter.cpp)
  // Marks each list paragraph with its list, the lists it starts and ends.
  void ResolveLists(TRTFParaList& Paras) const;
  // Headers and footers, then the body, then the notes; in text-only mode the
  // body's and the notes' text.
  void WriteBody(TFastString& Out);
  // The document's CSS.
  String StyleText() const;

private:
  friend struct TRTFWords;
  // Reading: the group stack and the words.
  void ParseTokens();
  void GroupStart();
  void PushGroup(StringView Name);
  void PopGroup();
  // Reads to the end of the group the reader is in (its "}" included) and pops it.
  void SkipGroup();
  // Reads past the "}" of the group the reader is in, without popping.
  void SkipToGroupEnd();
  bool RunWord(bool FormattingOnly = false);
  void ControlSymbol();
  void SetCharPair(StringView Name, StringView Value);
  void SetToggle(StringView Name, StringView Value);
  void SetCodePage(std::int32_t CodePage);
  String ColorHex(std::int32_t Index) const;  // empty outside the table or for 0
  // The table depth the row words act on (at least 1), its row paragraph
  // (none outside a row), and a new row paragraph for it.
  std::int32_t RowLevel() const;
  TRTFPara* RowParaAt(std::int32_t Depth) const;
  void OpenRowPara(std::int32_t Depth);
  // Rows at Depth and deeper are no longer defined.
  void EndRowsFrom(std::int32_t Depth);
  // Table depths with a row open, counted from 1 without a gap.
  std::int32_t OpenRowLevels() const;

  // Destinations and tables.
  void ReadFontTable();
  void ReadFontEntry(bool InGroup);
  void ReadColorTable();
  void ReadStyleSheet();
  void ReadListTable();
  void ReadListOverrideTable();
  void ReadList();
  void ReadField();
  void HeaderFooter(StringView Word);
  void ReadShapeProperty();
  void ReadBackground();
  void SetDestination(TRTFDestination& Dest);

  bool EnterGroup(String& Word);
  // Reads the tokens of the group the reader is in, up to and with its "}".
  // OnGroup is called after a nested "{" and must read through its "}".
  template <class TOnToken, class TOnGroup>
  void WalkGroup(TOnToken&& OnToken, TOnGroup&& OnGroup)
  {
    while (Tokens.NextToken()) {
      if (Tokens.Kind == rtkGroupEnd) return;
      if (Tokens.Kind == rtkGroupStart)
        OnGroup();
      else
        OnToken();
    }
  }
  void ReadShapePropertyGroup(String& Name, String& Value, TRTFPicture* Picture);

  // Pictures (htRTFPictures.cpp).
  void ReadPictureGroup(bool Shape);
  void ReadPict(TRTFPicture& Picture);
  void ReadShapeInstance(TRTFPicture& Picture);
  void WritePicture(TRTFPicture& Picture);

  // Writing. A table at Depth spans the paragraphs from Index (before Limit)
  // at that depth or deeper; tables in its cells are written at Depth + 1.
  void WriteTable(const TRTFParaList& Paras, std::size_t& Index, std::size_t Limit, std::int32_t Depth,
                  TFastString& Out) const;
  // One item of a cell at Depth, the paragraph at At or the table nested
  // there (read past when not Written); true when it ends the cell.
  bool WriteCellItem(const TRTFParaList& Paras, std::size_t& At, std::size_t Limit, std::int32_t Depth, bool Written,
                     TFastString& Out) const;
  // The notes after the body, in one "footnotes" div.
  void WriteNotes(TFastString& Out) const;
  void WriteHeaderFooter(const TRTFDestination& Dest, StringView Class, StringView Style, StringView Id,
                         TFastString& Out) const;

  std::size_t FDepth = 0;          // open groups, saved or not
  TRTFStack FStack;
  String FCurrentName;             // the first word of the open group
  TRTFPara* FSectionMarker = nullptr;
  bool FMarkerHasHeader = false, FMarkerHasFooter = false;
  // The body's place while a note is read.
  struct TBodyPlace {
    TRTFPara* Para;
    TRTFDestination* Owner;
    bool PardSeen;
    std::int32_t BulletMarker;
    bool RowDefinition;
    std::size_t Frame;  // the saved states below the note's group
  };
  std::optional<TBodyPlace> FNoteOuter;
};

// ` style="..."` for the set's declarations, escaped for the attribute; empty
// without declarations.
String RTFStyleAttribute(const TCSSStyleSet& Style);
// N / 2 with at most one decimal ("11.5", "12").
String RTFHalf(std::int64_t Value);

}  // namespace html
