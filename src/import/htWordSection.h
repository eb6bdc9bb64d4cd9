#pragma once
// The page setup of one section of a binary Word document, read from the
// section's property modifiers; lengths in CSS pixels.
#include <cstdint>

#include "import/htWordProperties.h"

namespace html {

struct TWordSection {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Right = 0;
  std::int32_t Bottom = 0;
  std::int32_t HeaderDistance = 0;
  std::int32_t FooterDistance = 0;
  bool TitlePage = false;  // a different first page
  std::int32_t PageWidth = 0;
  std::int32_t PageHeight = 0;
  std::int32_t BreakKind = 0;
  std::int32_t CpFirst = 0;  // the section's first character position
  std::int32_t CpLim = 0;    // the next section's
};

// Clears the record and fills it from the modifiers; an absent one leaves its
// default (A4 portrait, margins 0, header and footer 720 twips, break kind 2).
void ReadSectionPageSetup(const TWordPropertyList& Props, TWordSection& Setup);

}  // namespace html
