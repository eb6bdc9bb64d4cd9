/*
 * Turns the page elements of a wizard description into a flat list of rows and answers navigation
 * questions by index into it. Fill drops the old rows, walks the categories while testing
 * conditions against the job, and then inserts the headings, so row indexes hold until the next
 * Fill. The rows keep plain pointers into the XML tree, which must outlive them. NewCmdRequest
 * stands apart and gathers the job's source files for a command.
 */
#include "Converter/Core/Wizard/cmWizardPages.h"

#include <algorithm>

#include "Common/xFileUtil.h"
#include "Common/xUnicode.h"
#include "Common/xXML.h"
#include "Converter/Core/PropInfo.h"
#include "Converter/Core/cmProp.h"

namespace qvx {

namespace {

bool IsComparison(char16_t c) { return c == u'<' || c == u'=' || c == u'>'; }

// The text before the first "\", empty when there is none.
String GroupOf(const String& Text)
{
  const std::size_t slash = Text.find(u'\\');
  return slash == String::npos ? String() : Text.substr(0, slash);
}

}  // namespace

bool TestWizardCondition(TCustomProperties& Job, const String& PageClass, const String& Condition)
{
  if (Condition.empty()) return PageClass.empty() || Job.ShowWizardPage(PageClass);
  // "PDF.Mode<>Fast" splits into the name "PDF.Mode" and the value "Fast". Without an operator
  // both iterators reach the end, so the whole text is the name and is compared with an empty
  // value.
  const auto op = std::find_if(Condition.begin(), Condition.end(), IsComparison);
  const auto valueStart = std::find_if_not(op, Condition.end(), IsComparison);
  String name(Condition.begin(), op);
  const String expected(valueStart, Condition.end());
  TPersistent* target = &Job;
  if (const std::size_t dot = name.find(u'.'); dot != String::npos) {
    // An unknown sub-object leaves the job as target, yet the prefix is still cut: "X.Mode" then
    // reads the job's own Mode.
    if (TPersistent* sub = Job.FindProperty(StringView(name).substr(0, dot))) target = sub;
    name.erase(0, dot + 1);
  }
  const TPropInfo* info = FindPropInfo(*target, name);
  if (!info) return false;
  bool equal = false;
  try {
    equal = SameTextAscii(GetPropText(*target, *info), expected);
  } catch (const Exception&) {
    // A value that cannot be read fails the condition, for "<>" as well.
    return false;
  }
  return Condition.find(u"<>") != String::npos ? !equal : equal;
}

String TranslatePath(const String& Caption, const TTranslateFunc& Translate)
{
  const String whole = Translate(Caption);
  // Unchanged text counts as no translation, so the parts are tried one by one and joined again
  // with "\".
  if (whole != Caption) return whole;
  String result;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = Caption.find(u'\\', start);
    result += Translate(Caption.substr(start, slash == String::npos ? String::npos : slash - start));
    if (slash == String::npos) return result;
    result += u'\\';
    start = slash + 1;
  }
}

int WizardClientExtent(TxmlNode& WizardRoot, StringView Attr, int Default)
{
  return WizardRoot.ValueExists(Attr) ? std::max(WizardRoot.GetValueInt(Attr), Default) : Default;
}

void TWizardPageList::Fill(TxmlNode& WizardRoot, TCustomProperties& Job, const TTranslateFunc& Translate)
{
  FRows.clear();
  AddPages(WizardRoot, Job, Translate);
  BuildGroups();
}

void TWizardPageList::AddPages(TxmlNode& Node, TCustomProperties& Job, const TTranslateFunc& Translate)
{
  // A category that fails its condition drops its whole subtree; a starting node of another name
  // is not tested.
  if (Node.IsName(u"category") && !TestWizardCondition(Job, String(), Node.GetValues(u"if"))) return;
  for (TxmlNode* child : Node.Children()) {
    if (child->IsName(u"category"))
      AddPages(*child, Job, Translate);
    else if (child->IsName(u"page") && TestWizardCondition(Job, child->GetValues(u"class"), child->GetValues(u"if")))
      FRows.push_back({TranslatePath(child->GetValues(u"caption"), Translate), child, false});
  }
}

void TWizardPageList::BuildGroups()
{
  // For the rows A\1, B, A\2 the heading A goes in before A\1. B resets previous to empty, so A\2
  // searches again, finds the heading and adds no second one.
  String previous;
  for (std::size_t i = 0; i < FRows.size(); ++i) {
    const String group = GroupOf(FRows[i].Text);
    if (!group.empty() && group != previous) {
      const auto earlier = std::find_if(FRows.begin(), FRows.begin() + static_cast<std::ptrdiff_t>(i),
                                        [&](const TWizardRow& row) { return row.Text == group; });
      // The post-increment keeps i on the page that the insertion moved down; without it the loop
      // would visit that page twice.
      if (earlier != FRows.begin() + static_cast<std::ptrdiff_t>(i))
        earlier->Heading = true;
      else
        FRows.insert(FRows.begin() + static_cast<std::ptrdiff_t>(i++), TWizardRow{group, nullptr, true});
    }
    previous = group;
  }
}

int TWizardPageList::IndexOf(const TxmlNode* Page) const
{
  for (int i = 0; i < Count(); ++i)
    if (!FRows[i].Heading && FRows[i].Page == Page) return i;
  return -1;
}

int TWizardPageList::Selectable(int Row) const
{
  if (Row < 0 || Row >= Count()) return -1;
  if (!FRows[Row].Heading) return Row;
  return Row + 1 < Count() && !FRows[Row + 1].Heading ? Row + 1 : -1;
}

TxmlNode* TWizardPageList::NextPage(int PageIndex) const
{
  // PageIndex may be -1 for no current page, which leads to the first page; an empty list also
  // ends here.
  if (PageIndex >= Count() - 1) return nullptr;
  const int next = PageIndex + 1;
  if (!FRows[next].Heading) return FRows[next].Page;
  return next + 1 < Count() ? FRows[next + 1].Page : nullptr;
}

TxmlNode* TWizardPageList::PrevPage(int PageIndex) const
{
  if (PageIndex <= 0 || PageIndex >= Count()) return nullptr;
  const int previous = PageIndex - 1;
  if (!FRows[previous].Heading) return FRows[previous].Page;
  return previous > 0 ? FRows[previous - 1].Page : nullptr;
}

std::vector<int> TWizardPageList::VisibleRows(int PageIndex) const
{
  std::vector<int> shown;
  if (PageIndex < 0 || PageIndex >= Count()) return shown;
  const String& current = FRows[PageIndex].Text;
  // "A\B" gives the prefix "A\", and so does the heading "A" itself. The closing "\" keeps the
  // pages of a group "AB" out.
  const String prefix = current.substr(0, current.find(u'\\')) + u'\\';
  for (int i = 0; i < Count(); ++i)
    if (!IsGrouped(i) || FRows[i].Text.starts_with(prefix)) shown.push_back(i);
  return shown;
}

bool TWizardPageList::IsGrouped(int Row) const { return FRows[Row].Text.find(u'\\') != String::npos; }

std::unique_ptr<TCmdRequest> NewCmdRequest(TCustomProperties& Properties)
{
  auto request = std::make_unique<TCmdRequest>();
  // The request only borrows the job, which must outlive it.
  request->FProperties = &Properties;
  request->Source = Properties.List().GetStringList(true);
  for (const String& source : request->Source)
    if (std::any_of(source.begin(), source.end(), [](char16_t c) { return c < 0x20 || c == 0x7F; }))
      throw ECmdRequest(u"Invalid character in file name: " + source);
  return request;
}

}  // namespace qvx
