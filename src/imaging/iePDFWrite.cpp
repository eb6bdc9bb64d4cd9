/*
 * Builds a PDF document as a list of numbered objects, with an image, a content stream and a page
 * for each picture, and writes it out at close. PDFCreate must come first, since the catalog and
 * the shared resources take numbers 1 and 2; PDFAddImagePage then appends a page's three objects,
 * and PDFClose adds the pages node and the information before writing. The calls share
 * TPDFDocument, whose raw pointers refer to objects owned by its list. Once Failed is set, later
 * pages are refused and PDFClose writes nothing.
 */
#include "imaging/iePDFWrite.h"

#include <ctime>

#include "imaging/ieBitmap.h"
#include "imaging/ieCheckedStream.h"
#include "imaging/ieCodecProgress.h"
#include "imaging/ieIOParams.h"
#include "imaging/iePageCodings.h"

namespace imaging {

namespace {

std::unique_ptr<TIEPDFNameObject> Name(const char* Value) { return std::make_unique<TIEPDFNameObject>(Value); }

std::unique_ptr<TIEPDFNumericObject> Number(double Value) { return std::make_unique<TIEPDFNumericObject>(Value); }

// K tells the decoder the scheme: -1 is Group 4, 1 is Group 3 with mixed one- and two-dimensional
// rows. EndOfBlock is false, so Rows must be the true height: the decoder stops by row count.
std::unique_ptr<TIEPDFDictionaryObject> FaxParms(int K, int Width, int Height)
{
  auto parms = std::make_unique<TIEPDFDictionaryObject>();
  parms->Add("K", Number(K));
  parms->Add("BlackIs1", std::make_unique<TIEPDFBooleanObject>(true));
  parms->Add("Columns", Number(Width));
  parms->Add("Rows", Number(Height));
  parms->Add("EndOfLine", std::make_unique<TIEPDFBooleanObject>(false));
  parms->Add("Uncompressed", std::make_unique<TIEPDFBooleanObject>(true));
  parms->Add("EncodedByteAlign", std::make_unique<TIEPDFBooleanObject>(false));
  parms->Add("EndOfBlock", std::make_unique<TIEPDFBooleanObject>(false));
  return parms;
}

// The image stream's data and its /Filter and /DecodeParms by the kind of
// picture and the compression asked for; false when coding stopped.
bool CodeImage(TIEPageImage& Image, TIOParams& IOParams, TProgressRec& Progress, TIEPDFStreamObject& Stream)
{
  const int w = Image.Bitmap()->Width(), h = Image.Bitmap()->Height();
  // The change is written into the caller's parameters, so it outlasts this call.
  if (Image.OneBit() && IOParams.PDF_Compression == ioPDF_JPEG) IOParams.PDF_Compression = ioPDF_G3FAX2D;
  const TIOPDFCompression compression = IOParams.PDF_Compression;
  if (compression == ioPDF_LZW) {
    Stream.dict.Add("Filter", Name("LZWDecode"));
    return LZWEncodeImage(Image, IOParams, Stream.data, Progress);
  }
  if (!Image.OneBit()) {
    // Fax and run-length settings also end in plain rows here, with no /Filter entry.
    if (compression != ioPDF_JPEG) return JoinRows(Image, Stream.data, Progress);
    Stream.dict.Add("Filter", Name("DCTDecode"));
    return JPEGEncodeImage(Image, IOParams, Stream.data, Progress);
  }
  if (compression == ioPDF_G4FAX || compression == ioPDF_G3FAX2D) {
    const bool g4 = compression == ioPDF_G4FAX;
    Stream.dict.Add("Filter", Name("CCITTFaxDecode"));
    Stream.dict.Add("DecodeParms", FaxParms(g4 ? -1 : 1, w, h));
    return FaxEncodeImage(Image, g4 ? TFaxKind::G4 : TFaxKind::G3TwoD, Stream.data, Progress);
  }
  if (!JoinRows(Image, Stream.data, Progress)) return false;
  if (compression == ioPDF_RLE) {
    auto filters = std::make_unique<TIEPDFArrayObject>();
    filters->Items.push_back(Name("RunLengthDecode"));
    Stream.dict.Add("Filter", std::move(filters));
    std::string rle;
    RunLengthEncode(reinterpret_cast<const std::uint8_t*>(Stream.data.data()), Stream.data.size(), rle);
    Stream.data.swap(rle);
  }
  return true;
}

std::unique_ptr<TIEPDFStreamObject> ImageStream(TIEPageImage& Image, TIOParams& IOParams, TProgressRec& Progress)
{
  auto stream = std::make_unique<TIEPDFStreamObject>();
  if (!CodeImage(Image, IOParams, Progress, *stream)) return nullptr;
  // Must agree with the samples CodeImage made: one component a pixel for gray, three for
  // DeviceRGB.
  const bool gray =
      Image.OneBit() || (IOParams.PDF_Compression == ioPDF_JPEG && IOParams.JPEG_ColorSpace == ioJPEG_GRAYLEV);
  stream->dict.Add("ColorSpace", Name(gray ? "DeviceGray" : "DeviceRGB"));
  stream->dict.Add("BitsPerComponent", Number(Image.OneBit() ? 1 : 8));
  // AddFirst puts the later entry in front, so /Type ends up ahead of /Subtype.
  stream->dict.AddFirst("Subtype", Name("Image"));
  stream->dict.AddFirst("Type", Name("XObject"));
  stream->dict.Add("Width", Number(Image.Bitmap()->Width()));
  stream->dict.Add("Height", Number(Image.Bitmap()->Height()));
  return stream;
}

std::string CreationDate()
{
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  // A four-digit year gives 2 + 14 characters and the terminator, 17 of the 24 bytes.
  char text[24];
  std::strftime(text, sizeof text, "D:%Y%m%d%H%M%S", &t);
  return text;
}

// Empty fields leave no entry, while /CreationDate is always there. The dictionary is numbered
// because the trailer refers to it.
TIEPDFDictionaryObject* AddInformation(TIEPDFObjectList& List, const TIOParams& IOParams)
{
  auto info = std::make_unique<TIEPDFDictionaryObject>();
  const std::pair<const char*, const std::string*> fields[] = {
      {"Title", &IOParams.PDF_Title},       {"Author", &IOParams.PDF_Author},   {"Subject", &IOParams.PDF_Subject},
      {"Keywords", &IOParams.PDF_Keywords}, {"Creator", &IOParams.PDF_Creator}, {"Producer", &IOParams.PDF_Producer}};
  for (const auto& [key, value] : fields)
    if (!value->empty()) info->Add(key, std::make_unique<TIEPDFStringObject>(*value));
  info->Add("CreationDate", std::make_unique<TIEPDFStringObject>(CreationDate()));
  return PDFAddObject(List, std::move(info));
}

}  // namespace

std::unique_ptr<TPDFDocument> PDFCreate(const TIOParams&)
{
  auto state = std::make_unique<TPDFDocument>();
  state->catalog = PDFAddCatalog(state->objects);
  auto resources = std::make_unique<TIEPDFDictionaryObject>();
  auto procset = std::make_unique<TIEPDFArrayObject>();
  procset->Items.push_back(Name("PDF"));
  procset->Items.push_back(Name("ImageB"));
  resources->Add("ProcSet", std::move(procset));
  // Kept because each page adds its picture here later. The pointer stays good while the list
  // grows: the list moves its owning pointers, not the objects.
  state->xobjects = static_cast<TIEPDFDictionaryObject*>(
      resources->Add("XObject", std::make_unique<TIEPDFDictionaryObject>()));
  state->resources = PDFAddObject(state->objects, std::move(resources));
  return state;
}

void PDFAddImagePage(TPDFDocument& State, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress)
{
  TIEPageImage image(Bitmap, false);
  std::unique_ptr<TIEPDFStreamObject> coded;
  if (!State.Failed && image.Bitmap()) {
    IOParams.BitsPerSample = image.OneBit() ? 1 : 8;
    IOParams.SamplesPerPixel = image.OneBit() ? 1 : 3;
    coded = ImageStream(image, IOParams, Progress);
  }
  // Only one picture's data stay in memory: each moves to its file at once.
  if (!coded || !coded->FlushToCache()) {
    // Reached before the object list is touched, so a lost page leaves no half-added objects; the
    // flag keeps later pages from being coded.
    State.Failed = true;
    return AbortCodec(Progress);
  }
  TIEPDFStreamObject* picture = PDFAddObject(State.objects, std::move(coded));
  State.images.push_back(picture);
  const int w = image.Bitmap()->Width(), h = image.Bitmap()->Height();
  std::int64_t P = IOParams.PDF_PaperWidth, Q = IOParams.PDF_PaperHeight;
  // Without a full paper size the page takes the picture's own, one point a pixel; one missing
  // side discards the other as well.
  if (P < 1 || Q < 1) P = w, Q = h;
  const TPageFit fit = FitOnPaper(w, h, P, Q);
  const std::string name = "lm" + std::to_string(State.images.size());
  auto content = std::make_unique<TIEPDFStreamObject>();
  // An image fills a unit square, which the matrix scales to the fitted size. PDF counts y from
  // the bottom, so Q - fit.H lifts it to the top edge: a page 842 high with a fit of 400 gives
  // 442.
  content->data = "q\n" + std::to_string(fit.W) + " 0 0 " + std::to_string(fit.H) + " 0 " + std::to_string(Q - fit.H) +
                  " cm\n/" + name + " Do\nQ";
  State.contents.push_back(PDFAddObject(State.objects, std::move(content)));
  State.xobjects->Add(name, PDFRef(*picture));
  PDFAddPageNode(State.objects, State.pages, State.resources, State.contents.back()->Index,
                 PDFNumberArray({0, 0, static_cast<double>(P), static_cast<double>(Q)}));
}

void PDFClose(std::unique_ptr<TPDFDocument>& State, qvx::TStream& Stream, const TIOParams& IOParams,
              TProgressRec& Progress)
{
  if (!State) return;
  // Taking the state over leaves the caller's pointer null on success and failure alike, and frees
  // the objects on return.
  const std::unique_ptr<TPDFDocument> state = std::move(State);
  if (state->Failed) return AbortCodec(Progress);
  PDFAddPagesNode(state->objects, state->pages);
  const TIEPDFDictionaryObject* info = AddInformation(state->objects, IOParams);
  TIECheckedStream out(Stream);
  PDFWriteHeader(out);
  PDFWriteObject(out, state->objects);
  // Needs the positions PDFWriteObject recorded, so it comes last.
  PDFWriteXRefAndTrailer(out, state->objects, *info);
  if (out.Failed()) AbortCodec(Progress);
}

void PDFWriteImage(qvx::TStream& Stream, TIEBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress)
{
  std::unique_ptr<TPDFDocument> state = PDFCreate(IOParams);
  // A failed page needs no test here: PDFClose sees Failed and sets the aborting flag.
  PDFAddImagePage(*state, Bitmap, IOParams, Progress);
  PDFClose(state, Stream, IOParams, Progress);
}

}  // namespace imaging
