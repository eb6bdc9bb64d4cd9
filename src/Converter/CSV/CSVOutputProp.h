#pragma once
// The output options a CSV job owns for its XML, SQL, Access and Excel
// outputs. The preview reads none of them; they are kept and persisted by name
// with the job so that saved settings survive a round trip.
#include <memory>

#include "Common/xTypes.h"
#include "Converter/Core/cmFormatProp.h"

namespace qvx {

enum TXMLExportType { xetDatapacket, xetAccess, xetTemplate };
enum TSQLScriptType { sqlAnsi, sqlDB2, sqlIB, sqlMS, sqlMy, sqlOra, sqlPg };
enum TXLSFileFormat { xffXLS, xffXLSX };
enum TXLSFileOption : unsigned { xfoAutoFit = 1u << 0 };
using TXLSFileOptions = unsigned;
enum TAccessFileOptionType : unsigned { aotSelectTable = 1u << 0 };
using TAccessFileOptions = unsigned;
enum TFormatPropertiesType : unsigned { xfpNoSpace = 1u << 0, xfpAllowEmptyAttr = 1u << 1 };
using TFormatProperties = unsigned;

// The colour value that means "no colour".
constexpr TColor kXLSNoColor = 0x1FFFFFFF;

class TDataXMLProperties final : public TPersistent {
public:
  static const TPropTable& Table();
  const TPropTable& PropTable() const override { return Table(); }
  TFormatProperties Format = 0;
};

class TXMLExportProperties final : public TPersistent {
public:
  static const TPropTable& Table();
  const TPropTable& PropTable() const override { return Table(); }
  // Stores the template and, when one is given, switches to template mode.
  void SetCmdTemplateFile(const String& Value);

  String TemplateFile;
  TXMLExportType Mode = xetDatapacket;
  TDataXMLProperties Data;
  String Encoding;
};

class TSQLFileProperties final : public TCustomFormatProperties {
public:
  using TCustomFormatProperties::TCustomFormatProperties;
  static const TPropTable& Table();
  const TPropTable& PropTable() const override { return Table(); }
  bool ShowWizardPage(StringView Page, TCustomProperties& Properties) override;

  bool CreateTable = false;
  TSQLScriptType ScriptType = sqlAnsi;
  std::int32_t IBDialect = 3;
};

class TAccessFileProperties final : public TCustomFormatProperties {
public:
  using TCustomFormatProperties::TCustomFormatProperties;
  static const TPropTable& Table();
  const TPropTable& PropTable() const override { return Table(); }
  bool ShowWizardPage(StringView Page, TCustomProperties& Properties) override;
  // The file name without its folder and extension.
  static String GetTableName(const String& FileName);

  String FileName, TableName, Login, Password;
  TAccessFileOptions AvailableOptions = aotSelectTable;  // public, not persisted
};

class TXLSColors final : public TPersistent {
public:
  class THeader final : public TPersistent {
  public:
    static const TPropTable& Table();
    const TPropTable& PropTable() const override { return Table(); }
    TColor FgColor = 0xC08000;
    TColor BgColor = 0xFFEEDD;
    bool Bold = false;
  };

  static const TPropTable& Table();
  const TPropTable& PropTable() const override { return Table(); }
  // Appends the header's colours and weight as "Header.Name=value" lines.
  void GenerateColorsFile(std::vector<String>& SL) const;

  THeader Header;
  String ColorsFile;
};

class TXLSFileProperties final : public TCustomFormatProperties {
public:
  using TCustomFormatProperties::TCustomFormatProperties;
  static const TPropTable& Table();
  const TPropTable& PropTable() const override { return Table(); }
  // Also sets the owner job's CombineFiles to Value.
  void SetCmdCombineBySheets(bool Value);
  bool CmdAutoFit() const { return (Options & xfoAutoFit) != 0; }
  void SetCmdAutoFit(bool Value);

  TXLSColors Colors;
  bool CombineBySheets = false;
  String Password, SheetCaption;
  std::int32_t MaxRows = 65536;
  TXLSFileFormat Format = xffXLS;  // public, not persisted
  bool ShowHeader = true;
  String TemplateFileName;
  TXLSFileOptions Options = 0;
  String FreezePanes;
};

}  // namespace qvx
