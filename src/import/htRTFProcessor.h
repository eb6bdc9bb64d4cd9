#pragma once
// The RTF processor's state and operations that the destinations use: the
// pending text run and its flush into the current paragraph, the open
// paragraph, the names of the group being closed, the hyperlink and shape
// state, and the writing of a destination's paragraphs. The importer's
// reading loop drives it.
#include "html/base/htFastString.h"
#include "html/css/htCSSStyleSet.h"
#include "import/base/htOfficeDocument.h"
#include "import/htRTFDestination.h"
#include "import/htRTFState.h"

namespace html {

class TRTFProcessor {
public:
  explicit TRTFProcessor(THtOfficeDocument& ADocument);
  TRTFProcessor(const TRTFProcessor&) = delete;
  TRTFProcessor& operator=(const TRTFProcessor&) = delete;

  THtOfficeDocument& Document;  // text-only switch; title, author, keywords
  TRTFMainDestination Main{*this};
  TRTFInfoDestination Info{*this};
  TRTFShapeDestination Shape{*this};
  TRTFNoneDestination NoneDest{*this};
  TRTFListDestination ListDest{*this};
  TRTFHTMLDestination HTMLDest{*this};

  TRTFState State;                         // of the group being read
  TRTFDestination* Destination = &Main;    // receives text now
  String Pending;                          // plain text not yet in a paragraph
  TRTFPara* Para = nullptr;                // the open paragraph, owned by a destination
  String GroupName;                        // the first word of the group being closed
  String EnclosingGroupName;               // and of the group around it
  bool HyperlinkOpen = false;
  TCSSStyleSet ShapeStyle;                 // position and size of the shape being read

  bool TextOnly() const { return Document.TextOnly; }
  // The pending run into the current paragraph: a span with the character
  // style, or the plain text in text-only mode.
  void Flush();
  // The open paragraph; a new one is given to the current destination.
  TRTFPara& CurrentPara();
  // Flushes; the open paragraph keeps a copy of the state and is closed.
  void ClosePara();
  // Raw paragraphs as they are, the others as "MsoNormal" paragraphs with
  // their paragraph style; in text-only mode each paragraph's text and CR LF.
  void WriteParas(const TRTFParaList& Paras, TFastString& Out) const;
};

// ` style="..."` for the set's declarations, escaped for the attribute; empty
// without declarations.
String RTFStyleAttribute(const TCSSStyleSet& Style);

}  // namespace html
