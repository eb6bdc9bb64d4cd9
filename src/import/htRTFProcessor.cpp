#include "import/htRTFProcessor.h"

#include <algorithm>

#include "html/base/htFastString.h"
#include "html/dom/htSerialize.h"

namespace html {

void TRTFProcessor::Flush()
{
  if (Pending.empty()) return;
  TRTFPara& para = CurrentPara();
  if (TextOnly()) {
    para.Text += Pending;
  } else {
    para.Text += u"<span";
    para.Text += RTFStyleAttribute(State.CharStyle);
    para.Text += u'>';
    para.Text += EncodeHTMLEntities(Pending);
    para.Text += u"</span>";
  }
  Pending.clear();
}

TRTFPara& TRTFProcessor::CurrentPara()
{
  if (Para && ParaFamily(ParaOwner) != ParaFamily(Destination)) FinishPara();  // the pending text is the new destination's
  if (!Para) {
    Para = &Destination->AddPara(std::make_unique<TRTFPara>());
    ParaOwner = Destination;
    Para->MarkerText = std::move(MarkerText);
    MarkerText.clear();
  }
  return *Para;
}

TRTFPara& TRTFProcessor::OpenPara()
{
  if (Para) ClosePara();
  PardSeen = false;
  return CurrentPara();
}

void TRTFProcessor::ClosePara()
{
  Flush();
  FinishPara();
}

void TRTFProcessor::FinishPara()
{
  if (!Para) return;
  Para->State = std::make_unique<TRTFState>(State);
  Para->ListStart = -1;
  Para->BulletMarker = BulletMarker;
  Para->Reset = PardSeen;
  if (Para->Text.empty() && !State.InTable && !TextOnly()) Para->Text = u"&nbsp;";
  // The next paragraph starts from this one's state, without its own list text.
  State.ListText.clear();
  Para = nullptr;
  ParaOwner = nullptr;
  PardSeen = false;
}

void TRTFProcessor::EndRowsIn(const TRTFDestination& Dest)
{
  for (std::size_t at = 0; at < RowParas.size(); ++at) {
    const TRTFPara* row = RowParas[at];
    if (row && std::any_of(Dest.Paras.begin(), Dest.Paras.end(), [&](const auto& P) { return P.get() == row; })) {
      RowParas.resize(at);
      return;
    }
  }
}

void TRTFProcessor::BeginNote()
{
  Flush();
  FNoteOuter = TBodyPlace{Para, ParaOwner, PardSeen, BulletMarker, RowDefinition, FStack.Count()};
  Para = nullptr;
  ParaOwner = nullptr;
  ++NoteCount;
  // The note's text is no list item and no table cell of the body's.
  State.InTable = false;
  State.TableDepth = 0;
  State.ListOverride = State.ListLevel = 0;
  Destination = State.Destination = &Notes;
}

bool TRTFProcessor::AtNoteEnd() const
{
  return FNoteOuter && FStack.Count() + 1 == FNoteOuter->Frame;
}

void TRTFProcessor::EndNote()
{
  if (!FNoteOuter) return;
  Flush();
  if (Para && ParaOwner == &Notes) ClosePara();
  Para = FNoteOuter->Para;
  ParaOwner = FNoteOuter->Owner;
  PardSeen = FNoteOuter->PardSeen;
  BulletMarker = FNoteOuter->BulletMarker;
  RowDefinition = FNoteOuter->RowDefinition;
  FNoteOuter.reset();
}

// ---------------------------------------------------------------- destinations

void TRTFDestination::AddText(StringView Text)
{
  Processor.Pending += Text;
}

void TRTFDestination::AddHTML(StringView HTML)
{
  Processor.Flush();
  if (!Processor.TextOnly()) Processor.CurrentPara().Text += HTML;
}

void TRTFDestination::EndGroup()
{
  if (Processor.GroupName != u"field" || !Processor.HyperlinkOpen) return;
  // Into the open paragraph, the link's, whatever this destination does with
  // HTML; the start tag went in the same way, so text-only mode has none to end.
  Processor.Flush();
  if (!Processor.TextOnly()) (Processor.Para ? *Processor.Para : Processor.CurrentPara()).Text += u"</a>";
  Processor.HyperlinkOpen = false;
}

TRTFPara& TRTFDestination::AddPara(std::unique_ptr<TRTFPara> Para)
{
  Paras.push_back(std::move(Para));
  return *Paras.back();
}

void TRTFInfoDestination::AddText(StringView AText)
{
  Text += AText;
}

void TRTFInfoDestination::EndGroup()
{
  const String& group = Processor.GroupName;
  if (group == u"title")
    Processor.Document.Title = Text;
  else if (group == u"author")
    Processor.Document.Author = Text;
  else if (group == u"keywords")
    Processor.Document.Keywords = Text;
  if (Processor.EnclosingGroupName == u"info") Text.clear();
}

void TRTFMarkerDestination::AddText(StringView Text)
{
  Processor.MarkerText += Text;
}

void TRTFNoteDestination::EndGroup()
{
  TRTFDestination::EndGroup();
  if (Processor.AtNoteEnd()) Processor.EndNote();
}

void TRTFPlainDestination::AddText(StringView AText)
{
  Text += AText;
}

void TRTFPlainDestination::AddHTML(StringView HTML)
{
  Text += HTML;
}

void TRTFHTMLDestination::AddText(StringView Text)
{
  Processor.Flush();
  Processor.CurrentPara().Text += Text;
}

TRTFPara& TRTFHTMLDestination::AddPara(std::unique_ptr<TRTFPara> Para)
{
  Para->Raw = true;
  return Processor.Main.AddPara(std::move(Para));
}

void TRTFShapeDestination::EndGroup()
{
  TRTFDestination::EndGroup();
  if (Processor.GroupName != u"shpinst") return;
  // The box's last text and paragraph belong in it, and the processor must
  // not keep a paragraph of a list that is emptied below.
  Processor.Flush();
  if (!Paras.empty() && Paras.back().get() == Processor.Para) Processor.ClosePara();
  TFastString text(65535);
  Processor.WriteParas(Paras, text);
  auto box = std::make_unique<TRTFPara>();
  box->State = std::make_unique<TRTFState>();
  box->Raw = true;
  // Text-only output has the box's lines without markup.
  box->Text = Processor.TextOnly() ? text.ToString()
                                   : u"<div class=\"textbox\" style=\"position:absolute; " +
                                         EscapeXMLChars(Processor.ShapeStyle.AsString()) + u"\">" + text.ToString() + u"</div>";
  Processor.Main.AddPara(std::move(box));
  Processor.ShapeStyle.Clear();
  Processor.EndRowsIn(*this);  // a row begun in the box ends with it
  Paras.clear();
}

}  // namespace html
