#pragma once
// IPTC (IIM) records of an image and the standard IPTC buffer they travel in:
// a JPEG APP13 Photoshop resource block (with the header) or the data of
// TIFF tag 33723 (without).
#include <cstdint>
#include <string>
#include <vector>

namespace imaging {

class TIEIPTCInfoList {
public:
  struct TItem {
    int RecordNumber = 0;
    int DataSet = 0;
    std::string Data;
  };

  int Count() const { return static_cast<int>(fItems.size()); }
  const TItem& Item(int i) const { return fItems.at(static_cast<std::size_t>(i)); }
  int AddBufferItem(int ARecordNumber, int ADataSet, const void* Buffer, int BufferLength);
  void Clear();
  // None: nothing happens.
  void Assign(const TIEIPTCInfoList* Source);
  // Empty for an empty list. The record version (2, 0) and empty items are
  // never written: the header or the fixed prefix supplies the version.
  std::string SaveToStandardBuffer(bool WriteHeader) const;
  // True when at least one item was read; a malformed tail is dropped.
  bool LoadFromStandardBuffer(const void* Buffer, int BufferLength);

  bool UserChanged() const { return fUserChanged; }
  void SetUserChanged(bool Value) { fUserChanged = Value; }

private:
  std::vector<TItem> fItems;
  bool fUserChanged = false;
};

}  // namespace imaging
