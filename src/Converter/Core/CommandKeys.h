#pragma once
// Command-line keys: a parser that splits a command line into name=value
// pairs against the known key names, and a key table that assigns each pair
// to a published property of an owner object (a job) through its property
// table. The help pages are generated from the same table, so keys and help
// never drift apart.
//
// Syntax: words are separated by white space; a double-quoted text is one
// value and never a key. A word that begins with "-" names a key ("-combine",
// "-combine:off", "-log file", "-logfile": the longest key the word begins
// with). A dash inside a word is part of the word ("/out-logs" is one word),
// and "/" marks no key, since absolute paths begin with it. Words that are no
// key are positional: "%1", "%2", ... (the first word is the program).
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "Common/xException.h"
#include "Common/xTypes.h"
#include "Converter/Core/PropInfo.h"

namespace qvx {

QVX_DECLARE_EXCEPTION(EInvalidParam, Exception);
QVX_DECLARE_EXCEPTION(EInvalidCommandKey, Exception);
QVX_DECLARE_EXCEPTION(EInvalidCommandKeyValue, Exception);

// A value of a key's value table: an ordinal or a text.
using TKeyValue = std::variant<std::int64_t, String>;

struct TPropertyValue {
  TKeyValue Value;
  String LongName;
  String ShortName;
  String Description;
};

// The named values a key takes.
class TPropertyFormat {
public:
  virtual ~TPropertyFormat() = default;
  void Add(TKeyValue Value, String LongName, String ShortName, String Description);
  // The first value equal to Value.
  void Remove(const TKeyValue& Value);
  // Whether a value's long or short name is Name (ASCII case ignored).
  bool CanConvert(StringView Name) const;
  // The value named Name, else Name itself as a text.
  TKeyValue Convert(StringView Name) const;
  // The long (bLong) or short name of Value (texts compare ignoring case); empty when none.
  String GetName(const TKeyValue& Value, bool bLong) const;
  const std::vector<TPropertyValue>& Values() const { return FList; }

  bool FVisible = false;  // the help shows the value list opened

private:
  std::vector<TPropertyValue> FList;
};

class TCommandKeyCategory;

struct TCommandRecord {
  String LongName;   // the property, or a dotted path of object properties ending in one
  String ShortName;  // as typed; a leading "-" makes a switch
  String Description;
  std::unique_ptr<TPropertyFormat> Format;
  String Comment;
  bool Visible = true;  // hidden keys work but stay out of the help
  const void* UserData = nullptr;
  TCommandKeyCategory* Category = nullptr;

  bool IsSwitch() const { return ShortName.starts_with(u'-'); }
  // What is typed: the short name's first word (up to a blank or "<") without its dash.
  String KeyWord() const;
};

class TCommandKeyCategory {
public:
  explicit TCommandKeyCategory(String Name) : FName(std::move(Name)) {}
  std::vector<TCommandRecord*> FList;  // not owned
  String FName;
  TStringList FExamples;
  std::int32_t FIndex = 10000;
};

// One name=value pair of a parsed command line.
struct TCmdPair {
  String Name;
  String Value;
};
using TCmdPairs = std::vector<TCmdPair>;

// One word of a command line; a quoted word is a value, never a key.
struct TCmdWord {
  String Text;
  bool Quoted = false;
};

// Splits a command line into words.
std::vector<TCmdWord> SplitCommandLine(StringView Cmd);
// Words of an argument vector as the shell hands it over: an argument holding
// white space counts as quoted.
std::vector<TCmdWord> ArgumentWords(const TStringList& Args);

class TCmdParser {
public:
  // Key names as typed; a leading "-" marks a switch (takes no value).
  explicit TCmdParser(const TStringList& Keys);
  void Execute(const std::vector<TCmdWord>& Words);

  const TCmdPairs& Params() const { return FParams; }
  // The positional words before the first key (and after a "list" key).
  std::int32_t UnknowParams = -1;

private:
  struct TParserKey {
    String Name;
    bool Switch = false;
  };
  // The key named Word (ASCII case ignored); nullptr when none.
  const TParserKey* FindKey(StringView Word) const;

  std::map<String, TParserKey> FKeys;  // by upper-case name
  TCmdPairs FParams;
};

class TCommandKeys {
public:
  explicit TCommandKeys(TPersistent* Owner);
  virtual ~TCommandKeys();
  TCommandKeys(const TCommandKeys&) = delete;
  TCommandKeys& operator=(const TCommandKeys&) = delete;

  virtual void SetKeyValue(const String& Name, const String& Value);
  virtual void Commit() {}
  virtual void Start() {}
  virtual String CommandLineSample(const String& Text) const;
  virtual void AddParserKeys(TStringList&) {}
  // The object a dotted long name leads to; none when the walk ends early.
  virtual TPersistent* GetPropertyObject(StringView Path);
  virtual bool IsHelpCommandVisible(const TCommandRecord& Cmd) const { return Cmd.Visible; }
  virtual bool IsHelpCanOff(const TCommandRecord& Cmd) const { return Cmd.IsSwitch(); }
  // Parses the line and assigns its pairs; true when any pair came out.
  virtual bool ProcessCommandLine(StringView Cmd);
  // The same for an argument vector (Args[0] is the program).
  virtual bool ProcessArguments(const TStringList& Args);
  virtual void Clear() { FParams.clear(); }

  TCommandRecord& Add(String LongName, String ShortName, String Description, StringView Category,
                      std::unique_ptr<TPropertyFormat> Format = nullptr, const void* UserData = nullptr);
  void DeleteKey(const TCommandRecord& Cmd);
  // By long or short name (a switch also without its dash), ASCII case ignored.
  TCommandRecord* FindCommand(StringView Key) const;
  // Whether a parsed pair is named ShortName or, when given, LongName.
  bool KeyExists(StringView ShortName, StringView LongName = {}) const;
  TCommandKeyCategory& GetCategory(StringView Name);
  void AddExample(StringView Category, const String& Example);
  void SortCategories();

  std::int32_t CommandCount() const { return static_cast<std::int32_t>(FList.size()); }
  TCommandRecord& GetCommands(std::int32_t Index) const { return *FList[Index]; }
  // In sort order after SortCategories, else in order of creation.
  const std::vector<TCommandKeyCategory*>& Categories() const;
  // The text of a parsed pair; nullopt when absent.
  std::optional<String> ParamValue(StringView Name) const;
  // "\\" gives one backslash and "\n" a line feed.
  static String ExpandValue(StringView Value);

  TPersistent* Owner() const { return FOwner; }
  void SetOwner(TPersistent* Value) { FOwner = Value; }
  const TCmdPairs& Params() const { return FParams; }

  std::int32_t UnknowParams = 0;
  std::int32_t ParamNumber = 0;  // the pair being assigned

protected:
  // Parses the words and assigns the pairs between Start and Commit.
  bool ProcessWords(const std::vector<TCmdWord>& Words);
  TCmdPairs FParams;

private:
  TPersistent* FOwner;
  std::vector<std::unique_ptr<TCommandRecord>> FList;
  std::vector<std::unique_ptr<TCommandKeyCategory>> FCategories;  // in order of creation
  mutable std::vector<TCommandKeyCategory*> FOrdered;
  bool FSorted = false;
};

// Sets a property from a key's value: sets take "[a,b]" or "a,b", floats accept
// "," as the decimal mark; EInvalidCommandKeyValue when the value does not fit.
void AssignKeyValue(TPersistent& Target, const TPropInfo& Info, const TCommandRecord& Cmd, const String& Name,
                    const String& Value);

// Help of a key table. This base gives plain text for a console: the usage,
// then per category its keys with descriptions and value lists.
class TCommandKeysHelp {
public:
  explicit TCommandKeysHelp(TCommandKeys& Keys);
  virtual ~TCommandKeysHelp() = default;
  virtual String ValueDescription(const TPropertyValue& Value) const;
  virtual String Text();

protected:
  TCommandKeys& FKeys;
};

// The HTML help page.
class TCommandKeysHTMLHelp : public TCommandKeysHelp {
public:
  using TCommandKeysHelp::TCommandKeysHelp;
  String ValueDescription(const TPropertyValue& Value) const override;
  String Text() override;
  virtual String HeadText() const;
  virtual String StyleText() const;
  virtual String UsageArguments() const;
  virtual String UsageText() const;
  virtual String NotesText() const { return String(); }
  virtual String OptionsHeader() const;
  virtual String KeyToggle(const TCommandRecord& Cmd) const;
  virtual String KeyToggleEnd() const { return String(); }
  virtual String ValueItems(const TCommandRecord& Cmd) const;
  virtual String ValueList(const TCommandRecord& Cmd) const;
  virtual void KeyItem(const TCommandRecord& Cmd, String& Builder) const;
  virtual void KeyItems(String& Builder) const;
};

// The HTML help whose value lists open and close in the page itself.
class TCommandKeysDHTMLHelp : public TCommandKeysHTMLHelp {
public:
  using TCommandKeysHTMLHelp::TCommandKeysHTMLHelp;
  String HeadText() const override;
  String OptionsHeader() const override;
  String KeyToggle(const TCommandRecord& Cmd) const override;
  String KeyToggleEnd() const override { return u"</A><DIV>"; }
  String ValueList(const TCommandRecord& Cmd) const override;
};

// "{" and "}" become "<" and ">", characters above 255 numeric references.
String FormatHelpText(StringView Text);

// The program's file name, for usage lines ("nestwick").
String ProgramFileName();
// The program's title ("Nestwick Viewer").
String ApplicationTitle();

}  // namespace qvx
