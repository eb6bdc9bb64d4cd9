#include "imaging/ieDictionary.h"

#include "Common/xUnicode.h"

namespace imaging {
namespace {

// The bucket count the store starts with; it grows like any hash table.
constexpr std::size_t kInitialBuckets = 103;

}  // namespace

TIEDictValue::TIEDictValue(qvx::String Text) : fValue(std::move(Text)) {}
TIEDictValue::TIEDictValue(const char16_t* Text) : fValue(qvx::String(Text)) {}
TIEDictValue::TIEDictValue(double Number) : fValue(Number) {}
TIEDictValue::TIEDictValue(bool Value) : fValue(Value) {}
TIEDictValue::TIEDictValue(TIEDictionary Dictionary)
    : fValue(std::make_unique<TIEDictionary>(std::move(Dictionary)))
{
}
TIEDictValue::TIEDictValue(TList List) : fValue(std::move(List)) {}
TIEDictValue::TIEDictValue(TIEDictValue&& Other) noexcept = default;
TIEDictValue& TIEDictValue::operator=(TIEDictValue&& Other) noexcept = default;
TIEDictValue::~TIEDictValue() = default;

TIEDictValue::TIEDictValue(const TIEDictValue& Other) : fValue(false)
{
  *this = Other;
}

TIEDictValue& TIEDictValue::operator=(const TIEDictValue& Other)
{
  if (this == &Other)
    return *this;
  if (const auto* nested = std::get_if<std::unique_ptr<TIEDictionary>>(&Other.fValue))
    fValue = std::make_unique<TIEDictionary>(**nested);
  else if (const TList* list = Other.List())
    fValue = TList(*list);
  else if (const qvx::String* text = Other.Text())
    fValue = *text;
  else if (const double* number = Other.Number())
    fValue = *number;
  else
    fValue = *Other.Bool();
  return *this;
}

const TIEDictionary* TIEDictValue::Dictionary() const
{
  const auto* nested = std::get_if<std::unique_ptr<TIEDictionary>>(&fValue);
  return nested ? nested->get() : nullptr;
}

TIEDictionary* TIEDictValue::Dictionary()
{
  auto* nested = std::get_if<std::unique_ptr<TIEDictionary>>(&fValue);
  return nested ? nested->get() : nullptr;
}

TIEDictionary::TIEDictionary() : fItems(kInitialBuckets) {}

void TIEDictionary::Insert(qvx::StringView Key, TIEDictValue Value)
{
  qvx::String folded = qvx::AsciiLower(Key);
  const auto at = fItems.find(folded);
  if (at != fItems.end())
    at->second.Value = std::move(Value);
  else
    fItems.emplace(std::move(folded), TItem{qvx::String(Key), std::move(Value)});
}

const TIEDictValue* TIEDictionary::Get(qvx::StringView Key) const
{
  const auto at = fItems.find(qvx::AsciiLower(Key));
  return at == fItems.end() ? nullptr : &at->second.Value;
}

TIEDictValue* TIEDictionary::Get(qvx::StringView Key)
{
  const auto at = fItems.find(qvx::AsciiLower(Key));
  return at == fItems.end() ? nullptr : &at->second.Value;
}

bool TIEDictionary::Remove(qvx::StringView Key)
{
  return fItems.erase(qvx::AsciiLower(Key)) != 0;
}

std::vector<qvx::String> TIEDictionary::Keys() const
{
  std::vector<qvx::String> keys;
  keys.reserve(fItems.size());
  for (const auto& [folded, item] : fItems)
    keys.push_back(item.Key);
  return keys;
}

}  // namespace imaging
