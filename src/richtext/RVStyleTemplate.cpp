/*
 * Keeps named style templates that inherit from one another, applies them to text and paragraph
 * styles, and stores and merges collections of them. Links between templates exist twice, as
 * stored ids and as resolved pointers with child lists; loading fills in the ids, and
 * UpdateReferences must then make the pointers. A chain runs from a template up through its
 * parents, and the nearest template that marks a property valid decides it, both when applying and
 * when finding what a style has modified. A style sheet reaches its collection through the storage
 * it shares with its main style sheet.
 */
#include "richtext/RVStyleTemplate.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "richtext/RVIniFile.h"
#include "richtext/RVRandom.h"

namespace richtext {

namespace {

constexpr TRVStyleTemplateId MaxDrawnId = 0x7FFFFFFE;

// Widening character by character is enough, as the text holds only digits and a sign.
String NumW(long long v)
{
  const std::string s = std::to_string(v);
  return String(s.begin(), s.end());
}

// The names of the property identifiers without their "rvfi"/"rvpi" prefix,
// in identifier order: the settings file lists valid properties by them.
constexpr const char16_t* TextPropertyNames[rvfiCount] = {
  u"FontName", u"Size", u"Charset", u"Unicode", u"Bold", u"Italic", u"Underline", u"Strikeout", u"Overline",
  u"AllCaps", u"SubSuperScriptType", u"VShift", u"Color", u"BackColor", u"Jump", u"HoverBackColor",
  u"HoverColor", u"HoverUnderline", u"JumpCursor", u"NextStyleNo", u"Protection", u"CharScale", u"BaseStyleNo",
  u"BiDiMode", u"CharSpacing", u"HTMLCode", u"RTFCode", u"DocXCode", u"Hidden", u"UnderlineType",
  u"UnderlineColor", u"HoverUnderlineColor", u"EmptyWidth", u"Custom", u"Custom2", u"Custom3", u"Custom4",
  u"Custom5"};
// Entry i names bit i of the set. The names go into settings files, so renaming one makes older
// files lose that property on loading. A list shorter than the count would still compile and leave
// null names at its end.
constexpr const char16_t* ParaPropertyNames[rvpiCount] = {
  u"FirstIndent", u"LeftIndent", u"RightIndent", u"SpaceBefore", u"SpaceAfter", u"Alignment",
  u"LastLineAlignment", u"NextParaNo", u"DefStyleNo", u"LineSpacing", u"LineSpacingType", u"Background_Color",
  u"Background_Opacity", u"Background_BO_Left", u"Background_BO_Top", u"Background_BO_Right",
  u"Background_BO_Bottom", u"Border_Color", u"Border_Style", u"Border_Width", u"Border_InternalWidth",
  u"Border_BO_Left", u"Border_BO_Top", u"Border_BO_Right", u"Border_BO_Bottom", u"Border_Vis_Left",
  u"Border_Vis_Top", u"Border_Vis_Right", u"Border_Vis_Bottom", u"NoWrap", u"ReadOnly", u"StyleProtect",
  u"DoNotWantReturns", u"KeepLinesTogether", u"KeepWithNext", u"WidowOrphanControl", u"Tabs", u"BiDiMode",
  u"OutlineLevel", u"Custom", u"Custom2", u"Custom3", u"Custom4", u"Custom5"};

// Joins the names with single spaces, the separator PropertySetFromText splits at. An empty set
// gives an empty string.
template <std::size_t N>
String PropertySetText(const std::bitset<N>& Set, const char16_t* const (&Names)[N])
{
  String r;
  for (std::size_t i = 0; i < N; ++i) {
    if (!Set[i]) continue;
    if (!r.empty()) r += u' ';
    r += Names[i];
  }
  return r;
}

// Names that are not members are ignored.
template <std::size_t N>
std::bitset<N> PropertySetFromText(const String& Text, const char16_t* const (&Names)[N])
{
  // Built at the first call and kept for each table length N, not for each table: the text and
  // paragraph tables need different lengths, or the second would be read with the names of the
  // first.
  static const std::unordered_map<String, std::size_t> byName = [&] {
    std::unordered_map<String, std::size_t> m;
    for (std::size_t i = 0; i < N; ++i) m.emplace(Names[i], i);
    return m;
  }();
  std::bitset<N> r;
  std::size_t pos = 0;
  while (pos < Text.size()) {
    // Two spaces in a row give an empty name, which is not in the map and is skipped like an
    // unknown one.
    std::size_t end = Text.find(u' ', pos);
    if (end == String::npos) end = Text.size();
    if (auto it = byName.find(Text.substr(pos, end - pos)); it != byName.end()) r.set(it->second);
    pos = end + 1;
  }
  return r;
}

// Accepts "heading 1" to "heading 9" exactly: "heading 10" is too long, and "Heading 1" differs in
// case.
bool IsHeadingName(const String& Name)
{
  return Name.size() == 9 && Name.compare(0, 8, u"heading ") == 0 && Name[8] >= u'1' && Name[8] <= u'9';
}

// "Style %d" with the number; a format without "%d" gets it appended, so
// that the names still differ.
String FormatStyleName(const String& Format, int Number)
{
  // Only the first "%d" is replaced. With number 3, "Style %d" gives "Style 3", and so does plain
  // "Style".
  const std::size_t p = Format.find(u"%d");
  if (p == String::npos) return Format + u" " + NumW(Number);
  return Format.substr(0, p) + NumW(Number) + Format.substr(p + 2);
}

// The starting set for applying and comparing, which then remove the properties already settled.
TRVFontInfoProperties AllTextProperties() { return TRVFontInfoProperties().set(); }
TRVParaInfoProperties AllParaProperties() { return TRVParaInfoProperties().set(); }

// Copies from the chain of T (null: none) the properties of P that its
// templates define; with Defaults the rest of P from a new style. Answers the
// properties set.
TRVFontInfoProperties ApplyTextChain(const TRVStyleTemplate* T, const std::vector<const TRVStyleTemplate*>& Chain,
                                     TCustomRVFontInfo& Style, const TRVFontInfoProperties& P, bool Defaults)
{
  TRVFontInfoProperties done;
  if (T) {
    for (const TRVStyleTemplate* t : Chain) {
      // Leaving out what is done lets the nearest template win: if a child defines Bold and its
      // parent Bold and Size, Bold comes from the child and Size from the parent.
      const TRVFontInfoProperties props = P & t->ValidTextProperties & ~done;
      Style.AssignSelectedProperties(t->TextStyle(), props);
      done |= props;
    }
  }
  if (Defaults) {
    const TRVFontInfoProperties rest = P & ~done;
    Style.AssignSelectedProperties(TFontInfo(), rest);
    done |= rest;
  }
  return done;
}

}  // namespace

// ---------------------------------------------------------------- own styles

namespace {
// The style sheet owning the template's collection, if any.
TRVStyle* StyleSheetOf(const TRVStyleTemplate* T) { return T->Collection() ? T->Collection()->Owner() : nullptr; }
}  // namespace

// Null when the template is in no collection or its collection has no owner, so callers must
// expect that.
TRVStyle* TRVSTFontInfo::GetRVStyle() const { return StyleSheetOf(FOwner); }
TRVStyle* TRVSTParaInfo::GetRVStyle() const { return StyleSheetOf(FOwner); }
TRVStyle* TRVSTListInfo::GetRVStyle() const { return StyleSheetOf(FOwner); }

// ---------------------------------------------------------------- template

TRVStyleTemplate::TRVStyleTemplate(TRVStyleTemplateCollection* Collection) : FCollection(Collection)
{
  // While loading, the name comes from the file, so none is generated. The first template of an
  // empty collection restarts the numbering.
  if (FCollection && !FCollection->Loading) {
    if (FCollection->Count() == 0) FCollection->ResetNameCounter();
    FName = FCollection->GetUniqueName(this);
  }
}

// Undoes the links in both directions, so that no other template keeps a pointer to this one.
// Children become parentless rather than moving to the grandparent. After Clear the collection
// pointer is null and the search through the others is skipped.
TRVStyleTemplate::~TRVStyleTemplate()
{
  LeaveParent();
  for (auto it = FChildren.rbegin(); it != FChildren.rend(); ++it) {
    (*it)->FParentId = -1;
    (*it)->FParent = nullptr;
  }
  if (!FCollection) return;
  if (FCollection->FNormalStyleTemplate == this) FCollection->FNormalStyleTemplate = nullptr;
  for (const auto& t : FCollection->FItems) {
    if (t.get() == this) continue;
    // Links not yet resolved exist only as ids, so both forms are checked. The test for a positive
    // id keeps a template without one from matching others that have no next style.
    if (t->FNext == this || (FId > 0 && t->FNextId == FId)) {
      t->FNextId = -1;
      t->FNext = nullptr;
    }
  }
}

int TRVStyleTemplate::Index() const { return FCollection ? FCollection->IndexOf(this) : -1; }

// Only a live template resolves its links at once. Others, such as those in a collection without
// an owner, hold the id until UpdateReferences runs.
bool TRVStyleTemplate::IsLive() const { return FCollection && FCollection->Owner() && !FCollection->Loading; }

// Some names fix the kind. Both SetName and SetKind end here, so neither can give such a template
// another kind, whichever is called last.
void TRVStyleTemplate::ApplyNameRules()
{
  if (FName == u"Normal")
    FKind = rvstkPara;
  else if (IsHeadingName(FName))
    FKind = rvstkParaText;
  else if (FName == u"Hyperlink")
    FKind = rvstkText;
  else if (FName == u"caption" && FKind == rvstkText)
    FKind = rvstkPara;
}

// The name is stored first because SetParentId looks at it. The template named "Normal" last
// becomes the collection's normal one, and renaming that one leaves the collection without any.
void TRVStyleTemplate::SetName(const TRVStyleTemplateName& Value)
{
  FName = Value;
  ApplyNameRules();
  if (FName == u"Normal") {
    SetParentId(-1);
    if (FCollection) FCollection->FNormalStyleTemplate = this;
  } else if (FCollection && FCollection->FNormalStyleTemplate == this) {
    FCollection->FNormalStyleTemplate = nullptr;
  }
}

void TRVStyleTemplate::SetKind(TRVStyleTemplateKind Value)
{
  FKind = Value;
  ApplyNameRules();
}

// Draws an id at the first request and keeps it, so a mere lookup can change the template. Ids are
// positive, as 0 and below mean no link; a drawn 0 therefore becomes 1.
TRVStyleTemplateId TRVStyleTemplate::Id()
{
  if (FId > 0) return FId;
  for (;;) {
    TRVStyleTemplateId v = RVRandomUpTo(MaxDrawnId);
    if (v == 0) v = 1;
    bool taken = false;
    if (FCollection) {
      // Reads the FId of the others directly, since calling their Id() here would draw ids for
      // them too.
      for (const auto& t : FCollection->FItems)
        if (t.get() != this && t->FId == v) taken = true;
      const auto& forbidden = FCollection->FForbiddenIds;
      taken = taken || std::find(forbidden.begin(), forbidden.end(), v) != forbidden.end();
    }
    if (!taken) return FId = v;
  }
}

// Clears the pointer and the parent's child entry but not FParentId, which the caller must settle.
void TRVStyleTemplate::LeaveParent()
{
  if (FParent) std::erase(FParent->FChildren, this);
  FParent = nullptr;
}

// Does not look for an existing entry, so the template must have left its former parent's list
// before.
void TRVStyleTemplate::JoinParent()
{
  if (FParent) FParent->FChildren.push_back(this);
}

// Stores the id in any case but makes the pointer only for a live template. An id that matches no
// template stays stored without a pointer. When a link is refused by an exception, the former
// parent is already gone and the template ends up without one.
void TRVStyleTemplate::SetParentId(TRVStyleTemplateId Value)
{
  if (FName == u"Normal") Value = -1;
  if (Value == FParentId) return;
  const bool live = IsLive();
  // A link resolved earlier is undone in any case, so that no parent keeps
  // a child that has left it.
  LeaveParent();
  FParentId = Value;
  if (!live || Value <= 0) return;
  TRVStyleTemplate* parent = FCollection->FindItemById(Value);
  if (!parent) return;
  // Text templates may inherit only from text templates, and the other two kinds only from each
  // other or themselves.
  if ((parent->FKind == rvstkText) != (FKind == rvstkText)) {
    FParentId = -1;
    throw EVuzuDedeError(u"Wrong kind of StyleTemplate parent");
  }
  // IsAncestorFor counts a template as its own ancestor, so this also refuses a template as its
  // own parent.
  if (IsAncestorFor(parent)) {
    FParentId = -1;
    throw EVuzuDedeError(u"Circular references in StyleTemplates are not allowed");
  }
  FParent = parent;
  JoinParent();
}

// Unlike a parent, the next style may be of any kind and may be the template itself, so nothing is
// checked.
void TRVStyleTemplate::SetNextId(TRVStyleTemplateId Value)
{
  FNextId = Value;
  FNext = IsLive() && Value > 0 ? FCollection->FindItemById(Value) : nullptr;
}

// The result starts with this template and goes on to ever more distant parents; callers rely on
// that order. A template outside a collection gives only itself.
std::vector<const TRVStyleTemplate*> TRVStyleTemplate::Chain() const
{
  // A chain longer than the collection has gone round a loop: it stops there
  // (a template met twice adds nothing the first meeting did not).
  const std::size_t limit = FCollection ? std::max<std::size_t>(FCollection->FItems.size(), 1) : 1;
  std::vector<const TRVStyleTemplate*> r;
  for (const TRVStyleTemplate* t = this; t && r.size() < limit; t = t->FParent) r.push_back(t);
  return r;
}

// Does not copy the id, nor make the name unique. Between different collections the links are left
// alone, because the same id can mean another template there; AssignStyleTemplates and LinkByNames
// set them afterwards.
void TRVStyleTemplate::Assign(const TRVStyleTemplate& Source)
{
  if (&Source == this) return;
  FTextStyle.Assign(Source.FTextStyle);
  FParaStyle.Assign(Source.FParaStyle);
  if (Source.FCollection == FCollection) {
    // Copied as ids: UpdateReferences resolves them.
    LeaveParent();
    // The old pointers go before the new ids arrive, so until UpdateReferences runs the template
    // has ids but no resolved parent or next style.
    FNext = nullptr;
    FParentId = Source.FParentId;
    FNextId = Source.FNextId;
  }
  SetName(Source.FName);
  SetKind(Source.FKind);
  QuickAccess = Source.QuickAccess;
  ValidTextProperties = Source.ValidTextProperties;
  ValidParaProperties = Source.ValidParaProperties;
}

// Answers the tabs of the nearest template that defines them, or null when none does or a text
// template is met first. The pointer leads into that template and lasts no longer than it.
const TRVTabInfos* TRVStyleTemplate::GetTabs() const
{
  for (const TRVStyleTemplate* t : Chain()) {
    if (t->FKind == rvstkText) return nullptr;
    if (t->ValidParaProperties[rvpiTabs]) return &t->FParaStyle.Tabs;
  }
  return nullptr;
}

// True for the template itself as well, which the loop checks depend on.
bool TRVStyleTemplate::IsAncestorFor(const TRVStyleTemplate* T) const
{
  if (!T) return false;
  for (const TRVStyleTemplate* t : T->Chain())
    if (t == this) return true;
  return false;
}

bool TRVStyleTemplate::IsInheritedFrom(const TRVStyleTemplateName& AName) const
{
  for (const TRVStyleTemplate* t : Chain())
    if (t->FName == AName) return true;
  return false;
}

// Fills the style in three layers: the chain of T, then the chain of the paragraph's template,
// then the defaults of a new style. Each layer sees only the properties the earlier ones left.
// Properties listed in a TFontInfo's ModifiedProperties stay out of all three, so a Bold set by
// hand survives a change of template.
void TRVStyleTemplate::ApplyToTextStyle(TRVStyleTemplate* T, TCustomRVFontInfo& ATextStyle, TRVStyleTemplate* ParaT)
{
  auto* font = dynamic_cast<TFontInfo*>(&ATextStyle);
  TRVFontInfoProperties p = AllTextProperties();
  if (font) p &= ~font->ModifiedProperties;
  if (T) {
    // A paragraph template still gives its text properties but is not recorded as the text's
    // template.
    if (font) font->StyleTemplateId = T->FKind == rvstkPara ? -1 : T->Id();
    p &= ~ApplyTextChain(T, T->Chain(), ATextStyle, p, false);
  } else {
    ATextStyle.StyleTemplateId = -1;
  }
  if (ParaT && ParaT != T && ParaT->FKind != rvstkText && p.any())
    p &= ~ApplyTextChain(ParaT, ParaT->Chain(), ATextStyle, p, true);
  if (p.any()) ApplyTextChain(nullptr, {}, ATextStyle, p, true);
}

void TRVStyleTemplate::ApplyToParaStyle(TRVStyleTemplate* T, TCustomRVParaInfo& AParaStyle)
{
  auto* para = dynamic_cast<TParaInfo*>(&AParaStyle);
  // Without a template the style only loses its reference: its properties stay as they are, unlike
  // in ApplyToTextStyle, which fills in defaults.
  if (!T) {
    if (para) para->StyleTemplateId = -1;
    return;
  }
  TRVParaInfoProperties p = AllParaProperties();
  if (para) {
    p &= ~para->ModifiedProperties;
    para->StyleTemplateId = T->Id();
  }
  TRVParaInfoProperties done;
  for (const TRVStyleTemplate* t : T->Chain()) {
    // Leaves the whole method, so the defaults after the loop are not applied either.
    if (t->FKind == rvstkText) return;
    const TRVParaInfoProperties props = p & t->ValidParaProperties & ~done;
    AParaStyle.AssignSelectedProperties(t->FParaStyle, props);
    done |= props;
  }
  AParaStyle.AssignSelectedProperties(TParaInfo(), p & ~done);
}

// Rebuilds ModifiedProperties from nothing by comparing the style with what its templates define.
// It is the counterpart of ApplyToTextStyle, which keeps the properties found here.
void TRVStyleTemplate::UpdateModifiedTextStyleProperties(const TRVStyleTemplate* T, TCustomRVFontInfo& ATextStyle,
                                                         const TRVStyleTemplate* ParaT)
{
  auto* font = dynamic_cast<TFontInfo*>(&ATextStyle);
  if (!font) return;
  font->ModifiedProperties.reset();
  TRVFontInfoProperties q = AllTextProperties();
  // Compares the properties of q that the chain defines; answers the last
  // template met.
  auto compareChain = [&](const TRVStyleTemplate* From) {
    const TRVStyleTemplate* last = nullptr;
    for (const TRVStyleTemplate* t : From->Chain()) {
      if (q.none()) break;
      // Each property is compared once, with the nearest template that defines it, and then leaves
      // q. A more distant template with another value therefore cannot mark it as modified.
      const TRVFontInfoProperties props = q & t->ValidTextProperties;
      font->ModifiedProperties |= font->CalculateModifiedProperties(t->FTextStyle, props);
      q &= ~props;
      last = t;
    }
    return last;
  };
  // The paragraph's template is consulted when T is null or a paragraph template, or when the last
  // template met in T's chain is a text one.
  bool consultPara = true;
  if (T && T->FKind != rvstkPara) {
    const TRVStyleTemplate* last = compareChain(T);
    consultPara = last && last->FKind == rvstkText;
  }
  if (consultPara && ParaT && ParaT != T && q.any()) compareChain(ParaT);
  if (q.any()) font->ModifiedProperties |= font->CalculateModifiedProperties2(q);
}

// Follows the same pattern as the text version with a single chain. What no template defines is
// compared at the end; a text template in the chain ends the work before that.
void TRVStyleTemplate::UpdateModifiedParaStyleProperties(const TRVStyleTemplate* T, TCustomRVParaInfo& AParaStyle)
{
  auto* para = dynamic_cast<TParaInfo*>(&AParaStyle);
  if (!para) return;
  para->ModifiedProperties.reset();
  TRVParaInfoProperties q = AllParaProperties();
  if (T) {
    for (const TRVStyleTemplate* t : T->Chain()) {
      if (t->FKind == rvstkText) return;
      const TRVParaInfoProperties props = q & t->ValidParaProperties;
      para->ModifiedProperties |= para->CalculateModifiedProperties(t->FParaStyle, props);
      q &= ~props;
      if (q.none()) return;
    }
  }
  para->ModifiedProperties |= para->CalculateModifiedProperties2(q);
}

// Uses Id() for its own id, so a template that had none gets one now and can be linked to after
// loading. The links are written as the stored ids.
void TRVStyleTemplate::SaveToINI(TRVIniFile& Ini, const String& Section, const String& Pattern)
{
  Ini.WriteInteger(Section, RVKey(Pattern, u"Id"), Id());
  RVWriteString(Ini, Section, RVKey(Pattern, u"Name"), FName, String());
  Ini.WriteInteger(Section, RVKey(Pattern, u"ParentId"), FParentId);
  Ini.WriteInteger(Section, RVKey(Pattern, u"NextId"), FNextId);
  Ini.WriteInteger(Section, RVKey(Pattern, u"Kind"), FKind);
  RVWriteBool(Ini, Section, RVKey(Pattern, u"QuickAccess"), QuickAccess, true);
  RVWriteString(Ini, Section, RVKey(Pattern, u"ValidTextProperties"),
                PropertySetText(ValidTextProperties, TextPropertyNames), String());
  RVWriteString(Ini, Section, RVKey(Pattern, u"ValidParaProperties"),
                PropertySetText(ValidParaProperties, ParaPropertyNames), String());
  const String own = RVKey(Pattern, String());
  // Each own style gets a key pattern of its own, so that text and paragraph settings stay apart
  // under the same template.
  FTextStyle.SaveToINI(Ini, Section, own + u"Font%s", ValidTextProperties);
  FParaStyle.SaveToINI(Ini, Section, own + u"Para%s", ValidParaProperties);
}

// Sets the ids directly and resolves nothing: the collection must call UpdateReferences once all
// its templates are read, since a parent may come later in the file.
void TRVStyleTemplate::LoadFromINI(const TRVIniFile& Ini, const String& Section, const String& Pattern)
{
  FId = Ini.ReadInteger(Section, RVKey(Pattern, u"Id"), -1);
  SetName(RVReadString(Ini, Section, RVKey(Pattern, u"Name"), String()));
  // "Normal" keeps no parent whatever the file says.
  if (FName != u"Normal") FParentId = Ini.ReadInteger(Section, RVKey(Pattern, u"ParentId"), -1);
  FNextId = Ini.ReadInteger(Section, RVKey(Pattern, u"NextId"), -1);
  const int kind = Ini.ReadInteger(Section, RVKey(Pattern, u"Kind"), rvstkParaText);
  // The number is checked before the cast, so a value outside the known kinds becomes
  // rvstkParaText, the same as a missing one.
  FKind = kind >= rvstkParaText && kind <= rvstkText ? static_cast<TRVStyleTemplateKind>(kind) : rvstkParaText;
  QuickAccess = Ini.ReadBool(Section, RVKey(Pattern, u"QuickAccess"), true);
  ValidTextProperties =
    PropertySetFromText(RVReadString(Ini, Section, RVKey(Pattern, u"ValidTextProperties"), String()), TextPropertyNames);
  ValidParaProperties =
    PropertySetFromText(RVReadString(Ini, Section, RVKey(Pattern, u"ValidParaProperties"), String()), ParaPropertyNames);
  const String own = RVKey(Pattern, String());
  const TRVStyle* sheet = FCollection ? FCollection->Owner() : nullptr;
  FTextStyle.LoadFromINI(Ini, Section, own + u"Font%s", false, sheet ? sheet->JumpCursor() : 101);
  FParaStyle.LoadFromINI(Ini, Section, own + u"Para%s");
}

// ---------------------------------------------------------------- collection

TRVStyleTemplateCollection::TRVStyleTemplateCollection(TRVStyle* Owner) : FOwner(Owner) {}

// Clears while the members still exist, because the templates' destructors would otherwise reach
// into the collection.
TRVStyleTemplateCollection::~TRVStyleTemplateCollection() { Clear(); }

// The reference stays valid when the collection grows or is sorted, since the list moves only the
// owning pointers; it ends when the template is deleted.
TRVStyleTemplate& TRVStyleTemplateCollection::Add()
{
  // Made before it joins, so that its generated name is checked against the others.
  auto t = std::make_unique<TRVStyleTemplate>(this);
  FItems.push_back(std::move(t));
  return *FItems.back();
}

// Index must be from 0 to Count() - 1. The victim leaves the list before it is destroyed, so its
// destructor finds no emptied slot there.
void TRVStyleTemplateCollection::Delete(int Index)
{
  auto it = FItems.begin() + Index;
  std::unique_ptr<TRVStyleTemplate> victim = std::move(*it);
  FItems.erase(it);  // the victim's destructor unlinks the others
}

void TRVStyleTemplateCollection::Clear()
{
  // All go: no links need undoing one by one.
  for (const auto& t : FItems) {
    t->FParent = nullptr;
    t->FNext = nullptr;
    t->FChildren.clear();
    // Without a collection each destructor stops early and does not look at templates that are
    // already destroyed.
    t->FCollection = nullptr;
  }
  FNormalStyleTemplate = nullptr;
  FItems.clear();
}

int TRVStyleTemplateCollection::IndexOf(const TRVStyleTemplate* T) const
{
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].get() == T) return static_cast<int>(i);
  return -1;
}

TRVStyleTemplateId TRVStyleTemplateCollection::NormalStyleTemplateId() const
{
  return FNormalStyleTemplate ? FNormalStyleTemplate->Id() : -1;
}

// Asks through Id(), so templates passed on the way may draw their ids here. Ids of 0 and below
// find nothing, as they mean no link.
int TRVStyleTemplateCollection::FindById(TRVStyleTemplateId Id)
{
  if (Id <= 0) return -1;
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i]->Id() == Id) return static_cast<int>(i);
  return -1;
}

TRVStyleTemplate* TRVStyleTemplateCollection::FindItemById(TRVStyleTemplateId Id)
{
  const int i = FindById(Id);
  return i < 0 ? nullptr : FItems[static_cast<std::size_t>(i)].get();
}

// Names are compared exactly, and the first of several equal ones is found.
int TRVStyleTemplateCollection::FindByName(const TRVStyleTemplateName& Name) const
{
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i]->FName == Name) return static_cast<int>(i);
  return -1;
}

TRVStyleTemplate* TRVStyleTemplateCollection::FindItemByName(const TRVStyleTemplateName& Name) const
{
  const int i = FindByName(Name);
  return i < 0 ? nullptr : FItems[static_cast<std::size_t>(i)].get();
}

// The counter goes on from the last name, so a number freed by deletion is not used again at once:
// with the counter at 2 and "Style 3" taken, the answer is "Style 4". It returns to 0 at the
// largest int instead of overflowing.
String TRVStyleTemplateCollection::GetUniqueName(const TRVStyleTemplate* IgnoreItem)
{
  if (FNameCounter == std::numeric_limits<int>::max()) FNameCounter = 0;
  for (;;) {
    ++FNameCounter;
    const String name = FormatStyleName(DefStyleName, FNameCounter);
    const bool taken = std::any_of(FItems.begin(), FItems.end(), [&](const auto& t) {
      return t.get() != IgnoreItem && t->FName == name;
    });
    if (!taken) return name;
  }
}

// Adds underscores until the name is free, leaving the counter alone: with "Body" and "Body_"
// taken, "Body" becomes "Body__".
String TRVStyleTemplateCollection::MakeNameUnique(const String& Name) const
{
  String r = Name;
  while (FindByName(r) >= 0) r += u'_';
  return r;
}

// Compares code units, so "Normal" comes before "caption". Links survive as they are not
// positions, but indexes taken before the call no longer hold.
void TRVStyleTemplateCollection::Sort()
{
  std::stable_sort(FItems.begin(), FItems.end(), [](const auto& a, const auto& b) { return a->FName < b->FName; });
}

std::vector<TRVStyleTemplateListEntry> TRVStyleTemplateCollection::AssignToStrings(
  bool AssignIds, std::initializer_list<TRVStyleTemplateKind> Kinds, const TRVStyleTemplate* ExcludeThisStyle,
  bool /*OnlyPotentialParents*/)
{
  std::vector<TRVStyleTemplateListEntry> r;
  for (const auto& t : FItems) {
    if (std::find(Kinds.begin(), Kinds.end(), t->FKind) == Kinds.end()) continue;
    // Leaves out the given template and its descendants, the ones that would close a loop if
    // chosen as its parent.
    if (ExcludeThisStyle && (t.get() == ExcludeThisStyle || ExcludeThisStyle->IsAncestorFor(t.get()))) continue;
    r.push_back({t->FName, AssignIds ? t->Id() : 0});
  }
  return r;
}

namespace {

// The index of the template with a stored id, without drawing any.
int IndexOfStoredId(const TRVStyleTemplateCollection& C, TRVStyleTemplateId Id, const TRVStyleTemplate* Resolved)
{
  // A resolved pointer is preferred to the id, which is searched for only when there is none.
  if (Resolved) return C.IndexOf(Resolved);
  if (Id <= 0) return -1;
  for (int i = 0; i < C.Count(); ++i)
    if (const_cast<TRVStyleTemplate&>(C.Items(i)).Id() == Id) return i;
  return -1;
}

}  // namespace

// Works in two passes, because a template may link to one further down the list. After the first
// pass item i here is the copy of item i in Source, and the second pass relies on that.
void TRVStyleTemplateCollection::AssignStyleTemplates(const TRVStyleTemplateCollection& Source, bool CopyIds)
{
  if (&Source == this) return;
  Clear();
  for (const auto& s : Source.FItems) {
    TRVStyleTemplate& copy = Add();
    copy.Assign(*s);
    if (CopyIds) copy.FId = s->FId;
  }
  for (std::size_t i = 0; i < FItems.size(); ++i) {
    TRVStyleTemplate& copy = *FItems[i];
    const TRVStyleTemplate& s = *Source.FItems[i];
    // With the ids copied, the stored links mean the same here and can be set as they are.
    if (CopyIds) {
      copy.SetParentId(s.FParentId);
      copy.SetNextId(s.FNextId);
      continue;
    }
    const int parent = IndexOfStoredId(Source, s.FParentId, s.FParent);
    const int next = IndexOfStoredId(Source, s.FNextId, s.FNext);
    // Without copied ids a link goes by position: a parent at index 0 of Source becomes the id of
    // item 0 here.
    copy.SetParentId(parent < 0 ? -1 : FItems[static_cast<std::size_t>(parent)]->Id());
    copy.SetNextId(next < 0 ? -1 : FItems[static_cast<std::size_t>(next)]->Id());
  }
}

// Carries links over by name, since ids and positions differ between the collections. A parent or
// next style without a namesake here leaves the present link as it is. The pairs hold the index
// here first, then the one in Source.
void TRVStyleTemplateCollection::LinkByNames(const TRVStyleTemplateCollection& Source,
                                             const std::vector<std::pair<int, int>>& HereAndSource, bool SkipSelfNext)
{
  for (const auto& [here, from] : HereAndSource) {
    TRVStyleTemplate& t = *FItems[static_cast<std::size_t>(here)];
    const TRVStyleTemplate& s = Source.Items(from);
    const int parent = IndexOfStoredId(Source, s.FParentId, s.FParent);
    const int next = IndexOfStoredId(Source, s.FNextId, s.FNext);
    if (parent >= 0) {
      if (TRVStyleTemplate* p = FindItemByName(Source.Items(parent).FName)) {
        // A link this collection cannot hold (wrong kind, a loop) is left out.
        try {
          t.SetParentId(p->Id());
        } catch (const EVuzuDedeError&) {
        }
      }
    }
    if (next >= 0 && !(SkipSelfNext && next == from))
      if (TRVStyleTemplate* n = FindItemByName(Source.Items(next).FName)) t.SetNextId(n->Id());
  }
}

// Templates already here win over those of the same name in Value; only new names are added. Map
// gets one entry for each item of Value, the index here of the template that stands for it.
void TRVStyleTemplateCollection::MergeWith(const TRVStyleTemplateCollection& Value, std::vector<int>* Map)
{
  if (Map) Map->clear();
  std::unordered_map<String, int> byName;
  // Runs backwards so that the first of several equal names overwrites the later ones, which
  // agrees with FindByName.
  for (int i = Count() - 1; i >= 0; --i) byName[FItems[static_cast<std::size_t>(i)]->FName] = i;
  std::vector<std::pair<int, int>> appended;
  for (int i = 0; i < Value.Count(); ++i) {
    const TRVStyleTemplate& v = Value.Items(i);
    auto it = byName.find(v.FName);
    int index;
    if (it != byName.end()) {
      index = it->second;
    } else {
      Add().Assign(v);
      index = Count() - 1;
      byName.emplace(FItems.back()->FName, index);
      appended.emplace_back(index, i);
    }
    if (Map) Map->push_back(index);
  }
  // Done after all are added, so that a new template can link to one appended after it; the
  // templates that were here keep their links.
  LinkByNames(Value, appended, false);
}

void TRVStyleTemplateCollection::ClearTextFormat(TCustomRVFontInfo& ATextStyle)
{
  ATextStyle.StyleTemplateId = -1;
  auto* font = dynamic_cast<TFontInfo*>(&ATextStyle);
  if (!font) {
    ATextStyle.Reset();
    return;
  }
  // Must come before the call below, which leaves modified properties untouched. The template is
  // then chosen by whether the style is a link.
  font->ModifiedProperties.reset();
  TRVStyleTemplate::ApplyToTextStyle(font->Jump ? FindItemByName(u"Hyperlink") : nullptr, ATextStyle,
                                     FindItemById(font->ParaStyleTemplateId));
}

void TRVStyleTemplateCollection::ClearParaFormat(TCustomRVParaInfo& AParaStyle)
{
  if (auto* para = dynamic_cast<TParaInfo*>(&AParaStyle)) para->ModifiedProperties.reset();
  if (FNormalStyleTemplate) {
    TRVStyleTemplate::ApplyToParaStyle(FNormalStyleTemplate, AParaStyle);
    // Needed for styles that are not TParaInfo, for which ApplyToParaStyle records no template.
    AParaStyle.StyleTemplateId = FNormalStyleTemplate->Id();
  } else {
    AParaStyle.Reset();
    AParaStyle.StyleTemplateId = -1;
  }
}

// ParaNo must be a valid index. The work is done on a copy, so that style itself does not change.
// An unknown name falls back to the default id; if that finds nothing either, the copy only loses
// its template.
int TRVStyleTemplateCollection::MakeParaStyle(int ParaNo, const TRVStyleTemplateName& StyleTemplateName,
                                              TRVStyleTemplateId DefaultStyleTemplateId)
{
  if (!FOwner) return -1;
  TParaInfo scratch;
  scratch.Assign(FOwner->ParaStyles().Items(ParaNo));
  TRVStyleTemplate* t = FindItemByName(StyleTemplateName);
  if (!t) t = FindItemById(DefaultStyleTemplateId);
  TRVStyleTemplate::ApplyToParaStyle(t, scratch);
  return FOwner->FindParaStyle(scratch);
}

// Has no fallback id: with an unknown name the properties come from the paragraph's template and
// the defaults. Properties the style had modified are kept.
int TRVStyleTemplateCollection::MakeTextStyle(int StyleNo, int ParaNo, const TRVStyleTemplateName& StyleTemplateName)
{
  if (!FOwner) return -1;
  TFontInfo scratch;
  scratch.Assign(FOwner->TextStyles().Items(StyleNo));
  TRVStyleTemplate* paraT = FindItemById(FOwner->ParaStyles().Items(ParaNo).StyleTemplateId);
  TRVStyleTemplate::ApplyToTextStyle(FindItemByName(StyleTemplateName), scratch, paraT);
  // ApplyToTextStyle does not record the paragraph's template, so it is set here before the search
  // for a matching style.
  scratch.ParaStyleTemplateId = paraT ? paraT->Id() : -1;
  return FOwner->FindTextStyle(scratch);
}

// Rebuilds every pointer from the stored ids, dropping the old ones first. Of several templates
// with the same id the first is linked to. An id that finds nothing stays stored but gives no
// pointer.
void TRVStyleTemplateCollection::UpdateReferences()
{
  for (const auto& t : FItems) {
    t->FParent = nullptr;
    t->FNext = nullptr;
    t->FChildren.clear();
  }
  std::unordered_map<TRVStyleTemplateId, TRVStyleTemplate*> byId;
  for (const auto& t : FItems)
    if (t->FId > 0) byId.emplace(t->FId, t.get());
  auto find = [&](TRVStyleTemplateId Id) -> TRVStyleTemplate* {
    auto it = Id > 0 ? byId.find(Id) : byId.end();
    return it == byId.end() ? nullptr : it->second;
  };
  for (const auto& t : FItems) {
    t->FNext = find(t->FNextId);
    // A stored link that would close a loop is dropped.
    TRVStyleTemplate* parent = find(t->FParentId);
    // The links are added one at a time, so the chain examined has no loop yet. If A names B and B
    // names A, A joins B first and then B loses its parent.
    if (parent && t->IsAncestorFor(parent)) {
      t->FParentId = -1;
      parent = nullptr;
    }
    t->FParent = parent;
    t->JoinParent();
  }
}

void TRVStyleTemplateCollection::ConvertToDifferentUnits(const TRVStyle& ARVStyle, TRVStyleUnits OldUnits,
                                                         TRVStyleUnits NewUnits)
{
  for (const auto& t : FItems) {
    t->FTextStyle.ConvertToDifferentUnits(ARVStyle, OldUnits, NewUnits);
    t->FParaStyle.ConvertToDifferentUnits(ARVStyle, OldUnits, NewUnits);
  }
}

void TRVStyleTemplateCollection::SaveToINI(TRVIniFile& Ini, const String& Section)
{
  Ini.WriteInteger(Section, u"STItemCount", Count());
  for (int i = 0; i < Count(); ++i) Items(i).SaveToINI(Ini, Section, u"ST%s" + NumW(i));
}

// Empties the collection first, so a failure does not bring the former templates back. The Loading
// flag holds back generated names and link resolution and is restored on an exception too. The
// caller must run UpdateReferences afterwards.
void TRVStyleTemplateCollection::LoadFromINI(const TRVIniFile& Ini, const String& Section)
{
  Clear();
  const bool wasLoading = Loading;
  Loading = true;
  // The count comes from the file, so it is limited before anything is created for it.
  const int count = std::clamp(Ini.ReadInteger(Section, u"STItemCount", 0), 0, MaxIniStyles);
  try {
    for (int i = 0; i < count; ++i) Add().LoadFromINI(Ini, Section, u"ST%s" + NumW(i));
  } catch (...) {
    Loading = wasLoading;
    throw;
  }
  Loading = wasLoading;
}

void TRVStyleTemplateCollection::SaveToINIEx(TRVIniFile& Ini, const String& Section, TRVStyleUnits Units)
{
  // Keys of a formerly larger collection would otherwise remain beside the new ones.
  Ini.EraseSection(Section);
  SaveToINI(Ini, Section);
  Ini.WriteInteger(Section, u"Units", Units);
}

void TRVStyleTemplateCollection::LoadFromINIEx(const TRVIniFile& Ini, const String& Section, const TRVStyle* ARVStyle,
                                               TRVStyleUnits Units)
{
  try {
    LoadFromINI(Ini, Section);
  } catch (...) {
    // Templates read before the failure remain, so their links are resolved before the exception
    // goes on.
    UpdateReferences();
    throw;
  }
  UpdateReferences();
  // A file without units counts as pixels. Conversion needs a known unit and a style sheet, either
  // the given one or the owner; without them the values stay as read.
  const int fileUnits = Ini.ReadInteger(Section, u"Units", rvstuPixels);
  const TRVStyle* sheet = ARVStyle ? ARVStyle : FOwner;
  if (fileUnits != Units && fileUnits >= rvstuPixels && fileUnits <= rvstuEMU && sheet)
    ConvertToDifferentUnits(*sheet, static_cast<TRVStyleUnits>(fileUnits), Units);
}

bool TRVStyleTemplateCollection::SaveToRVST(const std::string& FileName, TRVStyleUnits Units)
{
  try {
    TRVIniFile ini;
    SaveToINIEx(ini, u"Styles", Units);
    return ini.SaveToFile(FileName);
  } catch (const std::exception&) {
    return false;
  }
}

// A file that cannot be read leaves the collection as it was. An exception during the later steps
// also answers false, but by then the old templates may be gone.
bool TRVStyleTemplateCollection::LoadFromRVST(const std::string& FileName, TRVStyleUnits Units, const TRVStyle* ARVStyle)
{
  try {
    TRVIniFile ini;
    if (!ini.LoadFromFile(FileName)) return false;
    LoadFromINIEx(ini, u"Styles", ARVStyle, Units);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TRVStyleTemplateCollection::SaveToStreamRVST(std::string& Stream, TRVStyleUnits Units)
{
  try {
    TRVIniFile ini;
    SaveToINIEx(ini, u"Styles", Units);
    // Appends to the stream, so what it already holds is kept.
    Stream += ini.SaveToText();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TRVStyleTemplateCollection::LoadFromStreamRVST(std::string_view Stream, TRVStyleUnits Units,
                                                    const TRVStyle* ARVStyle)
{
  // Text that is too long is refused before parsing, with the collection unchanged.
  if (Stream.size() > TRVIniFile::MaxTextSize) return false;
  try {
    TRVIniFile ini;
    ini.LoadFromText(Stream);
    LoadFromINIEx(ini, u"Styles", ARVStyle, Units);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TRVStyleTemplateCollection::InsertFromRVST(const std::string& FileName, TRVStyleUnits Units,
                                                const TRVStyle* ARVStyle)
{
  // Loading into a separate collection keeps a failed file from touching this one. It has no
  // owner, so the owner here is passed on for the conversion of units.
  TRVStyleTemplateCollection scratch(nullptr);
  if (!scratch.LoadFromRVST(FileName, Units, ARVStyle ? ARVStyle : FOwner)) return false;
  InsertFromCollection(scratch);
  return true;
}

// The opposite of MergeWith for names found on both sides: the template here is overwritten by the
// one from Source, keeping its own id.
void TRVStyleTemplateCollection::InsertFromCollection(const TRVStyleTemplateCollection& Source)
{
  std::vector<std::pair<int, int>> touched;
  for (int i = 0; i < Source.Count(); ++i) {
    const TRVStyleTemplate& s = Source.Items(i);
    int here = FindByName(s.FName);
    if (here < 0) {
      Add();
      here = Count() - 1;
    }
    Items(here).Assign(s);
    touched.emplace_back(here, i);
  }
  // Links every template touched, not only the new ones. A next style that is the template itself
  // is not carried over.
  LinkByNames(Source, touched, true);
}

// ---------------------------------------------------------------- style sheet members

TRVStyleTemplateCollection& TRVStyle::StyleTemplates()
{
  // The collection is made at first use in the shared storage. Its owner is the style sheet at the
  // end of the chain, so all sheets sharing the storage work with the same templates.
  TRVStylePropertyStorage& s = Storage();
  if (!s.StyleTemplates) {
    TRVStyle* owner = this;
    while (owner->MainRVStyle()) owner = owner->MainRVStyle();
    s.StyleTemplates = std::make_shared<TRVStyleTemplateCollection>(owner);
  }
  return *s.StyleTemplates;
}

// Allowed only for a style sheet without a main one, since the change would otherwise reach all
// that share the storage.
void TRVStyle::SetStyleTemplates(const TRVStyleTemplateCollection& Value)
{
  if (FMainRVStyle)
    throw EVuzuDedeError(u"Cannot assign StyleTemplate property because MainRVStyle is assigned");
  TRVStyleTemplateCollection& own = StyleTemplates();
  if (&Value != &own) own.Assign(Value);
}

// Recomputes the modified properties of each style from its recorded templates. An id that finds
// no template passes null, and the style is then compared without one.
void TRVStyle::UpdateModifiedProperties()
{
  TRVStyleTemplateCollection& templates = StyleTemplates();
  for (int i = 0; i < ParaStyles().Count(); ++i) {
    TParaInfo& p = ParaStyles().Items(i);
    TRVStyleTemplate::UpdateModifiedParaStyleProperties(templates.FindItemById(p.StyleTemplateId), p);
  }
  for (int i = 0; i < TextStyles().Count(); ++i) {
    TFontInfo& f = TextStyles().Items(i);
    TRVStyleTemplate::UpdateModifiedTextStyleProperties(templates.FindItemById(f.StyleTemplateId), f,
                                                        templates.FindItemById(f.ParaStyleTemplateId));
  }
}

}  // namespace richtext
