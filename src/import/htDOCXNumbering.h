#pragma once
// One DOCX numbering instance ("w:num") seen through its abstract numbering:
// the 21 levels' formats, start values and level texts, the marker rules of
// ordered levels, the running counters (shared by every instance of one
// abstract numbering) and the marker text of a paragraph whose list was
// interrupted.
#include <array>
#include <cstdint>
#include <memory>

#include "Common/xTypes.h"

namespace html {

using qvx::String;
using qvx::StringView;

class TDOCXDocument;
class THtXMLNode;

enum class TDOCXNumberFormat : std::uint8_t { Bullet, Decimal, LowerLetter, UpperLetter, LowerRoman, UpperRoman, None };

constexpr int kDOCXListLevels = 21;

// The counters of the ordered levels of one abstract numbering.
using TDOCXSharedCounters = std::array<std::int32_t, kDOCXListLevels>;

struct TDOCXListLevel {
  std::int32_t Start = 0;
  std::int32_t Counter = 0;  // unordered levels only; ordered ones count in the shared counters
  TDOCXNumberFormat Format = TDOCXNumberFormat::Bullet;
  const THtXMLNode* Props = nullptr;  // the level's "w:pPr"
  String Text;                        // "w:lvlText"
};

class TDOCXNumbering {
public:
  // Num may be null (an id the numbering part does not define): every level
  // is then a bullet level with an empty text and start 0. The ordered
  // levels take their marker classes from the document, which writes one
  // rule per distinct marker, however many instances share it.
  TDOCXNumbering(const THtXMLNode* Num, TDOCXDocument& Document);

  static bool IsOrdered(TDOCXNumberFormat Format);
  static bool ValidLevel(std::int32_t Level) { return Level >= 0 && Level < kDOCXListLevels; }

  // The level's counter grows by one; an ordered level's count is shared by
  // the abstract numbering's instances and resets their deeper levels.
  void AdvanceLevel(std::int32_t Level);
  // The level's marker: its text with each "%n" of levels up to it replaced
  // by that level's count (escaped for HTML), or "&#9679;" for a bullet
  // without text; then a blank.
  String MarkerText(std::int32_t Level) const;

  const TDOCXListLevel& Level(std::int32_t Level) const { return FLevels[static_cast<std::size_t>(Level)]; }
  // The class of an ordered level's list ("lfm" + the numbering id of the
  // first instance with that marker + "_" + its level); empty for others.
  const String& MarkerClass(std::int32_t Level) const { return FMarkerClasses[static_cast<std::size_t>(Level)]; }
  std::int32_t Counter(std::int32_t Level) const;
  // "w:numId" of the instance.
  const String& NumId() const { return FNumId; }
  std::int32_t AbstractId() const { return FAbstractId; }
  bool Interrupted = false;

private:
  void ReadLevel(const THtXMLNode& Lvl, const THtXMLNode* Num);
  // The "content" value of the level's marker rule.
  String MarkerContent(std::int32_t Level) const;

  std::array<TDOCXListLevel, kDOCXListLevels> FLevels;
  std::array<String, kDOCXListLevels> FMarkerClasses;
  std::shared_ptr<TDOCXSharedCounters> FShared;
  String FNumId;
  std::int32_t FAbstractId = -1;
};

// The CSS counter style of a format: "decimal", "lower-alpha", …; empty for
// unordered formats.
StringView CounterStyle(TDOCXNumberFormat Format);
// A count as letters the way CSS lower-alpha counts: a…z, aa, ab, …; Upper
// for upper case. Counts below 1 count as 1.
String LetterCount(std::int32_t Value, bool Upper);

}  // namespace html
