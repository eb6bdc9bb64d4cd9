// The style sheet's CSS rules: text styles, paragraph styles and the list
// styles, written once for a page that names them by class.
#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "richtext/RVFuncs.h"
#include "richtext/RVListStyle.h"
#include "richtext/RVStyle.h"
#include "richtext/RVUni.h"

namespace richtext {

namespace {

// Answers an empty string for a style that is not standard or has no name, so callers can append
// the result to the selector line unconditionally.
std::string NameComment(const TCustomRVInfo& Style, TRVHTMLEncoding Encoding, TRVCodePage CodePage)
{
  if (!Style.Standard || Style.StyleName.empty()) return {};
  // A name must not close its comment.
  String name = Style.StyleName;
  // The search resumes at the same position and still ends, because "* /" no longer matches there.
  for (std::size_t at = name.find(u"*/"); at != String::npos; at = name.find(u"*/", at)) name.replace(at, 2, u"* /");
  return " /* " + (Encoding == rvhtmleUTF8 ? qvx::StringToUtf8(name) : UnicodeToAnsiCP(CodePage, name)) + " */";
}

void Line(std::string& Out, std::string_view Text)
{
  Out += Text;
  Out += "\r\n";
}

}  // namespace

// Writes text rules, then paragraph rules, then lists. Later rules may hold only their differences
// from a base, so the choice of base must match what the page really inherits.
void TRVStyle::SaveCSSToStream(std::string& Out, TRVSaveCSSOptions Options, TRVHTMLEncoding Encoding,
                               std::string_view Indent, std::string_view Scope) const
{
  const auto scoped = [Scope](std::string_view Selectors) { return ScopedSelectors(Scope, Selectors); };
  const TFontInfos& fonts = TextStyles();
  const TParaInfos& paras = ParaStyles();
  Line(Out, "/* ========== Text Styles ========== */");
  if (fonts.Count() > 0) Line(Out, scoped("hr") + " { color: " + ColorToCSSColor(fonts.Items(0).Color) + "}");
  const bool noDefault = Options & rvcssNoDefCSSStyle;
  // Style 0 may stand for the whole page only if it is no link and has no background; otherwise
  // body and tables would take on those looks.
  const bool bodyRule = fonts.Count() > 0 && !fonts.Items(0).Jump && fonts.Items(0).BackColor == clNone && !noDefault;
  for (int i = 0; i < fonts.Count(); ++i) {
    // Leaves out the rule of style 0 but not its role: bodyRule stays as computed, so later styles
    // can still be written as differences from it.
    if (i == 0 && (Options & rvcssDefault0Style)) continue;
    const TFontInfo& font = fonts.Items(i);
    const std::string comment = NameComment(font, Encoding, DefCodePage());
    const std::string number = std::to_string(i);
    if (i == 0 && bodyRule)
      Line(Out, scoped("body, table, span.rvts0") + comment);
    else if (font.Jump)
      Line(Out, scoped("a.rvts" + number + ", span.rvts" + number) + comment);
    else
      Line(Out, scoped("span.rvts" + number) + comment);
    // With rvcssOnlyDifference a valid BaseStyleNo comes first, then style 0 if it has the body
    // rule. With neither, base stays null.
    const TFontInfo* base = nullptr;
    if ((Options & rvcssOnlyDifference) && font.BaseStyleNo >= 0 && font.BaseStyleNo < fonts.Count())
      base = &fonts.Items(font.BaseStyleNo);
    else if (i > 0 && bodyRule)
      base = &fonts.Items(0);
    Line(Out, "{");
    font.SaveCSSToStream(Out, base, true, font.Jump, Encoding, Indent);
    Line(Out, "}");
    if (!font.Jump) continue;
    // True when the base is no link and so has no hover rule to build on; then each hover property
    // that is set must be written.
    const bool baseHover = !base || !base->Jump;
    const TColor hover = GetHoverColor(i);
    std::string block;
    const auto add = [&](const std::string& text) { block += std::string(Indent) + text + "\r\n"; };
    // A base without a hover colour of its own counts as having the style sheet's general one, so
    // an equal colour is not repeated.
    const TColor baseHoverColor = base ? (base->HoverColor != clNone ? base->HoverColor : GetColor(rvscpHoverColor)) : clNone;
    if ((hover != clNone && baseHover) || (base && hover != baseHoverColor)) add("color: " + ColorToCSSColor(hover) + ";");
    if ((font.HoverBackColor != clNone && baseHover) || (base && font.HoverBackColor != base->HoverBackColor))
      add("background-color: " + ColorToCSSColor(font.HoverBackColor) + ";");
    const std::string decoration = font.GetCSSTextDecoration(true);
    if (((font.HoverEffects & rvheUnderline) && baseHover) ||
        (base && base->GetCSSTextDecoration(true) != decoration))
      add("text-decoration: " + decoration + ";");
    const std::string border = font.GetCSSUnderlineBorder(true);
    if (((font.Style & fsUnderline) || (font.HoverEffects & rvheUnderline)) && font.HoverUnderlineColor != clNone &&
        !border.empty())
      add(border);
    // The properties are gathered in block first, so a link whose hover look changes nothing gets
    // no empty rule.
    if (block.empty()) continue;
    Line(Out, scoped("a.rvts" + number + ":hover"));
    Line(Out, "{");
    Out += block;
    Line(Out, "}");
  }
  Line(Out, "/* ========== Para Styles ========== */");
  for (int i = 0; i < paras.Count(); ++i) {
    const TParaInfo& para = paras.Items(i);
    const std::string comment = NameComment(para, Encoding, DefCodePage());
    // Paragraph style 0 becomes the rule for the bare elements unless default styles are turned
    // off; then it is .rvps0 like the others.
    Line(Out, scoped(i == 0 && !noDefault ? std::string("p,ul,ol") : ".rvps" + std::to_string(i)) + comment);
    const TParaInfo* base = nullptr;
    if ((Options & rvcssOnlyDifference) && para.BaseStyleNo >= 0 && para.BaseStyleNo < paras.Count())
      base = &paras.Items(para.BaseStyleNo);
    else if (i > 0 && !noDefault)
      base = &paras.Items(0);
    // Headings drop the base chosen above, so they are not reduced to differences.
    if (para.IsHeading(6)) base = nullptr;
    Line(Out, "{");
    para.SaveCSSToStream(Out, base, true, Options & rvcssIgnoreLeftAlignment, false, rvbdUnspecified, Indent);
    Line(Out, "}");
  }
  // A page that registers the same list styles in the same order names their
  // rules by these positions.
  TRVHTMLListCSSList lists;
  ListStyles().SaveCSSToStream(&Out, lists, Options, Encoding, "/* ========== Lists ========== */", Scope);
}

// The text is complete before the file is created, so an exception while building it leaves an
// existing file alone. Standard exceptions are answered as false.
bool TRVStyle::SaveCSS(const String& FileName, TRVSaveCSSOptions Options, TRVHTMLEncoding Encoding) const
{
  try {
    std::string css;
    SaveCSSToStream(css, Options, Encoding, " ");
    qvx::TFileStream file(FileName, qvx::fmCreate);
    file.WriteBytes(css);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace richtext
