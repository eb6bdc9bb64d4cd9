/*
 * Turns a command line into property assignments on an owner object and renders the help from the
 * same key table. Text or arguments become TCmdWord lists, TCmdParser makes name and value pairs
 * of them, and ProcessWords hands each pair to SetKeyValue, which finds the record, follows its
 * dotted LongName to the target and lets AssignKeyValue convert the value. The key table owns the
 * records, while categories only point to them. TPropertyFormat translates value names on input
 * and lists them in the help, which comes as plain text or as HTML.
 */
#include "Converter/Core/CommandKeys.h"

#include <algorithm>
#include <atomic>

#include "Common/xStrUtils.h"
#include "Common/xSysUtils.h"
#include "Common/xTextUtil.h"
#include "Common/xUnicode.h"

namespace qvx {

namespace {

bool IsWhite(char16_t c)
{
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

bool EndsWithText(StringView text, StringView suffix)
{
  // The size test comes first because the subtraction would wrap for a text shorter than the
  // suffix.
  return text.size() >= suffix.size() && SameTextAscii(text.substr(text.size() - suffix.size()), suffix);
}

bool SameValue(const TKeyValue& a, const TKeyValue& b)
{
  // Values of different kinds are never equal: the number 1 does not match the text "1". Texts
  // compare without ASCII case.
  if (a.index() != b.index()) return false;
  if (const auto* text = std::get_if<String>(&a)) return SameTextAscii(*text, std::get<String>(b));
  return a == b;
}


// The key's name in the help: the short name without leading "-", "/" and "\".
String HelpKeyName(const TCommandRecord& Cmd)
{
  const std::size_t start = Cmd.ShortName.find_first_not_of(u"-/\\");
  return start == String::npos ? String() : Cmd.ShortName.substr(start);
}

}  // namespace

// ---------------------------------------------------------------- value tables

void TPropertyFormat::Add(TKeyValue Value, String LongName, String ShortName, String Description)
{
  FList.push_back({std::move(Value), std::move(LongName), std::move(ShortName), std::move(Description)});
}

void TPropertyFormat::Remove(const TKeyValue& Value)
{
  // Compares exactly, case included, unlike GetName, and removes only the first match.
  const auto it = std::find_if(FList.begin(), FList.end(), [&](const TPropertyValue& v) { return v.Value == Value; });
  if (it != FList.end()) FList.erase(it);
}

bool TPropertyFormat::CanConvert(StringView Name) const
{
  return std::any_of(FList.begin(), FList.end(), [&](const TPropertyValue& v) {
    return SameTextAscii(v.LongName, Name) || SameTextAscii(v.ShortName, Name);
  });
}

TKeyValue TPropertyFormat::Convert(StringView Name) const
{
  for (const TPropertyValue& v : FList)
    if (SameTextAscii(v.LongName, Name) || SameTextAscii(v.ShortName, Name)) return v.Value;
  // An unmatched name comes back as text, which lets AssignKeyValue pass it on to SetPropText
  // instead of failing here.
  return String(Name);
}

String TPropertyFormat::GetName(const TKeyValue& Value, bool bLong) const
{
  for (const TPropertyValue& v : FList)
    if (SameValue(v.Value, Value)) return bLong ? v.LongName : v.ShortName;
  return String();
}

String TCommandRecord::KeyWord() const
{
  // Cuts the placeholder off: "-q 80" gives "-q". Without a space or "<" the end is npos and the
  // whole name stays.
  const std::size_t end = ShortName.find_first_of(u" <");
  return ShortName.substr(0, end);
}

// ---------------------------------------------------------------- parser

std::vector<TCmdWord> SplitCommandLine(StringView Cmd)
{
  std::vector<TCmdWord> words;
  std::size_t i = 0;
  while (i < Cmd.size()) {
    if (IsWhite(Cmd[i])) {
      ++i;
    } else if (Cmd[i] == u'"') {
      const std::size_t close = Cmd.find(u'"', i + 1);
      // A quote that is never closed runs to the end of the text. The end plus one may then lie
      // past the size, which simply ends the loop.
      const std::size_t end = close == StringView::npos ? Cmd.size() : close;
      words.push_back({String(Cmd.substr(i + 1, end - i - 1)), true});
      i = end + 1;
    } else {
      // A quote ends a bare word too, so a"b c" gives two words: a, then b c marked as quoted.
      const std::size_t start = i;
      while (i < Cmd.size() && !IsWhite(Cmd[i]) && Cmd[i] != u'"') ++i;
      words.push_back({String(Cmd.substr(start, i - start)), false});
    }
  }
  return words;
}

std::vector<TCmdWord> ArgumentWords(const TStringList& Args)
{
  std::vector<TCmdWord> words;
  // An argument that is empty or holds white space counts as quoted, so Execute never reads it as
  // a key, even when it starts with "-".
  for (const String& arg : Args)
    words.push_back({arg, arg.empty() || std::any_of(arg.begin(), arg.end(), IsWhite)});
  return words;
}

TCmdParser::TCmdParser(const TStringList& Keys)
{
  // A leading "-" marks a switch, which takes no following word as its value, and is not part of
  // the stored name. "-log" and "log" therefore share one entry, and the first in the list stays.
  for (const String& key : Keys) {
    const bool isSwitch = key.starts_with(u'-');
    const String name = isSwitch ? key.substr(1) : key;
    if (!name.empty()) FKeys.emplace(AsciiUpper(name), TParserKey{name, isSwitch});
  }
}

const TCmdParser::TParserKey* TCmdParser::FindKey(StringView Word) const
{
  const auto it = FKeys.find(AsciiUpper(Word));
  return it == FKeys.end() ? nullptr : &it->second;
}

void TCmdParser::Execute(const std::vector<TCmdWord>& Words)
{
  // The first word is taken as the program: it produces no pair and raises UnknowParams from -1 to
  // 0. With the words prog, a and b the pairs are %1 = a and %2 = b, and UnknowParams ends at 2.
  FParams.clear();
  UnknowParams = -1;
  std::int32_t counter = 0;
  bool afterKey = false;
  // An empty quoted word gives no pair but still uses up its number, so in prog "" b the word b is
  // %2. Words after a key still become pairs but no longer count in UnknowParams.
  const auto positional = [&](const String& text, bool quoted) {
    if (!afterKey) ++UnknowParams;
    if (counter > 0 && (!quoted || !text.empty())) FParams.push_back({u"%" + IntToStr(counter), text});
    ++counter;
  };
  // A word that names a key: "-name". A bare word is a file name even when it
  // spells a key ("folder", "log").
  const auto keyOf = [&](const TCmdWord& word) -> const TParserKey* {
    // A lone "-" is too short to be a key and ends up as a positional word.
    if (word.Quoted || word.Text.size() < 2 || word.Text[0] != u'-') return nullptr;
    return FindKey(StringView(word.Text).substr(1));
  };
  for (std::size_t i = 0; i < Words.size(); ++i) {
    const TCmdWord& word = Words[i];
    if (word.Quoted) {
      positional(word.Text, true);
      continue;
    }
    if (const auto* key = keyOf(word)) {
      afterKey = true;
      const String& name = key->Name;
      if (key->Switch) {
        // The "-" is put back, so that the pair's name equals the ShortName of a switch record.
        FParams.push_back({u"-" + name, String()});
        continue;
      }
      // The next word is the value unless it is a key itself ("-5" is a value).
      String value;
      if (i + 1 < Words.size() && !(Words[i + 1].Text.starts_with(u'-') && keyOf(Words[i + 1])))
        value = Words[++i].Text;
      // A key at the end of the line or directly before another key is recorded with an empty
      // value.
      FParams.push_back({name, value});
      // The value of this key stands in for a positional word, so both counters move on: in prog
      // -list files.txt out, the word out becomes %2. Clearing afterKey lets the words that follow
      // count in UnknowParams again.
      if (SameTextAscii(name, u"list") || SameTextAscii(name, u"l")) {
        afterKey = false;
        ++UnknowParams;
        ++counter;
      }
      continue;
    }
    if (word.Text.size() > 1 && word.Text[0] == u'-') {
      // The longest key the word begins with takes the rest as its value.
      const StringView text = StringView(word.Text).substr(1);
      const TParserKey* key = nullptr;
      // The full length is left out because keyOf has already tried it. With the keys "q" and
      // "qual", "-qual80" fails at "qual8", matches "qual" and leaves "80" as the value.
      std::size_t length = text.size();
      while (!key && --length > 0) key = FindKey(text.substr(0, length));
      if (!key) throw EInvalidParam(u"Unknown param " + word.Text);
      afterKey = true;
      FParams.push_back({key->Switch ? u"-" + key->Name : key->Name, String(text.substr(length))});
      continue;
    }
    positional(word.Text, false);
  }
}

// ---------------------------------------------------------------- key table

TCommandKeys::TCommandKeys(TPersistent* Owner) : FOwner(Owner) {}

TCommandKeys::~TCommandKeys() = default;

TCommandRecord& TCommandKeys::Add(String LongName, String ShortName, String Description, StringView Category,
                                  std::unique_ptr<TPropertyFormat> Format, const void* UserData)
{
  auto record = std::make_unique<TCommandRecord>();
  record->LongName = std::move(LongName);
  record->ShortName = std::move(ShortName);
  record->Description = std::move(Description);
  record->Format = std::move(Format);
  record->UserData = UserData;
  record->Category = &GetCategory(Category);
  // The category keeps a bare pointer to the record that FList owns. Records live on the heap, so
  // this pointer and the returned reference survive later additions.
  record->Category->FList.push_back(record.get());
  FList.push_back(std::move(record));
  return *FList.back();
}

void TCommandKeys::DeleteKey(const TCommandRecord& Cmd)
{
  // The category entry goes first: the erase from FList destroys Cmd, which must not be read
  // afterwards, and a pointer left in the category would dangle when the help walks it. The
  // category itself stays, even when empty.
  auto& inCategory = Cmd.Category->FList;
  inCategory.erase(std::remove(inCategory.begin(), inCategory.end(), &Cmd), inCategory.end());
  FList.erase(std::remove_if(FList.begin(), FList.end(), [&](const auto& r) { return r.get() == &Cmd; }),
              FList.end());
}

TCommandRecord* TCommandKeys::FindCommand(StringView Key) const
{
  for (const auto& record : FList) {
    // A switch "-x" is also found as "x". When several records match, the one added first wins.
    if (SameTextAscii(record->LongName, Key) || SameTextAscii(record->ShortName, Key) ||
        (record->IsSwitch() && SameTextAscii(StringView(record->ShortName).substr(1), Key)))
      return record.get();
  }
  return nullptr;
}

bool TCommandKeys::KeyExists(StringView ShortName, StringView LongName) const
{
  // Compares with the names as the parser recorded them, so a switch has to be asked for with its
  // "-".
  return std::any_of(FParams.begin(), FParams.end(), [&](const TCmdPair& pair) {
    return SameTextAscii(pair.Name, ShortName) || (!LongName.empty() && SameTextAscii(pair.Name, LongName));
  });
}

std::optional<String> TCommandKeys::ParamValue(StringView Name) const
{
  // For a key typed twice this gives the first value, while ProcessWords hands both pairs to
  // SetKeyValue in turn.
  for (const TCmdPair& pair : FParams)
    if (SameTextAscii(pair.Name, Name)) return pair.Value;
  return std::nullopt;
}

TCommandKeyCategory& TCommandKeys::GetCategory(StringView Name)
{
  for (const auto& category : FCategories)
    if (SameTextAscii(category->FName, Name)) return *category;
  FCategories.push_back(std::make_unique<TCommandKeyCategory>(String(Name)));
  // A new category drops the sorted state, so Categories returns them in order of creation until
  // SortCategories is called again.
  FSorted = false;
  return *FCategories.back();
}

void TCommandKeys::AddExample(StringView Category, const String& Example)
{
  GetCategory(Category).FExamples.push_back(Example);
}

void TCommandKeys::SortCategories()
{
  // Only sets the flag; the sorting itself happens in Categories.
  FSorted = true;
  FOrdered.clear();
}

const std::vector<TCommandKeyCategory*>& TCommandKeys::Categories() const
{
  // Rebuilt on each call, so a reference from an earlier call sees its contents replaced. The
  // stable sort keeps categories of equal FIndex in order of creation.
  FOrdered.clear();
  for (const auto& category : FCategories) FOrdered.push_back(category.get());
  if (FSorted)
    std::stable_sort(FOrdered.begin(), FOrdered.end(),
                     [](const TCommandKeyCategory* a, const TCommandKeyCategory* b) { return a->FIndex < b->FIndex; });
  return FOrdered;
}

String TCommandKeys::ExpandValue(StringView Value)
{
  String result;
  for (std::size_t i = 0; i < Value.size(); ++i) {
    // Only a doubled backslash and backslash n are escapes; any other backslash stays, so a\tb is
    // unchanged. A path step that starts with n needs its backslash doubled, or it turns into a
    // line break.
    if (Value[i] == u'\\' && i + 1 < Value.size() && (Value[i + 1] == u'\\' || Value[i + 1] == u'n')) {
      result += Value[++i] == u'n' ? u'\n' : u'\\';
      continue;
    }
    result += Value[i];
  }
  return result;
}

String TCommandKeys::CommandLineSample(const String& Text) const
{
  return u" " + ProgramFileName() + u" " + Text;
}

TPersistent* TCommandKeys::GetPropertyObject(StringView Path)
{
  TPersistent* object = FOwner;
  std::size_t start = 0;
  // Follows the steps before the last dot and leaves the last one to the caller: "A.B.C" gives the
  // object at A.B, and a path without a dot gives FOwner. An empty object on the way ends the walk
  // with null.
  for (std::size_t dot = Path.find(u'.'); object && dot != StringView::npos; dot = Path.find(u'.', start)) {
    const TPropInfo* info = FindPropInfo(*object, Path.substr(start, dot - start));
    if (!info || info->Kind != tkClass) return nullptr;
    object = std::get<TPersistent*>(info->Get(*object));
    start = dot + 1;
  }
  return object;
}

bool TCommandKeys::ProcessCommandLine(StringView Cmd)
{
  return ProcessWords(SplitCommandLine(Cmd));
}

bool TCommandKeys::ProcessArguments(const TStringList& Args)
{
  return ProcessWords(ArgumentWords(Args));
}

bool TCommandKeys::ProcessWords(const std::vector<TCmdWord>& Words)
{
  Clear();
  TStringList keys;
  for (const auto& record : FList) {
    const String word = record->KeyWord();
    keys.push_back(word);
    // The ":off" and ":on" forms are keys of their own, so "-x:off" is found whole and not split
    // into "x" with the value ":off".
    if (record->IsSwitch()) {
      keys.push_back(word + u":off");
      keys.push_back(word + u":on");
    }
  }
  // The list must be complete after this call, as TCmdParser indexes the keys in its constructor.
  AddParserKeys(keys);
  TCmdParser parser(keys);
  parser.Execute(Words);
  FParams = parser.Params();
  UnknowParams = parser.UnknowParams;
  // Taken before Start, so pairs that Start adds do not change the answer.
  const bool any = !FParams.empty();
  Start();
  // Start may add pairs (an option file); each is copied before it is assigned.
  for (std::size_t i = 0; i < FParams.size(); ++i) {
    ParamNumber = static_cast<std::int32_t>(i);
    const TCmdPair pair = FParams[i];
    SetKeyValue(pair.Name, pair.Value);
  }
  // Reached only when each pair was accepted. An exception from SetKeyValue skips it, with the
  // earlier pairs already assigned.
  Commit();
  return any;
}

void TCommandKeys::SetKeyValue(const String& Name, const String& Value)
{
  if (Name.empty() || !FOwner) return;
  // Handled ahead of the table, so this switch needs no record, though the parser must know the
  // word to produce the pair.
  if (SameTextAscii(Name, u"-nogui")) {
    if (const TPropInfo* info = FindPropInfo(*FOwner, u"NoGUI")) info->Set(*FOwner, std::int64_t{1});
    return;
  }
  const TCommandRecord* cmd = nullptr;
  // The first matching record wins, so order of addition decides between records that share a
  // name.
  for (const auto& record : FList) {
    if (SameTextAscii(Name, record->LongName) || SameTextAscii(Name, record->ShortName) ||
        SameTextAscii(Name, record->ShortName + u":off") || SameTextAscii(Name, record->ShortName + u":on")) {
      cmd = record.get();
      break;
    }
  }
  if (!cmd) throw EInvalidCommandKey(u"Invalid command key name " + Name);
  TPersistent* target = GetPropertyObject(cmd->LongName);
  // A known key whose path leads to no object is ignored, as is one whose property is not found
  // below; only an unknown key name throws.
  if (!target) return;
  const std::size_t dot = cmd->LongName.rfind(u'.');
  // The part after the last dot names the property; GetPropertyObject has already followed the
  // rest.
  const TPropInfo* info = FindPropInfo(*target, dot == String::npos ? StringView(cmd->LongName)
                                                                    : StringView(cmd->LongName).substr(dot + 1));
  if (info) AssignKeyValue(*target, *info, *cmd, Name, Value);
}

// Picks the conversion by kind: an empty value for an enumeration is a switch, a set is translated
// item by item, then the key's value table applies, then number clean-up for floats, and last the
// plain text. The property and conversion errors caught at the end become one
// EInvalidCommandKeyValue that names the key; other exceptions pass through.
void AssignKeyValue(TPersistent& Target, const TPropInfo& Info, const TCommandRecord& Cmd, const String& Name,
                    const String& Value)
{
  if (Value.empty() && Info.Kind == tkEnumeration) {
    // A switch: on, unless it was typed with ":off".
    if (Info.Enum && Info.Enum->Names.size() <= 2 && !Info.ReadOnly()) {
      // "-x" and "-x:on" give 1, "-x:off" gives 0. A key whose own ShortName ends in ":off" still
      // means on. An enumeration of more than two names is left unchanged by an empty value.
      const bool off = !SameTextAscii(Name, Cmd.ShortName) && EndsWithText(Name, u":off");
      Info.Set(Target, std::int64_t{off ? 0 : 1});
    }
    return;
  }
  try {
    if (Info.Kind == tkSet) {
      // "[a, b]" and "a,b" mean the same. Each item goes through the value table on its own, and a
      // number from it is replaced by the enumeration name at that index; a number outside the
      // names leaves the item as typed.
      StringView list = Trim(Value);
      if (list.starts_with(u'[') && list.ends_with(u']')) list = list.substr(1, list.size() - 2);
      String names;
      for (const String& item : CreateStringParserChar(list, u',')) {
        String element(Trim(item));
        if (Cmd.Format) {
          const TKeyValue v = Cmd.Format->Convert(element);
          if (const auto* ordinal = std::get_if<std::int64_t>(&v))
            element = *ordinal >= 0 && *ordinal < static_cast<std::int64_t>(Info.Enum->Names.size())
                          ? Info.Enum->Names[*ordinal]
                          : element;
          else
            element = std::get<String>(v);
        }
        if (!names.empty()) names += u',';
        names += element;
      }
      SetPropText(Target, Info, names);
      return;
    }
    if (Cmd.Format) {
      const TKeyValue v = Cmd.Format->Convert(Value);
      const auto* ordinal = std::get_if<std::int64_t>(&v);
      // A name the table does not know arrives here as text. A number is set directly only when
      // the property can take it as an ordinal; otherwise it goes on as text, so 5 for a string
      // property is stored as "5".
      if (!ordinal) {
        SetPropText(Target, Info, std::get<String>(v));
      } else if (Info.ReadOnly() || Info.Kind == tkString || Info.Kind == tkClass || Info.Kind == tkFloat ||
                 Info.Kind == tkDateTime ||
                 (Info.Enum && (*ordinal < 0 || *ordinal >= static_cast<std::int64_t>(Info.Enum->Names.size())))) {
        SetPropText(Target, Info, IntToStr(*ordinal));
      } else {
        Info.Set(Target, *ordinal);
      }
      return;
    }
    if (Info.Kind == tkFloat) {
      // Drops spaces and takes a comma as the decimal point: "1 234,5" becomes "1234.5".
      String number;
      for (const char16_t c : Value)
        if (c != u' ') number += c == u',' ? u'.' : c;
      SetPropText(Target, Info, number);
      return;
    }
    SetPropText(Target, Info, Value);
    return;
  } catch (const EPropertyError&) {
  } catch (const EPropertyConvertError&) {
  } catch (const EConvertError&) {
  }
  throw EInvalidCommandKeyValue(u"invalid value \"" + Value + u"\" for key " + Name);
}

// ---------------------------------------------------------------- help

String ProgramFileName()
{
  return u"nestwick";
}

String ApplicationTitle()
{
  return u"Nestwick Viewer";
}

String FormatHelpText(StringView Text)
{
  String text(Text);
  // The braces are replaced before the escape, so the angle brackets they become are escaped as
  // well and show up as text in the page.
  std::replace(text.begin(), text.end(), u'{', u'<');
  std::replace(text.begin(), text.end(), u'}', u'>');
  return EscapeHTMLText(text, true);
}

TCommandKeysHelp::TCommandKeysHelp(TCommandKeys& Keys) : FKeys(Keys)
{
  // Sorting changes the key table itself, and the table stays sorted after this help object is
  // gone.
  FKeys.SortCategories();
}

String TCommandKeysHelp::ValueDescription(const TPropertyValue& Value) const
{
  return Value.Description.empty() ? Value.ShortName : Value.Description;
}

String TCommandKeysHelp::Text()
{
  String text = u"Usage: " + ProgramFileName() + u" \"<source>\" \"<destination>\" <options>\n" +
                u"Be sure to use quotations for any folders or file names with spaces.\n";
  for (const TCommandKeyCategory* category : FKeys.Categories()) {
    String keys;
    for (const TCommandRecord* cmd : category->FList) {
      if (!FKeys.IsHelpCommandVisible(*cmd)) continue;
      String name = u"  -" + HelpKeyName(*cmd) + (FKeys.IsHelpCanOff(*cmd) ? u"[:off]" : u"");
      // Pads the name to 20 characters, so that descriptions start in column 22; a longer name
      // pushes its own description to the right.
      if (name.size() < 20) name.resize(20, u' ');
      keys += name + u" " + cmd->Description + u"\n";
      if (!cmd->Comment.empty()) keys += u"                       " + cmd->Comment + u"\n";
      if (cmd->Format)
        for (const TPropertyValue& value : cmd->Format->Values())
          keys += u"      " + value.ShortName + u" - " + ValueDescription(value) + u"\n";
    }
    // A category without a visible key is left out entirely, its examples included.
    if (keys.empty()) continue;
    text += u"\n" + (category->FName.empty() ? String(u"Options") : category->FName) + u":\n" + keys;
    for (const String& example : category->FExamples) text += u"  Example:" + FKeys.CommandLineSample(example) + u"\n";
  }
  return text;
}

String TCommandKeysHTMLHelp::ValueDescription(const TPropertyValue& Value) const
{
  return FormatHelpText(TCommandKeysHelp::ValueDescription(Value));
}

String TCommandKeysHTMLHelp::Text()
{
  // The pieces are joined in page order. TCommandKeysDHTMLHelp has its own head, options header,
  // toggle and value list, so a change to the order here concerns both pages.
  String builder = HeadText() + StyleText() + UsageText() + NotesText() + OptionsHeader();
  KeyItems(builder);
  return builder;
}

String TCommandKeysHTMLHelp::HeadText() const
{
  return u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />";
}

String TCommandKeysHTMLHelp::StyleText() const
{
  return u"<style>body {font-family: Calibri; font-size: 12pt} .key {color: black; font-weight: bold} "
         u".key_desc {color: black} .key_off {color: gray} .key_img {position: relative; left: -18px} "
         u".cmd {color: DeepSkyBlue; font-weight: bold; font-size: 120%} .cmd_comment {font-weight: bold} "
         u".macro {font-weight: bold} .macro_sample {color: Goldenrod; font-weight: bold}</style>";
}

String TCommandKeysHTMLHelp::UsageArguments() const
{
  return u" \"&lt;source&gt;\" \"&lt;destination&gt;\" &lt;options&gt;";
}

String TCommandKeysHTMLHelp::UsageText() const
{
  return u"<basefont face=\"Calibri\">Usage of the command line prompt is follows:<p class=\"cmd\">" +
         ProgramFileName() + u" " + UsageArguments() + u"</p><p class=\"cmd_comment\">" +
         u"Be sure to use quotations for any folders or file names with spaces.</p><br>";
}

String TCommandKeysHTMLHelp::OptionsHeader() const
{
  return u"<P><b>Options:</b><br><UL>\n";
}

String TCommandKeysHTMLHelp::KeyToggle(const TCommandRecord& Cmd) const
{
  if (!Cmd.Format) return String();
  // The link carries the address of the value table as a number, so it identifies the key only
  // while that table exists. The image shows the current state: minus for an open list, plus for a
  // closed one.
  return u"<a href=prop" + IntToStr(reinterpret_cast<std::uintptr_t>(Cmd.Format.get())) + u" class=\"key_img\">" +
         (Cmd.Format->FVisible ? u"<img src=\"minus.gif\">" : u"<img src=\"plus.gif\">") + u"</a>";
}

String TCommandKeysHTMLHelp::ValueItems(const TCommandRecord& Cmd) const
{
  String items;
  // Needs a Format; KeyItem tests for it before asking for the list. ValueDescription already
  // returns formatted text here, so only the short name goes through FormatHelpText.
  for (const TPropertyValue& value : Cmd.Format->Values())
    items += u"<li><font color=Navy><b>  " + FormatHelpText(value.ShortName) + u"</b></font> - " +
             ValueDescription(value);
  return items;
}

String TCommandKeysHTMLHelp::ValueList(const TCommandRecord& Cmd) const
{
  // A closed list is left out of the page, so opening it takes a new call of Text with FVisible
  // set.
  return Cmd.Format->FVisible ? u"<UL>" + ValueItems(Cmd) + u"</UL>" : String();
}

void TCommandKeysHTMLHelp::KeyItem(const TCommandRecord& Cmd, String& Builder) const
{
  if (!FKeys.IsHelpCommandVisible(Cmd)) return;
  String name = FormatHelpText(HelpKeyName(Cmd));
  if (FKeys.IsHelpCanOff(Cmd)) name += u"<span class=\"key_off\">:off</span>";
  // Kept for the test further down: the end of the toggle is written only when there was a start,
  // so a key without a value table gets neither.
  const String toggle = KeyToggle(Cmd);
  Builder += u"<li>" + toggle + u"<span class=\"key\"> -" + name + u"</span><span class=\"key_desc\"> - " +
             FormatHelpText(Cmd.Description) + u"</span><br>\n";
  if (!Cmd.Comment.empty()) Builder += u"<br><font color=gray>" + FormatHelpText(Cmd.Comment) + u"</font><br>\n";
  if (!toggle.empty()) Builder += KeyToggleEnd();
  if (Cmd.Format) Builder += ValueList(Cmd);
}

void TCommandKeysHTMLHelp::KeyItems(String& Builder) const
{
  // Walks the keys by index and ignores categories, so unlike the plain text this page has neither
  // category headings nor examples.
  for (std::int32_t i = 0; i < FKeys.CommandCount(); ++i) KeyItem(FKeys.GetCommands(i), Builder);
}

String TCommandKeysDHTMLHelp::HeadText() const
{
  // Toggle folds the node right after the link and swaps the image that is the link's first child.
  // Markup put between link and list, or before the image, would break it.
  return u"<br><SCRIPT LANGUAGE=\"JavaScript\">function Toggle(node){var list=node.nextSibling;"
         u"if(list.style.display==\"none\"){list.style.display=\"\";node.childNodes[0].src=\"minus.gif\";}"
         u"else{list.style.display=\"none\";node.childNodes[0].src=\"plus.gif\";}}</SCRIPT>";
}

String TCommandKeysDHTMLHelp::OptionsHeader() const
{
  return u"<P><b>Options:</b><br><UL style=\"list-style: none\">\n";
}

String TCommandKeysDHTMLHelp::KeyToggle(const TCommandRecord& Cmd) const
{
  // Starts with the minus image because ValueList writes the list open. The link is not closed
  // here, since KeyItem adds KeyToggleEnd after the key's text.
  return Cmd.Format ? u"<A onClick=\"Toggle(this)\" style=\"cursor: hand\" class=\"key_img\"><IMG SRC=\"minus.gif\">"
                    : String();
}

String TCommandKeysDHTMLHelp::ValueList(const TCommandRecord& Cmd) const
{
  // Written in full whatever FVisible says, as the script folds the list inside the page.
  return u"<UL style=\"list-style: none\">" + ValueItems(Cmd) + u"</UL></DIV>";
}

}  // namespace qvx
