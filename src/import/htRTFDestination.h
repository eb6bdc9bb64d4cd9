#pragma once
// Where the text of an RTF group goes: the body, the document information,
// a field instruction, encapsulated HTML, list text, a shape's text box, or
// nowhere. The processor owns one destination of each kind (and makes the
// plain ones per field instruction) and calls them as it reads.
#include <memory>

#include "Common/xTypes.h"
#include "import/htRTFState.h"

namespace html {

using qvx::StringView;

class TRTFProcessor;

class TRTFDestination {
public:
  explicit TRTFDestination(TRTFProcessor& AProcessor) : Processor(AProcessor) {}
  virtual ~TRTFDestination() = default;
  TRTFDestination(const TRTFDestination&) = delete;
  TRTFDestination& operator=(const TRTFDestination&) = delete;

  TRTFProcessor& Processor;
  TRTFParaList Paras;
  String Name;  // "header" or "footer" and a number for those destinations

  // Appends to the processor's pending run.
  virtual void AddText(StringView Text);
  // Flushes the pending run, then appends the HTML to the current paragraph
  // (nothing in text-only mode).
  virtual void AddHTML(StringView HTML);
  // A "field" group that ends while a hyperlink is open closes it.
  virtual void EndGroup();
  // Takes the paragraph into this destination's list.
  virtual TRTFPara& AddPara(std::unique_ptr<TRTFPara> Para);
};

// The body.
class TRTFMainDestination : public TRTFDestination {
public:
  using TRTFDestination::TRTFDestination;
};

// \info: the text of "title", "author" and "keywords" becomes the document's.
class TRTFInfoDestination : public TRTFDestination {
public:
  using TRTFDestination::TRTFDestination;
  String Text;  // collected since the last entry of the information group
  void AddText(StringView AText) override;
  void EndGroup() override;
};

// Collects text and HTML alike, as a field instruction needs them.
class TRTFPlainDestination : public TRTFDestination {
public:
  using TRTFDestination::TRTFDestination;
  String Text;
  void AddText(StringView AText) override;
  void AddHTML(StringView HTML) override;
};

// Drops everything.
class TRTFNoneDestination : public TRTFDestination {
public:
  using TRTFDestination::TRTFDestination;
  void AddText(StringView) override {}
  void AddHTML(StringView) override {}
};

// A list marker as the writer drew it (\listtext, \pntext): kept for the next
// paragraph, which shows it only when its list is not found.
class TRTFMarkerDestination : public TRTFDestination {
public:
  using TRTFDestination::TRTFDestination;
  void AddText(StringView Text) override;
  void AddHTML(StringView) override {}
};

// A note (\footnote): its paragraphs are written after the body; when its
// group ends, the body's paragraph around it goes on.
class TRTFNoteDestination : public TRTFDestination {
public:
  using TRTFDestination::TRTFDestination;
  void EndGroup() override;
};

// List text (\pn): the processor writes list markers itself.
class TRTFListDestination : public TRTFDestination {
public:
  using TRTFDestination::TRTFDestination;
  void AddText(StringView) override {}
};

// \htmltag: text is markup, added unescaped to the current paragraph, also
// in text-only mode; its paragraphs are raw HTML of the body.
class TRTFHTMLDestination : public TRTFDestination {
public:
  using TRTFDestination::TRTFDestination;
  void AddText(StringView Text) override;
  TRTFPara& AddPara(std::unique_ptr<TRTFPara> Para) override;
};

// \shpinst: when the group ends, its paragraphs become one positioned text
// box of the body.
class TRTFShapeDestination : public TRTFDestination {
public:
  using TRTFDestination::TRTFDestination;
  void EndGroup() override;
};

}  // namespace html
