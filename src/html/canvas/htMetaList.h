#pragma once
// A recorded page: the drawing calls of one page as an ordered list of
// records, replayed on any canvas (Play), detached from the document that
// drew them (Unify), and written to and read from a byte stream. The PDF
// export and the layout's text hit test read the record fields directly.
//
// Stream form (little-endian): i32 record count, then per record a u16 kind,
// a u32 body length and the body. The length lets a reader skip kinds it does
// not know, and bounds every read of the body; see htMetaStream for the blocks.
#include <cstdint>
#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "Common/xStreams.h"
#include "html/canvas/htCanvas.h"

namespace html {

// The kind numbers of the stream form.
enum THtMetaRecKind : std::uint16_t {
  mrkNone = 0,  // nothing: read as an unknown kind
  mrkText = 1,
  mrkPath = 2,
  mrkLine = 3,
  mrkImage = 4,
  mrkMatrix = 5,  // multiplies the current matrix
  mrkState = 6,
  mrkClip = 7,
  mrkEllipse = 8,
  mrkRect = 9,
  mrkTextEx = 10,
  mrkFillImage = 11,
  mrkLink = 12,
  mrkShadow = 13,
  mrkSetMatrix = 14,  // replaces the current matrix
};

class THtMetaPlayer;
class THtMetaReader;
class THtMetaWriter;

class THtMetaCanvasRec {
public:
  virtual ~THtMetaCanvasRec() = default;
  virtual THtMetaRecKind Kind() const = 0;
  virtual void Draw(THtMetaPlayer& player) = 0;
  // Detaches the record from objects of the recording document.
  virtual void Unify() {}
  // The body of the record's kind.
  virtual void SaveBody(THtMetaWriter& w) const = 0;
};

using THtMetaRecPtr = std::shared_ptr<THtMetaCanvasRec>;

class THtMetaTextRec : public THtMetaCanvasRec {
public:
  THtMetaTextRec() = default;
  // The text with U+00A0, CR and LF as spaces; style and colours from the font and the text style.
  THtMetaTextRec(StringView text, THtFont& font, const TRectF& r, const THtTextStyle& style);
  THtMetaRecKind Kind() const override { return mrkText; }
  void Draw(THtMetaPlayer& player) override;
  void SaveBody(THtMetaWriter& w) const override;
  void LoadBody(THtMetaReader& r, const THtCanvas& canvas);

  String Text;
  THtFont* Font = nullptr;  // the recording document's font; owned by FOwnedFont after a load
  THtFontStyles FontStyle;
  bool RTL = false;
  bool Ellipsis = false;
  TRectF R;
  std::uint32_t UnderlineColor = 0;
  float Opacity = 1;
  THtTextStyle TextStyle;

protected:
  // The font for the target canvas, with the recorded style and scale 1.
  THtFont& PrepareFont(THtMetaPlayer& player) const;
  THtTextStyle PlayStyle(const THtMetaPlayer& player) const;

private:
  std::shared_ptr<THtFont> FOwnedFont;
};

class THtMetaTextExRec : public THtMetaTextRec {
public:
  THtMetaTextExRec() = default;
  THtMetaTextExRec(StringView text, THtFont& font, const TRectF& r, const THtTextStyle& style,
                   std::span<const float> spacing, const THtBrush* fill, const THtPen* stroke);
  THtMetaRecKind Kind() const override { return mrkTextEx; }
  void Draw(THtMetaPlayer& player) override;
  void SaveBody(THtMetaWriter& w) const override;
  void LoadBody(THtMetaReader& r, const THtCanvas& canvas);

  bool HasFill = false;
  bool HasStroke = false;
  std::unique_ptr<THtBrush> Fill;  // a non-solid fill; a solid one is FillColor
  std::unique_ptr<THtPen> Stroke;  // a styled or dashed stroke; a plain one is StrokeColor and StrokeWidth
  std::uint32_t FillColor = 0;
  std::uint32_t StrokeColor = 0;
  float StrokeWidth = 0;
  TSingleArray Spacing;
};

class THtMetaPathRec : public THtMetaCanvasRec {
public:
  THtMetaPathRec() = default;
  THtMetaPathRec(const THtPath& path, const THtBrush* brush, const THtPen* pen, bool fill);
  THtMetaRecKind Kind() const override { return mrkPath; }
  void Draw(THtMetaPlayer& player) override;
  void SaveBody(THtMetaWriter& w) const override;
  void LoadBody(THtMetaReader& r, const THtCanvas& canvas);

  std::unique_ptr<THtPath> Path;
  std::unique_ptr<THtBrush> Brush;
  std::unique_ptr<THtPen> Pen;
  bool Fill = false;
  TRectF Bounds;
};

class THtMetaLineRec : public THtMetaCanvasRec {
public:
  THtMetaLineRec() = default;
  THtMetaLineRec(float ax1, float ay1, float ax2, float ay2, const THtPen& pen);
  THtMetaRecKind Kind() const override { return mrkLine; }
  void Draw(THtMetaPlayer& player) override;
  void SaveBody(THtMetaWriter& w) const override;
  void LoadBody(THtMetaReader& r, const THtCanvas& canvas);

  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  std::unique_ptr<THtPen> Pen;
};

class THtMetaImageRec : public THtMetaCanvasRec {
public:
  THtMetaImageRec() = default;
  THtMetaImageRec(const THtImage& image, const TRectF& source, const TRectF& dest, float opacity);
  THtMetaRecKind Kind() const override { return mrkImage; }
  void Draw(THtMetaPlayer& player) override;
  // Keeps the image's bytes and forgets the image.
  void Unify() override;
  void SaveBody(THtMetaWriter& w) const override;
  void LoadBody(THtMetaReader& r, const THtCanvas& canvas);

  const THtImage* Image = nullptr;  // the document's image; FOwnedImage after a load
  TRectF RSource;
  TRectF RDest;
  // The image's bytes after Unify or a load: the image's own shared buffer,
  // so the records of one picture share it.
  std::shared_ptr<const TBytes> ImageData;
  float Opacity = 1;
  // The image's size when recorded: fills lay out by it, and it survives Unify.
  int Width = 0;
  int Height = 0;

  // The shared buffer of the encoded picture: the image's, else ImageData;
  // none when there are no bytes. One picture has one buffer on every page.
  const std::shared_ptr<const TBytes>& PictureBytes() const;

protected:
  // The encoded picture: the image's bytes, else ImageData.
  const TBytes& EncodedBytes() const;
  // An image of the target's class made from the bytes; none when there are none.
  std::unique_ptr<THtImage> ConvertImage(THtMetaPlayer& player) const;

private:
  std::unique_ptr<THtImage> FOwnedImage;
};

class THtMetaFillImageRec : public THtMetaImageRec {
public:
  THtMetaFillImageRec() = default;
  THtMetaFillImageRec(const TRectF& r, const THtImage& image, float originDeltaX, float originDeltaY,
                      const THtBackgroundFill& background, float opacity, float radius);
  THtMetaRecKind Kind() const override { return mrkFillImage; }
  void Draw(THtMetaPlayer& player) override;
  void SaveBody(THtMetaWriter& w) const override;
  void LoadBody(THtMetaReader& r, const THtCanvas& canvas);

  float OriginDeltaX = 0, OriginDeltaY = 0, Radius = 0;
  // Lengths resolved to pixels, so the record needs nothing of the document.
  THtBackgroundFill Background;
};

class THtMetaMatrixRec : public THtMetaCanvasRec {
public:
  THtMetaMatrixRec() = default;
  THtMetaMatrixRec(const THtMatrixData& m, bool add) : M(m), Add(add) {}
  THtMetaRecKind Kind() const override { return Add ? mrkMatrix : mrkSetMatrix; }
  void Draw(THtMetaPlayer& player) override;
  void SaveBody(THtMetaWriter& w) const override;
  void LoadBody(THtMetaReader& r, const THtCanvas& canvas);

  THtMatrixData M;
  bool Add = true;  // false: M replaces the current matrix
};

class THtMetaStateRec : public THtMetaCanvasRec {
public:
  explicit THtMetaStateRec(bool save = true) : Save(save) {}
  THtMetaRecKind Kind() const override { return mrkState; }
  void Draw(THtMetaPlayer& player) override;
  void SaveBody(THtMetaWriter& w) const override;
  void LoadBody(THtMetaReader& r, const THtCanvas& canvas);

  bool Save;  // false: restore
};

class THtMetaClipRec : public THtMetaCanvasRec {
public:
  THtMetaClipRec() = default;
  explicit THtMetaClipRec(const TRectF& clip) : Clip(clip) {}
  explicit THtMetaClipRec(const THtPath& path) : Path(path.Clone()) {}
  THtMetaRecKind Kind() const override { return mrkClip; }
  void Draw(THtMetaPlayer& player) override;
  void SaveBody(THtMetaWriter& w) const override;
  void LoadBody(THtMetaReader& r, const THtCanvas& canvas);

  TRectF Clip;
  std::unique_ptr<THtPath> Path;
};

class THtMetaEllipseRec : public THtMetaCanvasRec {
public:
  THtMetaEllipseRec() = default;
  THtMetaEllipseRec(float x, float y, float w, float h, const THtBrush* brush, const THtPen* pen);
  THtMetaRecKind Kind() const override { return mrkEllipse; }
  void Draw(THtMetaPlayer& player) override;
  void SaveBody(THtMetaWriter& w) const override;
  void LoadBody(THtMetaReader& r, const THtCanvas& canvas);

  float X = 0, Y = 0, w = 0, h = 0;
  std::unique_ptr<THtBrush> Brush;
  std::unique_ptr<THtPen> Pen;
};

class THtMetaRectRec : public THtMetaCanvasRec {
public:
  THtMetaRectRec() = default;
  // A fill when a brush is given, else a stroke.
  THtMetaRectRec(float x, float y, float w, float h, const THtBrush* brush, const THtPen* pen);
  THtMetaRecKind Kind() const override { return mrkRect; }
  void Draw(THtMetaPlayer& player) override;
  void SaveBody(THtMetaWriter& w) const override;
  void LoadBody(THtMetaReader& r, const THtCanvas& canvas);

  float X = 0, Y = 0, w = 0, h = 0, Rx = 0, Ry = 0;
  bool Rounded = false, Fill = false, Stroke = false;
  std::unique_ptr<THtPen> Pen;      // a styled or dashed pen; a plain one is PenColor and PenWidth
  std::unique_ptr<THtBrush> Brush;  // a non-solid brush; a solid one is BrushColor
  std::uint32_t BrushColor = 0, PenColor = 0;
  float PenWidth = 0;
};

class THtMetaLinkRec : public THtMetaCanvasRec {
public:
  THtMetaLinkRec() = default;
  THtMetaLinkRec(const TRectF& r, const String& href, bool isAnchor) : R(r), Href(href), IsAnchor(isAnchor) {}
  THtMetaRecKind Kind() const override { return mrkLink; }
  void Draw(THtMetaPlayer& player) override;
  void SaveBody(THtMetaWriter& w) const override;
  void LoadBody(THtMetaReader& r, const THtCanvas& canvas);

  TRectF R;
  String Href;
  bool IsAnchor = false;
};

class THtMetaShadowRec : public THtMetaCanvasRec {
public:
  THtMetaShadowRec() = default;
  // The path is kept as its SVG path text (empty for none).
  THtMetaShadowRec(const THtPath* path, const THtShadowProps& props);
  THtMetaRecKind Kind() const override { return mrkShadow; }
  void Draw(THtMetaPlayer& player) override;
  void SaveBody(THtMetaWriter& w) const override;
  void LoadBody(THtMetaReader& r, const THtCanvas& canvas);

  String FPathData;
  THtShadowProps FProps;
};

// Called before each record is replayed: the record, the target, the
// opacity given to Play and the list's page.
using THtMetaRecDrawEvent = std::function<void(const THtMetaCanvasRec& rec, THtCanvas& canvas, float opacity,
                                               int page)>;

// One recorded page. Records are shared: the sheets of several pages per
// sheet hold the records of their pages beside records of their own.
class THtMetaList : public IHtRecordedDrawing {
public:
  THtMetaCanvasRec& Add(THtMetaRecPtr rec);
  template <class R, class... A>
  R& Add(A&&... args)
  {
    auto rec = std::make_shared<R>(std::forward<A>(args)...);
    R& res = *rec;
    FRecs.push_back(std::move(rec));
    return res;
  }
  int Count() const { return static_cast<int>(FRecs.size()); }
  THtMetaCanvasRec& GetRec(int index) const { return *FRecs.at(static_cast<std::size_t>(index)); }
  const THtMetaRecPtr& RecPtr(int index) const { return FRecs.at(static_cast<std::size_t>(index)); }
  void Clear() { FRecs.clear(); }

  // Replays every record in order; nothing is saved or restored around them.
  void Play(THtCanvas& canvas, float opacity) const override;
  void Unify();
  void SavetoStream(qvx::TStream& stream) const;
  // Appends the page read from the stream; brushes, pens, paths, fonts and
  // images are made by canvasClass. A damaged page raises EHtMetaStreamError
  // and appends nothing.
  void LoadfromStream(qvx::TStream& stream, const THtCanvas& canvasClass);

  THtMetaRecDrawEvent OnDrawRecord;
  int Page = 0;

private:
  std::vector<THtMetaRecPtr> FRecs;
};

// What a replay knows of its target: the canvas, the opacity, the classes the
// canvas makes its objects of (asked once per replay) and the fonts converted
// for it.
class THtMetaPlayer {
public:
  THtMetaPlayer(THtCanvas& canvas, float opacity);

  THtCanvas& Canvas;
  const float Opacity;

  bool SameBrushClass(const THtBrush& brush) const { return typeid(brush) == FBrushType; }
  bool SamePenClass(const THtPen& pen) const { return typeid(pen) == FPenType; }
  bool SamePathClass(const THtPath& path) const { return typeid(path) == FPathType; }
  bool SameFontClass(const THtFont& font) const { return typeid(font) == FFontType; }
  bool SameImageClass(const THtImage& image) const { return typeid(image) == FImageType; }
  bool CustomPathClass() const { return FPathType == typeid(THtCustomPath); }

  // A font of the target's class for a recorded font (by its real name), made once per replay.
  THtFont& ConvertFont(const THtFont& font, THtFontStyles style);
  // A brush or pen for the target: a gradient of the target's class (owned
  // by the result), else the target's shared brush or pen.
  struct TBrushRef {
    std::unique_ptr<THtBrush> Owned;
    THtBrush* Brush;
  };
  TBrushRef ConvertBrush(const THtBrush& brush);
  THtPen& ConvertPen(const THtPen& pen);
  // The path itself, its point-list form or a parsed copy of the target's class.
  struct TPathRef {
    std::unique_ptr<THtPath> Owned;
    const THtPath* Path;
  };
  TPathRef ConvertPath(const THtPath& path);

private:
  std::type_index FBrushType, FPenType, FPathType, FFontType, FImageType;
  std::unordered_map<String, std::unique_ptr<THtFont>> FFonts;
};

// The transformation while a page's records are walked outside a replay:
// CurrentMatrix maps a record's rectangles into page coordinates.
class THtCustomMatrixStack {
public:
  THtCustomMatrix CurrentMatrix;

  void Multiply(const THtMatrixData& m) { CurrentMatrix.MultiplyData(m); }
  void SaveState() { FSaved.push_back(CurrentMatrix); }
  // Asserts when nothing is saved.
  void RestoreState();
  int Count() const { return static_cast<int>(FSaved.size()); }

private:
  std::vector<THtCustomMatrix> FSaved;
};

// The last text record (drawn on top) whose rectangle holds the page point,
// with matrix and state records followed; none when no text is there.
const THtMetaTextRec* FindTextRecAt(const THtMetaList& list, TPointF point);

}  // namespace html
