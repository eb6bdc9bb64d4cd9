// The output option groups of the CSV job (its own and the paper, PDF and page
// title groups): their defaults, their persistence by name under the job's key,
// and the command-line forms that touch other values.
#include <gtest/gtest.h>

#include "Common/xUnicode.h"
#include "Common/xXMLIni.h"
#include "Converter/CSV/CSVProp.h"

using namespace qvx;

namespace {

// A published value reached through nested option groups ("XLS.Colors.Header.Bold").
struct TPropRef {
  // The group that owns the property, needed together with Info to read or write it.
  TPersistent* Obj;
  // Null when a part of the path names no published property.
  const TPropInfo* Info;
};

// Walks the path one dot at a time. For "XLS.Colors.Header.Bold" it steps into XLS, Colors and
// Header and returns the Header object with the info for Bold. Each part before the last has to be
// a group, since std::get throws for a value of another type.
TPropRef FindPath(TPersistent& Root, StringView Path)
{
  TPersistent* obj = &Root;
  for (;;) {
    const std::size_t dot = Path.find(u'.');
    // With no dot left, the count is npos and substr takes the whole remaining name.
    const TPropInfo* info = FindPropInfo(*obj, Path.substr(0, dot));
    if (!info) return {obj, nullptr};
    if (dot == StringView::npos) return {obj, info};
    obj = std::get<TPersistent*>(info->Get(*obj));
    Path.remove_prefix(dot + 1);
  }
}

String PathText(TPersistent& Root, StringView Path)
{
  // A wrong path is reported as a test failure and yields an empty string, so the loop over the
  // table goes on with the next row.
  const TPropRef ref = FindPath(Root, Path);
  EXPECT_NE(ref.Info, nullptr) << "no property " << StringToUtf8(Path);
  return ref.Info ? GetPropText(*ref.Obj, *ref.Info) : String();
}

// One row of the table: a path and the texts of its value before and after the change.
struct TOptionCase {
  StringView Path;
  StringView Default;
  StringView Changed;  // written before saving, read back after loading
};

// The rows are applied from top to bottom to one object, so a row may only expect a default that
// no earlier row has changed. Setting XMLExport.TemplateFile directly, for example, leaves the
// mode at xetDatapacket for the row after it.
const TOptionCase kOptions[] = {
    {u"XMLExport.TemplateFile", u"", u"/tmp/t.xml"},
    {u"XMLExport.Mode", u"xetDatapacket", u"xetAccess"},
    {u"XMLExport.Data.Format", u"", u"xfpNoSpace,xfpAllowEmptyAttr"},
    {u"XMLExport.Encoding", u"", u"UTF-8"},
    // Before the size: a new size clears ppoAutosize.
    {u"Paper.Options", u"ppoFitToPage,ppoAutosize", u"ppoFitToWidth"},
    {u"Paper.Size", u"papA4", u"papLetter"},
    {u"Paper.Orientation", u"poPortrait", u"poLandscape"},
    {u"Paper.Units", u"puInches", u"puMM"},
    {u"PDF.PDFA", u"False", u"True"},
    {u"PDF.FontEmbedding", u"feNone", u"feSubset"},
    {u"PDF.SplitSize", u"0", u"1048576"},
    {u"PDF.Info.Author", u"Vantrel", u"Ann"},
    {u"Title.BatesNumbering", u"False", u"True"},
    {u"Title.Numeration.Start", u"1", u"7"},
    {u"Title.Header.TextOptions", u"ctoWordWrap", u""},
    {u"SQL.CreateTable", u"False", u"True"},
    {u"SQL.ScriptType", u"sqlAnsi", u"sqlPg"},
    {u"SQL.IBDialect", u"3", u"1"},
    {u"Access.FileName", u"", u"/tmp/a.mdb"},
    {u"Access.TableName", u"", u"Orders"},
    {u"Access.Login", u"", u"admin"},
    {u"XLS.CombineBySheets", u"False", u"True"},
    {u"XLS.SheetCaption", u"", u"Sheet %d"},
    {u"XLS.MaxRows", u"65536", u"500"},
    {u"XLS.ShowHeader", u"True", u"False"},
    {u"XLS.TemplateFileName", u"", u"/tmp/t.xls"},
    {u"XLS.Options", u"", u"xfoAutoFit"},
    {u"XLS.FreezePanes", u"", u"B2"},
    {u"XLS.Colors.ColorsFile", u"", u"/tmp/c.txt"},
    {u"XLS.Colors.Header.FgColor", u"12615680", u"255"},
    {u"XLS.Colors.Header.BgColor", u"16772829", u"536870911"},
    {u"XLS.Colors.Header.Bold", u"False", u"True"},
};

}  // namespace

// The changed values go through the ini into a second, fresh object, so a value that matches must
// have been both saved and loaded. The default is checked just before each change.
TEST(CSVOutputOptions, DefaultsAndSaveLoadByName)
{
  TCSVProperties saved;
  for (const TOptionCase& c : kOptions) {
    EXPECT_EQ(PathText(saved, c.Path), c.Default) << StringToUtf8(c.Path);
    const TPropRef ref = FindPath(saved, c.Path);
    if (ref.Info) SetPropText(*ref.Obj, *ref.Info, c.Changed);
  }
  TXMLIni ini;
  ASSERT_TRUE(ini.OpenKey(u"options", true));
  saved.SaveToIni(ini);

  // The key is opened again without creating it, which also proves that the first call made it.
  ASSERT_TRUE(ini.OpenKey(u"options", false));
  TCSVProperties loaded;
  loaded.LoadFromIni(ini);
  for (const TOptionCase& c : kOptions) EXPECT_EQ(PathText(loaded, c.Path), c.Changed) << StringToUtf8(c.Path);
}

TEST(CSVOutputOptions, PasswordsAreNotWritten)
{
  // Both passwords are set before saving and come back empty, although the other options of the
  // same groups do survive a save and load.
  TCSVProperties saved;
  saved.Access().Password = u"secret1";
  saved.XLS().Password = u"secret2";
  TXMLIni ini;
  ASSERT_TRUE(ini.OpenKey(u"options", true));
  saved.SaveToIni(ini);
  TCSVProperties loaded;
  loaded.LoadFromIni(ini);
  EXPECT_EQ(loaded.Access().Password, u"");
  EXPECT_EQ(loaded.XLS().Password, u"");
}

TEST(CSVOutputOptions, CommandFormsAndConvertTypes)
{
  TCSVProperties props;
  // The command form does more than the plain property: a template that is not empty also switches
  // the mode to xetTemplate.
  props.XMLExport().SetCmdTemplateFile(u"");
  EXPECT_EQ(props.XMLExport().Mode, xetDatapacket) << "an empty template keeps the mode";
  props.XMLExport().SetCmdTemplateFile(u"/tmp/t.xml");
  EXPECT_EQ(props.XMLExport().Mode, xetTemplate);

  // Combining by sheets makes sense only for one common file, so this form also turns on the job's
  // CombineFiles.
  props.XLS().SetCmdCombineBySheets(true);
  EXPECT_TRUE(props.CombineFiles());
  props.XLS().SetCmdAutoFit(true);
  EXPECT_EQ(props.XLS().Options, TXLSFileOptions(xfoAutoFit));
  props.XLS().SetCmdAutoFit(false);
  EXPECT_EQ(props.XLS().Options, 0u);

  // The convert type carries the workbook format and its row limit along: 1048576 rows for XLSX,
  // and back to 65536 for XLS.
  props.SetConvertType(cstXLSX);
  EXPECT_EQ(props.XLS().Format, xffXLSX);
  EXPECT_EQ(props.XLS().MaxRows, 1048576);
  props.SetConvertType(cstXLS);
  EXPECT_EQ(props.XLS().MaxRows, 65536);

  // The folder and only the last extension are removed, so a dot inside the name survives.
  EXPECT_EQ(TAccessFileProperties::GetTableName(u"/data/x/Orders.2026.mdb"), u"Orders.2026");
  EXPECT_EQ(props.Access().AvailableOptions, TAccessFileOptions(aotSelectTable));
}

TEST(CSVOutputOptions, WizardPagesFollowTheConvertType)
{
  // A fresh job hides the SQL and Access pages; choosing the matching convert type brings them up.
  TCSVProperties props;
  EXPECT_FALSE(props.ShowWizardPage(u"SQL"));
  EXPECT_FALSE(props.ShowWizardPage(u"Access"));
  props.SetConvertType(cstSQL);
  EXPECT_TRUE(props.ShowWizardPage(u"SQL"));
  props.SetConvertType(cstAccess);
  EXPECT_TRUE(props.ShowWizardPage(u"AccessOptions"));
}

TEST(CSVOutputOptions, ColorsFileLines)
{
  TXLSColors colors;
  colors.Header.BgColor = kXLSNoColor;
  colors.Header.Bold = true;
  // The existing line checks that the colour lines are appended and the list is not cleared.
  std::vector<String> lines{u"first"};
  colors.GenerateColorsFile(lines);
  // FgColor was left at its default of 12615680, which is C08000 in hexadecimal with blue in the
  // high byte. The file puts red first, so it reads #0080C0.
  const std::vector<String> expected{u"first", u"Header.FgColor=#0080C0", u"Header.BgColor=none", u"Header.Bold=True"};
  EXPECT_EQ(lines, expected);
}

TEST(CSVOutputOptions, WizardFlagsByConvertTypeAndFiles)
{
  // Each row sets up a job and lists the flags it must turn on. Several files replace the file
  // page by the folder page, and they hide the column and data pages unless a common layout or one
  // combined sheet gives them a single set of columns. The two XLSX rows differ only in
  // CommonLayout and show this.
  struct Case {
    TCSVConvertType Type;
    int Files;
    bool CombineFiles, CombineBySheets, CommonLayout, XMLTemplate;
    StringView Shown;  // the flags that are on, in table order, joined by ","
  } const cases[] = {
      {cstDOC, 1, false, false, false, false, u"WizardShowColumns,WizardShowData,WizardShowFile,WizardShowPaperFrame"},
      {cstPDF, 2, false, false, false, false, u"WizardShowFolder,WizardShowPaperFrame"},
      {cstHTML, 2, false, false, true, false, u"WizardShowColumns,WizardShowData,WizardShowFolder"},
      {cstAccess, 1, false, false, false, false, u"WizardShowColumns,WizardShowData"},
      {cstAccess, 3, false, false, false, false, u""},
      {cstXLS, 2, true, false, false, false,
       u"WizardShowColumns,WizardShowData,wizardShowExcelCombine,WizardShowExcelOptions,WizardShowFolder"},
      {cstXLSX, 2, true, true, false, false, u"wizardShowExcelCombine,WizardShowExcelOptions,WizardShowFolder"},
      {cstXLSX, 2, true, true, true, false,
       u"WizardShowColumns,WizardShowData,wizardShowExcelCombine,WizardShowExcelOptions,WizardShowFolder"},
      {cstXML, 1, false, false, false, false, u"WizardShowColumns,WizardShowData,WizardShowFile"},
      {cstXML, 1, false, false, false, true,
       u"WizardShowColumns,WizardShowData,WizardShowFile,WizardShowXMLOptions"},
  };
  for (const Case& c : cases) {
    TCSVProperties props;
    props.SetConvertType(c.Type);
    // The test does not create these files; the rows vary only in how many there are.
    for (int i = 0; i < c.Files; ++i) props.List().Add(u"/tmp/f" + IntToStr(i) + u".csv");
    props.SetCombineFiles(c.CombineFiles);
    props.XLS().CombineBySheets = c.CombineBySheets;
    props.CommonLayout = c.CommonLayout;
    if (c.XMLTemplate) props.XMLExport().SetCmdTemplateFile(u"/tmp/t.xml");
    String shown;
    for (const TPropInfo& info : props.PropTable().Props()) {
      // Both spellings are needed, since wizardShowExcelCombine is published with a small first
      // letter.
      if (!info.Name.starts_with(u"WizardShow") && !info.Name.starts_with(u"wizardShow")) continue;
      // The flags follow from the other options, so they must not be writable.
      EXPECT_TRUE(info.ReadOnly()) << StringToUtf8(info.Name);
      if (GetPropText(props, info) != u"True") continue;
      if (!shown.empty()) shown += u",";
      shown += info.Name;
    }
    // The pointer difference is the row's index in the table.
    EXPECT_EQ(shown, c.Shown) << "case " << (&c - cases);
  }
}

TEST(CSVOutputOptions, StartUpMakesTheCSVJobTheJobClass)
{
  // The job class is global to the process, so the one found here is put back at the end for the
  // tests that run later.
  const TPropertiesClass* before = GlobalPropertiesClass();
  RegisterCSVProperties();
  const TPropertiesClass* cls = GlobalPropertiesClass();
  ASSERT_NE(cls, nullptr);
  EXPECT_EQ(cls->ClassName(), u"TCSVProperties");
  // The object made by Create lives until the end of this statement, long enough for the cast to
  // look at its type.
  EXPECT_NE(dynamic_cast<TCSVProperties*>(cls->Create().get()), nullptr);
  if (before) SetGlobalPropertiesClass(*before);
}
