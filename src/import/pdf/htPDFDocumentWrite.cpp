// The writing side of the PDF document: pages drawn on PDF canvases, their
// pictures, fonts, shadings and links, saved as one PDF file.
#include <algorithm>
#include <cmath>
#include <map>

#include "Common/xUnicode.h"
#include "html/canvas/htImageHeader.h"
#include "html/fonts/htOTFFont.h"
#include "import/pdf/htPDFCanvas.h"
#include "import/pdf/htPDFDocument.h"
#include "import/pdf/htPDFFontWrite.h"
#include "import/pdf/htPDFWriter.h"

namespace html {

namespace {

constexpr std::uint32_t kDSIGTag = 0x44534947;  // "DSIG"

TPDFStreamObject& AddStream(TPDFDocument& Document)
{
  // The cast relies on AddObject answering the very object it was given. The document keeps the
  // stream, so callers hold only a reference and fill Data and Dictionary afterwards.
  return static_cast<TPDFStreamObject&>(
      Document.AddObject(std::make_unique<TPDFStreamObject>(&Document, std::make_unique<TPDFDictionary>(&Document))));
}

std::vector<String> SplitLines(StringView Text)
{
  std::vector<String> lines;
  std::size_t start = 0;
  // Empty pieces are dropped, so a CR LF pair yields no blank line. For "Arial\r\nTahoma" the CR
  // at 5 ends "Arial", the LF at 6 gives nothing, and "Tahoma" runs from 7 to 13; start then
  // becomes 14 and the loop ends.
  while (start <= Text.size()) {
    std::size_t end = Text.find_first_of(u"\r\n", start);
    if (end == StringView::npos) end = Text.size();
    if (end > start) lines.emplace_back(Text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

bool IsWebOrMailAddress(StringView Address)
{
  const String lower = qvx::AsciiLower(Address);
  return lower.starts_with(u"http://") || lower.starts_with(u"https://") || lower.starts_with(u"mailto:");
}

// The colour's red, green and blue as fractions of 255.
void AddRGB(TPDFArray& Array, std::uint32_t ARGB)
{
  // The top byte, alpha, is left out: 0xFFFF8000 gives 1, 0.502 and 0.
  for (const int shift : {16, 8, 0}) Array.AddNumber(((ARGB >> shift) & 0xFF) / 255.0);
}

}  // namespace

TPDFPage& TPDFDocument::AddPage(float WidthMM, float HeightMM)
{
  // PageRoot, FFontCollection and FImageList must be set before this runs. An A4 size of 210 by
  // 297 mm comes to 595.28 by 841.89 points, so its MediaBox is 0 0 595 842.
  TPDFDictionary& dictionary = AddDictionary();
  dictionary.SetName(u"Type", u"Page");
  dictionary.SetRef(u"Parent", *PageRoot);
  dictionary.AddArray(u"MediaBox", {std::int64_t{0}, std::int64_t{0}, std::int64_t{std::lround(WidthMM * 72 / 25.4)},
                                    std::int64_t{std::lround(HeightMM * 72 / 25.4)}});
  // Taken before the page joins FPages, so numbers start at 0.
  dictionary.PageNumber = PageCount();
  FPages.push_back(std::make_unique<TPDFPage>(*this, dictionary));
  // Only Kids grows here; the tree's Count is set when the document is saved.
  if (auto* kids = PageRoot->ArrayOf(u"Kids")) kids->AddRef(dictionary);
  TPDFPage& page = *FPages.back();
  // The canvases share one font collection and one image list, which lets the save write fonts and
  // pictures once for all pages.
  page.Canvas = std::make_unique<THtPDFCanvas>(*FFontCollection, *FImageList);
  return page;
}

void TPDFDocument::AddImage(const THtImagePDF& Image, StringView Name)
{
  // Made with the first picture, so it stays null in a document without pictures and the save then
  // adds no XObject entry.
  if (!FXObjects) FXObjects = &AddDictionary();
  TPDFStreamObject& stream = AddStream(*this);
  TPDFDictionary& dict = *stream.Dictionary;
  dict.SetName(u"Subtype", u"Image");
  dict.SetInt(u"Width", Image.Width);
  dict.SetInt(u"Height", Image.Height);
  // The colour space the JPEG itself has; Adobe's CMYK is stored inverted.
  const auto frame = ReadJpegFrame(Image.GetStream());
  // Without a readable frame header the picture counts as three components, RGB. Four components
  // can therefore only come from a real frame, which makes reading frame->Adobe below valid.
  const int components = frame ? frame->Components : 3;
  dict.SetName(u"ColorSpace", components == 1 ? u"DeviceGray" : components == 4 ? u"DeviceCMYK" : u"DeviceRGB");
  if (components == 4 && frame->Adobe) dict.AddArray(u"Decode", {1.0, 0.0, 1.0, 0.0, 1.0, 0.0, 1.0, 0.0});
  dict.SetInt(u"BitsPerComponent", 8);
  dict.SetName(u"Filter", u"DCTDecode");
  // The JPEG bytes go in as they are; DCTDecode leaves the decoding to the PDF reader.
  stream.Data.assign(Image.GetStream().begin(), Image.GetStream().end());
  if (!Image.AlphaMask().empty()) {
    TPDFStreamObject& mask = AddStream(*this);
    TPDFDictionary& maskDict = *mask.Dictionary;
    maskDict.SetName(u"Subtype", u"Image");
    maskDict.SetInt(u"Width", Image.Width);
    maskDict.SetInt(u"Height", Image.Height);
    maskDict.SetName(u"ColorSpace", u"DeviceGray");
    maskDict.SetInt(u"BitsPerComponent", 8);
    // One byte per pixel, so a 10 by 4 picture needs 40 bytes; 0 is transparent and 255 opaque.
    mask.Data.assign(Image.AlphaMask().begin(), Image.AlphaMask().end());
    dict.SetRef(u"SMask", mask);
  }
  FXObjects->SetRef(Name, stream);
}

bool TPDFDocument::Embeds(StringView FaceFamily) const
{
  // Whole lines are compared, ignoring ASCII case: "arial" matches a listed "Arial", "Arial
  // Narrow" does not. With an empty list each font is embedded.
  for (const String& line : SplitLines(NotEmbeddedFonts))
    if (qvx::SameTextAscii(line, FaceFamily)) return false;
  return true;
}

TPDFDictionary& TPDFDocument::WriteFonts(std::uint32_t CIDSystemInfo)
{
  std::vector<std::pair<String, TPDFDictionary*>> written;
  for (const auto& face : FFontCollection->Faces()) {
    // A face only asked for (the player probes the canvas's font class) or
    // without an installed file drew nothing.
    TOTFFont* file = face->OTFFont;
    if (!file || face->CIDMin == 0) continue;
    // A signature covers the bytes of the font as it was signed, so it cannot go along with a
    // program that is saved anew.
    file->DeleteTable(kDSIGTag);
    TPDFWriteFont font = TPDFWriteFont::CreateForWriting(*this, CIDSystemInfo, PDFBaseFontName(face->Family, face->Style), *file);
    font.WriteWidths(static_cast<int>(face->GIDMin), static_cast<int>(face->GIDMax), *file);
    // ToUnicode lets a reader turn the character codes back into text for copying and searching,
    // so it is written for fonts that are not embedded as well.
    font.BuildToUnicode(face->CIDMin, face->CIDMax, *file);
    TPDFStreamObject& toUnicode = AddStream(*this);
    qvx::TMemoryStream cmap;
    THtPDFWriter cmapWriter(cmap);
    WriteToUnicodeCMap(font.ToUnicode, cmapWriter);
    toUnicode.Data = cmap.Data();
    font.Dictionary->SetRef(u"ToUnicode", toUnicode);
    // Tested with the family of the face that draws, not the one asked for: when another face
    // stands in for a listed family, its program is still embedded.
    if (Embeds(face->FaceFamily)) {
      TPDFStreamObject& program = AddStream(*this);
      file->UpdateTables();
      qvx::TMemoryStream sfnt;
      file->SaveToStream(sfnt);
      program.Data = sfnt.Data();
      font.FontDescriptor->SetRef(u"FontFile2", program);
    }
    written.emplace_back(face->ResourceName, font.Dictionary);
  }
  // Made even when no font was written, so the pages' Font reference has a target.
  TPDFDictionary& resources = AddDictionary();
  for (const auto& [name, dictionary] : written) resources.SetRef(name, *dictionary);
  return resources;
}

void TPDFDocument::SavePDFToStream(qvx::TStream& Stream)
{
  // Call this once, after the last page is drawn: fonts and pictures are known only then, and each
  // call adds further objects.
  PageRoot->SetInt(u"Count", PageCount());
  // The list index makes the resource name, so the third picture is "Im2"; page content must use
  // the same name.
  for (int i = 0; i < FImageList->Count(); ++i) AddImage((*FImageList)[i], u"Im" + qvx::IntToStr(i));
  // Only the number is reserved here, because the fonts refer to the object by it. It never enters
  // FObjects and is written by hand after the header.
  const std::uint32_t cidSystemInfo = NextObjectNumber();
  TPDFDictionary& fonts = WriteFonts(cidSystemInfo);
  for (const auto& page : FPages) {
    TPDFDictionary& dictionary = page->Dictionary;
    auto* resources = dictionary.DictOf(u"Resources");
    if (!resources) {
      // Must exist before WriteShadings, which adds its entry only to a Resources dictionary it
      // finds.
      dictionary.SetValue(u"Resources", std::make_unique<TPDFDictionary>(this));
      resources = dictionary.DictOf(u"Resources");
    }
    if (!resources->HasKey(u"Font")) resources->SetRef(u"Font", fonts);
    if (FXObjects && !resources->HasKey(u"XObject")) resources->SetRef(u"XObject", *FXObjects);
    page->WriteShadings();
    page->WriteLinkAnnotations();
    auto procSet = std::make_unique<TPDFArray>(this);
    for (const char16_t* name : {u"PDF", u"Text", u"ImageC"}) procSet->AddName(name);
    resources->SetValue(u"ProcSet", std::move(procSet));
    TPDFStreamObject& content = AddStream(*this);
    if (page->Canvas) content.Data = page->Canvas->Data();
    dictionary.SetRef(u"Contents", content);
  }

  THtPDFWriter writer(Stream);
  writer.WriteHeader();
  writer.AddXRef(static_cast<std::int32_t>(cidSystemInfo), 0, writer.Position());
  writer.Int(cidSystemInfo).Name("0 obj <</Registry (Adobe) /Ordering (Identity) /Supplement 0>> endobj\n");
  // By number, so the same document always comes out the same.
  std::map<std::uint32_t, TPDFObject*> objects(FObjects.begin(), FObjects.end());
  // Everything must have been added by now; an object made after the copy would get neither a body
  // nor a table entry. Each offset is taken right before its object, as the cross-reference table
  // needs the position of the first byte.
  for (const auto& [number, object] : objects) {
    writer.AddXRef(static_cast<std::int32_t>(number), static_cast<std::int32_t>(object->Generation), writer.Position());
    writer.Int(number).Int(object->Generation).Name("obj ");
    object->WriteTo(writer);
    writer.Name("endobj\n");
  }
  writer.WriteTrailer(static_cast<std::int32_t>(Catalog->Number));
}

void TPDFPage::WriteShadings()
{
  if (!Canvas || Canvas->Brushes.empty()) return;
  TPDFDictionary& shadings = Document.AddDictionary();
  if (TPDFDictionary* resources = Dictionary.DictOf(u"Resources")) resources->SetRef(u"Shading", shadings);
  for (std::size_t i = 0; i < Canvas->Brushes.size(); ++i) {
    const THtBrush& brush = *Canvas->Brushes[i];
    auto shading = std::make_unique<TPDFDictionary>(&Document);
    // An axial shading: the colour changes along the line in Coords, and Extend carries the end
    // colours on past both ends.
    shading->SetInt(u"ShadingType", 2);
    shading->SetName(u"ColorSpace", u"DeviceRGB");
    shading->AddArray(u"Extend", {true, true});
    const TRectF& line = brush.GradientRect;
    shading->AddArray(u"Coords", {double{line.Left}, double{line.Top}, double{line.Right}, double{line.Bottom}});
    auto function = std::make_unique<TPDFDictionary>(&Document);
    // With N at 1 the blend from C0 to C1 is linear, so white to black is 0.5 grey halfway.
    function->SetInt(u"FunctionType", 2);
    function->SetInt(u"N", 1);
    function->AddArray(u"Domain", {std::int64_t{0}, std::int64_t{1}});
    auto c0 = std::make_unique<TPDFArray>(&Document), c1 = std::make_unique<TPDFArray>(&Document);
    // A brush without gradient colours gives its plain colour to both ends, which paints a flat
    // area.
    const std::uint32_t first = brush.GradientColors.empty() ? brush.GetColor() : brush.GradientColors.front();
    const std::uint32_t last = brush.GradientColors.empty() ? brush.GetColor() : brush.GradientColors.back();
    AddRGB(*c0, first);
    AddRGB(*c1, last);
    function->SetValue(u"C0", std::move(c0));
    function->SetValue(u"C1", std::move(c1));
    shading->SetValue(u"Function", std::move(function));
    // The brush's index makes the name, "B0" for the first, and has to agree with the page
    // content.
    shadings.SetValue(u"B" + qvx::IntToStr(static_cast<long long>(i)), std::move(shading));
  }
}

void TPDFPage::WriteLinkAnnotations()
{
  if (!Canvas) return;
  auto annotations = std::make_unique<TPDFArray>(&Document);
  for (const THtPDFAnnotaion& link : Canvas->Annotations) {
    if (!IsWebOrMailAddress(link.Destination)) continue;
    TPDFDictionary& annotation = Document.AddDictionary();
    annotation.SetName(u"Type", u"Annot");
    annotation.SetName(u"Subtype", u"Link");
    annotation.SetRect(u"Rect", link.R);
    // Square corners and a line one unit wide.
    annotation.AddArray(u"Border", {std::int64_t{0}, std::int64_t{0}, std::int64_t{1}});
    auto action = std::make_unique<TPDFDictionary>(&Document);
    action->SetName(u"Type", u"Action");
    action->SetName(u"S", u"URI");
    action->SetString(u"URI", link.Destination);
    annotation.SetValue(u"A", std::move(action));
    annotations->AddRef(annotation);
  }
  // The array belongs to the page dictionary and holds references; it is set even when no link
  // qualified.
  Dictionary.SetValue(u"Annots", std::move(annotations));
}

}  // namespace html
