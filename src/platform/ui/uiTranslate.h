#pragma once
// The translation layer: every text the windows show passes TranslateText. With
// no catalogue loaded it answers the English text itself; a gettext catalogue
// (.mo) maps English texts to those of one language.
#include <memory>
#include <unordered_map>

#include "Common/xException.h"
#include "Common/xTypes.h"

namespace qvx {

QVX_DECLARE_EXCEPTION(ETranslationCatalogue, Exception);

// A gettext catalogue read into memory: original text to translation. Texts are
// UTF-8 in the file; a plural entry is found by its singular text.
class TMoCatalogue {
public:
  // Raises ETranslationCatalogue when the bytes are not a catalogue.
  static TMoCatalogue FromBytes(const RawByteString& Bytes);
  // Raises ETranslationCatalogue (with the file as source) when the file cannot be read or is no catalogue.
  static TMoCatalogue FromFile(const String& FileName);

  // The translation of Text; none when the catalogue has none (or an empty one).
  const String* Find(const String& Text) const;
  std::size_t Count() const { return FEntries.size(); }

private:
  std::unordered_map<String, String> FEntries;
};

// The texts of the program: the loaded catalogue's translation, else Text.
String TranslateText(const String& Text);
// Replaces the program's catalogue; none returns to English.
void SetTranslationCatalogue(std::shared_ptr<const TMoCatalogue> Catalogue);

}  // namespace qvx
