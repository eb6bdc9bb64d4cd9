#pragma once
// Style templates: the named, inheritable styles of a document ("Normal",
// "heading 1", "Hyperlink"...). A template holds a text, a paragraph and a
// list style with the sets of text and paragraph properties it defines; templates form a tree through their
// parents, and text and paragraph styles of the style sheet are derived from
// them, keeping the properties a style marks as changed by hand.
#include <initializer_list>
#include <memory>
#include <vector>

#include "richtext/RVListStyle.h"
#include "richtext/RVStyle.h"

namespace richtext {

enum TRVStyleTemplateKind { rvstkParaText, rvstkPara, rvstkText };
using TRVStyleTemplateId = int;
using TRVStyleTemplateName = String;

class TRVStyleTemplate;
class TRVStyleTemplateCollection;

// The template's own styles live outside the style sheet's collections and
// answer the style sheet of their template's collection.
class TRVSTFontInfo : public TCustomRVFontInfo {
public:
  explicit TRVSTFontInfo(TRVStyleTemplate* Owner) : FOwner(Owner) {}
  TRVStyleTemplate* GetOwner() const { return FOwner; }
  TRVStyle* GetRVStyle() const override;
private:
  TRVStyleTemplate* FOwner;
};

class TRVSTParaInfo : public TCustomRVParaInfo {
public:
  explicit TRVSTParaInfo(TRVStyleTemplate* Owner) : FOwner(Owner) {}
  TRVStyleTemplate* GetOwner() const { return FOwner; }
  TRVStyle* GetRVStyle() const override;
private:
  TRVStyleTemplate* FOwner;
};

class TRVSTListInfo : public TRVListInfo {
public:
  explicit TRVSTListInfo(TRVStyleTemplate* Owner) : FOwner(Owner) {}
  TRVStyleTemplate* GetOwner() const { return FOwner; }
  TRVStyle* GetRVStyle() const override;
private:
  TRVStyleTemplate* FOwner;
};

class TRVStyleTemplate {
public:
  explicit TRVStyleTemplate(TRVStyleTemplateCollection* Collection);
  ~TRVStyleTemplate();
  TRVStyleTemplate(const TRVStyleTemplate&) = delete;
  TRVStyleTemplate& operator=(const TRVStyleTemplate&) = delete;

  TRVStyleTemplateCollection* Collection() const { return FCollection; }
  int Index() const;

  const TRVStyleTemplateName& Name() const { return FName; }
  void SetName(const TRVStyleTemplateName& Value);
  TRVStyleTemplateKind Kind() const { return FKind; }
  void SetKind(TRVStyleTemplateKind Value);
  // Drawn at the first read when not positive: unique in the collection and
  // none of its forbidden ids.
  TRVStyleTemplateId Id();
  TRVStyleTemplateId ParentId() const { return FParentId; }
  // Raises "Wrong kind of StyleTemplate parent" or "Circular references in
  // StyleTemplates are not allowed" and leaves the template without a parent.
  void SetParentId(TRVStyleTemplateId Value);
  TRVStyleTemplateId NextId() const { return FNextId; }
  void SetNextId(TRVStyleTemplateId Value);
  TRVStyleTemplate* Parent() const { return FParent; }
  TRVStyleTemplate* Next() const { return FNext; }
  const std::vector<TRVStyleTemplate*>& Children() const { return FChildren; }

  bool QuickAccess = true;
  TRVSTFontInfo& TextStyle() { return FTextStyle; }
  const TRVSTFontInfo& TextStyle() const { return FTextStyle; }
  TRVSTParaInfo& ParaStyle() { return FParaStyle; }
  const TRVSTParaInfo& ParaStyle() const { return FParaStyle; }
  // The template's own list style: empty until levels are given; it is not
  // copied with the template, nor stored or written with it.
  TRVSTListInfo& ListStyle() { return FListStyle; }
  const TRVSTListInfo& ListStyle() const { return FListStyle; }
  TRVFontInfoProperties ValidTextProperties;
  TRVParaInfoProperties ValidParaProperties;

  // Text and paragraph styles, name, kind, QuickAccess and property sets;
  // parent and next only within one collection. The id and the list style stay.
  void Assign(const TRVStyleTemplate& Source);
  // The tab stops in effect: the nearest template of the chain defining
  // them; none for a text-only template.
  const TRVTabInfos* GetTabs() const;
  // Whether this template is T or one of T's ancestors.
  bool IsAncestorFor(const TRVStyleTemplate* T) const;
  // Whether this template or an ancestor has the name.
  bool IsInheritedFrom(const TRVStyleTemplateName& AName) const;

  // Applying to a style: every property the template chain defines, the
  // defaults for the rest, except the style's modified properties. T may be
  // null (no template).
  static void ApplyToTextStyle(TRVStyleTemplate* T, TCustomRVFontInfo& ATextStyle, TRVStyleTemplate* ParaT);
  static void ApplyToParaStyle(TRVStyleTemplate* T, TCustomRVParaInfo& AParaStyle);
  // Records in the style's ModifiedProperties what differs from the templates.
  static void UpdateModifiedTextStyleProperties(const TRVStyleTemplate* T, TCustomRVFontInfo& ATextStyle,
                                                const TRVStyleTemplate* ParaT);
  static void UpdateModifiedParaStyleProperties(const TRVStyleTemplate* T, TCustomRVParaInfo& AParaStyle);

  void SaveToINI(TRVIniFile& Ini, const String& Section, const String& Pattern);
  // Name through SetName (its kind rules), then parent, next and kind as
  // stored: the links are resolved by the collection's UpdateReferences.
  void LoadFromINI(const TRVIniFile& Ini, const String& Section, const String& Pattern);

private:
  friend class TRVStyleTemplateCollection;
  bool IsLive() const;
  void ApplyNameRules();
  void LeaveParent();
  void JoinParent();
  // The template and its ancestors, cut at a loop in the links.
  std::vector<const TRVStyleTemplate*> Chain() const;

  TRVStyleTemplateCollection* FCollection;
  TRVStyleTemplateName FName;
  TRVStyleTemplateId FId = 0;
  TRVStyleTemplateId FParentId = -1;
  TRVStyleTemplateId FNextId = -1;
  TRVSTFontInfo FTextStyle{this};
  TRVSTParaInfo FParaStyle{this};
  TRVSTListInfo FListStyle{this};
  TRVStyleTemplate* FParent = nullptr;
  TRVStyleTemplate* FNext = nullptr;
  std::vector<TRVStyleTemplate*> FChildren;
  TRVStyleTemplateKind FKind = rvstkParaText;
};

// A name with its template's id (0 when ids were not asked for).
struct TRVStyleTemplateListEntry {
  TRVStyleTemplateName Name;
  TRVStyleTemplateId Id = 0;
};

class TRVStyleTemplateCollection {
public:
  // Owner: the style sheet, or null for a scratch collection (whose links are
  // only stored, not resolved, until UpdateReferences).
  explicit TRVStyleTemplateCollection(TRVStyle* Owner);
  ~TRVStyleTemplateCollection();
  TRVStyleTemplateCollection(const TRVStyleTemplateCollection&) = delete;
  TRVStyleTemplateCollection& operator=(const TRVStyleTemplateCollection&) = delete;

  TRVStyle* Owner() const { return FOwner; }
  int Count() const { return static_cast<int>(FItems.size()); }
  TRVStyleTemplate& Items(int Index) { return *FItems.at(static_cast<std::size_t>(Index)); }
  const TRVStyleTemplate& Items(int Index) const { return *FItems.at(static_cast<std::size_t>(Index)); }
  TRVStyleTemplate& Add();
  void Delete(int Index);
  void Clear();
  int IndexOf(const TRVStyleTemplate* T) const;

  String DefStyleName = u"Style %d";
  std::vector<TRVStyleTemplateId>& ForbiddenIds() { return FForbiddenIds; }
  TRVStyleTemplate* NormalStyleTemplate() const { return FNormalStyleTemplate; }
  TRVStyleTemplateId NormalStyleTemplateId() const;
  // While set, links are stored without being resolved (a load in progress).
  bool Loading = false;

  int FindById(TRVStyleTemplateId Id);
  TRVStyleTemplate* FindItemById(TRVStyleTemplateId Id);
  int FindByName(const TRVStyleTemplateName& Name) const;
  TRVStyleTemplate* FindItemByName(const TRVStyleTemplateName& Name) const;
  String GetUniqueName(const TRVStyleTemplate* IgnoreItem);
  String MakeNameUnique(const String& Name) const;
  void ResetNameCounter() { FNameCounter = 0; }
  // By name, ordinal over UTF-16 units.
  void Sort();
  std::vector<TRVStyleTemplateListEntry> AssignToStrings(bool AssignIds, std::initializer_list<TRVStyleTemplateKind> Kinds,
                                                         const TRVStyleTemplate* ExcludeThisStyle,
                                                         bool OnlyPotentialParents);
  void Assign(const TRVStyleTemplateCollection& Source) { AssignStyleTemplates(Source, false); }
  void AssignStyleTemplates(const TRVStyleTemplateCollection& Source, bool CopyIds);
  // Takes Value's templates by name, appending the missing ones; Map, when
  // given, receives the index here of each of Value's templates.
  void MergeWith(const TRVStyleTemplateCollection& Value, std::vector<int>* Map);

  void ClearTextFormat(TCustomRVFontInfo& ATextStyle);
  void ClearParaFormat(TCustomRVParaInfo& AParaStyle);
  // Styles made from a named template through the style sheet's find-or-add;
  // -1 without a style sheet.
  int MakeParaStyle(int ParaNo, const TRVStyleTemplateName& StyleTemplateName, TRVStyleTemplateId DefaultStyleTemplateId);
  int MakeTextStyle(int StyleNo, int ParaNo, const TRVStyleTemplateName& StyleTemplateName);

  void UpdateReferences();
  void ConvertToDifferentUnits(const TRVStyle& ARVStyle, TRVStyleUnits OldUnits, TRVStyleUnits NewUnits);

  void SaveToINI(TRVIniFile& Ini, const String& Section);
  void LoadFromINI(const TRVIniFile& Ini, const String& Section);
  // Template files: the section "Styles" with the lengths' "Units".
  void SaveToINIEx(TRVIniFile& Ini, const String& Section, TRVStyleUnits Units);
  void LoadFromINIEx(const TRVIniFile& Ini, const String& Section, const TRVStyle* ARVStyle, TRVStyleUnits Units);
  bool SaveToRVST(const std::string& FileName, TRVStyleUnits Units);
  bool LoadFromRVST(const std::string& FileName, TRVStyleUnits Units, const TRVStyle* ARVStyle);
  bool SaveToStreamRVST(std::string& Stream, TRVStyleUnits Units);
  bool LoadFromStreamRVST(std::string_view Stream, TRVStyleUnits Units, const TRVStyle* ARVStyle);
  bool InsertFromRVST(const std::string& FileName, TRVStyleUnits Units, const TRVStyle* ARVStyle);

private:
  friend class TRVStyleTemplate;
  // Sets parent and next of each template here (first of a pair) to the
  // templates here named as those of the source template (second).
  void LinkByNames(const TRVStyleTemplateCollection& Source, const std::vector<std::pair<int, int>>& HereAndSource,
                   bool SkipSelfNext);
  // Replaces the templates of the same names, appends the others.
  void InsertFromCollection(const TRVStyleTemplateCollection& Source);

  std::vector<std::unique_ptr<TRVStyleTemplate>> FItems;
  int FNameCounter = 0;
  TRVStyleTemplate* FNormalStyleTemplate = nullptr;
  std::vector<TRVStyleTemplateId> FForbiddenIds;
  TRVStyle* FOwner;
};

}  // namespace richtext
