/*
 * Checks how an XML wizard description turns into the list of pages a user can step through, and
 * how a job turns into a command request. A small job class supplies the properties that page
 * conditions read and the veto on single pages. Most list tests take the same path: parse the XML,
 * fill a list with the job and a translation function, then compare row texts and the moves
 * between rows. The parsed tree has to stay alive while a test works with nodes found in it.
 */
#include <gtest/gtest.h>

#include "Common/xUnicode.h"
#include "Common/xXML.h"
#include "Common/xXMLParser.h"
#include "Converter/Core/Wizard/cmWizardPages.h"
#include "Converter/Core/cmProp.h"

namespace qvx {
namespace {

class TWizardTestJob final : public TCustomProperties {
public:
  static const TPropTable& Table()
  {
    using C = TWizardTestJob;
    // A local static is initialised once, on the first call, so later calls hand out a reference
    // to the same table.
    static const TPropTableOf<C> table = [] {
      TPropTableOf<C> t(u"TWizardTestJob", &TCustomProperties::Table());
      t.Field(u"wizardShowFolder", &C::ShowFolder).Field(u"Mode", &C::Mode);
      return t;
    }();
    return table;
  }
  const TPropTable& PropTable() const override { return Table(); }
  bool ShowWizardPage(StringView Page) override { return Page != u"Hidden"; }
  bool ShowFolder = false;
  String Mode = u"pdf";
};

// The parser fills the given root, so the document's own element ends up as a child of "Root".
// That is why the tests ask for FindNode(u"wizard") first. The caller owns the tree, and a node
// reference taken from it ends with it.
std::unique_ptr<TxmlNode> Parse(std::string_view Xml)
{
  auto root = std::make_unique<TxmlNode>(u"Root");
  TxmlParser(*root).LoadFromBytes(Xml);
  return root;
}

String Same(const String& Text) { return Text; }

// The row numbers are used as they come, without a check here, so a test should name only rows it
// expects to exist.
std::vector<String> Texts(const TWizardPageList& List, const std::vector<int>& Rows)
{
  std::vector<String> texts;
  for (int row : Rows) texts.push_back(List.Rows()[row].Text);
  return texts;
}

TEST(WizardCondition, ReadsThePropertyByNameAndComparesWithoutCase)
{
  TWizardTestJob job;
  struct Case {
    String Condition;
    bool ShowFolder;
    bool Expected;
  };
  // "=" and "==" both mean equal, and neither names nor values depend on case. An unknown property
  // makes the condition false for "=" and for "<>" alike, so it is not treated as an empty value
  // that differs from x. An unknown object before the dot does not matter: "NoSuchObject.Mode=pdf"
  // still reads the job's Mode and holds.
  for (const Case& c : std::vector<Case>{{u"wizardShowFolder=True", false, false},
                                         {u"wizardShowFolder=True", true, true},
                                         {u"wizardshowfolder==TRUE", true, true},
                                         {u"Mode<>PDF", false, false},
                                         {u"Mode=PDF", false, true},
                                         {u"Mode<>TIFF", false, true},
                                         {u"NoSuchProperty=x", false, false},
                                         {u"NoSuchProperty<>x", false, false},
                                         {u"NoSuchObject.Mode=pdf", false, true}}) {
    job.ShowFolder = c.ShowFolder;
    EXPECT_EQ(TestWizardCondition(job, u"", c.Condition), c.Expected) << StringToUtf8(c.Condition);
  }
  // An empty condition holds, so in these three calls the job's ShowWizardPage decides by the page
  // name alone.
  EXPECT_TRUE(TestWizardCondition(job, u"", u""));
  EXPECT_TRUE(TestWizardCondition(job, u"Shown", u""));
  EXPECT_FALSE(TestWizardCondition(job, u"Hidden", u""));
}

TEST(WizardPageList, ConditionsOfPagesAndCategoriesDecideWhatIsListed)
{
  const auto xml = Parse(R"(<wizard>
    <page class="A" caption="Destination" if="wizardShowFolder=True"/>
    <category if="Mode&lt;&gt;PDF"><page class="B" caption="Tiff only"/></category>
    <category><page class="C" caption="Always"/><page class="Hidden" caption="Never"/></category>
  </wizard>)");
  TWizardTestJob job;
  TWizardPageList list;
  // With ShowFolder false and Mode "pdf", page A fails its own condition, B goes with its
  // category, and the job refuses "Hidden". C is the one row left.
  list.Fill(*xml->FindNode(u"wizard"), job, Same);
  EXPECT_EQ(Texts(list, {0}), std::vector<String>{u"Always"});
  EXPECT_EQ(list.Count(), 1);
  job.ShowFolder = true;
  job.Mode = u"tiff";
  // Filling again replaces the rows: the result begins with "Destination", not with the "Always"
  // of the first fill. Both conditions now hold, and "Hidden" is still refused.
  list.Fill(*xml->FindNode(u"wizard"), job, Same);
  EXPECT_EQ(Texts(list, {0, 1, 2}), (std::vector<String>{u"Destination", u"Tiff only", u"Always"}));
}

TEST(WizardPageList, GroupsGetAHeadingThatIsNeverCurrent)
{
  const auto xml = Parse(R"(<wizard>
    <page class="A" caption="Destination"/>
    <page class="B" caption="Options\PDF"/>
    <page class="C" caption="Options\TIFF"/>
  </wizard>)");
  TWizardTestJob job;
  TWizardPageList list;
  list.Fill(*xml->FindNode(u"wizard"), job, Same);
  // The backslash in a caption separates the group from the page. Three pages give four rows,
  // because the two "Options" pages share one inserted heading at row 1.
  EXPECT_EQ(Texts(list, {0, 1, 2, 3}), (std::vector<String>{u"Destination", u"Options", u"Options\\PDF", u"Options\\TIFF"}));
  EXPECT_TRUE(list.Rows()[1].Heading);
  // Asking for a heading leads to the first page beneath it, here from 1 to 2. Row 4 is past the
  // last row, 3, and gives -1.
  EXPECT_EQ(list.Selectable(1), 2);
  EXPECT_EQ(list.Selectable(4), -1);
  // A group shows its pages only while one of them is current: with row 0 current just the heading
  // is visible, with row 2 current all four rows are.
  EXPECT_EQ(Texts(list, list.VisibleRows(0)), (std::vector<String>{u"Destination", u"Options"}));
  EXPECT_EQ(list.VisibleRows(2), (std::vector<int>{0, 1, 2, 3}));
  // Stepping skips the heading at row 1 in both directions and gives null at either end of the
  // list.
  EXPECT_EQ(list.NextPage(0), list.Rows()[2].Page);
  EXPECT_EQ(list.PrevPage(2), list.Rows()[0].Page);
  EXPECT_EQ(list.NextPage(3), nullptr);
  EXPECT_EQ(list.PrevPage(0), nullptr);
  EXPECT_EQ(list.IndexOf(list.Rows()[3].Page), 3);
}

TEST(WizardPageList, AnEarlierRowOfTheGroupsNameBecomesItsHeading)
{
  const auto xml = Parse(R"(<wizard><page class="A" caption="Options"/><page class="B" caption="Options\PDF"/></wizard>)");
  TWizardTestJob job;
  TWizardPageList list;
  list.Fill(*xml->FindNode(u"wizard"), job, Same);
  // Page A already carries the group's name, so no heading row is added and two pages stay two
  // rows. Row 0 can then no longer be current itself, and selecting it leads to row 1.
  ASSERT_EQ(list.Count(), 2);
  EXPECT_TRUE(list.Rows()[0].Heading);
  EXPECT_EQ(list.Selectable(0), 1);
}

TEST(WizardCaption, TranslatesTheWholePathElseEachPart)
{
  const TTranslateFunc translate = [](const String& Text) {
    return Text == u"Options" ? u"Optionen" : Text == u"A\\B" ? u"Ganz" : Text;
  };
  // The translation returns the whole path unchanged, so its parts are tried: "Options" becomes
  // "Optionen" and "PDF" stays. "A\B" is known as a whole, and that result wins.
  EXPECT_EQ(TranslatePath(u"Options\\PDF", translate), u"Optionen\\PDF");
  EXPECT_EQ(TranslatePath(u"A\\B", translate), u"Ganz");
}

TEST(WizardSize, TheDescriptionOnlyEnlargesTheDefault)
{
  const auto xml = Parse(R"(<wizard width="560" height="900"/>)");
  TxmlNode& wizard = *xml->FindNode(u"wizard");
  // The larger of the two numbers counts: 560 against a default of 800 gives 800, and 900 against
  // 600 gives 900. An attribute that is absent, like "depth", leaves the default.
  EXPECT_EQ(WizardClientExtent(wizard, u"width", 800), 800);
  EXPECT_EQ(WizardClientExtent(wizard, u"height", 600), 900);
  EXPECT_EQ(WizardClientExtent(wizard, u"depth", 7), 7);
}

TEST(CmdRequest, SourcesAreTheJobsFilesOneArgumentEachAndControlCharactersAreRefused)
{
  TWizardTestJob job;
  job.List().Add(u"/mail/a b \"c\".eml");
  // Spaces and quotes stay in the name as they are. The path is one list element, so it needs no
  // quoting.
  EXPECT_EQ(NewCmdRequest(job)->Source, std::vector<String>{u"/mail/a b \"c\".eml"});
  job.List().Add(u"/mail/sub/two.eml");
  job.List().FindBasePath();
  EXPECT_EQ(NewCmdRequest(job)->Source, (std::vector<String>{u"/mail/a b \"c\".eml", u"/mail/sub/two.eml"}))
      << "never the base folder with a mask";
  job.List().Clear();
  // The line feed inside the name is the control character that makes the request throw.
  job.List().Add(u"/mail/bad\nname.eml");
  EXPECT_THROW(NewCmdRequest(job), ECmdRequest);
}

}  // namespace
}  // namespace qvx
