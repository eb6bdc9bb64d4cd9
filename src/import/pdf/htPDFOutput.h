#pragma once
// The recorder a PDF page is drawn into: output records (text, paths, images,
// clip groups) in drawing order, the clip paths in use and extra SVG
// definitions; Finish writes them as the SVG and HTML of the page.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "Common/xWorkBudget.h"
#include "html/base/htFastString.h"
#include "html/base/htGraphics.h"
#include "html/canvas/htMatrix.h"
#include "html/canvas/htPath.h"
#include "html/css/htCSSStyleSet.h"
#include "import/pdf/htPDFCost.h"
#include "import/pdf/htPDFFont.h"
#include "import/pdf/htPDFObjects.h"
#include "import/pdf/htPDFTextRun.h"

namespace html {

class TPDFImageCache;  // import/pdf/htPDFImage.h

enum TPDFRecKind : std::uint8_t { rkText = 0, rkPath = 1, rkImage = 2, rkClipOpen = 3, rkGroupClose = 4 };

// One output record, written as Prefix, Body, Quote, Suffix and "\r".
struct TPDFRec {
  TPDFRecKind Kind = rkText;
  TRectF Bounds{};  // a text record's box in page pixels
  String Prefix;
  String Suffix;
  String Body;
  String Quote;
  String Href;  // the link a link annotation gave a text record
  int ClipId = 0;
};

struct TPDFClip {
  String PathText;
  int Id = 0;
};

// Counters shared by every page of a document, so ids are unique in its HTML.
struct TPDFIdCounters {
  int NextClipId = 0;
  int NextGradientId = 0;
};

class TPDFOutput {
public:
  // Clip groups nest at most this deep; a deeper clip is left out.
  static constexpr int kMaxClipDepth = 1000;

  TPDFOutput(TPDFIdCounters& Counters, TStyleIndexer& Styles);
  ~TPDFOutput();
  TPDFOutput(const TPDFOutput&) = delete;
  TPDFOutput& operator=(const TPDFOutput&) = delete;

  // Takes Operators from the page's grant (TPDFCost) and charges them, with
  // the output made before, to the input's work budget (a step at a time:
  // EWorkBudgetExceeded when it is spent); false once the grant is spent.
  bool Spend(std::int64_t Operators);
  // Text written into the page: its bytes are charged with the next step of
  // Spend, or by ChargePending.
  void Made(std::size_t Characters) { FUncharged += Characters * sizeof(char16_t); }
  // Charges what Spend and Made left uncharged.
  void ChargePending();
  // The document's images, else the output's own.
  TPDFImageCache& ImageCacheInUse();

  TPDFRec& AddRecord(TPDFRecKind Kind)
  {
    Records.emplace_back().Kind = Kind;
    return Records.back();
  }
  TPDFRec* LastRecord() { return Records.empty() ? nullptr : &Records.back(); }
  // A path record (ApplyClip first); the path is transformed by Matrix when
  // one is given, and joins the last non-text record when that is a path of
  // the same Prefix.
  void AddPath(StringView Prefix, const THtCustomPath& Path, const THtMatrixData* Matrix);
  // Path in page pixels; the clip opens with the next drawing.
  void SetClip(const THtCustomPath& Path);
  void ApplyClip();
  // A restore to a state saved at Depth: a pending clip is dropped (one level),
  // then a group close for each level down to Depth.
  void CloseClipGroups(int Depth);
  int NextGradientId() { return FCounters.NextGradientId++; }
  // Href for every text record whose box overlaps Rect (strictly).
  void AssignLink(const TRectF& Rect, StringView Target);
  // Characters one text run holds at most.
  static constexpr int kMaxRunChars = TPDFTextRun::kMaxRunChars;
  // Flushes the text run, writes the definitions and the records into the layers.
  void Finish();

  // The class names of stroke styles.
  TStyleIndexer& Styles;
  // Vector graphics and pictures are drawn (off for plain text).
  bool Images = true;
  std::int64_t OperatorBudget = TPDFCost::kBaseOperators;
  TFastString TextLayer{65536};
  TFastString GraphicsLayer{65536};
  std::int64_t PathTextLength = 0;
  int ClipDepth = 0;
  String PendingClip;
  String ExtraDefs;
  bool PendingClipIsRect = false;
  TRectF PendingClipBounds{};
  std::vector<TPDFRec> Records;
  std::vector<TPDFClip> Clips;  // in the order they were made

  // The document's fonts; by default the output's own.
  TPDFFontCache* Fonts = &FOwnFonts;
  // The document's images (none: the output keeps its own); pictures go
  // into the page as data addresses, else by ImagePrefix and object number.
  TPDFImageCache* ImageCache = nullptr;
  bool EmbedImages = true;
  String ImagePrefix;

  // The pending text run: characters on one baseline in one style.
  TPDFTextRun Text{*this};
  // Text-only mode: the page's plain text (edited at its end, so a string).
  String PlainText;

private:
  bool ContinuesClosedGroup(int Id) const;
  void WriteRecord(const TPDFRec& Rec);

  TPDFIdCounters& FCounters;
  TPDFFontCache FOwnFonts;
  std::unique_ptr<TPDFImageCache> FOwnImages;
  std::uint64_t FUncharged = 0;
  // Drawing stops where it would reach into this share of the input's
  // budget, so the page drawn so far can still be written.
  qvx::TWorkReserve FWriteReserve;
  std::unordered_map<String, std::size_t> FClipIndex;  // PathText to Clips
};

}  // namespace html
