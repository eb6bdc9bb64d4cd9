#pragma once
// The registry from tag name to node class. The parser creates every node
// through GetElementClass, so the registry decides which class a tag becomes;
// the layout subsystem fills it with its element classes, the class for text
// nodes ("") and the default class ("*").
#include "Common/xTypes.h"
#include "html/base/htDictionary.h"
#include "html/dom/htNode.h"

namespace html {

using qvx::String;
using qvx::StringView;

struct THtElementClassContainer {
  THtElementClassContainer(String ATag, THtNodeClass AClass) : Tag(std::move(ATag)), ElementClass(AClass) {}
  String Tag;  // lower case
  THtNodeClass ElementClass;
};

class TElementClasses : public THtObjectDictionary<std::unique_ptr<THtElementClassContainer>> {
public:
  TElementClasses();

  THtNodeClass DefaultClass = nullptr;  // for tags without an entry
  THtNodeClass TextClass = nullptr;     // for text nodes
  THtNodeClass BaseClass = &CreateNodeOf<THtmlNode>;  // when there is no default class

  // An empty tag gives TextClass; otherwise the tag's class (any case), else
  // DefaultClass when set, else BaseClass.
  THtNodeClass GetElementClass(StringView Tag) const;
  // Stores the class under the lower-cased tag (a later registration
  // replaces an earlier one); "*" also sets DefaultClass, "" TextClass.
  void RegisterElementClass(StringView Tag, THtNodeClass AClass);

  // The process's registry; filled at start-up, read-only afterwards.
  static TElementClasses& Global();
};

}  // namespace html
