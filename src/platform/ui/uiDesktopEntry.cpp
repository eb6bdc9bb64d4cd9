/*
 * Text functions that touch no file build the desktop entry and edit the association list; a thin
 * layer around them reads and writes. Installing writes the entry and then the associations,
 * removing deletes the entry and runs the same list edit the other way. One list of types feeds
 * both the entry and the associations, so the two agree.
 */
#include "platform/ui/uiDesktopEntry.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"

namespace qvx {

namespace {

constexpr std::int64_t kMaxListSize = 1 << 20;
constexpr StringView kAddedGroup = u"[Added Associations]";

String MimeAppsPath() { return XdgConfigHome() + u"/mimeapps.list"; }

// A final newline makes no extra line, while blank lines inside are kept: "a\n\nb\n" gives "a", ""
// and "b".
std::vector<String> SplitLines(const String& Text)
{
  std::vector<String> lines;
  std::size_t start = 0;
  while (start < Text.size()) {
    std::size_t end = Text.find(u'\n', start);
    if (end == String::npos) end = Text.size();
    lines.push_back(Text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// "a;b;" without the program's id, with it first when Add is set; empty when nothing is left.
String EditList(StringView List, bool Add)
{
  String result = Add ? String(kDesktopEntryId) + u";" : String();
  std::size_t start = 0;
  while (start < List.size()) {
    std::size_t end = List.find(u';', start);
    if (end == StringView::npos) end = List.size();
    const StringView id = List.substr(start, end - start);
    // Empty pieces and the program's own id are dropped, so adding twice still leaves the id once;
    // "a;;b" without Add becomes "a;b;".
    if (!id.empty() && id != kDesktopEntryId) result += String(id) + u";";
    start = end + 1;
  }
  return result;
}

}  // namespace

const std::vector<String>& AssociatedMimeTypes()
{
  static const std::vector<String> types{u"message/rfc822",        u"application/vnd.ms-outlook",
                                         u"application/vnd.ms-tnef", u"application/pkcs7-mime",
                                         u"text/vcard",            u"text/calendar"};
  return types;
}

// Works in two passes: /a$b is first quoted as "/a\$b", then its backslash is doubled, giving
// "/a\\$b".
String QuoteExecArgument(StringView Arg)
{
  String quoted = u"\"";
  for (const char16_t c : Arg) {
    // A line break here would end the Exec line and let the rest of the path pass for another key.
    if (c < 0x20 || c == 0x7F) throw EDesktopIntegration(u"Control character in program path: " + String(Arg));
    // Inside double quotes these four are escaped with a backslash.
    if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
    // A single % starts a field code in an Exec line, so a literal one is doubled.
    if (c == u'%') quoted += u'%';
    quoted += c;
  }
  quoted += u'"';
  // The Exec value is a string value too: its backslashes are escaped once more.
  String escaped;
  for (const char16_t c : quoted) {
    if (c == u'\\') escaped += u'\\';
    escaped += c;
  }
  return escaped;
}

String DesktopEntryText(const String& ProgramPath, const String& Name)
{
  String types;
  for (const String& type : AssociatedMimeTypes()) types += type + u";";
  // The %F stands outside the quoted path, since field codes are not allowed inside a quoted
  // argument.
  return u"[Desktop Entry]\n"
         u"Type=Application\n"
         u"Name=" + Name + u"\n"
         u"Comment=Read and convert e-mail files\n"
         u"Exec=" + QuoteExecArgument(ProgramPath) + u" %F\n"
         u"Terminal=false\n"
         u"Categories=Office;Email;\n"
         u"MimeType=" + types + u"\n";
}

String XdgDataHome()
{
  const char* data = std::getenv("XDG_DATA_HOME");
  // A relative or empty value counts as not set, and HOME is tried next.
  if (data && data[0] == '/') return ExcludePathDelimiterEx(Utf8ToString(data));
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return IncludePathDelimiterEx(Utf8ToString(home)) + u".local/share";
  throw EDesktopIntegration(u"No data folder: neither XDG_DATA_HOME nor HOME is set");
}

String XdgConfigHome() { return GetAppDataFolder(); }

String DesktopEntryPath() { return XdgDataHome() + u"/applications/" + kDesktopEntryId; }

// Looks at the entry file alone; the association list is not consulted.
bool DesktopIntegrationInstalled() { return FileExists(DesktopEntryPath()); }

String EditMimeAppsList(const String& Text, bool Add)
{
  std::vector<String> lines = SplitLines(Text);
  auto group = std::find(lines.begin(), lines.end(), kAddedGroup);
  if (group == lines.end()) {
    if (!Add) return Text;
    lines.emplace_back(kAddedGroup);
    // Adding a line may move the vector's storage, so the iterator is taken anew.
    group = lines.end() - 1;
  }
  // The group ends at the next heading or at the end of the text; the same types listed in other
  // groups stay untouched.
  auto groupEnd = std::find_if(group + 1, lines.end(), [](const String& line) { return line.starts_with(u'['); });
  std::vector<String> missing = Add ? AssociatedMimeTypes() : std::vector<String>();
  std::vector<String> edited(lines.begin(), group + 1);
  for (auto line = group + 1; line != groupEnd; ++line) {
    const std::size_t equals = line->find(u'=');
    // A line without "=" gets an empty type, which matches none of ours, so it is copied as it is.
    const String type = equals == String::npos ? String() : line->substr(0, equals);
    const auto& types = AssociatedMimeTypes();
    if (std::find(types.begin(), types.end(), type) == types.end()) {
      edited.push_back(*line);
      continue;
    }
    std::erase(missing, type);
    const String list = EditList(StringView(*line).substr(equals + 1), Add);
    // A type whose list became empty loses its line; this happens only when removing.
    if (!list.empty()) edited.push_back(type + u"=" + list);
  }
  // Types that had no line yet get one at the end of the group, just before the next heading.
  for (const String& type : missing) edited.push_back(type + u"=" + kDesktopEntryId + u";");
  edited.insert(edited.end(), groupEnd, lines.end());
  String result;
  for (const String& line : edited) result += line + u"\n";
  return result;
}

namespace {

void UpdateMimeApps(bool Add)
{
  const String path = MimeAppsPath();
  // One byte more than the limit is asked for, so a longer file is noticed and refused rather than
  // written back cut short.
  const RawByteString bytes = ReadFileHead(path, kMaxListSize + 1);
  if (static_cast<std::int64_t>(bytes.size()) > kMaxListSize)
    throw EDesktopIntegration(u"The association list is too large: " + path);
  const String before = Utf8ToString(bytes);
  const String after = EditMimeAppsList(before, Add);
  if (after != before) WriteTextFile(after, path, false);
}

}  // namespace

void InstallDesktopIntegration(const String& ProgramPath, const String& Name)
{
  try {
    // When the association list then fails, the entry written here stays.
    WriteTextFile(DesktopEntryText(ProgramPath, Name), DesktopEntryPath(), false);
    UpdateMimeApps(true);
  } catch (const EInOutError& e) {
    throw EDesktopIntegration(e.Message());
  }
}

void RemoveDesktopIntegration()
{
  std::error_code ignored;
  // The error code form does not throw, so the associations are edited even when the entry is
  // already gone.
  std::filesystem::remove(StringToUtf8(DesktopEntryPath()), ignored);
  try {
    UpdateMimeApps(false);
  } catch (const EInOutError& e) {
    throw EDesktopIntegration(e.Message());
  }
}

}  // namespace qvx
