#pragma once
// File filters decide whether a file takes part in a listing or a conversion:
// by extension (TFileFilter), by extension plus name, date and size
// (TAdvancedFileFilter), or by wildcard masks matched as regular expressions
// (TRegExFileFilter). The user's filter settings are TFilterProperties.
#include <cstdint>
#include <functional>
#include <memory>

#include "Common/xDateTime.h"
#include "Common/xException.h"
#include "Common/xHash.h"
#include "Common/xRegEx.h"
#include "Common/xXMLIni.h"
#include "Converter/Core/PropInfo.h"

namespace qvx {

// May change the verdict on FileName.
using TCustomFilterEvent = std::function<void(const String& FileName, bool& bAccept)>;

class TFileFilter {
public:
  explicit TFileFilter(StringView Ext);
  virtual ~TFileFilter() = default;
  TFileFilter(const TFileFilter&) = delete;
  TFileFilter& operator=(const TFileFilter&) = delete;

  // The extension test, then the custom event.
  virtual bool IsValidFile(const String& FileName) const;
  // True when no extension is set, else whether Ext (with its dot) is one of them.
  bool IsValidExt(StringView Ext) const;

  const String& GetExt() const { return FExt; }
  // A ";"-separated list; empty or "*" accepts every file. "eml;msg", ".eml;.msg"
  // and "EML;.Msg" accept the same files.
  void SetExt(StringView Value);
  TCustomFilterEvent OnCustomFilter;

private:
  String FExt;
  TWideStringHash FHash;  // the extensions with their dots, letter case ignored
};

// One condition of an advanced filter; a condition that is not set lets everything pass.
class TAdvancedFilterCondition {
public:
  virtual ~TAdvancedFilterCondition() = default;
  virtual bool Allow(const String& FileName) const = 0;
  virtual bool IsNull() const = 0;
};

// The text handed to the filter (a full path: folder names count too) must
// contain Contains and must not contain NotContains, letters A to Z ignoring case.
class TAdvancedFilterName final : public TAdvancedFilterCondition {
public:
  bool Allow(const String& FileName) const override;
  bool IsNull() const override { return FContains.empty() && FNotContains.empty(); }
  const String& Contains() const { return FContains; }
  void SetContains(StringView Value);
  const String& NotContains() const { return FNotContains; }
  void SetNotContains(StringView Value);

private:
  String FContainsLower, FNotContainsLower, FContains, FNotContains;
};

// The file's size must be below LessThan and above MoreThan (0: no limit); a
// missing file counts as size -1.
class TAdvancedFilterSize final : public TAdvancedFilterCondition {
public:
  bool Allow(const String& FileName) const override;
  bool IsNull() const override { return FLessThan == 0 && FMoreThan == 0; }
  // Display text of the limit ("1.50 MB"), empty for no limit.
  String LessThan() const;
  String MoreThan() const;
  // Typed sizes such as "1.5 MB" or "300K" (StrToFileSize).
  void SetLessThan(StringView Value);
  void SetMoreThan(StringView Value);
  std::int64_t LessThanBytes() const { return FLessThan; }
  std::int64_t MoreThanBytes() const { return FMoreThan; }

private:
  std::int64_t FLessThan = 0;
  std::int64_t FMoreThan = 0;
};

// The file's last-write time (local) must be after NewerThan and before
// OlderThan (0: no limit); a missing file counts as date 0.
class TAdvancedFilterDate final : public TAdvancedFilterCondition {
public:
  bool Allow(const String& FileName) const override;
  bool IsNull() const override { return OlderThan == 0 && NewerThan == 0; }
  TDateTime OlderThan = 0;
  TDateTime NewerThan = 0;
};

struct TAdvancedFilterConditions {
  TAdvancedFilterName FileName;
  TAdvancedFilterDate Date;
  TAdvancedFilterSize Size;
};

class TAdvancedFileFilter final : public TFileFilter {
public:
  explicit TAdvancedFileFilter(StringView Ext) : TFileFilter(Ext) {}
  // The extension test and custom event, then name, date and size, each only
  // while the ones before passed.
  bool IsValidFile(const String& FileName) const override;
  TAdvancedFilterConditions& Advanced() { return FAdvanced; }

private:
  TAdvancedFilterConditions FAdvanced;
};

// An include and an exclude mask ("*.eml;*.msg"; a part without "." means "*."
// plus the part), each matched against whole bare file names, letter case ignored.
class TRegExFileFilter {
public:
  // ERegExError when a mask does not compile.
  TRegExFileFilter(StringView Filter, StringView Exclude);

  // Matches the include mask (or there is none) and not the exclude mask.
  bool IsValidFile(StringView FileName) const;

private:
  std::unique_ptr<TRegEx> FFilter;   // none: everything passes
  std::unique_ptr<TRegEx> FExclude;  // none: nothing is excluded
};

// The regular expression of a wildcard mask; empty for a mask that tests nothing
// ("*", "*.*", empty or blank).
String MaskToRegEx(StringView Mask);

// A size typed by a user ("1.5 MB", "300K", "2g") in bytes, 0 when it is no number.
std::int64_t StrToFileSize(StringView Text);

// The user's filter settings, persisted by name.
class TFilterProperties final : public TPersistent {
public:
  explicit TFilterProperties(String AExtensions = String()) : Extensions(std::move(AExtensions)) {}
  static const TPropTable& Table();
  const TPropTable& PropTable() const override { return Table(); }

  void Assign(const TPersistent& Source) override;
  void AssignTo(TAdvancedFileFilter& Filter) const;
  // Whether any condition besides the extensions is set.
  bool AdvancedUsed() const;
  // "(" + Extensions + ")", or empty for no extensions, "*" and "*.*".
  String Caption() const;
  void LoadFromIni(IXMLIni& Ini);
  void SaveToIni(IXMLIni& Ini) const;

  String Extensions;
  String SizeLessThan;
  String SizeMoreThan;
  TDateTime DateNewerThan = 0;
  TDateTime DateOlderThan = 0;
  String NameContains;
  String NameNotContains;
};

// One entry of the main window's filter list.
struct TFileFilterItem {
  String FFilter;  // the extension list as the scheme gives it, "*" for all files
  std::int32_t FImageIndex = -1;
  std::function<void()> FOnClick;
};

}  // namespace qvx
