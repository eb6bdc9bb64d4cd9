/*
 * Keeps what a root document holds for its whole tree and forwards events to the handlers set in
 * its owner. TRVEditRVData builds one properties object and one events object around the same
 * owner pointer and hands them out only while its rvflRoot flag is set. The owner may be null, so
 * its fields are read only after a test, and fixed fallbacks stand in for it. Optional parts, such
 * as the extra documents and document parameters, are made by their accessors on first use, while
 * the clearing and testing methods leave a missing part missing.
 */
#include "richtext/RVRootData.h"

#include <algorithm>

#include "richtext/CRVData.h"
#include "richtext/RVFuncs.h"
#include "richtext/RVUni.h"
#include "Common/xUnicode.h"

namespace richtext {

// ---------------------------------------------------------------- handler lists

void TRVEventHandlerList::Register(const void* Component, THandler Handler)
{
  FItems.emplace_back(Component, std::move(Handler));
}

// Removes every entry of the component, so one call undoes several registrations. The address is
// only compared, never dereferenced.
void TRVEventHandlerList::Unregister(const void* Component)
{
  std::erase_if(FItems, [Component](const auto& item) { return item.first == Component; });
}

// Handlers run in the order of registration. One that registers or unregisters here while it runs
// would invalidate the iterators of this loop.
void TRVEventHandlerList::Execute(TRVRootOwner* Sender) const
{
  for (const auto& item : FItems) item.second(Sender);
}

// ---------------------------------------------------------------- root properties

TRVDataRootProperties::TRVDataRootProperties(TRVRootOwner* AOwner)
    : Delimiters(RVDefaultDelimiters()), FOwner(AOwner)
{
}

TRVDataRootProperties::~TRVDataRootProperties() = default;

namespace {

// Extra-document names of the header (0) and footer (1) of each kind.
constexpr const char16_t* kHFNames[2][3] = {{u"header", u"headerf", u"headerr"}, {u"footer", u"footerf", u"footerr"}};
// Indexed like kHFNames: header or footer first, then normal, first page, even pages. Both tables
// must keep the same column order, or a document would be stored as one kind and named as another;
// [1][2] is the even-pages footer in both.
constexpr TRVFullHeaderFooterType kHFSlots[2][3] = {
    {rvfhftNormalHeader, rvfhftFirstPageHeader, rvfhftEvenPagesHeader},
    {rvfhftNormalFooter, rvfhftFirstPageFooter, rvfhftEvenPagesFooter}};

}  // namespace

// The type indexes both tables directly, so its values must stay within 0 to 2. The document is
// held by raw pointer in the slot and again under its name; null empties the slot and removes the
// name.
void TRVDataRootProperties::SetHeader(TCustomRVData* RVData, TRVHFType HeaderType)
{
  FHeadersFooters[kHFSlots[0][HeaderType]] = RVData;
  RecordExtraDocument(kHFNames[0][HeaderType], RVData);
}

void TRVDataRootProperties::SetFooter(TCustomRVData* RVData, TRVHFType FooterType)
{
  FHeadersFooters[kHFSlots[1][FooterType]] = RVData;
  RecordExtraDocument(kHFNames[1][FooterType], RVData);
}

// Adds, replaces or erases so that a name set through here has a single entry. The RVF reader
// finds the target of an extra document record by this name. Null for a name not in the list
// changes no entry, though the list object exists afterwards.
void TRVDataRootProperties::RecordExtraDocument(const char16_t* Name, TCustomRVData* RVData)
{
  TExtraDocumentList& list = ExtraDocumentsList();
  auto it = std::find_if(list.begin(), list.end(), [Name](const TExtraDocument& d) { return d.first == Name; });
  if (it == list.end()) {
    if (RVData) list.emplace_back(Name, RVData);
  } else if (RVData) {
    it->second = RVData;
  } else {
    list.erase(it);
  }
}

// Looks at the slots and not at the extra-document list, because SetExtraDocumentsList can change
// that list without touching the slots.
bool TRVDataRootProperties::HasHeaderOrFooter() const
{
  return std::any_of(FHeadersFooters.begin(), FHeadersFooters.end(), [](const TCustomRVData* d) { return d; });
}

TRVDataRootProperties::TExtraDocumentList& TRVDataRootProperties::ExtraDocumentsList()
{
  if (!FExtraDocuments) FExtraDocuments = std::make_unique<TExtraDocumentList>();
  return *FExtraDocuments;
}

// Copies the names and pointers, not the documents, so both lists then refer to the same
// documents. Null empties an existing list but does not create one. The header and footer slots
// stay as they were.
void TRVDataRootProperties::SetExtraDocumentsList(const TExtraDocumentList* Value)
{
  if (Value == FExtraDocuments.get() && Value) return;
  if (Value)
    ExtraDocumentsList() = *Value;
  else if (FExtraDocuments)
    FExtraDocuments->clear();
}

TRVGraphicCache& TRVDataRootProperties::GraphicCache()
{
  if (!FGraphicCache) FGraphicCache = std::make_unique<TRVGraphicCache>();
  return *FGraphicCache;
}

std::vector<String>& TRVDataRootProperties::DocProperties()
{
  if (!FDocProperties) FDocProperties = std::make_unique<std::vector<String>>();
  return *FDocProperties;
}

// Empties the property strings only. The RVF reader calls this before a whole read of a root
// document, so that the strings it appends do not follow those of the previous one.
void TRVDataRootProperties::ClearDocProperties()
{
  if (FDocProperties) FDocProperties->clear();
}

// The new object gets the style the owner has at the first call; a style given to the owner later
// is not passed on here.
TRVDocParameters& TRVDataRootProperties::DocParameters()
{
  if (!FDocParameters) FDocParameters = std::make_unique<TRVDocParameters>(FOwner ? FOwner->Style : nullptr);
  return *FDocParameters;
}

// Null frees the object, and the next DocParameters call starts a new one. Any other value is
// copied into the existing object, so references to it stay valid; passing the object itself does
// nothing.
void TRVDataRootProperties::SetDocParameters(const TRVDocParameters* Value)
{
  if (!Value)
    FDocParameters.reset();
  else if (Value != FDocParameters.get())
    DocParameters().Assign(*Value);
}

// Parameters that were never made count as default, and asking does not make them.
bool TRVDataRootProperties::AreAllDocParametersDefault() const
{
  return !FDocParameters || FDocParameters->AreAllValuesDefault();
}

// The RVF reader calls this at the header of a parameter record, before the record's lines are
// applied.
void TRVDataRootProperties::ResetDocParameters()
{
  if (FDocParameters) FDocParameters->ResetLayout();
}

// For an inverted result the ends are swapped, so the stored start may lie after the stored end. A
// match from item 1, offset 3 to item 2, offset 5 is then kept as start 2:5 and end 1:3;
// GetNormalizedSearchResult turns it back to 1:3 and 2:5.
void TRVDataRootProperties::StoreSearchResult(TCustomRVData* ARVData, int AStartItemNo, int AStartItemOffs,
                                              int AEndItemNo, int AEndItemOffs, bool AInverted)
{
  FoundRVData = ARVData;
  if (AInverted) {
    std::swap(AStartItemNo, AEndItemNo);
    std::swap(AStartItemOffs, AEndItemOffs);
  }
  FoundStartItemNo = AStartItemNo;
  FoundStartItemOffs = AStartItemOffs;
  FoundEndItemNo = AEndItemNo;
  FoundEndItemOffs = AEndItemOffs;
}

void TRVDataRootProperties::GetNormalizedSearchResult(int& AStartItemNo, int& AStartItemOffs, int& AEndItemNo,
                                                      int& AEndItemOffs) const
{
  AStartItemNo = FoundStartItemNo;
  AStartItemOffs = FoundStartItemOffs;
  AEndItemNo = FoundEndItemNo;
  AEndItemOffs = FoundEndItemOffs;
  // Pairs compare by item first and by offset only within the same item: 2:9 comes before 3:1
  // although its offset is larger.
  if (std::pair(AEndItemNo, AEndItemOffs) < std::pair(AStartItemNo, AStartItemOffs)) {
    std::swap(AStartItemNo, AEndItemNo);
    std::swap(AStartItemOffs, AEndItemOffs);
  }
}

// A positive DocumentPixelsPerInch wins; zero or less falls back to the owner's value. With 0 here
// and 144 in the owner the result is 144.
int TRVDataRootProperties::GetRealDocumentPixelsPerInch() const
{
  if (DocumentPixelsPerInch > 0) return DocumentPixelsPerInch;
  return FOwner ? FOwner->PixelsPerInch : 96;
}

// ---------------------------------------------------------------- root events

template <class F>
bool TRVDataRootEventsEx::Has(F TRVRootEventHandlers::*Slot) const
{
  // One test covers both a missing owner and an unset handler. A true result is what allows the
  // callers to use FOwner without a check of their own.
  return FOwner && static_cast<bool>(FOwner->Events.*Slot);
}

// Has belongs to the derived class, so the owner and the slot are tested directly here.
bool TRVDataRootEvents::CanCheckSpelling() const { return FOwner && FOwner->Events.OnSpellingCheck; }

// The owner's event runs first, then the registered handlers, which run even when the event is
// unset and may receive a null owner. The RVF reader calls this once, at the end of the outermost
// read, when templates were taken from the stream.
void TRVDataRootEventsEx::ExecuteStyleTemplatesChange()
{
  if (Has(&TRVRootEventHandlers::OnStyleTemplatesChange)) FOwner->Events.OnStyleTemplatesChange();
  StyleTemplatesChangeHandlers.Execute(FOwner);
}

bool TRVDataRootEventsEx::IsOnCopyAssigned() const { return Has(&TRVRootEventHandlers::OnCopy); }

void TRVDataRootEventsEx::DoCopy()
{
  if (Has(&TRVRootEventHandlers::OnCopy)) FOwner->Events.OnCopy();
}

bool TRVDataRootEventsEx::IsOnReadHyperlinkAssigned() const { return Has(&TRVRootEventHandlers::OnReadHyperlink); }

// A bullet or picture becomes its hot counterpart before the handler is called, so the handler
// sees the new style number and can still change it. Other style numbers pass through as they are.
void TRVDataRootEventsEx::ReadHyperlink(TCustomRVData* RVData, const String& Target, const String& Extras,
                                        TRVSaveFormat DocFormat, int& StyleNo, TRVTag& ItemTag, String& ItemName)
{
  if (StyleNo == rvsBullet)
    StyleNo = rvsHotspot;
  else if (StyleNo == rvsPicture)
    StyleNo = rvsHotPicture;
  // With a handler set, the tag is left entirely to it; the target becomes the tag only when there
  // is none.
  if (Has(&TRVRootEventHandlers::OnReadHyperlink))
    FOwner->Events.OnReadHyperlink(RVData, Target, Extras, DocFormat, StyleNo, ItemTag, ItemName);
  else
    ItemTag = Target;
}

bool TRVDataRootEventsEx::IsOnWriteHyperlinkAssigned() const { return Has(&TRVRootEventHandlers::OnWriteHyperlink); }

// RVData must not be null and ItemNo must name one of its items, since the item is used even
// without a handler. Extras holds the hint attribute before the handler runs, so a handler that
// wants to keep the hint must add to it rather than overwrite it.
void TRVDataRootEventsEx::WriteHyperlink(TCustomRVData* RVData, int ItemNo, TRVSaveFormat SaveFormat,
                                         String& Target, String& Extras)
{
  const TCustomRVItemInfo* item = RVData->GetItem(ItemNo);
  String hint;
  item->GetExtraStrProperty(rvespHint, hint);
  Extras = GetHintAttribute(SaveFormat, hint);
  if (Has(&TRVRootEventHandlers::OnWriteHyperlink))
    FOwner->Events.OnWriteHyperlink(RVData, ItemNo, SaveFormat, Target, Extras);
  else
    Target = item->Tag;
}

bool TRVDataRootEventsEx::IsOnReadMergeFieldAssigned() const { return Has(&TRVRootEventHandlers::OnReadMergeField); }

// Without a handler the style number, tag and name stay as the caller set them.
void TRVDataRootEventsEx::ReadMergeField(const String& FieldName, const String& Extras, TRVSaveFormat DocFormat,
                                         int& StyleNo, TRVTag& ItemTag, String& ItemName)
{
  if (Has(&TRVRootEventHandlers::OnReadMergeField))
    FOwner->Events.OnReadMergeField(FieldName, Extras, DocFormat, StyleNo, ItemTag, ItemName);
}

bool TRVDataRootEventsEx::IsOnReadFieldAssigned() const { return Has(&TRVRootEventHandlers::OnReadField); }

// Only the result is reset here. DoDefault keeps the caller's value when no handler runs, so the
// caller must set it beforehand.
void TRVDataRootEventsEx::ReadField(const String& FieldCode, const TRVFieldContext& Context,
                                    TRVSaveFormat DocFormat, String& FieldResult, bool& DoDefault)
{
  FieldResult.clear();
  if (Has(&TRVRootEventHandlers::OnReadField)) FOwner->Events.OnReadField(FieldCode, Context, DocFormat, FieldResult, DoDefault);
}

bool TRVDataRootEventsEx::IsOnProgressAssigned() const { return Has(&TRVRootEventHandlers::OnProgress); }

void TRVDataRootEventsEx::DoProgress(TRVLongOperation Operation, TRVRTFProgressStage Stage, int PercentDone)
{
  if (Has(&TRVRootEventHandlers::OnProgress)) FOwner->Events.OnProgress(Operation, Stage, PercentDone);
}

bool TRVDataRootEventsEx::IsOnSaveItemToFileAssigned() const { return Has(&TRVRootEventHandlers::OnSaveItemToFile); }

// The answer is the reverse of the handler's flag: true means the handler cleared doDefault and
// the caller should skip its own saving.
bool TRVDataRootEventsEx::SaveItemToFile(const String& Path, TCustomRVData* RVData, int ItemNo,
                                         TRVSaveFormat SaveFormat, String& Text)
{
  if (!Has(&TRVRootEventHandlers::OnSaveItemToFile)) return false;
  bool doDefault = true;
  FOwner->Events.OnSaveItemToFile(Path, RVData, ItemNo, SaveFormat, Text, doDefault);
  return !doDefault;
}

// The handler returns Unicode text, while RTF is written as bytes, so the text is converted to the
// default code page of the owner's style, or to code page 0 without a style.
std::string TRVDataRootEventsEx::GetExtraRTFCode(TRVRTFSaveArea Area, const void* Obj, int Index1, int Index2,
                                                 bool InStyleSheet)
{
  if (!Has(&TRVRootEventHandlers::OnSaveRTFExtra)) return {};
  const String code = FOwner->Events.OnSaveRTFExtra(Area, Obj, Index1, Index2, InStyleSheet);
  const TRVStyle* style = FOwner->Style;
  return UnicodeToAnsiCP(style ? style->DefCodePage() : 0, code);
}

std::string TRVDataRootEventsEx::GetExtraDocXCode(TRVDocXSaveArea Area, const void* Obj, int Index1, int Index2)
{
  if (!Has(&TRVRootEventHandlers::OnSaveDocXExtra)) return {};
  return qvx::StringToUtf8(FOwner->Events.OnSaveDocXExtra(Area, Obj, Index1, Index2));
}

String TRVDataRootEventsEx::GetExtraHTMLCode(TRVHTMLSaveArea Area, bool CSSVersion)
{
  return Has(&TRVRootEventHandlers::OnSaveHTMLExtra) ? FOwner->Events.OnSaveHTMLExtra(Area, CSSVersion) : String();
}

String TRVDataRootEventsEx::GetParaHTMLCode(TCustomRVData* RVData, int ItemNo, bool ParaStart, bool CSSVersion)
{
  return Has(&TRVRootEventHandlers::OnSaveParaToHTML) ? FOwner->Events.OnSaveParaToHTML(RVData, ItemNo, ParaStart, CSSVersion)
                                       : String();
}

// The outputs are reset first, so values left from a previous image cannot pass for an answer.
// Without a handler the caller gets an empty location and DoDefault true.
void TRVDataRootEventsEx::HTMLSaveImage(TCustomRVData* RVData, int ItemNo, const String& Path,
                                        TColor BackgroundColor, String& Location, bool& DoDefault)
{
  Location.clear();
  DoDefault = true;
  if (Has(&TRVRootEventHandlers::OnHTMLSaveImage))
    FOwner->Events.OnHTMLSaveImage(RVData, ItemNo, Path, BackgroundColor, Location, DoDefault);
}

// Resets its outputs as HTMLSaveImage does, except ImageSaveNo, which goes through by reference so
// that numbering can run on from one image to the next.
void TRVDataRootEventsEx::SaveImage2(TCustomRVData* RVData, int ItemNo, const TRVGraphic* Graphic,
                                     TRVSaveFormat SaveFormat, const String& Path, const String& ImagePrefix,
                                     int& ImageSaveNo, String& Location, bool& DoDefault)
{
  Location.clear();
  DoDefault = true;
  if (Has(&TRVRootEventHandlers::OnSaveImage2))
    FOwner->Events.OnSaveImage2(RVData, ItemNo, Graphic, SaveFormat, Path, ImagePrefix, ImageSaveNo, Location,
                             DoDefault);
}

// Invalid can become true only through a handler; null with Invalid false is also the result when
// no handler is set. The caller owns the returned graphic.
std::unique_ptr<TRVGraphic> TRVDataRootEventsEx::ImportPicture(const String& Location, int Width, int Height,
                                                               bool& Invalid)
{
  Invalid = false;
  if (!Has(&TRVRootEventHandlers::OnImportPicture)) return nullptr;
  return FOwner->Events.OnImportPicture(Location, Width, Height, Invalid);
}

std::string TRVDataRootEventsEx::ImportFile(const String& Location)
{
  return Has(&TRVRootEventHandlers::OnImportFile) ? FOwner->Events.OnImportFile(Location) : std::string();
}

const TRVImageList* TRVDataRootEventsEx::RVFImageListNeeded(int ImageListTag)
{
  return Has(&TRVRootEventHandlers::OnRVFImageListNeeded) ? FOwner->Events.OnRVFImageListNeeded(ImageListTag) : nullptr;
}

// The handler edits a copy in place, so the caller's name is unchanged and comes back as it was
// when there is no handler.
String TRVDataRootEventsEx::GetImageFileName(const String& FileName)
{
  String name = FileName;
  if (Has(&TRVRootEventHandlers::OnAssignImageFileName)) FOwner->Events.OnAssignImageFileName(name);
  return name;
}

void TRVDataRootEventsEx::TextFound(const String& AText, TCustomRVData* ARVData, int StartItemNo, int StartItemOffs,
                                    int EndItemNo, int EndItemOffs, bool Invert, bool& DoDefault)
{
  DoDefault = true;
  if (Has(&TRVRootEventHandlers::OnTextFound))
    FOwner->Events.OnTextFound(AText, ARVData, StartItemNo, StartItemOffs, EndItemNo, EndItemOffs, Invert, DoDefault);
}

// Without a handler no word counts as misspelled. The unnamed argument is ignored.
bool TRVDataRootEventsEx::IsWordMisspelled(TCustomRVData* ARVData, int AItemNo, int, const String& AWord)
{
  if (!Has(&TRVRootEventHandlers::OnSpellingCheck)) return false;
  return FOwner->Events.OnSpellingCheck(AWord, ARVData, AItemNo, ARVData->GetItemStyle(AItemNo));
}

// ---------------------------------------------------------------- the root document's data

TRVDocParameters* TCustomRVData::GetDocParameters(bool AllowCreate)
{
  TRVDataRootProperties* props = GetRootProperties();
  // Without AllowCreate, parameters that do not exist yet give null, because the DocParameters
  // call below would make them.
  if (!props || (!AllowCreate && !props->IsDocParametersAssigned())) return nullptr;
  return &props->DocParameters();
}

TRVStyle* TRVEditRVData::GetRVStyle() const { return FOwner ? FOwner->Style : nullptr; }

TRVOptions TRVEditRVData::GetOptions() const { return FOwner ? FOwner->Options : 0; }

TRVEditRVData::TRVEditRVData(TRVRootOwner* Owner)
    : FOwner(Owner), FRootProperties(std::make_unique<TRVDataRootProperties>(Owner)),
      FRootEvents(std::make_unique<TRVDataRootEventsEx>(Owner))
{
}

// Items may still ask the root while they are freed.
TRVEditRVData::~TRVEditRVData() { TCustomRVData::Clear(); }

// The constructor builds the properties object whether or not the document is a root. The flag is
// tested on each call, and without it the base class answers.
TRVDataRootProperties* TRVEditRVData::GetRootProperties()
{
  return (FFlags & rvflRoot) ? FRootProperties.get() : TCustomRVData::GetRootProperties();
}

TRVDataRootEvents* TRVEditRVData::GetRootEvents()
{
  return (FFlags & rvflRoot) ? FRootEvents.get() : TCustomRVData::GetRootEvents();
}

// Unlike the properties and events, there is no fallback to the base class: a document that is not
// a root gives null, and the RVF reader then ignores a document objects record.
TRVDocObjectCollection* TRVEditRVData::GetDocObjects() { return (FFlags & rvflRoot) ? &FDocObjects : nullptr; }

// The items go first, while the root's properties are still as they were. Beyond what the base
// class clears, only the property strings are emptied here.
void TRVEditRVData::Clear()
{
  TCustomRVData::Clear();
  if (FFlags & rvflRoot) FRootProperties->ClearDocProperties();
}

const String& TRVEditRVData::GetDelimiters() const
{
  return (FFlags & rvflRoot) ? FRootProperties->Delimiters : TCustomRVData::GetDelimiters();
}

TRVBiDiMode TRVEditRVData::GetBiDiMode() const { return FOwner ? FOwner->BiDiMode : rvbdUnspecified; }

// The owner's own colour wins unless it is clNone; then the style's background colour is used.
// Without a style the owner's clNone is returned as it is.
TColor TRVEditRVData::GetColor() const
{
  if (!FOwner) return clNone;
  if (FOwner->Color != clNone || !FOwner->Style) return FOwner->Color;
  return FOwner->Style->GetColor(rvscpBackgroundColor);
}

// The fallback of 96 is the same as in GetRealDocumentPixelsPerInch; the two should change
// together.
int TRVEditRVData::GetPixelsPerInch() const { return FOwner ? FOwner->PixelsPerInch : 96; }

void TRVEditRVData::ItemAction(TRVItemAction Action, TCustomRVItemInfo* Item, const String& Text, TCustomRVData* RVData)
{
  if (FOwner && FOwner->OnItemAction) FOwner->OnItemAction(Action, Item, Text, RVData);
}

void TRVEditRVData::AfterAddStyle()
{
  if (FOwner && FOwner->OnAfterAddStyle) FOwner->OnAfterAddStyle(this);
}

}  // namespace richtext
