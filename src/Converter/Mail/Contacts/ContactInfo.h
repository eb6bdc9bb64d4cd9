#pragma once
// The HTML page of the contact preview, built from the template resource
// CONTACT_PREVIEW_TEMPLATE for any contact card.
#include <memory>
#include <utility>
#include <vector>

#include "Common/xStreams.h"
#include "Converter/Mail/Contacts/ContactHash.h"

namespace qvx {

// The pictures an HTML view shows, by the names the page refers to.
using TImageStreams = std::vector<std::pair<String, std::unique_ptr<TStream>>>;

class TContactInfo {
public:
  // The page of the contact. Field values are escaped as HTML text. images
  // gets the contact's picture (or the built-in CONTACT_PREVIEW_AVATAR) under
  // "avatar", replacing an earlier one.
  String BuildHTML(IContact& contact, TImageStreams& images);

private:
  std::unique_ptr<TContactHash> FContactHash;
};

}  // namespace qvx
