#pragma once
// What a wizard shows, without windows: which pages of its description apply
// to the job, the rows of the page list with their group headings, and where
// Next and Back lead. The window layer draws and drives it.
#include <functional>
#include <memory>
#include <vector>

#include "Common/MessageBusIntf.h"
#include "Common/xException.h"
#include "Common/xTypes.h"

namespace qvx {

class TxmlNode;
class TCustomProperties;

// The translation the window layer applies to a caption.
using TTranslateFunc = std::function<String(const String&)>;

// A page's "if": "Name=Value" or "Name<>Value" (any run of "<", "=", ">"
// separates them), compared without letter case; "Sub.Name" reads a published
// sub-object of the job, the job itself when there is none of that name. A
// property the job does not have fails the condition. Without a condition the
// job decides by the page class (ShowWizardPage); with neither, true.
bool TestWizardCondition(TCustomProperties& Job, const String& PageClass, const String& Condition);

// The translation of the whole caption when there is one, else of each
// "\"-separated part on its own.
String TranslatePath(const String& Caption, const TTranslateFunc& Translate);

// The wizard's client extent at 96 pixels per inch: the description's
// attribute when it is larger than the default, else the default.
int WizardClientExtent(TxmlNode& WizardRoot, StringView Attr, int Default);

struct TWizardRow {
  String Text;
  TxmlNode* Page = nullptr;  // none for a heading
  bool Heading = false;
};

// The rows of the page list. A page captioned Group\Page sits under the
// heading Group, which is inserted (or an earlier row of that text marked) the
// first time the group starts; a heading is never the current row.
class TWizardPageList {
public:
  // The pages of WizardRoot that apply to Job, depth first through categories.
  void Fill(TxmlNode& WizardRoot, TCustomProperties& Job, const TTranslateFunc& Translate);
  const std::vector<TWizardRow>& Rows() const { return FRows; }
  int Count() const { return static_cast<int>(FRows.size()); }
  // The row of a page element, -1 when it is not listed.
  int IndexOf(const TxmlNode* Page) const;
  // The row a click on Row makes current: the row itself, the next one for a heading; -1 for none.
  int Selectable(int Row) const;
  // The page after / before the current row, skipping a heading; none at the ends.
  TxmlNode* NextPage(int PageIndex) const;
  TxmlNode* PrevPage(int PageIndex) const;
  // The rows shown while PageIndex is current: only the current group is expanded.
  std::vector<int> VisibleRows(int PageIndex) const;
  // Whether the row's prefix is hidden (it sits under a heading).
  bool IsGrouped(int Row) const;

private:
  void AddPages(TxmlNode& Node, TCustomProperties& Job, const TTranslateFunc& Translate);
  void BuildGroups();
  std::vector<TWizardRow> FRows;
};

QVX_DECLARE_EXCEPTION(ECmdRequest, Exception);

// What the finish page hands to the command it writes, published as
// "cmd.params.request" so a subscriber may change it: the sources and the extra
// parameters as argument lists (never a quoted command string).
struct TCmdRequest final : TBusData {
  TCustomProperties* FProperties = nullptr;
  std::vector<String> Source;
  std::vector<String> Params;
};

// The request for a job: each of its files by its whole path, never a folder or
// a mask that would reach files the job does not hold; a name with a control
// character is refused (ECmdRequest).
std::unique_ptr<TCmdRequest> NewCmdRequest(TCustomProperties& Properties);

}  // namespace qvx
