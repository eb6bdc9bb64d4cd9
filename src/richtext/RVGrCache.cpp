#include "richtext/RVGrCache.h"

#include <algorithm>

namespace richtext {

TRVGraphicCache::TRVGraphicCache() : MaxCount(std::max(RVGraphicCacheMaxCount, 3)) {}

TRVGraphicCache::~TRVGraphicCache()
{
  // Holders outlive no cache: they are told to forget it.
  for (TRVGraphicHolder* holder : std::list<TRVGraphicHolder*>(FItems)) holder->ChangeCache(nullptr);
}

void TRVGraphicCache::AddImage(TRVGraphicHolder* Holder, bool UpdatePosition)
{
  if (MaxCount < 0) return;
  const auto it = std::find(FItems.begin(), FItems.end(), Holder);
  if (it != FItems.end()) {
    if (UpdatePosition) FItems.splice(FItems.end(), FItems, it);
    return;
  }
  if (MaxCount > 0 && Count() >= MaxCount) {
    TRVGraphicHolder* oldest = FItems.front();
    FItems.pop_front();
    oldest->Deactivate(false);
  }
  if (MaxCount > 0) FItems.push_back(Holder);
}

bool TRVGraphicCache::RemoveImage(TRVGraphicHolder* Holder)
{
  const auto it = std::find(FItems.begin(), FItems.end(), Holder);
  if (it == FItems.end()) return false;
  FItems.erase(it);
  return true;
}

TRVGraphicHolder::TRVGraphicHolder(TRVGraphicCache* Cache) : FCache(Cache) {}

TRVGraphicHolder::~TRVGraphicHolder()
{
  if (!FShared) {
    LeaveCache();
    FreeGraphic();
  }
}

void TRVGraphicHolder::FreeGraphic()
{
  if (!FShared) delete FGraphic;
  FGraphic = nullptr;
}

void TRVGraphicHolder::EnterCache(bool UpdatePosition)
{
  if (FCache && !FShared && FGraphic) FCache->AddImage(this, UpdatePosition);
}

void TRVGraphicHolder::LeaveCache()
{
  if (FCache) FCache->RemoveImage(this);
}

void TRVGraphicHolder::Activate(bool Register, bool UpdatePosition)
{
  if (!FGraphic && FStream) {
    auto g = std::make_unique<TRVGraphic>();
    g->Bytes = std::move(*FStream);
    g->Type = FType;
    g->Enhanced = FEnhanced;
    g->Width = FWidth;
    g->Height = FHeight;
    FGraphic = g.release();
    FStream.reset();
  }
  if (Register) EnterCache(UpdatePosition);
}

void TRVGraphicHolder::Deactivate(bool RemoveFromCache)
{
  if (!FGraphic || FShared) return;
  FType = FGraphic->Type;
  FEnhanced = FGraphic->Enhanced;
  FWidth = FGraphic->Width;
  FHeight = FGraphic->Height;
  FStream = std::make_unique<std::string>(std::move(FGraphic->Bytes));
  FreeGraphic();
  if (RemoveFromCache) LeaveCache();
}

TRVGraphic* TRVGraphicHolder::GetGraphicEx(bool UpdatePositionInCache)
{
  Activate(true, UpdatePositionInCache);
  return FGraphic;
}

void TRVGraphicHolder::SetGraphic(TRVGraphic* Value)
{
  FStream.reset();
  if (Value == FGraphic) return;
  const bool had = FGraphic != nullptr;
  FreeGraphic();
  FGraphic = Value;
  if (FShared) return;
  if (had && !Value) LeaveCache();
  if (!had && Value) EnterCache(true);
}

void TRVGraphicHolder::SetShared(bool Value)
{
  if (Value == FShared) return;
  if (Value) {
    Activate(true, false);
    FShared = true;
    LeaveCache();
  } else {
    FShared = false;
    if (FGraphic) EnterCache(false);
  }
}

int TRVGraphicHolder::Width() const { return FGraphic ? FGraphic->Width : FWidth; }
int TRVGraphicHolder::Height() const { return FGraphic ? FGraphic->Height : FHeight; }

bool TRVGraphicHolder::IsEmpty() const { return !((FGraphic || FStream) && (Width() != 0 || Height() != 0)); }

TRVGraphic* TRVGraphicHolder::GetGraphicTemporary(bool& WasActive)
{
  WasActive = FGraphic != nullptr;
  Activate(false, false);
  return FGraphic;
}

void TRVGraphicHolder::FinalizeGetGraphicTemporary(bool WasActive)
{
  if (!WasActive) Deactivate(false);
}

std::string TRVGraphicHolder::SaveToString(bool IncludeSize) const
{
  const std::string& bytes = FGraphic ? FGraphic->Bytes : FStream ? *FStream : std::string();
  std::string out;
  if (IncludeSize)
    for (int i = 0; i < 4; ++i) out += static_cast<char>(static_cast<std::uint32_t>(bytes.size()) >> (8 * i));
  return out + bytes;
}

void TRVGraphicHolder::ChangeCache(TRVGraphicCache* NewCache)
{
  if (NewCache == FCache) return;
  if (FGraphic) LeaveCache();
  FCache = NewCache;
  if (FGraphic) EnterCache(false);
}

void TRVGraphicHolder::Assign(TRVGraphicHolder& Source)
{
  if (&Source == this) return;
  if (!FShared) {
    LeaveCache();
    FreeGraphic();
  }
  FGraphic = nullptr;
  FStream.reset();
  FShared = Source.FShared;
  TRVGraphic* g = Source.Graphic();
  if (g) {
    FGraphic = FShared ? g : new TRVGraphic(*g);
    EnterCache(false);
  } else {
    FWidth = Source.FWidth;
    FHeight = Source.FHeight;
    FType = Source.FType;
  }
}

}  // namespace richtext
