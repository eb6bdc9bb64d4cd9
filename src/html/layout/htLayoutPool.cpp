#include "html/layout/htLayoutPool.h"

#include <bit>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define QVX_POISON_BLOCK(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define QVX_UNPOISON_BLOCK(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define QVX_POISON_BLOCK(p, n) static_cast<void>(p), static_cast<void>(n)
#define QVX_UNPOISON_BLOCK(p, n) static_cast<void>(p), static_cast<void>(n)
#endif

namespace html {

namespace {

constexpr std::size_t kSmallest = 16;

// The size class of a block: 0 for up to 16 bytes, 1 up to 32 and so on.
std::size_t SizeClass(std::size_t bytes)
{
  return bytes <= kSmallest ? 0 : static_cast<std::size_t>(std::bit_width((bytes - 1) / kSmallest));
}

std::size_t ClassBytes(std::size_t sizeClass)
{
  return kSmallest << sizeClass;
}

}  // namespace

THtLayoutPool::~THtLayoutPool()
{
  // The chunks go back whole, free blocks and all.
  for (const auto& chunk : FChunks) QVX_UNPOISON_BLOCK(chunk.get(), kChunkBytes);
}

void* THtLayoutPool::Carve(std::size_t sizeClass)
{
  const std::size_t bytes = ClassBytes(sizeClass);
  if (FChunkUsed + bytes > kChunkBytes) {
    // What is left of the last chunk stays unused: less than the block asked.
    FChunks.push_back(std::make_unique_for_overwrite<std::byte[]>(kChunkBytes));
    FChunkUsed = 0;
  }
  void* block = FChunks.back().get() + FChunkUsed;
  FChunkUsed += bytes;
  return block;
}

void* THtLayoutPool::do_allocate(std::size_t bytes, std::size_t alignment)
{
  const std::size_t sizeClass = SizeClass(bytes);
  // Every block lies at a multiple of 16 bytes, as the heap aligns; larger
  // blocks and stricter alignments go to the heap.
  if (sizeClass >= kClasses || alignment > __STDCPP_DEFAULT_NEW_ALIGNMENT__)
    return ::operator new(bytes, std::align_val_t{alignment});
  ++FOutstanding;
  if (TFreeBlock* block = FFree[sizeClass]) {
    QVX_UNPOISON_BLOCK(block, ClassBytes(sizeClass));
    FFree[sizeClass] = block->Next;
    return block;
  }
  return Carve(sizeClass);
}

void THtLayoutPool::do_deallocate(void* p, std::size_t bytes, std::size_t alignment)
{
  const std::size_t sizeClass = SizeClass(bytes);
  if (sizeClass >= kClasses || alignment > __STDCPP_DEFAULT_NEW_ALIGNMENT__) {
    ::operator delete(p, std::align_val_t{alignment});
    return;
  }
  --FOutstanding;
  FFree[sizeClass] = ::new (p) TFreeBlock{FFree[sizeClass]};
  // A sanitizer build still catches a block used after it went back.
  QVX_POISON_BLOCK(p, ClassBytes(sizeClass));
}

}  // namespace html
