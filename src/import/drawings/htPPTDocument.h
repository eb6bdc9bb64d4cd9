#pragma once
// PowerPoint 97-2003 presentations: the "Current User" stream points at the
// newest user edit, whose chain of older edits and persist directories maps
// persist ids to record offsets in the "PowerPoint Document" stream. From
// there the document container gives the slide size, fonts, master text
// styles, embedded objects, the picture store and the lists of masters and
// slides; each slide's drawing is a list of OfficeArt shapes.
#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "import/base/htOfficeDocument.h"
#include "import/drawings/htOfficeArtShape.h"

namespace html {

class TPowerPointDocument;

// One entry of a persist directory: the offsets of ids Start .. Start + count - 1.
struct TPPTPersistRec {
  std::uint32_t Start = 0;
  std::vector<std::uint32_t> Offsets;
};

struct TPPTFontEntry {
  String FaceName;
  std::uint8_t CharSet = 0;
  std::uint8_t PitchFamily = 0;
};

// Styles per text type (0 title, 1 body, 2 notes, 4 other, 5 centre body,
// 6 centre title, 7 half body, 8 quarter body), then per indent level.
using TStyleTypeLevelArray = std::vector<TOfficeTextRuns>;

struct TPPTSlideAtom {
  std::int32_t Geometry = 0;
  std::array<std::uint8_t, 8> Placeholders{};
  std::uint32_t MasterId = 0;
  std::uint32_t NotesId = 0;
  std::uint16_t Flags = 0;
};

struct TPPTSlidePersist {
  std::uint32_t PersistId = 0;
  std::uint32_t Flags = 0;
  std::uint32_t TextCount = 0;
  std::uint32_t SlideId = 0;
};

// One slide or master: the owner its shapes ask for fonts, colours, pictures,
// outline texts and embedded objects.
class TPowerPointSlide : public TOfficeObject {
public:
  explicit TPowerPointSlide(TPowerPointDocument& ADocument) : FDocument(ADocument) {}

  TPPTSlideAtom SlideAtom;
  TStyleTypeLevelArray ParagraphLevels, CharacterLevels;
  bool HasColorScheme = false;
  // Background, text, shadow, title text, fill, accent, hyperlink, followed hyperlink.
  std::array<std::uint32_t, 8> ColorScheme{};
  TPowerPointSlide* Master = nullptr;
  std::vector<TOfficeText> OutlineTexts;
  TPPTSlidePersist Persist;
  TOfficeArtShapes Shapes;

  TPowerPointDocument& Document() const { return FDocument; }
  THtOfficeDocument& GetDocument() override;
  bool GetImages() override;
  String GetItemText(int Index) override;
  std::int32_t GetItemValue(int Value) override { return static_cast<std::int32_t>(GetSchemeColor(static_cast<std::uint32_t>(Value))); }
  const TOfficeArtPicture* GetPicture(int Index) override;
  TOfficeText GetTextRuns(int Index) override;
  String GetObjectHTML(StringView Id) override;
  void MakeTransparent(TBytes& Data, String& Ext, std::uint32_t Color) override;
  String GetHTML() override;

  // The colour of a text colour value (scheme index in bits 24-31) through
  // this slide's scheme or its masters'; red in the low byte.
  std::uint32_t GetSchemeColor(std::uint32_t Value) const;
  // The shape with that id (the first of an id), through an index built
  // once the drawing is read; null: none.
  TOfficeArtShape* FindShape(std::int32_t Id) const;
  void IndexShapes();
  // The slide, then its master, its master's master ... each once.
  std::vector<const TPowerPointSlide*> StyleSources() const;

private:
  TPowerPointDocument& FDocument;
  std::unordered_map<std::int32_t, TOfficeArtShape*> FShapesById;
};

class TPowerPointDocument : public THtOfficeBinaryDocument {
public:
  static constexpr char16_t kClassName[] = u"TPowerPointDocument";
  String ClassName() const override { return kClassName; }
  // User edits followed before the chain is cut.
  static constexpr int kMaxEdits = 1000;
  // Shapes drawn across the whole document (master shapes repeat on every
  // slide); past this, shapes are left out so the work stays bounded by the
  // file's size.
  static constexpr std::int64_t kMaxRenderedShapes = 50000;
  std::int64_t RenderedShapes = 0;
  // Picture bytes the shapes may draw: each reference to a store entry copies
  // and encodes it again, so past a budget of a floor plus a multiple of the
  // file's size further pictures are left out.
  static constexpr std::int64_t kMinPictureBudget = 4 << 20;
  static constexpr std::int64_t kPictureBudgetPerFileByte = 32;
  std::int64_t PictureBytesLeft = kMinPictureBudget;

  TPowerPointDocument();
  ~TPowerPointDocument() override;

  std::unique_ptr<qvx::TMemoryStream> DocumentStream;
  std::int32_t SlideWidth = 5760;   // master units, 576 per inch
  std::int32_t SlideHeight = 4320;
  std::vector<std::unique_ptr<TPowerPointSlide>> Masters, Slides;
  std::vector<TPPTPersistRec> PersistDirectory;  // newest edit first
  std::vector<std::pair<std::uint32_t, std::uint32_t>> OLEObjects;  // object id, persist id
  std::vector<TPPTFontEntry> Fonts;
  TStyleTypeLevelArray ParagraphLevels, CharacterLevels;
  TCSSStyleSet DefaultCharacterStyle;
  std::vector<TOfficeArtPicture> Pictures;

  bool OpenContainer() override;
  String GetHTML() override;
  String GetStyle() override;
  int GetPartCount() override { return static_cast<int>(Slides.size()); }
  TOfficeObject& GetPart(int Index) override { return *Slides.at(static_cast<std::size_t>(Index)); }
  const TOfficeArtPicture* GetPicture(int Index) override;

  // The entry of a store index for a shape to draw, charged to
  // PictureBytesLeft; null when the budget is spent.
  const TOfficeArtPicture* DrawnPicture(const TOfficeArtPicture* Picture);
  // The face name of a font entry; "Arial" outside the table.
  String GetFontName(int Index) const;
  // The offset of a persist id, newest edit first; false when no entry covers it.
  bool FindPersistOffset(std::uint32_t Id, std::uint32_t& Offset) const;
  // The persist id of an embedded OLE object (its first pair); false when none names it.
  bool FindOLEObjectPersist(std::uint32_t ObjectId, std::uint32_t& PersistId) const;
  // The slide's master text style records go into ParagraphLevels/CharacterLevels.
  void ReadMasterTextStyle(qvx::TStream& AStream, std::int64_t End, int TextType);

private:
  void ReadCurrentUser(std::uint32_t& CurrentEdit);
  void ReadEditChain(std::uint32_t CurrentEdit, std::uint32_t& DocumentPersistId);
  void ReadPersistDirectory(std::uint32_t Offset);
  void IndexPersistDirectory();
  void ReadDocumentContainer(std::uint32_t PersistId);
  void ReadEnvironment(std::int64_t End);
  void ReadFontCollection(std::int64_t End);
  void ReadExObjList(std::int64_t End);
  void ReadPictureStore(std::int64_t End);
  void ReadSlideList(std::int64_t End, std::vector<std::unique_ptr<TPowerPointSlide>>& List);
  void ReadSlide(TPowerPointSlide& Slide);
  void ReadDrawing(TPowerPointSlide& Slide, std::int64_t End);
  void ProcessStyles();

  // Masters by slide id (the first of an id), so each slide finds its master at once.
  std::unordered_map<std::uint32_t, TPowerPointSlide*> FMastersById;
  // Persist id to offset, the newest edit's entry kept, and OLE object id to
  // persist id, the first pair kept: every slide, master and OLE shape looks
  // its record up, so a scan per lookup would grow with slides times entries.
  std::unordered_map<std::uint32_t, std::uint32_t> FPersistOffsets, FOLEObjectPersists;
};

// The text style records: one paragraph exception (MasterLevel: the indent
// counts from the left margin) and one character exception.
void ReadParagraphException(qvx::TStream& AStream, const TPowerPointDocument& Document, bool MasterLevel,
                            String& Prefix, TCSSStyleSet& Style);
void ReadCharacterException(qvx::TStream& AStream, std::int32_t& Color, std::int32_t& Font, TCSSStyleSet& Style);
// The run lists of a style text atom, up to End and Budget characters.
void ReadParagraphRuns(qvx::TStream& AStream, const TPowerPointDocument& Document, std::int64_t End,
                       std::int32_t Budget, TOfficeTextRuns& Runs);
void ReadCharacterRuns(qvx::TStream& AStream, std::int64_t End, std::int32_t Budget, TOfficeTextRuns& Runs);
// Types 5-8 take the levels of the type they derive from.
void InheritTextTypes(TStyleTypeLevelArray& Levels);
void ResolveShapeStyles(TPowerPointSlide& Slide);

}  // namespace html
