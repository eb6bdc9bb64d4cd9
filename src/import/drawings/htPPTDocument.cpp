/*
 * Reads a binary PowerPoint presentation into masters and slides, then renders the slides as
 * absolutely positioned HTML. Opening runs in a fixed order: current user, edit chain, document
 * container, then masters before slides, because a slide looks up its master and persist offsets
 * in maps filled earlier. The readers share one document stream and its position, so each leaves
 * that position where its caller expects it. Level styles pass through arrays on the document,
 * which are handed to a master or cleared between reads. Rendering draws master shapes under the
 * slide's own and charges shapes and picture bytes to budgets kept on the document.
 */
#include "import/drawings/htPPTDocument.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "Common/xByteOrder.h"
#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "html/base/htFastString.h"
#include "html/base/htZip.h"
#include "import/base/htImportHelpers.h"

namespace html {

namespace {

// Unscoped with a 16-bit base, so the values compare directly with a header's Type. The 0xF0xx
// types are OfficeArt records and the rest are PowerPoint's own.
enum : std::uint16_t {
  kDocumentContainer = 0x03E8,
  kDocumentAtom = 0x03E9,
  kSlide = 0x03EE,
  kSlideAtom = 0x03EF,
  kNotes = 0x03F0,
  kEnvironment = 0x03F2,
  kSlidePersistAtom = 0x03F3,
  kMainMaster = 0x03F8,
  kExObjList = 0x0409,
  kDrawingGroup = 0x040B,
  kDrawing = 0x040C,
  kFontCollection = 0x07D5,
  kColorSchemeAtom = 0x07F0,
  kExOleEmbedContainer = 0x0FCC,
  kTextHeaderAtom = 0x0F9F,
  kTextCharsAtom = 0x0FA0,
  kStyleTextPropAtom = 0x0FA1,
  kTextMasterStyleAtom = 0x0FA3,
  kTextCFExceptionAtom = 0x0FA4,
  kTextBytesAtom = 0x0FA8,
  kFontEntityAtom = 0x0FB7,
  kFontEmbedDataBlob = 0x0FB8,
  kSlideListWithText = 0x0FF0,
  kUserEditAtom = 0x0FF5,
  kCurrentUserAtom = 0x0FF6,
  kPersistDirectoryAtom = 0x1772,
  kDgContainer = 0xF002,
  kSpgrContainer = 0xF003,
  kSpContainer = 0xF004,
  kFBSE = 0xF007,
  kFDG = 0xF008,
};

[[noreturn]] void Corrupt()
{
  throw EHtOfficeException(u"PowerPoint file is corrupted");
}

// Up to Count bytes at the stream's position, never past End; zero-filled.
RawByteString ReadBytes(qvx::TStream& AStream, std::int64_t End, std::size_t Count)
{
  // A position already past End gives a negative difference; the outer max turns it into 0, since
  // the cast to size_t would otherwise make it huge. With 12 bytes left and a Count of 20, the
  // result is 12 bytes from the stream and 8 zeros, so callers may read fixed offsets without
  // checking the length.
  const std::int64_t left = std::max<std::int64_t>(0, std::min(End, AStream.Size()) - AStream.Position());
  RawByteString b(std::min<std::size_t>(Count, static_cast<std::size_t>(left)), '\0');
  b.resize(AStream.Read(b.data(), b.size()));
  b.resize(Count, '\0');
  return b;
}

// Offset + 4 must lie inside B, as there is no range check; callers get this by asking ReadBytes
// for a fixed size first.
std::uint32_t U32(const RawByteString& B, std::size_t Offset)
{
  return qvx::GetLE32(reinterpret_cast<const std::uint8_t*>(B.data()) + Offset);
}

std::uint16_t U16(const RawByteString& B, std::size_t Offset)
{
  return qvx::GetLE16(reinterpret_cast<const std::uint8_t*>(B.data()) + Offset);
}

// The header at Offset, which must have that type; the body's end.
std::int64_t RequireRecord(qvx::TStream& AStream, std::int64_t Offset, std::uint16_t Type,
                           TOfficeArtRecordHeader& Header)
{
  // The offset comes from the file, so it is tested before the seek. On return the stream stands
  // at the start of the body, which lets callers read fields at once.
  if (Offset < 0 || Offset >= AStream.Size()) Corrupt();
  AStream.SetPosition(Offset);
  if (!ReadOfficeArtHeader(AStream, Header) || Header.Type != Type) Corrupt();
  return OfficeArtBodyEnd(AStream, Header);
}

// Calls Visit for each record up to End with the body's end; the stream goes
// to that end afterwards, so every step advances by at least a header.
template <class TVisit>
void ForEachChild(qvx::TStream& AStream, std::int64_t End, TVisit&& Visit)
{
  TOfficeArtRecordHeader h;
  while (AStream.Position() + 8 <= End && ReadOfficeArtHeader(AStream, h)) {
    // A child that claims to be longer than its parent is cut at the parent's end, so the visitor
    // cannot be led into the records that follow.
    const std::int64_t end = std::min(OfficeArtBodyEnd(AStream, h), End);
    Visit(h, end);
    // Visitors may stop anywhere in the body or ignore it; this seek is what puts the next header
    // in the right place.
    AStream.SetPosition(end);
  }
}

// The shapes of a tree, counted no further than Limit; groups nest no deeper
// than the reader kept them.
std::int64_t CountShapes(const TOfficeArtShape& Shape, std::int64_t Limit)
{
  // The shape itself counts as one, and the remaining limit shrinks on the way down. A group with
  // five children and Limit 3 counts itself and two children, then stops at 3 without visiting the
  // others.
  std::int64_t count = 1;
  for (std::size_t i = 0; i < Shape.Children.size() && count < Limit; ++i)
    count += CountShapes(*Shape.Children[i], Limit - count);
  return count;
}

}  // namespace

// ---- slide ----

THtOfficeDocument& TPowerPointSlide::GetDocument()
{
  return FDocument;
}

bool TPowerPointSlide::GetImages()
{
  return FDocument.GetImages();
}

String TPowerPointSlide::GetItemText(int Index)
{
  return FDocument.GetFontName(Index);
}

const TOfficeArtPicture* TPowerPointSlide::GetPicture(int Index)
{
  const auto& store = FDocument.Pictures;
  if (store.empty()) return nullptr;
  // An index outside the store falls back to the last picture, unlike the document's own
  // GetPicture, which returns null. Both paths go through DrawnPicture, so each call spends budget
  // and may still return null.
  if (Index < 0 || static_cast<std::size_t>(Index) >= store.size()) return FDocument.DrawnPicture(&store.back());
  return FDocument.DrawnPicture(&store[static_cast<std::size_t>(Index)]);
}

// Returns a copy, so a shape can change its text without touching the slide's outline; an index
// outside the list gives an empty text.
TOfficeText TPowerPointSlide::GetTextRuns(int Index)
{
  if (Index < 0 || static_cast<std::size_t>(Index) >= OutlineTexts.size()) return {};
  return OutlineTexts[static_cast<std::size_t>(Index)];
}

void TPowerPointSlide::MakeTransparent(TBytes& Data, String& Ext, std::uint32_t Color)
{
  FDocument.MakeTransparent(Data, Ext, Color);
}

// Takes the first style source that has a colour scheme. With ColorScheme[1] = 0x00332211, the
// value 0x01000000 has index 1 and gives 0xFF332211. Index 0xFE is passed over for each source, so
// such a value comes back unchanged, as does any value when no source has a scheme.
std::uint32_t TPowerPointSlide::GetSchemeColor(std::uint32_t Value) const
{
  for (const TPowerPointSlide* s : StyleSources()) {
    const std::uint32_t index = Value >> 24;
    if (!s->HasColorScheme || index == 0xFE) continue;
    // All ones stands for entry 0 of the scheme. It must be replaced before the next test, which
    // would return it as it is.
    if (Value == 0xFFFFFFFF) Value = 0;
    // The scheme has eight entries, so only indexes 0 to 7 may reach the array access below.
    if (Value >= 0x08000000) return Value;
    return (s->ColorScheme[Value >> 24] & 0xFFFFFF) | 0xFF000000;
  }
  return Value;
}

void TPowerPointSlide::IndexShapes()
{
  FShapesById.clear();
  // try_emplace keeps the first shape of a repeated id. The raw pointers stay valid as long as
  // Shapes owns the objects, so the index has to be rebuilt whenever that list changes.
  for (const auto& shape : Shapes) FShapesById.try_emplace(shape->Id, shape.get());
}

// Goes from object id to persist id to stream offset, inflates the record found there and renders
// the preview of the storage inside. Any lookup, header or inflate failure gives an empty string,
// so one bad object does not stop the slide.
String TPowerPointSlide::GetObjectHTML(StringView Id)
{
  // Text that is not a number becomes 0xFFFFFFFF, which then has to be found in the object map
  // like any other id.
  const std::uint32_t id = static_cast<std::uint32_t>(qvx::StrToIntDef(Id, -1));
  std::uint32_t persistId = 0, offset = 0;
  if (!FDocument.FindOLEObjectPersist(id, persistId) || !FDocument.FindPersistOffset(persistId, offset)) return {};
  qvx::TMemoryStream& stream = *FDocument.DocumentStream;
  stream.SetPosition(offset);
  TOfficeArtRecordHeader h;
  // Only instance 1, the compressed form, is handled; its body begins with the four-byte size,
  // hence the minimum length.
  if (!ReadOfficeArtHeader(stream, h) || h.Instance() != 1 || h.Length < 4) return {};
  const std::int64_t end = OfficeArtBodyEnd(stream, h);
  // The stored size is only a hint: the inflater stops at its own limit.
  ReadBytes(stream, end, 4);
  const RawByteString packed = ReadBytes(stream, end, static_cast<std::size_t>(end - stream.Position()));
  TBytes inflated;
  try {
    THtZIP::ZDecompress(TBytes(packed.begin(), packed.end()), inflated);
  } catch (const std::exception&) {
    return {};
  }
  qvx::TMemoryStream storage(RawByteString(inflated.begin(), inflated.end()));
  try {
    return FDocument.OLEPreviewToHTML(storage, {}, 0, 0);
  } catch (const EHtOfficeException&) {
    return {};
  }
}

String TPowerPointSlide::GetHTML()
{
  // Master units are 576 to the inch and CSS pixels 96, so dividing by 6 converts them: the
  // default 5760 by 4320 becomes 960 by 720 pixels.
  String html = u"<div class=\"slide part\" slide-id=\"" + qvx::IntToStr(Persist.SlideId) +
                u"\" style=\"position:relative;width:" + qvx::IntToStr(FDocument.SlideWidth / 6) +
                u"px;height:" + qvx::IntToStr(FDocument.SlideHeight / 6) + u"px;\">";
  // Both are references into the document, so numbering and the shape budget run on from slide to
  // slide.
  std::int32_t& counter = FDocument.PatternCounter;
  std::int64_t& rendered = FDocument.RenderedShapes;
  // A count that does not fit spends the budget, so no later slide walks its shapes again.
  const auto spend = [&](std::int64_t Count) {
    // With 3 shapes left, a Count of 5 sets the total to the maximum and returns false, while a
    // Count of 3 fits exactly and returns true.
    const std::int64_t left = TPowerPointDocument::kMaxRenderedShapes - rendered;
    rendered = Count > left ? TPowerPointDocument::kMaxRenderedShapes : rendered + Count;
    return Count <= left;
  };
  const auto draw = [&](TOfficeArtShape& Shape, StringView Extra) {
    const std::int64_t left = TPowerPointDocument::kMaxRenderedShapes - rendered;
    // Counting up to left + 1 is just enough to tell a tree that fits from one that does not. With
    // nothing left, a count of 1 is refused without walking the tree.
    if (!spend(left > 0 ? CountShapes(Shape, left + 1) : 1)) return;
    TOfficeObject* owner = Shape.Owner;
    // A master's shape is drawn with this slide as its owner, so fonts, colours and pictures are
    // asked of the slide being written. The previous owner is put back because the master shape is
    // shared between slides.
    Shape.Owner = this;
    html += Shape.AsHTML(counter, std::nullopt, Extra);
    Shape.Owner = owner;
  };
  if (Master && Master != this) {
    // Ids of master shapes that shapes on this slide stand in for; drawing the master's version
    // too would show both.
    std::unordered_set<std::int32_t> replaced;
    for (const auto& shape : Shapes)
      if (const std::int32_t id = shape->MasterShapeId()) replaced.insert(id);
    const auto shown = [&](const TOfficeArtShape& S) { return !S.IsHidden() && !replaced.contains(S.Id); };
    // Backgrounds are written before other shapes because later positioned elements paint over
    // earlier ones. Only the direct master's shapes are drawn here, not those of its own master.
    for (auto it = Master->Shapes.rbegin(); it != Master->Shapes.rend(); ++it)
      if ((*it)->IsBackground() && shown(**it)) draw(**it, u"position:absolute;master:true;");
    for (const auto& shape : Master->Shapes) {
      if (shape->IsBackground() || !shown(*shape)) continue;
      // Text of a master shape that is not user drawn is left off the slide. The clearing acts on
      // the shared master shape, so the text is gone for later slides too.
      if (!shape->IsUserDrawn()) shape->Text.clear();
      draw(*shape, u"position:absolute;master:true;");
    }
  }
  // The cells of a table group are written with their group, as one table.
  std::unordered_map<const TOfficeArtShape*, std::vector<TOfficeArtShape*>> tables;
  for (const auto& shape : Shapes)
    if (shape->IsTableCell()) tables[shape->Parent].push_back(shape.get());
  const auto drawn = [&](TOfficeArtShape& Shape, StringView Extra) {
    // Cells were collected by parent above and are written through TableHTML, so drawing them here
    // as well would duplicate them.
    if (Shape.IsTableCell()) return;
    draw(Shape, Extra);
    // The cells are charged to the budget separately from their group; if they do not fit, the
    // group stays and its table is left out.
    if (const auto table = tables.find(&Shape); table != tables.end() && spend(std::int64_t(table->second.size())))
      html += Shape.TableHTML(table->second, Extra);
  };
  for (const auto& shape : Shapes)
    if (shape->IsBackground()) drawn(*shape, u"position:absolute;");
  for (const auto& shape : Shapes)
    if (!shape->IsBackground()) drawn(*shape, u"position:absolute;");
  return html + u"</div>";
}

// ---- document ----

TPowerPointDocument::TPowerPointDocument() = default;
TPowerPointDocument::~TPowerPointDocument() = default;

const TOfficeArtPicture* TPowerPointDocument::DrawnPicture(const TOfficeArtPicture* Picture)
{
  const auto size = static_cast<std::int64_t>(Picture->Bytes.size());
  // One picture that does not fit uses up the rest: with 10 bytes left, a picture of 12 returns
  // null and sets the budget to 0, so smaller non-empty pictures after it are refused as well.
  if (size > PictureBytesLeft) {
    PictureBytesLeft = 0;
    return nullptr;
  }
  PictureBytesLeft -= size;
  return Picture;
}

const TOfficeArtPicture* TPowerPointDocument::GetPicture(int Index)
{
  if (Index < 0 || static_cast<std::size_t>(Index) >= Pictures.size()) return nullptr;
  return &Pictures[static_cast<std::size_t>(Index)];
}

bool TPowerPointDocument::FindPersistOffset(std::uint32_t Id, std::uint32_t& Offset) const
{
  const auto found = FPersistOffsets.find(Id);
  if (found == FPersistOffsets.end()) return false;
  Offset = found->second;
  return true;
}

bool TPowerPointDocument::FindOLEObjectPersist(std::uint32_t ObjectId, std::uint32_t& PersistId) const
{
  const auto found = FOLEObjectPersists.find(ObjectId);
  if (found == FOLEObjectPersists.end()) return false;
  PersistId = found->second;
  return true;
}

void TPowerPointDocument::IndexPersistDirectory()
{
  // Newest edit first: the first entry of an id wins, as a scan from the front would.
  FPersistOffsets.clear();
  // If the newest edit lists ids 1 and 2 at offsets 100 and 200 and an older one lists id 2 at 50,
  // id 2 stays at 200. This relies on PersistDirectory being filled from the newest edit
  // backwards.
  for (const TPPTPersistRec& rec : PersistDirectory)
    for (std::size_t i = 0; i < rec.Offsets.size(); ++i)
      FPersistOffsets.try_emplace(rec.Start + static_cast<std::uint32_t>(i), rec.Offsets[i]);
}

String TPowerPointDocument::GetStyle()
{
  return u".slide {background: white; page-break-inside: avoid; page-break-before: always; } .slide ul "
         u"{padding-left: 10px} @media screen {.slide {margin: 10px 10px; } }@page {size: landscape}";
}

String TPowerPointDocument::GetHTML()
{
  // Slides are rendered on the first call and the text is kept. Rendering again would go on
  // spending the shape and picture budgets, which are not reset here.
  if (HTML->TotalLength() == 0)
    for (const auto& slide : Slides) HTML->Add(slide->GetHTML());
  return HTML->AsString();
}

bool TPowerPointDocument::OpenContainer()
{
  THtOfficeBinaryDocument::OpenContainer();
  std::uint32_t currentEdit = 0, documentPersistId = 0;
  ReadCurrentUser(currentEdit);
  DocumentStream = Container->GetStream(u"PowerPoint Document");
  ReadEditChain(currentEdit, documentPersistId);
  ReadDocumentContainer(documentPersistId);
  ProcessStyles();
  // Computed only now because the pictures must already be loaded. A 1 MiB document stream with no
  // pictures gives 4 + 32 = 36 MiB to draw.
  std::int64_t fileBytes = DocumentStream->Size();
  for (const TOfficeArtPicture& picture : Pictures) fileBytes += static_cast<std::int64_t>(picture.Bytes.size());
  PictureBytesLeft = kMinPictureBudget + kPictureBudgetPerFileByte * fileBytes;
  return true;
}

void TPowerPointDocument::ReadCurrentUser(std::uint32_t& CurrentEdit)
{
  const auto user = Container->GetStream(u"Current User");
  TOfficeArtRecordHeader h;
  RequireRecord(*user, 0, kCurrentUserAtom, h);
  const RawByteString body = ReadBytes(*user, user->Size(), 20);
  // The offset of the newest edit is at byte 8 of the body. A body too short to hold it reads as
  // 0.
  CurrentEdit = U32(body, 8);
}

void TPowerPointDocument::ReadEditChain(std::uint32_t CurrentEdit, std::uint32_t& DocumentPersistId)
{
  qvx::TMemoryStream& s = *DocumentStream;
  std::unordered_set<std::uint32_t> visited;
  std::uint32_t offset = CurrentEdit;
  // Each edit once, and no more than kMaxEdits: an older edit pointing back
  // at a newer one ends the chain.
  for (bool current = true; visited.size() < kMaxEdits && visited.insert(offset).second; current = false) {
    TOfficeArtRecordHeader h;
    const std::int64_t end = RequireRecord(s, offset, kUserEditAtom, h);
    const RawByteString body = ReadBytes(s, end, 28);
    // Only the newest edit names the document container to use; older edits contribute just their
    // persist directories.
    if (current) DocumentPersistId = U32(body, 16);
    // Moves the shared stream elsewhere, which is harmless because the edit's fields are already
    // copied into body.
    ReadPersistDirectory(U32(body, 12));
    offset = U32(body, 8);
    if (offset == 0) break;
  }
  // Runs after the whole chain is read, since the document container and the slides are found
  // through this index.
  IndexPersistDirectory();
}

void TPowerPointDocument::ReadPersistDirectory(std::uint32_t Offset)
{
  qvx::TMemoryStream& s = *DocumentStream;
  TOfficeArtRecordHeader h;
  const std::int64_t end = RequireRecord(s, Offset, kPersistDirectoryAtom, h);
  while (s.Position() + 4 <= end) {
    // The low 20 bits are the first id and the high 12 the number of offsets. 0x00300005 covers
    // three ids, 5, 6 and 7, with their offsets following the word.
    const std::uint32_t word = U32(ReadBytes(s, end, 4), 0);
    TPPTPersistRec rec;
    rec.Start = word & 0xFFFFF;
    // Entries hold only as many offsets as the record has left.
    const std::size_t count = std::min<std::size_t>(word >> 20, static_cast<std::size_t>((end - s.Position()) / 4));
    const RawByteString offsets = ReadBytes(s, end, count * 4);
    rec.Offsets.resize(count);
    for (std::size_t i = 0; i < count; ++i) rec.Offsets[i] = U32(offsets, 4 * i);
    PersistDirectory.push_back(std::move(rec));
  }
}

void TPowerPointDocument::ReadDocumentContainer(std::uint32_t PersistId)
{
  std::uint32_t offset = 0;
  // Without a document container there is nothing to show, so a missing id is an error here.
  if (!FindPersistOffset(PersistId, offset)) Corrupt();
  qvx::TMemoryStream& s = *DocumentStream;
  TOfficeArtRecordHeader h;
  const std::int64_t end = RequireRecord(s, offset, kDocumentContainer, h);
  ForEachChild(s, end, [&](const TOfficeArtRecordHeader& c, std::int64_t cend) {
    switch (c.Type) {
      case kDocumentAtom: {
        const RawByteString atom = ReadBytes(s, cend, 40);
        // Negative sizes become 0, so no negative width or height reaches the HTML.
        SlideWidth = std::max<std::int32_t>(0, static_cast<std::int32_t>(U32(atom, 0)));
        SlideHeight = std::max<std::int32_t>(0, static_cast<std::int32_t>(U32(atom, 4)));
        break;
      }
      case kEnvironment: ReadEnvironment(cend); break;
      case kExObjList: ReadExObjList(cend); break;
      case kDrawingGroup: ReadPictureStore(cend); break;
      case kSlideListWithText:
        // The instance tells the lists apart: 1 holds masters, 0 holds slides, and other instances
        // are skipped.
        if (c.Instance() == 1) ReadSlideList(cend, Masters);
        else if (c.Instance() == 0) ReadSlideList(cend, Slides);
        break;
      default: break;
    }
  });
}

void TPowerPointDocument::ReadEnvironment(std::int64_t End)
{
  qvx::TMemoryStream& s = *DocumentStream;
  ForEachChild(s, End, [&](const TOfficeArtRecordHeader& c, std::int64_t cend) {
    switch (c.Type) {
      case kFontCollection: ReadFontCollection(cend); break;
      case kTextMasterStyleAtom: ReadMasterTextStyle(s, cend, c.Instance()); break;
      case kTextCFExceptionAtom: {
        // The reader needs somewhere to put colour and font; both are dropped here and only the
        // style set is kept.
        std::int32_t color = 0, font = -1;
        ReadCharacterException(s, color, font, DefaultCharacterStyle);
        break;
      }
      default: break;
    }
  });
}

void TPowerPointDocument::ReadFontCollection(std::int64_t End)
{
  qvx::TMemoryStream& s = *DocumentStream;
  ForEachChild(s, End, [&](const TOfficeArtRecordHeader& c, std::int64_t cend) {
    // Fonts are looked up by position, so embedded font data must not take an entry. Any other
    // unexpected type is an error rather than a gap in the numbering.
    if (c.Type == kFontEmbedDataBlob) return;
    if (c.Type != kFontEntityAtom) Corrupt();
    const RawByteString b = ReadBytes(s, cend, 68);
    TPPTFontEntry font;
    // The name ends at the first zero unit or after 32 units, as a name filling the whole field
    // has no terminator.
    for (std::size_t i = 0; i < 32 && U16(b, 2 * i) != 0; ++i) font.FaceName += static_cast<char16_t>(U16(b, 2 * i));
    font.CharSet = static_cast<std::uint8_t>(b[64]);
    font.PitchFamily = static_cast<std::uint8_t>(b[67]);
    Fonts.push_back(std::move(font));
  });
}

void TPowerPointDocument::ReadExObjList(std::int64_t End)
{
  qvx::TMemoryStream& s = *DocumentStream;
  bool first = true;
  ForEachChild(s, End, [&](const TOfficeArtRecordHeader& c, std::int64_t cend) {
    // The exchange comes first so that the flag drops on the first child whatever its type; that
    // child is never read as an object.
    if (std::exchange(first, false) || c.Type != kExOleEmbedContainer) return;
    // Skips to the body of the object atom by a fixed distance instead of reading the headers in
    // between. Within that body the object id is at byte 8 and the persist id at byte 16.
    ReadBytes(s, cend, 24);
    const RawByteString atom = ReadBytes(s, cend, 24);
    OLEObjects.emplace_back(U32(atom, 8), U32(atom, 16));
    FOLEObjectPersists.try_emplace(U32(atom, 8), U32(atom, 16));
  });
}

void TPowerPointDocument::ReadPictureStore(std::int64_t End)
{
  qvx::TMemoryStream& s = *DocumentStream;
  std::unique_ptr<qvx::TMemoryStream> pictures;
  // The stream is looked for before it is opened, as a presentation may lack it; pictures stored
  // inside the document stream can still be read then.
  if (Container->IndexOf(u"Pictures") >= 0) pictures = Container->GetStream(u"Pictures");
  ReadBytes(s, End, 8);  // the drawing group container's header
  TOfficeArtRecordHeader h;
  if (!ReadOfficeArtHeader(s, h)) return;
  const RawByteString fdgg = ReadBytes(s, End, 16);
  // The cluster entries (8 bytes each) are dropped: skipped in one step.
  const std::int64_t clusters = std::max<std::int64_t>(0, std::int64_t{U32(fdgg, 4)} - 1);
  s.SetPosition(std::min(End, s.Position() + clusters * 8));
  if (!ReadOfficeArtHeader(s, h)) return;
  const std::int64_t storeEnd = std::min(OfficeArtBodyEnd(s, h), End);
  ForEachChild(s, storeEnd, [&](const TOfficeArtRecordHeader& c, std::int64_t) {
    if (c.Type != kFBSE) return;
    TOfficeArtStoreEntry entry;
    const bool read = ReadOfficeArtStoreEntry(s, entry);
    // An entry is added even when reading fails, because shapes refer to pictures by position and
    // a missing one would shift those after it.
    TOfficeArtPicture& picture = Pictures.emplace_back();
    if (!read) return;
    // An offset of all ones means the picture data follows the entry in the document stream;
    // otherwise it is an offset into the pictures stream, and one past its end leaves the picture
    // empty.
    if (entry.DelayOffset == 0xFFFFFFFF) {
      ReadOfficeArtRecord(entry, s, picture);
    } else if (pictures && entry.DelayOffset < pictures->Size()) {
      pictures->SetPosition(entry.DelayOffset);
      ReadOfficeArtRecord(entry, *pictures, picture);
    }
  });
}

void TPowerPointDocument::ReadSlideList(std::int64_t End, std::vector<std::unique_ptr<TPowerPointSlide>>& List)
{
  qvx::TMemoryStream& s = *DocumentStream;
  // Kept outside the visitor because the header atom that sets the type comes before the text it
  // describes.
  std::int32_t textType = 0;
  ForEachChild(s, End, [&](const TOfficeArtRecordHeader& c, std::int64_t cend) {
    if (c.Type == kSlidePersistAtom) {
      auto slide = std::make_unique<TPowerPointSlide>(*this);
      const RawByteString b = ReadBytes(s, cend, 20);
      slide->Persist = {U32(b, 0), U32(b, 4), U32(b, 8), U32(b, 12)};
      List.push_back(std::move(slide));
      return;
    }
    // Text and style atoms belong to the latest persist atom, so any that come before the first
    // one have no slide and are ignored.
    if (List.empty()) return;
    auto& texts = List.back()->OutlineTexts;
    const std::size_t length = static_cast<std::size_t>(cend - s.Position());
    switch (c.Type) {
      case kTextHeaderAtom: textType = static_cast<std::int32_t>(U32(ReadBytes(s, cend, 4), 0)); break;
      case kTextCharsAtom: {
        // Clearing the low bit drops an odd last byte: a length of 7 reads 6 bytes, which is three
        // characters.
        const RawByteString b = ReadBytes(s, cend, length & ~std::size_t{1});
        TOfficeText& text = texts.emplace_back();
        text.TextType = textType;
        text.Text.resize(b.size() / 2);
        for (std::size_t i = 0; i < text.Text.size(); ++i) text.Text[i] = static_cast<char16_t>(U16(b, 2 * i));
        break;
      }
      case kTextBytesAtom: {
        TOfficeText& text = texts.emplace_back();
        text.TextType = textType;
        text.Text = ReadEncodedString(s, length, 1252);
        break;
      }
      case kStyleTextPropAtom:
        if (!texts.empty()) {
          TOfficeText& text = texts.back();
          // The style runs also cover the closing paragraph mark, which the text does not contain,
          // hence one more than its length.
          const std::int32_t budget = static_cast<std::int32_t>(text.Text.size()) + 1;
          // Paragraph runs come first in the atom and the character runs start where they end, so
          // these two calls cannot be swapped.
          ReadParagraphRuns(s, *this, cend, budget, text.ParagraphRuns);
          ReadCharacterRuns(s, cend, budget, text.CharacterRuns);
          // The two centred text types are aligned here on each paragraph run, replacing any
          // alignment the run had set.
          if (text.TextType == 5 || text.TextType == 6)
            for (TOfficeTextRun& run : text.ParagraphRuns) run.Style->SetValue(u"text-align", u"center");
        }
        break;
      default: break;
    }
  });
}

void TPowerPointDocument::ReadSlide(TPowerPointSlide& Slide)
{
  qvx::TMemoryStream& s = *DocumentStream;
  std::uint32_t offset = 0;
  FindPersistOffset(Slide.Persist.PersistId, offset);
  if (offset >= s.Size()) Corrupt();
  s.SetPosition(offset);
  TOfficeArtRecordHeader h;
  if (!ReadOfficeArtHeader(s, h)) Corrupt();
  // A notes record ends the read without an error, leaving the slide with no shapes, master or
  // size from here.
  if (h.Type == kNotes) return;
  if (h.Type != kSlide && h.Type != kMainMaster) Corrupt();
  const std::int64_t end = OfficeArtBodyEnd(s, h);
  TOfficeArtRecordHeader atomHeader;
  if (!ReadOfficeArtHeader(s, atomHeader) || atomHeader.Type != kSlideAtom) Corrupt();
  const std::int64_t atomEnd = std::min(OfficeArtBodyEnd(s, atomHeader), end);
  const RawByteString atom = ReadBytes(s, atomEnd, 24);
  Slide.SlideAtom.Geometry = static_cast<std::int32_t>(U32(atom, 0));
  std::copy_n(atom.begin() + 4, 8, Slide.SlideAtom.Placeholders.begin());
  Slide.SlideAtom.MasterId = U32(atom, 12);
  Slide.SlideAtom.NotesId = U32(atom, 16);
  Slide.SlideAtom.Flags = U16(atom, 20);
  // The id names a master by its slide id, not its persist id. An unknown id leaves Master null
  // and the slide is drawn without one.
  if (Slide.SlideAtom.MasterId != 0)
    if (const auto found = FMastersById.find(Slide.SlideAtom.MasterId); found != FMastersById.end())
      Slide.Master = found->second;
  // The atom may be longer than the 24 bytes read, so the children are looked for from its stated
  // end.
  s.SetPosition(atomEnd);
  ForEachChild(s, end, [&](const TOfficeArtRecordHeader& c, std::int64_t cend) {
    switch (c.Type) {
      case kDrawing: ReadDrawing(Slide, cend); break;
      case kColorSchemeAtom: {
        const RawByteString b = ReadBytes(s, cend, 32);
        for (std::size_t i = 0; i < 8; ++i) Slide.ColorScheme[i] = U32(b, 4 * i);
        Slide.HasColorScheme = true;
        break;
      }
      // These styles go into the document's level arrays, not into Slide; ProcessStyles has to
      // prepare those arrays before the call and collect or clear them after it.
      case kTextMasterStyleAtom: ReadMasterTextStyle(s, cend, c.Instance()); break;
      default: break;
    }
  });
  Slide.IndexShapes();
  Slide.Width = static_cast<float>(SlideWidth / 6);
  Slide.Height = static_cast<float>(SlideHeight / 6);
}

// Walks the nested containers in one flat loop. A group container is entered rather than skipped,
// and the first shape after it becomes the group that later shapes take as Parent until its
// GroupEnd is passed. Shapes are stored flat, in file order.
void TPowerPointDocument::ReadDrawing(TPowerPointSlide& Slide, std::int64_t End)
{
  qvx::TMemoryStream& s = *DocumentStream;
  TOfficeArtRecordHeader h;
  if (!ReadOfficeArtHeader(s, h) || h.Type != kDgContainer) Corrupt();
  const std::int64_t dgEnd = std::min(OfficeArtBodyEnd(s, h), End);
  if (!ReadOfficeArtHeader(s, h) || h.Type != kFDG) Corrupt();
  s.SetPosition(std::min(OfficeArtBodyEnd(s, h), dgEnd));
  TOfficeArtShape* head = nullptr;
  int depth = 0;
  bool groupOpened = false;
  std::int64_t pendingGroupEnd = 0;
  const auto styleReader = [this](qvx::TStream& AStream, std::int64_t AEnd, std::int32_t Budget,
                                  TOfficeTextRuns& ParagraphRuns, TOfficeTextRuns& CharacterRuns) {
    ReadParagraphRuns(AStream, *this, AEnd, Budget, ParagraphRuns);
    ReadCharacterRuns(AStream, AEnd, Budget, CharacterRuns);
  };
  while (s.Position() + 8 <= dgEnd) {
    // A loop, not a single test, because several nested groups can end at the same position.
    while (head && s.Position() >= head->GroupEnd) {
      head = head->Parent;
      --depth;
    }
    if (!ReadOfficeArtHeader(s, h)) break;
    const std::int64_t end = std::min(OfficeArtBodyEnd(s, h), dgEnd);
    if (h.Type == kSpgrContainer) {
      // Deeper groups keep their members in the current group.
      if (depth < TOfficeArtShape::kMaxGroupDepth) {
        groupOpened = true;
        pendingGroupEnd = end;
      }
      continue;  // its children follow
    }
    if (h.Type == kSpContainer) {
      auto shape = std::make_unique<TOfficeArtShape>(&Slide, false);
      // Set before the shape can become head itself, so a group's own shape points to the
      // enclosing group, or to null at the top.
      shape->Parent = head;
      shape->StyleTextReader = styleReader;
      shape->LoadFromStream(s, end);
      if (std::exchange(groupOpened, false)) {
        shape->GroupEnd = pendingGroupEnd;
        // Stays valid after the move below, since that transfers ownership without moving the
        // shape itself.
        head = shape.get();
        ++depth;
      }
      Slide.Shapes.push_back(std::move(shape));
    }
    s.SetPosition(end);
  }
}

// Gives masters and slides their level styles and resolves their shapes. Masters go first because
// a slide's styles may come from its master.
void TPowerPointDocument::ProcessStyles()
{
  // Copies of the presentation-wide levels, since the members serve as scratch space for each
  // master and slide below.
  TStyleTypeLevelArray paragraphs = ParagraphLevels, characters = CharacterLevels;
  InheritTextTypes(paragraphs);
  InheritTextTypes(characters);
  // The index is complete before any master is read, so a master can refer to one that comes later
  // in the list.
  for (const auto& master : Masters) FMastersById.try_emplace(master->Persist.SlideId, master.get());
  for (const auto& master : Masters) {
    // Each master starts from the presentation-wide levels and its own records are read on top;
    // without the reset, one master's styles would carry over to the next.
    ParagraphLevels = paragraphs;
    CharacterLevels = characters;
    ReadSlide(*master);
    master->ParagraphLevels = std::move(ParagraphLevels);
    master->CharacterLevels = std::move(CharacterLevels);
    // A moved-from vector has no guaranteed content, so clearing makes both arrays definitely
    // empty for the code that follows.
    ParagraphLevels.clear();
    CharacterLevels.clear();
    ResolveShapeStyles(*master);
    InheritTextTypes(master->ParagraphLevels);
    InheritTextTypes(master->CharacterLevels);
  }
  // A negative PageLimit counts as 0. With 10 slides and a limit of 3, only the first 3 are read
  // in full.
  const std::size_t read = std::min(Slides.size(), static_cast<std::size_t>(std::max(0, PageLimit)));
  for (std::size_t i = 0; i < read; ++i) {
    TPowerPointSlide& slide = *Slides[i];
    ReadSlide(slide);
    slide.ParagraphLevels = paragraphs;
    slide.CharacterLevels = characters;
    ResolveShapeStyles(slide);
    ParagraphLevels.clear();
    CharacterLevels.clear();
    InheritTextTypes(slide.ParagraphLevels);
    InheritTextTypes(slide.CharacterLevels);
  }
  // Slides past the limit remain in the list and count as parts, so they still get the
  // presentation's size although their records are not read.
  for (std::size_t i = read; i < Slides.size(); ++i) {
    Slides[i]->Width = static_cast<float>(SlideWidth / 6);
    Slides[i]->Height = static_cast<float>(SlideHeight / 6);
  }
}

}  // namespace html
