/*
 * Keeps node classes under lower-cased tag names, folding case both when storing and when looking
 * up, with two separate fields for text nodes and tags without an entry.
 */
#include "html/dom/htElementClasses.h"

#include "Common/xStartup.h"
#include "Common/xUnicode.h"

namespace html {

TElementClasses::TElementClasses()
    : THtObjectDictionary<std::unique_ptr<THtElementClassContainer>>(127, nullptr, &THtElementClassContainer::Tag)
{
}

THtNodeClass TElementClasses::GetElementClass(StringView Tag) const
{
  if (Tag.empty()) return TextClass;
  THtElementClassContainer* container;
  if (TryGetValue(qvx::AsciiLower(Tag), container)) return container->ElementClass;
  return DefaultClass ? DefaultClass : BaseClass;
}

void TElementClasses::RegisterElementClass(StringView Tag, THtNodeClass AClass)
{
  // Documents may keep registries of their own; only the global one is sealed.
  if (this == &Global()) qvx::AssertRegistryOpen("element classes");
  const String tag = qvx::AsciiLower(Tag);
  AddObject(std::make_unique<THtElementClassContainer>(tag, AClass));
  // GetElementClass answers from these two fields for empty and unknown tags, not from the entries
  // just stored, so both must be set here.
  if (tag == u"*") DefaultClass = AClass;
  if (tag.empty()) TextClass = AClass;
}

TElementClasses& TElementClasses::Global()
{
  static TElementClasses registry;
  return registry;
}

}  // namespace html
