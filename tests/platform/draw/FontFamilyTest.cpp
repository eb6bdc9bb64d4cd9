// Which family of a font list a document on the back-ends' canvases uses.
#include <gtest/gtest.h>

#include "Common/xUnicode.h"
#include "html/layout/htDocument.h"
#include "html/layout/htElementStyle.h"
#include "platform/draw/drCanvasClasses.h"
#include "platform/draw/drCanvasDX.h"
#include "platform/draw/drCanvasGP.h"

namespace html {
namespace {

TEST(FontFamily, TheBackEndsHaveTheFamiliesTheConfigurationAliases)
{
  // Arial, Times New Roman and Courier New are given by the Liberation faces.
  THtCanvasGP gp;
  THtCanvasDX dx;
  for (THtCanvas* canvas : {static_cast<THtCanvas*>(&gp), static_cast<THtCanvas*>(&dx)}) {
    for (const char16_t* family : {u"Arial", u"times new roman", u"Courier New", u"Liberation Sans"})
      EXPECT_TRUE(canvas->HasFont(family)) << qvx::StringToUtf8(family);
    EXPECT_FALSE(canvas->HasFont(u"Unknown Family"));
  }
}

TEST(FontFamily, TheFirstFamilyOfAListTheSystemGivesIsUsed)
{
  struct Case {
    const char16_t* Html;
    const char16_t* Family;
  };
  const Case cases[] = {
    {u"<p id=t style='font-family: Arial, serif'>x</p>", u"Arial"},
    {u"<p id=t style='font-family: Unknown Family, Courier New, Arial'>x</p>", u"Courier New"},
    // A face list is a list of families, not one family named by the whole list.
    {u"<font id=t face='Arial, Helvetica, sans-serif'>x</font>", u"Arial"},
    {u"<font id=t face=' Unknown Family ,Times New Roman'>x</font>", u"Times New Roman"},
  };
  for (const Case& c : cases) {
    THtDocument document{&GPCanvasClass(), false};
    document.Parse(c.Html, heUTF16, 0);
    document.CalcStyle(document.Styles);
    auto* element = static_cast<TElement*>(document.FindNodebyAttr(u"", u"id", u"t"));
    ASSERT_NE(element, nullptr) << qvx::StringToUtf8(c.Html);
    EXPECT_EQ(static_cast<TElementStyle&>(*element->Style()).FontFamily(), c.Family) << qvx::StringToUtf8(c.Html);
  }
}

}  // namespace
}  // namespace html
