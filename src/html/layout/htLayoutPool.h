#pragma once
// The memory of one document's line-block lists. Layout makes a few small
// blocks for every element (the list, its slabs of runs, its vectors); taken
// from the heap one by one they cost a search of the heap's free lists each.
// The pool carves them from chunks by size class and reuses a freed block for
// the next one of its size. Whoever takes from the pool keeps it alive (a
// shared pointer), so an element that outlives its document stays valid; the
// chunks go back to the heap with the last owner.
#include <cstddef>
#include <memory_resource>

namespace html {

class THtLayoutPool final : public std::pmr::memory_resource {
public:
  THtLayoutPool() = default;
  ~THtLayoutPool() override;
  THtLayoutPool(const THtLayoutPool&) = delete;
  THtLayoutPool& operator=(const THtLayoutPool&) = delete;

  // Blocks handed out and not yet given back.
  std::size_t Outstanding() const { return FOutstanding; }

private:
  void* do_allocate(std::size_t bytes, std::size_t alignment) override;
  void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override;
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

  std::pmr::unsynchronized_pool_resource FPool;
  std::size_t FOutstanding = 0;
};

}  // namespace html
