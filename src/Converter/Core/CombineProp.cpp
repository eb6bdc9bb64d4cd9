/*
 * Holds the combine mode of a job with its settings and publishes them as a property table, so
 * they can be read and set by name. Mode changes go through SetCombineBy, also those caused by the
 * name part interval, which keeps the owner's flag in step.
 */
#include "Converter/Core/CombineProp.h"

#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "Converter/Core/cmProp.h"

namespace qvx {

const TEnumInfo& CombineByTypeInfo()
{
  // The names stand in the order of TCombineByType, because an ordinal is the index of its name; a
  // new mode needs its name at the same place.
  static const TEnumInfo info{{u"byNone", u"byOneFile", u"byFolder", u"byNamePart", u"byWords", u"byBlankPage"}};
  return info;
}

const TEnumInfo& DetectBlankModeInfo()
{
  static const TEnumInfo info{{u"dbmFileSize", u"dbmAnalyse"}};
  return info;
}

TCombineProperties::TCombineProperties(TCustomProperties& Owner) : FOwner(Owner)
{
  SetCombineBy(byNone);
}

const TPropTable& TCombineProperties::Table()
{
  using C = TCombineProperties;
  static const TPropTableOf<C> table = [] {
    TPropTableOf<C> t(u"TCombineProperties", nullptr);
    // The default of 1000 repeats the initialiser of BlankFileSizeLimit; change both together.
    t.Add(u"CombineBy", &C::CombineBy, &C::SetCombineBy)
        .Enum(CombineByTypeInfo())
        .Field(u"DetectBlankMode", &C::DetectBlankMode)
        .Enum(DetectBlankModeInfo())
        .Field(u"BlankFileSizeLimit", &C::BlankFileSizeLimit)
        .Default(1000)
        .Add(u"NamePartIntervalStr", &C::GetNamePartIntervalStr, &C::SetNamePartIntervalStr)
        .Field(u"CompareWords", &C::CompareWords)
        .Field(u"WordDelimiters", &C::WordDelimiters)
        .Field(u"Pages", &C::Pages);
    return t;
  }();
  return table;
}

void TCombineProperties::SetCombineBy(TCombineByType Value)
{
  FCombineBy = Value;
  FOwner.SetCombineFiles(Value == byOneFile);
}

String TCombineProperties::GetNamePartIntervalStr() const
{
  if ((FNamePartInterval.X == 0 && FNamePartInterval.Y == 0) || FCombineBy != byNamePart) return {};
  return IntToStr(FNamePartInterval.X) + u"," + IntToStr(FNamePartInterval.Y);
}

void TCombineProperties::SetNamePartIntervalStr(const String& Value)
{
  const std::size_t split = Value.find_first_of(u",-");
  const StringView text(Value);
  FNamePartInterval.X = StrToIntDef(Trim(text.substr(0, split)), 0);
  // Without a separator the end is 0: "5" gives X 5 and Y 0 and leaves the mode alone, while "2-5"
  // switches to byNamePart.
  FNamePartInterval.Y = split == String::npos ? 0 : StrToIntDef(Trim(text.substr(split + 1)), 0);
  if (FNamePartInterval.X != 0 && FNamePartInterval.Y != 0) SetCombineBy(byNamePart);
}

}  // namespace qvx
