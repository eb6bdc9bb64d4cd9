/*
 * Turns CSS text into sections of selectors and declarations, pulling one token at a time. Each
 * ParseRule call fills a new FSection: selectors and at-rules are gathered until "{", then the
 * declarations are read, compiled and stripped of replaced duplicates. The media set and keyframes
 * name live in the parser, not the section, so they carry over from call to call until the
 * enclosing "}" clears them. Selector tokens are first collected up to "," or "{" and then built
 * into a chain linked from right to left. ParseDeclarationBlock handles a bare declaration list
 * with no selector.
 */
#include "html/css/htCSSParser.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "Common/xUnicode.h"

namespace html {

namespace {

bool IsDelimiterToken(const TCSSToken& t, char16_t c)
{
  return t.CType == ctDelimiter && t.Name.size() == 1 && t.Name[0] == c;
}

// Being noreturn, it can close a switch case without a break and without falling into the next
// case.
[[noreturn]] void RaiseUnknownToken()
{
  throw ECSSParserError(u"Unknown token type");
}

// ---------------------------------------------------------------------------
// Selector tokens to a chain of compounds.

class TSelectorBuilder {
public:
  explicit TSelectorBuilder(const TCSSTokens& tokens) : FTokens(tokens) {}

  // Each new compound takes the chain read so far as its Left, so the result is the rightmost one:
  // "a > b" returns b, with the child combinator on b and a as its Left. An empty token list gives
  // null.
  std::unique_ptr<TCSSSelector> Build()
  {
    std::unique_ptr<TCSSSelector> chain;
    while (FIndex < FTokens.size()) {
      const std::size_t start = FIndex;
      auto compound = std::make_unique<TCSSSelector>();
      ReadCombinator(*compound);
      ReadCompound(*compound);
      // Guarantees progress: a delimiter that neither reader consumes would otherwise keep this
      // loop running forever.
      if (FIndex == start) ++FIndex;  // a token no compound takes
      compound->Left = std::move(chain);
      chain = std::move(compound);
    }
    return chain;
  }

private:
  const TCSSToken* At(std::size_t i) const { return i < FTokens.size() ? &FTokens[i] : nullptr; }
  bool IsKind(std::size_t i, TCSSTokenType kind) const { return i < FTokens.size() && FTokens[i].CType == kind; }
  void SkipBlanks()
  {
    while (IsKind(FIndex, ctSpace)) ++FIndex;
  }

  // Blanks with no sign after them leave the combinator at its default. This also runs before the
  // first compound, whose combinator has no effect because TestElement succeeds as soon as Left is
  // null.
  void ReadCombinator(TCSSSelector& compound)
  {
    SkipBlanks();
    const TCSSToken* t = At(FIndex);
    if (!t) return;
    if (IsDelimiterToken(*t, u'>'))
      compound.Combinator = ccChild;
    else if (IsDelimiterToken(*t, u'+'))
      compound.Combinator = ccAdjacent;
    else if (IsDelimiterToken(*t, u'~'))
      compound.Combinator = ccSibling;
    else
      return;
    ++FIndex;
    SkipBlanks();
  }

  // Takes an optional leading name, then ids, classes, pseudo-classes and attributes until a token
  // that belongs to none of them. A blank is left in place, so that ReadCombinator sees it as the
  // start of the next compound.
  void ReadCompound(TCSSSelector& compound)
  {
    if (const TCSSToken* t = At(FIndex)) {
      switch (t->CType) {
        // More than identifiers are accepted: ParseAtRule sends "@font-face" and "@page" through
        // here, and percentages used as keyframe selectors also arrive as names. Lower-casing is
        // needed because matching compares with the element's lower-case tag directly.
        case ctIdent:
        case ctAtKeyword:
        case ctString:
        case ctNumber:
        case ctPercentage:
        case ctDimension:
          compound.Tag = qvx::AsciiLower(t->Name);
          ++FIndex;
          break;
        case ctDelimiter:
          if (t->Name == u"*") {
            compound.Tag = u"*";
            ++FIndex;
          }
          break;
        default:
          break;
      }
    }
    // A missing tag is not flagged Universal; TagMatches accepts an empty tag separately.
    compound.Universal = compound.Tag == u"*";
    while (const TCSSToken* t = At(FIndex)) {
      switch (t->CType) {
        case ctColon:
          ReadPseudoClass(compound, false);
          break;
        case ctHash:
          compound.Id = t->Name;
          ++FIndex;
          break;
        case ctOpenBr:
          ReadAttribute(compound);
          break;
        case ctFunction:
        case ctOpenPar:
          ReadParenthesized(compound);
          break;
        case ctDelimiter:
          // A dot counts only with an identifier right behind it; otherwise it is left unconsumed
          // and ends the compound.
          if (t->Name == u"." && IsKind(FIndex + 1, ctIdent)) {
            compound.AddClass(FTokens[FIndex + 1].Name);
            FIndex += 2;
            break;
          }
          return;
        case ctClosePar:
        case ctCloseBr:
        case ctSlash:
          ++FIndex;
          return;
        default:
          return;
      }
    }
  }

  // At ":" (or "::"): the name, and for a functional pseudo-class its first
  // argument; :not(...) builds a negated compound. Inside a negation,
  // :not( is taken as an ordinary name.
  void ReadPseudoClass(TCSSSelector& compound, bool negated)
  {
    ++FIndex;
    // The second colon is dropped, so "::before" and ":before" reach AddPseudoClass alike.
    if (IsKind(FIndex, ctColon)) ++FIndex;
    const TCSSToken* name = At(FIndex);
    if (!name || (name->CType != ctIdent && name->CType != ctFunction)) {
      compound.AddPseudoClass(u"", nullptr);  // ":" without a name never matches
      return;
    }
    ++FIndex;
    if (name->CType == ctIdent) {
      compound.AddPseudoClass(name->Name, nullptr);
      return;
    }
    if (IsKind(FIndex, ctOpenPar)) ++FIndex;
    if (!negated && name->Name == u"not") {
      ReadNegation(compound);
      return;
    }
    SkipBlanks();
    // Null both for empty parentheses and when the tokens run out. Tokens after the first argument
    // are passed over up to ")".
    const TCSSToken* argument = IsKind(FIndex, ctClosePar) ? nullptr : At(FIndex);
    compound.AddPseudoClass(name->Name, argument);
    while (FIndex < FTokens.size() && !IsKind(FIndex, ctClosePar)) ++FIndex;
    if (FIndex < FTokens.size()) ++FIndex;
  }

  // After ":not(": one negated compound of pseudo-classes, an id, classes and
  // attribute conditions; a tag name inside is not collected.
  void ReadNegation(TCSSSelector& compound)
  {
    auto negation = std::make_unique<TCSSSelector>();
    while (const TCSSToken* t = At(FIndex)) {
      if (t->CType == ctColon) {
        ReadPseudoClass(*negation, true);
      } else if (t->CType == ctHash) {
        negation->Id = t->Name;
        ++FIndex;
      } else if (IsDelimiterToken(*t, u'.') && IsKind(FIndex + 1, ctIdent)) {
        negation->AddClass(FTokens[FIndex + 1].Name);
        FIndex += 2;
      } else if (t->CType == ctOpenBr) {
        ReadAttribute(*negation);
      } else {
        // The closing token is consumed here because ReadPseudoClass returns straight after this
        // call.
        if (t->CType == ctClosePar || t->CType == ctCloseBr || t->CType == ctSlash) ++FIndex;
        break;
      }
    }
    compound.Negations.push_back(std::move(negation));
  }

  void AppendCondition(TCSSSelector& compound, const String& text)
  {
    // Several bracket groups share one AttrText, which Prepare later hands to ParseConditions; the
    // separator keeps the conditions of "[a][b]" apart.
    if (!compound.AttrText.empty()) compound.AttrText += kAttrSeparator;
    compound.AttrText += text;
  }

  // "[" ... "]": the texts of the tokens between the brackets.
  void ReadAttribute(TCSSSelector& compound)
  {
    String text;
    for (++FIndex; FIndex < FTokens.size() && !IsKind(FIndex, ctCloseBr); ++FIndex) text += FTokens[FIndex].Name;
    if (FIndex < FTokens.size()) ++FIndex;
    AppendCondition(compound, text);
  }

  // A function or "(" outside a pseudo-class: its tokens up to ")" become
  // attribute text, which names no attribute an element has.
  void ReadParenthesized(TCSSSelector& compound)
  {
    String text;
    // Unlike ReadAttribute, this starts at the current token, so the function name or "(" becomes
    // part of the text.
    for (; FIndex < FTokens.size() && !IsKind(FIndex, ctClosePar); ++FIndex) text += FTokens[FIndex].Name;
    if (FIndex < FTokens.size()) ++FIndex;
    AppendCondition(compound, text);
  }

  // Held by reference, so the token list must outlive the builder.
  const TCSSTokens& FTokens;
  std::size_t FIndex = 0;
};

}  // namespace

// ---------------------------------------------------------------------------

// The declarations of the block being read, by name, so that replacing the
// earlier ones of a name costs no search; the replaced ones leave Values in one
// pass when the block ends.
struct TCSSParser::TBlock {
  // Holds positions in the value list rather than pointers, which growth of the list could
  // invalidate.
  std::unordered_map<String, std::vector<std::size_t>> ByName;
  std::vector<bool> Replaced;
  bool AnyReplaced = false;

  // Files the last declaration of values; when it is valid it replaces the
  // earlier ones of its name, except that a normal declaration never replaces
  // an important one.
  void Add(const TCSSValues& values)
  {
    // The list must not be empty: the declaration to file is its last entry.
    const std::size_t index = values.size() - 1;
    const TCSSValue& added = values[index];
    // Custom property names are case-sensitive; property names are not.
    std::vector<std::size_t>& same = ByName[added.Name.starts_with(u"--") ? added.NameToken.Name : added.Name];
    Replaced.resize(values.size());
    // An invalid declaration replaces nothing, yet is filed and can be replaced later. After
    // "color: red !important; color: blue" both entries stay; a following "color: green
    // !important" marks both as replaced.
    if (added.Valid)
      std::erase_if(same, [&](std::size_t i) {
        if (!added.Important && values[i].Important) return false;
        Replaced[i] = AnyReplaced = true;
        return true;
      });
    same.push_back(index);
  }

  void Finish(TCSSValues& values)
  {
    if (!AnyReplaced) return;
    // Compacts in place and keeps source order: with four values and the second replaced, the
    // third and fourth move down one position and the size becomes 3.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < values.size(); ++i)
      if (i >= Replaced.size() || !Replaced[i]) {
        if (kept != i) values[kept] = std::move(values[i]);
        ++kept;
      }
    values.resize(kept);
  }
};

TCSSParser::TCSSParser(String text) : FTokenizer(std::move(text))
{
  // The parse methods look at T() before they call Next, so the first token must already be
  // loaded.
  Next();
}

void TCSSParser::SkipRule()
{
  while (!Eof() && T().CType != ctBlockEnd) Next();
  // Passes the "}" itself. A call made while "}" is current therefore drops just that token.
  Next();
}

void TCSSParser::SkipDeclaration()
{
  // Moves at least one token and leaves the ";" or "}" current, so that ReadDeclarations can still
  // see the end of the block.
  while (Next() && T().CType != ctSemicolon && T().CType != ctBlockEnd) {
  }
}

bool TCSSParser::ParseRule()
{
  FSection = std::make_unique<TCSSSection>();
  FSection->BlockStartPos = T().StartPos;
  bool block = false;
  // ParseSelector stops at a comma without passing it, so "a, b {" goes round three times before
  // the brace: selector a, the comma with its blank, selector b.
  while (!Eof() && !block) {
    switch (T().CType) {
      case ctAtKeyword:
        ParseAtRule();
        break;
      case ctString:
      case ctURI:
      case ctCDO:
      case ctCDC:
      case ctSemicolon:
      case ctOpenPar:
      case ctClosePar:
      case ctCloseBr:
        SkipRule();
        break;
      case ctBlockStart:
        block = true;
        break;
      case ctBlockEnd:  // the end of an @media or @keyframes block
        // The "}" of a declaration block is passed further down, so one met here closes the
        // surrounding block, and the rules after it are no longer bound to its media or name.
        FMediaSet = nullptr;
        FKeyFramesName.clear();
        Next();
        break;
      case ctDelimiter:
        if (IsDelimiter(u'*') || IsDelimiter(u'.'))
          ParseSelector();
        else
          Next();
        break;
      case ctComment:
      case ctComma:
      case ctSpace:
        Next();
        break;
      case ctIdent:
      case ctHash:
      case ctNumber:
      case ctPercentage:
      case ctDimension:
      case ctFunction:
      case ctColon:
      case ctOpenBr:
      case ctSlash:
        ParseSelector();
        break;
      case ctUnknown:
        RaiseUnknownToken();
    }
  }
  if (block) {
    Next();
    TBlock declarations;
    ReadDeclarations(declarations);
    declarations.Finish(FSection->Values);
    // Taken before the closing token is passed, while T() still is that token.
    FSection->BlockEndPos = T().EndPos;
    Next();
  }
  FSection->MediaSet = FMediaSet ? FMediaSet : DefaultMediaSet();
  FSection->Compile();
  // An empty section still returns true while text remains, so callers must go on until false. A
  // last rule that ends exactly at the end of the text is reported through its contents.
  return !Eof() || !FSection->Selectors.empty() || !FSection->Values.empty();
}

void TCSSParser::ParseDeclarationBlock()
{
  FSection = std::make_unique<TCSSSection>();
  FSection->BlockStartPos = T().StartPos;
  // One block serves all passes of the loop, so a declaration after a stray "}" still replaces
  // earlier ones of its name.
  TBlock declarations;
  while (!Eof()) {
    ReadDeclarations(declarations);
    Next();  // a "}" in a declaration list ends nothing
  }
  declarations.Finish(FSection->Values);
  FSection->BlockEndPos = T().EndPos;
  FSection->MediaSet = DefaultMediaSet();
  FSection->Compile();
}

// Returns with the "}" or "-->" still current, or at the end of the text; both callers then step
// past it.
void TCSSParser::ReadDeclarations(TBlock& block)
{
  while (!Eof()) {
    switch (T().CType) {
      case ctIdent:
        ParseDeclaration(block);
        break;
      case ctBlockEnd:
      case ctCDC:
        return;
      case ctDelimiter:
        if (IsDelimiter(u'*'))
          SkipDeclaration();  // a hack such as "*zoom"
        else
          Next();
        break;
      case ctCDO:
      case ctComment:
      case ctSemicolon:
      case ctSlash:
      case ctSpace:
        Next();
        break;
      case ctUnknown:
        RaiseUnknownToken();
      default:
        SkipDeclaration();
        break;
    }
  }
}

void TCSSParser::ParseDeclaration(TBlock& block)
{
  TCSSValue value;
  value.NameToken = T();
  while (Next() && (T().CType == ctSpace || T().CType == ctComment)) {
  }
  if (Eof() || T().CType != ctColon) return;  // the token is read again as part of the block
  Next();
  bool done = false;
  while (!Eof() && !done) {
    switch (T().CType) {
      case ctSpace:
      case ctComment:
        Next();
        break;
      case ctBlockEnd:
      case ctCDO:
      case ctSemicolon:
        done = true;
        break;
      // These tokens cannot be part of a value. The declaration is still a local here, so
      // returning discards it whole.
      case ctAtKeyword:
      case ctBlockStart:
      case ctCDC:
        SkipDeclaration();
        return;
      case ctUnknown:
        RaiseUnknownToken();
      case ctDelimiter:
        // The "!" is not stored: "red !important" leaves the single token "red" and sets
        // Important.
        if (IsDelimiter(u'!')) {
          if (!Next()) break;
          if (T().CType == ctIdent && qvx::SameTextAscii(T().Name, u"important"))
            value.Important = true;
          else
            value.Tokens.push_back(T());
          Next();
          break;
        }
        [[fallthrough]];
      default:
        value.Tokens.push_back(T());
        Next();
        break;
    }
  }
  if (value.Tokens.empty()) return;
  // The order matters: the value is compiled in its place in the list, and Add comes last because
  // it reads Valid, which this method does not set itself.
  FSection->Values.push_back(std::move(value));
  CompileDeclaration(FSection->Values.back(), *FSection);
  block.Add(FSection->Values);
}

void TCSSParser::ParseSelector()
{
  TCSSTokens tokens{T()};
  bool ended = false;
  while (!ended && Next()) {
    switch (T().CType) {
      case ctComment:
      case ctSlash:
        break;
      case ctBlockStart:
      case ctComma:
        ended = true;
        break;
      case ctBlockEnd:
      case ctURI:
      case ctSemicolon:
        SkipRule();
        return;
      case ctUnknown:
        RaiseUnknownToken();
      default:
        tokens.push_back(T());
        break;
    }
  }
  while (!tokens.empty() && tokens.back().CType == ctSpace) tokens.pop_back();
  // Trailing blanks have to be gone by now: for "a {" a remaining blank would make Build add an
  // empty compound to the right of a.
  if (tokens.empty()) return;
  std::unique_ptr<TCSSSelector> selector = TSelectorBuilder(tokens).Build();
  if (!selector) return;
  selector->StartPos = tokens.front().StartPos;
  selector->EndPos = tokens.back().EndPos;
  FSection->AddSelector(std::move(selector));
}

void TCSSParser::ParseAtRule()
{
  const String keyword = qvx::AsciiLower(T().Name);
  if (keyword == u"@charset") {
    while (Next() && T().CType != ctSemicolon)
      if (T().CType == ctIdent || T().CType == ctString) FCharset = T().Name;
    Next();
  } else if (keyword == u"@font-face" || keyword == u"@page") {
    if (keyword == u"@font-face") FSection->FontFace = true;
    ParseSelector();
  } else if (keyword == u"@import") {
    ParseImport();
  } else if (keyword == u"@keyframes") {
    while (Next() && T().CType != ctBlockStart)
      if (T().CType == ctIdent || T().CType == ctString) FKeyFramesName = T().Name;
    // Passes "{" so that ParseRule reads the inner rules like any others; the name stays set until
    // the block's "}".
    Next();
  } else if (keyword == u"@media") {
    ParseMedia();
  } else {
    SkipRule();
  }
}

void TCSSParser::ParseImport()
{
  while (Next() && T().CType == ctSpace) {
  }
  if (Eof()) return;
  if (T().CType == ctSemicolon) {
    Next();
    return;
  }
  // The first token after the blanks is the import's target; identifiers, strings and functions up
  // to ";" are kept with it, so "@import url(x) screen;" keeps "screen".
  TCSSImport import{T(), {}};
  while (Next() && T().CType != ctSemicolon)
    if (T().CType == ctIdent || T().CType == ctString || T().CType == ctFunction) import.Tokens.push_back(T());
  FImports.push_back(std::move(import));
  Next();
}

namespace {

// A feature value in whole CSS pixels, within a range no width reaches.
std::int64_t FeatureValue(const TCSSToken& t)
{
  // Clamping comes before the cast because converting a double outside the integer's range is
  // undefined. A value of 767.98 becomes 768.
  return static_cast<std::int64_t>(std::nearbyint(std::clamp(static_cast<double>(t.AsFloat), -1e9, 1e9)));
}

// False for a feature the engine does not know, whose query then never holds.
bool StoreFeature(TCSSMediaSet& set, StringView name, std::int64_t value)
{
  if (name == u"min-width")
    set.MinWidth = value;
  else if (name == u"max-width")
    set.MaxWidth = value;
  else if (name == u"min-device-width")
    set.MinDeviceWidth = value;
  else if (name == u"max-device-width")
    set.MaxDeviceWidth = value;
  else
    return name == u"color" || name == u"min-color";  // every medium draws in colour
  // Only the four width features get here. "min-width: 0" leaves the flag unset, and Evaluate then
  // skips the width tests.
  if (value != 0) set.HasWidth = true;
  return true;
}

}  // namespace

void TCSSParser::ParseMedia()
{
  // Sections keep plain pointers to the set. Allocating each one separately keeps those pointers
  // valid when the vector grows.
  FMediaSets.push_back(std::make_unique<TCSSMediaSet>());
  TCSSMediaSet& set = *FMediaSets.back();
  FMediaSet = &set;
  // The current query: its words, its media, and whether a feature the
  // engine does not know makes it false.
  String query;
  TCSSMediaTypes media;
  TCSSMediaTypes notMedia;
  bool unknownFeature = false;
  bool negated = false;  // "not" before the medium of the current query
  // A query adds its media to the set when it can hold; features alone apply
  // to every medium, media types the engine does not know never match.
  const auto endQuery = [&] {
    // For "screen and (foo: 1), print" the first query is dropped and only print enters the set.
    // If every query is dropped, the set names no medium and Evaluate returns false.
    if (!unknownFeature) {
      if (media.Empty() && notMedia.Empty()) media.Include(query.empty() ? cmAll : cmUnknown);
      set.Media.Include(media);
      set.NotMedia.Include(notMedia);
    }
    query.clear();
    media = {};
    notMedia = {};
    unknownFeature = false;
    negated = false;
  };
  // The tokens of a feature are recorded as they are passed.
  const auto nextInFeature = [&] {
    if (!Next()) return false;
    set.Tokens.push_back(T());
    return true;
  };
  // Leading blanks are not recorded, since MediaText writes "@media " itself.
  while (Next() && T().CType == ctSpace) {
  }
  while (!Eof() && T().CType != ctBlockStart && T().CType != ctSemicolon) {
    set.Tokens.push_back(T());
    if (T().CType == ctOpenPar) {
      if (!nextInFeature()) break;
      const String feature = qvx::AsciiLower(T().Name);
      while (T().CType != ctColon && T().CType != ctClosePar && nextInFeature()) {
      }
      // Stays 0, meaning absent, for a feature without a numeric value, such as "(color)".
      std::int64_t value = 0;
      if (!Eof() && T().CType == ctColon) {
        while (nextInFeature() && T().CType == ctSpace) {
        }
        if (!Eof() && (T().CType == ctNumber || T().CType == ctDimension)) value = FeatureValue(T());
        while (!Eof() && T().CType != ctClosePar && nextInFeature()) {
        }
      }
      if (Eof()) break;
      if (!StoreFeature(set, feature, value)) unknownFeature = true;
    } else if (T().CType == ctIdent) {
      TCSSMedia medium;
      if (TryCSSMedia(T().Name, medium)) {
        if (negated)
          notMedia.Include(medium);
        else
          media.Include(medium);
        // A "not" covers one medium only.
        negated = false;
      } else if (qvx::SameTextAscii(T().Name, u"not")) {
        negated = true;
      }
      // Leaving out "and" keeps query empty for "(min-width: 1px) and (max-width: 9px)", which
      // endQuery then files under cmAll rather than cmUnknown.
      if (!qvx::SameTextAscii(T().Name, u"only") && !qvx::SameTextAscii(T().Name, u"and"))
        query += (query.empty() ? u"" : u" ") + T().Name;
    } else if (T().CType == ctComma) {
      endQuery();
    }
    Next();
  }
  // The last query has no comma behind it, so it is closed here; "@media {" also ends up as cmAll
  // this way.
  endQuery();
  if (!Eof() && T().CType == ctBlockStart) Next();
}

}  // namespace html
