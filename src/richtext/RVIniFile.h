#pragma once
// A small INI text of our own for style-sheet settings: sections of
// key=value lines, keys compared without regard to ASCII case.
#include <unordered_map>
#include <string>
#include <vector>

#include "richtext/RVTypes.h"

namespace richtext {

class TRVIniFile {
public:
  // Settings files larger than this are refused (they come from outside).
  static constexpr std::size_t MaxTextSize = 16 * 1024 * 1024;

  void LoadFromText(std::string_view Utf8);
  std::string SaveToText() const;
  // False when the file cannot be read or written, or is too large.
  bool LoadFromFile(const std::string& FileName);
  bool SaveToFile(const std::string& FileName) const;

  bool SectionExists(const String& Section) const;
  bool ValueExists(const String& Section, const String& Key) const;
  void EraseSection(const String& Section);
  String ReadString(const String& Section, const String& Key, const String& Default) const;
  void WriteString(const String& Section, const String& Key, const String& Value);
  // Unreadable numbers give the default.
  int ReadInteger(const String& Section, const String& Key, int Default) const;
  void WriteInteger(const String& Section, const String& Key, int Value);
  // "Yes"/"No"; a value is true when its upper case is "YES".
  bool ReadBool(const String& Section, const String& Key, bool Default) const;
  void WriteBool(const String& Section, const String& Key, bool Value);

private:
  struct TSection {
    String Name;
    std::vector<std::pair<String, String>> Values;
    std::unordered_map<String, std::size_t> Lookup;  // upper-cased key -> value index
    const String* Find(const String& Key) const;
    void Set(const String& Key, const String& Value);
  };
  const TSection* FindSection(const String& Name) const;
  TSection& GetSection(const String& Name);
  std::vector<TSection> FSections;
  std::unordered_map<String, std::size_t> FSectionLookup;
};

// Pattern keys: the one "%s" of Pattern replaced by Word.
String RVKey(const String& Pattern, const String& Word);
// A pattern inside a pattern ("Para%s0" with "Border%s" gives "ParaBorder%s0").
String RVSubPattern(const String& Pattern, const String& SubPattern);

// Settings values written only when they differ from their default.
void RVWriteInt(TRVIniFile& Ini, const String& Section, const String& Key, int Value, int Default);
void RVWriteBool(TRVIniFile& Ini, const String& Section, const String& Key, bool Value, bool Default);
// Text with characters above 127 also gets a Key_Hex twin of four hex digits per unit.
void RVWriteString(TRVIniFile& Ini, const String& Section, const String& Key, const String& Value, const String& Default);
String RVReadString(const TRVIniFile& Ini, const String& Section, const String& Key, const String& Default);
// Long texts in 500-character pieces under Key_0, Key_1...
void RVWriteLongString(TRVIniFile& Ini, const String& Section, const String& Key, const String& Value);
String RVReadLongString(const TRVIniFile& Ini, const String& Section, const String& Key);

}  // namespace richtext
