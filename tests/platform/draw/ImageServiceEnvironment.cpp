#include <gtest/gtest.h>

#include "html/image/htImage.h"

namespace html {
namespace {

// The program registers the image service at start-up (InitImageUnits), and
// the back-ends decode JPEG and PNG pictures through it: so do these tests.
class TImageServiceEnvironment : public ::testing::Environment {
public:
  void SetUp() override { InitImageUnits(); }
};

[[maybe_unused]] const auto* const kImageService = ::testing::AddGlobalTestEnvironment(new TImageServiceEnvironment);

}  // namespace
}  // namespace html
