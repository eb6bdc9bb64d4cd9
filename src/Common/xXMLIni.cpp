/*
 * Moves a current-key pointer through an XML tree and converts the attributes of the element it
 * points at to and from strings, numbers, rectangles and points. FRoot is the tree in use, whether
 * owned through FOwnedRoot, kept alive through FSharedWith or borrowed from the caller; FNode is
 * the current key and may be null. A key has to be opened first, because the value methods act on
 * FNode and throw when it is null. Changes stay in memory until Flush, which SetFileName also runs
 * before it switches files.
 */
#include "Common/xXMLIni.h"

#include "Common/xFileUtil.h"
#include "Common/xSysUtils.h"
#include "Common/xToken.h"
#include "Common/xUnicode.h"
#include "Common/xXMLParser.h"

namespace qvx {

namespace {

const TCharSet& KeySeparators()
{
  static const TCharSet set = CharSet(u"\\");
  return set;
}

// Replaces value with the number in part when it is one.
void ReadNumber(StringView part, int& value)
{
  int number;
  // Text that is not a number leaves value alone, so callers load it with the default first.
  if (TryStrToInt(Trim(part), number)) value = number;
}

}  // namespace

// ---------------------------------------------------------------- construction

TXMLIni::TXMLIni() : FOwnedRoot(std::make_unique<TxmlNode>(u"Root")), FRoot(FOwnedRoot.get())
{
  FNode = FRoot;
}

TXMLIni::TXMLIni(const String& fileName) : TXMLIni()
{
  // With an empty fileName this returns early, as the name is unchanged, and the new empty tree
  // stays in use.
  SetFileName(fileName);
}

TXMLIni::TXMLIni(TStream& stream) : FStream(&stream), FOwnedRoot(LoadXMLStream(stream)), FRoot(FOwnedRoot.get())
{
  FNode = FRoot;
}

// The two stores share one tree but move their current keys independently. FSharedWith is declared
// last, so xmlIni is moved from only after the other initialisers have read it.
TXMLIni::TXMLIni(IXMLIniPtr xmlIni)
  : FFileName(xmlIni->GetFileName()),
    FNode(XMLNodeOf(xmlIni->GetKeyNode())),
    FRoot(XMLNodeOf(xmlIni->GetRoot())),
    FSharedWith(std::move(xmlIni))
{
}

// FNode stays null, so reads and writes throw until a key is opened. With neither file nor stream,
// Flush returns false.
TXMLIni::TXMLIni(TxmlNode& node) : FRoot(&node) {}

void TXMLIni::LoadTree()
{
  // The assignment frees the tree owned before, so FRoot and FNode must be set again at once, and
  // bookmarks into that tree become invalid.
  FOwnedRoot = LoadXMLFile(FFileName);
  FRoot = FOwnedRoot.get();
  FNode = FRoot;
  FSharedWith.reset();
}

void TXMLIni::SetFileName(const String& value)
{
  // Runs even when the name is unchanged, so setting the same name just saves. If Flush throws,
  // the old name and tree stay in place.
  if (!FFileName.empty() || FStream) Flush();
  if (value == FFileName) return;
  FStream = nullptr;
  FFileName = value;
  LoadTree();
}

void TXMLIni::Reload()
{
  FStream = nullptr;
  LoadTree();
}

bool TXMLIni::Flush()
{
  if (FReadOnly) return false;
  if (FStream) {
    FRoot->SaveToStream(*FStream, {}, kDefaultWriteXMLOptions);
    return true;
  }
  if (FFileName.empty()) return false;
  const std::size_t slash = FFileName.rfind(u'/');
  // The slash is kept: "data/set.xml" gives "data/", and a bare "set.xml" gives an empty folder,
  // so nothing is created.
  const StringView folder = slash == String::npos ? StringView() : StringView(FFileName).substr(0, slash + 1);
  if (!folder.empty() && !ForceFolder(folder))
    throw EInOutError(u"Cannot create folder \"" + String(folder) + u"\": " + GetLastErrorText());
  FRoot->SaveToFile(FFileName, {}, kDefaultWriteXMLOptions);
  return true;
}

// ---------------------------------------------------------------- keys

TxmlNode& TXMLIni::KeyForWriting()
{
  if (!FNode || FNode == FRoot) throw IniException(u"Open key before writing");
  return *FNode;
}

TxmlNode& TXMLIni::KeyForReading()
{
  if (!FNode) throw IniException(u"Open key before reading");
  return *FNode;
}

TxmlNode* TXMLIni::StartOf(StringView key) const { return key.starts_with(u'\\') ? FNode : FRoot; }

void TXMLIni::SectionClear()
{
  TxmlNode& node = KeyForWriting();
  node.Clear();
  if (node.Attr()) node.Attr()->Clear();
}

void TXMLIni::SectionDelete()
{
  KeyForWriting().Remove();
  // Remove has freed the element, so the pointer must not survive it.
  FNode = nullptr;
}

int TXMLIni::SectionCount() { return FNode && FNode->Attr() ? FNode->Attr()->Count() : 0; }

// On failure the current key stays at the deepest part found: for "A\B\C" with only A\B present, B
// becomes current and the result is false. OpenKey leaves no current key instead.
bool TXMLIni::FindKey(StringView key)
{
  FNode = StartOf(key);
  if (!FNode) return false;
  const std::size_t count = TokenCount(key, KeySeparators());
  for (std::size_t i = 1; i <= count; ++i) {
    TxmlNode* next = FNode->FindNode(ExtractToken(key, i, KeySeparators()));
    if (!next) return false;
    FNode = next;
  }
  return true;
}

bool TXMLIni::OpenKey(StringView key, bool canCreate, int index)
{
  TxmlNode* node = StartOf(key);
  const std::size_t count = TokenCount(key, KeySeparators());
  for (std::size_t i = 1; node && i <= count; ++i) {
    const String part = ExtractToken(key, i, KeySeparators());
    // FindNode writes the position found into its argument, so each part gets its own variable.
    // Only the last part honours index: with 2 the search starts at child 3, counting children of
    // all names. With canCreate, a new element is added even if a match exists at or before index.
    int after = i == count ? index : -1;
    TxmlNode* next = node->FindNode(part, after);
    if (!next && canCreate) {
      next = node->Add(part);
      next->SetValid(true);
    }
    node = next;
  }
  FNode = node;
  return node != nullptr;
}

bool TXMLIni::OpenKey(StringView key, StringView attr, bool canCreate)
{
  TxmlNode* node = StartOf(key);
  const std::size_t count = TokenCount(key, KeySeparators());
  for (std::size_t i = 1; node && i <= count; ++i) {
    const String part = ExtractToken(key, i, KeySeparators());
    node = i == count ? node->FindNode(part, attr) : node->FindNode(part);
  }
  FNode = node;
  if (node || !canCreate) return node != nullptr;

  StringView path = key;
  // "A\B\" is treated as "A\B": the name is B and the parent path is A.
  if (path.ends_with(u'\\')) path.remove_suffix(1);
  const std::size_t slash = path.rfind(u'\\');
  const String name(slash == StringView::npos ? path : path.substr(slash + 1));
  if (name.empty() || !OpenKey(slash == StringView::npos ? StringView() : path.substr(0, slash), true)) return false;
  // Adds without looking for the name again, so siblings may share a name and differ only in
  // attributes.
  FNode = FNode->Add(name);
  FNode->SetValid(true);
  // Every line of attr, so that the new element is found by the same lines next time.
  WrapXMLNode(FNode)->GetAttr()->SetText(attr);
  return true;
}

IXMLNodePtr TXMLIni::MoveKey(StringView source, StringView dest)
{
  OpenKey(source, true);
  TxmlNode* s = FNode;
  OpenKey(dest, true);
  TxmlNode* d = FNode;
  // Acts on the current key, which is dest since the second OpenKey, so dest loses its content
  // before it moves. After moving "A\X" to "A\Y", the element with the data answers to A\Y and the
  // emptied one to A\X.
  SectionClear();
  d->SetParent(s->Parent());
  const String destName = d->Name();
  d->SetName(s->Name());
  s->SetName(destName);
  return WrapXMLNode(d);
}

// ---------------------------------------------------------------- values

void TXMLIni::WriteString(const String& name, const String& value) { KeyForWriting().SetValues(name, value); }

String TXMLIni::ReadString(StringView name, const String& defaultValue)
{
  String value = KeyForReading().GetValues(name);
  // An attribute stored as empty text reads the same as a missing one.
  return value.empty() ? defaultValue : value;
}

void TXMLIni::WriteInteger(const String& name, int value) { KeyForWriting().SetValues(name, IntToStr(value)); }

int TXMLIni::ReadInteger(StringView name, int defaultValue)
{
  return StrToIntDef(KeyForWriting().GetValues(name), defaultValue);
}

void TXMLIni::WriteBool(const String& name, bool value)
{
  KeyForWriting().SetValues(name, value ? u"True" : u"False");
}

bool TXMLIni::ReadBool(StringView name, bool defaultValue)
{
  const String text = KeyForWriting().GetValues(name);
  if (text.empty()) return defaultValue;
  // Any other text, such as "yes", is false; the default applies only to missing or empty text.
  return text == u"1" || SameTextAscii(text, u"true");
}

TRect TXMLIni::ReadRect(StringView name, const TRect& defaultValue)
{
  const String text = ReadString(name, {});
  StringView body = Trim(text);
  if (body.starts_with(u'[')) body.remove_prefix(1);
  if (body.ends_with(u']')) body.remove_suffix(1);
  TRect rect = defaultValue;
  int* fields[] = {&rect.Left, &rect.Top, &rect.Right, &rect.Bottom};
  std::size_t start = 0;
  for (int* field : fields) {
    // Stops once the text is used up, since substr would throw past the end. Fields without a
    // number keep their default: "[10,,30]" over 1,2,3,4 gives 10,2,30,4.
    if (start > body.size()) break;
    std::size_t end = body.find(u',', start);
    if (end == StringView::npos) end = body.size();
    ReadNumber(body.substr(start, end - start), *field);
    start = end + 1;
  }
  return rect;
}

void TXMLIni::WriteRect(const String& name, const TRect& value)
{
  KeyForWriting().SetValues(name, u'[' + IntToStr(value.Left) + u',' + IntToStr(value.Top) + u',' +
                                      IntToStr(value.Right) + u',' + IntToStr(value.Bottom) + u']');
}

TPoint TXMLIni::ReadPoint(StringView name, const TPoint& defaultValue)
{
  const String text = ReadString(name, {});
  TPoint point = defaultValue;
  // Each separator set strips the bracket beside its own number, so "[5,7]" gives 5 and 7.
  ReadNumber(ExtractToken(text, 1, CharSet(u",[")), point.X);
  ReadNumber(ExtractToken(text, 2, CharSet(u",]")), point.Y);
  return point;
}

void TXMLIni::WritePoint(const String& name, const TPoint& value)
{
  KeyForWriting().SetValues(name, u'[' + IntToStr(value.X) + u',' + IntToStr(value.Y) + u']');
}

void TXMLIni::WriteList(const String& name, StringView text, int count)
{
  // Checks only for null, so unlike the attribute writers it also accepts the top node as current
  // key.
  if (!FNode) throw IniException(u"Open key before writing");
  FNode->OpenNode(name)->WriteList(SplitLines(text), count);
}

String TXMLIni::ReadList(StringView name)
{
  String text;
  TxmlNode* list = KeyForReading().FindNode(name);
  if (!list) return text;
  for (TxmlNode* item : list->Children()) {
    // Puts the break before every item but the first, so empty items keep their line: "a", "", "b"
    // gives two breaks in a row.
    if (item != list->GetNodes(0)) text += u"\r\n";
    text += Trim(item->GetValue());
  }
  return text;
}

int TXMLIni::ReadOrdValue(StringView name, StringView enumNames, int defaultValue)
{
  return KeyForReading().GetOrdValue(name, enumNames, defaultValue);
}

void TXMLIni::WriteOrdValues(const String& name, StringView enumNames, int value)
{
  KeyForWriting().SetOrdValue(name, enumNames, value);
}

}  // namespace qvx
