#include "html/fonts/htFontService.h"

#include "html/fonts/htBaseFont.h"
#include "html/fonts/htOTFFont.h"

namespace html {

namespace {

void Rename(TOTFFont& font, const String& family)
{
  if (!family.empty() && font.name) font.name->RenameFamily(family);
}

}  // namespace

TBytes THtFontService::MakeWebFont(const TBytes& FontData, const THtBaseFont& BaseFont)
{
  TOTFFont font;
  font.RawKerning = true;  // passed on, never laid out: the layout tables stay as they are
  font.LoadFromBytes(FontData);
  TOTFFontDescription description;
  description.FontName = BaseFont.FontName;
  description.Ascent = BaseFont.Ascent;
  description.Descent = BaseFont.Descent;
  description.UnderlinePosition = BaseFont.UnderlinePosition;
  description.UnderlineThickness = BaseFont.UnderlineThickness;
  description.ItalicAngle = BaseFont.ItalicAngle;
  const THtCMap* toUnicode = BaseFont.ToUnicode();
  font.Complete(description, toUnicode ? &toUnicode->List() : nullptr);
  return font.SaveToWOFFBytes();
}

TBytes THtFontService::UnpackWebFont(const TBytes& WOFFData, const String& Family)
{
  TOTFFont font;
  font.RawKerning = true;  // passed on, never laid out: the layout tables stay as they are
  font.KeepDates = true;  // the web font as sent: the same page gives the same font (and PDF) every time
  font.LoadFromWOFFBytes(WOFFData);
  Rename(font, Family);
  return font.SaveToBytes();
}

TBytes RepackFontAsWOFF(const TBytes& FontData, const String& Family)
{
  TOTFFont font;
  font.RawKerning = true;  // passed on, never laid out: the layout tables stay as they are
  font.LoadFromBytes(FontData);
  Rename(font, Family);
  return font.SaveToWOFFBytes();
}

}  // namespace html
