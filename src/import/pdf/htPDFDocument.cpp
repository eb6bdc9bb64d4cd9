/*
 * Opens a PDF file, finds its pages and outline, and writes each page as an SVG inside an HTML
 * section or as plain text. Opening reads the trailer first, then the catalog, the page tree and
 * last the outline, whose anchors need the page numbers the tree walk gives out. Objects are
 * parsed when first asked for and owned by the document, so pages and dictionaries refer to each
 * other by plain pointers. Pages draw with the document's shared fonts, image cache, style indexer
 * and id counters. The style sheet therefore has to be built after the pages it serves are
 * written.
 */
#include "import/pdf/htPDFDocument.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "Common/xWorkBudget.h"
#include "html/base/htZip.h"
#include "html/dom/htColors.h"
#include "html/dom/htSerialize.h"
#include "import/pdf/htPDFAnnotations.h"
#include "import/pdf/htPDFCanvas.h"
#include "import/pdf/htPDFProcessor.h"

namespace html {

namespace {

// CSS has 96 pixels to the inch and PDF 72 points, so 72 points become 96 pixels.
constexpr double kPointsToPixels = 96.0 / 72.0;

// Rounds to hundredths and writes the shortest form: 793.7066 gives 793.71 and 816 gives 816.
// to_chars ignores the locale, so the decimal mark stays a point, as CSS needs.
String PixelsText(double Value)
{
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::round(Value * 100) / 100);
  return PDFBytesToString(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
}

// Must match the id that WritePage gives the page's div: index 2 gives pdfpage2. A negative index
// means no page was found and gives an empty anchor.
String PageAnchor(int Index)
{
  return Index < 0 ? String() : u"pdfpage" + qvx::IntToStr(Index);
}

// A value a page inherits from the page-tree nodes above it.
template <class TGet>
auto Inherited(TPDFDictionary& Page, TGet Get) -> decltype(Get(Page))
{
  TPDFDictionary* node = &Page;
  // The search starts at the page itself, so its own entry wins over an inherited one. The depth
  // limit ends a Parent chain that loops back on itself.
  for (int depth = 0; node && depth < TPDFDocument::kMaxTreeDepth; ++depth) {
    if (auto value = Get(*node)) return value;
    node = node->DictOf(u"Parent");
  }
  return {};
}

// A page box in points, normalised: left below right, bottom below top.
struct TPageBox {
  double Left, Bottom, Right, Top;
};

// The rectangle of a box array; none when it is missing, short, empty or
// beyond any page.
std::optional<TPageBox> ReadPageBox(TPDFArray* Box)
{
  if (!Box || Box->Count() < 4) return std::nullopt;
  double v[4];
  for (int i = 0; i < 4; ++i) {
    // A missing element counts as 0 and does not reject the box.
    v[i] = Box->Item(i) ? Box->Item(i)->GetNumber() : 0.0;
    constexpr double kLimit = 1e7;  // points; beyond it a box is no page
    // Written as a negated "less than" so that NaN is refused too; a plain "greater or equal" test
    // would let it through.
    if (!(std::fabs(v[i]) < kLimit)) return std::nullopt;
  }
  // The array may give any two opposite corners: 612 792 0 0 becomes left 0, bottom 0, right 612,
  // top 792.
  const TPageBox box{std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]), std::max(v[1], v[3])};
  if (box.Left == box.Right || box.Bottom == box.Top) return std::nullopt;
  return box;
}

// Destinations given by name come as strings or name objects. The extra test keeps true and false
// from being taken for names.
bool IsNamedDestination(TPDFObject* Destination)
{
  return dynamic_cast<TPDFStringObject*>(Destination) || dynamic_cast<TPDFHexString*>(Destination) ||
         (dynamic_cast<TPDFNameObject*>(Destination) && !dynamic_cast<TPDFBooleanObject*>(Destination));
}

}  // namespace

// ---------------------------------------------------------------- page

TPDFPage::TPDFPage(TPDFDocument& ADocument, TPDFDictionary& ADictionary)
    : Document(ADocument), Dictionary(ADictionary), PageNumber(ADictionary.PageNumber)
{
  Contents = Dictionary.ValueOf(u"Contents");
  SetGeometry();
}

TPDFPage::~TPDFPage() = default;

// Works out the page's size in pixels and the matrix from PDF space, where y grows upwards, to
// pixels, where it grows downwards, then turns both by Rotate.
void TPDFPage::SetGeometry()
{
  // The page shows its CropBox cut to its MediaBox, both inherited; without
  // a usable MediaBox the medium is A4.
  TPageBox box{0, 0, kDefaultWidth / kPointsToPixels, kDefaultHeight / kPointsToPixels};
  if (auto media = ReadPageBox(Inherited(Dictionary, [](TPDFDictionary& d) { return d.ArrayOf(u"MediaBox"); })))
    box = *media;
  if (auto crop = ReadPageBox(Inherited(Dictionary, [](TPDFDictionary& d) { return d.ArrayOf(u"CropBox"); }))) {
    // The overlap takes the larger left and bottom and the smaller right and top; boxes that do
    // not meet give a left not below the right, or a bottom not below the top.
    const TPageBox cut{std::max(box.Left, crop->Left), std::max(box.Bottom, crop->Bottom),
                       std::min(box.Right, crop->Right), std::min(box.Top, crop->Top)};
    // A crop box beside the medium shows nothing of it: the medium stays.
    if (cut.Left < cut.Right && cut.Bottom < cut.Top) box = cut;
  }
  Width = static_cast<float>((box.Right - box.Left) * kPointsToPixels);
  Height = static_cast<float>((box.Top - box.Bottom) * kPointsToPixels);
  // The negative vertical scale flips the page, and adding Height brings it back into view. For a
  // box from 0 to 792 points Height is 1056, so the point y = 0 lands at 1056, the bottom edge.
  Matrix.Init(kPointToPixel, 0, 0, -kPointToPixel, static_cast<float>(-box.Left * kPointToPixel),
              static_cast<float>(box.Bottom * kPointToPixel + Height));
  Matrix.UpdateFlags();
  if (TPDFObject* rotate = Inherited(Dictionary, [](TPDFDictionary& d) { return d.ValueOf(u"Rotate"); })) {
    // Rounding lets 89.99 count as a quarter turn. A value of 450 is then reduced to 90 and 360 to
    // 0, while an infinite or NaN angle leaves Rotate as it was.
    const double r = std::nearbyint(rotate->GetNumber());
    // Whole turns come off positive values only; a huge negative one keeps its
    // angle and stays a value that is not a quarter turn.
    if (std::isfinite(r)) Rotate = static_cast<int>(r >= 360 ? std::fmod(r, 360.0) : r > -1e9 ? r : std::fmod(r, 360.0) - 720);
  }
  if (Rotate == 0) return;
  // The old size is kept because the swap below overwrites it, and the first move still needs the
  // centre of the unturned page.
  const float oldWidth = Width, oldHeight = Height;
  if (Rotate == 90 || Rotate == 270 || Rotate == -90) {
    std::swap(Width, Height);
    // Moves the page's centre to the origin, turns it there, then moves it to the centre of the
    // swapped size. A page of 816 by 1056 becomes 1056 by 816, its centre going from 408, 528 to
    // 528, 408.
    Matrix.Translate(-oldWidth / 2, -oldHeight / 2);
    Matrix.Rotate(static_cast<float>(Rotate));
    Matrix.Translate(oldHeight / 2, oldWidth / 2);
  } else {
    // The size stays as it is here, so the page turns about its own centre, as a half turn needs.
    Matrix.Translate(-Width / 2, -Height / 2);
    Matrix.Rotate(static_cast<float>(Rotate));
    Matrix.Translate(Width / 2, Height / 2);
  }
}

// Fills Content with the decoded streams and returns their encoded size, from which the callers
// work out the operator budget. It must run before a processor is made on Content.
std::uint64_t TPDFPage::LoadContent()
{
  Content.clear();
  std::uint64_t rawSize = 0;
  auto append = [&](TPDFObject* Object, bool Blank) {
    auto* stream = dynamic_cast<TPDFStreamObject*>(Object);
    if (!stream) return;
    RawByteString data = stream->TakeDecodedBytes();
    // Counted before the size check, so a stream whose data is empty or left out still adds to the
    // page's budget.
    rawSize += stream->EncodedSize;
    // A stream that would take the content past the limit is left out whole, not cut; a shorter
    // one after it may still fit. The 1 stands for the blank between streams.
    if (data.empty() || Content.size() + data.size() + 1 > kHtMaxInflateSize) return;
    // The blank keeps the last token of one stream from running into the first of the next. It
    // also makes Content non-empty, so only a lone stream is moved in without a copy.
    if (Blank) Content += ' ';
    if (Content.empty())
      Content = std::move(data);
    else
      Content += data;
  };
  if (auto* array = dynamic_cast<TPDFArray*>(Contents))
    for (int i = 0; i < array->Count(); ++i) append(array->Item(i), true);
  else
    append(Contents, false);
  return rawSize;
}

// Null when neither the page nor a node above it has resources.
TPDFDictionary* TPDFPage::GetResources() const
{
  return Inherited(Dictionary, [](TPDFDictionary& d) { return d.DictOf(u"Resources"); });
}

namespace {

// Runs a page's content into its output and charges its work. A content
// that raises keeps what it drew; one that spends the input's work budget,
// or the page's operators, leaves the page shortened.
template <typename TDraw>
void DrawContent(TPDFOutput& Output, TDraw Draw)
{
  // Two levels are needed: the inner one swallows ordinary failures of the content, the outer one
  // handles only a spent work budget.
  try {
    try {
      Draw();
    } catch (const qvx::EWorkBudgetExceeded&) {
      // Rethrown so that the general handler below cannot swallow it; the outer handler then marks
      // the result as shortened.
      throw;
    } catch (const qvx::EWorkCancelled&) {
      // No handler here stops a cancellation: it leaves the function and ends the caller's work as
      // well.
      throw;
    } catch (const qvx::Exception&) {
      // What the page drew before its content failed is kept; the other pages follow.
    }
    // Runs after a failed content too, so what was drawn is still paid for. It stands inside the
    // outer try so that a budget it overruns is handled like one overrun by drawing.
    Output.ChargePending();
  } catch (const qvx::EWorkBudgetExceeded&) {
    qvx::MarkWorkShortened();
  }
  // The page's own allowance can run out without an exception; a negative rest is the sign of it.
  if (Output.OperatorBudget < 0) qvx::MarkWorkShortened();
}

}  // namespace

// Appends the page's svg element to Out. Annotations are placed with Document.PageMatrix, so
// WritePage has to set that first.
void TPDFPage::WriteSVG(TFastString& Out)
{
  TPDFOutput output(Document.IdCounters, Document.StyleIndexer);
  output.Images = Document.Images;
  output.Fonts = &Document.Fonts;
  output.ImageCache = &Document.ImageCache;
  output.EmbedImages = Document.EmbedImages;
  output.ImagePrefix = Document.ImagePrefix;
  // LoadContent fills Content here as well as giving the size. Streams of 1000 encoded bytes allow
  // 4194304 + 16 * 1000 = 4210304 operators.
  output.OperatorBudget = TPDFCost::PageOperators(LoadContent());
  TPDFDictionary* resources = GetResources();
  DrawContent(output, [&] {
    TPDFProcessor processor(Content, output, resources);
    processor.Run(Matrix);
  });
  // Pages live as long as the document, so the decoded content is given back at once; clear alone
  // would keep its memory.
  Content.clear();
  Content.shrink_to_fit();
  // Text still held back is written out before the annotations, so they come after it.
  output.Text.Flush();
  if (TPDFArray* annots = Dictionary.ArrayOf(u"Annots"))
    WritePDFAnnotations(output, *annots, {Document.PageMatrix, resources, Document.FormControls});
  output.Finish();
  // SVG paints in document order, so the text layer, added second, lies above the graphics.
  Out.Add(u"<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
          u"width=\"100%\" height=\"100%\">")
      .Add(u"<style>image {position:absolute;left:0px;top:0px;width:1px;height:1px;transform-origin:0 0}</style>")
      .Grab(output.GraphicsLayer)
      .Grab(output.TextLayer)
      .Add(u"</svg>");
}

// Runs the same content as WriteSVG, but with images off and the processor set to text only.
// Annotations are not visited, so their text is not in the result.
String TPDFPage::GetPageText()
{
  TPDFOutput output(Document.IdCounters, Document.StyleIndexer);
  output.Images = false;
  output.Fonts = &Document.Fonts;
  output.ImageCache = &Document.ImageCache;
  output.EmbedImages = Document.EmbedImages;
  output.ImagePrefix = Document.ImagePrefix;
  output.OperatorBudget = TPDFCost::PageOperators(LoadContent());
  DrawContent(output, [&] {
    TPDFProcessor processor(Content, output, GetResources());
    processor.TextOnly = true;
    processor.Run(Matrix);
  });
  output.Text.FlushPlain();  // the text read before the content stopped, if any
  Content.clear();
  Content.shrink_to_fit();
  return std::move(output.PlainText);
}

void TPDFPage::WritePage(TFastString& Out)
{
  // A square page counts as portrait.
  const bool landscape = Width > Height;
  // Has to be set before WriteSVG, which hands it to the annotations.
  Document.PageMatrix = Matrix;
  Out.Add(u"<doc-section size=\"")
      .Add(PixelsText(Width))
      .Add(u"px ")
      .Add(PixelsText(Height))
      .Add(landscape ? u"px landscape\"/>" : u"px portrait\"/>");
  const String index = qvx::IntToStr(PageNumber);
  Out.Add(u"<div class=\"part pdfpage\" orientation=\"")
      .Add(landscape ? u"landscape" : u"portrait")
      .Add(u"\" _toc_id=\"pdfpage")
      .Add(index)
      .Add(u"\" index=\"")
      .Add(index)
      .Add(u"\" id=\"pdfpage")
      .Add(index)
      .Add(u"\" style=\"width:")
      .Add(qvx::IntToStr(std::lround(Width)))
      .Add(u"px;height:")
      .Add(qvx::IntToStr(std::lround(Height)))
      .Add(u"px;\">\r\n");
  WriteSVG(Out);
  // Cleared after it is written, so writing the page again does not repeat it.
  Out.Add(TrailingHTML).Add(u"\r\n</div></doc-section>");
  TrailingHTML.clear();
  // After opening, StyleSheetPages is -1, so a page written alone builds the sheet itself.
  // WritePages sets it to the last page number first, which makes this test false for each page.
  if (Document.StyleSheetPages < PageNumber) Document.BuildStyleSheet();
}

String TPDFPage::GetHTML()
{
  TFastString out(65535);
  WritePage(out);
  return out.ToString();
}

String TPDFPage::GetText(const THtTextCallback&)
{
  return GetPageText();
}

THtOfficeDocument& TPDFPage::GetDocument()
{
  return Document;
}

// ---------------------------------------------------------------- document

TPDFDocument::TPDFDocument() = default;
TPDFDocument::~TPDFDocument() = default;

// Reads from the stream's current position to its end. A file that cannot be opened raises an
// exception, so the result is not a sign of failure.
bool TPDFDocument::OpenContainer()
{
  if (Stream) {
    const std::int64_t left = std::max<std::int64_t>(0, Stream->Size() - Stream->Position());
    FBytes.resize(static_cast<std::size_t>(left));
    // Cuts the buffer to what was really read, so a short read leaves no trailing zero bytes.
    FBytes.resize(Stream->Read(FBytes.data(), FBytes.size()));
  }
  if (!FBytes.empty()) OpenSource(FBytes);
  ReadTrailer();
  StyleSheetPages = -1;
  return true;
}

void TPDFDocument::OpenSource(const RawByteString& Bytes)
{
  TPDFOpenResult result = FSource.Open(Bytes, qvx::StringToUtf8(Password));
  // The stored password is tried first and the callback is asked once. If it is missing, declines
  // or gives another wrong password, the result stays PasswordNeeded and raises the encryption
  // error below.
  if (result == TPDFOpenResult::PasswordNeeded) {
    String password;
    if (OnPassword && OnPassword(*this, password)) result = FSource.Open(Bytes, qvx::StringToUtf8(password));
  }
  // A file that cannot be read is an error, not a document without pages.
  switch (result) {
    case TPDFOpenResult::Opened: return;
    case TPDFOpenResult::PasswordNeeded: throw EHtOfficeFileEncrypted(u"File is encrypted");
    case TPDFOpenResult::Unsupported: throw EHtOfficeFileEncrypted(u"Unsupported PDF encryption");
    case TPDFOpenResult::Unreadable: throw EHtOfficeException(u"PDF file cannot be read");
  }
}

// Sets up an empty document: a catalog pointing to a page root without kids.
void TPDFDocument::CreateNew()
{
  // Object number 0 is reserved in PDF for the head of the free list, so numbering starts at 1.
  FNextObjectNumber = 1;
  FFontCollection = std::make_unique<THtPDFFontCollection>();
  FImageList = std::make_unique<THtPDFImageList>();
  Catalog = &AddDictionary();
  Catalog->SetName(u"Type", u"Catalog");
  PageRoot = &AddDictionary();
  PageRoot->SetName(u"Type", u"Pages");
  PageRoot->SetValue(u"Kids", std::make_unique<TPDFArray>(this));
  PageRoot->SetInt(u"Count", 0);
  // Set last because a reference needs its target's number, which AddDictionary has given by now.
  Catalog->SetRef(u"Pages", *PageRoot);
}

// Numbers the object and takes ownership of it. The result is the object itself, not the indirect
// wrapper that may be put around it.
TPDFObject& TPDFDocument::AddObject(TPDFObjectPtr Object)
{
  TPDFObject& added = *Object;
  added.Number = NextObjectNumber();
  TPDFObjectPtr wrapper = std::move(Object);
  // Entries of FObjects are indirect objects, as those GetObject reads from the file are;
  // ScanForPages relies on that cast.
  if (!dynamic_cast<TPDFIndirectObject*>(&added)) {
    auto indirect = std::make_unique<TPDFIndirectObject>(this);
    indirect->Number = added.Number;
    indirect->Value = std::move(wrapper);
    wrapper = std::move(indirect);
  }
  // FLoaded owns the wrapper and FObjects holds only a plain pointer for lookup.
  FObjects.emplace(added.Number, Keep(std::move(wrapper)));
  return added;
}

TPDFDictionary& TPDFDocument::AddDictionary()
{
  // The cast holds because AddObject returns the very object passed in, even when it wraps it.
  return static_cast<TPDFDictionary&>(AddObject(std::make_unique<TPDFDictionary>(this)));
}

TPDFObject* TPDFDocument::Keep(TPDFObjectPtr Object)
{
  FLoaded.push_back(std::move(Object));
  return FLoaded.back().get();
}

void TPDFDocument::ReadTrailer()
{
  const std::string text = FSource.TrailerText();
  if (text.empty()) return;
  TPDFTokenizer tokenizer(text);
  // The first token has to be loaded before ReadObject is called; GetObject does the same.
  tokenizer.NextToken();
  TPDFObjectPtr object = TPDFObject::ReadObject(tokenizer, this);
  Trailer = dynamic_cast<TPDFDictionary*>(object.get());
  // Anything but a dictionary is freed with the local pointer, and the document stays without
  // pages.
  if (!Trailer) return;
  Keep(std::move(object));
  Catalog = Trailer->DictOf(u"Root");
  InfoDictionary = Trailer->DictOf(u"Info");
  if (InfoDictionary)
    Title = DecodeTextString(InfoDictionary->ValueOf(u"Title"), InfoDictionary->Number, InfoDictionary->Generation);
  if (!Catalog) return;
  StructTreeRoot = Catalog->DictOf(u"StructTreeRoot");
  PageRoot = Catalog->DictOf(u"Pages");
  if (PageRoot) {
    TVisited visited;
    int counter = 0;
    WalkPageTree(*PageRoot, 0, visited, counter);
  }
  if (FPages.empty()) ScanForPages();
  // Read after the pages, because the outline's anchors use their numbers. Named destinations are
  // looked up for the outline only: the catalog's own Dests goes before the one under Names.
  if (TPDFDictionary* outlines = Catalog->DictOf(u"Outlines")) {
    NamedDestinations = Catalog->DictOf(u"Dests");
    if (!NamedDestinations)
      if (TPDFDictionary* names = Catalog->DictOf(u"Names")) NamedDestinations = names->DictOf(u"Dests");
    // The outline root counts as visited, so an entry that links back to it ends the walk.
    TVisited visited{outlines};
    if (TPDFDictionary* first = outlines->DictOf(u"First")) WalkOutline(*first, 1, visited);
  }
}

// The page tree gave no page (a broken or missing tree): every page
// dictionary of the file becomes a page, in object order.
void TPDFDocument::ScanForPages()
{
  int counter = 0;
  for (int number : FSource.ObjectNumbers()) {
    auto* object = dynamic_cast<TPDFIndirectObject*>(GetObject(static_cast<std::uint32_t>(number)));
    auto* page = object ? dynamic_cast<TPDFDictionary*>(object->Value.get()) : nullptr;
    if (page && page->TextOf(u"Type") == u"Page") {
      // The number has to be set before the page is made, since the TPDFPage constructor copies
      // it.
      page->PageNumber = counter++;
      FPages.push_back(std::make_unique<TPDFPage>(*this, *page));
    }
  }
}

// Adds pages in reading order; Counter runs on through the recursion, so a page's number equals
// its place in FPages.
void TPDFDocument::WalkPageTree(TPDFDictionary& Node, int Depth, TVisited& Visited, int& Counter)
{
  // Visited stops a node that is its own descendant, and the depth limit keeps a very deep tree
  // from using up the stack.
  if (Depth >= kMaxTreeDepth || !Visited.insert(&Node).second) return;
  TPDFArray* kids = Node.ArrayOf(u"Kids");
  if (!kids) return;
  for (int i = 0; i < kids->Count(); ++i) {
    auto* kid = dynamic_cast<TPDFDictionary*>(kids->Item(i));
    if (!kid) continue;
    // A kid of any other type, or of none, is walked as a node and adds nothing unless it has a
    // Kids array.
    if (kid->TextOf(u"Type") != u"Page") {
      WalkPageTree(*kid, Depth + 1, Visited, Counter);
    } else if (Visited.insert(kid).second) {
      kid->PageNumber = Counter++;
      FPages.push_back(std::make_unique<TPDFPage>(*this, *kid));
    }
  }
}

// Follows siblings in a loop and recurses only into children, so a long flat outline does not
// deepen the stack. An item met twice ends its chain.
void TPDFDocument::WalkOutline(TPDFDictionary& First, int Depth, TVisited& Visited)
{
  for (TPDFDictionary* item = &First; item && Visited.insert(item).second; item = item->DictOf(u"Next")) {
    THtTOCRec entry;
    entry.Text =
        EncodeHTMLEntities(DecodeTextString(item->ValueOf(u"Title"), item->Number, item->Generation));
    entry.Level = Depth;
    entry.Anchor = OutlineAnchor(*item);
    Contents.push_back(std::move(entry));
    if (TPDFDictionary* child = item->DictOf(u"First"); child && Depth < kMaxTreeDepth)
      WalkOutline(*child, Depth + 1, Visited);
  }
}

// An item's own Dest goes before its action. The result is empty when neither leads to a page.
String TPDFDocument::OutlineAnchor(TPDFDictionary& Item)
{
  if (Item.HasKey(u"Dest")) {
    TPDFObject* destination = Item.ValueOf(u"Dest");
    if (dynamic_cast<TPDFArray*>(destination)) return PageAnchor(DestinationPage(destination));
    return ResolveDestination(destination, Item);
  }
  if (TPDFDictionary* action = Item.DictOf(u"A"); action && action->HasKey(u"D"))
    return ResolveDestination(action->ValueOf(u"D"), Item);
  return {};
}

String TPDFDocument::ResolveDestination(TPDFObject* Destination, TPDFDictionary& Item)
{
  if (IsNamedDestination(Destination)) {
    if (!NamedDestinations) return {};
    const bool isName = dynamic_cast<TPDFNameObject*>(Destination) != nullptr;
    // Names are looked up by their text, strings by their decoded text.
    const String key = isName ? Destination->GetText() : DecodeTextString(Destination, Item.Number, Item.Generation);
    TPDFObject* found = NamedDestinations->HasKey(key) ? NamedDestinations->ValueOf(key) : nullptr;
    // A string may also be a key of a name tree, where it is compared by its bytes, without text
    // decoding.
    if (!found && !isName) {
      TVisited visited;
      found = FindInNameTree(*NamedDestinations, PDFBytesToString(Destination->GetBytes()), 0, visited);
    }
    if (!found) return {};
    Destination = found;
  }
  return PageAnchor(DestinationPage(Destination));
}

TPDFObject* TPDFDocument::FindInNameTree(TPDFDictionary& Node, StringView Name, int Depth, TVisited& Visited)
{
  if (Depth >= kMaxTreeDepth || !Visited.insert(&Node).second) return nullptr;
  // Names is a flat list of key, value, key, value; a last key without a value is ignored.
  if (TPDFArray* names = Node.ArrayOf(u"Names")) {
    for (int i = 0; i + 1 < names->Count(); i += 2)
      if (TPDFObject* key = names->Item(i); key && PDFBytesToString(key->GetBytes()) == Name) return names->Item(i + 1);
    // A node with Names is treated as a leaf, so its Kids are not searched.
    return nullptr;
  }
  if (TPDFArray* kids = Node.ArrayOf(u"Kids"))
    for (int i = 0; i < kids->Count(); ++i)
      if (auto* kid = dynamic_cast<TPDFDictionary*>(kids->Item(i)))
        if (TPDFObject* found = FindInNameTree(*kid, Name, Depth + 1, Visited)) return found;
  return nullptr;
}

int TPDFDocument::DestinationPage(TPDFObject* Destination)
{
  // A destination may be wrapped in a dictionary whose D entry holds the array. The array's first
  // element must be the page's dictionary; anything else gives -1.
  if (auto* dict = dynamic_cast<TPDFDictionary*>(Destination)) Destination = dict->ValueOf(u"D");
  auto* array = dynamic_cast<TPDFArray*>(Destination);
  auto* page = array ? dynamic_cast<TPDFDictionary*>(array->Item(0)) : nullptr;
  return page ? page->PageNumber : -1;
}

TPDFObject* TPDFDocument::GetObject(std::uint32_t Number)
{
  // Objects are parsed once; later calls return the same pointer.
  if (auto it = FObjects.find(Number); it != FObjects.end()) return it->second;
  std::string text;
  int generation = 0;
  bool isStream = false;
  if (!FSource.ObjectText(static_cast<int>(Number), text, generation, isStream)) return nullptr;
  try {
    TPDFTokenizer tokenizer(text);
    tokenizer.ObjectNumber = Number;
    tokenizer.NextToken();
    TPDFObjectPtr value = TPDFObject::ReadObject(tokenizer, this);
    if (isStream) {
      // For a moment both pointers hold the same object, and the release below leaves dict as sole
      // owner. If the value is no dictionary, value keeps it and the stream gets an empty one.
      std::unique_ptr<TPDFDictionary> dict(dynamic_cast<TPDFDictionary*>(value.get()));
      if (dict)
        value.release();
      else
        dict = std::make_unique<TPDFDictionary>(this);
      auto stream = std::make_unique<TPDFStreamObject>(this, std::move(dict));
      stream->FromSource = true;
      value = std::move(stream);
    }
    auto object = std::make_unique<TPDFIndirectObject>(this);
    object->Number = Number;
    object->Generation = static_cast<std::uint32_t>(generation);
    if (value) {
      value->Number = Number;
      value->Generation = object->Generation;
    }
    object->Value = std::move(value);
    TPDFObject* kept = Keep(std::move(object));
    // Entered only after parsing succeeded, so an object that failed is read again at the next
    // request.
    FObjects.emplace(Number, kept);
    return kept;
  } catch (const std::exception& e) {
    // A handler that returns true accepts the failure, and the object counts as missing. Otherwise
    // the original exception goes on to the caller.
    if (OnError && OnError(*this, e)) return nullptr;
    throw;
  }
}

std::size_t TPDFDocument::ReadStreamData(std::uint32_t Number, RawByteString& Data)
{
  std::size_t rawSize = 0;
  // The decoded size is capped and the work is charged as it is done. On failure Data is left
  // empty, but the encoded size reached is still returned.
  if (!FSource.StreamData(static_cast<int>(Number), kHtMaxInflateSize, Data, rawSize, qvx::ChargeWork)) Data.clear();
  return rawSize;
}

String TPDFDocument::DecodeTextString(TPDFObject* Object, std::uint32_t Number, std::uint32_t)
{
  if (!Object) return {};
  if (auto* hex = dynamic_cast<TPDFHexString*>(Object)) return DecodePDFTextString(hex->Bytes);
  if (auto* string = dynamic_cast<TPDFStringObject*>(Object)) {
    // The string takes the number of the object holding it before decryption, because PDF string
    // keys can depend on that number.
    string->Number = Number;
    return DecodePDFTextString(string->GetDecryptedBytes());
  }
  return Object->GetText();
}

TPDFPage& TPDFDocument::GetPage(int Index)
{
  if (Index < 0 || Index >= PageCount()) throw EHtOfficeException(u"PDF page index out of range");
  return *FPages[static_cast<std::size_t>(Index)];
}

void TPDFDocument::WritePages(TFastString& Out)
{
  // Keeps the pages from building the style sheet one by one; it is built once after the loop.
  StyleSheetPages = PageCount() - 1;
  for (const auto& page : FPages) {
    // Marks where the page starts, so that a page broken off by the budget is removed whole and
    // leaves no unclosed markup.
    const std::size_t before = Out.TotalLength();
    if (!WithinBudget(*page, [&] { page->WritePage(Out); })) {
      Out.DeletefromEnd(Out.TotalLength() - before);
      break;
    }
  }
  BuildStyleSheet();
}

// Runs Write for one page. False means the budget ran out after the first page: the caller drops
// this page and stops. Other exceptions pass through.
template <typename TWrite>
bool TPDFDocument::WithinBudget(const TPDFPage& Page, TWrite Write)
{
  try {
    Write();
    return true;
  } catch (const qvx::EWorkBudgetExceeded&) {
    // The pages before this one are the document's first part; with none
    // there is nothing to show.
    if (&Page == FPages.front().get()) throw;
    qvx::MarkWorkShortened();
    return false;
  }
}

String TPDFDocument::GetHTML()
{
  TFastString out(65536);
  WritePages(out);
  return out.ToString();
}

String TPDFDocument::GetStyledHTML()
{
  // Has to be finished first, as writing the pages is what fills StyleSheet; in a single
  // expression the old sheet might be read before it.
  const String html = GetHTML();
  return u"<style>" + StyleSheet + u"</style>" + html;
}

String TPDFDocument::GetText(const THtTextCallback& onText)
{
  if (!TextOnly) return THtOfficeDocument::GetText(onText);
  StyleSheetPages = PageCount() - 1;
  TFastString text(256000);
  for (const auto& page : FPages) {
    String pageText;
    // pageText is set only when the page was read to its end, so a page that breaks off adds
    // nothing.
    if (!WithinBudget(*page, [&] { pageText = page->GetPageText(); })) break;
    // Every page's text ends with a line break, so pages never run into each other.
    if (!pageText.empty() && !pageText.ends_with(u"\r\n")) pageText += u"\r\n";
    // Added before the callback is asked, so the page at which it stops is still part of the
    // result.
    text.Add(pageText);
    if (onText && !onText(pageText)) break;
  }
  return text.ToString();
}

TBytes TPDFDocument::GetPictureBytes(StringView Name)
{
  if (Name.substr(0, 4) != u"page") return GetNamedImage(Name);
  const std::size_t dot = Name.find(u'.');
  int index = -1;
  // The digits between "page" and the dot are the index: page3.svg gives 3. A name without a dot
  // or with an index out of range gives no bytes.
  if (dot == StringView::npos || !qvx::TryStrToInt(Name.substr(4, dot - 4), index) || index < 0 ||
      index >= PageCount())
    return {};
  const std::string utf8 = qvx::StringToUtf8(FPages[static_cast<std::size_t>(index)]->PictureData);
  return TBytes(utf8.begin(), utf8.end());
}

// "<object number>[.<colour>]": the image stream of that object, prepared
// with the colour (an image mask's paint; opaque black without one).
TBytes TPDFDocument::GetNamedImage(StringView Name)
{
  const std::size_t dot = Name.find(u'.');
  int number = 0;
  // Without a dot the whole name is the number. For 12.ff0000 the number is 12 and the colour red.
  if (!qvx::TryStrToInt(Name.substr(0, dot), number) || number <= 0) return {};
  std::uint32_t color = 0xFF000000u;
  if (dot != StringView::npos) {
    const std::uint32_t parsed = ParseCSSColor(u"#" + String(Name.substr(dot + 1)));
    // A colour that cannot be parsed leaves opaque black; a parsed one is made fully opaque.
    if (parsed != kBadColor) color = parsed | 0xFF000000u;
  }
  auto* stream = dynamic_cast<TPDFStreamObject*>(ResolvePDFObject(GetObject(static_cast<std::uint32_t>(number))));
  if (!stream || !stream->Dictionary || stream->Dictionary->TextOf(u"Subtype") != u"Image") return {};
  TPDFImage& image = ImageCache.Get(*stream, nullptr);
  image.Prepare(color);
  return image.Data();
}

// Rebuilds the whole sheet from what the pages have registered so far. It takes its print size
// from the first page only.
void TPDFDocument::BuildStyleSheet()
{
  TFastString sheet(512000);
  if (!FPages.empty()) {
    const TPDFPage& first = *FPages.front();
    sheet.Add(u"@page {size:")
        .Add(PageSizeCSS(first.Width, first.Height))
        .Add(u"; margin:0}\r\n");
  }
  sheet.Add(u"@media screen {.pdfpage{margin:10px;}}")
      .Add(u".pdfpage{position:relative;background:white;overflow:hidden;transform-origin:50% 50%;} "
           u".pdfpage p {position:absolute;white-space:pre;transform-origin:0 0;margin:0 0;}\r\n")
      .Add(u".pdfpage .ce {shape-rendering: crispEdges;} .pdfpage .ann p {margin:0} .pdfpage a "
           u"{color:inherit; text-decoration:inherit;} .pdfpage .pdfformfield {white-space: pre-wrap}")
      .Add(u".pdfpage image {position:absolute;left:0px;top:0px;width:1px;height:1px;transform-origin:0 0} "
           u".pdfpage svg {position:absolute;stroke:none;fill:none;white-space:pre}")
      .Add(u"clipPath path {clip-rule: evenodd}");
  // These rules, like the font faces after them, are gathered while pages are drawn, so a sheet
  // built earlier would lack them.
  StyleIndexer.WriteRules(sheet);
  if (EmbedFonts) WriteFontFaces(sheet);
  StyleSheet = sheet.ToString();
}

void TPDFDocument::WriteFontFaces(TFastString& Builder)
{
  FontFaces.Write(Fonts, Builder);
}

}  // namespace html
