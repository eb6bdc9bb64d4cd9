#pragma once
// Property trees for MSG files the tests write with our own writer.
#include "Converter/Mail/msg/smMessage.h"

namespace qvx::testing {

inline TMSGProperty& Put(TMSGProperties& list, std::uint32_t tag, TMSGValue value)
{
  TMSGProperty& p = list.Add();
  p.TagID = tag;
  if (const auto* bytes = std::get_if<RawByteString>(&value)) p.ValueLength = static_cast<std::uint32_t>(bytes->size());
  p.Value = std::move(value);
  return p;
}

// A storage of the given name; its properties are the returned list.
inline TMSGProperties& Container(TMSGProperties& list, std::uint32_t tag, const String& name)
{
  return Put(list, tag, name).SubProperties();
}

// The properties stream, which holds the fixed-size values of its storage.
inline TMSGProperties& PropertiesStream(TMSGProperties& list)
{
  return Container(list, 0, u"__properties_version1.0");
}

}  // namespace qvx::testing
