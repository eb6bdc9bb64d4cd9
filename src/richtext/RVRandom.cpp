/*
 * Both functions take the lock before they touch the one generator, which is built on the first
 * call to either; a negative bound counts as 0, so the draw then gives 0.
 */
#include "richtext/RVRandom.h"

#include <mutex>
#include <random>

namespace richtext {

namespace {

struct TRandomSource {
  std::mutex Lock;
  std::mt19937 Engine{std::random_device{}()};
};

TRandomSource& Source()
{
  static TRandomSource s;
  return s;
}

}  // namespace

std::int32_t RVRandomUpTo(std::int32_t Max)
{
  TRandomSource& s = Source();
  std::lock_guard<std::mutex> guard(s.Lock);
  return std::uniform_int_distribution<std::int32_t>(0, Max < 0 ? 0 : Max)(s.Engine);
}

void RVSetRandomSeed(std::uint32_t Seed)
{
  TRandomSource& s = Source();
  std::lock_guard<std::mutex> guard(s.Lock);
  s.Engine.seed(Seed);
}

}  // namespace richtext
