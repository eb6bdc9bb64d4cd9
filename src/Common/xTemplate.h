#pragma once
// Templates of literal text and macros: "[name]" or "[name:format]" with the
// caller's brackets and divider. The caller parses a template once, gives each
// macro it knows a value, and reads the result with Value().
#include <concepts>
#include <cstdint>
#include <vector>

#include "Common/xDateTime.h"
#include "Common/xTypes.h"

namespace qvx {

struct TMacro {
  String Name;    // lower case when the macro has a format
  String Format;  // the trimmed text after the divider; empty when none
  String Value;   // set by the caller

  // Compares with the name regardless of ASCII letter case.
  bool IsName(StringView name) const;

  // A number left-padded with "0" to the width Format gives (none when Format is no number).
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  String Get(T value) const
  {
    return FormatInteger(static_cast<long long>(value));
  }
  // A date-time formatted with Format; without one, a date uses the short date
  // format and a pure time "hhnnss".
  String Get(TDateTime value) const;
  // A piece of a text chosen by Format:
  //   "From-To"  characters From to To (1-based; either side may be left out)
  //   "N"        the first N characters
  //   "*c"       the part before the first c (the whole text when c does not occur)
  //   "ab"       the part after the first a up to the next b, further a's dropped
  //   "a"        the part after the first a, further a's dropped
  //   empty      the whole text
  String Get(StringView value) const;

  // The macro as template text: "[name]" or "[name:format]".
  String Source() const;

private:
  String FormatInteger(long long value) const;
};

enum TTemplateOption : unsigned {
  toFileName = 1u << 0,      // make the result a valid file name
  toAllowFolders = 1u << 1,  // with toFileName: keep "/" and "\"
};
using TTemplateOptionsType = unsigned;

class TTemplate {
public:
  // Delimiters: opening bracket, closing bracket and format divider, e.g. "[]:".
  // There is no escape for the brackets; an unclosed macro runs to the end.
  TTemplate(StringView templateText, StringView delimiters, TTemplateOptionsType options);

  // Macros in template order; a name used twice gives two macros.
  int Count() const { return static_cast<int>(FMacro.size()); }
  TMacro& GetMacro(int index);
  std::vector<TMacro>::iterator begin() { return FMacro.begin(); }
  std::vector<TMacro>::iterator end() { return FMacro.end(); }
  std::vector<TMacro>::const_iterator begin() const { return FMacro.begin(); }
  std::vector<TMacro>::const_iterator end() const { return FMacro.end(); }

  TTemplateOptionsType Options() const { return FOptions; }
  void ClearValues();

  // Literal text with every macro replaced by its value, made file-name safe by the options.
  String Value() const;

private:
  struct TPiece {
    String Literal;
    std::size_t Macro = npos;  // index into FMacro for a macro piece
  };
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  void AddPiece(StringView text, bool isMacro, char16_t formatDivider);

  std::vector<TMacro> FMacro;
  std::vector<TPiece> FTemplate;
  TTemplateOptionsType FOptions;
};

}  // namespace qvx
