#pragma once
// The img element: a replaced element whose box takes the natural size of
// its picture. The picture comes from the document's image cache, which owns
// it; the element only refers to it.
#include <memory>

#include "html/layout/htElement.h"

namespace html {

class THtImage;

class TImageElement : public TElement {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TImageElement>; }

  // The source address, from src (or xlink:href); a data: address as written,
  // any other percent-decoded ("+" kept). Emptied when the document has no
  // picture for it.
  String Url;
  // The picture; nil until fetched.
  THtImage* HI = nullptr;
  // For a data: picture, its address up to and including the first comma
  // ("data:image/png;base64,"): src is emptied once the picture is there, and
  // serialising writes the address rebuilt from this and the picture's bytes.
  String InlinePrefix;
  // A relayout was asked for once, as the picture arrived after layout.
  bool SizeRequested = false;

  // From now on serialised with a data: source built from the picture's
  // bytes, as if it had been written so; nothing for a picture without bytes.
  void Embed();

  bool IsReplacedElement() const override { return true; }
  // src and xlink:href set the source (a changed one drops the picture);
  // hspace and vspace become margins.
  void ParseAttribute(StringView Param, StringView Value) override;
  // An image stands in a line as an inline-block.
  bool CalcStyle(TCSSStyleSheet& Styles) override;
  // The picture's pixel size, keeping its aspect; a missing or broken
  // picture without a CSS width shows as a 16 x 16 box.
  bool GetIntrinsicSize(int& W, int& H, bool& KeepAspect) override;
  void CanvasChanged() override;
  // In the element's own layer, the picture into the content box.
  void DrawInnerElements(TFlow* Flow, const THtDrawInfo& DI) override;
  void FastInnerHTML(TFastString& FS) override;
  // Ends a user resize. With the document's ImageCrop the picture becomes its
  // part inside the sizing rectangle, a PNG with a data: source (left as it
  // is without an image service); otherwise the user size, or the laid-out
  // size of a side the style leaves auto, becomes the CSS width and height
  // and the width and height attributes.
  void ApplyUserSize() override;
  // An image counts as one character of text.
  String GetRawInnerText() override { return u" "; }
  int AbsolutePositionDelta() const override { return 1; }

  // Fetches the picture through the document.
  virtual void LoadContent();
  // The picture is there and decoded (never one still loading).
  virtual bool Loaded() const;
  // The picture into R (the content box on the surface); a missing or broken
  // one shows the placeholder, one still loading nothing.
  virtual void DrawImage(const TRectF& R);
  // A light grey frame (dashed beyond 20 px), or a grey fill when drawn
  // magnified ten times or more.
  virtual void DrawPlaceholder(const TRectF& R);
  // The preview of a user resize over the picture drawn into R: in crop mode
  // a white veil over what the crop leaves out, else the picture at half
  // opacity in the sizing rectangle.
  void DrawSizing(const TRectF& R);

private:
  // Serialising writes the source from Prefix and the picture's bytes.
  void SetInlinePrefix(String Prefix);
  // The content box, from its top-left corner, with the edges the sizing
  // handle drags moved to the user size.
  TRectF SizingRect() const;
  void CropToSizingRect();
  void WriteUserSize();
};

// The iframe element: a nested document painted into the box, which the
// style sizes. Its document takes the parent's resolver, handlers and
// current file; frames nest at most THtDocument::kMaxNestingLevel deep and
// count against the top document's budget of nested documents.
class TIFrameElement : public TImageElement {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TIFrameElement>; }
  ~TIFrameElement() override;

  std::unique_ptr<THtDocument> FrameDocument;

  // No size of its own: the style gives it (the first call loads the frame).
  bool GetIntrinsicSize(int& W, int& H, bool& KeepAspect) override;
  // The text behind Url as a new frame document; an address that gives no
  // text keeps the frame there was.
  void LoadContent() override;
  bool Loaded() const override { return FrameDocument != nullptr; }
  // The frame document drawn into R; without one, on screen, a grey frame
  // with "IFRAME " and the box's size.
  void DrawImage(const TRectF& R) override;

private:
  bool FLoadTried = false;
};

}  // namespace html
