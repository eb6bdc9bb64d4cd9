#pragma once
// The base of every document importer: a document loaded from a file, bytes or
// a stream is turned into HTML (with its style block) or plain text, and each
// importer is published in the converter registry through TBaseConverterInt.
// A document is loaded once, on one thread, then asked for its output and freed.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Common/xDateTime.h"
#include "Common/xException.h"
#include "Common/xStreams.h"
#include "Common/xTypes.h"
#include "html/base/htFastString.h"
#include "html/base/htGraphics.h"
#include "html/canvas/htDocumentConverter.h"
#include "html/css/htCSSStyleSet.h"
#include "storage/CDFContainer.h"

namespace html {

using qvx::EHtOfficeException;
using qvx::RawByteString;
QVX_DECLARE_EXCEPTION(EHtOfficeFileEncrypted, EHtOfficeException);

class THtOfficeDocument;

// Asked for a password when the default one fails; true: try the one given.
using THtPasswordEvent = std::function<bool(THtOfficeDocument& Sender, String& Password)>;
// Asked when an object of the document cannot be read; true: loading goes on.
using THtErrorEvent = std::function<bool(THtOfficeDocument& Sender, const std::exception& Error)>;

// One run of a shape's text; the same record serves paragraph and character runs.
struct TOfficeTextRun {
  std::int32_t Start = 0;   // 1-based character position in the text
  std::int32_t Length = 0;  // characters
  std::int32_t Level = 0;   // indent level of a paragraph run
  String Prefix;            // bullet text of a paragraph run
  std::shared_ptr<TCSSStyleSet> Style;
  std::int32_t Color = 0;   // 0: none
  std::int32_t Font = -1;   // index into the owner's font table, -1: none
};
using TOfficeTextRuns = std::vector<TOfficeTextRun>;

struct TOfficeText {
  String Text;
  TOfficeTextRuns ParagraphRuns;
  TOfficeTextRuns CharacterRuns;
  std::int32_t TextType = 0;
};

// One picture of an OfficeArt picture store.
struct TOfficeArtPicture {
  TBytes Bytes;
  String Kind;              // "EMF", "WMF", "PICT", "JPEG" or "PNG"; empty: none
  std::int32_t Width = 0;   // metafiles: rendering size in EMU; DIBs: pixels
  std::int32_t Height = 0;
};

// One entry of a document's table of contents.
struct THtTOCRec {
  String Text;
  std::int32_t Level = 0;
  String Anchor;
};

// What an importer produces: a document or one of its parts (sheet, slide, page).
class TOfficeObject {
public:
  virtual ~TOfficeObject() = default;

  float Width = 0;   // px
  float Height = 0;  // px

  virtual bool GetImages() { return true; }
  virtual void SetImages(bool) {}
  virtual String GetItemText(int) { return {}; }
  virtual std::int32_t GetItemValue(int) { return 0; }
  // The image's bytes; empty: none.
  virtual TBytes GetImageData(int) { return {}; }
  // The picture-store entry with that 0-based index; null: none.
  virtual const TOfficeArtPicture* GetPicture(int) { return nullptr; }
  virtual TOfficeText GetTextRuns(int) { return {}; }
  virtual String GetObjectHTML(StringView) { return {}; }
  virtual void MakeTransparent(TBytes&, String&, std::uint32_t) {}
  virtual String GetHTML() { return {}; }
  virtual String GetContentHTML() { return GetHTML(); }
  // The inner text of GetHTML; onText is for importers that stream text by parts.
  virtual String GetText(const THtTextCallback& onText);
  // The owning document; an object that is none raises std::bad_cast.
  virtual THtOfficeDocument& GetDocument();
};

// The metafile and PICT renderers of embedded-object previews: the picture's
// bytes drawn into Rect (px), pictures left out with NoImages, Target passed
// through as extra style text; empty when nothing can be drawn.
using THtPictureRenderer =
    std::function<String(const RawByteString& Data, const TRect& Rect, bool NoImages, StringView Target)>;

class THtOfficeDocument : public TOfficeObject {
public:
  static constexpr char16_t kClassName[] = u"THtOfficeDocument";
  static constexpr std::size_t kHTMLCapacity = 1048576;

  THtOfficeDocument();
  ~THtOfficeDocument() override;
  THtOfficeDocument(const THtOfficeDocument&) = delete;
  THtOfficeDocument& operator=(const THtOfficeDocument&) = delete;

  bool Images = true;
  String Title;
  qvx::TDateTime Modified = 0;
  String Author;
  qvx::TDateTime Created = 0;
  String LastModifiedBy;
  String Keywords;
  bool EmbedImages = true;
  bool EmbedFonts = true;
  bool LoadFonts = true;
  std::int32_t RowLimit = 2147483647;
  String Password;
  THtPasswordEvent OnPassword;
  String FileName;
  String ShortFileName;
  std::int32_t PageLimit = 2147483647;
  std::unique_ptr<TFastString> HTML;
  qvx::TStream* Stream = nullptr;
  bool StreamNotOwned = false;
  String ImagePrefix;
  bool TextOnly = false;
  std::int64_t StreamSize = 0;
  bool FormControls = false;
  std::vector<THtTOCRec> Contents;
  // Importers write light text for a dark background.
  bool DarkTheme = false;
  // Shape renderers number their picture patterns "img" + this and advance
  // it, so pattern ids are unique within one document.
  std::int32_t PatternCounter = 0;
  THtErrorEvent OnError;

  // The class's name, as messages and the registry name it.
  virtual String ClassName() const { return kClassName; }

  bool GetImages() override { return Images; }
  void SetImages(bool Value) override { Images = Value; }
  // Forwarded to the image service when one is registered.
  void MakeTransparent(TBytes& Data, String& Ext, std::uint32_t Color) override;
  String GetHTML() override;
  // Images, EmbedImages and EmbedFonts are off while the HTML is parsed and
  // restored afterwards, also when parsing raises.
  String GetText(const THtTextCallback& onText) override;

  // Opens Stream in the format's container and builds HTML.
  virtual bool OpenContainer() = 0;
  virtual int GetPartCount() { return 0; }
  // Raises EHtOfficeException "<class> do not support parts".
  virtual TOfficeObject& GetPart(int Index);
  virtual std::int32_t GetReservedValue() { return 0; }
  virtual bool IsPaged() { return true; }
  // Unless TextOnly, the image service must be registered (an assertion).
  virtual void LoadFromFile(const String& AFileName);
  virtual bool LoadFromBytes(const RawByteString& ABytes);
  // The caller keeps the stream; it is read from its position onward.
  virtual void LoadFromStream(qvx::TStream& AStream);
  // The name is an image index in decimal; empty bytes otherwise.
  virtual TBytes GetImage(StringView Name);
  // "<style>" + GetStyle + "</style>" + GetHTML, or GetHTML alone without style.
  virtual String GetStyledHTML();
  // Through the image service's HTMLtoPNG; false without one.
  virtual bool RenderToPNG(int MaxWidth, int MaxHeight, TBytes& Res);
  virtual String GetStyle() { return {}; }
  // The styled HTML as UTF-16 code units (little-endian), no byte-order mark.
  virtual void SaveToStream(qvx::TStream& AStream);
  virtual void SaveToFile(const String& AFileName);
  virtual bool QueryFeature(int) { return false; }
  virtual bool IsPlainMarkup() { return false; }

  // TextOnly; turning it on also turns Images and LoadFonts off.
  void SetTextOnly(bool Value);

  // The cached picture of an embedded OLE object (the compound file on
  // AStream, its "\002OlePres000" stream) as HTML drawn into Width x Height;
  // empty when there is none or no renderer for its format.
  String OLEPreviewToHTML(qvx::TStream& AStream, StringView Target, int Width, int Height);
  // The renderers OLEPreviewToHTML uses; start-up fills them.
  static void SetMetafileRenderer(THtPictureRenderer Renderer);
  static void SetPictRenderer(THtPictureRenderer Renderer);
  // The metafile renderer start-up set; empty without one.
  static THtPictureRenderer MetafileRenderer();

  // A named paper size ("A4 portrait", "letter landscape") for a page of
  // Width x Height px, else "<w>px <h>px".
  static String PageSizeCSS(double Width, double Height);
  static std::int64_t MillimetresToPixels(double Value);

protected:
  void SetOwnedStream(std::unique_ptr<qvx::TStream> AStream);

private:
  std::unique_ptr<qvx::TStream> FOwnedStream;
};

// A compound-file format: Container is opened on Stream, MainStream is the
// format's main stream that the importer reads from it.
class THtOfficeBinaryDocument : public THtOfficeDocument {
public:
  static constexpr char16_t kClassName[] = u"THtOfficeBinaryDocument";
  String ClassName() const override { return kClassName; }
  ~THtOfficeBinaryDocument() override;

  std::unique_ptr<qvx::TCDFContainer> Container;
  std::unique_ptr<qvx::TMemoryStream> MainStream;

  // Opens Container on Stream; importers read MainStream after calling it.
  bool OpenContainer() override;
};

// A document class as the class-level conversions need it: its name, its
// constructor and whether it has a text mode.
struct THtOfficeDocumentClass {
  String Name;
  std::function<std::unique_ptr<THtOfficeDocument>()> Create;
  bool SupportsTextMode = false;

  // Each makes one document, frees it on every path and passes exceptions on.
  String FiletoHTML(const String& AFileName, const THtPasswordEvent& OnPassword = {}) const;
  String StreamtoHTML(qvx::TStream& AStream, const THtPasswordEvent& OnPassword = {}) const;
  String StreamtoText(qvx::TStream& AStream, const THtTextCallback& AOnText,
                      const THtPasswordEvent& OnPassword = {}) const;
};

// The class record of a document type with kClassName and an optional
// static SupportsTextMode().
template <class TDocument>
const THtOfficeDocumentClass& OfficeDocumentClass()
{
  static const THtOfficeDocumentClass cls{
      TDocument::kClassName, [] { return std::make_unique<TDocument>(); },
      [] {
        if constexpr (requires { TDocument::SupportsTextMode(); })
          return TDocument::SupportsTextMode();
        else
          return false;
      }()};
  return cls;
}

// Publishes a document class as a converter of the registry.
class TBaseConverterInt : public IHtDocumentConverter {
public:
  String FiletoHTML(const String& fileName) override;
  String StreamtoHTML(qvx::TStream& stream) override;
  String StreamtoText(qvx::TStream& stream, const THtTextCallback& onText) override;
  String DocumentClass() const override { return OfficeClass().Name; }
  // Raises "DocumentClass not implemented" unless a subclass answers its class.
  virtual const THtOfficeDocumentClass& OfficeClass() const;
};

template <class TDocument>
class TOfficeConverterInt : public TBaseConverterInt {
public:
  const THtOfficeDocumentClass& OfficeClass() const override { return OfficeDocumentClass<TDocument>(); }
};

}  // namespace html
