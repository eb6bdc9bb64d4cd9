/*
 * Gives the format option groups an empty base table, shows every wizard page by default, and
 * copies options by name between groups, leaving other sources to TPersistent.
 */
#include "Converter/Core/cmFormatProp.h"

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
  CopyPersistentProperties(*source, *this);
}

}  // namespace qvx
