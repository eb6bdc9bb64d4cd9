/*
 * Decodes one embedded JBIG2 picture with jbig2dec into packed one-bit rows. The segment headers
 * are first walked for the declared page size, so a page over the pixel cap is refused before the
 * decoder sees it. A run object then holds the counting allocator and the decoder's contexts, and
 * its destructor frees them on return and on throw alike. Global segments are fed first and turned
 * into a shared context, the page data follows, and the finished page is copied out with its bits
 * inverted. Failures of the decode come out as one exception.
 */
#include "import/pdf/htPDFJBIG2.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "imaging/ieLimits.h"
#include "storage/CDFContainer.h"

extern "C" {
#include <jbig2.h>
}

namespace html {

namespace {

const char16_t* const kInvalidImage = u"Invalid JBIG2 image";

std::uint32_t BigEndian32(const std::uint8_t* p)
{
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// The page size the first page-information segment declares (0 × 0 when none
// is found before a segment whose length is unknown).
void DeclaredPageSize(const RawByteString& Data, std::uint64_t& Width, std::uint64_t& Height)
{
  const auto* p = reinterpret_cast<const std::uint8_t*>(Data.data());
  const std::size_t size = Data.size();
  std::size_t at = 0;
  while (at + 6 <= size) {
    const std::uint32_t number = BigEndian32(p + at);
    const std::uint8_t flags = p[at + 4];
    std::size_t pos = at + 5;
    // The top three bits hold the number of referred-to segments. The value 7 marks the long form,
    // a 29-bit count followed by retention flags: for 10 references that is 4 + 18 / 8 = 6 bytes.
    std::uint64_t referred = p[pos] >> 5;
    if (referred == 7) {
      if (pos + 4 > size) return;
      referred = BigEndian32(p + pos) & 0x1FFFFFFF;
      pos += 4 + (referred + 8) / 8;
    } else {
      pos += 1;
    }
    // The width of each reference depends on this segment's own number, so a wrong step here would
    // misread every later header.
    const std::uint64_t numberBytes = number <= 256 ? 1 : number <= 65536 ? 2 : 4;
    pos += referred * numberBytes + ((flags & 0x40) ? 4 : 1);
    if (pos + 4 > size) return;
    const std::uint32_t length = BigEndian32(p + pos);
    pos += 4;
    if ((flags & 0x3F) == 48) {
      if (pos + 8 <= size) {
        Width = BigEndian32(p + pos);
        Height = BigEndian32(p + pos + 4);
      }
      return;
    }
    if (length == 0xFFFFFFFFu || pos + length > size) return;
    at = pos + length;
  }
}

// jbig2dec's allocations counted against one limit; each block carries its size.
struct TBoundedAllocator {
  // Must stay the first member: the callbacks get a pointer to Base and cast it back to the whole
  // struct.
  Jbig2Allocator Base;
  std::uint64_t Used = 0;
  std::uint64_t Limit = 0;
};

// A header of the strictest alignment keeps the pointer handed out as well aligned as the one from
// malloc.
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* Allocate(Jbig2Allocator* Allocator, std::size_t Size)
{
  auto& self = *reinterpret_cast<TBoundedAllocator*>(Allocator);
  // Used stays at or below Limit, so the subtraction cannot wrap, and a Size that passes is small
  // enough to add kHeader to.
  if (Size > self.Limit - self.Used) return nullptr;
  auto* block = static_cast<unsigned char*>(std::malloc(Size + kHeader));
  if (!block) return nullptr;
  std::memcpy(block, &Size, sizeof Size);
  self.Used += Size;
  return block + kHeader;
}

void Free(Jbig2Allocator* Allocator, void* Pointer)
{
  if (!Pointer) return;
  auto& self = *reinterpret_cast<TBoundedAllocator*>(Allocator);
  auto* block = static_cast<unsigned char*>(Pointer) - kHeader;
  std::size_t size = 0;
  std::memcpy(&size, block, sizeof size);
  self.Used -= size;
  std::free(block);
}

// Old and new block count against the limit together while the bytes are copied. On failure the
// old block stays valid, as with realloc.
void* Reallocate(Jbig2Allocator* Allocator, void* Pointer, std::size_t Size)
{
  if (!Pointer) return Allocate(Allocator, Size);
  void* fresh = Allocate(Allocator, Size);
  if (!fresh) return nullptr;
  std::size_t old = 0;
  std::memcpy(&old, static_cast<unsigned char*>(Pointer) - kHeader, sizeof old);
  std::memcpy(fresh, Pointer, std::min(old, Size));
  Free(Allocator, Pointer);
  return fresh;
}

// Lesser severities are ignored, so a picture with warnings is still decoded.
void OnError(void* Failed, const char*, Jbig2Severity Severity, std::uint32_t)
{
  if (Severity == JBIG2_SEVERITY_FATAL) *static_cast<bool*>(Failed) = true;
}

// The contexts of one decode, freed in order whatever happens.
struct TJBIG2Run {
  TBoundedAllocator Allocator;
  bool Failed = false;
  Jbig2GlobalCtx* Globals = nullptr;
  Jbig2Ctx* Context = nullptr;
  Jbig2Image* Page = nullptr;

  // The page is released through its context, and the context may use the globals, so the order
  // matters. Allocator outlives all three, since members go after this body.
  ~TJBIG2Run()
  {
    if (Page) jbig2_release_page(Context, Page);
    if (Context) jbig2_ctx_free(Context);
    if (Globals) jbig2_global_ctx_free(Globals);
  }
  Jbig2Ctx* NewContext(Jbig2GlobalCtx* Global)
  {
    return jbig2_ctx_new(&Allocator.Base, JBIG2_OPTIONS_EMBEDDED, Global, OnError, &Failed);
  }
  bool Feed(Jbig2Ctx* Into, const RawByteString& Bytes)
  {
    return jbig2_data_in(Into, reinterpret_cast<const unsigned char*>(Bytes.data()), Bytes.size()) >= 0 && !Failed;
  }
};

}  // namespace

RawByteString TJBIG2Image::Decode(const RawByteString& Data, const RawByteString* Globals, int& Width, int& Height)
{
  std::uint64_t width = 0, height = 0;
  DeclaredPageSize(Data, width, height);
  // An unknown height (striped pages) is bounded by the allocator alone.
  if (height == 0xFFFFFFFFu) height = 1;
  // A width of 0 also means that no page information was found. Both factors are below 2^32, so
  // the product fits 64 bits.
  if (width == 0 || !(height == 0 || width * height <= imaging::kMaxDecodePixels)) throw EHtOfficeException(kInvalidImage);
  TJBIG2Run run;
  run.Allocator.Base = {Allocate, Free, Reallocate};
  run.Allocator.Limit = imaging::kMaxDecodePixels / 8 + kWorkingMemory;
  if (Globals && !Globals->empty()) {
    Jbig2Ctx* globals = run.NewContext(nullptr);
    if (!globals) throw EHtOfficeException(kInvalidImage);
    const bool fed = run.Feed(globals, *Globals);
    // Made before the result of Feed is checked, so that the run owns the context on the failing
    // path too.
    run.Globals = jbig2_make_global_ctx(globals);
    if (!fed || !run.Globals) throw EHtOfficeException(kInvalidImage);
  }
  run.Context = run.NewContext(run.Globals);
  if (!run.Context || !run.Feed(run.Context, Data)) throw EHtOfficeException(kInvalidImage);
  // Embedded data may lack an end-of-page segment; without this call such a page would not be
  // handed out.
  jbig2_complete_page(run.Context);
  run.Page = jbig2_page_out(run.Context);
  // The size is checked again because a striped page's height is known only now.
  if (run.Failed || !run.Page || run.Page->width == 0 || run.Page->width > 2147483647u ||
      static_cast<std::uint64_t>(run.Page->width) * run.Page->height > imaging::kMaxDecodePixels)
    throw EHtOfficeException(kInvalidImage);
  Width = static_cast<int>(run.Page->width);
  Height = static_cast<int>(run.Page->height);
  // A width of 10 gives (10 + 7) / 8 = 2 bytes; the decoder's own stride may be larger, so rows
  // are copied one by one.
  const std::size_t rowBytes = (static_cast<std::size_t>(Width) + 7) / 8;
  RawByteString out(rowBytes * static_cast<std::size_t>(Height), '\0');
  for (int y = 0; y < Height; ++y) {
    const std::uint8_t* row = run.Page->data + static_cast<std::size_t>(y) * run.Page->stride;
    // JBIG2 stores black as 1 and the caller expects 0, so each byte is inverted, padding bits
    // included.
    for (std::size_t i = 0; i < rowBytes; ++i) out[static_cast<std::size_t>(y) * rowBytes + i] = static_cast<char>(~row[i]);
  }
  return out;
}

}  // namespace html
