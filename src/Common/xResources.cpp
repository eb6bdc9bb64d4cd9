/*
 * Keeps one process-wide table from upper-cased names to views of embedded data; registering and
 * finding fold the name alike and take the same lock, so "logo" and "LOGO" reach one entry.
 */
#include "Common/xResources.h"

#include <map>
#include <mutex>

#include "Common/xStartup.h"
#include "Common/xUnicode.h"

namespace qvx {

namespace {

struct ResourceTable {
  std::mutex Lock;
  std::map<String, std::string_view> Entries;
};

ResourceTable& Table()
{
  static ResourceTable table;
  return table;
}

}  // namespace

void RegisterResource(const String& name, std::string_view data)
{
  AssertRegistryOpen("resources");
  auto& table = Table();
  std::lock_guard guard(table.Lock);
  // Stores a view only, so the bytes must outlive the table.
  table.Entries[AsciiUpper(name)] = data;
}

std::optional<std::string_view> FindResource(StringView name)
{
  auto& table = Table();
  std::lock_guard guard(table.Lock);
  const auto it = table.Entries.find(AsciiUpper(name));
  if (it == table.Entries.end()) return std::nullopt;
  return it->second;
}

}  // namespace qvx
