#pragma once
// The program-wide options, kept in the desktop settings file.
#include "Common/xXMLIni.h"
#include "Converter/Core/ClassMan.h"
#include "Converter/Core/PropInfo.h"

namespace qvx {

enum TSortOrder { sotFilesAfterFolders, sotFilesBeforeFolders };
const TEnumInfo& SortOrderInfo();

class TConverterOptions : public TPersistent {
public:
  static const TPropTableOf<TConverterOptions>& Table();
  const TPropTable& PropTable() const override { return Table(); }

  // The published options at the store's current key.
  virtual void Save(IXMLIni& Ini) const;
  virtual void Load(IXMLIni& Ini);
  // The folder of the conversion logs, the temporary folder when none is set,
  // with a trailing "/".
  String LogPath() const;

  String LogPathCmd;
  bool ShowLogDialog = true;
  TSortOrder SortOrder = sotFilesAfterFolders;
};

using TConverterOptionsClass = TClassOf<TConverterOptions>;

}  // namespace qvx
