#include "richtext/RVDocParams.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "Common/xStartup.h"
#include "Common/xUnicode.h"
#include "richtext/RVIniFile.h"
#include "richtext/RVFuncs.h"
#include "richtext/RVRTFSave.h"
#include "richtext/RVStyle.h"
#include "richtext/RVUni.h"

namespace richtext {

namespace {

// The inch defaults: an A4 sheet as these constants, 1.25" side and 1" top and
// bottom margins, headers and footers half an inch from the edge.
constexpr TRVLength kPageWidth = 8.2677165354L, kPageHeight = 11.692913386L;
constexpr TRVLength kSideMargin = 1.25L, kEndMargin = 1, kHeaderFooter = 0.5L;

bool Stored(TRVLength Value, TRVLength Default) { return std::fabs(Value - Default) > 1e-20L; }

std::string FormatLength(TRVLength v)
{
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
  return std::string(buf, r.ptr);
}

// Texts of RVF lines: UTF-8 with CR as byte 1 and LF as byte 2.
std::string EncodeLineText(const String& Text)
{
  std::string s = qvx::StringToUtf8(Text);
  for (char& c : s)
    if (c == '\r') c = '\x01';
    else if (c == '\n') c = '\x02';
  return s;
}

}  // namespace

TRVDocParameters::TRVDocParameters(TRVStyle* ARVStyle) : FRVStyle(ARVStyle) { Reset(); }

void TRVDocParameters::Reset()
{
  Units = rvuInches;
  ResetLayout();
  ZoomPercent = 100;
  ZoomMode = rvzmCustom;
  Author.clear();
  Title.clear();
  Comments.clear();
}

void TRVDocParameters::ResetLayout()
{
  const TRVLength k = UnitsPerInch(Units);
  Orientation = poPortrait;
  PageWidth = kPageWidth * k;
  PageHeight = kPageHeight * k;
  LeftMargin = RightMargin = kSideMargin * k;
  TopMargin = BottomMargin = kEndMargin * k;
  HeaderY = FooterY = kHeaderFooter * k;
  MirrorMargins = FacingPages = TitlePage = false;
}

void TRVDocParameters::Assign(const TRVDocParameters& S)
{
  PageWidth = S.PageWidth;
  PageHeight = S.PageHeight;
  Units = S.Units;
  Orientation = S.Orientation;
  LeftMargin = S.LeftMargin;
  RightMargin = S.RightMargin;
  TopMargin = S.TopMargin;
  BottomMargin = S.BottomMargin;
  HeaderY = S.HeaderY;
  FooterY = S.FooterY;
  ZoomPercent = S.ZoomPercent;
  ZoomMode = S.ZoomMode;
  MirrorMargins = S.MirrorMargins;
  TitlePage = S.TitlePage;
  FacingPages = S.FacingPages;
  Author = S.Author;
  Comments = S.Comments;
  Title = S.Title;
}

TRVLength TRVDocParameters::UnitsPerInch(TRVUnits AUnits) const
{
  switch (AUnits) {
    case rvuCentimeters: return 2.54L;
    case rvuMillimeters: return 25.4L;
    case rvuPicas: return 6;
    case rvuPixels: return FRVStyle ? FRVStyle->UnitsPixelsPerInch() : 96;
    case rvuPoints: return 72;
    default: return 1;
  }
}

void TRVDocParameters::ConvertToUnits(TRVUnits AUnits)
{
  if (AUnits == Units) return;
  const TRVLength k = UnitsPerInch(AUnits) / UnitsPerInch(Units);
  for (TRVLength* v : {&PageWidth, &PageHeight, &LeftMargin, &RightMargin, &TopMargin, &BottomMargin, &HeaderY, &FooterY})
    *v *= k;
  Units = AUnits;
}

int TRVDocParameters::ToTwips(TRVLength Value) const
{
  const TRVLength t = std::nearbyint(Value * 1440 / UnitsPerInch(Units));
  if (!(t > -2147483648.0L)) return INT32_MIN;  // NaN lands here too
  return t < 2147483647.0L ? static_cast<int>(t) : INT32_MAX;
}

TRVLength TRVDocParameters::FromTwips(int Value) const { return UnitsPerInch(Units) * Value / 1440; }

bool TRVDocParameters::AreAllValuesDefault() const
{
  return Units == rvuInches && Orientation == poPortrait && ZoomPercent == 100 && ZoomMode == rvzmCustom &&
         !MirrorMargins && !FacingPages && !TitlePage && RVFLines().empty();
}

std::vector<std::string> TRVDocParameters::RVFLines() const
{
  std::vector<std::string> lines;
  if (Units != rvuInches) lines.push_back("Units=" + std::to_string(Units));
  if (Orientation == poLandscape) lines.push_back("Orientation=1");
  const std::pair<const char*, std::pair<TRVLength, TRVLength>> lengths[] = {
      {"PageHeight", {PageHeight, kPageHeight}},  {"PageWidth", {PageWidth, kPageWidth}},
      {"LeftMargin", {LeftMargin, kSideMargin}},  {"RightMargin", {RightMargin, kSideMargin}},
      {"TopMargin", {TopMargin, kEndMargin}},     {"BottomMargin", {BottomMargin, kEndMargin}},
      {"HeaderY", {HeaderY, kHeaderFooter}},      {"FooterY", {FooterY, kHeaderFooter}}};
  for (const auto& [name, v] : lengths)
    if (Stored(v.first, v.second)) lines.push_back(std::string(name) + "=" + FormatLength(v.first));
  if (ZoomMode == rvzmCustom) {
    if (ZoomPercent != 100) lines.push_back("ZoomPercent=" + std::to_string(ZoomPercent));
  } else {
    lines.push_back("ZoomMode=" + std::to_string(ZoomMode));
  }
  if (MirrorMargins) lines.push_back("MirrorMargins=1");
  if (FacingPages) lines.push_back("FacingPages=1");
  if (TitlePage) lines.push_back("TitlePage=1");
  if (!Author.empty()) lines.push_back("Author=" + EncodeLineText(Author));
  if (!Title.empty()) lines.push_back("Title=" + EncodeLineText(Title));
  if (!Comments.empty()) lines.push_back("Comments=" + EncodeLineText(Comments));
  return lines;
}

int TRVDocParameters::GetRVFLineCount() const { return static_cast<int>(RVFLines().size()); }

std::string TRVDocParameters::SaveToRVF() const
{
  std::string out;
  for (const std::string& line : RVFLines()) out += line + "\r\n";
  return out;
}

void TRVDocParameters::ReadProperyFromString(std::string_view s, bool UTF8, TRVCodePage CodePage)
{
  const std::size_t eq = s.find('=');
  if (eq == std::string_view::npos) return;
  const std::string_view name = s.substr(0, eq), value = s.substr(eq + 1);
  auto integer = [&]() {
    int v = 0;
    const auto r = std::from_chars(value.data(), value.data() + value.size(), v);
    if (r.ec != std::errc() || r.ptr != value.data() + value.size())
      throw qvx::Exception(u"'" + qvx::Utf8ToString(value) + u"' is not a valid integer value");
    return v;
  };
  auto length = [&]() {
    TRVLength v = 0;
    const auto r = std::from_chars(value.data(), value.data() + value.size(), v);
    if (r.ec != std::errc() || r.ptr != value.data() + value.size() || !std::isfinite(v))
      throw qvx::Exception(u"'" + qvx::Utf8ToString(value) + u"' is not a valid floating point value");
    return v;
  };
  auto text = [&]() {
    std::string bytes(value);
    for (char& c : bytes)
      if (c == '\x01') c = '\r';
      else if (c == '\x02') c = '\n';
    return UTF8 ? UTF8ToUnicode(bytes) : AnsiToUnicodeCP(CodePage, bytes);
  };
  if (name == "Units") Units = static_cast<TRVUnits>(std::clamp(integer(), 0, static_cast<int>(rvuPoints)));
  else if (name == "Orientation") Orientation = integer() == 1 ? poLandscape : poPortrait;
  else if (name == "ZoomPercent") ZoomPercent = integer();
  else if (name == "ZoomMode") ZoomMode = static_cast<TRVZoomMode>(std::clamp(integer(), 0, static_cast<int>(rvzmCustom)));
  else if (name == "PageWidth") PageWidth = length();
  else if (name == "PageHeight") PageHeight = length();
  else if (name == "LeftMargin") LeftMargin = length();
  else if (name == "RightMargin") RightMargin = length();
  else if (name == "TopMargin") TopMargin = length();
  else if (name == "BottomMargin") BottomMargin = length();
  else if (name == "HeaderY") HeaderY = length();
  else if (name == "FooterY") FooterY = length();
  else if (name == "MirrorMargins") MirrorMargins = value != "0";
  else if (name == "FacingPages") FacingPages = value != "0";
  else if (name == "TitlePage") TitlePage = value != "0";
  else if (name == "Author") Author = text();
  else if (name == "Title") Title = text();
  else if (name == "Comments") Comments = text();
}

std::string TRVDocParameters::SaveOOXMLSectionProperties() const
{
  auto tw = [this](TRVLength v) { return std::to_string(ToTwips(v)); };
  std::string s = "<w:pgSz w:w=\"" + tw(PageWidth) + "\" w:h=\"" + tw(PageHeight) + "\"" +
                  (Orientation == poLandscape ? " w:orient=\"landscape\"" : "") + "/><w:pgMar w:top=\"" + tw(TopMargin) +
                  "\" w:right=\"" + tw(RightMargin) + "\" w:bottom=\"" + tw(BottomMargin) + "\" w:left=\"" +
                  tw(LeftMargin) + "\" w:header=\"" + tw(HeaderY) + "\" w:footer=\"" + tw(FooterY) + "\" w:gutter=\"0\"/>";
  if (TitlePage) s += "<w:titlePg/>";
  return s;
}

std::string TRVDocParameters::SaveOOXMLDocumentSettings() const
{
  const char* mode = ZoomMode == rvzmFullPage ? " w:val=\"fullPage\"" : ZoomMode == rvzmPageWidth ? " w:val=\"bestFit\"" : "";
  std::string s = std::string("<w:zoom") + mode + " w:percent=\"" + std::to_string(ZoomPercent) + "\"/>";
  if (MirrorMargins) s += "<w:mirrorMargins/>";
  if (FacingPages) s += "<w:evenAndOddHeaders/>";
  return s;
}

namespace {

// One text of the information group: plain when it is ASCII, else the 8-bit
// form with its Unicode twin.
std::string RTFInfoText(const char* Name, const String& Text, bool SaveAnsi)
{
  const std::string name(Name);
  const bool ascii = std::all_of(Text.begin(), Text.end(), [](char16_t c) { return c <= 127; });
  if (ascii) return "{\\" + name + " " + AnsiToRTFString(UnicodeToAnsiCP(0, Text), false, false, false, false) + "}";
  return "{\\upr{\\" + name + " " + AnsiToRTFString(UnicodeToAnsiCP(0, Text), false, false, false, false) +
         "}{\\*\\ud{\\" + name + " " + UnicodeToRTFString(Text, 0, SaveAnsi, false, false, false) + "}}}";
}

String WithCRLF(const String& Text)
{
  String out;
  for (std::size_t i = 0; i < Text.size(); ++i) {
    const char16_t c = Text[i];
    if (c == u'\r' || c == u'\n') {
      out += u"\r\n";
      if (c == u'\r' && i + 1 < Text.size() && Text[i + 1] == u'\n') ++i;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string TRVDocParameters::SaveOOXMLCoreProperties() const
{
  std::string out;
  if (!Author.empty()) out += "<dc:creator>" + EncodeXmlUtf8Text(Author) + "</dc:creator>";
  if (!Title.empty()) out += "<dc:title>" + EncodeXmlUtf8Text(Title) + "</dc:title>";
  if (!Comments.empty()) {
    String comments;
    for (char16_t c : WithCRLF(Comments)) {
      if (c == u'x' && !comments.empty() && comments.back() == u'_') comments += u"x005f_";
      comments += c;
    }
    out += "<dc:description>" + EncodeXmlUtf8KeepBreaks(comments) + "</dc:description>";
  }
  return out;
}

std::string TRVDocParameters::SaveToRTF(bool SaveAnsi) const
{
  std::string out;
  if (Orientation == poLandscape) out += "\\landscape";
  const std::pair<const char*, TRVLength> page[] = {{"\\paperw", PageWidth},   {"\\paperh", PageHeight},
                                                    {"\\margl", LeftMargin},   {"\\margr", RightMargin},
                                                    {"\\margt", TopMargin},    {"\\margb", BottomMargin}};
  for (const auto& [word, value] : page) out += word + std::to_string(ToTwips(value));
  if (Stored(HeaderY, kHeaderFooter)) out += "\\headery" + std::to_string(ToTwips(HeaderY));
  if (Stored(FooterY, kHeaderFooter)) out += "\\footery" + std::to_string(ToTwips(FooterY));
  switch (ZoomMode) {
    case rvzmFullPage: out += "\\viewzk1"; break;
    case rvzmPageWidth: out += "\\viewzk2"; break;
    case rvzmCustom: out += "\\viewscale" + std::to_string(ZoomPercent) + "\\viewzk0"; break;
  }
  if (FacingPages) out += "\\facingp";
  if (TitlePage) out += "\\titlepg";
  if (MirrorMargins) out += "\\margmirror";
  if (!Author.empty() || !Title.empty() || !Comments.empty()) {
    out += "{\\info";
    if (!Author.empty()) out += RTFInfoText("author", Author, SaveAnsi);
    if (!Title.empty()) out += RTFInfoText("title", Title, SaveAnsi);
    if (!Comments.empty()) out += RTFInfoText("doccomm", WithCRLF(Comments), SaveAnsi);
    out += "}";
  }
  return out + "\r\n";
}

// ---------------------------------------------------------------- document objects

namespace {

// Written by the start-up lists, read-only once the registries are sealed.
std::vector<std::pair<String, TRVDocObjectClass>>& DocObjectClasses()
{
  static std::vector<std::pair<String, TRVDocObjectClass>> classes;
  return classes;
}

String DocObjectPattern(int Index) { return u"DocObject" + qvx::Utf8ToString(std::to_string(Index)) + u"%s"; }

}  // namespace

void TRVDocObject::SaveToINI(TRVIniFile&, const String&, const String&) const {}
void TRVDocObject::LoadFromINI(const TRVIniFile&, const String&, const String&) {}

void RegisterDocObjectClass(const String& ClassName, TRVDocObjectClass Class)
{
  qvx::AssertRegistryOpen("rich-text document objects");
  auto& classes = DocObjectClasses();
  for (auto& [name, cls] : classes)
    if (name == ClassName) {
      cls = Class;
      return;
    }
  classes.emplace_back(ClassName, Class);
}

std::unique_ptr<TRVDocObject> CreateDocObject(const String& ClassName)
{
  for (const auto& [name, cls] : DocObjectClasses())
    if (name == ClassName) return cls();
  return nullptr;
}

void TRVDocObjectCollection::SaveToINI(TRVIniFile& Ini, const String& Section) const
{
  Ini.WriteInteger(Section, u"DocObjectCount", Count());
  for (int i = 0; i < Count(); ++i) {
    const String pattern = DocObjectPattern(i);
    Ini.WriteString(Section, RVKey(pattern, u"Class"), Items(i)->ClassName());
    Items(i)->SaveToINI(Ini, Section, pattern);
  }
}

void TRVDocObjectCollection::LoadFromINI(const TRVIniFile& Ini, const String& Section)
{
  const int count = Ini.ReadInteger(Section, u"DocObjectCount", 0);
  if (count > MaxDocObjects) throw EVuzuDedeError(u"Invalid RVF format");
  Clear();
  for (int i = 0; i < count; ++i) {
    const String pattern = DocObjectPattern(i);
    std::unique_ptr<TRVDocObject> object = CreateDocObject(Ini.ReadString(Section, RVKey(pattern, u"Class"), {}));
    if (!object) continue;
    object->LoadFromINI(Ini, Section, pattern);
    Add(std::move(object));
  }
}

}  // namespace richtext
