#pragma once
// How the DOCX writer names styles: the paragraph and run properties of the
// style sheet's styles against their style templates (or the property
// defaults without templates), worked out once per style of a save.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Common/xStreams.h"
#include "richtext/RVStyle.h"

namespace richtext {

class TCustomRVData;
class TRVStyleTemplateCollection;
class TRVDataRootEvents;

// The first line of every part.
inline constexpr std::string_view kOOXMLDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";

// "word/styles.xml": the document defaults, then a paragraph and a character
// style per style template ("def" is the default paragraph font), or only
// the paragraph style "0" without templates.
void SaveOOXMLStylesToStream(TCustomRVData& RVData, qvx::TStream& Stream);

// A text style is written to DOCX unless it holds code for another format:
// no code options, or exactly DOCX code (raw XML between runs) or exactly
// in-run DOCX code.
bool IsWrittenToDocX(const TCustomRVFontInfo& Font);

// The document's style templates when they are used and there are any.
TRVStyleTemplateCollection* DocXStyleTemplates(TCustomRVData& RVData);

class TRVDocXStyleProps {
public:
  explicit TRVDocXStyleProps(TCustomRVData& RVData);
  // The content of w:pPr a paragraph style gives: "pStyle" for a template
  // other than the normal one, then the properties that differ from it.
  const std::string& ParaProps(int ParaNo);
  // The same for a list paragraph: no indents (its numbering level gives
  // them) and no tab stop before MinAllowedTabPos.
  std::string ListParaProps(int ParaNo, TRVStyleLength MinAllowedTabPos) const;
  // The content of w:rPr a text style gives: "rStyle" for its template, then
  // what differs from it; Symbol leaves the font name to the w:sym elements.
  const std::string& TextProps(int StyleNo, bool Symbol);

private:
  std::string MakeParaProps(int ParaNo, bool ListParagraph, TRVStyleLength MinAllowedTabPos) const;
  std::string MakeTextProps(int StyleNo, bool Symbol) const;

  TRVStyle& FStyle;
  TRVStyleTemplateCollection* FTemplates;
  TRVDataRootEvents* FEvents;
  std::vector<std::optional<std::string>> FPara, FText, FSymbolText;
};

}  // namespace richtext
