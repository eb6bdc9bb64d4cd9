#include "Converter/Core/PropInfo.h"

#include <charconv>
#include <cmath>

#include "Common/xDateFormat.h"
#include "Common/xDateTime.h"
#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"

namespace qvx {

namespace {

constexpr char16_t kDateTimeFormat[] = u"yyyy-mm-dd hh:nn:ss.zzz";

[[noreturn]] void RaiseConvert(const TPropInfo& info, StringView text)
{
  throw EPropertyConvertError(u"Invalid value \"" + String(text) + u"\" for property " + info.Name);
}

String FloatToText(double value)
{
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return AsciiToString(std::string_view(buffer, result.ptr - buffer));
}

bool TextToFloat(StringView text, double& value)
{
  std::string ascii;
  for (const char16_t c : text) {
    if (c > 127) return false;
    ascii += static_cast<char>(c);
  }
  const auto result = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
  return result.ec == std::errc() && result.ptr == ascii.data() + ascii.size() && std::isfinite(value);
}

// Reads a fixed-width number of digits at pos; false when they are not all digits.
bool ReadDigits(StringView text, std::size_t& pos, std::size_t width, int& value)
{
  if (pos + width > text.size()) return false;
  value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    const char16_t c = text[pos + i];
    if (c < u'0' || c > u'9') return false;
    value = value * 10 + (c - u'0');
  }
  pos += width;
  return true;
}

bool Expect(StringView text, std::size_t& pos, char16_t c)
{
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

String SetToText(const TEnumInfo& info, std::uint64_t mask)
{
  String text;
  for (std::size_t i = 0; i < info.Names.size() && i < 64; ++i) {
    if (!(mask & (std::uint64_t{1} << i))) continue;
    if (!text.empty()) text += u',';
    text += info.Names[i];
  }
  return text;
}

bool TextToSet(const TEnumInfo& info, StringView text, std::uint64_t& mask)
{
  text = Trim(text);
  if (text.starts_with(u'[') && text.ends_with(u']')) text = Trim(text.substr(1, text.size() - 2));
  mask = 0;
  while (!text.empty()) {
    const std::size_t comma = text.find(u',');
    const StringView name = Trim(text.substr(0, comma));
    text = comma == StringView::npos ? StringView() : text.substr(comma + 1);
    const int ordinal = EnumOrdinal(info, name);
    if (ordinal < 0 || ordinal >= 64) return false;
    mask |= std::uint64_t{1} << ordinal;
  }
  return true;
}

}  // namespace

bool TextToDateTime(StringView text, TDateTime& value)
{
  std::size_t pos = 0;
  int y, m, d, h = 0, n = 0, s = 0, z = 0;
  if (!ReadDigits(text, pos, 4, y) || !Expect(text, pos, u'-') || !ReadDigits(text, pos, 2, m) ||
      !Expect(text, pos, u'-') || !ReadDigits(text, pos, 2, d))
    return false;
  if (pos < text.size()) {
    if (!Expect(text, pos, u' ') || !ReadDigits(text, pos, 2, h) || !Expect(text, pos, u':') ||
        !ReadDigits(text, pos, 2, n))
      return false;
    if (pos < text.size() && (!Expect(text, pos, u':') || !ReadDigits(text, pos, 2, s))) return false;
    if (pos < text.size() && (!Expect(text, pos, u'.') || !ReadDigits(text, pos, 3, z))) return false;
  }
  TDateTime date, time;
  if (pos != text.size() || !TryEncodeDate(y, m, d, date) || !TryEncodeTime(h, n, s, z, time)) return false;
  value = date < 0 ? date - time : date + time;
  return true;
}

const TEnumInfo& BooleanEnumInfo()
{
  static const TEnumInfo info{{u"False", u"True"}};
  return info;
}

TPropTable::TPropTable(String className, const TPropTable* parent) : FClassName(std::move(className))
{
  if (parent) FProps = parent->FProps;
}

const TPropInfo* TPropTable::Find(StringView name) const
{
  for (const TPropInfo& info : FProps)
    if (SameTextAscii(info.Name, name)) return &info;
  return nullptr;
}

void TPropTable::Add(TPropInfo info)
{
  for (TPropInfo& existing : FProps) {
    if (SameTextAscii(existing.Name, info.Name)) {
      existing = std::move(info);
      FLast = &existing;
      return;
    }
  }
  FLast = &FProps.emplace_back(std::move(info));
}

void TPersistent::Assign(const TPersistent& source)
{
  throw EConvertError(u"Cannot assign a " + source.ClassName() + u" to a " + ClassName());
}

bool TPersistent::IsCmdKeyVisible(StringView) const
{
  return true;
}

const TPropInfo* FindPropInfo(const TPersistent& obj, StringView name)
{
  return obj.PropTable().Find(name);
}

int EnumOrdinal(const TEnumInfo& info, StringView name)
{
  for (std::size_t i = 0; i < info.Names.size(); ++i)
    if (SameTextAscii(info.Names[i], name)) return static_cast<int>(i);
  return -1;
}

String GetPropText(const TPersistent& obj, const TPropInfo& info)
{
  QVX_ASSERT(info.Enum || (info.Kind != tkEnumeration && info.Kind != tkSet), "Enumeration names missing");
  const TPropValue value = info.Get(obj);
  switch (info.Kind) {
    case tkEnumeration: {
      const std::int64_t ordinal = std::get<std::int64_t>(value);
      return ordinal >= 0 && ordinal < static_cast<std::int64_t>(info.Enum->Names.size())
                 ? info.Enum->Names[ordinal]
                 : IntToStr(ordinal);
    }
    case tkSet:
      return SetToText(*info.Enum, static_cast<std::uint64_t>(std::get<std::int64_t>(value)));
    case tkInteger:
    case tkInt64:
    case tkChar:
      return IntToStr(std::get<std::int64_t>(value));
    case tkFloat:
      return FloatToText(std::get<double>(value));
    case tkDateTime:
      return FormatDateTime(kDateTimeFormat, std::get<double>(value));
    case tkString:
      return std::get<String>(value);
    case tkClass:
    case tkUnknown:
      break;
  }
  return String();
}

void SetPropText(TPersistent& obj, const TPropInfo& info, StringView text)
{
  if (info.ReadOnly() || info.Kind == tkClass) throw EPropertyError(u"Property " + info.Name + u" can not be set from text");
  QVX_ASSERT(info.Enum || (info.Kind != tkEnumeration && info.Kind != tkSet), "Enumeration names missing");
  switch (info.Kind) {
    case tkEnumeration: {
      const int ordinal = EnumOrdinal(*info.Enum, Trim(text));
      if (ordinal < 0) RaiseConvert(info, text);
      info.Set(obj, std::int64_t{ordinal});
      return;
    }
    case tkSet: {
      std::uint64_t mask;
      if (!TextToSet(*info.Enum, text, mask)) RaiseConvert(info, text);
      info.Set(obj, static_cast<std::int64_t>(mask));
      return;
    }
    case tkInteger:
    case tkChar: {
      int number;
      if (!TryStrToInt(Trim(text), number) || (info.Kind == tkChar && (number < 0 || number > 0xFFFF)))
        RaiseConvert(info, text);
      info.Set(obj, std::int64_t{number});
      return;
    }
    case tkInt64: {
      std::int64_t number;
      if (!TryStrToInt64(Trim(text), number)) RaiseConvert(info, text);
      info.Set(obj, number);
      return;
    }
    case tkFloat: {
      double number;
      if (!TextToFloat(Trim(text), number)) RaiseConvert(info, text);
      info.Set(obj, number);
      return;
    }
    case tkDateTime: {
      TDateTime date;
      if (!TextToDateTime(Trim(text), date)) RaiseConvert(info, text);
      info.Set(obj, date);
      return;
    }
    case tkString:
      info.Set(obj, String(text));
      return;
    case tkClass:
    case tkUnknown:
      break;
  }
  RaiseConvert(info, text);
}

}  // namespace qvx
