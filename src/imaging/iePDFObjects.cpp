#include "imaging/iePDFObjects.h"

#include <cassert>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"

namespace imaging {

namespace {

constexpr std::size_t kCopyChunk = 65536;

void Put(qvx::TStream& Stream, std::string_view Text) { Stream.WriteBytes(Text); }

void PutInt(qvx::TStream& Stream, std::int64_t Value) { Put(Stream, std::to_string(Value)); }

// Up to 15 significant digits, no trailing zeros, "." whatever the locale
// (to_chars ignores it).
std::string NumberText(double Value)
{
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, Value, std::chars_format::general, 15);
  return std::string(text, result.ptr);
}

}  // namespace

void TIEPDFRefObject::Write(qvx::TStream& Stream)
{
  Put(Stream, std::to_string(ObjectNumber) + ' ' + std::to_string(GenerationNumber) + " R");
}

void TIEPDFNumericObject::Write(qvx::TStream& Stream) { Put(Stream, NumberText(Value)); }

void TIEPDFBooleanObject::Write(qvx::TStream& Stream) { Put(Stream, Value ? "true" : "false"); }

void TIEPDFStringObject::Write(qvx::TStream& Stream)
{
  std::string text = "(";
  for (const char c : Value) {
    switch (c) {
      case '\b': text += "\\b"; break;
      case '\t': text += "\\t"; break;
      case '\n': text += "\\n"; break;
      case '\f': text += "\\f"; break;
      case '\r': text += "\\r"; break;
      case '(': text += "\\("; break;
      case ')': text += "\\)"; break;
      case '\\': text += "\\\\"; break;
      default: text += c;
    }
  }
  Put(Stream, text + ')');
}

void TIEPDFNameObject::Write(qvx::TStream& Stream)
{
  static const char kHex[] = "0123456789ABCDEF";
  std::string text = "/";
  for (const char c : Value) {
    const auto byte = static_cast<unsigned char>(c);
    // "#" and the delimiters too, or the name would end or read otherwise.
    if (byte >= '!' && byte <= '~' && !std::strchr("#()<>[]{}/%", c)) {
      text += c;
    } else {
      text += '#';
      text += kHex[byte >> 4];
      text += kHex[byte & 15];
    }
  }
  Put(Stream, text);
}

void TIEPDFArrayObject::Write(qvx::TStream& Stream)
{
  Put(Stream, "[");
  for (const TIEPDFObjectPtr& item : Items) {
    item->Write(Stream);
    Put(Stream, " ");
  }
  Put(Stream, "]");
}

void TIEPDFDictionaryObject::Write(qvx::TStream& Stream)
{
  Put(Stream, "<< ");
  for (const auto& [key, value] : items) {
    Put(Stream, "/" + key + ' ');
    value->Write(Stream);
    Put(Stream, "\n");
  }
  Put(Stream, ">>");
}

TIEPDFObject* TIEPDFDictionaryObject::Add(std::string Key, TIEPDFObjectPtr Value)
{
  items.emplace_back(std::move(Key), std::move(Value));
  return items.back().second.get();
}

void TIEPDFDictionaryObject::AddFirst(std::string Key, TIEPDFObjectPtr Value)
{
  items.emplace(items.begin(), std::move(Key), std::move(Value));
}

TIEPDFObject* TIEPDFDictionaryObject::Find(const std::string& Key) const
{
  for (const auto& [key, value] : items)
    if (key == Key) return value.get();
  return nullptr;
}

TIEPDFStreamObject::TIEPDFStreamObject() { dict.Add("Length", std::make_unique<TIEPDFNumericObject>(0)); }

TIEPDFStreamObject::TIEPDFStreamObject(const void* copydata, std::size_t copylength) : TIEPDFStreamObject()
{
  data.assign(static_cast<const char*>(copydata), copylength);
}

TIEPDFStreamObject::~TIEPDFStreamObject()
{
  if (Cached()) std::remove(cache.c_str());
}

bool TIEPDFStreamObject::FlushToCache()
{
  assert(!Cached() && "a stream object is flushed once");
  if (Cached()) return true;
  const std::string path = qvx::StringToUtf8(qvx::MakeTempPathName());
  // "x": the name is new and unguessable; refuse anything already there.
  FILE* file = std::fopen(path.c_str(), "wbx");
  if (!file) return false;
  const bool written = std::fwrite(data.data(), 1, data.size(), file) == data.size();
  if (std::fclose(file) != 0 || !written) {
    std::remove(path.c_str());
    return false;
  }
  cache = path;
  fLength = static_cast<std::int64_t>(data.size());
  std::string().swap(data);
  return true;
}

void TIEPDFStreamObject::Write(qvx::TStream& Stream)
{
  const std::int64_t count = Cached() ? fLength : static_cast<std::int64_t>(data.size());
  static_cast<TIEPDFNumericObject*>(dict.Find("Length"))->Value = static_cast<double>(count);
  dict.Write(Stream);
  Put(Stream, "\nstream\n");
  if (!Cached()) {
    Put(Stream, data);
  } else {
    // A file cut short by someone else gives as many bytes as it still has;
    // the caller's checked stream does not see that, so pad to the Length.
    FILE* file = std::fopen(cache.c_str(), "rb");
    std::string chunk(kCopyChunk, '\0');
    std::int64_t left = count;
    while (left > 0) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(left, kCopyChunk));
      const std::size_t got = file ? std::fread(chunk.data(), 1, want, file) : 0;
      if (got == 0) break;
      Stream.WriteBuffer(chunk.data(), got);
      left -= static_cast<std::int64_t>(got);
    }
    if (file) std::fclose(file);
    if (left > 0) Put(Stream, std::string(static_cast<std::size_t>(left), '\0'));
  }
  Put(Stream, "\nendstream");
}

TIEPDFDictionaryObject* PDFAddCatalog(TIEPDFObjectList& List)
{
  auto catalog = std::make_unique<TIEPDFDictionaryObject>();
  catalog->Add("Type", std::make_unique<TIEPDFNameObject>("Catalog"));
  return PDFAddObject(List, std::move(catalog));
}

TIEPDFDictionaryObject* PDFAddPageNode(TIEPDFObjectList& List, std::vector<TIEPDFDictionaryObject*>& Pages,
                                       const TIEPDFObject* Resources, std::int32_t ContentsNumber,
                                       std::unique_ptr<TIEPDFArrayObject> MediaBox)
{
  auto page = std::make_unique<TIEPDFDictionaryObject>();
  page->Add("Type", std::make_unique<TIEPDFNameObject>("Page"));
  if (Resources) page->Add("Resources", PDFRef(*Resources));
  page->Add("MediaBox", std::move(MediaBox));
  page->Add("Contents", std::make_unique<TIEPDFRefObject>(ContentsNumber, 0));
  Pages.push_back(PDFAddObject(List, std::move(page)));
  return Pages.back();
}

TIEPDFDictionaryObject* PDFAddPagesNode(TIEPDFObjectList& List, const std::vector<TIEPDFDictionaryObject*>& Pages)
{
  auto node = std::make_unique<TIEPDFDictionaryObject>();
  node->Add("Type", std::make_unique<TIEPDFNameObject>("Pages"));
  auto kids = std::make_unique<TIEPDFArrayObject>();
  for (const TIEPDFDictionaryObject* page : Pages) kids->Items.push_back(PDFRef(*page));
  node->Add("Kids", std::move(kids));
  node->Add("Count", std::make_unique<TIEPDFNumericObject>(static_cast<double>(Pages.size())));
  TIEPDFDictionaryObject* added = PDFAddObject(List, std::move(node));
  for (TIEPDFDictionaryObject* page : Pages) page->Add("Parent", PDFRef(*added));
  static_cast<TIEPDFDictionaryObject&>(*List.front()).Add("Pages", PDFRef(*added));
  return added;
}

void PDFWriteHeader(qvx::TStream& Stream) { Put(Stream, "%PDF-1.4\n%\xC8\xD2\xF0\xFE\n"); }

void PDFWriteObject(qvx::TStream& Stream, TIEPDFObjectList& List)
{
  for (const TIEPDFObjectPtr& object : List) {
    const std::int64_t position = Stream.Position();
    PutInt(Stream, object->Index);
    Put(Stream, " 0 obj\n");
    object->Write(Stream);
    Put(Stream, "\nendobj\n");
    object->Position = position;
  }
}

void PDFWriteXRefAndTrailer(qvx::TStream& Stream, const TIEPDFObjectList& List, const TIEPDFObject& Info)
{
  const std::int64_t start = Stream.Position();
  const std::string size = std::to_string(List.size() + 1);
  Put(Stream, "xref\n0 " + size + "\n0000000000 65535 f \n");
  for (const TIEPDFObjectPtr& object : List) {
    char entry[24];
    std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", static_cast<long long>(object->Position));
    Put(Stream, entry);
  }
  Put(Stream, "trailer\n<< /Size " + size + "\n/Root 1 0 R\n/Info " + std::to_string(Info.Index) + " 0 R\n>>\n");
  Put(Stream, "startxref\n" + std::to_string(start) + "\n%%EOF\n");
}

std::unique_ptr<TIEPDFRefObject> PDFRef(const TIEPDFObject& Numbered)
{
  return std::make_unique<TIEPDFRefObject>(Numbered.Index, 0);
}

std::unique_ptr<TIEPDFArrayObject> PDFNumberArray(std::initializer_list<double> Values)
{
  auto array = std::make_unique<TIEPDFArrayObject>();
  for (const double v : Values) array->Items.push_back(std::make_unique<TIEPDFNumericObject>(v));
  return array;
}

}  // namespace imaging
