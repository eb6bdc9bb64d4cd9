#include <gtest/gtest.h>

#include <QWidget>

#include "Common/xXMLIni.h"
#include "gui/FormPlacement.h"

namespace qvx::gui {
namespace {

class FormPlacement : public ::testing::Test {
protected:
  FormPlacement() { FForm.setObjectName(QStringLiteral("PlacedForm")); }

  TXMLIni FIni;
  QWidget FForm;
  const QRect FDefault{40, 50, 300, 200};
};

TEST_F(FormPlacement, WithoutASavedPlacementTheDefaultApplies)
{
  for (const bool maximize : {false, true}) {
    LoadFormPlacement(FForm, FDefault, FIni, maximize, u"Desktop");
    EXPECT_EQ(FForm.geometry(), FDefault);
    EXPECT_EQ(FForm.windowState().testFlag(Qt::WindowMaximized), maximize);
  }
}

TEST_F(FormPlacement, BoundsAndMaximizedStateComeBackFromTheSettings)
{
  FForm.setGeometry(120, 130, 400, 250);
  SaveFormPlacement(FForm, FIni, u"Desktop");
  ASSERT_TRUE(FIni.OpenKey(u"Desktop\\PlacedForm", false));
  EXPECT_EQ(FIni.ReadRect(u"Rect", {}), (TRect{120, 130, 400, 250})) << "left, top, width, height";
  EXPECT_FALSE(FIni.ReadBool(u"Maximize", true));

  QWidget other;
  other.setObjectName(QStringLiteral("PlacedForm"));
  LoadFormPlacement(other, FDefault, FIni, true, u"Desktop");
  EXPECT_EQ(other.geometry(), QRect(120, 130, 400, 250));
  EXPECT_FALSE(other.windowState().testFlag(Qt::WindowMaximized)) << "the saved state wins over the default";
}

TEST_F(FormPlacement, ASavedRectOf100PixelsOrLessIsIgnored)
{
  FIni.OpenKey(u"Desktop\\PlacedForm", true);
  FIni.WriteRect(u"Rect", {10, 10, 100, 400});
  FForm.setGeometry(FDefault);
  LoadFormPlacement(FForm, QRect(0, 0, 500, 500), FIni, false, u"Desktop");
  EXPECT_EQ(FForm.geometry(), FDefault);
}

TEST_F(FormPlacement, AMaximizedFormKeepsItsLastNormalBounds)
{
  FForm.setGeometry(120, 130, 400, 250);
  SaveFormPlacement(FForm, FIni, u"Desktop");
  FForm.setWindowState(Qt::WindowMaximized);
  SaveFormPlacement(FForm, FIni, u"Desktop");
  ASSERT_TRUE(FIni.OpenKey(u"Desktop\\PlacedForm", false));
  EXPECT_TRUE(FIni.ReadBool(u"Maximize", false));
  EXPECT_EQ(FIni.ReadRect(u"Rect", {}), (TRect{120, 130, 400, 250}));
}

}  // namespace
}  // namespace qvx::gui
