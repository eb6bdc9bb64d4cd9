// The PDF pane on small PDF files made with qpdf: its counter and page box,
// navigation and zoom limits, what it refuses to open (and says so), and what
// it paints.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <fstream>

#include "Common/xUnicode.h"
#include "Converter/Core/ClassMan.h"
#include "gui/frMailAttachmentHCL.h"
#include "gui/frPDFView.h"
#include "platform/ui/uiNicePreview.h"
#include "support/PdfFixtures.h"
#include "support/ToolRun.h"

namespace qvx::gui {
namespace {

class PDFViewTest : public testing::TTempFolderTest {
protected:
  void SetUp() override
  {
    testing::MakePdf(PathOf("five.pdf"), testing::TextPages("Page ", 5));
    Host.resize(1000, 700);
    Pane.resize(Host.size());
    Host.show();
  }
  String Path(const char* Name) const { return Utf8ToString(PathOf(Name)); }
  QString Counter() const { return Pane.lbPageCount->text(); }
  // Types the text into the page box and presses Enter.
  void TypePage(const QString& Text)
  {
    Pane.edPage->clear();
    QTest::keyClicks(Pane.edPage, Text);
    QTest::keyClick(Pane.edPage, Qt::Key_Return);
  }

  // A child pane takes any width (a window keeps its layout's minimum).
  QWidget Host;
  TPDFViewFrame& Pane = *new TPDFViewFrame(&Host);
};

TEST_F(PDFViewTest, AFivePageFileShowsItsCountAndFirstPageInA4Slots)
{
  Pane.FileChanged(Path("five.pdf"));
  EXPECT_EQ(Counter(), QStringLiteral(" / 5"));
  EXPECT_EQ(Pane.View->PageCount(), 5);
  EXPECT_EQ(Pane.CurrentPage(), 1);
  EXPECT_EQ(Pane.edPage->text(), QStringLiteral("1"));
  EXPECT_FALSE(Pane.miPrevPage->isEnabled());
  EXPECT_TRUE(Pane.miNextPage->isEnabled());
  ASSERT_EQ(Pane.View->PixelsPerInch(), 96);
  EXPECT_EQ(Pane.View->PageSize(), QSize(794, 1123));
}

TEST_F(PDFViewTest, ThePageBoxTakesTheFirstNumberWithinThePages)
{
  Pane.FileChanged(Path("five.pdf"));
  const struct {
    const char16_t* Typed;
    bool Accepted;
    int Page;  // shown afterwards, and in the box
  } cases[] = {
      {u"p. 3", true, 3}, {u"0", false, 3}, {u"9", false, 3}, {u"abc", false, 3},
      {u"99999999999999999999", false, 3}, {u"5 or 2", true, 5}, {u"-1", true, 1},
  };
  for (const auto& c : cases) {
    String text = c.Typed;
    bool accept = true;
    Pane.edPageAcceptText(text, accept);
    EXPECT_EQ(accept, c.Accepted) << StringToUtf8(c.Typed);
    EXPECT_EQ(Pane.CurrentPage(), c.Page) << StringToUtf8(c.Typed);
    if (accept) {
      EXPECT_EQ(text, IntToStr(c.Page));
    }
    TypePage(QString::fromStdU16String(c.Typed));
    EXPECT_EQ(Pane.CurrentPage(), c.Page) << "typed " << StringToUtf8(c.Typed);
    EXPECT_EQ(Pane.edPage->text(), QString::number(c.Page)) << "typed " << StringToUtf8(c.Typed);
  }
}

TEST_F(PDFViewTest, NavigationStaysWithinThePages)
{
  Pane.FileChanged(Path("five.pdf"));
  const struct {
    const char* What;
    std::function<void()> Act;
    int Page;
    bool Prev, Next;
  } steps[] = {
      {"next", [&] { Pane.miNextPage->trigger(); }, 2, true, true},
      {"past the end", [&] { Pane.GoToPage(9); }, 5, true, false},
      {"next on the last", [&] { Pane.miNextPage->trigger(); }, 5, true, false},
      {"previous", [&] { Pane.miPrevPage->trigger(); }, 4, true, true},
      {"before the start", [&] { Pane.GoToPage(-3); }, 1, false, true},
      {"previous on the first", [&] { Pane.miPrevPage->trigger(); }, 1, false, true},
  };
  for (const auto& s : steps) {
    s.Act();
    EXPECT_EQ(Pane.CurrentPage(), s.Page) << s.What;
    EXPECT_EQ(Pane.miPrevPage->isEnabled(), s.Prev) << s.What;
    EXPECT_EQ(Pane.miNextPage->isEnabled(), s.Next) << s.What;
    EXPECT_EQ(Pane.edPage->text(), QString::number(s.Page)) << s.What;
  }
}

TEST_F(PDFViewTest, ZoomStopsBelow5AndAbove01)
{
  Pane.FileChanged(Path("five.pdf"));
  const struct {
    QAction* Button;
    double Low, High;  // where the magnification comes to rest
  } cases[] = {{Pane.miZoomIn, 4.85, 5}, {Pane.miZoomOut, 0.1, 0.15}};
  for (const auto& c : cases) {
    for (int i = 0; i < 60; ++i) c.Button->trigger();
    const double rest = Pane.View->Magnification();
    EXPECT_GT(rest, c.Low) << c.Button->text().toStdString();
    EXPECT_LT(rest, c.High) << c.Button->text().toStdString();
    c.Button->trigger();
    EXPECT_EQ(Pane.View->Magnification(), rest);
    EXPECT_EQ(Pane.View->LastZoom(), zmCustom);
  }
  Pane.miWholePage->trigger();
  EXPECT_TRUE(Pane.View->IsWholePage());
  Pane.miFitToWidth->trigger();
  EXPECT_EQ(Pane.View->LastZoom(), zmPageWidth);
  Pane.miActualSize->trigger();
  EXPECT_EQ(Pane.View->Magnification(), 1);
}

TEST_F(PDFViewTest, FilesThatOpenNoPages)
{
  std::ofstream(PathOf("damaged.pdf")) << "%PDF-1.7\nnothing else";
  testing::MakePdf(PathOf("pdf.txt"), testing::TextPages("Page ", 2));
  testing::MakePdf(PathOf("two.pdf"), testing::TextPages("Page ", 2));
  ASSERT_EQ(testing::RunTool("/usr/bin/qpdf --encrypt secret secret 256 -- " + testing::Quoted(PathOf("two.pdf")) + " " +
                             testing::Quoted(PathOf("locked.pdf")) + " 2>&1")
                .ExitCode,
            0);
  const QString cannot = QString::fromStdU16String(kCannotPreview);
  const QString locked = cannot + u'\n' + QString::fromStdU16String(kPasswordProtected);
  // In turn, each after the one before: a file that is not opened leaves what shows.
  const struct {
    const char* File;
    int Width;
    int Pages;
    const char* Counter;
    QString Error;  // the label's text; empty when the pages show
  } cases[] = {
      {"damaged.pdf", 600, 0, "", cannot},
      {"locked.pdf", 600, 0, "", locked},
      {"two.pdf", 600, 2, " / 2", {}},
      {"pdf.txt", 600, 0, "", cannot},
      {"five.pdf", 600, 5, " / 5", {}},
      {"missing.pdf", 600, 5, " / 5", {}},
      {"two.pdf", 29, 5, " / 5", {}},
      {"two.pdf", 30, 2, " / 2", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.File) + " " + std::to_string(c.Width));
    Pane.resize(c.Width, 500);
    EXPECT_NO_THROW(Pane.FileChanged(Path(c.File)));
    EXPECT_EQ(Counter(), QString::fromLatin1(c.Counter));
    EXPECT_EQ(Pane.View->PageCount(), c.Pages);
    EXPECT_EQ(Pane.FileName(), Path(c.File));
    EXPECT_EQ(Pane.lbError->isHidden(), c.Error.isEmpty());
    EXPECT_EQ(Pane.View->isHidden(), !c.Error.isEmpty());
    if (!c.Error.isEmpty()) {
      EXPECT_EQ(Pane.lbError->text(), c.Error);
      EXPECT_FALSE(Pane.miNextPage->isEnabled());
      EXPECT_FALSE(Pane.miPrevPage->isEnabled());
      EXPECT_FALSE(Pane.edPage->isEnabled());
    } else {
      EXPECT_TRUE(Pane.edPage->isEnabled());
      EXPECT_EQ(Pane.miNextPage->isEnabled(), c.Pages > 1);
    }
    Pane.View->grab();  // a closed document is asked for no page
  }
}

TEST_F(PDFViewTest, PagesArePaintedFromTheEnginesPictures)
{
  Pane.FileChanged(Path("five.pdf"));
  Pane.View->ViewActualSize();
  QApplication::processEvents();
  ASSERT_GT(Pane.View->viewport()->width(), 794 + 2 * TNicePreview::kPageGap);
  const QImage shown = Pane.View->viewport()->grab().toImage();
  // The text "Page 1" stands 1 inch in from the left, 100 points below the top.
  const int left = (shown.width() - 794) / 2 + 96, top = TNicePreview::kPageGap + 100 * 96 / 72;
  int ink = 0;
  for (int y = top - 30; y < top + 5; ++y)
    for (int x = left; x < left + 100; ++x) ink += qGray(shown.pixel(x, y)) < 128;
  EXPECT_GT(ink, 50);
  EXPECT_EQ(Pane.View->RenderedPageCount(), 1);
}

TEST_F(PDFViewTest, ADoubleClickOpensTheFileAndTheClassIsRegistered)
{
  Pane.FileChanged(Path("five.pdf"));
  int opened = 0;
  Pane.OnOpenFile = [&opened](TInfoFrame&) { ++opened; };
  const QPoint at(100, 100);
  QMouseEvent click(QEvent::MouseButtonDblClick, at, Pane.View->viewport()->mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Pane.View->viewport(), &click);
  EXPECT_EQ(opened, 1);
  // A file that shows no pages opens from its label.
  std::ofstream(PathOf("damaged.pdf")) << "%PDF-1.7\nnothing else";
  Pane.FileChanged(Path("damaged.pdf"));
  ASSERT_FALSE(Pane.lbError->isHidden());
  QMouseEvent onLabel(QEvent::MouseButtonDblClick, at, Pane.lbError->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
  QApplication::sendEvent(Pane.lbError, &onLabel);
  EXPECT_EQ(opened, 2);

  RegisterPDFViewFrame();
  const auto* reference = dynamic_cast<const TClassOf<TInfoFrame, QWidget*>*>(FindClassByName(u"PDFView"));
  ASSERT_NE(reference, nullptr);
  const std::unique_ptr<TInfoFrame> made = reference->Create(nullptr);
  EXPECT_NE(dynamic_cast<TPDFViewFrame*>(made.get()), nullptr);
}

}  // namespace
}  // namespace qvx::gui
