/*
 * Publishes the options of a PDF output as named properties and keeps dependent options in step
 * when one is written. A Table() method builds its property table once, on the first call, and
 * binds names to fields, accessor pairs or nested option objects. TPDFFileProperties holds the
 * signing, encryption, information and view objects, and TPDFContentProperties a font and a cover
 * page, so these are reached through the parent's table. Some setters have side effects: a
 * password turns encryption on, a cover file selects cpsCustom and a caption file selects btList.
 */
#include "Converter/Core/Formats/cmPDFProp.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "Common/xColors.h"
#include "Common/xFileUtil.h"
#include "Common/xSysUtils.h"
#include "Common/xTextUtil.h"
#include "Common/xUnicode.h"
#include "Converter/Core/Formats/cmFormatText.h"

namespace qvx {

namespace {

// The names follow the bits of TPDFOption from the lowest up, so bit 1u << 1 is the second name. A
// new option needs its name at the same place here.
const TEnumInfo& PDFOptionInfo()
{
  static const TEnumInfo info{{u"poFitToPage", u"poNoSearchable", u"poLinearized"}};
  return info;
}

const TEnumInfo& UserPermissionInfo()
{
  static const TEnumInfo info{{u"eupCopy", u"eupModify", u"eupPrint", u"eupFormFill", u"eupAnnotation",
                               u"eupAccessibility", u"eupDocAssembly", u"eupHighResPrint"}};
  return info;
}

const TEnumInfo& EncryptionStrengthInfo()
{
  static const TEnumInfo info{{u"es40", u"es128RC", u"es128AES", u"es256AES"}};
  return info;
}

const TEnumInfo& PageLayoutInfo()
{
  static const TEnumInfo info{{u"plSinglePage", u"plOneColum", u"plTwoColumnsOddLeft", u"plTwoColumnsOddRight",
                               u"plTwoPagesOddLeft", u"plTwoPagesOddRight", u"plNoPreference"}};
  return info;
}

const TEnumInfo& PageModeInfo()
{
  static const TEnumInfo info{{u"ppmNormalView", u"ppmShowOutlines", u"ppmShowThumbnails", u"ppmFullScreen",
                               u"ppmShowOptionalContent", u"ppmShowAttachments"}};
  return info;
}

const TEnumInfo& ZoomModeInfo()
{
  static const TEnumInfo info{{u"pzmDefault", u"pzmFitWindow", u"pzmFitWidth", u"pzm10", u"pzm25", u"pzm50",
                               u"pzm75", u"pzm100", u"pzm150", u"pzm200", u"pzm400"}};
  return info;
}

const TEnumInfo& CompressionInfo()
{
  static const TEnumInfo info{{u"hcFastest", u"hcNormal", u"hcMaximum"}};
  return info;
}

const TEnumInfo& FontEmbeddingInfo()
{
  static const TEnumInfo info{{u"feNone", u"feFull", u"feSubset"}};
  return info;
}

const TEnumInfo& BookmarkTypeInfo()
{
  static const TEnumInfo info{{u"btNone", u"btTitle", u"btFile", u"btList"}};
  return info;
}

const TEnumInfo& FileBookmarkInfo()
{
  static const TEnumInfo info{{u"fbtFolders", u"fbtPDFBookmarks", u"fbtNoFileName"}};
  return info;
}

const TEnumInfo& CoverPageStyleInfo()
{
  static const TEnumInfo info{{u"cpsNone", u"cpsFirstPage", u"cpsCustom"}};
  return info;
}

void SetFlag(unsigned& Set, unsigned Flag, bool Value)
{
  if (Value) Set |= Flag;
  else Set &= ~Flag;
}

// Shared by VersionInt and SetVersion, so that an empty version and an unusable one both count as
// 1.4.
constexpr int kDefaultMinorVersion = 4;

}  // namespace

const TEnumInfo& LineStyleInfo()
{
  static const TEnumInfo info{{u"lsNone", u"lsDot", u"lsSolid"}};
  return info;
}

// Looks the value up by the ordinal of Zoom: pzm75 has ordinal 6 and gives 75, pzmDefault gives 0.
// The index is not checked, so Zoom must be one of the declared modes.
int PDFZoomValue(TPDFZoomMode Zoom)
{
  static constexpr int kZoom[] = {0, -1, -2, 10, 25, 50, 75, 100, 150, 200, 400};
  return kZoom[Zoom];
}

// ---------------------------------------------------------------- information, signing, encryption, view

const TPropTable& TPDFInfoProperties::Table()
{
  using C = TPDFInfoProperties;
  static const TPropTableOf<C> table = [] {
    TPropTableOf<C> t(u"TPDFInfoProperties", nullptr);
    t.Field(u"Author", &C::Author).Field(u"Creator", &C::Creator).Field(u"Keywords", &C::Keywords);
    t.Field(u"Subject", &C::Subject).Field(u"Title", &C::Title).Field(u"Producer", &C::Producer);
    return t;
  }();
  return table;
}

// Author and Creator count only when they are neither empty nor still the default, while any text
// in Title, Subject or Keywords is enough. Untouched properties therefore give false.
bool TPDFInfoProperties::IsInfo() const
{
  return (!Author.empty() && Author != kPDFInfoDefault) || !Title.empty() || !Subject.empty() || !Keywords.empty() ||
         (!Creator.empty() && Creator != kPDFInfoDefault);
}

const TPropTable& TPDFSignProperties::Table()
{
  using C = TPDFSignProperties;
  static const TPropTableOf<C> table = [] {
    TPropTableOf<C> t(u"TPDFSignProperties", nullptr);
    t.Field(u"PFXFile", &C::PFXFile).Field(u"PFXPassword", &C::PFXPassword).Flags(pfSecret);
    t.Field(u"Location", &C::Location).Field(u"Contact", &C::Contact).Field(u"Reason", &C::Reason);
    t.Field(u"SignName", &C::SignName);
    return t;
  }();
  return table;
}

const TPropTable& TPDFEncryptProperties::Table()
{
  using C = TPDFEncryptProperties;
  static const TPropTableOf<C> table = [] {
    TPropTableOf<C> t(u"TPDFEncryptProperties", nullptr);
    t.Field(u"IsEncrypt", &C::IsEncrypt);
    t.Field(u"UserPermissions", &C::UserPermissions).AsSet(UserPermissionInfo()).Default(0);
    t.Add(u"OwnerPassword", &C::OwnerPassword, &C::SetOwnerPassword).Flags(pfSecret);
    t.Add(u"UserPassword", &C::UserPassword, &C::SetUserPassword).Flags(pfSecret);
    t.Field(u"Strength", &C::Strength).Enum(EncryptionStrengthInfo()).Default(es128RC);
    return t;
  }();
  return table;
}

// An empty value clears the password but leaves IsEncrypt as it is, so turning encryption off
// takes a separate write to IsEncrypt.
void TPDFEncryptProperties::SetOwnerPassword(const String& Value)
{
  FOwnerPassword = Value;
  if (!Value.empty()) IsEncrypt = true;
}

void TPDFEncryptProperties::SetUserPassword(const String& Value)
{
  FUserPassword = Value;
  if (!Value.empty()) IsEncrypt = true;
}

const TPropTable& TPDFViewProperties::Table()
{
  using C = TPDFViewProperties;
  static const TPropTableOf<C> table = [] {
    TPropTableOf<C> t(u"TPDFViewProperties", nullptr);
    t.Field(u"PageLayout", &C::PageLayout).Enum(PageLayoutInfo()).Default(plNoPreference);
    t.Field(u"PageMode", &C::PageMode).Enum(PageModeInfo()).Default(ppmNormalView);
    t.Field(u"PageZoom", &C::PageZoom).Enum(ZoomModeInfo()).Default(pzmDefault);
    return t;
  }();
  return table;
}

// ---------------------------------------------------------------- TPDFFileProperties

TPDFFileProperties::TPDFFileProperties(TCustomProperties* AOwner) : TCustomFormatProperties(AOwner)
{
  // The callback captures this object, so the owner must not run it once this object is gone.
  // Without an owner nothing is registered.
  if (AOwner)
    AOwner->RegisterConvertTypeInterceptor(u"pdfa", [this](const String&) {
      Owner()->SetConvertTypeStr(u"pdf");
      PDFA = true;
    });
}

const TPropTable& TPDFFileProperties::Table()
{
  using C = TPDFFileProperties;
  static const TPropTableOf<C> table = [] {
    TPropTableOf<C> t(u"TPDFFileProperties", &TCustomFormatProperties::Table());
    t.Field(u"PDFA", &C::PDFA);
    t.Add(u"Version", &C::Version, &C::SetVersion);
    // The getter receives a const object but has to hand out a pointer that can be written
    // through, hence the const_cast. It points at the member itself, so it is valid only as long
    // as this object lives.
    t.Add(u"Sign", [](const C& c) { return const_cast<TPDFSignProperties*>(&c.FSign); });
    t.Add(u"Encrypt", [](const C& c) { return const_cast<TPDFEncryptProperties*>(&c.FEncrypt); });
    t.Add(u"Info", [](const C& c) { return const_cast<TPDFInfoProperties*>(&c.FInfo); });
    t.Field(u"Compression", &C::Compression).Enum(CompressionInfo()).Default(hcMaximum);
    t.Field(u"Options", &C::Options).AsSet(PDFOptionInfo()).Default(poFitToPage);
    t.Field(u"FontEmbedding", &C::FontEmbedding).Enum(FontEmbeddingInfo()).Default(feNone);
    t.Add(u"View", [](const C& c) { return const_cast<TPDFViewProperties*>(&c.FView); });
    t.Field(u"SplitSize", &C::SplitSize).Default(0);
    t.Add(u"cmdSplitSize", &C::CmdSplitSize, &C::SetCmdSplitSize).Flags(pfNotStored);
    return t;
  }();
  return table;
}

// Reads the digit after "1.", so "1.6" gives 6. An empty version gives 4; the length test has to
// come first because it guards the access to FVersion[2].
int TPDFFileProperties::VersionInt() const
{
  if (FVersion.size() < 3 || FVersion[2] < u'0' || FVersion[2] > u'9') return kDefaultMinorVersion;
  return FVersion[2] - u'0';
}

void TPDFFileProperties::SetVersion(const String& Value)
{
  // Empty means the writer's own version.
  if (Value.empty()) {
    FVersion.clear();
    return;
  }
  // Without a dot the whole text is taken as the minor version, so "5" becomes "1.5". What stands
  // before the dot is ignored: "2.3" becomes "1.3". The 7 of "1.7" is out of range and gives
  // "1.4".
  const std::size_t dot = Value.find(u'.');
  int minor = 0;
  if (!TryStrToInt(Trim(dot == String::npos ? StringView(Value) : StringView(Value).substr(dot + 1)), minor) ||
      minor < 2 || minor > 6)
    minor = kDefaultMinorVersion;
  FVersion = u"1." + IntToStr(minor);
}

// Gives false for every page unless the job converts to PDF. In a PDF job only the PDFEncryption
// page can be left out, namely when PDFA is set, as PDF/A does not allow encryption.
bool TPDFFileProperties::ShowWizardPage(StringView Page, TCustomProperties& Job)
{
  if (!Job.IsConvertTo(u"PDF")) return false;
  return !SameTextAscii(Page, u"PDFEncryption") || !PDFA;
}

String TPDFFileProperties::CmdSplitSize() const
{
  return FormatFileSize(true, SplitSize);
}

void TPDFFileProperties::SetCmdSplitSize(const String& Value)
{
  // Parsed in 64 bits and clamped before narrowing: 3221225472 bytes would not fit SplitSize and
  // is stored as 2147483647. A negative size becomes 0, which means no split.
  const std::int64_t size = ParseFileSizeText(Value);
  SplitSize = static_cast<std::int32_t>(std::clamp<std::int64_t>(size, 0, INT32_MAX));
}

// ---------------------------------------------------------------- cover, contents, bookmarks

const TPropTable& TPDFCoverPage::Table()
{
  using C = TPDFCoverPage;
  static const TPropTableOf<C> table = [] {
    TPropTableOf<C> t(u"TPDFCoverPage", nullptr);
    t.Field(u"Style", &C::Style).Enum(CoverPageStyleInfo()).Default(cpsNone);
    t.Field(u"FilePath", &C::FilePath);
    t.Add(u"CmdFilePath", &C::CmdFilePath, &C::SetCmdFilePath).Flags(pfNotStored);
    return t;
  }();
  return table;
}

void TPDFCoverPage::Assign(const TPersistent& Source)
{
  const auto* source = dynamic_cast<const TPDFCoverPage*>(&Source);
  if (!source) {
    TPersistent::Assign(Source);
    return;
  }
  Style = source->Style;
  FilePath = source->FilePath;
  // The copy on hand was made from the old FilePath, so it is deleted and the new cover is
  // examined afresh.
  FCopy.Reset();
}

void TPDFCoverPage::SetCmdFilePath(const String& Value)
{
  FilePath = Value;
  Style = cpsCustom;
  FCopy.Reset();
}

// Deletes the file this holder has and takes nothing from the source. If Path were copied, two
// holders would name one file and the first to go would delete it under the other.
TPDFCoverPage::TCoverCopy& TPDFCoverPage::TCoverCopy::operator=(const TCoverCopy&)
{
  Reset();
  return *this;
}

TPDFCoverPage::TCoverCopy::~TCoverCopy() { Reset(); }

// Deletes the temporary file and returns to the unexamined state; with an empty Path there is
// nothing to delete, so it can be called repeatedly. Path may only name a file made for this
// holder, as a user's own cover file put there would be deleted too.
void TPDFCoverPage::TCoverCopy::Reset()
{
  if (!Path.empty()) ::unlink(StringToUtf8(Path).c_str());
  Path.clear();
  Examined = false;
}

// SetName and SetSize mark the font as set up when they change something, so IsSetup is cleared
// last; otherwise these built-in values would count as a change.
TPDFContentProperties::TPDFContentProperties()
{
  FFont.SetName(u"Calibri");
  FFont.SetSize(11);
  FFont.Style = fsUnderline;
  FFont.IsSetup = false;
}

const TPropTable& TPDFContentProperties::Table()
{
  using C = TPDFContentProperties;
  static const TPropTableOf<C> table = [] {
    TPropTableOf<C> t(u"TPDFContentProperties", nullptr);
    t.Field(u"LineStyle", &C::LineStyle).Enum(LineStyleInfo()).Default(lsDot);
    t.Field(u"LineColor", &C::LineColor).Default(0xC0C0C0);
    t.Add(u"Font", [](const C& c) { return const_cast<TFontProperties*>(&c.FFont); });
    t.Field(u"Visible", &C::Visible).Field(u"AddOddPage", &C::AddOddPage);
    t.Add(u"Cover", [](const C& c) { return const_cast<TPDFCoverPage*>(&c.FCover); });
    AddMarginTexts<C, TContentMargin>(t, u"MarginStr", {cmTop, cmBottom, cmLeft, cmRight}, &C::MarginStr,
                                      &C::SetMarginStr);
    t.Add(u"CmdLineColor", &C::CmdLineColor, &C::SetCmdLineColor).Flags(pfNotStored);
    t.Add(u"CmdFont", &C::CmdFont, &C::SetCmdFont).Flags(pfNotStored);
    t.Add(u"CmdMargins", &C::CmdMargins, &C::SetCmdMargins).Flags(pfNotStored);
    return t;
  }();
  return table;
}

// FFont.Assign brings along the source's IsSetup, and FCover.Assign drops a temporary cover copy
// held here. A new field has to be added by hand, or copying leaves it out.
void TPDFContentProperties::Assign(const TPersistent& Source)
{
  const auto* source = dynamic_cast<const TPDFContentProperties*>(&Source);
  if (!source) {
    TPersistent::Assign(Source);
    return;
  }
  LineStyle = source->LineStyle;
  LineColor = source->LineColor;
  FFont.Assign(source->FFont);
  Visible = source->Visible;
  AddOddPage = source->AddOddPage;
  FCover.Assign(source->FCover);
  FMargins = source->FMargins;
}

String TPDFContentProperties::MarginStr(TContentMargin Index) const
{
  return FloatToStrG(FMargins[Index]);
}

void TPDFContentProperties::SetMarginStr(TContentMargin Index, StringView Text)
{
  FMargins[Index] = StrToLength(Text);
}

String TPDFContentProperties::CmdMargins() const
{
  return u"[" + FloatToStrFixed(FMargins[cmLeft], 2) + u"," + FloatToStrFixed(FMargins[cmTop], 2) + u"," +
         FloatToStrFixed(FMargins[cmRight], 2) + u"," + FloatToStrFixed(FMargins[cmBottom], 2) + u"]";
}

void TPDFContentProperties::SetCmdMargins(const String& Value)
{
  StringView body = Trim(Value);
  if (!body.empty() && body.front() == u'[') body = body.size() >= 2 ? body.substr(1, body.size() - 2) : StringView();
  const TCharSet comma = CharSet(u",");
  // side is both the number of the part and the index into FMargins, which works because
  // TContentMargin starts at 0 and has the order of the text. "[1,x,0.5]" sets left to 1 and right
  // to 0.5; top and bottom keep their values.
  for (int side = cmLeft; side <= cmBottom; ++side) {
    double value = 0;
    if (TryReadDecimal(ExtractPart(body, side, comma), value)) FMargins[side] = value;
  }
}

String TPDFContentProperties::CmdLineColor() const
{
  return ColorToHTMLColor(LineColor);
}

void TPDFContentProperties::SetCmdLineColor(const String& Value)
{
  LineColor = HTMLColorToColor(Trim(Value));
}

const TPropTable& TPDFBookmarkProperties::Table()
{
  using C = TPDFBookmarkProperties;
  static const TPropTableOf<C> table = [] {
    TPropTableOf<C> t(u"TPDFBookmarkProperties", nullptr);
    t.Field(u"BType", &C::BType).Enum(BookmarkTypeInfo()).Default(btTitle);
    t.Add(u"BFile", &C::BFile, &C::SetBFile);
    t.Field(u"FileBookmarks", &C::FileBookmarks).AsSet(FileBookmarkInfo()).Default(fbtFolders | fbtPDFBookmarks);
    t.Add(u"cmdFileBookmarkFolders", &C::CmdFileBookmarkFolders, &C::SetCmdFileBookmarkFolders).Flags(pfNotStored);
    t.Add(u"cmdFileBookmarkPDF", &C::CmdFileBookmarkPDF, &C::SetCmdFileBookmarkPDF).Flags(pfNotStored);
    return t;
  }();
  return table;
}

// Emptying the file name leaves BType at its current value; it does not go back to btTitle.
void TPDFBookmarkProperties::SetBFile(const String& Value)
{
  FBFile = Value;
  if (!Value.empty()) BType = btList;
}

void TPDFBookmarkProperties::SetCmdFileBookmarkFolders(bool Value)
{
  SetFlag(FileBookmarks, fbtFolders, Value);
}

void TPDFBookmarkProperties::SetCmdFileBookmarkPDF(bool Value)
{
  SetFlag(FileBookmarks, fbtPDFBookmarks, Value);
}

}  // namespace qvx
