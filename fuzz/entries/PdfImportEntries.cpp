// The PDF importer (import/pdf): documents, content streams, CMaps, images and
// their decoders.
#include "fuzz/entries/LibraryEntries.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "Common/xStreams.h"
#include "html/base/htZip.h"
#include "imaging/ieLimits.h"
#include "import/base/htOfficeDocument.h"
#include "import/pdf/htPDFCCITT.h"
#include "import/pdf/htPDFCMap.h"
#include "import/pdf/htPDFDocument.h"
#include "import/pdf/htPDFImage.h"
#include "import/pdf/htPDFJBIG2.h"
#include "import/pdf/htPDFProcessor.h"
#include "fuzz/entries/EntrySupport.h"

namespace qvx::fuzz {
namespace {

// Bytes as a PDF attachment, converted to HTML as the attachment pane does and
// to text as the text road does, then every page's content decoded; a
// password-protected, damaged or unknown-encryption file raises. Decoded data never passes the inflate cap.
void FuzzPdfImport(std::string_view bytes)
{
  NeedImageService();
  const RawByteString data(bytes);
  const html::THtOfficeDocumentClass& cls = html::OfficeDocumentClass<html::TPDFDocument>();
  {
    TMemoryStream stream(data);
    (void)cls.StreamtoHTML(stream);
  }
  TMemoryStream stream(data);
  (void)cls.StreamtoText(stream, {});
  html::TPDFDocument doc;
  doc.SetTextOnly(true);
  TMemoryStream again(data);
  doc.LoadFromStream(again);
  for (int i = 0; i < doc.PageCount(); ++i)
    if (auto* content = dynamic_cast<html::TPDFStreamObject*>(doc.GetPage(i).Dictionary.ValueOf(u"Contents")))
      if (content->GetDecodedBytes().size() > html::kHtMaxInflateSize)
        throw std::logic_error("a PDF stream decoded past the inflate cap");
  // The bytes as a page's content stream too, where the interpreter meets them unwrapped.
  html::TStyleIndexer styles;
  html::TPDFIdCounters counters;
  html::TPDFOutput output(counters, styles);
  html::TPDFProcessor processor(data, output, nullptr);
  processor.Run(html::THtMatrixData());
  output.Finish();
  if (output.ClipDepth > html::TPDFOutput::kMaxClipDepth || processor.SavedStates() > html::TPDFProcessor::kMaxSaveDepth)
    throw std::logic_error("PDF content nested past its bounds");
}

// CMap stream bytes read into a map, which must then decode the bytes and be
// sorted, non-overlapping and inside the code space.
void FuzzPdfCMap(std::string_view bytes)
{
  const html::THtCMap map = html::ParsePDFCMap(RawByteString(bytes));
  const std::uint32_t limit = map.CodeSpaceBytes >= 4 ? 0xFFFFFFFFu : (1u << (8 * map.CodeSpaceBytes)) - 1;
  for (const html::THtCMapRec& rec : map.List())
    if (rec.CEnd < rec.CStart || (map.CodeSpaceBytes > 0 && rec.CEnd > limit) || rec.Ligature.size() > html::kMaxCMapLigature)
      throw std::logic_error("a CMap range outside its bounds");
  (void)map.Unambiguous(0);
  (void)map.DecodeBytes(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), std::min<std::size_t>(bytes.size(), 4096)));
}

// "<< image dictionary >>stream\n" and the stream's data, prepared as a
// page would prepare the image (no document: references resolve to nothing).
void FuzzPdfImage(std::string_view bytes)
{
  NeedImageService();
  const std::size_t split = bytes.find("stream\n");
  const RawByteString head(bytes.substr(0, split));
  html::TPDFTokenizer tokenizer(head);
  tokenizer.NextToken();
  html::TPDFObjectPtr object = html::TPDFObject::ReadObject(tokenizer, nullptr);
  auto* dict = dynamic_cast<html::TPDFDictionary*>(object.get());
  if (!dict) return;
  object.release();
  html::TPDFStreamObject stream(nullptr, std::unique_ptr<html::TPDFDictionary>(dict));
  stream.DictionaryText = head;
  if (split != std::string_view::npos) stream.Data = RawByteString(bytes.substr(split + 7));
  html::TPDFImage image(stream, nullptr);
  image.Prepare(0xFFFF0000u);
  if (image.Data().size() > std::size_t{64} << 20) throw std::logic_error("a PDF image grew past its bounds");
}

// "<< CCITT parameters >>\n" and the coded rows.
void FuzzPdfCCITT(std::string_view bytes)
{
  const std::size_t split = std::min(bytes.find('\n'), bytes.size());
  const RawByteString head(bytes.substr(0, split));
  html::TPDFTokenizer tokenizer(head);
  tokenizer.NextToken();
  const html::TPDFObjectPtr params = html::TPDFObject::ReadObject(tokenizer, nullptr);
  const html::TPDFCCITTFaxDecoder decoder(params.get());
  RawByteString data(bytes.substr(std::min(split + 1, bytes.size())));
  const std::size_t bits = data.size() * 8;
  try {
    decoder.Decode(data);
  } catch (const html::EHtOfficeException&) {
    return;
  }
  const std::size_t rowBytes = (static_cast<std::size_t>(decoder.Columns) + 7) / 8;
  if (data.size() > rowBytes * bits || (decoder.Rows > 0 && data.size() > rowBytes * static_cast<std::size_t>(decoder.Rows)))
    throw std::logic_error("CCITT rows beyond the data or Rows");
}

// An embedded JBIG2 stream alone, and its second half with the first as
// global segments.
void FuzzJbig2(std::string_view bytes)
{
  const RawByteString data(bytes);
  const RawByteString globals(bytes.substr(0, bytes.size() / 2));
  const RawByteString rest(bytes.substr(bytes.size() / 2));
  for (const auto& [page, shared] : {std::pair{&data, static_cast<const RawByteString*>(nullptr)}, std::pair{&rest, &globals}}) {
    try {
      int width = 0, height = 0;
      const RawByteString rows = html::TJBIG2Image::Decode(*page, shared, width, height);
      if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > imaging::kMaxDecodePixels)
        throw std::logic_error("a JBIG2 page past the pixel cap");
    } catch (const html::EHtOfficeException&) {
    }
  }
}

constexpr TFuzzTarget kEntries[] = {
    {"pdfimport", FuzzPdfImport},
    {"pdfcmap", FuzzPdfCMap},
    {"pdfimage", FuzzPdfImage},
    {"pdfccitt", FuzzPdfCCITT},
    {"jbig2", FuzzJbig2},
};

}  // namespace

std::span<const TFuzzTarget> PdfImportEntries() { return kEntries; }

}  // namespace qvx::fuzz
