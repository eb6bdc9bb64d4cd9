#pragma once
// The options of reading RTF into a rich-text document and the document
// each header or footer of the file goes into.
#include <cstdint>

#include "richtext/RVRTF.h"
#include "richtext/RVRootData.h"

namespace richtext {

enum TRVReaderUnicode { rvruMixed, rvruNoUnicode, rvruOnlyUnicode };
enum TRVReaderStyleMode { rvrsUseSpecified, rvrsUseClosest, rvrsAddIfNeeded };

class TRVRTFReaderProperties {
public:
  // The document RTF is read into (not owned); the options at their defaults.
  explicit TRVRTFReaderProperties(TCustomRVData* ARVData) : FRVData(ARVData) {}
  virtual ~TRVRTFReaderProperties() = default;

  // Copies the options but ConvertSymbolFonts, IgnoreBookmarks,
  // UseCharsetForUnicode and CharsetForUnicode.
  void Assign(const TRVRTFReaderProperties& Source);

  // Text is always stored as Unicode: the setter keeps rvruOnlyUnicode.
  TRVReaderUnicode UnicodeMode() const { return FUnicodeMode; }
  void SetUnicodeMode(TRVReaderUnicode) { Change(); }
  TRVReaderStyleMode TextStyleMode() const { return FTextStyleMode; }
  void SetTextStyleMode(TRVReaderStyleMode Value) { Set(FTextStyleMode, Value); }
  TRVReaderStyleMode ParaStyleMode() const { return FParaStyleMode; }
  void SetParaStyleMode(TRVReaderStyleMode Value) { Set(FParaStyleMode, Value); }
  // The styles of rvrsUseSpecified; a negative number raises "Value must not
  // be negative" and keeps the old one.
  int TextStyleNo() const { return FTextStyleNo; }
  void SetTextStyleNo(int Value);
  int ParaStyleNo() const { return FParaStyleNo; }
  void SetParaStyleNo(int Value);
  TRVRTFHighlightConvert ConvertHighlight() const { return FConvertHighlight; }
  void SetConvertHighlight(TRVRTFHighlightConvert Value) { Set(FConvertHighlight, Value); }
  std::uint8_t CharsetForUnicode() const { return FCharsetForUnicode; }
  void SetCharsetForUnicode(std::uint8_t Value) { Set(FCharsetForUnicode, Value); }

  // The Boolean options, by name.
  enum TFlag {
    IgnorePictures, IgnoreNotes, IgnoreFields, IgnoreSequences, IgnoreTables, IgnoreBookmarks, UseHypertextStyles,
    SkipHiddenText, AutoHideTableGridLines, LineBreaksAsParagraphs, CanReuseNumberedLists, ConvertSymbolFonts,
    ReadDocParameters, UseSingleCellPadding, ExtractMetafileBitmaps, BasePathLinks, UseCharsetForUnicode,
    ReadNoteNumberingType, FlagCount
  };
  bool Flag(TFlag F) const { return (FFlags >> F & 1) != 0; }
  void SetFlag(TFlag F, bool Value);

  // The document of a header or footer of the target's root (first-page,
  // even-page and normal headers 0 to 2, footers 3 to 5); none for the main
  // text and for a target without root properties.
  static int HeaderFooterIndex(TRVRTFHeaderFooterType HFType);
  TCustomRVData* GetHFRVData(TRVRTFHeaderFooterType HFType) const;
  void SetHeader(TCustomRVData* Header, TRVHFType HeaderType);
  void SetFooter(TCustomRVData* Footer, TRVHFType FooterType);

  TCustomRVData* RVData() const { return FRVData; }

  // The target and screen tip of a hyperlink's field code: HYPERLINK with its
  // "\l" location (after "#") and "\o" tip, REF and PAGEREF as "#" and the
  // bookmark. A backslash before a backslash or a quote is dropped (one pass);
  // percent escapes are decoded unless PercentEncoded, an escaped CR or LF
  // staying encoded. False for other codes. The base path is the caller's.
  static bool ReadHyperlinkTarget(StringView FieldCode, bool PercentEncoded, String& Target, String& Hint);

protected:
  // Called by every setter; nothing here listens.
  virtual void Change() {}

private:
  template <class T>
  void Set(T& Field, T Value)
  {
    if (Field == Value) return;
    Field = Value;
    Change();
  }

  static constexpr std::uint32_t Bit(TFlag F) { return std::uint32_t{1} << F; }

  TCustomRVData* FRVData;
  TRVReaderUnicode FUnicodeMode = rvruOnlyUnicode;
  TRVReaderStyleMode FTextStyleMode = rvrsUseClosest;
  TRVReaderStyleMode FParaStyleMode = rvrsUseClosest;
  int FTextStyleNo = 0;
  int FParaStyleNo = 0;
  TRVRTFHighlightConvert FConvertHighlight = rtf_hl_ColorTable;
  std::uint8_t FCharsetForUnicode = 1;  // the default charset
  std::uint32_t FFlags = Bit(SkipHiddenText) | Bit(CanReuseNumberedLists) | Bit(ExtractMetafileBitmaps) | Bit(BasePathLinks);
};

}  // namespace richtext
