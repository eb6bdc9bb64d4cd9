#pragma once
// The base of the tasks that render an HTML source: it turns what it is given
// (a local file, an Internet shortcut) into a local HTML file for the
// descendant's rendering, and resolves the page's relative URLs against the
// source's folder.
#include "Converter/Core/Formats/cmHTMLProp.h"
#include "Converter/Core/cmTask.h"

namespace qvx {

class TCustomHTMLTask : public TCustomTask {
public:
  explicit TCustomHTMLTask(THTMLConvertProperties& Properties);

  // A ".url" source is followed to its URL; a web source raises (DownloadFile);
  // for the Chrome engine a UTF-16 file is rendered from a UTF-8 copy, deleted
  // afterwards.
  TConvertResult Convert(const String& Source, const String& Dest, const TCustomInfoRef& CustomInfo) override;
  // The absolute form of a URL of the page, combined with URLRoot. Raw gives
  // the combined URL; otherwise a "file:" URL or a path comes back as a
  // URL-decoded path, and as Relative itself when its escapes are not valid.
  String CombineURL(const String& Relative, bool Raw) const;

  // The folder of the current source, with its trailing delimiter.
  const String& URLRoot() const { return FURLRoot; }
  THTMLConvertProperties& HTMLProperties() const { return static_cast<THTMLConvertProperties&>(FProperties); }

protected:
  // The rendering of the local HTML file.
  virtual TConvertResult InternalConvert(const String& FileName, const String& Dest) = 0;
  // Right before InternalConvert.
  virtual void BeforeConvert(const String& FileName, const String& Content) { (void)FileName, (void)Content; }

  String FURLRoot;
};

// The value "URL" of the section "InternetShortcut" of an INI-format file
// (names without regard to ASCII case); empty when absent.
String ReadInternetShortcutURL(const String& FileName);
// The file exists, is longer than 2 bytes, and its second byte is 0 or it
// starts with the bytes FE FF.
bool IsUnicodeFile(const String& FileName);
// Source read as UTF-16 (little-endian, big-endian after the bytes FE FF),
// written to Dest as UTF-8, each line ended by a line break.
void ConvertToUTF8File(const String& Source, const String& Dest);

}  // namespace qvx
