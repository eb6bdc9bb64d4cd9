#include <gtest/gtest.h>

#include "html/canvas/htCanvasClass.h"
#include "platform/draw/drCanvasClasses.h"
#include "platform/draw/drCanvasDX.h"

namespace html {
namespace {

TEST(ScreenCanvasClass, BecomesTheDefaultUnlessOneIsSet)
{
  const THtCanvasClass* before = DefaultCanvasClass();
  SetDefaultCanvasClass(nullptr);
  RegisterScreenCanvasClass();
  const THtCanvasClass* registered = DefaultCanvasClass();
  ASSERT_NE(registered, nullptr);
  // The raster layer paints under the offscreen platform, so the screen canvas is chosen.
  EXPECT_NE(dynamic_cast<THtCanvasDX*>(registered->CreateCanvas().get()), nullptr);

  const THtCanvasClass other([] { return std::make_unique<THtCanvasDX>(); });
  SetDefaultCanvasClass(&other);
  RegisterScreenCanvasClass();
  EXPECT_EQ(DefaultCanvasClass(), &other);
  SetDefaultCanvasClass(before);
}

// The layers below the drawing layer learn the screen canvas's answer only
// through the installed probe.
TEST(ScreenCanvasClass, ProbeAnswersOnlyOnceInstalled)
{
  SetScreenCanvasProbe(nullptr);
  EXPECT_FALSE(ScreenCanvasSupported());
  InstallScreenCanvasProbe();
  EXPECT_EQ(ScreenCanvasSupported(), THtCanvasDX::IsDirectXSupported());
  EXPECT_TRUE(ScreenCanvasSupported());  // the offscreen platform paints
  SetScreenCanvasProbe(nullptr);
}

}  // namespace
}  // namespace html
