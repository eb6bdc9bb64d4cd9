#pragma once
// The page layout and descriptive properties of a document, in the RVF and
// OOXML forms; and the document's collection of free-form objects.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "richtext/RVStyle.h"

namespace richtext {

enum TRVZoomMode { rvzmFullPage, rvzmPageWidth, rvzmCustom };
enum TRVPageOrientation { poPortrait, poLandscape };
using TRVLength = long double;

class TRVDocParameters {
public:
  explicit TRVDocParameters(TRVStyle* ARVStyle = nullptr);

  TRVLength PageWidth, PageHeight, LeftMargin, RightMargin, TopMargin, BottomMargin, HeaderY, FooterY;
  TRVUnits Units;
  TRVPageOrientation Orientation;
  int ZoomPercent;
  TRVZoomMode ZoomMode;
  bool MirrorMargins, FacingPages, TitlePage;
  String Author, Title, Comments;

  void Reset();
  void ResetLayout();
  void Assign(const TRVDocParameters& Source);
  void ConvertToUnits(TRVUnits AUnits);
  TRVLength UnitsPerInch(TRVUnits AUnits) const;
  // Half to even, as lengths go to RTF and OOXML.
  int ToTwips(TRVLength Value) const;
  TRVLength FromTwips(int Value) const;
  bool AreAllValuesDefault() const;

  // One "name=value" line (CR LF) per property that differs from its default.
  int GetRVFLineCount() const;
  std::string SaveToRVF() const;
  // One line of that form; unknown names and lines without "=" are ignored; a
  // malformed number raises qvx::Exception.
  void ReadProperyFromString(std::string_view s, bool UTF8, TRVCodePage CodePage);

  // The page setup, zoom and information group as RTF, ended by CR LF; texts
  // beyond ASCII in the \upr form, the Unicode half with 8-bit fallbacks when SaveAnsi.
  std::string SaveToRTF(bool SaveAnsi) const;
  std::string SaveOOXMLSectionProperties() const;
  std::string SaveOOXMLDocumentSettings() const;
  bool HasOOXMLCoreProperties() const { return !Author.empty() || !Title.empty() || !Comments.empty(); }
  // dc:creator, dc:title and dc:description (comments with CR LF breaks, an
  // underscore before "x" kept from reading as an escaped character).
  std::string SaveOOXMLCoreProperties() const;

private:
  TRVStyle* FRVStyle;
  std::vector<std::string> RVFLines() const;
};

// A free-form object of a document. Code outside the model derives from it
// and registers its classes by name, so that RVF can carry the objects.
class TRVDocObject {
public:
  virtual ~TRVDocObject() = default;
  // The name the class is registered under.
  virtual String ClassName() const = 0;
  // The object's own settings as INI keys made from Pattern (one %s; the word
  // "Class" is the collection's). The base has none.
  virtual void SaveToINI(TRVIniFile& Ini, const String& Section, const String& Pattern) const;
  virtual void LoadFromINI(const TRVIniFile& Ini, const String& Section, const String& Pattern);
};

using TRVDocObjectClass = std::unique_ptr<TRVDocObject> (*)();
// A later registration under the same name replaces the earlier one.
void RegisterDocObjectClass(const String& ClassName, TRVDocObjectClass Class);
// A new object of the class registered under the name; none for an unknown name.
std::unique_ptr<TRVDocObject> CreateDocObject(const String& ClassName);

class TRVDocObjectCollection {
public:
  // More objects than this in a settings text are refused.
  static constexpr int MaxDocObjects = 1024;

  int Count() const { return static_cast<int>(FItems.size()); }
  TRVDocObject* Items(int i) const { return FItems[static_cast<std::size_t>(i)].get(); }
  void Add(std::unique_ptr<TRVDocObject> Object) { FItems.push_back(std::move(Object)); }
  void Clear() { FItems.clear(); }
  // The first object of the class; made when missing and AllowCreate.
  template <class T>
  T* GetFirstObject(bool AllowCreate)
  {
    for (const auto& item : FItems)
      if (auto* found = dynamic_cast<T*>(item.get())) return found;
    if (!AllowCreate) return nullptr;
    FItems.push_back(std::make_unique<T>());
    return static_cast<T*>(FItems.back().get());
  }

  // The self-describing form RVF carries: "DocObjectCount", then per object
  // its class name ("DocObject<i>Class") and its own keys ("DocObject<i>...").
  void SaveToINI(TRVIniFile& Ini, const String& Section) const;
  // Replaces the objects; objects of unregistered classes are left out.
  // Raises EVuzuDedeError for a count above MaxDocObjects.
  void LoadFromINI(const TRVIniFile& Ini, const String& Section);

private:
  std::vector<std::unique_ptr<TRVDocObject>> FItems;
};

}  // namespace richtext
