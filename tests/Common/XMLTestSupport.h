#pragma once
#include <memory>
#include <string_view>

#include "Common/xXMLParser.h"

namespace qvx::testing {

// The document read from bytes, under a root element "Root".
inline std::unique_ptr<TxmlNode> Parse(std::string_view bytes)
{
  auto root = std::make_unique<TxmlNode>(u"Root");
  TxmlParser(*root).LoadFromBytes(bytes);
  return root;
}

}  // namespace qvx::testing
