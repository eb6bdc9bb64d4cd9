/*
 * Decides which files a job takes, by extension, by name, size and date, or by wildcard mask.
 * TFileFilter looks the extension up in a hash, and TAdvancedFileFilter adds further conditions
 * that must all agree. TRegExFileFilter works separately, on patterns that MaskToRegEx builds from
 * masks. TFilterProperties holds the settings as stored, with sizes as text, and AssignTo turns
 * them into a working advanced filter. Throughout, an empty or zero setting means no restriction.
 */
#include "Converter/Core/FileFilter.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "Common/xFileUtil.h"
#include "Common/xStrUtils.h"
#include "Common/xSysUtils.h"
#include "Common/xTextUtil.h"
#include "Common/xUnicode.h"
#include "Converter/Core/cmProp.h"

namespace qvx {

namespace {

// The extension of the last path element, dot included; empty when it has none.
StringView ExtensionOf(StringView fileName)
{
  const std::size_t slash = fileName.rfind(u'/');
  const std::size_t dot = fileName.rfind(u'.');
  // A dot before the last slash belongs to a folder: "/mail.d/readme" has its dot at 5 and its
  // slash at 7, so it has no extension.
  if (dot == StringView::npos || (slash != StringView::npos && dot < slash)) return StringView();
  return fileName.substr(dot);
}

// roDotAll lets "*" and "?" match a line break too, which a POSIX file name may contain.
constexpr TRegExOptions kMaskOptions = roCaseless | roDotAll | roNoAutoCapture;

bool IsMaskAll(StringView mask)
{
  const StringView trimmed = Trim(mask);
  return trimmed.empty() || mask == u"*" || mask == u"*.*";
}

}  // namespace

// ---------------------------------------------------------------- extensions

TFileFilter::TFileFilter(StringView Ext)
{
  SetExt(Ext);
}

void TFileFilter::SetExt(StringView Value)
{
  // Cleared before the early return, since an empty hash is what IsValidExt reads as "accept
  // everything".
  FHash.Clear();
  FExt = String(Value);
  if (Value.empty() || Value == u"*") return;
  FHash.LoadFileMask(Value);
}

bool TFileFilter::IsValidExt(StringView Ext) const
{
  return FHash.Count() == 0 || FHash.Exists(Ext);
}

bool TFileFilter::IsValidFile(const String& FileName) const
{
  bool accept = IsValidExt(ExtensionOf(FileName));
  // The handler is asked last, even about a refused file, and its answer is final.
  if (OnCustomFilter) OnCustomFilter(FileName, accept);
  return accept;
}

// ---------------------------------------------------------------- advanced conditions

void TAdvancedFilterName::SetContains(StringView Value)
{
  FContains = String(Value);
  // The lower-case copy is made once here, so Allow has to convert just the file name; the
  // original is kept beside it.
  FContainsLower = AsciiLower(Value);
}

void TAdvancedFilterName::SetNotContains(StringView Value)
{
  FNotContains = String(Value);
  FNotContainsLower = AsciiLower(Value);
}

bool TAdvancedFilterName::Allow(const String& FileName) const
{
  if (IsNull()) return true;
  const String name = AsciiLower(FileName);
  // The search covers the whole text passed in, so with a full path a folder name can also satisfy
  // or fail the condition.
  if (!FContainsLower.empty() && name.find(FContainsLower) == String::npos) return false;
  return FNotContainsLower.empty() || name.find(FNotContainsLower) == String::npos;
}

bool TAdvancedFilterSize::Allow(const String& FileName) const
{
  if (IsNull()) return true;
  const std::int64_t size = GetFileSize64(FileName);
  // Both bounds are exclusive: with a lower bound of 1024, a file of exactly 1024 bytes is
  // refused.
  return (FLessThan == 0 || size < FLessThan) && (FMoreThan == 0 || size > FMoreThan);
}

String TAdvancedFilterSize::LessThan() const
{
  return FLessThan == 0 ? String() : FormatFileSize(false, FLessThan);
}

String TAdvancedFilterSize::MoreThan() const
{
  return FMoreThan == 0 ? String() : FormatFileSize(false, FMoreThan);
}

void TAdvancedFilterSize::SetLessThan(StringView Value)
{
  // Text that cannot be read as a number gives 0, which switches the bound off.
  FLessThan = StrToFileSize(Value);
}

void TAdvancedFilterSize::SetMoreThan(StringView Value)
{
  FMoreThan = StrToFileSize(Value);
}

bool TAdvancedFilterDate::Allow(const String& FileName) const
{
  if (IsNull()) return true;
  const TDateTime date = GetFileModifiedDate(FileName);
  // As with sizes, a date equal to a bound is refused; zero or a negative value switches that
  // bound off.
  return (NewerThan <= 0 || date > NewerThan) && (OlderThan <= 0 || date < OlderThan);
}

bool TAdvancedFileFilter::IsValidFile(const String& FileName) const
{
  // Evaluation stops at the first refusal, so the file's date and size are fetched only after the
  // extension and name have passed.
  return TFileFilter::IsValidFile(FileName) && FAdvanced.FileName.Allow(FileName) &&
         FAdvanced.Date.Allow(FileName) && FAdvanced.Size.Allow(FileName);
}

// Keeps the digits and the first point or comma, takes the unit from the last G, K or M in either
// case, and ignores the rest. "1,5 MB" becomes 1.5 times 1048576, that is 1572864.
std::int64_t StrToFileSize(StringView Text)
{
  std::string number;
  bool hadDecimal = false;
  double multiplier = 1;
  for (const char16_t c : Text) {
    if (c >= u'0' && c <= u'9') {
      number += static_cast<char>(c);
    } else if (c == u'.' || c == u',') {
      // Both separators mean a decimal point, and later ones are dropped: "1.5.2" reads as 1.52.
      if (!hadDecimal) number += '.';
      hadDecimal = true;
    } else {
      const char16_t u = AsciiUpperChar(c);
      if (u == u'G') multiplier = 1073741824.0;
      else if (u == u'K') multiplier = 1024.0;
      else if (u == u'M') multiplier = 1048576.0;
    }
  }
  double value = 0;
  const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
  // Text without digits ends here as 0, which the size conditions take as no bound.
  if (result.ec != std::errc() || result.ptr != number.data() + number.size()) return 0;
  // Halves round to the even neighbour; sizes beyond the 64-bit range saturate.
  const double bytes = std::nearbyint(value * multiplier);
  // As a double this literal is rounded up to 2 to the power 63, so whatever passes the test fits
  // the cast below.
  if (bytes >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(bytes);
}

// ---------------------------------------------------------------- wildcard masks

String MaskToRegEx(StringView Mask)
{
  // Joins the parts of a mask as alternatives, each anchored to the whole name: "eml;*.ms?"
  // becomes (?i)(^(.*\.eml)$)|(^(.*\.ms.)$).
  if (IsMaskAll(Mask)) return String();
  String expression = u"(?i)";
  for (String part : CreateStringParserStr(Mask, u";,")) {
    // A part without a dot counts as an extension, so "readme" asks for names ending in ".readme".
    if (part.find(u'.') == String::npos) part = u"*." + part;
    expression += u"(^(";
    for (const char16_t c : part) {
      if (c == u'*') {
        expression += u".*";
      } else if (c == u'?') {
        expression += u'.';
      } else {
        // Characters special to regular expressions are escaped to stand for themselves; "*" and
        // "?" were handled above.
        if (String(u"$().[\\]^{|}+").find(c) != String::npos) expression += u'\\';
        expression += c;
      }
    }
    expression += u")$)|";
  }
  // A mask of separators only has no part, and must not become a pattern that
  // matches every name.
  if (expression.size() == 4) return String();
  // Drops the last "|", which would otherwise leave an empty alternative that matches any name.
  expression.pop_back();
  return expression;
}

TRegExFileFilter::TRegExFileFilter(StringView Filter, StringView Exclude)
{
  // A mask that restricts nothing leaves its pointer null, so an empty Filter accepts all names
  // and an empty Exclude refuses none.
  if (const String expression = MaskToRegEx(Filter); !expression.empty())
    FFilter = std::make_unique<TRegEx>(expression, kMaskOptions);
  if (const String expression = MaskToRegEx(Exclude); !expression.empty())
    FExclude = std::make_unique<TRegEx>(expression, kMaskOptions);
}

bool TRegExFileFilter::IsValidFile(StringView FileName) const
{
  // Exclusion wins when a name matches both masks.
  return (!FFilter || FFilter->Search(FileName)) && (!FExclude || !FExclude->Search(FileName));
}

// ---------------------------------------------------------------- filter settings

const TPropTable& TFilterProperties::Table()
{
  using C = TFilterProperties;
  // Built on the first call and shared by all instances afterwards.
  static const TPropTableOf<C> table = [] {
    TPropTableOf<C> t(u"TFilterProperties", nullptr);
    t.Field(u"Extensions", &C::Extensions)
        .Field(u"SizeLessThan", &C::SizeLessThan)
        .Field(u"SizeMoreThan", &C::SizeMoreThan)
        .Field(u"DateNewerThan", &C::DateNewerThan)
        .AsDateTime()
        .Field(u"DateOlderThan", &C::DateOlderThan)
        .AsDateTime()
        .Field(u"NameContains", &C::NameContains)
        .Field(u"NameNotContains", &C::NameNotContains);
    return t;
  }();
  return table;
}

void TFilterProperties::Assign(const TPersistent& Source)
{
  const auto* source = dynamic_cast<const TFilterProperties*>(&Source);
  if (!source) {
    TPersistent::Assign(Source);
    return;
  }
  // The fields are copied by hand, so a new setting has to be added here as well as in Table and
  // AssignTo.
  Extensions = source->Extensions;
  SizeLessThan = source->SizeLessThan;
  SizeMoreThan = source->SizeMoreThan;
  DateNewerThan = source->DateNewerThan;
  DateOlderThan = source->DateOlderThan;
  NameContains = source->NameContains;
  NameNotContains = source->NameNotContains;
}

void TFilterProperties::AssignTo(TAdvancedFileFilter& Filter) const
{
  // Every condition is overwritten, so empty settings also clear what the filter held before; its
  // custom handler is left alone.
  Filter.SetExt(Extensions);
  TAdvancedFilterConditions& advanced = Filter.Advanced();
  advanced.FileName.SetContains(NameContains);
  advanced.FileName.SetNotContains(NameNotContains);
  advanced.Size.SetLessThan(SizeLessThan);
  advanced.Size.SetMoreThan(SizeMoreThan);
  advanced.Date.NewerThan = DateNewerThan;
  advanced.Date.OlderThan = DateOlderThan;
}

bool TFilterProperties::AdvancedUsed() const
{
  // Extensions are not counted, since the plain filter handles them. Sizes are judged as text, so
  // "0" counts as used although it sets no bound.
  return !NameContains.empty() || !NameNotContains.empty() || !SizeLessThan.empty() || !SizeMoreThan.empty() ||
         DateNewerThan != 0 || DateOlderThan != 0;
}

String TFilterProperties::Caption() const
{
  // No caption when all files are taken; otherwise "eml;msg" gives "(eml;msg)".
  if (Extensions.empty() || Extensions == u"*" || Extensions == u"*.*") return String();
  return u"(" + Extensions + u")";
}

void TFilterProperties::LoadFromIni(IXMLIni& Ini)
{
  // SaveToIni collects its list in the same way, so both directions cover the same properties.
  TPersistPropList list;
  CollectPersistentProperties(*this, list);
  ReadPropertiesFromIni(Ini, list, *this);
}

void TFilterProperties::SaveToIni(IXMLIni& Ini) const
{
  TPersistPropList list;
  CollectPersistentProperties(*this, list);
  WritePropertiesToIni(Ini, list, *this);
}

}  // namespace qvx
