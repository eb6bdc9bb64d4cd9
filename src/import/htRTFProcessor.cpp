#include "import/htRTFProcessor.h"

#include "html/dom/htSerialize.h"

namespace html {

String RTFStyleAttribute(const TCSSStyleSet& Style)
{
  const String text = Style.AsString();
  return text.empty() ? String() : u" style=\"" + EscapeXMLChars(text) + u"\"";
}

TRTFProcessor::TRTFProcessor(THtOfficeDocument& ADocument) : Document(ADocument)
{
  State.Destination = &Main;
}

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
  if (!Para) Para = &Destination->AddPara(std::make_unique<TRTFPara>());
  return *Para;
}

void TRTFProcessor::ClosePara()
{
  Flush();
  if (!Para) return;
  Para->State = std::make_unique<TRTFState>(State);
  Para = nullptr;
}

void TRTFProcessor::WriteParas(const TRTFParaList& Paras, TFastString& Out) const
{
  for (const auto& para : Paras) {
    if (TextOnly()) {
      Out.Add(para->Text).Add(u"\r\n");
      continue;
    }
    if (para->Raw) {
      Out.Add(para->Text);
    } else if (para->State) {
      Out.Add(u"<p class=\"MsoNormal\"").Add(RTFStyleAttribute(para->State->ParaStyle)).AddChar(u'>');
      Out.Add(para->Text).Add(u"</p>");
    }
  }
}

}  // namespace html
