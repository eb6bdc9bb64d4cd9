#include "Converter/Core/cmFormatProp.h"

#include "Common/xXMLIni.h"
#include "Converter/Core/cmProp.h"

namespace qvx {

const TPropTable& TCustomFormatProperties::Table()
{
  static const TPropTable table(u"TCustomFormatProperties", nullptr);
  return table;
}

bool TCustomFormatProperties::ShowWizardPage(StringView, TCustomProperties&)
{
  return true;
}

void TCustomFormatProperties::Assign(const TPersistent& Source)
{
  const auto* source = dynamic_cast<const TCustomFormatProperties*>(&Source);
  if (!source) {
    TPersistent::Assign(Source);
    return;
  }
  TPersistPropList list;
  CollectPersistentProperties(*this, list);
  TXMLIni ini;
  ini.OpenKey(u"props", true);
  WritePropertiesToIni(ini, list, *source, smInclude);
  ReadPropertiesFromIni(ini, list, *this);
}

}  // namespace qvx
