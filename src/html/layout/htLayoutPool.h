#pragma once
// The memory of one document's line-block lists. Layout makes a few small
// blocks for every element (the list, its slabs of runs, its vectors); taken
// from the heap one by one they cost a search of the heap's free lists each.
// The pool carves them from its own chunks in power-of-two size classes and
// keeps a freed block for the next one of its class; larger blocks go to the
// heap. Whoever takes from the pool keeps it alive (a shared pointer); the
// chunks go back to the heap with the last owner.
#include <array>
#include <cstddef>
#include <memory>
#include <memory_resource>
#include <vector>

namespace html {

class THtLayoutPool final : public std::pmr::memory_resource {
public:
  THtLayoutPool() = default;
  ~THtLayoutPool() override;
  THtLayoutPool(const THtLayoutPool&) = delete;
  THtLayoutPool& operator=(const THtLayoutPool&) = delete;

  // Blocks of the size classes handed out and not yet given back.
  std::size_t Outstanding() const { return FOutstanding; }

private:
  // Classes of 16 bytes to 4 KB; a chunk holds 64 KB.
  static constexpr std::size_t kClasses = 9;
  static constexpr std::size_t kChunkBytes = std::size_t{64} << 10;
  struct TFreeBlock {
    TFreeBlock* Next;
  };

  void* do_allocate(std::size_t bytes, std::size_t alignment) override;
  void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override;
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
  // A block of the class cut from the current chunk, or from a new one.
  void* Carve(std::size_t sizeClass);

  std::array<TFreeBlock*, kClasses> FFree{};
  std::vector<std::unique_ptr<std::byte[]>> FChunks;
  std::size_t FChunkUsed = kChunkBytes;  // of the last chunk
  std::size_t FOutstanding = 0;
};

}  // namespace html
