/*
 * Pairs a settings object with a question-and-answer interface, each holding a raw pointer to a
 * TRVRootOwner. Settings are mostly public fields read directly, while the helpers sit behind
 * unique_ptr members and are reached through accessors. On the event side, TRVRootEventHandlers is
 * a table of single callback slots, TRVDataRootEvents is the abstract interface that the model
 * calls, and TRVDataRootEventsEx overrides it and can test a slot for a handler.
 * TRVEventHandlerList stands beside that table and takes several callbacks for one event, keyed by
 * the address of the component that registered them.
 */
#pragma once
// The two companions of a root document shared by its whole tree of
// sub-documents: the document-wide settings with their helpers created on
// first use, and the events through which readers and writers ask the owner.
// Also the formatted sub-document an item owns through a data list.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "richtext/RVDocParams.h"
#include "richtext/RVGrCache.h"
#include "richtext/RVRTF.h"
#include "richtext/RVTypes.h"

namespace richtext {

// Only pointers to these types appear below, so forward declarations are enough; an inline method
// that looked inside one would need the full definition.
class TCustomRVData;
class TCustomRVItemInfo;
class TRVImageList;
struct TRVRootOwner;

// The values index FHeadersFooters directly: headers take 0 to 2 and footers 3 to 5. A new value
// means a larger array, and a new order moves the documents to other slots.
enum TRVFullHeaderFooterType {
  rvfhftFirstPageHeader, rvfhftEvenPagesHeader, rvfhftNormalHeader,
  rvfhftFirstPageFooter, rvfhftEvenPagesFooter, rvfhftNormalFooter
};
// The order differs from TRVFullHeaderFooterType, so a cast or an added offset cannot convert one
// into the other: rvhftNormal is 0 here, but rvfhftNormalHeader is 2.
enum TRVHFType { rvhftNormal, rvhftFirstPage, rvhftEvenPages };
enum TRVStyleTemplateInsertMode { rvstimUseTargetFormatting, rvstimUseSourceFormatting, rvstimIgnoreSourceStyleTemplates };
enum TRVFReaderStyleMode { rvf_sIgnore, rvf_sInsertMap, rvf_sInsertMerge };

// Combining these flags with | gives an integer, not the enum, which is why sets are kept in the
// integer alias TRVFOptions.
enum TRVFOption : std::uint32_t {
  rvfoSavePicturesBody = 1u << 0, rvfoSaveControlsBody = 1u << 1, rvfoIgnoreUnknownPicFmt = 1u << 2,
  rvfoIgnoreUnknownCtrls = 1u << 3, rvfoIgnoreUnknownCtrlProperties = 1u << 4, rvfoConvUnknownStylesToZero = 1u << 5,
  rvfoConvLargeImageIdxToZero = 1u << 6, rvfoSaveBinary = 1u << 7, rvfoUseStyleNames = 1u << 8,
  rvfoSaveBack = 1u << 9, rvfoLoadBack = 1u << 10, rvfoSaveTextStyles = 1u << 11, rvfoSaveParaStyles = 1u << 12,
  rvfoSaveLayout = 1u << 13, rvfoLoadLayout = 1u << 14, rvfoSaveDocProperties = 1u << 15,
  rvfoLoadDocProperties = 1u << 16, rvfoCanChangeUnits = 1u << 17, rvfoSaveStyleTemplatesOnlyNames = 1u << 18,
  rvfoSaveDocObjects = 1u << 19, rvfoLoadDocObjects = 1u << 20, rvfoIgnoreGraphicClasses = 1u << 21
};
using TRVFOptions = std::uint32_t;

// One bit per kind of warning, so several kinds fit in one value, but not how often each occurred.
enum TRVFWarning : std::uint32_t {
  rvfwUnknownPicFmt = 1u << 0, rvfwUnknownCtrls = 1u << 1, rvfwConvUnknownStyles = 1u << 2,
  rvfwConvLargeImageIdx = 1u << 3, rvfwConvToUnicode = 1u << 4, rvfwConvFromUnicode = 1u << 5,
  rvfwInvalidPicture = 1u << 6, rvfwUnknownStyleProperties = 1u << 7, rvfwUnknownCtrlProperties = 1u << 8,
  rvfwConvUnits = 1u << 9
};
using TRVFWarnings = std::uint32_t;

// TRVRTFOptions and TRVFOptions are both std::uint32_t, so the compiler accepts a flag from the
// wrong set. For instance, rvrtfSaveEMFAsWMF and rvfoIgnoreUnknownPicFmt are both 4.
enum TRVRTFOption : std::uint32_t {
  rvrtfSaveStyleSheet = 1u << 0, rvrtfDuplicateUnicode = 1u << 1, rvrtfSaveEMFAsWMF = 1u << 2,
  rvrtfSaveJpegAsJpeg = 1u << 3, rvrtfSavePngAsPng = 1u << 4, rvrtfSaveBitmapDefault = 1u << 5,
  rvrtfSaveEMFDefault = 1u << 6, rvrtfSavePicturesBinary = 1u << 7, rvrtfPNGInsteadOfBitmap = 1u << 8,
  rvrtfSaveDocParameters = 1u << 9, rvrtfSaveHeaderFooter = 1u << 10
};
using TRVRTFOptions = std::uint32_t;

enum TRVLongOperation { rvloTextRead, rvloTextWrite, rvloRTFRead, rvloRTFWrite, rvloHTMLWrite, rvloDocXWrite, rvloMarkdownWrite };
enum TRVHTMLSaveArea { rv_thms_Head, rv_thms_BodyAttribute, rv_thms_Body, rv_thms_End };
// Handed to OnSaveRTFExtra beside an untyped Obj pointer and two indexes; the area is what tells a
// handler how to read them.
enum TRVRTFSaveArea {
  rv_rtfs_TextStyle, rv_rtfs_ParaStyle, rv_rtfs_ListStyle, rv_rtfs_StyleTemplate, rv_rtfs_StyleTemplateText,
  rv_rtfs_CellProps, rv_rtfs_RowProps, rv_rtfs_Doc
};
// Not interchangeable with TRVRTFSaveArea although the first five entries line up: cell properties
// are 5 there and 6 here, because rv_docxs_StyleTemplatePara comes in between.
enum TRVDocXSaveArea {
  rv_docxs_TextStyle, rv_docxs_ParaStyle, rv_docxs_ListStyle, rv_docxs_StyleTemplate, rv_docxs_StyleTemplateText,
  rv_docxs_StyleTemplatePara, rv_docxs_CellProps, rv_docxs_RowProps, rv_docxs_TableProps, rv_docxs_SectProps,
  rv_docxs_Settings, rv_docxs_CoreProperties
};

// What a field handler is told about the field being read.
struct TRVFieldContext {
  // Starts true, so a default-built context describes a first call; a caller that asks again must
  // clear it.
  bool FirstTime = true;
  int ParaNo = 0;
  String FieldResultText;
};

// The owner's handlers. An empty slot leaves the question to its default; on
// this system's conversion roads every slot stays empty.
struct TRVRootEventHandlers {
  // Assigning a slot replaces the handler it held. Calling an empty std::function throws
  // std::bad_function_call, so a slot has to be tested before use.
  std::function<void()> OnStyleTemplatesChange;
  std::function<void()> OnCopy;
  // The three trailing references carry values in and answers out; whatever the handler leaves
  // alone keeps the caller's value.
  std::function<void(TCustomRVData*, const String& Target, const String& Extras, TRVSaveFormat DocFormat,
                     int& StyleNo, TRVTag& ItemTag, String& ItemName)> OnReadHyperlink;
  std::function<void(TCustomRVData*, int ItemNo, TRVSaveFormat SaveFormat, String& Target, String& Extras)>
      OnWriteHyperlink;
  std::function<void(const String& FieldName, const String& Extras, TRVSaveFormat DocFormat, int& StyleNo,
                     TRVTag& ItemTag, String& ItemName)> OnReadMergeField;
  // Context arrives by value, so a handler's changes to it stay local; only FieldResult and
  // DoDefault travel back.
  std::function<void(const String& FieldCode, TRVFieldContext Context, TRVSaveFormat DocFormat,
                     String& FieldResult, bool& DoDefault)> OnReadField;
  std::function<void(TRVLongOperation, TRVRTFProgressStage, int PercentDone)> OnProgress;
  std::function<void(const String& Path, TCustomRVData*, int ItemNo, TRVSaveFormat SaveFormat, String& Text,
                     bool& DoDefault)> OnSaveItemToFile;
  std::function<String(TRVRTFSaveArea, const void* Obj, int Index1, int Index2, bool InStyleSheet)>
      OnSaveRTFExtra;
  std::function<String(TRVDocXSaveArea, const void* Obj, int Index1, int Index2)> OnSaveDocXExtra;
  std::function<String(TRVHTMLSaveArea, bool CSSVersion)> OnSaveHTMLExtra;
  std::function<String(TCustomRVData*, int ItemNo, bool ParaStart, bool CSSVersion)> OnSaveParaToHTML;
  std::function<void(TCustomRVData*, int ItemNo, const String& Path, TColor BackgroundColor, String& Location,
                     bool& DoDefault)> OnHTMLSaveImage;
  // ImageSaveNo is shared by reference, so a handler that advances it changes the number the
  // caller goes on with.
  std::function<void(TCustomRVData*, int ItemNo, const TRVGraphic* Graphic, TRVSaveFormat SaveFormat,
                     const String& Path, const String& ImagePrefix, int& ImageSaveNo, String& Location,
                     bool& DoDefault)> OnSaveImage2;
  // Invalid: the location named a picture that could not be read.
  std::function<std::unique_ptr<TRVGraphic>(const String& Location, int Width, int Height, bool& Invalid)>
      OnImportPicture;
  std::function<std::string(const String& Location)> OnImportFile;
  // The image list RVF names by its tag; none when the program has no such list.
  std::function<const TRVImageList*(int ImageListTag)> OnRVFImageListNeeded;
  std::function<void(String& FileName)> OnAssignImageFileName;
  std::function<void(const String& Text, TCustomRVData*, int StartItemNo, int StartItemOffs, int EndItemNo,
                     int EndItemOffs, bool Invert, bool& DoDefault)> OnTextFound;
  std::function<bool(const String& Word, TCustomRVData*, int ItemNo, int StyleNo)> OnSpellingCheck;
};

// Handlers other parts of a program register on a root document, called in
// the order of registration.
class TRVEventHandlerList {
public:
  using THandler = std::function<void(TRVRootOwner* Sender)>;
  // Component is a bare address that serves as the key for Unregister. The list does not own the
  // component.
  void Register(const void* Component, THandler Handler);
  // Must run before a component dies if its handler captured it; otherwise the stored callback
  // would still be there for the next Execute, pointing at a destroyed object.
  void Unregister(const void* Component);
  void Execute(TRVRootOwner* Sender) const;
  bool Empty() const { return FItems.empty(); }

private:
  // A vector keeps the order of registration, which a map keyed by address would lose.
  std::vector<std::pair<const void*, THandler>> FItems;
};

// The document-wide settings of a root document and the helpers it creates
// on first use.
class TRVDataRootProperties {
public:
  explicit TRVDataRootProperties(TRVRootOwner* AOwner);
  ~TRVDataRootProperties();
  // The helpers have a single owner through unique_ptr and FOwner points back at one root, so a
  // copy would have no clear meaning.
  TRVDataRootProperties(const TRVDataRootProperties&) = delete;
  TRVDataRootProperties& operator=(const TRVDataRootProperties&) = delete;

  // A named document (headers and footers); the documents are not owned.
  using TExtraDocument = std::pair<String, TCustomRVData*>;
  using TExtraDocumentList = std::vector<TExtraDocument>;

  bool UseStyleTemplates = false;
  TRVStyleTemplateInsertMode StyleTemplateInsertMode = rvstimUseTargetFormatting;
  TRVFReaderStyleMode RVFTextStylesReadMode = rvf_sInsertMerge;
  TRVFReaderStyleMode RVFParaStylesReadMode = rvf_sInsertMerge;
  // Sets bits 0, 1, 7, 15, 16, 19 and 20, which makes 0x198083. The background and layout bits (9,
  // 10, 13 and 14) start clear, so code that wants those parts has to add them.
  TRVFOptions RVFOptions = rvfoSavePicturesBody | rvfoSaveControlsBody | rvfoSaveBinary | rvfoSaveDocProperties |
                           rvfoLoadDocProperties | rvfoSaveDocObjects | rvfoLoadDocObjects;
  TRVFWarnings RVFWarnings = 0;
  // Sets bits 1 to 4, which makes 0x1E; the style sheet bit, 0, starts clear.
  TRVRTFOptions RTFOptions = rvrtfDuplicateUnicode | rvrtfSaveEMFAsWMF | rvrtfSaveJpegAsJpeg | rvrtfSavePngAsPng;
  bool UseVCLThemes = false;
  // 0 or less: the owner's resolution.
  int DocumentPixelsPerInch = 0;
  String NoteText = u"?";
  String Delimiters;
  bool PreferInlineImages = false;
  // Null until a result is stored, and the four numbers below mean nothing without it. The pointer
  // does not own the sub-document, so it must not be followed after that sub-document is
  // destroyed.
  TCustomRVData* FoundRVData = nullptr;
  int FoundStartItemNo = 0, FoundStartItemOffs = 0, FoundEndItemNo = 0, FoundEndItemOffs = 0;

  TRVRootOwner* Owner() const { return FOwner; }

  // HeaderType has to be mapped to a slot of the full type: a normal header, 0 here, belongs in
  // slot 2, where GetHeaderFooter looks for rvfhftNormalHeader.
  void SetHeader(TCustomRVData* RVData, TRVHFType HeaderType);
  // Footers use the upper half of the array: rvhftEvenPages, 2 here, belongs in slot 4.
  void SetFooter(TCustomRVData* RVData, TRVHFType FooterType);
  // Null for a kind that was not set. The index is not range-checked, so HFType must be one of the
  // six named values.
  TCustomRVData* GetHeaderFooter(TRVFullHeaderFooterType HFType) const { return FHeadersFooters[HFType]; }
  bool HasHeaderOrFooter() const;

  // Null before the list was first read through ExtraDocumentsList.
  TExtraDocumentList* GetExtraDocuments() const { return FExtraDocuments.get(); }
  TExtraDocumentList& ExtraDocumentsList();
  // Copies Value unless it is the own list; null empties the list.
  void SetExtraDocumentsList(const TExtraDocumentList* Value);

  TRVGraphicCache& GraphicCache();
  std::vector<String>& DocProperties();
  void ClearDocProperties();
  // Created with the owner's style sheet.
  TRVDocParameters& DocParameters();
  // Copies Value into the own parameters (created when needed); null frees them.
  void SetDocParameters(const TRVDocParameters* Value);
  // Asks without creating anything, whereas a call to DocParameters would itself bring the
  // parameters into being.
  bool IsDocParametersAssigned() const { return FDocParameters != nullptr; }
  // Being const, it cannot call DocParameters and has to deal with absent parameters itself.
  bool AreAllDocParametersDefault() const;
  void ResetDocParameters();

  // No field records AInverted, so the direction can survive only in the order of the stored
  // positions, for example item 4 offset 1 as the start and item 2 offset 5 as the end.
  void StoreSearchResult(TCustomRVData* ARVData, int AStartItemNo, int AStartItemOffs, int AEndItemNo,
                         int AEndItemOffs, bool AInverted);
  // Fills the four references and leaves the stored fields as they are; the sub-document they
  // refer to has to be read from FoundRVData.
  void GetNormalizedSearchResult(int& AStartItemNo, int& AStartItemOffs, int& AEndItemNo, int& AEndItemOffs) const;
  // Use this for calculations instead of DocumentPixelsPerInch, whose default of 0 is a marker and
  // not a resolution.
  int GetRealDocumentPixelsPerInch() const;

private:
  void RecordExtraDocument(const char16_t* Name, TCustomRVData* RVData);

  TRVRootOwner* FOwner;
  // The empty braces set all six pointers to null; without them the slots would hold indeterminate
  // values.
  std::array<TCustomRVData*, 6> FHeadersFooters{};
  // Null and empty are different states here: null means the list was not created yet, and
  // GetExtraDocuments passes that on to its caller.
  std::unique_ptr<TExtraDocumentList> FExtraDocuments;
  std::unique_ptr<TRVGraphicCache> FGraphicCache;
  std::unique_ptr<std::vector<String>> FDocProperties;
  std::unique_ptr<TRVDocParameters> FDocParameters;
};

// The owner's answers to the model's questions, with the model's default for
// every question the owner has no handler for.
class TRVDataRootEvents {
public:
  // Only stores the pointer, so the owner may still be under construction at this point.
  explicit TRVDataRootEvents(TRVRootOwner* AOwner) : FOwner(AOwner) {}
  // Virtual so that an implementation can be deleted through a pointer to this base.
  virtual ~TRVDataRootEvents() = default;
  TRVDataRootEvents(const TRVDataRootEvents&) = delete;
  TRVDataRootEvents& operator=(const TRVDataRootEvents&) = delete;

  TRVEventHandlerList StyleTemplatesChangeHandlers, HScrollHandlers, VScrollHandlers, SaveHandlers, ClearHandlers,
      ResizeHandlers;

  void ExecuteAfterHScroll() const { HScrollHandlers.Execute(FOwner); }
  void ExecuteAfterVScroll() const { VScrollHandlers.Execute(FOwner); }
  void ExecuteResize() const { ResizeHandlers.Execute(FOwner); }
  void ExecuteSave() const { SaveHandlers.Execute(FOwner); }
  void ExecuteClear() const { ClearHandlers.Execute(FOwner); }
  // A counter and not a flag, so locks nest: after two locks and one unlock it stands at 1 and
  // selection events remain locked. Every lock needs its own unlock, on early exits too.
  void LockOnSelect() { ++FSelectCounter; }
  // Call only after a matching LockOnSelect. The counter has no floor: from 0 it would drop to -1,
  // and the next lock would merely bring it back to 0, which does not count as locked.
  void UnlockOnSelect() { --FSelectCounter; }
  bool IsOnSelectLocked() const { return FSelectCounter > 0; }
  bool CanCheckSpelling() const;

  // This event has both a handler list in this class and a slot in TRVRootEventHandlers, unlike
  // scrolling, which has only lists.
  virtual void ExecuteStyleTemplatesChange() = 0;
  // The IsOn...Assigned questions let a caller tell a missing handler from one that ran and
  // changed nothing, and skip preparing arguments nobody will read.
  virtual bool IsOnCopyAssigned() const = 0;
  virtual void DoCopy() = 0;
  virtual bool IsOnReadHyperlinkAssigned() const = 0;
  virtual void ReadHyperlink(TCustomRVData* RVData, const String& Target, const String& Extras,
                             TRVSaveFormat DocFormat, int& StyleNo, TRVTag& ItemTag, String& ItemName) = 0;
  virtual bool IsOnWriteHyperlinkAssigned() const = 0;
  virtual void WriteHyperlink(TCustomRVData* RVData, int ItemNo, TRVSaveFormat SaveFormat, String& Target,
                              String& Extras) = 0;
  virtual bool IsOnReadMergeFieldAssigned() const = 0;
  virtual void ReadMergeField(const String& FieldName, const String& Extras, TRVSaveFormat DocFormat, int& StyleNo,
                              TRVTag& ItemTag, String& ItemName) = 0;
  virtual bool IsOnReadFieldAssigned() const = 0;
  virtual void ReadField(const String& FieldCode, const TRVFieldContext& Context, TRVSaveFormat DocFormat,
                         String& FieldResult, bool& DoDefault) = 0;
  virtual bool IsOnProgressAssigned() const = 0;
  virtual void DoProgress(TRVLongOperation Operation, TRVRTFProgressStage Stage, int PercentDone) = 0;
  virtual bool IsOnSaveItemToFileAssigned() const = 0;
  virtual bool SaveItemToFile(const String& Path, TCustomRVData* RVData, int ItemNo, TRVSaveFormat SaveFormat,
                              String& Text) = 0;
  virtual std::string GetExtraRTFCode(TRVRTFSaveArea Area, const void* Obj, int Index1, int Index2,
                                      bool InStyleSheet) = 0;
  virtual std::string GetExtraDocXCode(TRVDocXSaveArea Area, const void* Obj, int Index1, int Index2) = 0;
  virtual String GetExtraHTMLCode(TRVHTMLSaveArea Area, bool CSSVersion) = 0;
  virtual String GetParaHTMLCode(TCustomRVData* RVData, int ItemNo, bool ParaStart, bool CSSVersion) = 0;
  virtual void HTMLSaveImage(TCustomRVData* RVData, int ItemNo, const String& Path, TColor BackgroundColor,
                             String& Location, bool& DoDefault) = 0;
  virtual void SaveImage2(TCustomRVData* RVData, int ItemNo, const TRVGraphic* Graphic, TRVSaveFormat SaveFormat,
                          const String& Path, const String& ImagePrefix, int& ImageSaveNo, String& Location,
                          bool& DoDefault) = 0;
  // A null result has two readings: with Invalid set, the location named an unreadable picture;
  // otherwise no picture was supplied. Check both. A returned picture belongs to the caller.
  virtual std::unique_ptr<TRVGraphic> ImportPicture(const String& Location, int Width, int Height,
                                                    bool& Invalid) = 0;
  // The file's bytes; empty without an answer.
  virtual std::string ImportFile(const String& Location) = 0;
  // The image list of a tag read from RVF; none without an answer.
  virtual const TRVImageList* RVFImageListNeeded(int ImageListTag) = 0;
  virtual String GetImageFileName(const String& FileName) = 0;
  virtual void TextFound(const String& AText, TCustomRVData* ARVData, int StartItemNo, int StartItemOffs,
                         int EndItemNo, int EndItemOffs, bool Invert, bool& DoDefault) = 0;
  virtual bool IsWordMisspelled(TCustomRVData* ARVData, int AItemNo, int AOffs, const String& AWord) = 0;

protected:
  TRVRootOwner* FOwner;
  // Zero means unlocked; IsOnSelectLocked reports true only above it.
  int FSelectCounter = 0;
};

class TRVDataRootEventsEx : public TRVDataRootEvents {
public:
  using TRVDataRootEvents::TRVDataRootEvents;

  void ExecuteStyleTemplatesChange() override;
  bool IsOnCopyAssigned() const override;
  void DoCopy() override;
  bool IsOnReadHyperlinkAssigned() const override;
  void ReadHyperlink(TCustomRVData* RVData, const String& Target, const String& Extras, TRVSaveFormat DocFormat,
                     int& StyleNo, TRVTag& ItemTag, String& ItemName) override;
  bool IsOnWriteHyperlinkAssigned() const override;
  void WriteHyperlink(TCustomRVData* RVData, int ItemNo, TRVSaveFormat SaveFormat, String& Target,
                      String& Extras) override;
  bool IsOnReadMergeFieldAssigned() const override;
  void ReadMergeField(const String& FieldName, const String& Extras, TRVSaveFormat DocFormat, int& StyleNo,
                      TRVTag& ItemTag, String& ItemName) override;
  bool IsOnReadFieldAssigned() const override;
  // Context is taken by reference, but the slot's parameter is by value, so a handler works on a
  // copy.
  void ReadField(const String& FieldCode, const TRVFieldContext& Context, TRVSaveFormat DocFormat,
                 String& FieldResult, bool& DoDefault) override;
  bool IsOnProgressAssigned() const override;
  void DoProgress(TRVLongOperation Operation, TRVRTFProgressStage Stage, int PercentDone) override;
  bool IsOnSaveItemToFileAssigned() const override;
  // The slot returns nothing and reports through DoDefault, so its answer has to be turned into
  // this bool.
  bool SaveItemToFile(const String& Path, TCustomRVData* RVData, int ItemNo, TRVSaveFormat SaveFormat,
                      String& Text) override;
  // The slot answers with String while this returns std::string, so the text needs converting on
  // the way; GetExtraHTMLCode has String on both sides.
  std::string GetExtraRTFCode(TRVRTFSaveArea Area, const void* Obj, int Index1, int Index2,
                              bool InStyleSheet) override;
  std::string GetExtraDocXCode(TRVDocXSaveArea Area, const void* Obj, int Index1, int Index2) override;
  String GetExtraHTMLCode(TRVHTMLSaveArea Area, bool CSSVersion) override;
  String GetParaHTMLCode(TCustomRVData* RVData, int ItemNo, bool ParaStart, bool CSSVersion) override;
  void HTMLSaveImage(TCustomRVData* RVData, int ItemNo, const String& Path, TColor BackgroundColor,
                     String& Location, bool& DoDefault) override;
  void SaveImage2(TCustomRVData* RVData, int ItemNo, const TRVGraphic* Graphic, TRVSaveFormat SaveFormat,
                  const String& Path, const String& ImagePrefix, int& ImageSaveNo, String& Location,
                  bool& DoDefault) override;
  std::unique_ptr<TRVGraphic> ImportPicture(const String& Location, int Width, int Height, bool& Invalid) override;
  std::string ImportFile(const String& Location) override;
  // The list is lent as a raw const pointer: test it for null and do not delete it.
  const TRVImageList* RVFImageListNeeded(int ImageListTag) override;
  // The slot edits a name in place, while FileName is const here, so the handler needs a copy,
  // which then becomes the result.
  String GetImageFileName(const String& FileName) override;
  void TextFound(const String& AText, TCustomRVData* ARVData, int StartItemNo, int StartItemOffs, int EndItemNo,
                 int EndItemOffs, bool Invert, bool& DoDefault) override;
  // OnSpellingCheck expects a style number, but the caller gives an item and an offset, so the
  // style has to be found from those first.
  bool IsWordMisspelled(TCustomRVData* ARVData, int AItemNo, int AOffs, const String& AWord) override;

private:
  // Whether the owner has a handler in that slot.
  template <class F>
  bool Has(F TRVRootEventHandlers::*Slot) const;
};

}  // namespace richtext
