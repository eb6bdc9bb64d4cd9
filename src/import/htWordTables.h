#pragma once
// The tables of a binary Word document that attach property lists to its
// text: the font table, the style sheet, and the paragraph and character
// formatting pages with the style merging of paragraphs. Each reader takes
// the bytes of its stream and the table's place there; counts read from the
// file are cut to the bytes present.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Common/xTypes.h"
#include "import/htWordProperties.h"

namespace html {

using qvx::String;

struct TWordFont {
  RawByteString Ffn;  // the entry's first 39 bytes (ixchSzAlt at byte 5)
  String Name;
  String AltName;
};
using TWordFonts = std::vector<TWordFont>;

// Offset and Length locate the table (fcSttbfFfn, lcbSttbfFfn) in Bytes.
TWordFonts ReadFontTable(const RawByteString& Bytes, std::size_t Offset, std::size_t Length);

struct TWordStyleItem {
  bool Empty = true;       // a slot without a style (it still takes its index)
  RawByteString Base;      // the 10-byte STD base
  RawByteString Post2000;  // 8 bytes when the file has them
  String Name;
  TWordPropertyList Props;

  int Kind() const { return WordLE16(Base, 2) & 0xF; }  // 1 paragraph, 2 character
  int IstdBase() const { return WordLE16(Base, 2) >> 4; }
  int Cupx() const { return WordLE16(Base, 4) & 0xF; }
};

struct TWordStyleSheet {
  RawByteString Stshi;                 // the first 18 bytes of the STSHI
  std::vector<TWordStyleItem> Styles;  // by style index

  // The default font index: the far-east one (STSHI offset 14) or the ASCII one (12).
  int DefaultFont(bool FarEast) const { return WordLE16(Stshi, FarEast ? 14 : 12); }
};

// Word 6/95 (Old) names are 8-bit in CodePage and their lists use the one-byte codes.
TWordStyleSheet ReadStyleSheet(const RawByteString& Bytes, std::size_t Offset, std::size_t Length, bool Old,
                               int CodePage);

// The properties of one formatting-page entry, shared by every paragraph or
// run of one page that points to the same offset.
struct TWordParaStyle {
  TWordPropertyList Own;        // as read, with the style index for paragraphs
  TWordPropertyList Effective;  // paragraphs: the style chain merged in front
};

struct TWordPara {
  std::int32_t FcFirst = 0;  // inclusive stream range
  std::int32_t FcLast = 0;
  TWordParaStyle* Style = nullptr;
};

struct TWordFormatting {
  std::vector<std::unique_ptr<TWordParaStyle>> ParaStyles;  // owns every style object
  std::vector<TWordPara> Paragraphs;
  std::vector<TWordPara> Runs;
  // How many more properties the pages and the merging may keep. A page may
  // point many entries at one long list, and many entries may merge one long
  // style: without a cap a small file could hold properties by the gigabyte.
  // The document sets it from its streams' sizes.
  std::size_t PropertyBudget = 0;
};

// The PLC of page numbers at Offset/Length of Table; the 512-byte pages come
// from Main. A page past Main, or one read before, is skipped.
void ReadParagraphPages(const RawByteString& Table, std::size_t Offset, std::size_t Length, const RawByteString& Main,
                        TWordFormatting& Formatting);
void ReadCharacterPages(const RawByteString& Table, std::size_t Offset, std::size_t Length, const RawByteString& Main,
                        TWordFormatting& Formatting);

// Fills Effective of every paragraph style: its own list after at most six
// styles of its base chain. A list holding huge properties (0x6646) is replaced
// by the list at that offset of the "Data" stream, which Data gives on first
// use. A merge that would pass the formatting's budget keeps the own list.
void MergeParagraphStyles(TWordFormatting& Formatting, const TWordStyleSheet& Sheet,
                          const std::function<const RawByteString&()>& Data);

}  // namespace html
