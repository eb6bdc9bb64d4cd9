// Forms, images and inline images.
#include "import/pdf/htPDFProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "Common/xUnicode.h"
#include "html/base/htEncoding.h"
#include "html/dom/htColors.h"
#include "html/dom/htSerialize.h"
#include "import/pdf/htPDFOperands.h"

namespace html {

// ---------------------------------------------------------------- XObjects

void TPDFProcessor::DrawXObject()
{
  const TPDFToken& name = Operand(-1);
  if (name.Kind != pkName) return;
  auto* stream = dynamic_cast<TPDFStreamObject*>(Resource(u"XObject", name.Name));
  if (!stream || !stream->Dictionary) return;
  const String subtype = stream->Dictionary->TextOf(u"Subtype");
  if (subtype == u"Form")
    RunForm(*stream);
  else if (subtype == u"Image")
    DrawImage(*stream);
}

void TPDFProcessor::DrawImage(TPDFStreamObject& Stream)
{
  if (!FOutput.Images || TextOnly) return;
  TPDFImage& image = FOutput.ImageCacheInUse().Get(Stream, FResources);
  if (FOutput.EmbedImages || Stream.Number == 0) return WriteEmbedded(image);
  const String address = EscapeXMLChars(FOutput.ImagePrefix + qvx::IntToStr(static_cast<std::int64_t>(Stream.Number)) +
                                        u"." + ColorToHex6(FState->FillColor));
  image.WriteImage(FOutput, *FState, InPattern, address);
}

void TPDFProcessor::WriteEmbedded(TPDFImage& Image)
{
  Image.Prepare(FState->FillColor);
  // Each drawing writes the picture's bytes again: paid from the page's operators.
  if (!FOutput.Spend(static_cast<std::int64_t>(Image.Data().size()) / TPDFCost::kImageBytesPerOperator)) return;
  String address = u"data:image/bitmap;base64," + BytesToBase64(Image.Data());
  FOutput.Made(address.size());
  Image.WriteImage(FOutput, *FState, InPattern, address);
}

void TPDFProcessor::RunForm(TPDFStreamObject& Form)
{
  if (FState->BlendMode == u"Darken") return;
  THtMatrixData matrix = FState->CTM;
  if (TPDFArray* m = Form.Dictionary->ArrayOf(u"Matrix")) {
    THtMatrixData own = m->ToMatrix();
    own.UpdateFlags();
    matrix.Multiply(own);
  }
  TPDFDictionary* resources = Form.Dictionary->DictOf(u"Resources");
  RunNested(Form, matrix, resources ? resources : FResources);
}

float TPDFProcessor::RunNested(TPDFStreamObject& Content, const THtMatrixData& Matrix, TPDFDictionary* Resources)
{
  if (FRunning.size() >= static_cast<std::size_t>(kMaxFormDepth)) return 0;
  if (std::find(FRunning.begin(), FRunning.end(), &Content) != FRunning.end()) return 0;  // content drawing itself
  const RawByteString& bytes = Content.GetDecodedBytes();
  if (!FOutput.Spend(TPDFCost::kFormRunCost + static_cast<std::int64_t>(bytes.size()))) return 0;
  TPDFProcessor nested(bytes, FOutput, Resources);
  nested.FState->Assign(*FState);
  nested.InPattern = InPattern;
  nested.TextOnly = TextOnly;
  nested.FRunning = FRunning;
  nested.FRunning.push_back(&Content);
  nested.Run(Matrix);
  return nested.GlyphWidth;
}

// ---------------------------------------------------------------- inline images

namespace {

// The full forms of an inline image's abbreviated keys and names.
StringView ExpandedKey(StringView Key)
{
  static const std::pair<StringView, StringView> kKeys[] = {
      {u"BPC", u"BitsPerComponent"}, {u"CS", u"ColorSpace"}, {u"D", u"Decode"}, {u"DP", u"DecodeParms"},
      {u"F", u"Filter"},             {u"H", u"Height"},      {u"IM", u"ImageMask"}, {u"I", u"Interpolate"},
      {u"W", u"Width"}};
  for (const auto& [abbreviated, full] : kKeys)
    if (Key == abbreviated) return full;
  return Key;
}

StringView ExpandedName(StringView Name)
{
  static const std::pair<StringView, StringView> kNames[] = {
      {u"G", u"DeviceGray"},     {u"RGB", u"DeviceRGB"},     {u"CMYK", u"DeviceCMYK"}, {u"I", u"Indexed"},
      {u"AHx", u"ASCIIHexDecode"}, {u"A85", u"ASCII85Decode"}, {u"LZW", u"LZWDecode"},   {u"Fl", u"FlateDecode"},
      {u"RL", u"RunLengthDecode"}, {u"CCF", u"CCITTFaxDecode"}, {u"DCT", u"DCTDecode"}};
  for (const auto& [abbreviated, full] : kNames)
    if (Name == abbreviated) return full;
  return Name;
}

// A value's names, and the names of an array's elements, in their full forms.
void ExpandNames(TPDFObject* Value)
{
  auto expand = [](TPDFObject* item) {
    auto* name = dynamic_cast<TPDFNameObject*>(item);
    if (name && !dynamic_cast<TPDFBooleanObject*>(name)) name->Text = String(ExpandedName(name->Text));
  };
  expand(Value);
  if (auto* array = dynamic_cast<TPDFArray*>(Value))
    for (int i = 0; i < array->Count(); ++i) expand(array->Item(i));
}

// A name as PDF syntax: letters and digits as they are, other bytes as "#xx".
std::string NameSyntax(StringView Name)
{
  std::string out = "/";
  for (const char16_t c : Name) {
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "#%02X", static_cast<unsigned>(c & 0xFF));
      out += hex;
    }
  }
  return out;
}

// An object as PDF syntax, for the stream filters of the file layer: names,
// numbers, booleans, arrays and dictionaries; anything else is null.
std::string PDFSyntax(TPDFObject* Object, int Depth = 0)
{
  if (!Object || Depth > 8) return "null";
  if (auto* boolean = dynamic_cast<TPDFBooleanObject*>(Object)) return qvx::StringToUtf8(boolean->Text);
  if (auto* name = dynamic_cast<TPDFNameObject*>(Object)) return NameSyntax(name->Text);
  if (auto* number = dynamic_cast<TPDFNumberObject*>(Object)) {
    const double v = std::isfinite(number->Value) ? std::clamp(number->Value, -1e15, 1e15) : 0;
    char text[40];
    std::snprintf(text, sizeof text, v == std::trunc(v) ? "%.0f" : "%.6f", v);
    return text;
  }
  if (auto* array = dynamic_cast<TPDFArray*>(Object)) {
    std::string out = "[";
    for (int i = 0; i < array->Count(); ++i) out += PDFSyntax(array->Item(i), Depth + 1) + " ";
    return out + "]";
  }
  if (auto* dictionary = dynamic_cast<TPDFDictionary*>(Object)) {
    std::string out = "<<";
    for (const TPDFDictionaryRec& item : dictionary->Items)
      out += " " + NameSyntax(item.Key) + " " + PDFSyntax(ResolvePDFObject(item.Value.get()), Depth + 1);
    return out + " >>";
  }
  return "null";
}

// What makes an inline image's picture: its dictionary, the resources that
// name its colour space, the fill colour of a stencil, and its data.
std::string InlineImageKey(const TPDFStreamObject& Image, const TPDFDictionary* Resources, std::uint32_t Color)
{
  const bool stencil = Image.Dictionary->BoolOf(u"ImageMask", false);
  char context[48];
  std::snprintf(context, sizeof context, "\n%p %08x\n", static_cast<const void*>(Resources), stencil ? Color : 0u);
  return PDFSyntax(Image.Dictionary.get()) + context + Image.Data;
}

bool IsInlineImageEnd(const RawByteString& Data, std::size_t At, std::size_t End)
{
  auto lineBreak = [](char c) { return c == '\r' || c == '\n'; };
  auto white = [&](char c) { return lineBreak(c) || c == ' ' || c == '\t'; };
  return At > 0 && At + 2 <= End && Data[At] == 'E' && Data[At + 1] == 'I' && lineBreak(Data[At - 1]) &&
         (At + 2 == End || white(Data[At + 2]));
}

}  // namespace

std::unique_ptr<TPDFStreamObject> TPDFProcessor::ReadInlineImage()
{
  auto dictionary = std::make_unique<TPDFDictionary>(nullptr);
  bool id = false;
  bool more = FTokenizer.NextToken();
  while (more) {
    const TPDFToken& token = FTokenizer.Current();
    if (IsKeyword(token, "ID")) {
      id = true;
      break;
    }
    FTokenizer.ResetTokens();
    const String key(ExpandedKey(token.Kind == pkName ? token.Name : FTokenizer.PDFTokenText(token)));
    if (!FTokenizer.NextToken()) break;
    const std::size_t before = FTokenizer.Position;
    TPDFObjectPtr value = TPDFObject::ReadObject(FTokenizer, nullptr);
    if (FTokenizer.EndOfData) break;  // the image is abandoned
    // A closing bracket starts no value and is not consumed by reading one.
    more = FTokenizer.Position != before || FTokenizer.NextToken();
    if (dictionary->Count() >= kMaxInlineImageKeys) continue;
    ExpandNames(value.get());
    dictionary->Add(key, std::move(value));
  }
  if (!id) return nullptr;
  // One blank after ID, or a line break; then the data up to a line break
  // before EI followed by white space (or the end), else to the end.
  const RawByteString& data = FTokenizer.Data();
  const std::size_t end = FTokenizer.End;
  std::size_t start = FTokenizer.Position;
  if (start < end && (data[start] == ' ' || data[start] == '\t')) ++start;
  if (start < end && data[start] == '\r') ++start;
  if (start < end && data[start] == '\n') ++start;
  std::size_t at = start;
  while (at < end && !IsInlineImageEnd(data, at, end)) ++at;
  std::size_t stop = at;
  if (at < end) {
    --stop;  // the line break before EI
    if (data[stop] == '\n' && stop > start && data[stop - 1] == '\r') --stop;
  }
  stop = std::max(stop, start);
  FTokenizer.Position = std::min(at, end);
  FTokenizer.NextToken();  // EI
  FTokenizer.ResetTokens();
  auto stream = std::make_unique<TPDFStreamObject>(nullptr, std::move(dictionary));
  stream->Data = data.substr(start, stop - start);
  return stream;
}

void TPDFProcessor::DrawInlineImage()
{
  std::unique_ptr<TPDFStreamObject> stream = ReadInlineImage();
  if (!stream || !FOutput.Images || TextOnly) return;
  const std::uint32_t color = FState->FillColor;
  const bool runsAgain = !FRunning.empty();
  TPDFImageCache& cache = FOutput.ImageCacheInUse();
  std::string key = runsAgain ? InlineImageKey(*stream, FResources, color) : std::string();
  TPDFImage* image = runsAgain ? cache.FindInline(key) : nullptr;
  std::unique_ptr<TPDFImage> single;
  if (!image) {
    if (!FOutput.Spend(TPDFCost::kInlineImageCost + static_cast<std::int64_t>(stream->Data.size()))) return;
    // The filters decode through the file layer, which reads them as PDF syntax.
    stream->DictionaryText = "<< /Filter " + PDFSyntax(stream->Dictionary->ValueOf(u"Filter")) + " /DecodeParms " +
                             PDFSyntax(stream->Dictionary->ValueOf(u"DecodeParms")) + " >>";
    if (runsAgain) {
      image = &cache.KeepInline(std::move(key), std::move(stream), FResources);
    } else {
      single = std::make_unique<TPDFImage>(*stream, FResources);
      image = single.get();
    }
    image->Prepare(color);
  }
  // A picture that failed to decode, or is wholly transparent, is left out.
  if (!image->Data().empty()) WriteEmbedded(*image);
}

}  // namespace html
