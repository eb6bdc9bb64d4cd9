#pragma once
// Page headers and footers: up to three text blocks each (left, centre,
// right) whose texts are templates with page, Bates, file and date macros,
// an optional image, and the page numbering that runs across pages, documents
// and runs of the program.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "Common/xTemplate.h"
#include "Common/xTypes.h"
#include "Converter/Core/PropInfo.h"

namespace html {
class THtCanvas;
class THtFont;
}

namespace qvx {

enum TFontStyle : unsigned { fsBold = 1u << 0, fsItalic = 1u << 1, fsUnderline = 1u << 2, fsStrikeOut = 1u << 3 };
using TFontStyles = unsigned;
const TEnumInfo& FontStyleInfo();

enum TCommentPosition { cpLeft, cpCenter, cpRight };
const TEnumInfo& CommentPositionInfo();
enum TCommentPagePosition { cppTopLeft, cppTopCenter, cppTopRight, cppBottomLeft, cppBottomCenter, cppBottomRight };
enum TCommentTextOptionType : unsigned { ctoWordWrap = 1u << 0 };
using TCommentTextOptions = unsigned;
const TEnumInfo& CommentTextOptionInfo();
enum TCommentBlockKind { cbkTextWatermark, cbkPageCounter, cbkBatesNumber, cbkImage };
const TEnumInfo& CommentBlockKindInfo();

struct TCommentShift {
  float X = 0;
  float Y = 0;
};

struct TCommentContext {
  int CurrentPage = 0;
  int PageCount = 0;
  String FileName;
  static TCommentContext Create(int CurrentPage, int PageCount, String FileName)
  {
    return {CurrentPage, PageCount, std::move(FileName)};
  }
};

class TCommentBlock;
class TCommentProperties;
class TPageTitle;

// "[name,size,colour]": the font command form. Parts holds name, size and the
// colour text (empty when absent).
struct TFontCmdParts {
  String Name;
  std::optional<int> Size;  // none when the size part is no number
  String Color;
};
TFontCmdParts SplitFontCmd(StringView Text);
String FormatFontCmd(StringView Name, int Size, TColor Color);

class TFontProperties;
// The font's face and style on an engine canvas, Height pixels high.
std::unique_ptr<html::THtFont> CreateCanvasFont(html::THtCanvas& Canvas, const TFontProperties& Font, float Height);

// Name, style, size (points) and colour of a text.
class TFontProperties : public TPersistent {
public:
  // Block: the comment block this font belongs to, if any.
  explicit TFontProperties(const TCommentBlock* Block = nullptr) : FBlock(Block) {}
  static const TPropTable& Table();
  const TPropTable& PropTable() const override { return Table(); }
  void Assign(const TPersistent& Source) override;
  // Shown when the font's block shows text.
  bool IsCmdKeyVisible(StringView PropName) const override;

  const String& Name() const { return FName; }
  void SetName(const String& Value);
  int Size() const { return FSize; }
  void SetSize(int Value);
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  String FontCmd() const { return FormatFontCmd(FName, FSize, FColor); }
  // Sets IsSetup when the text is not empty; a colour part left empty keeps the colour.
  void SetFontCmd(const String& Value);
  // Name, size and colour from the command form without touching IsSetup; an
  // empty or unknown colour gives black.
  void ReadFontCmd(StringView Value);
  bool PDFEmbeddingCmd() const { return PDFEmbedding; }
  void SetPDFEmbeddingCmd(bool Value);

  bool IsSetup = false;
  TFontStyles Style = 0;
  bool PDFEmbedding = false;

private:
  const TCommentBlock* FBlock;
  String FName = u"Tahoma";
  int FSize = 10;
  TColor FColor = 0;
};

// The image of a header or footer.
class TCommentImage : public TPersistent {
public:
  explicit TCommentImage(const TCommentProperties* Owner) : FOwner(Owner) {}
  static const TPropTable& Table();
  const TPropTable& PropTable() const override { return Table(); }
  void Assign(const TPersistent& Source) override;
  bool IsCmdKeyVisible(StringView PropName) const override;
  // Enabled, named and the file exists.
  bool IsImage() const;
  void Clear() { FileName.clear(); }
  void SetMargins(float X, float Y) { Margins = {X, Y}; }
  // "w,h" with up to two decimals; writing reads two numbers split at ",", ";"
  // or "x", each keeping its value when it is no number.
  String SizeStr() const;
  void SetSizeStr(const String& Value);
  String MarginsStr() const;
  void SetMarginsStr(const String& Value);
  const TCommentProperties* Owner() const { return FOwner; }

  String FileName;
  TCommentPosition Position = cpLeft;
  bool Enabled = true;
  struct {
    float Width = 0;
    float Height = 0;
  } Size;
  TCommentShift Margins;

private:
  const TCommentProperties* FOwner;
};

class TCommentBlock : public TPersistent {
public:
  explicit TCommentBlock(TCommentProperties* Owner) : FOwner(Owner), FFont(this) {}
  static const TPropTable& Table();
  const TPropTable& PropTable() const override { return Table(); }
  bool IsCmdKeyVisible(StringView PropName) const override;

  TFontProperties& Font() { return FFont; }
  const TFontProperties& Font() const { return FFont; }
  String MarginStr() const;
  // Blanks removed, "," or "." as decimal point; a text that is no number keeps the margin.
  void SetMarginStr(const String& Value);
  TCommentProperties* Owner() const { return FOwner; }
  // Where the block stands in its owner; EPropertyError "Invalid block position" when not there.
  TCommentPosition Position() const;
  TCommentPagePosition PagePosition() const;
  // Exchanges places with the block at the target (which may be missing), across
  // header and footer too.
  void SetPagePosition(TCommentPagePosition Value);

  String Text;
  TCommentBlockKind Kind = cbkTextWatermark;
  float Margin = 0.2f;

private:
  friend class TCommentProperties;
  TCommentProperties* FOwner;
  TFontProperties FFont;
};

class TPageNumeration : public TPersistent {
public:
  static const TPropTable& Table();
  const TPropTable& PropTable() const override { return Table(); }
  int Start() const { return FStart; }
  // TotalPages becomes the page before Start when numbering continues, else 0.
  void SetStart(int Value);
  bool ContinuePrevDoc() const { return FContinuePrevDoc; }
  void SetContinuePrevDoc(bool Value);
  // Before the captions of page CurrentPage (from 1 within its document).
  void NextPage(int CurrentPage);

  int Len = 1;
  bool ContinuePrevSession = false;
  int FileIndex = 0;
  int StartFileIndex = 1;
  int TotalPages = 0;  // the number printed on the current page

private:
  int FStart = 1;
  bool FContinuePrevDoc = false;
  int FLastPage = 0;
};

using TCommentBlockArray = std::array<std::unique_ptr<TCommentBlock>, 3>;

// A header or footer.
class TCommentProperties : public TPersistent {
public:
  TCommentProperties(TPageTitle* Owner, bool IsHeader);
  ~TCommentProperties() override;
  static const TPropTable& Table();
  bool IsCmdKeyVisible(StringView PropName) const override;

  bool IsHeader() const { return FIsHeader; }
  // An image is shown, or the comment is visible and a block has text.
  bool IsComment() const;
  bool IsComment(TCommentPosition Position) const;
  // The block's text with its macros filled; also kept in LastCaption.
  String Caption(const TCommentBlock& Block, const TCommentContext& Context);
  // Draws the block captions on a page canvas of DPI dots per inch (the image is
  // drawn by the page stamping, not here).
  void PaintTo(html::THtCanvas& Canvas, int DPI, bool IsHeader, const TCommentContext& Context, const TRect& Bounds);
  void SetMargins(float X, float Y) { Margins = {X, Y}; }

  bool Visible() const { return FVisible; }
  void SetVisible(bool Value) { FVisible = Value; }
  bool VisibleOFF() const { return !FVisible; }
  void SetVisibleOFF(bool Value);
  bool VisibleOFFGiven() const { return FVisibleOFFGiven; }
  TCommentImage& Image() { return FImage; }
  const TCommentImage& Image() const { return FImage; }
  String MarginsStr() const;
  void SetMarginsStr(const String& Value);
  // The block at CmdPosition, made when missing.
  TCommentBlock& CmdBlock() const;
  TCommentPosition CmdPosition() const { return FCmdPosition; }
  // Moves the block at the former position there.
  void SetCmdPosition(TCommentPosition Value);
  TPageNumeration& Numeration() const;
  TPageTitle* Owner() const { return FOwner; }
  // The block at a position, nullptr when missing.
  TCommentBlock* Block(TCommentPosition Position) const { return FText[Position].get(); }
  TCommentBlock& EnsureBlock(TCommentPosition Position) const;

  TCommentTextOptions TextOptions = ctoWordWrap;
  TCommentShift Margins{0.2f, 0.2f};
  String LastCaption;

private:
  friend class TCommentBlock;
  friend class TPageTitle;
  TPageTitle* FOwner;
  bool FIsHeader;
  bool FVisible = true;
  bool FVisibleOFFGiven = false;
  TCommentImage FImage;
  TCommentPosition FCmdPosition = cpCenter;
  // The command forms make the block they address on first use.
  mutable TCommentBlockArray FText;
};

class TCommentHeaderProperties final : public TCommentProperties {
public:
  explicit TCommentHeaderProperties(TPageTitle* Owner) : TCommentProperties(Owner, true) {}
  static const TPropTable& Table();
  const TPropTable& PropTable() const override { return Table(); }
};

class TCommentFooterProperties final : public TCommentProperties {
public:
  explicit TCommentFooterProperties(TPageTitle* Owner) : TCommentProperties(Owner, false) {}
  static const TPropTable& Table();
  const TPropTable& PropTable() const override { return Table(); }
};

// The sample texts offered for headers and footers.
class TCommentHelper {
public:
  virtual ~TCommentHelper() = default;
  // One text per line, CR LF between lines.
  virtual String MacroList() const;
};

using TCommentMacroEvent = std::function<void(TPageTitle& Sender, TMacro& Macro, const String& FileName,
                                              int CurrentPage, int PageCount)>;
// Called for each header and then footer position until Stop is set; Block may be nullptr.
using TEnumCommentProcedure =
    std::function<void(TCommentProperties& Comment, TCommentPosition Position, bool& Stop, TCommentBlock* Block)>;

class TPageTitle : public TPersistent {
public:
  explicit TPageTitle(std::unique_ptr<TCommentHelper> Helper = nullptr);
  static const TPropTable& Table();
  const TPropTable& PropTable() const override { return Table(); }
  // The object held by the owner's published property "Title", nullptr when none.
  static TPageTitle* From(const TPersistent& Owner);

  void EnumComments(const TEnumCommentProcedure& Proc);
  // Makes every missing block first; then the first block of the kind, else
  // the first one with empty text, which takes the kind; else nullptr.
  TCommentBlock* FindByKind(TCommentBlockKind Kind);
  bool IsComment() const { return FHeader.IsComment() || FFooter.IsComment(); }
  void Log(String& Text) const;
  void MacroList(String& Text) const { Text = FHelper->MacroList(); }
  // Numbering goes on from the next page; true when the job's settings are to
  // be saved so that the next run goes on numbering.
  bool SaveAfterConvert();
  // A macro the captions do not know: OnGetMacro's answer, else empty.
  void GetMacro(TMacro& Macro, const TCommentContext& Context);

  TCommentProperties& Header() { return FHeader; }
  TCommentProperties& Footer() { return FFooter; }
  const TCommentProperties& Header() const { return FHeader; }
  const TCommentProperties& Footer() const { return FFooter; }
  TPageNumeration& Numeration() { return FNumeration; }
  TCommentHelper& Helper() { return *FHelper; }
  void SetHelper(std::unique_ptr<TCommentHelper> Value);

  bool BatesNumbering = false;
  bool Enabled = true;
  TCommentMacroEvent OnGetMacro;

private:
  TCommentHeaderProperties FHeader;
  TCommentFooterProperties FFooter;
  TPageNumeration FNumeration;
  std::unique_ptr<TCommentHelper> FHelper;
};

}  // namespace qvx
