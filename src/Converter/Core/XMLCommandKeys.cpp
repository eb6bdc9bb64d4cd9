/*
 * Builds the command-line key table of a scheme on top of TConverterCommandKeys. The constructor
 * creates the job first, because LoadKey looks properties up in it, then adds the output-type key
 * and the filter, and reads the "cmd" element last, so that its keys meet those already present. A
 * record made by LoadKey carries its "description" element as user data; the overrides at the end
 * read their attributes from there and fall back to the base class when these are absent.
 */
#include "Converter/Core/XMLCommandKeys.h"

#include "Common/xSysUtils.h"
#include "Common/xTextUtil.h"
#include "Common/xToken.h"
#include "Common/xUnicode.h"

namespace qvx {

namespace {

constexpr char16_t kConversion[] = u"Conversion";

// Example texts write "<" and ">" as "{" and "}".
String ExampleText(TxmlNode& Node)
{
  // A "value" attribute that is not empty wins over the element's own text.
  String text(Trim(Node.GetValues(u"value").empty() ? Node.GetValue() : Node.GetValues(u"value")));
  for (char16_t& c : text) {
    if (c == u'{') c = u'<';
    if (c == u'}') c = u'>';
  }
  return text;
}

bool HasOption(TxmlNode& Node, StringView Option)
{
  return TokenIndexOf(Node.GetValues(u"options"), Option, CharSet(u" ,;")) != String::npos;
}

}  // namespace

TXMLPropertyFormat::TXMLPropertyFormat(const TPropInfo* Info)
{
  if (Info && Info->Kind == tkEnumeration) FValues = Info->Enum;
}

bool TXMLPropertyFormat::AddNamed(const String& Value, const String& LongName, const String& ShortName,
                                  const String& Description)
{
  if (!FValues) {
    Add(Value, LongName, ShortName, Description);
    return true;
  }
  // The table stores the ordinal, not the text, so a name missing from the enumeration has nothing
  // to stand for and is refused.
  const int ordinal = EnumOrdinal(*FValues, Value);
  if (ordinal < 0) return false;
  Add(std::int64_t{ordinal}, LongName, ShortName, Description);
  return true;
}

String SchemeDefaultFilter(TxmlNode& FilterNode)
{
  // Both lists grow in one pass, since a primary item may come last. Items "doc" and "txt" with
  // "txt" primary give "doc;txt;" and "txt;", and the result is "txt".
  String all, primary;
  for (TxmlNode* item : FilterNode.Children()) {
    if (!item->IsName(u"item")) continue;
    const String ext = item->GetValues(u"ext");
    all += ext + u";";
    if (item->GetValueBool(u"primary")) primary += ext + u";";
  }
  String filter = primary.empty() ? all : primary;
  // The test also covers a filter without items, where pop_back on an empty string would be
  // undefined.
  if (filter.ends_with(u';')) filter.pop_back();
  return filter;
}

TXMLCommandKeys::TXMLCommandKeys(TxmlNode* CmdXML, TxmlNode* FilterNode, TxmlNode* ConvNode)
    : TConverterCommandKeys(nullptr), FCmdXML(CmdXML)
{
  const TPropertiesClass* cls = GlobalPropertiesClass();
  if (!cls) throw Exception(u"PropertiesClass not defined");
  FJob = CreatePropertiesCmd(*cls);
  // The base class was built with nullptr because FJob does not exist until the base is complete.
  // The job has to be set before LoadCmd resolves property paths.
  SetProperties(FJob.get());
  // Added before the "cmd" element is read: a scheme key of the same name cannot replace it, but
  // one marked "ignore" removes it.
  if (ConvNode) AddConvertKey(*ConvNode);
  if (FilterNode) FFilter = SchemeDefaultFilter(*FilterNode);
  if (FCmdXML) {
    AcceptRelativePaths = FCmdXML->GetValueBool(u"relative_paths");
    LoadCmd(*FCmdXML);
  }
}

TXMLCommandKeys::~TXMLCommandKeys() = default;

void TXMLCommandKeys::AddConvertKey(TxmlNode& ConvNode)
{
  auto format = std::make_unique<TPropertyFormat>();
  // The lambda receives itself as an argument because it cannot name itself for the recursion.
  const auto walk = [&](auto& self, TxmlNode& node) -> void {
    for (TxmlNode* child : node.Children()) {
      // "nocmd" hides a converter together with everything nested in it.
      if (!child->IsName(u"convert") || HasOption(*child, u"nocmd")) continue;
      const String value = child->GetValues(u"value");
      // A converter without a value gets no entry, but its children are still visited.
      if (!value.empty()) {
        TxmlNode* wizard = child->FindNode(u"wizard");
        format->Add(value, value, value, wizard ? wizard->GetValues(u"caption") : String());
      }
      self(self, *child);
    }
  };
  walk(walk, ConvNode);
  Add(u"ConvertTypeCmd", u"c", u"Convert to", kConversion, std::move(format));
  GetCategory(kConversion).FIndex = 400;
}

void TXMLCommandKeys::LoadCmd(TxmlNode& Cmd)
{
  if (SameTextAscii(Trim(Cmd.GetValues(u"options")), u"no_destination")) NoDestination = true;
  for (TxmlNode* child : Cmd.Children()) {
    if (child->IsName(u"example")) {
      AddExample(u"", ExampleText(*child));
    } else if (child->IsName(u"key")) {
      LoadKey(*child, u"");
    } else if (child->IsName(u"category")) {
      const String name = child->GetValues(u"name");
      // Without the attribute the category keeps the index it already has.
      if (child->ValueExists(u"index")) GetCategory(name).FIndex = child->GetValueInt(u"index");
      for (TxmlNode* item : child->Children()) {
        if (item->IsName(u"key"))
          LoadKey(*item, name);
        else if (item->IsName(u"example"))
          AddExample(name, ExampleText(*item));
      }
    }
  }
}

void TXMLCommandKeys::LoadKey(TxmlNode& Key, StringView Category)
{
  const String name = Key.GetValues(u"name");
  const String property = Key.GetValues(u"property");
  const bool ignore = SameTextAscii(Trim(Key.GetValues(u"options")), u"ignore");
  // A key already known by name, or else by property, is never redefined here: "ignore" deletes
  // it, and otherwise the scheme's entry is dropped.
  TCommandRecord* existing = FindCommand(name);
  if (!existing && !property.empty()) existing = FindCommand(property);
  if (existing) {
    if (ignore) DeleteKey(*existing);
    return;
  }
  if (ignore) return;

  std::unique_ptr<TXMLPropertyFormat> format;
  for (TxmlNode* sub : Key.Children()) {
    if (!sub->IsName(u"subkey")) continue;
    // Made at the first subkey, so a key without subkeys passes a null format to Add.
    if (!format) {
      const TPropInfo* info = nullptr;
      // The first path that leads to a known property wins; "source" is consulted only when
      // "property" yields none.
      for (const String& path : {property, Key.GetValues(u"source")}) {
        if (info || path.empty()) continue;
        TPersistent* target = GetPropertyObject(path);
        if (!target) target = GetProperties();
        // Only the part behind the last dot is looked up in the target: "PDF.Mode" searches for
        // "Mode".
        const std::size_t dot = path.rfind(u'.');
        info = FindPropInfo(*target, dot == String::npos ? StringView(path) : StringView(path).substr(dot + 1));
      }
      format = std::make_unique<TXMLPropertyFormat>(info);
    }
    // "Landscape(l)": long name Landscape, short name l.
    const String subName = sub->GetValues(u"name");
    String longName = subName, shortName = subName;
    const std::size_t open = subName.find(u'(');
    // The search starts at "(", so an earlier ")" is not taken for the closing one.
    const std::size_t close = subName.find(u')', open == String::npos ? 0 : open);
    if (open != String::npos && close != String::npos) {
      // Text behind ")" stays in the long name: "Land(l)scape" gives "Landscape" and "l".
      longName = subName.substr(0, open) + subName.substr(close + 1);
      shortName = subName.substr(open + 1, close - open - 1);
    }
    // Without a "value" attribute the short name is the value; over an enumeration it must then be
    // an element name, or AddNamed leaves the subkey out.
    const String value = sub->ValueExists(u"value") ? sub->GetValues(u"value") : shortName;
    format->AddNamed(value, longName, shortName, EscapeHTMLText(sub->GetValues(u"desc"), false));
  }
  TCommandRecord& record =
      Add(property, name, EscapeHTMLText(Key.GetValues(u"desc"), false), Category, std::move(format), Key.FindNode(u"description"));
  if (TxmlNode* comment = Key.FindNode(u"comment"))
    record.Comment = ReplaceAllText(comment->GetValues(u"value"), u"\\n", u"<br>");
}

namespace {

TxmlNode* DescriptionOf(const TCommandRecord& Cmd)
{
  // The cast holds only as long as UserData is null or the "description" element that LoadKey
  // passed; no other type may be stored there.
  return static_cast<TxmlNode*>(const_cast<void*>(Cmd.UserData));
}

}  // namespace

bool TXMLCommandKeys::ShowInDescription(const TPersistent& Object, const TCommandRecord& Cmd) const
{
  TxmlNode* description = DescriptionOf(Cmd);
  if (!description || !description->ValueExists(u"visible"))
    return TConverterCommandKeys::ShowInDescription(Object, Cmd);
  const String visible = description->GetValues(u"visible");
  if (SameTextAscii(visible, u"false")) return false;
  const TPropInfo* info = FindPropInfo(Object, visible);
  // The kind is tested first because std::get throws when the value holds another type. A text
  // that names no such property hides the key.
  return info && (info->Kind == tkEnumeration || info->Kind == tkInteger || info->Kind == tkInt64) &&
         std::get<std::int64_t>(info->Get(Object)) == 1;
}

String TXMLCommandKeys::KeyCaption(const TCommandRecord& Cmd) const
{
  TxmlNode* description = DescriptionOf(Cmd);
  if (description && description->ValueExists(u"caption"))
    return EscapeHTMLText(description->GetValues(u"caption"), false);
  return TConverterCommandKeys::KeyCaption(Cmd);
}

bool TXMLCommandKeys::IsHelpCommandVisible(const TCommandRecord& Cmd) const
{
  TxmlNode* description = DescriptionOf(Cmd);
  // The attribute decides both ways, whatever the base class would answer.
  if (description && description->ValueExists(u"help")) return description->GetValueBool(u"help");
  return TConverterCommandKeys::IsHelpCommandVisible(Cmd);
}

}  // namespace qvx
