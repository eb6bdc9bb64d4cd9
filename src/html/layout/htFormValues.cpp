// The form values of a document.
#include "html/layout/htFormValues.h"

#include "Common/xUnicode.h"
#include "html/layout/htDocument.h"
#include "html/layout/htFormElements.h"

namespace html {

void SplitFormValue(StringView Line, String& Name, String& Value)
{
  const std::size_t Eq = Line.find(u'=');
  Name = Eq == StringView::npos ? String() : String(Line.substr(0, Eq));
  Value = Eq == StringView::npos ? String(Line) : String(Line.substr(Eq + 1));
}

int TFormValuesList::IndexOfName(StringView Name) const
{
  for (std::size_t i = 0; i < FLines.size(); ++i) {
    String LineName, LineValue;
    SplitFormValue(FLines[i], LineName, LineValue);
    if (qvx::SameTextAscii(LineName, Name)) return static_cast<int>(i);
  }
  return -1;
}

String TFormValuesList::Values(StringView Name) const
{
  const int i = IndexOfName(Name);
  if (i < 0) return {};
  String LineName, Value;
  SplitFormValue(FLines[i], LineName, Value);
  return Value;
}

void TFormValuesList::SetValue(StringView Name, StringView Value)
{
  const int i = IndexOfName(Name);
  if (Value.empty()) {
    if (i >= 0) FLines.erase(FLines.begin() + i);
    return;
  }
  const String Line = String(Name) + u"=" + String(Value);
  if (i >= 0)
    FLines[i] = Line;
  else
    FLines.push_back(Line);
  if (Updating) return;
  for (TElement* E = Document.NextElement(); E; E = E->NextElement())
    if (auto* Input = dynamic_cast<TBaseInputElement*>(E);
        Input && qvx::SameTextAscii(Input->GetAttribute(u"name"), Name))
      Input->SetValue(Value);
}

TFormValuesList& THtDocument::FormValues()
{
  if (!FFormValues) FFormValues = std::make_unique<TFormValuesList>(*this);
  TFormValuesList& List = *FFormValues;
  List.Clear();
  List.Updating = true;
  struct TEndUpdate {
    TFormValuesList& L;
    ~TEndUpdate() { L.Updating = false; }
  } EndUpdate{List};
  for (TElement* E = NextElement(); E; E = E->NextElement())
    if (auto* Input = dynamic_cast<TBaseInputElement*>(E))
      if (const String Name = Input->GetAttribute(u"name"); !Name.empty()) List.SetValue(Name, Input->GetValue());
  return List;
}

void THtDocument::SetFormValues(const std::vector<String>& Lines)
{
  TFormValuesList& List = FormValues();
  for (const String& Line : Lines) {
    String Name, Value;
    SplitFormValue(Line, Name, Value);
    List.SetValue(Name, Value);
  }
}

bool THtDocument::FormValid()
{
  for (TElement* E = NextElement(); E; E = E->NextElement())
    if (dynamic_cast<TBaseInputElement*>(E) && E->Style() && E->Style()->CurrentPC.Has(pcInvalid)) return false;
  return true;
}

}  // namespace html
