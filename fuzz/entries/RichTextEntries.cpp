// The rich-text model (richtext/): the RTF reader and body, style templates,
// its own format, zip archives and pictures.
#include "fuzz/entries/LibraryEntries.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "Common/xException.h"
#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "html/base/htZip.h"
#include "html/dom/htNode.h"
#include "html/image/htImage.h"
#include "richtext/CRVData.h"
#include "richtext/RichTextUnits.h"
#include "richtext/RVGrConvert.h"
#include "richtext/RVGrHandler.h"
#include "richtext/RVRTF.h"
#include "richtext/RVRtfBody.h"
#include "richtext/RVRTFReaderProps.h"
#include "richtext/RVRVF.h"
#include "richtext/RVStyleTemplate.h"
#include "richtext/RVZip.h"

namespace qvx::fuzz {
namespace {

// The RTF reader with handlers that count what they are given and answer as a builder would.
void FuzzRtfReader(std::string_view bytes)
{
  richtext::TRVRTFReader reader;
  std::size_t seen = 0;
  reader.OnNewText = [&](const std::string& text, richtext::TRVRTFPosition) { seen += text.size() + 1; };
  reader.OnNewUnicodeText = [&](const String& text, richtext::TRVRTFPosition) { seen += text.size() + 1; };
  reader.OnNewPicture = [&](richtext::TRVRTFPicture*, std::unique_ptr<richtext::TRVGraphic> graphic,
                            richtext::TRVRTFPosition, const String&, bool& inserted) {
    inserted = graphic != nullptr;
    ++seen;
  };
  reader.OnNewObject = [&](richtext::TRVRTFObject& object, richtext::TRVRTFPosition, bool& inserted) {
    inserted = !object.FData.empty();
    ++seen;
  };
  reader.OnTable = [&](richtext::TRVRTFTableEventKind, bool&) { (void)reader.GetCurRowProps(); ++seen; };
  reader.OnNote = [&](richtext::TRVRTFNoteEventType, richtext::TRVRTFPosition) { ++seen; };
  reader.OnHeaderFooter = [&](richtext::TRVRTFHeaderFooterType, bool, bool&) { ++seen; };
  reader.OnStyleSheet = [&] { ++seen; };
  reader.OnField = [&](const String&, const String&, richtext::TRVRTFPosition&, bool first,
                       richtext::TRVRTFFieldResultMode& mode) {
    if (first) mode = richtext::rtf_frm_CollectText;
    ++seen;
  };
  reader.OnNewSeq = [&](richtext::TRVRTFPosition, const String&, richtext::TRVRTFSeqType, bool, int) { ++seen; };
  reader.OnNewPageNumber = [&](richtext::TRVRTFPosition, richtext::TRVRTFPageNumberType) { ++seen; };
  reader.OnNewPageCount = reader.OnNewPageNumber;
  reader.OnBookmarkStart = [&](const String&) { ++seen; };
  reader.OnUpdateMarker = [&](richtext::TRVUpdateMarkerParts) { ++seen; };
  qvx::TMemoryStream stream{std::string(bytes)};
  reader.ReadFromStream(stream);
  reader.CreateListsFromOverrides();
  (void)seen;
}

// Bytes as a native RTF message body read into a rich-text document: no more
// items than the body has bytes.
// The body road: RTF bytes to the page. Names from the file stay inside their
// attributes, and the page grows at most linearly with the bytes.
void FuzzRtfBody(std::string_view bytes)
{
  const std::string page = qvx::StringToUtf8(richtext::RtfBodyToHtml(bytes));
  if (page.size() > 512 * bytes.size() + 4096) throw std::logic_error("the page of an RTF body outgrew its bytes");
  // The hostile seeds carry "<b>" in a bookmark and an onmouseover attribute
  // in a font name: read back, the page holds neither as markup (as text,
  // where a fuzzed group can put them, they are harmless).
  html::THtmlNode root;
  root.Parse(qvx::Utf8ToString(page));
  if (root.XPath(u"//b", true)->Count() != 0 || root.XPath(u"//*[@onmouseover]", true)->Count() != 0)
    throw std::logic_error("markup from the RTF body reached the page unescaped");
}

// A style-template file: read with its links resolved, then the first
// templates applied to a text and a paragraph style (their chains must end).
void FuzzStyleTemplates(std::string_view bytes)
{
  richtext::TRVStyle style;
  richtext::TRVStyleTemplateCollection& templates = style.StyleTemplates();
  if (!templates.LoadFromStreamRVST(bytes, richtext::rvstuPixels, &style)) return;
  for (int i = 0; i < std::min(templates.Count(), 64); ++i) {
    richtext::TRVStyleTemplate& t = templates.Items(i);
    richtext::TFontInfo text;
    richtext::TParaInfo para;
    richtext::TRVStyleTemplate::ApplyToTextStyle(&t, text, t.Parent());
    richtext::TRVStyleTemplate::ApplyToParaStyle(&t, para);
  }
}

// A data URI as the HTML reader hands it over: the bytes as one unit each.
void FuzzDataUri(std::string_view bytes)
{
  String text;
  text.reserve(bytes.size() + 5);
  text = u"data:";
  for (unsigned char b : bytes) text += static_cast<char16_t>(b);
  (void)richtext::DecodeBase64Image(text);
}

// A zip archive as the rich-text unpacker reads it: every entry extracted.
void FuzzZipUnpack(std::string_view bytes)
{
  qvx::TMemoryStream stream{std::string(bytes)};
  richtext::TRVZipUnpacker zip;
  if (!zip.OpenZipStream(stream)) return;
  for (int i = 0; i < zip.FileCount(); ++i) {
    const auto file = zip.ExtractFileByIndex(i);
    if (file && file->Size() > static_cast<std::int64_t>(html::kHtMaxInflateSize))
      throw std::logic_error("a zip entry inflated past the cap");
  }
}

// The model's own format: loaded as a whole document with every optional
// record taken, inserted into a document that uses style templates, read as
// a length-prefixed sub-document, and written back.
void FuzzRvf(std::string_view bytes)
{
  richtext::InitRichTextUnits();
  richtext::TRVStyle style;
  richtext::TRVRootOwner owner;
  owner.Style = &style;
  richtext::TRVEditRVData data(&owner);
  data.GetRootProperties()->RVFOptions |= richtext::rvfoLoadLayout | richtext::rvfoLoadBack |
                                          richtext::rvfoCanChangeUnits | richtext::rvfoSaveTextStyles |
                                          richtext::rvfoSaveParaStyles | richtext::rvfoSaveLayout;
  qvx::TMemoryStream stream{std::string(bytes)};
  qvx::TColor color = richtext::clNone;
  richtext::TRVLayoutInfo layout;
  (void)richtext::LoadRVFFromStream(data, stream, color, &layout);
  std::string saved;
  (void)richtext::SaveRVFToString(data, saved, color, &layout, true);
  data.GetRootProperties()->UseStyleTemplates = true;
  qvx::TMemoryStream inserted{std::string(bytes)};
  (void)richtext::InsertRVFFromStream(data, inserted, data.ItemCount(), color, &layout, false);
  qvx::TMemoryStream prefixed{std::string(bytes)};
  try {
    richtext::ReadRVFSubDocWithSize(data, prefixed);
  } catch (const qvx::EReadError&) {
  }
}

void FuzzEmfBitmap(std::string_view bytes) { (void)richtext::ExtractBitmapFromMetafile(bytes); }

// A document's picture bytes converted as the writers convert them: read as
// a bitmap of the model, and as whatever kind they are, into PNG.
void FuzzRvPicture(std::string_view bytes)
{
  static const bool serviced = [] {
    html::InitImageUnits();
    return true;
  }();
  (void)serviced;
  richtext::TRVGraphic bitmap;
  bitmap.Type = richtext::rvgtBitmap;
  bitmap.Bytes = bytes;
  (void)richtext::BitmapToPng(bitmap);
  if (const auto loaded = richtext::LoadGraphicFromData(bytes)) (void)richtext::GraphicToPng(*loaded);
}

constexpr TFuzzTarget kEntries[] = {
    {"rtfreader", FuzzRtfReader},
    {"rtfbody", FuzzRtfBody},
    {"rvst", FuzzStyleTemplates},
    {"datauri", FuzzDataUri},
    {"emfbitmap", FuzzEmfBitmap},
    {"zipunpack", FuzzZipUnpack},
    {"rvf", FuzzRvf},
    {"rvpicture", FuzzRvPicture},
};

}  // namespace

std::span<const TFuzzTarget> RichTextEntries() { return kEntries; }

}  // namespace qvx::fuzz
