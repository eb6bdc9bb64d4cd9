/*
 * Loads gettext catalogues into a hash map and looks texts up in the installed one. FromFile reads
 * the bytes and FromBytes walks the two string tables through TMoReader, which checks each offset
 * against the buffer before reading. The installed catalogue is a shared pointer to const data
 * behind a mutex. Lookups copy the pointer under the lock and search outside it, so replacing the
 * catalogue does not disturb a lookup in progress.
 */
#include "platform/ui/uiTranslate.h"

#include <mutex>

#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"

namespace qvx {

namespace {

// No catalogue of the program comes near this; anything larger is refused unread.
constexpr std::int64_t kMaxCatalogueSize = 64 * 1024 * 1024;
constexpr std::uint32_t kMoMagic = 0x950412DEu;
constexpr std::uint32_t kMoMagicSwapped = 0xDE120495u;

class TMoReader {
public:
  // The magic is read while FBigEndian is still false, that is, as little-endian. If it comes out
  // swapped, the file is big-endian and later words are read the other way round.
  explicit TMoReader(const RawByteString& Bytes) : FBytes(Bytes)
  {
    const std::uint32_t magic = Word(0);
    if (magic == kMoMagicSwapped)
      FBigEndian = true;
    else if (magic != kMoMagic)
      throw ETranslationCatalogue(u"Not a gettext catalogue");
  }

  std::uint32_t Word(std::size_t Offset) const
  {
    // Testing the offset first keeps the unsigned subtraction from wrapping; Offset + 4 is never
    // formed, so it cannot overflow.
    if (Offset > FBytes.size() || FBytes.size() - Offset < 4) throw ETranslationCatalogue(u"Gettext catalogue is cut short");
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      // Bytes are taken from the most significant down: little-endian DE 12 04 95 is read from
      // index 3 to 0 and gives 0x950412DE.
      const auto byte = static_cast<unsigned char>(FBytes[Offset + (FBigEndian ? i : 3 - i)]);
      value = (value << 8) | byte;
    }
    return value;
  }

  // The text described by the table entry at Offset (length, then position), up
  // to its first NUL: a plural entry holds its forms separated by NULs.
  std::string_view Text(std::size_t Offset) const
  {
    const std::uint32_t length = Word(Offset);
    const std::uint32_t position = Word(Offset + 4);
    if (position > FBytes.size() || FBytes.size() - position < length)
      throw ETranslationCatalogue(u"Gettext catalogue text lies outside the file");
    const std::string_view text(FBytes.data() + position, length);
    // Without a NUL, find gives npos and substr keeps the whole text.
    return text.substr(0, text.find('\0'));
  }

private:
  // Only a reference, and Text returns views into the same bytes, so the buffer must outlive both.
  const RawByteString& FBytes;
  bool FBigEndian = false;
};

std::mutex& CatalogueLock()
{
  static std::mutex lock;
  return lock;
}

std::shared_ptr<const TMoCatalogue>& CurrentCatalogue()
{
  static std::shared_ptr<const TMoCatalogue> catalogue;
  return catalogue;
}

}  // namespace

TMoCatalogue TMoCatalogue::FromBytes(const RawByteString& Bytes)
{
  const TMoReader reader(Bytes);
  const std::uint32_t count = reader.Word(8);
  const std::uint32_t originals = reader.Word(12);
  const std::uint32_t translations = reader.Word(16);
  // Each entry takes 8 bytes in both tables, so the count cannot pass the file's size.
  if (count > Bytes.size() / 8) throw ETranslationCatalogue(u"Gettext catalogue is cut short");
  TMoCatalogue catalogue;
  catalogue.FEntries.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    // Entry i lies i * 8 bytes into its table: with the table at 28, entry 2 is at 44. Widening
    // before the arithmetic avoids a 32-bit wrap where size_t is larger.
    const std::string_view original = reader.Text(std::size_t{originals} + std::size_t{i} * 8);
    const std::string_view translation = reader.Text(std::size_t{translations} + std::size_t{i} * 8);
    // The empty original is the catalogue's header, not a text of the program.
    if (original.empty() || translation.empty()) continue;
    // If an original occurs twice, the later translation wins.
    catalogue.FEntries.insert_or_assign(Utf8ToString(original), Utf8ToString(translation));
  }
  return catalogue;
}

TMoCatalogue TMoCatalogue::FromFile(const String& FileName)
{
  try {
    const std::int64_t size = GetFileSize64(FileName);
    if (size < 0) throw ETranslationCatalogue(u"Can not read gettext catalogue");
    if (size > kMaxCatalogueSize) throw ETranslationCatalogue(u"Gettext catalogue is too large");
    return FromBytes(ReadFileHead(FileName, kMaxCatalogueSize));
  } catch (ETranslationCatalogue& e) {
    e.SetContext(FileName);
    // Rethrows the same exception object, now carrying the file name.
    throw;
  }
}

// The pointer leads into the map, so it is valid only as long as the catalogue lives.
const String* TMoCatalogue::Find(const String& Text) const
{
  const auto found = FEntries.find(Text);
  return found == FEntries.end() ? nullptr : &found->second;
}

String TranslateText(const String& Text)
{
  // This copy keeps the catalogue alive until the translation has been copied into the result.
  std::shared_ptr<const TMoCatalogue> catalogue;
  {
    const std::lock_guard<std::mutex> lock(CatalogueLock());
    catalogue = CurrentCatalogue();
  }
  if (catalogue)
    if (const String* translation = catalogue->Find(Text)) return *translation;
  return Text;
}

void SetTranslationCatalogue(std::shared_ptr<const TMoCatalogue> Catalogue)
{
  const std::lock_guard<std::mutex> lock(CatalogueLock());
  CurrentCatalogue() = std::move(Catalogue);
}

}  // namespace qvx
