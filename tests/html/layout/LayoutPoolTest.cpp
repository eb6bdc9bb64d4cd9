// The document's pool of small blocks: a freed block is taken again by the
// next block of its size class, and blocks beyond the classes come from the
// heap without counting as the pool's.
#include <gtest/gtest.h>

#include "html/layout/htLayoutPool.h"

namespace html {
namespace {

TEST(LayoutPool, AFreedBlockIsTakenAgainByTheNextOfItsClass)
{
  THtLayoutPool Pool;
  void* First = Pool.allocate(40);
  void* Other = Pool.allocate(40);
  EXPECT_NE(First, Other);
  EXPECT_EQ(Pool.Outstanding(), 2u);
  Pool.deallocate(First, 40);
  void* Again = Pool.allocate(64);  // the same class as 40 bytes
  EXPECT_EQ(Again, First);
  void* Large = Pool.allocate(1 << 20);
  EXPECT_EQ(Pool.Outstanding(), 2u);
  Pool.deallocate(Large, 1 << 20);
  Pool.deallocate(Again, 64);
  Pool.deallocate(Other, 40);
  EXPECT_EQ(Pool.Outstanding(), 0u);
}

}  // namespace
}  // namespace html
