#pragma once
// How the outputs of a conversion job are combined: not at all, into one
// file, or in groups by folder, by a part of the file name, by words of the
// file name, or at blank pages. Setting the mode also sets the owning job's
// CombineFiles flag.
#include "Common/xTypes.h"
#include "Converter/Core/PropInfo.h"

namespace qvx {

class TCustomProperties;

enum TCombineByType { byNone, byOneFile, byFolder, byNamePart, byWords, byBlankPage };
const TEnumInfo& CombineByTypeInfo();
enum TDetectBlankMode { dbmFileSize, dbmAnalyse };
const TEnumInfo& DetectBlankModeInfo();

class TCombineProperties final : public TPersistent {
public:
  // Sets the mode to byNone through SetCombineBy, so the owner stops combining.
  explicit TCombineProperties(TCustomProperties& Owner);
  static const TPropTable& Table();
  const TPropTable& PropTable() const override { return Table(); }

  TCombineByType CombineBy() const { return FCombineBy; }
  // The owner combines exactly when the mode is byOneFile.
  void SetCombineBy(TCombineByType Value);
  // "X,Y" while the mode is byNamePart and X or Y is not 0; else empty.
  String GetNamePartIntervalStr() const;
  // "X,Y" or "X-Y" (a part that is no number gives 0); when both are not 0
  // the mode becomes byNamePart.
  void SetNamePartIntervalStr(const String& Value);
  const TPoint& NamePartInterval() const { return FNamePartInterval; }

  TDetectBlankMode DetectBlankMode = dbmFileSize;
  int BlankFileSizeLimit = 1000;  // bytes below which a page counts as blank
  String WordDelimiters = u",.; -_";
  String CompareWords;
  int Pages = 0;

private:
  TCustomProperties& FOwner;
  TCombineByType FCombineBy = byNone;
  TPoint FNamePartInterval;  // X: start, Y: end of the name part
};

}  // namespace qvx
