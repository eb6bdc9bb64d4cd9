#include "Converter/Mail/net/NetMimeTable.h"

#include <mutex>

#include "Common/xFileUtil.h"
#include "Common/xHash.h"
#include "Common/xSysUtils.h"
#include "Common/xTextUtil.h"
#include "Common/xToken.h"
#include "Common/xUnicode.h"

namespace qvx {

namespace {

// /etc/mime.types is read up to this size.
constexpr std::int64_t kMaxMimeTypesFile = 4 * 1024 * 1024;

struct TMimeTable {
  THash<String, String> ExtensionOfType;  // "image/png" -> ".png"
  THash<String, String> TypeOfExtension;  // "png" -> "image/png"
};

const TMimeTable& SystemMimeTable()
{
  static TMimeTable table;
  static std::once_flag once;
  std::call_once(once, [] {
    const String text = Utf8ToString(ReadFileHead(u"/etc/mime.types", kMaxMimeTypesFile));
    static const TCharSet blanks = CharSet(u" \t");
    for (const String& line : SplitLines(text)) {
      if (line.empty() || line[0] == u'#') continue;
      const int parts = PartCount(line, blanks);
      if (parts < 2) continue;
      const String type = AsciiLower(ExtractPart(line, 0, blanks));
      String known;
      for (int i = 1; i < parts; ++i) {
        const String ext = AsciiLower(ExtractPart(line, i, blanks));
        if (ext.empty()) continue;
        if (!table.ExtensionOfType.Get(type, known)) table.ExtensionOfType.Put(type, u"." + ext);
        if (!table.TypeOfExtension.Get(ext, known)) table.TypeOfExtension.Put(ext, type);
      }
    }
  });
  return table;
}

}  // namespace

String ExtensionOfMimeType(StringView contentType)
{
  String ext;
  SystemMimeTable().ExtensionOfType.Get(AsciiLower(contentType), ext);
  return ext;
}

String MimeTypeOfExtension(StringView extension)
{
  String type;
  if (!extension.empty()) SystemMimeTable().TypeOfExtension.Get(AsciiLower(extension), type);
  return type;
}

}  // namespace qvx
