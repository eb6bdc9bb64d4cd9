#pragma once
// The importer of binary Word documents (Word 97-2003, with Word 6/95 and
// Word 2 files read as plain text): the file information block, the piece
// table and its text in the document's code page, and the tables that attach
// formatting to the text.
#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "import/base/htOfficeDocument.h"
#include "import/drawings/htOfficeArtShape.h"
#include "import/htWordDrawings.h"
#include "import/htWordLists.h"
#include "import/htWordSection.h"
#include "import/htWordTables.h"
#include "import/htWordText.h"
#include "import/htWordWriter.h"

namespace html {

// The file information block as read.
struct TWordFib {
  static constexpr std::size_t kOldFibSize = 392;
  static constexpr std::size_t kMaxWords = 14;
  static constexpr std::size_t kMaxLongs = 22;
  static constexpr std::size_t kMaxPairs = 93;

  std::uint16_t Ident = 0;    // wIdent
  std::uint16_t Version = 0;  // nFib
  std::uint16_t Lid = 0;
  std::uint16_t Flags = 0;
  std::uint32_t FcMin = 0;
  std::uint32_t FcMac = 0;
  std::array<std::uint16_t, kMaxWords> Words{};
  std::array<std::uint32_t, kMaxLongs> Longs{};      // FibRgLw97
  std::array<std::uint32_t, 2 * kMaxPairs> FcLcb{};  // FibRgFcLcb97: fc, lcb pairs
  RawByteString Old;                                 // Word 6/95: the first 392 bytes

  bool IsOld() const;
  // ccpText and the other counts of FibRgLw97 by their FIB offset (0x4C ...).
  std::uint32_t LongAt(std::size_t FibOffset) const
  {
    const std::size_t index = (FibOffset - 64) / 4;
    return FibOffset >= 64 && index < kMaxLongs ? Longs[index] : 0;
  }
  // The fc and lcb of pair Index of FibRgFcLcb97.
  std::uint32_t Fc(std::size_t Index) const { return FcLcb[2 * Index]; }
  std::uint32_t Lcb(std::size_t Index) const { return FcLcb[2 * Index + 1]; }
  // A 32-bit value of the Word 6/95 FIB.
  std::uint32_t OldAt(std::size_t Offset) const;
};

// Indexes of the FibRgFcLcb97 pairs this importer reads.
enum TWordFcLcb : std::size_t {
  wflStshf = 1,
  wflPlcffndRef = 2,
  wflPlcffndTxt = 3,
  wflPlcfSed = 6,
  wflPlcfHdd = 11,
  wflPlcfBteChpx = 12,
  wflPlcfBtePapx = 13,
  wflSttbfFfn = 15,
  wflClx = 33,
  wflPlfLst = 73,
  wflPlfLfo = 74,
};

// The Windows code page of 8-bit text for a language id.
int WordCodePageOfLid(int Lid);

class TWordDocument : public THtOfficeBinaryDocument {
public:
  static constexpr char16_t kClassName[] = u"TWordDocument";
  static constexpr bool SupportsTextMode() { return true; }
  String ClassName() const override { return kClassName; }

  TWordDocument();
  ~TWordDocument() override;

  bool OpenContainer() override;
  // The page, the running header and footer rules, the base rules and the
  // indexed classes of the HTML.
  String GetStyle() override;
  int GetPartCount() override { return 0; }
  bool IsPaged() override { return false; }
  // The text of the pieces, each followed by a blank.
  String GetText(const THtTextCallback& OnText) override;

  // The name of a font of the font table; empty outside it.
  String FontName(std::size_t Index) const;

  // The text of the text box whose 1-based number is the id's high 16 bits;
  // empty outside the list. Shapes ask for it through GetTextRuns.
  String TextBoxText(std::int32_t TextId) const;
  TOfficeText GetTextRuns(int TextId) override { return {TextBoxText(TextId), {}, {}, 0}; }
  // The picture-store entry with that 0-based index; null outside the store.
  const TOfficeArtPicture* PictureByIndex(int Index) const;
  TBytes GetImageData(int Index) override;
  // The store entry a shape draws, charged to PictureBytesLeft; null when
  // there is none or the budget is spent.
  const TOfficeArtPicture* GetPicture(int Index) override;
  // "P" + n: the n-th inline picture, read again from its store entry; other
  // names go to the base.
  TBytes GetImage(StringView Name) override;
  // The shape with that id among the drawings and their groups' members; null: none.
  TOfficeArtShape* FindShape(std::int32_t Id) const;
  // The text box anchored at a 0-based CP; null: none.
  const TWordTextBox* TextBoxAt(std::int32_t AnchorCp) const;
  // The first anchor at a 0-based CP; null: none.
  const TWordFloatPic* FloatPicAt(std::int32_t AnchorCp) const;

  TWordFib Fib;
  int CodePage = 0;  // 0: the fallback (ANSI) code page, until the FIB names one
  TWordText Text;
  std::unique_ptr<qvx::TMemoryStream> TableStream;  // Word 97 and later
  std::unique_ptr<qvx::TMemoryStream> DataStream;   // "Data", opened on first use
  TWordFonts Fonts;
  TWordStyleSheet StyleSheet;
  TWordFormatting Formatting;
  TWordLists Lists;
  std::vector<TWordSection> Sections;
  std::array<std::int32_t, 4> Margins{16, 16, 16, 16};  // left, top, right, bottom (px)
  String BaseCSS;
  std::unique_ptr<TWordHtmlWriter> Writer;  // Word 97 and later, once the HTML is written

  // Each picture a shape or the text draws is copied and encoded again, so
  // past a floor plus a multiple of the file's size further pictures are
  // left out.
  static constexpr std::int64_t kMinPictureBudget = 4 << 20;
  static constexpr std::int64_t kPictureBudgetPerFileByte = 32;
  std::int64_t PictureBytesLeft = kMinPictureBudget;
  std::vector<TOfficeArtPicture> Pictures;    // one per picture-store entry, in store order
  std::vector<TWordPicture> InlinePictures;   // in order of appearance; "P" + index names them
  std::vector<TWordTextBox> TextBoxes;        // main-text boxes, then header ones
  std::vector<TWordFloatPic> FloatPics;       // main-text anchors, then header ones
  TOfficeArtShapes Shapes;                    // the drawings' top-level shapes

  // While an inline picture's own shape is drawn, its picture comes from the
  // entry that follows it, not from the store: GetPicture answers none.
  bool StorePicturesOff = false;
  // Charges Size picture bytes to PictureBytesLeft; false when they do not fit.
  bool ChargePicture(std::int64_t Size);
  // The "Data" stream; an empty one when the file has none.
  qvx::TMemoryStream& DataStreamRef();

  void ReadFib();
  void ReadText();
  // The bytes the tables are read from: the table stream, or for older
  // documents the main stream.
  const RawByteString& TableBytes() const { return TableStream ? TableStream->Data() : MainStream->Data(); }
  const RawByteString& DataBytes();

private:
  void ReadWord2();
  void ChooseTableStream();
  void ReadPieces(const RawByteString& Clx);
  void AddPiece(std::int32_t Cp, std::int32_t CpNext, std::uint32_t Fc, std::int32_t Prm);
  void AddWholeText(std::uint32_t Start, std::uint64_t Count);
  void ReadTables();
  void ReadSections(std::size_t Offset, std::size_t Length);
  // The picture store and the drawings (fcDggInfo), the text boxes and the
  // anchors of the main text and the headers.
  void ReadDrawingLayer();
  void ReadPictureStore(qvx::TMemoryStream& AStream, std::int64_t End);
  void ReadDrawings(qvx::TMemoryStream& AStream, std::int64_t End);
  void ReadTextBoxes(std::size_t Pair, std::int64_t StoryBase);
  void ReadAnchors(std::size_t Pair, std::int64_t CpBase);
  void IndexShapes();

  std::unordered_map<std::int32_t, TOfficeArtShape*> FShapesById;     // the first shape of an id
  std::unordered_map<std::int32_t, std::size_t> FTextBoxByAnchor;      // the first box at a CP
  std::unordered_map<std::int32_t, std::size_t> FFloatPicByAnchor;     // the first anchor at a CP
  void WritePlainParagraph();
  void WriteHTMLBody();
};

}  // namespace html
