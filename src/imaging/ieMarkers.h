#pragma once
// The application and comment markers of a JPEG file (APPn, COM), kept between
// reading and writing so metadata we do not interpret survives a load and
// save. Each marker is its type (the low byte of the marker code) and the
// payload after its length field, at most 65535 bytes.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace imaging {

// The data of an APP1 marker that holds an EXIF block: "Exif" read as a
// zero-terminated text.
bool IsExifBlock(const std::uint8_t* Data, int Length);

class TIEMarkerList {
public:
  int Count() const { return static_cast<int>(fType.size()); }
  std::uint8_t MarkerType(int i) const { return fType.at(static_cast<std::size_t>(i)); }
  // Valid until the marker is replaced or deleted.
  const std::uint8_t* MarkerData(int i) const
  {
    return reinterpret_cast<const std::uint8_t*>(fData.at(static_cast<std::size_t>(i)).data());
  }
  std::uint16_t MarkerLength(int i) const { return static_cast<std::uint16_t>(fData.at(static_cast<std::size_t>(i)).size()); }
  int IndexOf(std::uint8_t Type) const;
  int AddMarker(std::uint8_t Type, const void* Data, std::uint16_t Length);
  void SetMarker(int Index, std::uint8_t Type, const void* Data, std::uint16_t Length);
  void DeleteMarker(int Index);
  void DeleteMarkerInstances(std::uint8_t Type);
  void Clear();
  // Deletes every marker whose type is not listed; the others keep their order.
  void ClearExcept(std::span<const std::uint8_t> Types);
  // None: nothing happens.
  void Assign(const TIEMarkerList* Source);
  // By type, profile chunks by their sequence number; then the EXIF APP1 first.
  void Sort();

private:
  int Compare(int i, int j) const;
  void Exchange(int i, int j);
  void QuickSort(int lo, int hi);

  std::vector<std::string> fData;
  std::vector<std::uint8_t> fType;
};

}  // namespace imaging
