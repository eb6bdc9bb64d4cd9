#pragma once
// The small PDF object model of the image PDF writer (one image per page,
// PDF 1.4, one cross-reference table), apart from src/pdf, which lies above
// this library. Objects write their own syntax; the free routines number
// them and write the header, the objects and the cross-reference table.
//
// Ownership: a container owns its members, and the document's object list
// owns every numbered object. An object shared by several containers is
// numbered and referred to, so no object has two owners.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Common/xStreams.h"

namespace imaging {

class TIEPDFObject {
public:
  virtual ~TIEPDFObject() = default;
  // Writes the object's syntax at the stream's position.
  virtual void Write(qvx::TStream& Stream) = 0;

  std::int32_t Index = 0;     // object number; 0 for a direct object
  std::int64_t Position = 0;  // where the numbered object's first line was written
};

using TIEPDFObjectPtr = std::unique_ptr<TIEPDFObject>;

class TIEPDFRefObject : public TIEPDFObject {
public:
  TIEPDFRefObject(std::int32_t ObjNumber, std::int32_t GenNumber) : ObjectNumber(ObjNumber), GenerationNumber(GenNumber)
  {
  }
  void Write(qvx::TStream& Stream) override;
  std::int32_t ObjectNumber, GenerationNumber;
};

class TIEPDFNumericObject : public TIEPDFObject {
public:
  explicit TIEPDFNumericObject(double vv) : Value(vv) {}
  void Write(qvx::TStream& Stream) override;
  double Value;
};

class TIEPDFBooleanObject : public TIEPDFObject {
public:
  explicit TIEPDFBooleanObject(bool vv) : Value(vv) {}
  void Write(qvx::TStream& Stream) override;
  bool Value;
};

class TIEPDFStringObject : public TIEPDFObject {
public:
  explicit TIEPDFStringObject(std::string vv) : Value(std::move(vv)) {}
  void Write(qvx::TStream& Stream) override;
  std::string Value;  // bytes
};

class TIEPDFNameObject : public TIEPDFObject {
public:
  explicit TIEPDFNameObject(std::string vv) : Value(std::move(vv)) {}
  void Write(qvx::TStream& Stream) override;
  std::string Value;  // without the slash
};

class TIEPDFArrayObject : public TIEPDFObject {
public:
  void Write(qvx::TStream& Stream) override;
  std::vector<TIEPDFObjectPtr> Items;
};

class TIEPDFDictionaryObject : public TIEPDFObject {
public:
  void Write(qvx::TStream& Stream) override;
  // Appends the entry (keys keep insertion order); answers the value.
  TIEPDFObject* Add(std::string Key, TIEPDFObjectPtr Value);
  // Puts the entry before every other.
  void AddFirst(std::string Key, TIEPDFObjectPtr Value);
  // The value of the first entry with the key, or null.
  TIEPDFObject* Find(const std::string& Key) const;
  std::vector<std::pair<std::string, TIEPDFObjectPtr>> items;  // keys without the slash
};

// A stream: its bytes in memory, or in a file of the private temporary folder
// once flushed (the file is removed with the object).
class TIEPDFStreamObject : public TIEPDFObject {
public:
  TIEPDFStreamObject();
  TIEPDFStreamObject(const void* copydata, std::size_t copylength);
  ~TIEPDFStreamObject() override;
  TIEPDFStreamObject(const TIEPDFStreamObject&) = delete;
  TIEPDFStreamObject& operator=(const TIEPDFStreamObject&) = delete;

  void Write(qvx::TStream& Stream) override;
  // Moves the bytes into a new temporary file and frees the memory copy;
  // false when the file cannot be written (the bytes then stay in memory).
  // Flushing twice is a programming error.
  bool FlushToCache();
  bool Cached() const { return !cache.empty(); }
  std::int64_t length() const { return fLength; }
  const std::string& CacheFileName() const { return cache; }

  std::string data;  // the bytes while not cached; append to it before flushing
  TIEPDFDictionaryObject dict;  // holds "Length", set when written

private:
  std::int64_t fLength = 0;  // the byte count once cached
  std::string cache;         // the temporary file's path, empty while in memory
};

// The document's numbered objects: object n is element n - 1.
using TIEPDFObjectList = std::vector<TIEPDFObjectPtr>;

// Appends the object; its Index becomes the list's new length. Answers it.
template <class T>
T* PDFAddObject(TIEPDFObjectList& List, std::unique_ptr<T> Object)
{
  T* added = Object.get();
  List.push_back(std::move(Object));
  added->Index = static_cast<std::int32_t>(List.size());
  return added;
}

// A /Type /Catalog dictionary as the next object; it must be object 1.
TIEPDFDictionaryObject* PDFAddCatalog(TIEPDFObjectList& List);
// A page dictionary as the next object, joined to Pages: /Type /Page, then
// /Resources (when given), /MediaBox, /Contents.
TIEPDFDictionaryObject* PDFAddPageNode(TIEPDFObjectList& List, std::vector<TIEPDFDictionaryObject*>& Pages,
                                       const TIEPDFObject* Resources, std::int32_t ContentsNumber,
                                       std::unique_ptr<TIEPDFArrayObject> MediaBox);
// The pages node as the next object (/Type /Pages, /Kids, /Count); every page
// gets /Parent and the catalog (object 1) /Pages.
TIEPDFDictionaryObject* PDFAddPagesNode(TIEPDFObjectList& List, const std::vector<TIEPDFDictionaryObject*>& Pages);
void PDFWriteHeader(qvx::TStream& Stream);
// Writes every object in order, recording where each begins.
void PDFWriteObject(qvx::TStream& Stream, TIEPDFObjectList& List);
// The cross-reference table and the trailer; Info is one of the numbered objects.
void PDFWriteXRefAndTrailer(qvx::TStream& Stream, const TIEPDFObjectList& List, const TIEPDFObject& Info);

// Helpers that build direct objects.
std::unique_ptr<TIEPDFRefObject> PDFRef(const TIEPDFObject& Numbered);
std::unique_ptr<TIEPDFArrayObject> PDFNumberArray(std::initializer_list<double> Values);

}  // namespace imaging
