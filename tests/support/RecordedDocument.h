#pragma once
// Documents laid out on a canvas class and, on a recording class, one page
// recorded with the text of every text element where the layout put it (the
// engine's own painting comes later).
#include <optional>
#include <vector>

#include "html/canvas/htMetaCanvas.h"
#include "html/layout/htDocument.h"
#include "html/layout/htFlow.h"
#include "html/layout/htTextElement.h"
#include "platform/draw/drApplication.h"

namespace qvx::testing {

// The offscreen application of the tests that make canvases and fonts, made
// at once: a static one made later would be destroyed at exit after the Qt
// statics it uses.
inline void StartTestApplication()
{
  static const draw::THeadlessApplication application("qvx_tests", true);
}

inline void CollectTexts(html::THtNode& Node, std::vector<html::TTextElement*>& Texts)
{
  if (auto* text = dynamic_cast<html::TTextElement*>(&Node); text && !text->Text.empty()) Texts.push_back(text);
  if (html::THtChildNodeList* children = Node.ChildNodeList())
    for (html::THtNode* child : *children) CollectTexts(*child, Texts);
}

// The text elements with text, in document order.
inline std::vector<html::TTextElement*> TextsOf(html::THtDocument& Document)
{
  std::vector<html::TTextElement*> texts;
  CollectTexts(Document, texts);
  return texts;
}

// Where the layout put the text: its first line block in the flow of the
// element that lays it out, in document coordinates.
inline std::optional<html::TRectF> TextRect(const html::TTextElement& Text)
{
  for (const html::TElement* owner = Text.Parent(); owner; owner = owner->Parent())
    if (owner->SelfFlow)
      for (html::THtLineBlock* block = owner->SelfFlow->FirstBlock; block; block = block->NextBlock())
        if (block->E == &Text) return block->RealRect();
  return std::nullopt;
}

// Parses and lays the document out 794 px (A4 at 96 dpi) wide.
inline void LayOut(html::THtDocument& Document, StringView Html)
{
  Document.Parse(Html, html::heDefault, 0);
  Document.CalcSize(794, 1123);
}

// One A4 page holding the text of each text element; the document's surface must record.
inline html::THtPageMeta& RecordPage(html::THtDocument& Document)
{
  auto& recorder = dynamic_cast<html::THtMetaCanvas&>(*Document.Surface);
  recorder.BeginPaging(210, 297, 96, html::coPortrait);
  for (html::TTextElement* text : TextsOf(Document))
    if (const std::optional<html::TRectF> r = TextRect(*text); r && text->Font)
      recorder.DrawString(text->Text, *r, *text->Font, text->TextStyle, 1, static_cast<int>(text->Text.size()));
  recorder.EndPaging();
  return recorder.GetMetaPage(0);
}

}  // namespace qvx::testing
