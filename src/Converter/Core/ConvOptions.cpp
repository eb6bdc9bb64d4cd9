/*
 * Keeps the program-wide options in a settings store through one property table. Save and Load
 * hold no field names of their own: both collect the persistent properties from the object, so a
 * field added to Table is stored and read back without a change to either.
 */
#include "Converter/Core/ConvOptions.h"

#include "Common/xFileUtil.h"
#include "Converter/Core/cmProp.h"

namespace qvx {

// The names stand in the order of TSortOrder, because a name's position is its ordinal.
const TEnumInfo& SortOrderInfo()
{
  static const TEnumInfo info{{u"sotFilesAfterFolders", u"sotFilesBeforeFolders"}};
  return info;
}

const TPropTableOf<TConverterOptions>& TConverterOptions::Table()
{
  using C = TConverterOptions;
  static const TPropTableOf<C> table = [] {
    TPropTableOf<C> t(u"TConverterOptions", nullptr);
    t.Field(u"LogPathCmd", &C::LogPathCmd)
        .Field(u"ShowLogDialog", &C::ShowLogDialog)
        .Field(u"SortOrder", &C::SortOrder).Enum(SortOrderInfo());
    return t;
  }();
  return table;
}

void TConverterOptions::Save(IXMLIni& Ini) const
{
  TPersistPropList list;
  CollectPersistentProperties(*this, list);
  WritePropertiesToIni(Ini, list, *this);
}

void TConverterOptions::Load(IXMLIni& Ini)
{
  TPersistPropList list;
  CollectPersistentProperties(*this, list);
  ReadPropertiesFromIni(Ini, list, *this);
}

String TConverterOptions::LogPath() const
{
  return LogPathCmd.empty() ? GetTempFolder() : IncludePathDelimiterEx(LogPathCmd);
}

}  // namespace qvx
