#pragma once
// Pictures of a document kept either decoded (active) or as their bytes
// (inactive), and the cache that keeps at most MaxCount of them decoded.
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "richtext/RVGrHandler.h"

namespace richtext {

class TRVGraphicHolder;

// Active holders, least recently used first.
class TRVGraphicCache {
public:
  TRVGraphicCache();
  ~TRVGraphicCache();
  TRVGraphicCache(const TRVGraphicCache&) = delete;
  TRVGraphicCache& operator=(const TRVGraphicCache&) = delete;

  // Negative: no tracking; 0: tracks nothing; at least 3 by default.
  int MaxCount;
  void AddImage(TRVGraphicHolder* Holder, bool UpdatePosition);
  bool RemoveImage(TRVGraphicHolder* Holder);
  int Count() const { return static_cast<int>(FItems.size()); }
  const std::list<TRVGraphicHolder*>& Items() const { return FItems; }

private:
  std::list<TRVGraphicHolder*> FItems;
};

// The default MaxCount of new caches (never below 3).
constexpr int RVGraphicCacheMaxCount = 100;

class TRVGraphicHolder {
public:
  explicit TRVGraphicHolder(TRVGraphicCache* Cache = nullptr);
  ~TRVGraphicHolder();
  TRVGraphicHolder(const TRVGraphicHolder&) = delete;
  TRVGraphicHolder& operator=(const TRVGraphicHolder&) = delete;

  // Activates the holder (decoding its bytes) and makes it the most recent.
  TRVGraphic* Graphic() { return GetGraphicEx(true); }
  TRVGraphic* GetGraphicEx(bool UpdatePositionInCache);
  TRVGraphic* GetGraphicAsIs() const { return FGraphic; }
  // Takes the graphic over unless shared.
  void SetGraphic(TRVGraphic* Value);
  bool Shared() const { return FShared; }
  void SetShared(bool Value);
  int Width() const;
  int Height() const;
  bool IsEmpty() const;
  bool IsActive() const { return FGraphic != nullptr; }
  // A one-off use (saving): activates without touching the cache; the finish
  // deactivates again when the holder had been inactive.
  TRVGraphic* GetGraphicTemporary(bool& WasActive);
  void FinalizeGetGraphicTemporary(bool WasActive);
  // With IncludeSize a 4-byte little-endian count comes first.
  std::string SaveToString(bool IncludeSize) const;
  void ChangeCache(TRVGraphicCache* NewCache);
  void Assign(TRVGraphicHolder& Source);
  // Frees the decoded graphic, keeping its bytes (done by the cache).
  void Deactivate(bool RemoveFromCache);

private:
  void Activate(bool Register, bool UpdatePosition);
  void EnterCache(bool UpdatePosition);
  void LeaveCache();
  void FreeGraphic();

  TRVGraphicCache* FCache;
  TRVGraphic* FGraphic = nullptr;
  bool FShared = false;
  // While inactive: the bytes, kind and size.
  std::unique_ptr<std::string> FStream;
  TRVGraphicType FType = rvgtOther;
  bool FEnhanced = false;
  int FWidth = 0, FHeight = 0;
};

}  // namespace richtext
