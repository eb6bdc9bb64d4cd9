/*
 * Translates macro names into contact fields: the constructor stores each name with its index in
 * the table, and GetField casts the index it finds back to TContactField. Position alone ties a
 * name to its field, so COMPANY at index 1 yields the field with the value 1.
 */
#include "Converter/Mail/Contacts/ContactHash.h"

#include <array>

#include "Common/xException.h"

namespace qvx {

namespace {

// In the order of TContactField.
constexpr std::array<StringView, cfAvatar + 1> kMacroNames = {
  u"FULL_NAME",     u"COMPANY",     u"JOB_TITLE",  u"FILE_AS",    u"EMAIL",          u"DISPLAY",
  u"WEB_ADDRESS",   u"IM_ADDRESS",  u"BUSINESS_FAX", u"BUSINESS_PHONE", u"HOME_PHONE", u"MOBILE_PHONE",
  u"BUSINESS_ADDRESS", u"NOTES",    u"NOTES_TXT",  u"DEPARTMENT", u"OFFICE",         u"PROFESSION",
  u"MANAGER",       u"ASSISTANT",   u"NICKNAME",   u"TITLE",      u"SUFFIX",         u"PARTNER",
  u"BIRTHDAY",      u"ANNIVERSARY", u"FIRST_NAME", u"LAST_NAME",  u"HOME_ADDRESS",   u"AVATAR"};

}  // namespace

TContactHash::TContactHash()
{
  for (std::size_t i = 0; i < kMacroNames.size(); ++i) FMacroHash.Add(kMacroNames[i], static_cast<int>(i));
}

TContactField TContactHash::GetField(StringView name) const
{
  // Tested before the lookup, so the result for an unknown name is never cast to a field.
  QVX_ASSERT(FMacroHash.Exists(name), "Assertion failure");
  return static_cast<TContactField>(FMacroHash.Get(name));
}

}  // namespace qvx
