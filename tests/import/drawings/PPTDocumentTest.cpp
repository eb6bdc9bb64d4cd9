// Binary presentations built here record by record and stored with our own
// compound-file writer: the edit chain and persist directory, slides and
// masters, fonts, and the text styles of paragraphs and characters.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "import/drawings/htPPTDocument.h"
#include "import/metafile/htPictImage.h"
#include "html/base/htZip.h"
#include "storage/CDFWriter.h"
#include "support/Linearity.h"
#include "support/MetafileWriter.h"
#include "support/NullImageService.h"
#include "support/PPTTestDeck.h"
#include "support/ToolRun.h"

namespace {

using namespace html;
using html::testing::TBin;
using namespace ppttest;

std::string U8(StringView s)
{
  return qvx::StringToUtf8(String(s));
}


// Tests that share image-converter registration and two helpers: Simple builds the bytes of a
// small deck and Load parses bytes into a document. Tests that need an unusual record layout fill
// a TPptFile themselves and only use Load. Records go in with Put, which returns the offset that
// the persist directory passed to Edit must carry.
class PPTDocument : public ::testing::Test {
protected:
  void SetUp() override
  {
    // The converter is registered through a static call, so it outlives a single test; TearDown
    // takes it back out so that the next test starts without one.
    THtDocumentConverter::RegisterImageConverter(std::make_shared<qvx::testing::TNullImageService>());
  }
  void TearDown() override { THtDocumentConverter::UnRegisterImageConverter(); }

  // Exceptions from parsing pass straight through to the caller, which the tests of damaged files
  // rely on. The stream is a local and is gone when the document is returned, so later calls such
  // as GetHTML work from what loading kept.
  std::unique_ptr<TPowerPointDocument> Load(const std::string& Bytes, int PageLimit = 2147483647)
  {
    auto doc = std::make_unique<TPowerPointDocument>();
    // The limit has to be set before LoadFromStream, because loading already decides by it which
    // slides keep shapes.
    doc->PageLimit = PageLimit;
    qvx::TMemoryStream stream(Bytes);
    doc->LoadFromStream(stream);
    return doc;
  }

  // One master (persist 2, slide id 0x80000001) with a title shape, slides
  // with persist ids from 3 and slide ids from 256, the document at persist 1.
  TPptFile Simple(const std::vector<std::string>& SlideShapes, const std::string& Environment = {})
  {
    TPptFile f;
    std::map<std::uint32_t, std::uint32_t> dir;
    dir[2] = f.Put(SlideRecord(0, SchemeAtom(0x00FFEEDD) + Drawing(Shape({.Id = 1025, .Text = "Master title"})), true));
    std::string persists;
    // Slide i gets persist id 3 + i and slide id 256 + i, so two shapes strings give persist ids 3
    // and 4 with slide ids 256 and 257. The id pairs go into the document container, the offsets
    // into the directory.
    for (std::size_t i = 0; i < SlideShapes.size(); ++i) {
      dir[3 + i] = f.Put(SlideRecord(0x80000001, Drawing(SlideShapes[i])));
      persists += Persist(3 + i, 256 + i);
    }
    // The document can be written after the slides it lists, since it names them by persist id and
    // the directory supplies the offsets. The edit comes last because it needs the complete
    // directory.
    dir[1] = f.Put(DocumentContainer(Persist(2, 0x80000001), persists, Environment));
    f.Edit(dir, 1);
    return f;
  }
};

TEST_F(PPTDocument, SlidesComeFromTheNewestEditThatHoldsThem)
{
  TPptFile f;
  const std::uint32_t master = f.Put(SlideRecord(0, Drawing(Shape({.Id = 1025}) + Shape({.Id = 1026})), true));
  const std::uint32_t oldSlide = f.Put(SlideRecord(0x80000001, Drawing(Shape({.Text = "Old text"}))));
  const std::uint32_t docOffset = f.Put(DocumentContainer(Persist(2, 0x80000001), Persist(3, 256)));
  f.Edit({{1, docOffset}, {2, master}, {3, oldSlide}}, 1);
  const std::uint32_t newSlide = f.Put(SlideRecord(0x80000001, Drawing(Shape({.Text = "New text", .MasterShape = 1025}))));
  // The second edit lists persist 3 alone. Persists 1 and 2 must therefore still be found through
  // the first edit, while its older offset for 3 must lose to the newer one.
  f.Edit({{3, newSlide}}, 1);

  const auto doc = Load(f.Save());
  const std::string html = U8(doc->GetHTML());
  EXPECT_NE(html.find("New text"), std::string::npos);
  EXPECT_EQ(html.find("Old text"), std::string::npos);
  // Position 0, not merely "found": the slide's div has to be the very start of the output.
  EXPECT_EQ(html.find("<div class=\"slide part\" slide-id=\"256\" style=\"position:relative;width:960px;height:720px;\">"), 0u);
  // The master's second shape is drawn; the first is replaced by the slide's.
  std::size_t masters = 0;
  for (std::size_t at = html.find("master:true"); at != std::string::npos; at = html.find("master:true", at + 1)) ++masters;
  // Two master shapes exist, 1025 and 1026, and the slide's shape names 1025 as its master shape.
  // Drawing both would give 2 here, dropping both would give 0.
  EXPECT_EQ(masters, 1u);
  ASSERT_EQ(doc->Slides.size(), 1u);
  EXPECT_EQ(doc->Slides[0]->Master, doc->Masters[0].get());
  EXPECT_EQ(doc->GetPartCount(), 1);
}

TEST_F(PPTDocument, EditChainVisitsEachEditOnceAndAtMostAThousand)
{
  // An edit whose older edit is itself: offsetLastEdit follows the 8-byte
  // header and two 32-bit fields.
  TPptFile loop = Simple({Shape({.Text = "Hello"})});
  const std::string self = TBin().U32(loop.CurrentEdit).Str();
  // Offset 16 is the 8-byte header plus two times 4 bytes. Four bytes replace four, so the stream
  // keeps its length and the offsets stored elsewhere in it stay valid.
  loop.Doc.replace(loop.CurrentEdit + 16, 4, self);
  EXPECT_NE(U8(Load(loop.Save())->GetHTML()).find("Hello"), std::string::npos);

  // The document's entry lies in the oldest edit: reached behind 999 newer
  // edits, lost behind 1,000.
  for (const int edits : {999, 1000}) {
    // Simple already writes one edit, so the added empty ones make chains of 1,000 and 1,001. None
    // of the added edits has a persist entry, which forces the lookup of the document to walk back
    // to the first.
    TPptFile f = Simple({Shape({.Text = "Hello"})});
    for (int i = 0; i < edits; ++i) f.Edit({}, 1);
    if (edits < TPowerPointDocument::kMaxEdits)
      EXPECT_NO_THROW(Load(f.Save())) << edits;
    else
      EXPECT_THROW(Load(f.Save()), EHtOfficeException) << edits;
  }
}

TEST_F(PPTDocument, PersistEntriesAreReadOnlyAsFarAsTheirRecordHolds)
{
  TPptFile f = Simple({Shape({.Text = "Hello"})});
  // Id 7 claims 4,095 offsets, one is present.
  const std::uint32_t dir = f.Put(Rec(0x1772, 0, TBin().U32(7 | (4095u << 20)).U32(1234).Str()));
  // Taken before the Put that appends the edit record, so the current size is the offset at which
  // that record will start.
  const std::uint32_t edit = static_cast<std::uint32_t>(f.Doc.size());
  // Written by hand because the directory record is hand-made too. The field after the four small
  // ones links to the previous edit, then come the directory's offset and the document's persist
  // id, 1. Without the link to the previous edit the document could not be found.
  f.Put(Rec(0x0FF5, 0, TBin().U32(0).U16(0).U8(0).U8(3).U32(f.CurrentEdit).U32(dir).U32(1).U32(10).U16(1).U16(0).Str()));
  f.CurrentEdit = edit;
  const auto doc = Load(f.Save());
  std::uint32_t offset = 0;
  EXPECT_TRUE(doc->FindPersistOffset(7, offset));
  EXPECT_EQ(offset, 1234u);
  // Id 8 lies within the claimed count, but its offset would have to be read from beyond the
  // record, so it must count as absent.
  EXPECT_FALSE(doc->FindPersistOffset(8, offset));
}

TEST_F(PPTDocument, StructuralFaultsReportACorruptFile)
{
  // A case passes only when loading throws the office exception with exactly this message. Loading
  // without an exception adds a failure naming the case, and an exception of another type is not
  // caught here and fails the test.
  const auto expectCorrupt = [&](const std::string& Bytes, const char* Case) {
    try {
      Load(Bytes);
      ADD_FAILURE() << Case;
    } catch (const EHtOfficeException& e) {
      EXPECT_EQ(U8(e.Message()), "PowerPoint file is corrupted") << Case;
    }
  };
  expectCorrupt(Simple({""}).Save(0x0FF5), "no current user atom");
  TPptFile far = Simple({""});
  // An offset of 1 GiB, far beyond a stream that holds just a few records.
  far.CurrentEdit = 1u << 30;
  expectCorrupt(far.Save(), "edit past the stream");
  TPptFile wrongDoc = Simple({""});
  // Offset 0 is where Simple put its first record, the master. The new edit redirects persist 1
  // there, and being newer it wins over the correct entry.
  wrongDoc.Edit({{1, 0}}, 1);  // the master's record where the document should be
  expectCorrupt(wrongDoc.Save(), "document container of another type");
  TPptFile noAtom;
  // Box 0x03EE is the slide container, here with a drawing but without the atom that SlideRecord
  // would put in front of it.
  const std::uint32_t slide = noAtom.Put(Box(0x03EE, Drawing("")));
  // The nested Put is an argument of Edit, so it runs first and the document record is in the
  // stream before the edit that refers to it. Many tests below use the same form.
  noAtom.Edit({{1, noAtom.Put(DocumentContainer("", Persist(3, 256)))}, {3, slide}}, 1);
  expectCorrupt(noAtom.Save(), "slide without slide atom");
  TPptFile noFdg;
  // The drawing container is present but its inner 0xF002 box is empty, so the drawing's own
  // header record is absent. SlideRecord supplies the slide atom, which keeps this case apart from
  // the previous one.
  const std::uint32_t bare = noFdg.Put(SlideRecord(0, Box(0x040C, Box(0xF002, ""))));
  noFdg.Edit({{1, noFdg.Put(DocumentContainer("", Persist(3, 256)))}, {3, bare}}, 1);
  expectCorrupt(noFdg.Save(), "drawing without FDG");
}

TEST_F(PPTDocument, SlidesPastThePartLimitKeepNoShapes)
{
  const auto doc = Load(Simple({Shape({.Text = "One"}), Shape({.Text = "Two"})}).Save(), 1);
  // The limit of 1 does not shorten the slide list. The second slide stays as an entry without
  // shapes, and below it appears as a div of full size that closes at once.
  ASSERT_EQ(doc->Slides.size(), 2u);
  EXPECT_FALSE(doc->Slides[0]->Shapes.empty());
  EXPECT_TRUE(doc->Slides[1]->Shapes.empty());
  const std::string html = U8(doc->GetHTML());
  EXPECT_NE(html.find("slide-id=\"257\" style=\"position:relative;width:960px;height:720px;\"></div>"), std::string::npos);
  EXPECT_EQ(html.find("Two"), std::string::npos);
}

TEST_F(PPTDocument, FontsKeepTheIndexesOfTheirEntities)
{
  // The record between the two entities is not a font, so it must not use up an index: Verdana is
  // the third record but font 1. Indexes outside the list, 2 and -1, fall back to Arial.
  const std::string fonts = Box(0x07D5, FontEntity("Tahoma") + Rec(0x0FB8, 0, "blob") + FontEntity("Verdana"));
  const auto doc = Load(Simple({""}, fonts).Save());
  EXPECT_EQ(doc->GetFontName(0), u"Tahoma");
  EXPECT_EQ(doc->GetFontName(1), u"Verdana");
  EXPECT_EQ(doc->GetFontName(2), u"Arial");
  EXPECT_EQ(doc->GetFontName(-1), u"Arial");
  EXPECT_EQ(doc->Slides[0]->GetItemText(1), u"Verdana");
}

TEST_F(PPTDocument, PicturesComeInlineOrFromThePicturesStream)
{
  // A PNG record as the store holds it: a 16-byte identifier, one tag byte, then the picture data.
  // The loader goes by the record type, so "PNG!" need not be a real image.
  const std::string png = Rec(0xF01E, 0x6E0, std::string(16, 'u') + "t" + "PNG!");
  // Two store entries: the first points to offset 100 of a separate stream which this file does
  // not have, the second carries the picture record inside itself. The missing stream leaves the
  // first picture empty but keeps its place, so the second is still index 1.
  const std::string store = Box(0x040B, Box(0xF000, Rec(0xF006, 0, TBin().U32(2).U32(1).U32(1).U32(1).Str()) +
                                                        Box(0xF001, StoreEntry(100) + StoreEntry(0xFFFFFFFF, png))));
  TPptFile f;
  const std::uint32_t slide = f.Put(SlideRecord(0, Drawing(Shape({.Text = "Own"}))));
  f.Edit({{1, f.Put(DocumentContainer("", Persist(3, 256), {}, store))}, {3, slide}}, 1);
  const auto doc = Load(f.Save());
  ASSERT_EQ(doc->Pictures.size(), 2u);
  EXPECT_TRUE(doc->Pictures[0].Bytes.empty());  // no "Pictures" stream
  EXPECT_EQ(doc->Pictures[1].Kind, u"PNG");
  TPowerPointSlide& s = *doc->Slides[0];
  EXPECT_EQ(s.GetPicture(1), &doc->Pictures[1]);
  EXPECT_EQ(s.GetPicture(7), &doc->Pictures[1]);  // outside the store: the last entry
  // The same index gives different results on the two objects: the slide falls back to the last
  // picture, the document answers null.
  EXPECT_EQ(doc->GetPicture(7), nullptr);
  // Without a master only the slide's own shapes are drawn.
  EXPECT_EQ(s.Master, nullptr);
  EXPECT_EQ(U8(doc->GetHTML()).find("master:true"), std::string::npos);
  EXPECT_NE(U8(doc->GetHTML()).find("Own"), std::string::npos);
}

// The vector sample picture of tests/fixtures/pict, without its file header,
// deflated behind the metafile header of the picture store.
TEST_F(PPTDocument, APictPictureIsDrawnByThePictPlayerInTheShapesBox)
{
  std::ifstream in(qvx::testing::FixturePath("pict/logo.pict"), std::ios::binary);
  // The store holds the picture without its file header, so the expected bytes must lose it too.
  // If the file could not be opened the string would be empty and substr would throw, which fails
  // the test.
  const std::string pict = std::string(std::istreambuf_iterator<char>(in), {}).substr(TPictImage::kFileHeaderSize);
  TShapeSpec picture;
  // Picture references in shapes count from 1, so this is the store's first entry, Pictures[0].
  picture.Picture = 1;
  TPptFile f;
  const std::uint32_t slide = f.Put(SlideRecord(0, Drawing(Shape(picture))));
  f.Edit({{1, f.Put(DocumentContainer("", Persist(3, 256), {}, PictureStoreOf(PictBlip(pict))))}, {3, slide}}, 1);
  const auto doc = Load(f.Save());
  ASSERT_EQ(doc->Pictures.size(), 1u);
  EXPECT_EQ(doc->Pictures[0].Kind, u"PICT");
  // The blip was deflated when the deck was built, so equality here shows that the loader inflated
  // it and dropped the metafile header.
  EXPECT_EQ(std::string(doc->Pictures[0].Bytes.begin(), doc->Pictures[0].Bytes.end()), pict);
  // The anchor 60, 60, 600, 300 in master units is a box of 90 x 40 px.
  String svg;
  // Six master units make a pixel: (600 - 60) / 6 = 90 wide and (300 - 60) / 6 = 40 high.
  PictToHTML(pict, TRectF{0, 0, 90, 40}, svg, false, {});
  // Stops the test if the expected drawing came out empty, because searching the page for an empty
  // string would succeed whatever the page holds.
  ASSERT_NE(U8(svg).find("Logo</text>\n</svg>"), std::string::npos) << U8(svg);
  const std::string html = U8(doc->GetHTML());
  EXPECT_NE(html.find(U8(svg)), std::string::npos) << html;
  EXPECT_EQ(html.find("data:image/PICT"), std::string::npos) << html;
}

// Counts occurrences that do not overlap, continuing behind each match. Part must not be empty, as
// the search would then never move on.
std::size_t Count(const std::string& Text, const std::string& Part)
{
  std::size_t n = 0;
  for (std::size_t at = Text.find(Part); at != std::string::npos; at = Text.find(Part, at + Part.size())) ++n;
  return n;
}

TEST_F(PPTDocument, MasterShapesOnManySlidesStopAtTheShapeBudget)
{
  TPptFile f;
  std::string masterShapes;
  // 60 master shapes on 1,000 slides would be 60,000 drawn shapes, enough to exceed the budget.
  for (int i = 0; i < 60; ++i) masterShapes += Shape({.Id = 1025 + i});
  std::map<std::uint32_t, std::uint32_t> dir{{2, f.Put(SlideRecord(0, Drawing(masterShapes), true))}};
  const std::uint32_t slide = f.Put(SlideRecord(0x80000001, Drawing("")));
  std::string persists;
  for (std::uint32_t i = 0; i < 1000; ++i) {
    // All 1,000 persist ids lead to the same slide record. The file stays small while the slide
    // list is long, which is how a few bytes could ask for a large amount of output.
    dir[3 + i] = slide;
    persists += Persist(3 + i, 256 + i);
  }
  dir[1] = f.Put(DocumentContainer(Persist(2, 0x80000001), persists));
  f.Edit(dir, 1);
  const auto doc = Load(f.Save());
  const std::string html = U8(doc->GetHTML());
  // The budget limits shapes and not slides, so the slides after it is used up still get their
  // div.
  EXPECT_EQ(Count(html, "class=\"slide part\""), 1000u);
  EXPECT_EQ(doc->RenderedShapes, TPowerPointDocument::kMaxRenderedShapes);
  EXPECT_LE(Count(html, "position:absolute;"), static_cast<std::size_t>(TPowerPointDocument::kMaxRenderedShapes));
  // The lower bound catches a budget that stops drawing much too early, which the upper bound
  // alone would let pass.
  EXPECT_GE(Count(html, "master:true"), 48000u);
  EXPECT_LT(html.size(), 2000 * f.Doc.size());
}

TEST_F(PPTDocument, RepeatedPictureReferencesStopAtThePictureBudget)
{
  // 16 KiB for the whole payload: "PNG!" takes 4 bytes and the filler the remaining kSize - 4. A
  // thousand references would repeat 16,384,000 bytes of picture data from one stored copy.
  constexpr std::size_t kSize = 16 << 10;
  std::string shapes;
  for (int i = 0; i < 1000; ++i) shapes += Shape({.Id = 2 + i, .Picture = 1});
  TPptFile f;
  const std::uint32_t slide = f.Put(SlideRecord(0, Drawing(shapes)));
  f.Edit({{1, f.Put(DocumentContainer("", Persist(3, 256), {}, PictureStore("PNG!" + std::string(kSize - 4, 'p'))))}, {3, slide}}, 1);
  const auto doc = Load(f.Save());
  // Read before GetHTML, because drawing pictures takes their size off this counter.
  const std::int64_t budget = doc->PictureBytesLeft;
  // The allowance has a fixed base and a part that grows with the input, measured as the document
  // stream plus the stored picture.
  EXPECT_EQ(budget, TPowerPointDocument::kMinPictureBudget +
                        TPowerPointDocument::kPictureBudgetPerFileByte *
                            static_cast<std::int64_t>(f.Doc.size() + doc->Pictures[0].Bytes.size()));
  const std::string html = U8(doc->GetHTML());
  const std::size_t drawn = Count(html, "<img index=\"0\"");
  EXPECT_GT(drawn, 0u);
  EXPECT_LT(drawn, 1000u);
  EXPECT_LE(static_cast<std::int64_t>(drawn * doc->Pictures[0].Bytes.size()), budget);
  // Once pictures were refused nothing may be left over, not even a remainder smaller than one
  // picture.
  EXPECT_EQ(doc->PictureBytesLeft, 0);
}

// An embedded object whose storage holds an enhanced-metafile presentation.
TEST_F(PPTDocument, AnEmbeddedObjectShowsItsPreview)
{
  RawByteString emf;
  // Stands in for the real renderer: it records the bytes it receives and returns a recognisable
  // string. It holds a reference to the local variable emf, and the setter is static, so it has to
  // be cleared before the test ends.
  THtOfficeDocument::SetMetafileRenderer([&](const RawByteString& Data, const TRect&, bool, StringView) {
    emf = Data;
    return String(u"<svg id=\"preview\"/>");
  });
  // The presentation stream: a marker, clipboard format 14 (enhanced metafile), header fields with
  // 16 filler bytes, the extent 100 by 50, and the data length 4 followed by the 4 bytes of
  // "EMF!".
  const std::string pres = TBin().U32(0xFFFFFFFF).U32(14).U32(4).Raw(std::string(16, 'a')).U32(100).U32(50)
                               .U32(4).Str() + "EMF!";
  qvx::TCDFWriter storage;
  storage.Root().CreateStream(u"\002OlePres000", pres);
  qvx::TMemoryStream storageBytes;
  storage.SaveToStream(storageBytes);
  TBytes packed;
  THtZIP::ZCompress(TBytes(storageBytes.Data().begin(), storageBytes.Data().end()), packed);
  // Instance 1 marks the storage as compressed. Its payload begins with the unpacked size in 4
  // bytes, followed by the deflated compound file.
  const std::string stg = Rec(0x1011, 1, TBin().U32(static_cast<std::uint32_t>(storageBytes.Data().size())).Str() +
                                             std::string(packed.begin(), packed.end()));
  // The object atom links the two ids: 7 is the object's id, by which shapes and GetObjectHTML
  // name it, and 9 is the persist id under which its storage is found. The directory below
  // therefore maps 9 to the storage record.
  const std::string objects = Box(0x0409, Rec(0x040A, 0, TBin().U32(1).U32(1).Str()) +
                                              Box(0x0FCC, Rec(0x0FCD, 0, TBin().U32(0).U32(0).Str()) +
                                                              Rec(0x0FC3, 0, TBin().I32s({1, 0, 7, 0, 9, 0}).Str())));
  TPptFile f;
  const std::uint32_t slide = f.Put(SlideRecord(0, Drawing(Shape({.Text = "Object"}))));
  const std::uint32_t object = f.Put(stg);
  f.Edit({{1, f.Put(DocumentContainer("", Persist(3, 256), {}, objects))}, {3, slide}, {9, object}}, 1);
  const auto doc = Load(f.Save());
  EXPECT_EQ(doc->Slides[0]->GetObjectHTML(u"7"), u"<svg id=\"preview\"/>");
  EXPECT_EQ(emf, "EMF!");
  EXPECT_EQ(doc->Slides[0]->GetObjectHTML(u"8"), u"");  // no such object
  // Removes the callback while emf still exists, and leaves no renderer behind for other tests.
  THtOfficeDocument::SetMetafileRenderer({});
}

TEST_F(PPTDocument, OutlineTextsOfTheSlideListKeepTheirTypeAndRuns)
{
  // One paragraph run and one character run, both with an empty mask. Their length is 6 for the
  // five letters of "Title" because the paragraph end counts as a character.
  const std::string runs = TBin().U32(6).U16(0).U32(0).U32(6).U32(0).Str();
  // The texts follow the slide's persist atom and belong to that slide. A header record gives the
  // type, then comes the text: 0x0FA0 holds UTF-16, 0x0FA8 one byte per character, so byte 0xE9
  // must become U+00E9.
  const std::string outline = Persist(3, 256) + Rec(0x0F9F, 0, TBin().U32(6).Str()) + Rec(0x0FA0, 0, UTF16("Title")) +
                              Rec(0x0FA1, 0, runs) + Rec(0x0F9F, 0, TBin().U32(1).Str()) +
                              Rec(0x0FA8, 0, "Body \xE9");
  TPptFile f;
  // A slide without a drawing, so the texts found below can only come from the outline.
  const std::uint32_t slide = f.Put(SlideRecord(0, ""));
  f.Edit({{1, f.Put(DocumentContainer("", outline))}, {3, slide}}, 1);
  const auto doc = Load(f.Save());
  TPowerPointSlide& s = *doc->Slides[0];
  ASSERT_EQ(s.OutlineTexts.size(), 2u);
  const TOfficeText title = s.GetTextRuns(0);
  EXPECT_EQ(title.Text, u"Title");
  EXPECT_EQ(title.TextType, 6);
  ASSERT_EQ(title.ParagraphRuns.size(), 1u);
  // The run sets no property, so the alignment can only come from text type 6.
  EXPECT_EQ(title.ParagraphRuns[0].Style->GetValue(u"text-align"), u"center");  // centre title
  EXPECT_EQ(title.CharacterRuns.size(), 1u);
  EXPECT_EQ(s.GetTextRuns(1).Text, u"Body \u00E9");
  EXPECT_EQ(s.GetTextRuns(1).TextType, 1);
  EXPECT_TRUE(s.GetTextRuns(2).Text.empty());
  EXPECT_TRUE(s.GetTextRuns(-1).Text.empty());
}

TEST_F(PPTDocument, NotesReachedThroughAPersistAtomReadNothing)
{
  TPptFile f;
  // A notes container with a valid atom and drawing, put where the slide list expects a slide.
  // Unlike a document of the wrong type this is no error: the slide keeps its place and stays
  // empty.
  const std::uint32_t notes = f.Put(Box(0x03F0, SlideAtom(0) + Drawing(Shape({.Text = "Notes"}))));
  f.Edit({{1, f.Put(DocumentContainer("", Persist(3, 256)))}, {3, notes}}, 1);
  const auto doc = Load(f.Save());
  ASSERT_EQ(doc->Slides.size(), 1u);
  EXPECT_TRUE(doc->Slides[0]->Shapes.empty());
  EXPECT_EQ(U8(doc->GetHTML()).find("Notes"), std::string::npos);
}

TEST_F(PPTDocument, MasterChainsStopAtAMasterAlreadyVisited)
{
  TPptFile f;
  // The master names itself as its master.
  const std::uint32_t master = f.Put(SlideRecord(0x80000001, SchemeAtom(0x00332211), true));
  const std::uint32_t slide = f.Put(SlideRecord(0x80000001, Drawing(Shape({.Text = "Body"}))));
  f.Edit({{1, f.Put(DocumentContainer(Persist(2, 0x80000001), Persist(3, 256)))}, {2, master}, {3, slide}}, 1);
  const auto doc = Load(f.Save());
  const TPowerPointSlide& m = *doc->Masters[0];
  EXPECT_EQ(m.Master, &m);
  // The slide and its master. The master's link to itself must end the walk, otherwise the list
  // would grow without end.
  EXPECT_EQ(doc->Slides[0]->StyleSources().size(), 2u);
  // Index 0xFE on the master: asked of its master, itself, then answered raw.
  EXPECT_EQ(m.GetSchemeColor(0xFE123456), 0xFE123456u);
  // The slide has no scheme, so entry 0 is taken from the master: 0x00332211, returned with the
  // top byte set to 0xFF.
  EXPECT_EQ(doc->Slides[0]->GetSchemeColor(0xFFFFFFFF), 0xFF332211u);
  EXPECT_NE(U8(doc->GetHTML()).find("Body"), std::string::npos);
}

TEST_F(PPTDocument, SchemeColoursOfSlidesAndMasters)
{
  TPptFile f = Simple({""});
  const auto doc = Load(f.Save());
  TPowerPointSlide& slide = *doc->Slides[0];
  // No scheme of its own: the master's.
  EXPECT_EQ(slide.GetSchemeColor(0x01000000), 0xFF111111u);
  // Changed on the loaded document. With a scheme of its own the slide must stop asking the master
  // for entry 0.
  slide.HasColorScheme = true;
  slide.ColorScheme[0] = 0x00ABCDEF;
  // A character colour of scheme entry 0 is stored as -1.
  EXPECT_EQ(slide.GetSchemeColor(0xFFFFFFFF), 0xFFABCDEFu);
  // 0xFE asks the master, whose answer without a master of its own is the value.
  EXPECT_EQ(slide.GetSchemeColor(0xFE010203), 0xFE010203u);
  slide.Master = nullptr;
  EXPECT_EQ(slide.GetSchemeColor(0xFE010203), 0xFE010203u);
}

TEST_F(PPTDocument, GroupsDeeperThanTheLimitKeepTheirShapesInTheOuterGroup)
{
  std::string nested = Shape({.Id = 9});
  // Each pass wraps the result in one more group and puts that group's own shape first. The
  // innermost shape, id 9, therefore stays last in file order and is the back of the shape list.
  for (int i = 0; i < 100; ++i) nested = Box(0xF003, Box(0xF004, Rec(0xF00A, 0, TBin().I32(100 + i).U32(1).Str(), 2)) + nested);
  const auto doc = Load(Simple({nested}).Save());
  int depth = 0;
  // Counts the shape itself as well as its ancestors, which explains the + 1 in the limit below.
  // All 100 levels kept would give a larger count.
  for (const TOfficeArtShape* s = doc->Slides[0]->Shapes.back().get(); s; s = s->Parent) ++depth;
  EXPECT_LE(depth, TOfficeArtShape::kMaxGroupDepth + 1);
  EXPECT_EQ(doc->Slides[0]->Shapes.back()->Id, 9);
}

// A group (with the table property, when asked for) of cells with texts;
// anchors top, left, right, bottom in master units, six to a pixel.
struct TCellSpec {
  std::string Text;
  std::array<std::int32_t, 4> Anchor;
};

// Builds a group whose own shape has id 50 and whose cells have ids from 51 in the order given.
// The tests look cells up by these ids, so reordering Cells changes which id belongs to which
// text.
std::string TableGroup(bool TableProperty, const std::vector<TCellSpec>& Cells)
{
  TBin props;
  if (TableProperty) props.U16(0x03A0).U32(1);
  const std::string group =
      Box(0xF004,
          Rec(0xF009, 0, TBin().I32s({0, 0, 600, 240}).Str()) + Rec(0xF00A, 0, TBin().I32(50).U32(0x201).Str(), 2) +
              Rec(0xF00B, TableProperty ? 1 : 0, props.Str(), 3) + Rec(0xF010, 0, TBin().I32s({0, 0, 600, 240}).Str()));
  std::string cells;
  std::int32_t id = 51;
  for (const TCellSpec& cell : Cells) cells += Shape({.Id = id++, .Text = cell.Text, .Anchor = cell.Anchor});
  return Box(0xF003, group + cells);
}

// A 2x2 table whose first cell's text has two lines.
std::string TwoByTwo(bool TableProperty)
{
  // The edges are 0, 300, 600 across and 0, 120, 240 down, which makes rows of 120 / 6 = 20 px.
  return TableGroup(TableProperty, {{"Line one\rLine two", {0, 0, 300, 120}},
                                    {"B", {0, 300, 600, 120}},
                                    {"C", {120, 0, 300, 240}},
                                    {"D", {120, 300, 600, 240}}});
}

TEST_F(PPTDocument, TableGroupsAreOneTableWhoseRowsGrowToTheirText)
{
  const std::string html = U8(Load(Simple({TwoByTwo(true)}).Save())->GetHTML());
  ASSERT_EQ(Count(html, "<table"), 1u) << html;
  EXPECT_EQ(Count(html, "<tr"), 2u);
  EXPECT_EQ(Count(html, "<td"), 4u);
  // A row's height is a minimum, the cells have none of their own.
  EXPECT_EQ(Count(html, "<tr style=\"height: 20px;\">"), 2u);
  const std::size_t cell = html.find("<td");
  // Cuts out the first cell up to its end tag, so the search for "height" does not meet the one on
  // the row.
  const std::string first = html.substr(cell, html.find("</td>", cell) - cell);
  EXPECT_NE(first.find("Line one"), std::string::npos);
  EXPECT_NE(first.find("Line two"), std::string::npos);
  EXPECT_EQ(first.find("height"), std::string::npos);
  EXPECT_LT(html.find("Line two"), html.find(">C<"));
}

TEST_F(PPTDocument, GroupsWithoutTablePropertiesKeepTheirShapes)
{
  const std::string html = U8(Load(Simple({TwoByTwo(false)}).Save())->GetHTML());
  EXPECT_EQ(html.find("<table"), std::string::npos);
  // Ids 51 to 54 are the four cells, which now have to appear as separate shapes.
  for (const char* id : {"51", "52", "53", "54"})
    EXPECT_NE(html.find(std::string("<div shape-id=\"") + id + "\""), std::string::npos) << id;
}

TEST_F(PPTDocument, TableCellsSpanTheEdgesTheyCover)
{
  // A header across both columns, a cell down both lower rows, and two more.
  const std::string deck = Simple({TableGroup(true, {{"D", {180, 300, 600, 240}},
                                                     {"Head", {0, 0, 600, 60}},
                                                     {"Side", {60, 0, 300, 240}},
                                                     {"B", {60, 300, 600, 180}}})})
                               .Save();
  const std::string html = U8(Load(deck)->GetHTML());
  EXPECT_NE(html.find("<td shape-id=\"52\" colspan=\"2\""), std::string::npos) << html;
  EXPECT_NE(html.find("<td shape-id=\"53\" rowspan=\"2\""), std::string::npos) << html;
  EXPECT_EQ(Count(html, "<tr"), 3u);
  // Cells in reading order whatever order the file stores them in.
  EXPECT_LT(html.find(">Head<"), html.find(">Side<"));
  EXPECT_LT(html.find(">B<"), html.find(">D<"));
}

TEST_F(PPTDocument, TableGroupsAreWrittenInLinearTime)
{
  // N cells each on a row and a column of its own: the grid has N^2 places,
  // the work only N.
  std::string bytes;
  const auto prepare = [&](int N) {
    std::vector<TCellSpec> cells;
    // Cell i occupies the square from 6i to 6i + 6 in both directions, one pixel on the diagonal.
    // No two cells share a row or column.
    for (int i = 0; i < N; ++i) cells.push_back({"x", {6 * i, 6 * i, 6 * i + 6, 6 * i + 6}});
    bytes = Simple({TableGroup(true, cells)}).Save();
  };
  // Reads the deck that prepare left in bytes. The check on the count keeps a fast but incomplete
  // result from passing.
  const auto load = [&](int N) { EXPECT_EQ(Count(U8(Load(bytes)->GetHTML()), "<td"), static_cast<std::size_t>(N)); };
  EXPECT_TRUE(qvx::testing::GrowsLinearly(prepare, load, 150));
}

TEST_F(PPTDocument, ManyShapeContainersAreBoundByTheStream)
{
  std::string shapes;
  // An empty container is a bare record header, yet it still counts as a shape. The number of
  // shapes is thus limited by the length of the stream and not by a fixed maximum.
  for (int i = 0; i < 20000; ++i) shapes += Box(0xF004, "");
  const auto doc = Load(Simple({shapes}).Save());
  EXPECT_EQ(doc->Slides[0]->Shapes.size(), 20001u);  // with the patriarch
}

TEST_F(PPTDocument, MastersAndMasterShapesAreFoundInLinearTime)
{
  // N masters, N slides naming the last one, N master shapes and N slide
  // shapes naming them.
  std::string bytes;
  const auto prepare = [&](int N) {
    TPptFile f;
    std::map<std::uint32_t, std::uint32_t> dir;
    std::string masterShapes, slideShapes, masters, slides;
    for (int i = 0; i < N; ++i) {
      masterShapes += Shape({.Id = 2000 + i});
      // Shape i names master shape 2000 + i, so the lookups cover the whole list of master shapes.
      // Comparing one by one would cost N times N steps.
      slideShapes += Shape({.Id = 2, .MasterShape = 2000 + i});
    }
    for (int i = 0; i < N; ++i) {
      // Only the last master has shapes, and below only the first slide has them, which keeps the
      // file itself linear in N. Any faster growth in time then comes from the lookups.
      dir[10 + i] = f.Put(SlideRecord(0, i == N - 1 ? Drawing(masterShapes) : std::string(), true));
      masters += Persist(10 + i, 0x80000000 + i);
      // All slides name the last master, the worst case for a search that starts at the front of
      // the list.
      dir[10 + N + i] = f.Put(SlideRecord(0x80000000 + N - 1, i == 0 ? Drawing(slideShapes) : std::string()));
      slides += Persist(10 + N + i, 256 + i);
    }
    dir[1] = f.Put(DocumentContainer(masters, slides));
    f.Edit(dir, 1);
    bytes = f.Save();
  };
  const auto load = [&](int N) {
    const auto doc = Load(bytes);
    EXPECT_EQ(doc->Slides.back()->Master, doc->Masters.back().get());
    EXPECT_EQ(doc->Slides[0]->Shapes.size(), static_cast<std::size_t>(N) + 1);
  };
  EXPECT_TRUE(qvx::testing::GrowsLinearly(prepare, load, 150));
}

// ---- text styles ----

std::string ParagraphException(std::uint32_t Mask, const std::string& Fields)
{
  return TBin().U32(Mask).Str() + Fields;
}

struct TParagraph {
  String Prefix;
  TCSSStyleSet Style;
  // Stream position after reading. A field of the wrong width would shift whatever follows it, and
  // this shows it even when the style looks right.
  std::int64_t Consumed = 0;
};

TParagraph ReadParagraph(const std::string& Bytes, bool Master = false)
{
  // A new document has no fonts, so a font index in the bytes resolves to Arial.
  TPowerPointDocument doc;
  qvx::TMemoryStream s(Bytes);
  TParagraph p;
  ReadParagraphException(s, doc, Master, p.Prefix, p.Style);
  p.Consumed = s.Position();
  return p;
}

TEST(PPTTextStyles, ParagraphFieldsAreReadAtTheirOffsets)
{
  // Bullet character without the flag word, then line spacing.
  const TParagraph bullet = ReadParagraph(ParagraphException(0x80 | 0x1000, TBin().U16(0x2022).U16(100).Str()));
  EXPECT_EQ(bullet.Prefix, u"&#8226;");
  EXPECT_EQ(bullet.Style.GetValue(u"line-height"), u"1.2");
  EXPECT_EQ(bullet.Consumed, 8);
  // Read as a signed number 0xFDC0 is -576. Negative spacing is an absolute distance, so 576 / 6 =
  // 96 px.
  EXPECT_EQ(ReadParagraph(ParagraphException(0x1000, TBin().U16(0xFDC0).Str())).Style.GetValue(u"line-height"), u"96px");
  // The flag word: bullet on; font, size and colour wrap the prefix.
  const TParagraph wrapped = ReadParagraph(ParagraphException(
      0x0F | 0x10 | 0x40 | 0x20 | 0x800, TBin().U16(0x0F).U16(3).U16(0xFFF4).U32(0x00563412).U16(1).Str()));
  EXPECT_EQ(wrapped.Prefix, u"<span style=\"color: #123456\"><span style=\"font-size: 12pt\"><span style=\"font-family: "
                            u"'Arial'\">li</span></span></span>");
  EXPECT_EQ(wrapped.Style.GetValue(u"text-align"), u"center");
  // The bullet font's name cannot end the style attribute.
  TPowerPointDocument doc;
  doc.Fonts.push_back({u"Evil'\"<x>"});
  qvx::TMemoryStream font(ParagraphException(0x0F | 0x10, TBin().U16(3).U16(0).Str()));
  String prefix;
  TCSSStyleSet style;
  ReadParagraphException(font, doc, false, prefix, style);
  // The name starts at index 27, behind the tag, the property name and the opening quote. From 28
  // on, the first quote or angle bracket has to be the closing quote, so none from the font name
  // may be left.
  EXPECT_EQ(U8(prefix).find_first_of("\"'<", 28), U8(prefix).find("'\">li"));
  // Margins and indents in master units; a master level counts the indent from the margin.
  const std::string indents = ParagraphException(0x100 | 0x400 | 0x2000, TBin().U16(50).U16(576).U16(288).Str());
  EXPECT_EQ(ReadParagraph(indents).Style.GetValue(u"margin-top"), u"8px");
  EXPECT_EQ(ReadParagraph(indents).Style.GetValue(u"margin-left"), u"96px");
  EXPECT_EQ(ReadParagraph(indents).Style.GetValue(u"text-indent"), u"48px");
  EXPECT_EQ(ReadParagraph(indents, true).Style.GetValue(u"text-indent"), u"");
}

TEST(PPTTextStyles, CharacterExceptions)
{
  // The mask names both bold and italic but the flag word sets only bold, so italic is switched
  // off explicitly and not just left alone. The fields after it are font 4, size 18, colour 0 and
  // position 0xFFFF, which is -1 and lowers the text.
  qvx::TMemoryStream s(TBin().U32(0x1 | 0x2 | 0x10000 | 0x20000 | 0x40000 | 0x80000).U16(1).U16(4).U16(18).U32(0).U16(0xFFFF).Str());
  std::int32_t color = 0, font = -1;
  TCSSStyleSet style;
  style.SetValue(u"font-style", u"italic");
  ReadCharacterException(s, color, font, style);
  EXPECT_EQ(style.GetValue(u"font-weight"), u"bold");
  EXPECT_EQ(style.GetValue(u"font-style"), u"");  // cleared by the run
  EXPECT_EQ(style.GetValue(u"vertical-align"), u"sub");
  // The lowered position decides the size, so the 18 read just before does not remain.
  EXPECT_EQ(style.GetValue(u"font-size"), u"0.8em");
  EXPECT_EQ(font, 4);
  // Colour 0 comes back as -1, the form in which scheme entry 0 is kept.
  EXPECT_EQ(color, -1);
}

TEST(PPTTextStyles, RunCountsOfTwoToTheThirtyFirstStopTheLists)
{
  const std::string runs = TBin().U32(0x80000000).U16(0).U32(0).U32(0x80000000).U32(0).Str();
  qvx::TMemoryStream s(runs);
  TPowerPointDocument doc;
  TOfficeTextRuns paragraphs, characters;
  ReadParagraphRuns(s, doc, static_cast<std::int64_t>(runs.size()), 6, paragraphs);
  // Continues on the same stream where the paragraph runs stopped, so the two calls must stay in
  // this order.
  ReadCharacterRuns(s, static_cast<std::int64_t>(runs.size()), 6, characters);
  ASSERT_EQ(paragraphs.size(), 1u);
  // 2^31 does not fit a signed 32-bit length and is held at the largest value instead of turning
  // negative.
  EXPECT_EQ(paragraphs[0].Length, INT32_MAX);
  EXPECT_TRUE(characters.empty());
}

TEST_F(PPTDocument, BulletsAndStyledRunsReachTheSlide)
{
  // "One\rTwo": a bulleted paragraph of 4 characters, then one with a bullet character.
  const std::string style = TBin().U32(4).U16(0).Str() + ParagraphException(0x01, TBin().U16(1).Str()) +
                            TBin().U32(4).U16(1).Str() + ParagraphException(0x80, TBin().U16(0x2013).Str()) +
                            TBin().U32(8).Str() + TBin().U32(0x40000).U32(0xFFFFFFFF).Str();
  const auto doc = Load(Simple({Shape({.Text = "One\rTwo", .StyleText = style})}).Save());
  const TOfficeArtShape& shape = *doc->Slides[0]->Shapes.back();
  ASSERT_EQ(shape.ParagraphRuns.size(), 2u);
  // "li" marks a plain bullet to be written as a list item, while a bullet character is kept as a
  // character reference: 0x2013 is 8211.
  EXPECT_EQ(shape.ParagraphRuns[0].Prefix, u"li");
  EXPECT_EQ(shape.ParagraphRuns[1].Prefix, u"&#8211;");
  ASSERT_EQ(shape.CharacterRuns.size(), 1u);
  EXPECT_EQ(shape.CharacterRuns[0].Color, -1);
  const std::string html = U8(doc->GetHTML());
  EXPECT_NE(html.find("<ul"), std::string::npos);
  EXPECT_NE(html.find("<li"), std::string::npos);
  EXPECT_NE(html.find("&#8211;"), std::string::npos);
}

TEST_F(PPTDocument, AMasterShapesBoldSurvivesARunThatClearsIt)
{
  const auto doc = Load(Simple({Shape({.Text = "Body", .MasterShape = 1025})}).Save());
  TPowerPointSlide& slide = *doc->Slides[0];
  TOfficeArtShape& shape = *slide.Shapes.back();
  ASSERT_NE(shape.MasterShape, nullptr);
  // Bold is added after loading, when styles were already resolved, so the test has to call
  // ResolveShapeStyles itself. The run's own style is empty, which leaves the master shape as the
  // only source of bold.
  shape.MasterShape->CharacterBaseStyle.SetValue(u"font-weight", u"bold");
  shape.CharacterRuns = {{1, 4, 0, {}, std::make_shared<TCSSStyleSet>()}};
  ResolveShapeStyles(slide);
  EXPECT_EQ(shape.CharacterRuns[0].Style->GetValue(u"font-weight"), u"bold");
}

TEST_F(PPTDocument, MasterTextStylesGiveTheLevelsOfATextType)
{
  // Body (type 1), one level: bold and left margin 576.
  const std::string level = ParagraphException(0x100, TBin().U16(576).Str()) + TBin().U32(0x1).U16(1).Str();
  // The record's instance is the text type, and the payload starts with the number of levels. It
  // sits in the document's environment, so the slide has to inherit it.
  const std::string environment = Rec(0x0FA3, 1, TBin().U16(1).Str() + level);
  const auto doc = Load(Simple({Shape({.Text = "Body"})}, environment).Save());
  const TPowerPointSlide& slide = *doc->Slides[0];
  ASSERT_GE(slide.ParagraphLevels.size(), 9u);  // types 5-8 inherited
  EXPECT_EQ(slide.ParagraphLevels[1][0].Style->GetValue(u"margin-left"), u"96px");
  // Type 5 is not in the file; it takes its levels from body, type 1.
  EXPECT_EQ(slide.CharacterLevels[5][0].Style->GetValue(u"font-weight"), u"bold");
  const TOfficeArtShape& shape = *slide.Shapes.back();
  // The shape is given no style text, so the margin and weight on its first runs have to come from
  // the levels.
  EXPECT_EQ(shape.ParagraphRuns[0].Style->GetValue(u"margin-left"), u"96px");
  EXPECT_EQ(shape.CharacterRuns[0].Style->GetValue(u"font-weight"), u"bold");
}

}  // namespace

namespace {

// The hostile seeds load, and each still shows the text it carries.
TEST_F(PPTDocument, HostileSeedsLoadAndShowTheirSlides)
{
  const struct {
    const char* File;
    const char* Text;
    // Expected size of the first slide's shape list, including the patriarch: 2 means one real
    // shape. A value of 0 marks a file that may be refused with the office exception.
    std::size_t Shapes;
  } cases[] = {
      {"edit-pointing-at-itself.ppt", "Body text", 2},
      {"persist-count-past-its-record.ppt", "", 0},
      {"master-of-itself.ppt", "Body text", 2},
      {"100000-shape-containers.ppt", "", 100001},
      {"ole-storage-of-4-gib.ppt", "Object", 2},
      {"style-runs-of-2-to-the-31.ppt", "Runs", 2},
  };
  for (const auto& c : cases) {
    qvx::TMemoryStream file;
    file.LoadFromFile(qvx::Utf8ToString(std::string(QVX_FIXTURES) + "/regress/ppt/" + c.File));
    std::unique_ptr<TPowerPointDocument> doc;
    try {
      doc = Load(file.Data());
    } catch (const EHtOfficeException& e) {
      // Refusal is accepted only where no shapes were expected; for the other files it is a
      // failure that shows the message.
      EXPECT_EQ(c.Shapes, 0u) << c.File << ": " << U8(e.Message());
      continue;
    }
    ASSERT_FALSE(doc->Slides.empty()) << c.File;
    EXPECT_EQ(doc->Slides[0]->Shapes.size(), c.Shapes) << c.File;
    // An empty Text is found in whatever string is searched, so for those files only the shape
    // count is decisive.
    EXPECT_NE(U8(doc->GetHTML()).find(c.Text), std::string::npos) << c.File;
    // Objects listed in these files must yield an empty preview, without an exception. The id is
    // passed as text because that is how shapes refer to it.
    for (const auto& object : doc->OLEObjects) EXPECT_EQ(doc->Slides[0]->GetObjectHTML(qvx::IntToStr(object.first)), u"");
  }
}

}  // namespace

namespace {

// The sample deck of tests/fixtures/office/make_office.py: three slides, a
// body with bullets on two levels, a filled rectangle and a PNG picture.
TEST_F(PPTDocument, ThePitchSampleShowsItsSlides)
{
  qvx::TMemoryStream file;
  file.LoadFromFile(qvx::Utf8ToString(std::string(QVX_FIXTURES) + "/office/pitch.ppt"));
  const auto doc = Load(file.Data());
  ASSERT_EQ(doc->Slides.size(), 3u);
  // Stops before Pictures[0] is read if the store came out empty.
  ASSERT_EQ(doc->Pictures.size(), 1u);
  EXPECT_EQ(doc->Pictures[0].Kind, u"PNG");
  const std::string html = U8(doc->GetHTML());
  // One list for text, bullets, the rectangle's fill colour and the embedded picture. A failure
  // names the missing part, and the remaining ones are still checked.
  for (const char* text : {"Mill pitch", "Why our mill", "The mill", "Fresh flour", "Ground every morning", "&#8211;",
                           "<li", "#c06020", "data:image/PNG;base64,iVBORw0KGgo",
                           // the second level's margin adds to the text box's inset
                           "margin-left:106px"})
    EXPECT_NE(html.find(text), std::string::npos) << text;
}

}  // namespace
