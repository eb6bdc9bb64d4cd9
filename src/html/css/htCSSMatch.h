#pragma once
// Matching compound selectors and whole selector chains against elements.
// Prepare parses a chain's attribute conditions and picks for each compound
// the cheapest test that gives the full test's answer for its shape;
// TestElement walks the chain through the element's parents and preceding
// siblings. Matching runs for every element against every candidate selector,
// so nothing here allocates.
#include <span>

#include "Common/xTypes.h"
#include "html/css/htCSSSelector.h"

namespace html {

using qvx::String;
using qvx::StringView;

// The element side of matching; the styled node implements it. Every answer
// must be ready in constant time (the implementer caches the positions), so
// that nth-child tests keep a large table's styling linear.
struct ICSSElement {
  // Lower case.
  virtual StringView Tag() const = 0;
  // The value of the named attribute (HTML names ignore case); nil when absent.
  virtual const String* Attribute(StringView Name) const = 0;
  virtual bool HasAttributes() const = 0;
  // The "id" attribute; empty when there is none.
  virtual StringView Id() const = 0;
  // The element's classes, lower-cased, with their RSHash; more than one
  // entry is the multi-class case.
  virtual std::span<const TCSSClassRec> Classes() const = 0;
  // The parent element; nil at the top.
  virtual const ICSSElement* Parent() const = 0;
  // The nearest preceding sibling that is an element; nil for the first.
  virtual const ICSSElement* PreviousElement() const = 0;
  // Position among the parent's element children (text and comments not
  // counted), and among those with the element's tag; both from 0.
  virtual int ChildIndex() const = 0;
  virtual int TagIndex() const = 0;
  // The pseudo-class state: hover, focus, checked, empty and the structural
  // members first-child, last-child, only-child, first-/last-/only-of-type.
  virtual TCSSPseudoClasses CurrentPC() const = 0;

protected:
  ~ICSSElement() = default;
};

// Parses the attribute conditions of the chain and of its negations and
// chooses each compound's Matcher (negations always get the full test).
void Prepare(TCSSSelector& Selector);

// The full test of one compound under the pseudo-class state: tag, id,
// classes, pseudo-classes, attribute conditions, and none of its negations.
bool CSSMatchCompound(const TCSSSelector& Selector, const ICSSElement& Element, TCSSPseudoClasses State);

// Whether the chain whose rightmost compound is Selector matches the element
// while the pseudo-element Pseudo (pcBefore, pcAfter, pcMarker or pcNone) is
// computed. The chain must be prepared.
bool TestElement(const ICSSElement& Element, const TCSSSelector& Selector, TCSSPseudoClass Pseudo);

}  // namespace html
