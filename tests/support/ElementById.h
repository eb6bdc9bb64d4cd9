#pragma once
// The element of a document with an id, for layout tests.
#include <gtest/gtest.h>

#include "html/layout/htDocument.h"

namespace qvx::testing {

// A test failure when no element has the id.
inline html::TElement& ElementById(html::THtDocument& Document, html::StringView Id)
{
  html::THtNode* Node = Document.FindNodebyAttr(u"", u"id", Id);
  EXPECT_NE(Node, nullptr);
  return *static_cast<html::TElement*>(Node);
}

}  // namespace qvx::testing
