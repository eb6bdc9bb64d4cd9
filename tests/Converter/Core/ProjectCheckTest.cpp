#include <gtest/gtest.h>

#include <mutex>
#include <set>

#include "Common/xFileUtil.h"
#include "Common/xXMLParser.h"
#include "Converter/Core/ClassMan.h"
#include "Converter/Core/ConvMan.h"
#include "Converter/Core/ProjectCheck.h"
#include "Converter/Core/dmProject.h"
#include "support/TempFolder.h"

using namespace qvx;
using namespace qvx::testing;

namespace {

enum TCheckConvertType { mctOne, mctTwo, mctThree };
const TEnumInfo& CheckConvertTypeInfo()
{
  static const TEnumInfo info{{u"mctOne", u"mctTwo", u"mctThree"}};
  return info;
}

class TCheckJob final : public TCustomProperties {
public:
  static const TPropTable& Table()
  {
    static const TPropTableOf<TCheckJob> table = [] {
      TPropTableOf<TCheckJob> t(u"TCheckJob", &TCustomProperties::Table());
      t.Field(u"ConvertType", &TCheckJob::ConvertType).Enum(CheckConvertTypeInfo());
      return t;
    }();
    return table;
  }
  const TPropTable& PropTable() const override { return Table(); }
  std::int32_t ConvertTypeOrigin() const override { return 900; }
  TCheckConvertType ConvertType = mctOne;
};

class TCheckTask final : public TCustomTask {
public:
  using TCustomTask::TCustomTask;
  TConvertResult Convert(const String&, const String&, const TCustomInfoRef&) override { return crOK; }
};

class TCheckFrame {};

class ProjectCheck : public ::testing::Test {
protected:
  void SetUp() override
  {
    static std::once_flag once;
    std::call_once(once, [] {
      ConverterManager().RegisterTask({mctOne, mctTwo}, 900,
                                      ClassReference<TCheckTask, TCustomTask, TCustomProperties&>(u"TCheckTask"));
      RegisterClassByName(u"CheckBrowse", ClassReference<TCheckFrame, TCheckFrame>(u"CheckBrowse"));
    });
    SetGlobalPropertiesClass(ClassReference<TCheckJob, TCustomProperties>(u"TCheckJob"));
    XMLFolder = FFolder.Path();
    SchemeID = u"scheme";
    SetWizardPageLookup([](const String& Name) { return Name == u"KnownPage"; });
    SetShowMessageHandler([this](const String& Text, TMsgDlgType) { Shown.push_back(Text); });
    ResetSchemeCheck();
  }
  void TearDown() override
  {
    SetShowMessageHandler(nullptr);
    SetWizardPageLookup(nullptr);
    SchemeID.clear();
    ResetSchemeCheck();
  }
  std::unique_ptr<TxmlNode> Parse(const std::string& Xml)
  {
    auto root = std::make_unique<TxmlNode>(u"Root");
    TxmlParser(*root).LoadFromBytes(Xml);
    return root;
  }
  // The message the check shows for the scheme, empty when it passes.
  String CheckMessage(const std::string& Xml)
  {
    Shown.clear();
    ResetSchemeCheck();
    CheckProjectXml(*Parse(Xml));
    EXPECT_EQ(SchemeCheckFailed(), !Shown.empty());
    return Shown.empty() ? String() : Shown.back();
  }

  TempFolder FFolder;
  std::vector<String> Shown;
};

}  // namespace

TEST_F(ProjectCheck, ReportsEachBrokenPartOfTheScheme)
{
  WriteTextFile(u"<wizard><page class=\"KnownPage\"/><page class=\"Lost\"/></wizard>", FFolder / u"outer.xml", false);
  WriteTextFile(u"<wizard><category><page class=\"ToolPage\"/></category></wizard>", FFolder / u"tool.xml", false);
  const String scheme = FFolder / u"scheme.xml";
  const struct {
    std::string Xml;
    String Message;
  } cases[] = {
      {"<wizard><category><category><page class=\"KnownPage\"/></category></category></wizard>"
       "<layout><browse name=\"CheckBrowse\"/><info/></layout>",
       u""},
      {"<wizard><category><category><page class=\"Nested\"/></category></category></wizard>",
       u"Page Nested not exists\rXML: " + scheme},
      {"<converters/>", u"No wizard found\rXML: " + scheme},
      {"<converters wizard=\"outer\"/>", u"Page Lost not exists\rXML: " + FFolder / u"outer.xml"},
      {"<converters wizard=\"absent\"/>", u"No wizard found: " + FFolder / u"absent.xml"},
      {"<wizard/><layout><info name=\"NoSuchInfo\"/></layout>", u"No class found: NoSuchInfo"},
      {"<wizard/><layout><tools><tool wizard=\"tool\"/></tools></layout>",
       u"Page ToolPage not exists\rXML: " + FFolder / u"tool.xml"},
      {"<wizard/><layout><tools><tool wizard=\"nowhere\"/></tools></layout>", u"Can not find wizard for tool\rnowhere"},
  };
  for (const auto& c : cases) EXPECT_EQ(CheckMessage(c.Xml), c.Message) << c.Xml;
}

TEST_F(ProjectCheck, ToolPropertiesClassMustBeKnown)
{
  WriteTextFile(u"<wizard><page class=\"KnownPage\"/></wizard>", FFolder / u"tool.xml", false);
  EXPECT_EQ(CheckMessage("<wizard/><layout><tools><tool wizard=\"tool\" properties=\"TNoJob\"/>"
                         "</tools></layout>"),
            u"Tools properties class not found\rTNoJob");
  EXPECT_EQ(CheckMessage("<wizard/><layout><tools><tool wizard=\"tool\" properties=\"CheckBrowse\"/>"
                         "</tools></layout>"),
            u"");
}

TEST_F(ProjectCheck, EveryConvertNeedsATaskUnlessMarkedNoconv)
{
  EXPECT_NO_THROW(
      CheckSchemeTasks(*Parse("<converters><convert value=\"one\"/><convert value=\"two\"/>"
                              "<convert value=\"three\" options=\"NoConv\"/></converters>")));
  try {
    CheckSchemeTasks(*Parse("<converters><convert value=\"one\"/><convert value=\"three\"/></converters>"));
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Can not find convert task for three");
  }
}
