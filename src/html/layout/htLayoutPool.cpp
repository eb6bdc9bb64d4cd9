#include "html/layout/htLayoutPool.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define QVX_POISON_BLOCK(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define QVX_UNPOISON_BLOCK(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define QVX_POISON_BLOCK(p, n) static_cast<void>(p), static_cast<void>(n)
#define QVX_UNPOISON_BLOCK(p, n) static_cast<void>(p), static_cast<void>(n)
#endif

namespace html {

THtLayoutPool::~THtLayoutPool() = default;

void* THtLayoutPool::do_allocate(std::size_t bytes, std::size_t alignment)
{
  void* p = FPool.allocate(bytes, alignment);
  QVX_UNPOISON_BLOCK(p, bytes);
  ++FOutstanding;
  return p;
}

void THtLayoutPool::do_deallocate(void* p, std::size_t bytes, std::size_t alignment)
{
  --FOutstanding;
  // A sanitizer build still catches a block used after it went back; blocks
  // too large for the size classes go straight back to the heap, which
  // watches them itself.
  if (bytes <= FPool.options().largest_required_pool_block) QVX_POISON_BLOCK(p, bytes);
  FPool.deallocate(p, bytes, alignment);
}

}  // namespace html
