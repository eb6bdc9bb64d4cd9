/*
 * Parses the display form of mail addresses into a name and a mailbox, and cuts a field value into
 * single addresses. SetText trims its text and hands it to a scanner that goes over it once: Run
 * finds the next delimiter, Step moves the text before it into the item and updates the state
 * flags, and those flags decide which delimiters count next. AddText tracks quotes, comments and
 * angle brackets itself to find the separating commas, then has SetText parse each piece.
 */
#include "Converter/Mail/net/NetEMailAddress.h"

#include "Common/xSysUtils.h"

namespace qvx {

namespace {

// The scanner of a display form: each delimiter moves the text before it
// (the pending text) into the name or the address, by state.
class TAddressScanner {
public:
  TAddressScanner(StringView text, TNetEMailAddressItem& item) : FText(text), FItem(item) {}

  void Run()
  {
    // With a "<" in the text, "@" is not among the first delimiters: in "a@b <c@d>" the leading
    // "a@b" goes to the name at the blank.
    const bool hasAngle = FText.find(u'<') != StringView::npos;
    std::size_t at = FText.find_first_of(hasAngle ? u"(\"< \t" : u"(\" @\t");
    if (at == StringView::npos) {
      FItem.Address = String(FText);
      return;
    }
    while (at != StringView::npos) {
      const StringView pending = FText.substr(FPos, at - FPos);
      FPos = at + 1;
      if (!Step(FText[at], pending, at)) return;
      at = FText.find_first_of(NextDelimiters(), FPos);
    }
    const StringView rest = FText.substr(FPos);
    if (FInAddress && !FInAngle)
      FItem.Address += Trim(rest);
    else if (!FInAddress)
      FItem.Name += rest;
    FItem.Name = String(Trim(FItem.Name));
  }

private:
  StringView NextDelimiters() const
  {
    // The order of these tests matters: a comment may open in the middle of a domain, and until it
    // closes only parentheses and escapes count.
    if (FDepth > 0) return u"()\\";
    if (FInQuote) return u"\"\\";
    if (FAfterAt) return FInAngle ? u".>(" : u".( ";
    if (FInAddress) return u"\"(@>";
    return u"(\"< @\t";
  }

  String& Target() { return FInAddress ? FItem.Address : FItem.Name; }

  // False when the rest of the text has been taken.
  bool Step(char16_t c, StringView pending, std::size_t at)
  {
    switch (c) {
      case u' ':
      case u'\t':
        if (at == 0) break;
        if (FAfterAt) {
          FItem.Address += Trim(pending);
        } else {
          FItem.Name += pending;
          FItem.Name += c;
        }
        break;
      case u'(':
        // Only the outermost "(" moves pending text. What stands inside the comment is dropped,
        // because ")" stores nothing.
        if (++FDepth == 1) {
          if (FInAddress)
            FItem.Address += Trim(pending);
          else
            FItem.Name += pending;
        }
        break;
      case u')':
        if (FDepth > 0) --FDepth;
        break;
      case u'"':
        if (!FInQuote) {
          Target() += pending;
          FInQuote = true;
        } else {
          if (FInAngle)
            FItem.Address += Trim(pending);
          else
            FItem.Name += pending;
          FInQuote = false;
        }
        break;
      case u'<':
        FItem.Name += pending;
        FItem.Name = String(Trim(FItem.Name));
        FInAngle = FInAddress = true;
        break;
      case u'>':
        FItem.Address += Trim(pending);
        FInAddress = FAfterAt = false;
        break;
      case u'@':
        FAfterAt = true;
        if (FInAddress) {
          FItem.Address += pending;
          FItem.Address += u'@';
        } else if (FInAngle) {
          // FInAngle stays set after ">", so a later "@" cannot start a second address: "a <b@c>
          // d@e" gives the address "b@c" and the name "a d@e".
          FItem.Name += pending;
          FItem.Name += FText.substr(at);
          FItem.Name = String(Trim(FItem.Name));
          return false;
        } else {
          FInAddress = true;
          FItem.Address = String(pending) + u"@";
        }
        break;
      case u'.':
        if (FInAngle) {
          FItem.Address += Trim(pending);
          FItem.Address += u'.';
          while (FPos < FText.size() && FText[FPos] == u' ') ++FPos;
        } else {
          FItem.Address += pending;
          FItem.Address += u'.';
        }
        break;
      case u'\\':
        if (FInQuote || FDepth > 0) {
          // The escaped character is copied unexamined, so \" does not close the quote. In a
          // comment it is only skipped.
          if (FDepth == 0) {
            Target() += pending;
            if (FPos < FText.size()) Target() += FText[FPos];
          }
          if (FPos < FText.size()) ++FPos;
        }
        break;
      default: break;
    }
    return true;
  }

  StringView FText;
  TNetEMailAddressItem& FItem;
  std::size_t FPos = 0;
  int FDepth = 0;
  bool FInQuote = false;
  bool FInAngle = false;
  bool FAfterAt = false;
  bool FInAddress = false;
};

}  // namespace

void TNetEMailAddressItem::SetText(StringView text)
{
  Address.clear();
  Name.clear();
  text = Trim(text);
  if (!text.empty()) TAddressScanner(text, *this).Run();
}

void TNetEMailAddressList::AddText(StringView text)
{
  bool inQuote = false, inAngle = false;
  int depth = 0;
  std::size_t start = 0;
  auto addPiece = [&](std::size_t end) {
    const StringView piece = Trim(text.substr(start, end - start));
    // Empty pieces add no item: "a@b,,c@d" gives two addresses.
    if (!piece.empty()) Add().SetText(piece);
    start = end + 1;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\\' && (inQuote || depth > 0)) {
      ++i;
    } else if (c == u'"' && depth == 0) {
      inQuote = !inQuote;
    } else if (!inQuote) {
      if (c == u'(') ++depth;
      if (c == u')' && depth > 0) --depth;
      if (c == u'<') inAngle = true;
      if (c == u'>') inAngle = false;
      if (c == u',' && depth == 0 && !inAngle) addPiece(i);
    }
  }
  if (start < text.size()) addPiece(text.size());
}

}  // namespace qvx
