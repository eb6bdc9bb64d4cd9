// Attachments named for another format than their bytes hold, or with an
// extension no converter has: the document pane tries the converter the
// bytes name, once.
#include <gtest/gtest.h>

#include <QLabel>

#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "Common/xWorkBudget.h"
#include "PreviewWait.h"
#include "gui/frMailAttachmentHCL.h"
#include "html/canvas/htDocumentConverter.h"
#include "html/image/htImage.h"
#include "html/layout/htDocument.h"
#include "import/base/htFormatQualifier.h"
#include "import/htImporterUnits.h"
#include "platform/ui/uiHtPanel.h"
#include "support/FakeMail.h"
#include "support/ToolRun.h"

using namespace qvx;
using namespace qvx::gui;
using namespace qvx::testing;

namespace {

RawByteString Fixture(const char* Name)
{
  TMemoryStream file;
  file.LoadFromFile(Utf8ToString(FixturePath(Name)));
  return file.Data();
}

// The HTML of the bytes under that name, as the pane converts them; the
// converter that made it in Used.
String Convert(const String& Name, const RawByteString& Bytes,
               std::shared_ptr<html::IHtDocumentConverter>* Used = nullptr)
{
  TMemoryStream stream(Bytes);
  auto converter = TMailAttachmentHCLFrame::FindConverter(Name, stream);
  if (!converter) throw Exception(u"no converter");
  stream.SetPosition(0);
  String html = ConvertByNameOrContent(converter, stream);
  if (Used) *Used = converter;
  return html;
}

class MisnamedAttachment : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    html::InitImageUnits();
    html::InitImporterUnits();
  }
  void SetUp() override
  {
    // Another suite of this program may have left its own qualifier.
    html::THtDocumentConverter::RegisterFormatQualifier(std::make_shared<html::THtFormatQualifier>());
  }
};

TEST_F(MisnamedAttachment, TheConverterTheBytesNameReadsThem)
{
  const struct {
    const char16_t* Name;
    const char* Fixture;
    const char16_t* Text;
    const char16_t* Format;  // of the converter that read it
  } cases[] = {
      {u"report.doc", "office/report.docx", u"The mill ground more grain this quarter.", u"DOCX"},
      {u"report.docx", "office/report.doc", u"Quarterly report", u"DOC"},
      {u"budget.xls", "office/budget.xlsx", u"Mill budget 2023", u"XLSX"},
      // Siblings of the formats, and a name without a row, sniffed.
      {u"report.docm", "office/report.docx", u"The mill ground more grain this quarter.", u"DOCM"},
      {u"report.dot", "office/report.doc", u"Quarterly report", u"DOT"},
      {u"budget.xltx", "office/budget.xlsx", u"Mill budget 2023", u"XLTX"},
      {u"ledger.xlt", "office/ledger.xls", u"Mill ledger 2023", u"XLT"},
      {u"launch.ppsx", "office/launch.pptx", u"Open the doors", u"PPSX"},
      {u"pitch.pps", "office/pitch.ppt", u"Fresh flour", u"PPS"},
      {u"sheet.ods", "office/sheet.ods", u"Barley", u"ODS"},
      {u"report.unknown", "office/report.docx", u"The mill ground more grain this quarter.", u"DOCX"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.Name));
    std::shared_ptr<html::IHtDocumentConverter> used;
    EXPECT_NE(Convert(c.Name, Fixture(c.Fixture), &used).find(c.Text), String::npos);
    EXPECT_EQ(used, html::THtDocumentConverter::GetConverter(c.Format));
  }
}

TEST_F(MisnamedAttachment, AnUnreadableFileStillRaisesAndShowsTheErrorPage)
{
  // Neither a compound file nor anything the bytes name.
  const RawByteString junk(4096, 'x');
  EXPECT_THROW(Convert(u"report.doc", junk), Exception);
  // A Word package cut in half: without its directory its bytes name nothing.
  RawByteString cut = Fixture("office/report.docx");
  cut.resize(cut.size() / 2);
  EXPECT_THROW(Convert(u"report.doc", cut), Exception);

  for (const RawByteString& bytes : {junk, cut}) {
    auto attach = std::make_shared<FakeAttach>(u"report.doc");
    attach->SetData(bytes);
    TMailAttachmentHCLFrame pane;
    pane.Open(attach, TMailAttachmentHCLFrame::FindConverter(attach->FileName(), *attach->Content()));
    ASSERT_TRUE(WaitForPreview(pane));
    EXPECT_FALSE(pane.lbError->isHidden());
    EXPECT_EQ(pane.lbError->text(), QStringLiteral("Can not preview attachment"));
  }
}

TEST_F(MisnamedAttachment, ThePaneShowsItOnTheBackgroundOfTheConverterThatReadIt)
{
  const struct {
    const char16_t* Name;
    const char* Fixture;
    const char16_t* Text;
    const char16_t* Style;
  } cases[] = {
      {u"report.doc", "office/report.docx", u"The mill ground more grain this quarter.",
       u"background: white; margin: 16px"},
      {u"report.doc", "pdf/import/report.pdf", u"Quarterly report of the valley mill", u"background: #909095"},
      {u"launch.ppsx", "office/launch.pptx", u"Open the doors", u"background: #909095"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Fixture);
    auto attach = std::make_shared<FakeAttach>(c.Name);
    attach->SetData(Fixture(c.Fixture));
    TMailAttachmentHCLFrame pane;
    pane.Open(attach, TMailAttachmentHCLFrame::FindConverter(attach->FileName(), *attach->Content()));
    ASSERT_TRUE(WaitForPreview(pane));
    EXPECT_TRUE(pane.lbError->isHidden());
    EXPECT_NE(pane.FView->Doc().GetInnerText().find(c.Text), String::npos);
    EXPECT_NE(pane.FView->Doc().GetOuterHTML().find(c.Style), String::npos);
  }
}

// Counts its calls and raises what it is told to.
class TCountingConverter final : public html::IHtDocumentConverter {
public:
  TCountingConverter(String Class, std::function<void()> Raise) : FClass(std::move(Class)), FRaise(std::move(Raise)) {}
  String FiletoHTML(const String&) override { return {}; }
  String StreamtoHTML(TStream&) override
  {
    ++Calls;
    FRaise();
    return u"<p>read</p>";
  }
  String StreamtoText(TStream&, const html::THtTextCallback&) override { return {}; }
  String DocumentClass() const override { return FClass; }
  int Calls = 0;

private:
  String FClass;
  std::function<void()> FRaise;
};

// Names one format for every stream.
class TOneFormatQualifier final : public html::IHtDocumentFormatQualifier {
public:
  explicit TOneFormatQualifier(String Format) : FFormat(std::move(Format)) {}
  String StreamFormat(TStream&) override
  {
    ++Asked;
    return FFormat;
  }
  int Asked = 0;

private:
  String FFormat;
};

TEST_F(MisnamedAttachment, TheOtherConverterIsTriedOnceAndOnlyAfterAReadError)
{
  const auto unreadable = [] { throw Exception(u"Unreadable document"); };
  const auto tooLarge = [] { throw EWorkBudgetExceeded(u"too large"); };
  const auto cancelled = [] { throw EWorkCancelled(u"cancelled"); };
  const struct {
    const char* Name;
    std::function<void()> First;  // what the converter of the name raises
    std::function<void()> Other;  // what the converter the bytes name raises
    const char16_t* Sniffed;
    int OtherCalls;
    bool Raises;
  } cases[] = {
      {"the other reads it", unreadable, [] {}, u"TSTB", 1, false},
      {"the other cannot read it either", unreadable, unreadable, u"TSTB", 1, true},
      {"the bytes name the same converter", unreadable, [] {}, u"TSTA", 0, true},
      {"the bytes name none", unreadable, [] {}, u"", 0, true},
      {"too large", tooLarge, [] {}, u"TSTB", 0, true},
      {"cancelled", cancelled, [] {}, u"TSTB", 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto first = std::make_shared<TCountingConverter>(u"TTestFirst", c.First);
    auto other = std::make_shared<TCountingConverter>(u"TTestOther", c.Other);
    auto qualifier = std::make_shared<TOneFormatQualifier>(c.Sniffed);
    html::THtDocumentConverter::RegisterConverter(u"TSTA", u"*.tsta", u"First", first);
    html::THtDocumentConverter::RegisterConverter(u"TSTB", u"*.tstb", u"Other", other);
    html::THtDocumentConverter::RegisterFormatQualifier(qualifier);
    std::shared_ptr<html::IHtDocumentConverter> converter = first;
    TMemoryStream stream(RawByteString(600, 'x'));
    bool raised = false;
    try {
      EXPECT_EQ(ConvertByNameOrContent(converter, stream), u"<p>read</p>");
    } catch (const std::exception&) {
      raised = true;
    }
    EXPECT_EQ(raised, c.Raises);
    EXPECT_EQ(first->Calls, 1);
    EXPECT_EQ(other->Calls, c.OtherCalls);
    EXPECT_LE(qualifier->Asked, 1);
    EXPECT_EQ(converter, c.OtherCalls == 1 ? std::shared_ptr<html::IHtDocumentConverter>(other)
                                           : std::shared_ptr<html::IHtDocumentConverter>(first));
    html::THtDocumentConverter::UnRegisterConverter(u"TTestFirst");
    html::THtDocumentConverter::UnRegisterConverter(u"TTestOther");
  }
  html::THtDocumentConverter::RegisterFormatQualifier(std::make_shared<html::THtFormatQualifier>());
}

}  // namespace
