#include "import/htCSVDocument.h"

#include <algorithm>

#include "Common/xWorkBudget.h"
#include "html/dom/htSerialize.h"

namespace html {

namespace {

// Characters a cell holds: a control character other than a tab ends it (and
// the NUL after the window's last character ends every scan).
bool IsCellChar(char16_t c)
{
  return c >= 0x20 || c == u'\t';
}

}  // namespace

bool TCSVDocument::OpenContainer()
{
  TTextDocument::OpenContainer();
  DetectDelimiter();
  return true;
}

void TCSVDocument::DetectDelimiter()
{
  FCursor = 0;
  Delimiter = u',';
  bool quoted = false;
  int commas = 0, semicolons = 0;
  for (std::size_t p = 0; p < Text.size() && (Text[p] >= 0x20 || commas + semicolons == 0); ++p) {
    const char16_t c = Text[p];
    if (c == u'"')
      quoted = !quoted;
    else if (!quoted && c == u',')
      ++commas;
    else if (!quoted && c == u';')
      ++semicolons;
  }
  if (commas < semicolons) Delimiter = u';';
  ColumnCount = std::max(commas, semicolons);
}

String TCSVDocument::GetHTML()
{
  if (HTML->TotalLength() == 0) {
    HTML->Add(u"<style>.csv {border-collapse:collapse} .csv td {padding: 3px; border: solid #eee 1px}</style>");
    HTML->Add(u"<div class=\"part docbody\">");
    WriteTable(kTableRows);
    if (Shortened) HTML->Add(u"<p>").Add(qvx::kShortened).Add(u"</p>");
    HTML->Add(u"</div>");
  }
  return HTML->AsString();
}

void TCSVDocument::WriteTable(int RowLimit)
{
  DetectDelimiter();
  const auto more = [this] {
    Refill();
    return FCursor < Text.size();
  };
  while (more()) {
    if (FRows >= kRowLimit) {
      Shortened = true;
      return;
    }
    HTML->Add(u"<table class=\"csv\">");
    for (int rows = 0; rows < RowLimit && FRows < kRowLimit && ReadRow(); ++rows) ++FRows;
    HTML->Add(u"</table>");
  }
}

void TCSVDocument::Refill()
{
  const std::size_t left = Text.size() - std::min(FCursor, Text.size());
  if (EndReached() || left >= kRefillBelow) return;
  Text.erase(0, FCursor);
  FCursor = 0;
  // The window grows back to one chunk: at least kChunkSize - kRefillBelow
  // further bytes, so every refill moves on.
  Text.resize(kChunkSize);
  ReadChunk(left);
}

bool TCSVDocument::ReadRow()
{
  Refill();
  if (FCursor >= Text.size()) return false;
  BeginRow();
  const char16_t* t = Text.c_str();
  std::size_t p = FCursor;
  while (IsCellChar(t[p])) {
    if (t[p] == Delimiter) {
      AddCell({});
    } else if (t[p] == u'"') {
      String cell;
      std::size_t run = ++p;
      while (true) {
        if (t[p] == u'"' && t[p + 1] == u'"') {
          cell.append(t + run, p + 1 - run);  // one of the pair
          p += 2;
          run = p;
        } else if (t[p] != u'"' && IsCellChar(t[p])) {
          ++p;
        } else {
          break;
        }
      }
      cell.append(t + run, p - run);
      AddCell(cell);
      if (t[p] == u'"') ++p;
    } else {
      const std::size_t start = p;
      while (IsCellChar(t[p]) && t[p] != Delimiter) ++p;
      AddCell(StringView(t + start, p - start));
    }
    if (t[p] == Delimiter) ++p;
  }
  while (p < Text.size() && t[p] < 0x20) ++p;
  FCursor = p;
  EndRow();
  return true;
}

void TCSVDocument::BeginRow()
{
  HTML->Add(u"<tr>");
}

void TCSVDocument::AddCell(StringView Cell)
{
  HTML->Add(u"<td>").Add(EncodeHTMLEntities(Cell)).Add(u"</td>");
}

void TCSVDocument::EndRow()
{
  HTML->Add(u"</tr>");
}

}  // namespace html
