#pragma once
// The paging engine of the HTML rendering tasks: the page text (from a
// callback or a file) is prepared (emoji pictures, wide pictures fitted),
// parsed into a document on a link-reporting recording canvas, and cut into
// pages of the job's paper; the descendant writes the pages (SaveFile).
// Content wider than the paper turns the paper to landscape (ppoAutoRotate),
// is fitted on one page when short, or is scaled down to the paper's width.
#include <functional>
#include <memory>
#include <vector>

#include "Common/xStreams.h"
#include "Rendering/Html/HTMLTask.h"
#include "html/layout/htUrlResolver.h"

namespace html {
class THtDocument;
class THtPageMeta;
class THtCanvasClass;
class TElement;
}  // namespace html

namespace qvx {

class ThclHTMTask;

// The page text as a stream; the task owns and frees it.
using TGetStreamEvent = std::function<std::unique_ptr<TStream>(const String& FileName)>;
// The page text as lines, joined with a line break after each; the
// provider may keep the list.
using TGetStringsEvent = std::function<std::shared_ptr<const TStringList>(const String& FileName)>;
// The bytes of a picture the page names; none: the task looks further.
using TGetImageEvent = std::function<std::shared_ptr<TStream>(ThclHTMTask& Sender, const String& SRC)>;
// An extra style sheet for the pages; empty adds none.
using TCustomCSSEvent = std::function<void(ThclHTMTask& Sender, String& CSS)>;

// A stack of objects a second paging attempt sets aside; whatever is still
// held when the state goes is freed with it.
class THTMState {
public:
  template <class T>
  void Save(T Obj)
  {
    FList.push_back(std::make_unique<THeld<T>>(std::move(Obj)));
  }
  // The last object saved; it must be a T.
  template <class T>
  T Restore()
  {
    std::unique_ptr<TItem> item = std::move(FList.back());
    FList.pop_back();
    return std::move(dynamic_cast<THeld<T>&>(*item).Value);
  }

private:
  struct TItem {
    virtual ~TItem() = default;
  };
  template <class T>
  struct THeld final : TItem {
    explicit THeld(T AValue) : Value(std::move(AValue)) {}
    T Value;
  };
  std::vector<std::unique_ptr<TItem>> FList;
};

// Widths and heights above this (px) count as this.
constexpr std::int64_t kMaxFitImageSide = 100000;

// Every "<img " tag of Text whose width is above Width gets that width and
// a height in proportion; a tag without a width gets "max-width". A tag ends
// at its ">" or where the next "<img " begins.
String FitImages(StringView Text, int Width);

// One laid-out page as its recorded drawing, measured in its own units:
// Scale of them make one page pixel. The screen back-end's pages count 2 (its
// metafile was drawn at twice the page's size to keep detail), the plain
// back-end's 1; the page-image outputs divide by it.
class IhclMetaFile {
public:
  IhclMetaFile(const html::THtPageMeta& Page, int Scale) : FPage(&Page), FScale(Scale) {}
  const html::THtPageMeta& Page() const { return *FPage; }
  int Width() const;
  int Height() const;
  int Scale() const { return FScale; }

private:
  const html::THtPageMeta* FPage;
  int FScale;
};

// The smallest scale a page is drawn at to fit content wider than the
// paper: 20 times the printable width still fits, anything wider is cut.
inline constexpr double kMinPageScale = 0.05;

class ThclHTMTask : public TCustomHTMLTask {
public:
  explicit ThclHTMTask(THTMLConvertProperties& Properties);
  ~ThclHTMTask() override;

  TGetStreamEvent OnGetStream;
  TGetImageEvent OnGetImage;
  TGetStringsEvent OnGetStrings;
  TCustomCSSEvent OnCustomCSS;

  // The document of the running conversion; none outside InternalConvert.
  html::THtDocument* Document() const { return HTDoc.get(); }
  // The prepared page text last parsed.
  const String& PreparedHTML() const { return CurrentHTML; }
  // Emoji pictures (htvGoogleEmoji) and fitted pictures (htvFitImages).
  String PrepareHTML(const String& Text);
  // The printable width of the paper in pixels, rounded.
  virtual int GetPageWidth();

  // The most pages a conversion writes; 0 keeps the document's own cap.
  int MaxPageCount = 0;
  // The pages the last conversion wrote when its paging stopped at the page
  // cap with content left (the output holds the first part only); 0 when it
  // paged the whole document.
  int CutAfterPages() const { return FCutAfterPages; }

  // The picture behind SRC: OnGetImage first; then, but for "cid:", what
  // the page's folder holds or a web address through the web cache (with
  // the internet allowed). False, and the reason logged, when none serves.
  bool DoGetImage(const String& SRC, RawByteString& Bytes, html::TElement* Element);
  // A style sheet or font of the page: the page's folder or the web cache,
  // never for "cid:"; false when nothing serves it.
  bool DoGetURL(const String& URL, RawByteString& Bytes);
  // An entry "url" in the job's XML log, when it is open.
  void LogSkippedURL(const String& URI, const String& Reason);

  // The image options of the convert type: TIFF, JPEG, else the generic ones.
  TImageFormatProperties& ImageFormat() const;
  // Page Page (from 0) of the laid-out document.
  IhclMetaFile GetPageMetafile(int Page) const;
  // The file of page PageNumber (from 1) of an output written a file a page:
  // FileName itself for a one-page document or one long page image, else
  // FileName's name, " Page " and the number (zero-padded to the digits of
  // the page count from 10 pages on), then its extension.
  String GetPageFileName(const String& FileName, int PageNumber) const;

protected:
  TConvertResult InternalConvert(const String& FileName, const String& Dest) override;

  virtual TConvertResult SaveFile(const String& FileName) = 0;
  // Print media, a static document, resources through the task.
  virtual void SetupDocument();
  virtual void BeforePaging() {}
  virtual void PreparePages();
  virtual void FilterImageStream(RawByteString& Bytes, html::TElement* Element) { (void)Bytes, (void)Element; }
  virtual void SaveState(THTMState& State);
  virtual void RestoreState(THTMState& State);

  // Pages the document with the page rule's Margins; AutoRotate turns the
  // paper to landscape (portrait again on return) when the portrait pages
  // are wider than the paper's printable width. Content still wider is
  // tried on one page, else drawn smaller to the printable width.
  void InternalPreparePages(const String& Margins, bool AutoRotate);
  bool IsShortTwoPages() const;
  // Pages the document again, laid out as wide as its content and drawn at
  // the paper's printable width (never below kMinPageScale).
  void ScaleToPageWidth();
  // "margin: T R B L" of the paper's margins in whole millimetres, for pages
  // drawn at Scale.
  String MarginRule(double Scale) const;
  // The laid-out pages are wider than the paper's printable width.
  bool WiderThanPrintable() const;
  void RecreateDocument();
  int PageCount() const;

  std::unique_ptr<html::THtDocument> HTDoc;
  String CurrentHTML;

private:
  const html::THtCanvasClass& DocumentCanvasClass() const;
  std::unique_ptr<html::THtDocument> NewDocument();
  void ParseCurrentHTML();
  void GeneratePages(bool FitInOnePage);
  // BeforePaging, the page rule and the custom style sheet, then the pages.
  void PageWithStyles();
  String PageStyle() const;
  bool LoadResource(const String& URL, html::THtResourceKind Kind, RawByteString& Bytes);
  String LoadPageText(const String& FileName);

  // The page's folder: files inside it, data: addresses; nothing else.
  std::unique_ptr<html::THtMailUrlResolver> FFolderResolver;
  String FMargins;
  int FCutAfterPages = 0;
};

}  // namespace qvx
