/*
 * Turns a paragraph into glyph ids, each tied to the characters it stands for, or into nothing
 * when the text needs no shaping. Shape asks VisualItems for direction runs, which AddScriptItems
 * cuts further by script; IsComplex then decides whether HarfBuzz is called at all. Offsets, from
 * TItem to the finished glyph, count code units from the start of the whole text, so clusters
 * compare directly with item bounds. The constructor builds one HarfBuzz font over the shared file
 * bytes, and Shape reuses it.
 */
#include "pdf/pdfShaping.h"

#include <algorithm>

#include <hb-ot.h>
#include <hb.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

namespace pdf {

namespace {

// One run of one script and one direction; Start and Length in code units.
struct TItem {
  std::int32_t Start = 0, Length = 0;
  UScriptCode Script = USCRIPT_COMMON;
  bool RightToLeft = false;
};

// Leaves i on the last code unit of the character it read: a surrogate pair moves i by one, so the
// caller's own ++i steps past the whole pair.
UScriptCode ScriptAt(StringView text, std::int32_t& i)
{
  UChar32 c = text[i];
  if (U16_IS_LEAD(text[i]) && i + 1 < static_cast<std::int32_t>(text.size()) && U16_IS_TRAIL(text[i + 1])) {
    c = U16_GET_SUPPLEMENTARY(text[i], text[i + 1]);
    ++i;
  }
  UErrorCode status = U_ZERO_ERROR;
  const UScriptCode script = uscript_getScript(c, &status);
  return U_SUCCESS(status) ? script : USCRIPT_COMMON;
}

// Splits a directional run at script changes; common and inherited characters
// (blanks, digits, marks) join the script before them.
void AddScriptItems(StringView text, std::int32_t start, std::int32_t length, bool rightToLeft,
                    std::vector<TItem>& items)
{
  std::vector<TItem> run;
  for (std::int32_t i = start; i < start + length; ++i) {
    const std::int32_t at = i;
    const UScriptCode script = ScriptAt(text, i);
    const bool neutral = script == USCRIPT_COMMON || script == USCRIPT_INHERITED;
    // In "(ab я" the bracket opens a common item, "a" turns it Latin, the blank joins it and "я"
    // opens a Cyrillic one: items at 0 (length 4) and 4 (length 1).
    if (run.empty() || (!neutral && run.back().Script != script && run.back().Script != USCRIPT_COMMON))
      run.push_back({at, 0, script, rightToLeft});
    else if (!neutral && run.back().Script == USCRIPT_COMMON)
      run.back().Script = script;
    run.back().Length = i + 1 - run.back().Start;
  }
  // Only the order of the items is reversed; each still names its characters in logical order, as
  // HarfBuzz expects them.
  if (rightToLeft) std::reverse(run.begin(), run.end());
  items.insert(items.end(), run.begin(), run.end());
}

// The items of the paragraph in visual order; none when ICU fails.
std::optional<std::vector<TItem>> VisualItems(StringView text, bool rightToLeft)
{
  UErrorCode status = U_ZERO_ERROR;
  UBiDi* bidi = ubidi_openSized(static_cast<std::int32_t>(text.size()), 0, &status);
  std::vector<TItem> items;
  // Level 1 forces a right-to-left base; UBIDI_DEFAULT_LTR takes the base from the first strong
  // character, and left to right if there is none.
  if (U_SUCCESS(status))
    ubidi_setPara(bidi, reinterpret_cast<const UChar*>(text.data()), static_cast<std::int32_t>(text.size()),
                  rightToLeft ? 1 : UBIDI_DEFAULT_LTR, nullptr, &status);
  const std::int32_t runs = U_SUCCESS(status) ? ubidi_countRuns(bidi, &status) : 0;
  for (std::int32_t r = 0; U_SUCCESS(status) && r < runs; ++r) {
    std::int32_t start = 0, length = 0;
    const bool rtl = ubidi_getVisualRun(bidi, r, &start, &length) == UBIDI_RTL;
    AddScriptItems(text, start, length, rtl, items);
  }
  ubidi_close(bidi);
  if (U_FAILURE(status)) return std::nullopt;
  return items;
}

// Scripts whose letters change shape or order with their neighbours: the
// right-to-left ones and the joining, Indic and South-East Asian scripts.
bool IsComplexScript(UScriptCode script)
{
  static constexpr UScriptCode kComplex[] = {
      USCRIPT_DEVANAGARI, USCRIPT_BENGALI,  USCRIPT_GURMUKHI, USCRIPT_GUJARATI,  USCRIPT_ORIYA,
      USCRIPT_TAMIL,      USCRIPT_TELUGU,   USCRIPT_KANNADA,  USCRIPT_MALAYALAM, USCRIPT_SINHALA,
      USCRIPT_THAI,       USCRIPT_LAO,      USCRIPT_TIBETAN,  USCRIPT_MYANMAR,   USCRIPT_KHMER,
      USCRIPT_MONGOLIAN,  USCRIPT_BALINESE, USCRIPT_JAVANESE, USCRIPT_LANNA,     USCRIPT_NEW_TAI_LUE};
  return uscript_isRightToLeft(script) ||
         std::find(std::begin(kComplex), std::end(kComplex), script) != std::end(kComplex);
}

// Direction counts as well as script: punctuation alone in a right-to-left run has the common
// script, yet needs reordering.
bool IsComplex(const std::vector<TItem>& items)
{
  return std::any_of(items.begin(), items.end(),
                     [](const TItem& item) { return item.RightToLeft || IsComplexScript(item.Script); });
}

}  // namespace

TPdfShaper::TPdfShaper(std::shared_ptr<const TFontBytes> fontFile, std::uint32_t face) : FFile(std::move(fontFile))
{
  // The blob refers to the bytes without copying them and has no destroy callback, so FFile must
  // outlive FFont.
  hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(FFile->data()), static_cast<unsigned>(FFile->size()),
                                   HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  hb_face_t* hbFace = hb_face_create(blob, face);
  FFont = hb_font_create(hbFace);
  // The font holds the face and the face the blob; these calls give up only the local references.
  hb_face_destroy(hbFace);
  hb_blob_destroy(blob);
}

TPdfShaper::~TPdfShaper()
{
  hb_font_destroy(FFont);
}

std::optional<std::vector<TPdfShapedGlyph>> TPdfShaper::Shape(StringView text, bool rightToLeft) const
{
  if (text.empty()) return std::nullopt;
  const auto items = VisualItems(text, rightToLeft);
  if (!items || !IsComplex(*items)) return std::nullopt;
  std::vector<TPdfShapedGlyph> glyphs;
  hb_buffer_t* buffer = hb_buffer_create();
  for (const TItem& item : *items) {
    hb_buffer_clear_contents(buffer);
    // The whole text goes in with the item's range, so letters at an item's edge see their
    // neighbours, and clusters come back as offsets into the whole text.
    hb_buffer_add_utf16(buffer, reinterpret_cast<const std::uint16_t*>(text.data()), static_cast<int>(text.size()),
                        static_cast<unsigned>(item.Start), item.Length);
    hb_buffer_set_direction(buffer, item.RightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer, hb_script_from_string(uscript_getShortName(item.Script), -1));
    // Fills in only what is still unset, here the language; direction and script stay as the item
    // has them.
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(FFont, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    // A cluster's characters run to the next cluster's start (of the item, in logical order).
    std::vector<std::uint32_t> starts(count);
    for (unsigned i = 0; i < count; ++i) starts[i] = infos[i].cluster;
    // Right-to-left glyphs come with falling clusters, so the starts are sorted before the search
    // below.
    std::sort(starts.begin(), starts.end());
    const auto itemEnd = static_cast<std::uint32_t>(item.Start + item.Length);
    std::uint32_t previous = itemEnd;  // no cluster is the item's end
    for (unsigned i = 0; i < count; ++i) {
      const std::uint32_t cluster = infos[i].cluster;
      const bool mark =
          hb_ot_layout_get_glyph_class(hb_font_get_face(FFont), infos[i].codepoint) == HB_OT_LAYOUT_GLYPH_CLASS_MARK ||
          u_charType(text[cluster]) == U_NON_SPACING_MARK;
      // Skipping before previous is updated lets the next glyph of the same cluster carry its
      // characters.
      if (positions[i].x_advance == 0 && !mark) continue;
      const auto next = std::upper_bound(starts.begin(), starts.end(), cluster);
      const std::uint32_t end = next == starts.end() ? itemEnd : *next;
      const bool first = cluster != previous;
      previous = cluster;
      // For an item of 5 units at 0 with clusters 3, 3, 0 the lengths are 2, 0 and 3.
      glyphs.push_back({static_cast<std::uint16_t>(infos[i].codepoint), cluster, first ? end - cluster : 0});
    }
  }
  hb_buffer_destroy(buffer);
  return glyphs;
}

}  // namespace pdf
