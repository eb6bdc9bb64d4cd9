// The document's services over its whole content for the host view and the
// spell checker: finding text, walking and replacing words, looking elements
// up by identifier, attribute, tag index and character position, and the two
// generated lists (table of contents, search results).
#include <algorithm>

#include "html/base/htFastString.h"
#include "html/base/htTextUtils.h"
#include "html/dom/htSerialize.h"
#include "html/layout/htDocument.h"
#include "html/layout/htLayoutRules.h"
#include "html/layout/htLineBlock.h"
#include "html/layout/htSelection.h"
#include "html/layout/htTextElement.h"
#include "html/layout/htWord.h"

namespace html {

namespace {

// The 1-based position of Pattern in S at or after the 1-based From; 0 when
// there is none, for an empty pattern and for From below 1.
int PosFrom(StringView Pattern, StringView S, int From)
{
  if (Pattern.empty() || From < 1) return 0;
  const std::size_t At = S.find(Pattern, static_cast<std::size_t>(From - 1));
  return At == StringView::npos ? 0 : static_cast<int>(At) + 1;
}

String Reversed(String S)
{
  std::reverse(S.begin(), S.end());
  return S;
}

}  // namespace

// ---- finding text ----

TElement* THtDocument::FindText(const String& Text, int& TextPos, TElement* StartElement, bool Down,
                                bool CaseSensitive)
{
  if (!StartElement) return nullptr;
  // Backwards the texts are searched reversed, so one forward search serves both.
  const auto Prepared = [&](const String& S) {
    const String Cased = CaseSensitive ? S : LowerKeepingPositions(S);
    return Down ? Cased : Reversed(Cased);
  };
  const String Pattern = Prepared(Text);
  const auto PatternLength = static_cast<int>(Pattern.size());
  int Offset = TextPos;
  if (auto* T = dynamic_cast<TTextElement*>(StartElement); T && !Down)
    Offset = static_cast<int>(T->Text.size()) - TextPos + 1;
  for (TElement* E = StartElement; E; E = Down ? E->NextElement() : E->PreviousElement()) {
    auto* T = dynamic_cast<TTextElement*>(E);
    // A start position belongs to the start element only.
    if (!T) {
      Offset = 1;
      continue;
    }
    const String S = Prepared(T->Text);
    TextPos = PosFrom(Pattern, S, Offset);
    if (TextPos > 0) {
      if (!Down) TextPos = static_cast<int>(S.size()) - TextPos - PatternLength + 2;
      return E;
    }
    Offset = 1;
  }
  return nullptr;
}

// ---- words of the whole document ----

bool THtDocument::GetFirstWord(THtWord& W)
{
  W.StartBlock = nullptr;
  return GetNextWord(W, false);
}

bool THtDocument::GetNextWord(THtWord& W, bool LettersOnly)
{
  const auto Takes = [LettersOnly](const THtLineBlock& R) { return IsWordRun(R) && (!LettersOnly || R.IsLetters()); };
  THtLineBlock* R = W.StartBlock ? W.EndBlock->Next() : FirstRun();
  while (R && !(Takes(*R) && R->E->Visible())) R = R->NextVisible();
  W.StartBlock = W.EndBlock = R;
  if (!R) return false;
  for (THtLineBlock* N = R->NextBlock(); N && (Takes(*N) || IsInlineMarker(*N)); N = N->NextBlock()) W.EndBlock = N;
  while (W.EndBlock != W.StartBlock && IsInlineMarker(*W.EndBlock)) W.EndBlock = W.EndBlock->PreviousBlock();
  return true;
}

bool THtDocument::ReplaceWord(THtWord& W, const String& NewText)
{
  const int P = W.AbsoluteStart();
  W.Select();
  Selection->SetText(NewText);
  // The runs are made anew by the layout the change asked for.
  if (NeedRecalc) Recalc();
  for (bool Found = GetFirstWord(W); Found; Found = GetNextWord(W, false))
    if (W.AbsoluteStart() >= P) return true;
  W.StartBlock = W.EndBlock = nullptr;
  return false;
}

// ---- element lookups ----

TElement* THtDocument::GetElementbyId(StringView AID)
{
  for (TElement* E = NextElement(); E; E = E->NextElement())
    if (E->GetAttribute(u"id") == AID) return E;
  return nullptr;
}

void THtDocument::GetElementsbyID(StringView ID, THtNodeList& List) { GetElementsbyAttr(u"id", ID, List); }

void THtDocument::GetElementsbyAttr(StringView AttrName, StringView AttrValue, THtNodeList& List)
{
  for (TElement* E = NextElement(); E; E = E->NextElement())
    if (E->GetAttribute(AttrName) == AttrValue) List.Add(E);
}

TElement* THtDocument::ElementbyAbsoluteTagIndex(int AIndex)
{
  TElement* E = this;
  while (E && AIndex > 0) {
    E = E->NextElement();
    if (E && !E->Tag().empty()) --AIndex;
  }
  return E;
}

TElement* THtDocument::GetElementbyAbsolutePosition(int Value, bool SelectRight)
{
  if (Value == -1) return nullptr;
  int Sum = 0;
  TElement* Candidate = nullptr;
  for (TElement* E = this; E; E = E->NextElement()) {
    Sum += E->AbsolutePositionDelta();
    const bool Text = E->IsText();
    if (Text && (!Candidate || Value < Sum)) Candidate = E;
    if (Value < Sum || (Value == Sum && Text)) {
      if (E->IsLineElement()) Candidate = E;
      break;
    }
    if (Text) Candidate = E;
  }
  if (!Candidate) return nullptr;
  if (SelectRight && Value == Sum) {
    TElement* Right = Candidate->NextLineElement();
    return Right ? Right : Candidate;
  }
  return Candidate;
}

THtLineBlock* THtDocument::GetLineBlockbyAbsoluteCharPosition(int& CharPos)
{
  auto* T = dynamic_cast<TTextElement*>(GetElementbyAbsolutePosition(CharPos, true));
  if (!T) return nullptr;
  CharPos = T->CharIndexOfVisibleOffset(CharPos - T->AbsoluteLinePosition() + 1);
  return T->CharBlock(CharPos);
}

// ---- generated lists ----

String THtDocument::CreateTableofContents()
{
  TFastString FS(65535);
  for (TElement* E = NextElement(); E; E = E->NextElement()) {
    const StringView Tag = E->Tag();
    if (Tag.size() != 2 || Tag[0] != u'h' || Tag[1] < u'1' || Tag[1] > u'5') continue;
    const String Text(TrimmedBlanks(E->GetInnerText()));
    // The heading's text comes from the content: quotes are escaped in the attribute.
    FS.AddChar(u'<').Add(Tag).Add(u" content=\"").Add(EscapeXMLChars(Text)).Add(u"\">");
    FS.Add(EncodeHTMLEntities(Text)).Add(u"</").Add(Tag).AddChar(u'>');
  }
  return FS.ToString();
}

namespace {

bool IsContextSeparator(char16_t C)
{
  static constexpr StringView kSeparators = u"\t\n\r \u00A0+-,.:;/\\=[]()!~<>\"|?\u2026*";
  return kSeparators.find(C) != StringView::npos;
}

// The search terms: s trimmed, split at every blank (two blanks make an
// empty term, which finds nothing).
std::vector<String> SearchTerms(StringView s)
{
  s = TrimmedBlanks(s);
  std::vector<String> Terms;
  if (s.empty()) return Terms;
  for (std::size_t From = 0;;) {
    const std::size_t Blank = s.find(u' ', From);
    Terms.emplace_back(s.substr(From, Blank == StringView::npos ? StringView::npos : Blank - From));
    if (Blank == StringView::npos) return Terms;
    From = Blank + 1;
  }
}

// One result line: the match at the 1-based A with up to 30 characters before
// it (from the start of a word) and 50 after it.
void AddSearchHit(TFastString& FS, int Counter, int LinePosition, const String& Text, int A, int Length)
{
  int K = 1;
  if (A >= 31) {
    K = A - 30;
    while (K > 1 && A - K < 60 && !IsContextSeparator(Text[static_cast<std::size_t>(K - 1)])) --K;
  }
  const StringView View(Text);
  const auto Slice = [&](int From, int Count) {
    return EncodeHTMLEntities(View.substr(static_cast<std::size_t>(From - 1), static_cast<std::size_t>(Count)));
  };
  FS.Add(u"<p>").Add(Counter + 1).Add(u". <a href=\"").Add(Counter).Add(u"\" pos=\"").Add(LinePosition);
  FS.Add(u"\" charpos=\"").Add(A).Add(u"\">");
  FS.Add(Slice(K, A - K)).Add(u"<span>").Add(Slice(A, Length)).Add(u"</span>").Add(Slice(A + Length, 50));
  FS.Add(u"</a></p>");
}

}  // namespace

String THtDocument::CreateSearchResult(const String& s, bool AllWords)
{
  (void)AllWords;
  std::vector<String> Terms = SearchTerms(s);
  if (Terms.empty()) return u"<h3>-</h3>";
  for (String& Term : Terms) Term = LowerKeepingPositions(Term);
  TFastString FS(65535);
  int Counter = 0;
  String PendingHeading;
  // AbsoluteLinePosition of E, summed on the way rather than asked per match.
  int LinePosition = AbsolutePositionDelta();
  for (TElement* E = NextElement(); E && Counter < kMaxSearchResults;
       LinePosition += E->AbsolutePositionDelta(), E = E->NextElement()) {
    auto* T = dynamic_cast<TTextElement*>(E);
    if (!T) {
      if (E->Tag() == u"h2") PendingHeading = u"<h2>" + EncodeHTMLEntities(TrimmedBlanks(E->GetInnerText())) + u"</h2>";
      continue;
    }
    const String Lower = LowerKeepingPositions(T->Text);
    for (const String& Term : Terms) {
      const auto Length = static_cast<int>(Term.size());
      for (int A = PosFrom(Term, Lower, 1); A > 0 && Counter < kMaxSearchResults; A = PosFrom(Term, Lower, A + Length)) {
        if (!PendingHeading.empty()) {
          FS.Add(PendingHeading);
          PendingHeading.clear();
        }
        AddSearchHit(FS, Counter++, LinePosition, T->Text, A, Length);
      }
    }
  }
  return FS.TotalLength() == 0 ? String(u"<h3>-</h3>") : FS.ToString();
}

}  // namespace html
