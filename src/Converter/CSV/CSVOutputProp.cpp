/*
 * Describes the settings of the XML, SQL, Access and Excel outputs as property tables, which tie
 * property names to fields, setters, defaults and flags. Each Table function builds its table
 * once, at the first call, and returns the same object afterwards; some name the table of
 * TCustomFormatProperties as their parent. The remaining methods are setters that change more than
 * one setting or a single option, wizard page tests and small text helpers.
 */
#include "Converter/CSV/CSVOutputProp.h"

#include "Common/xColors.h"
#include "Common/xFileUtil.h"
#include "Converter/Core/cmProp.h"

namespace qvx {

namespace {

// The names carry no numbers of their own, so their order has to stay in step with the
// enumeration's values. The same goes for the other lists below.
const TEnumInfo& XMLExportTypeInfo()
{
  static const TEnumInfo info{{u"xetDatapacket", u"xetAccess", u"xetTemplate"}};
  return info;
}

const TEnumInfo& SQLScriptTypeInfo()
{
  static const TEnumInfo info{{u"sqlAnsi", u"sqlDB2", u"sqlIB", u"sqlMS", u"sqlMy", u"sqlOra", u"sqlPg"}};
  return info;
}

const TEnumInfo& XLSFileOptionInfo()
{
  static const TEnumInfo info{{u"xfoAutoFit"}};
  return info;
}

const TEnumInfo& FormatPropertiesInfo()
{
  static const TEnumInfo info{{u"xfpNoSpace", u"xfpAllowEmptyAttr"}};
  return info;
}

String XLSColorText(TColor Color) { return Color == kXLSNoColor ? String(u"none") : ColorToHTMLColor(Color); }

}  // namespace

const TPropTable& TDataXMLProperties::Table()
{
  using C = TDataXMLProperties;
  static const TPropTableOf<C> table = [] {
    TPropTableOf<C> t(u"TDataXMLProperties", nullptr);
    t.Field(u"Format", &C::Format).AsSet(FormatPropertiesInfo()).Default(0);
    return t;
  }();
  return table;
}

const TPropTable& TXMLExportProperties::Table()
{
  using C = TXMLExportProperties;
  static const TPropTableOf<C> table = [] {
    TPropTableOf<C> t(u"TXMLExportProperties", nullptr);
    t.Field(u"TemplateFile", &C::TemplateFile)
        .Field(u"Mode", &C::Mode).Enum(XMLExportTypeInfo()).Default(xetDatapacket)
        .Add(u"Data", [](const C& c) { return const_cast<TDataXMLProperties*>(&c.Data); })
        .Field(u"Encoding", &C::Encoding)
        .Add(u"CmdTemplateFile", &C::TemplateFile, &C::SetCmdTemplateFile).Flags(pfNotStored);
    return t;
  }();
  return table;
}

void TXMLExportProperties::SetCmdTemplateFile(const String& Value)
{
  // CmdTemplateFile and TemplateFile share one field, but only the former comes through here and
  // also switches the mode. An empty name clears the file and leaves Mode as it is, even if that
  // is xetTemplate.
  TemplateFile = Value;
  if (!Value.empty()) Mode = xetTemplate;
}

const TPropTable& TSQLFileProperties::Table()
{
  using C = TSQLFileProperties;
  static const TPropTableOf<C> table = [] {
    TPropTableOf<C> t(u"TSQLFileProperties", &TCustomFormatProperties::Table());
    t.Field(u"CreateTable", &C::CreateTable).Default(0)
        .Field(u"ScriptType", &C::ScriptType).Enum(SQLScriptTypeInfo()).Default(sqlAnsi)
        .Field(u"IBDialect", &C::IBDialect).Default(3);
    return t;
  }();
  return table;
}

bool TSQLFileProperties::ShowWizardPage(StringView, TCustomProperties& Properties)
{
  return Properties.IsConvertTo(u"SQL");
}

const TPropTable& TAccessFileProperties::Table()
{
  using C = TAccessFileProperties;
  static const TPropTableOf<C> table = [] {
    TPropTableOf<C> t(u"TAccessFileProperties", &TCustomFormatProperties::Table());
    t.Field(u"FileName", &C::FileName)
        .Field(u"TableName", &C::TableName)
        .Field(u"Login", &C::Login)
        .Field(u"Password", &C::Password).Flags(pfSecret);
    return t;
  }();
  return table;
}

bool TAccessFileProperties::ShowWizardPage(StringView, TCustomProperties& Properties)
{
  return Properties.IsConvertTo(u"Access");
}

// Cuts at the last dot only: "my.table.mdb" gives "my.table", a name without a dot stays whole,
// and ".mdb" gives an empty name.
String TAccessFileProperties::GetTableName(const String& FileName)
{
  String name = ExtractFileNameAny(FileName);
  const std::size_t dot = name.rfind(u'.');
  if (dot != String::npos) name.resize(dot);
  return name;
}

const TPropTable& TXLSColors::THeader::Table()
{
  using C = THeader;
  static const TPropTableOf<C> table = [] {
    TPropTableOf<C> t(u"THeader", nullptr);
    t.Field(u"FgColor", &C::FgColor).Default(0xC08000)
        .Field(u"BgColor", &C::BgColor).Default(0xFFEEDD)
        .Field(u"Bold", &C::Bold).Default(0);
    return t;
  }();
  return table;
}

const TPropTable& TXLSColors::Table()
{
  using C = TXLSColors;
  static const TPropTableOf<C> table = [] {
    TPropTableOf<C> t(u"TXLSColors", nullptr);
    // The getter receives a const object but has to hand out a pointer through which the nested
    // settings can be changed, hence the cast. The pointer leads into the object itself and is
    // valid no longer than that object.
    t.Add(u"Header", [](const C& c) { return const_cast<THeader*>(&c.Header); })
        .Field(u"ColorsFile", &C::ColorsFile);
    return t;
  }();
  return table;
}

// Appends to SL without clearing it. The keys are the property paths of the tables above, so
// renaming a property there means renaming it here as well. A header without a background colour
// gives "Header.BgColor=none".
void TXLSColors::GenerateColorsFile(std::vector<String>& SL) const
{
  SL.push_back(u"Header.FgColor=" + XLSColorText(Header.FgColor));
  SL.push_back(u"Header.BgColor=" + XLSColorText(Header.BgColor));
  SL.push_back(String(u"Header.Bold=") + (Header.Bold ? u"True" : u"False"));
}

const TPropTable& TXLSFileProperties::Table()
{
  using C = TXLSFileProperties;
  static const TPropTableOf<C> table = [] {
    TPropTableOf<C> t(u"TXLSFileProperties", &TCustomFormatProperties::Table());
    t.Add(u"Colors", [](const C& c) { return const_cast<TXLSColors*>(&c.Colors); })
        .Field(u"CombineBySheets", &C::CombineBySheets).Default(0)
        .Field(u"Password", &C::Password).Flags(pfSecret)
        .Field(u"SheetCaption", &C::SheetCaption)
        .Field(u"MaxRows", &C::MaxRows).Default(65536)
        .Field(u"ShowHeader", &C::ShowHeader).Default(1)
        .Field(u"TemplateFileName", &C::TemplateFileName)
        .Field(u"Options", &C::Options).AsSet(XLSFileOptionInfo()).Default(0)
        .Field(u"FreezePanes", &C::FreezePanes)
        .Add(u"cmdCombineBySheets", &C::CombineBySheets, &C::SetCmdCombineBySheets).Flags(pfNotStored)
        .Add(u"cmdAutoFit", &C::CmdAutoFit, &C::SetCmdAutoFit).Flags(pfNotStored);
    return t;
  }();
  return table;
}

// Unlike the plain CombineBySheets property, which reaches only the field, this one also passes
// the value to the owner, for false as well as true. Settings without an owner just keep their own
// field.
void TXLSFileProperties::SetCmdCombineBySheets(bool Value)
{
  CombineBySheets = Value;
  if (Owner()) Owner()->SetCombineFiles(Value);
}

// Changes the one flag and keeps the others in Options. The conversion before "~" makes the
// complement in the set's own type.
void TXLSFileProperties::SetCmdAutoFit(bool Value)
{
  Options = Value ? (Options | xfoAutoFit) : (Options & ~TXLSFileOptions(xfoAutoFit));
}

}  // namespace qvx
