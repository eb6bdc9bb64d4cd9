#pragma once
// The wizard that edits a job before a conversion: a page list on the left,
// the current page on the right, Back, Next, Start and Cancel below. Which
// pages appear, in which order and on which conditions comes from the
// "wizard" element of a description (TWizardPageList); the pages are frames
// registered by name (RegisterWizardPage).
#include <QDialog>
#include <QFrame>
#include <functional>
#include <vector>

#include "Converter/Core/ClassMan.h"
#include "Converter/Core/Wizard/cmWizardPages.h"
#include "Converter/Core/dmProject.h"

class QLabel;
class QPushButton;
class QStackedWidget;

namespace qvx::gui {

enum TWizardButton { wbBack, wbNext, wbStart, wbCancel };

class TCustomWizard;

// The base of every wizard page: a white band with the page's picture and
// description above the page's own controls.
class TCommonWizardFrame : public QFrame {
public:
  explicit TCommonWizardFrame(QWidget* Parent = nullptr);

  TCustomWizard* Wizard() const;
  // The job the page edits.
  TCustomProperties& Properties() const;
  // The wizard's main job (the same job here: the pages edit the job the wizard runs on).
  TCustomProperties& MainProperties() const;
  // Once the page is fully made (its own controls included), before Prepare.
  virtual void AfterCreate() {}
  // Fill the page from the job / write the page into it.
  virtual void Load() {}
  virtual void Save() {}
  virtual void UpdateEx();
  virtual void SelectFirstControl();
  virtual bool CanNext() { return true; }
  virtual bool CanEnter() { return true; }
  // Once, right after the wizard made the page: its picture and its video button.
  virtual void Prepare();
  virtual void Translate();

  void EnableButton(TWizardButton Btn, bool bEnable);
  void EnableOK(bool bEnable);
  void SetButtons();
  // The wizard loads a page inside these, so pages can ignore their own change events.
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate() { --FUpdateCount; }
  bool InUpdate() const { return FUpdateCount > 0; }
  // The "image" attribute of the page element, else its class.
  String ImageName() const;
  String FrameClass() const;

  TxmlNode* WizardNode = nullptr;

protected:
  QWidget* Panel1;
  QLabel* Image;
  QLabel* Label1;
  QPushButton* miVideo;
  // Where descendants put their controls.
  QWidget* Body;

private:
  int FUpdateCount = 0;
};

using TCommonWizardFrameClass = TClassOf<TCommonWizardFrame>;

// A published Boolean option of the job, by name (the pages bind their check boxes this way).
bool JobOption(const TCustomProperties& Job, StringView Name);
void SetJobOption(TCustomProperties& Job, StringView Name, bool Value);

// Page classes by name; a later registration under a name replaces the earlier.
class TWizardManager {
public:
  void RegisterClass(const TCommonWizardFrameClass& FrameClass, const String& Name);
  const TCommonWizardFrameClass* GetFrameClass(const String& Name) const;

private:
  std::vector<std::pair<String, const TCommonWizardFrameClass*>> FClasses;
};

TWizardManager& WizardManager();

template <class T>
void RegisterWizardPage(const String& Name)
{
  WizardManager().RegisterClass(ClassReference<T, TCommonWizardFrame>(Name), Name);
}

// The page list: rows of a TWizardPageList, only the current group expanded.
class TxWizardBox : public QWidget {
public:
  explicit TxWizardBox(const TWizardPageList& Pages, QWidget* Parent = nullptr);
  int PageIndex() const { return FPageIndex; }
  void SetPageIndex(int Value);
  // The row at a point of the widget, -1 outside the shown rows.
  int RowAt(int Y) const;

  // Asked before the user's click changes the page; the change follows when it answers true.
  std::function<bool(int CurrentPage, int NewPage)> OnChanging;
  std::function<void()> OnChange;

protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;

private:
  const TWizardPageList& FPages;
  int FPageIndex = -1;
};

class TCustomWizard : public QDialog, public qvx::TCustomWizard {
public:
  explicit TCustomWizard(QWidget* Parent = nullptr);
  ~TCustomWizard() override;

  void Build(TxmlNode& Tree, TxmlNode* ExtWizProp) override;
  bool Execute(TCustomProperties& Properties) override;

  void EnableButton(TWizardButton Btn, bool bEnable);
  void SetButtons();
  TCommonWizardFrame* CurrentFrame() const;
  TCustomProperties& Properties() const { return *FProperties; }
  TxWizardBox& PageBox() const { return *FPageBox; }
  const TWizardPageList& Pages() const { return FPages; }
  QPushButton* Button(TWizardButton Btn) const;
  QPushButton* ManualButton() const { return btnManual; }

protected:
  virtual String GetWizardCaption();
  virtual bool CanStart() { return FProperties->CanStart(); }

private:
  void BuildFrameList();
  TCommonWizardFrame* CreatePage(TxmlNode& Node);
  void ActivatePage(TxmlNode* Node);
  void PageChange();
  // False when the page refused to save (EAbort): the wizard stays on it.
  bool SaveCurrentPage();
  void NextClick();
  void BackClick();
  void FinishClick();
  bool PageBoxChanging(int CurrentPage, int NewPage);
  void PageBoxChange();
  TCommonWizardFrame* FindPage(const TxmlNode* Node) const;

  TCustomProperties* FProperties = nullptr;
  bool FExecuting = false;
  TWizardPageList FPages;
  TxmlNode* FWizardRoot = nullptr;
  TxmlNode* FExtWizProp = nullptr;
  TxWizardBox* FPageBox;
  QStackedWidget* pg;
  QPushButton* bnBack;
  QPushButton* bnNext;
  QPushButton* bnFinish;
  QPushButton* bnCancel;
  QPushButton* btnManual;
  String FManual;
};

// Registers the wizard form as "TCustomWizard", the class ExecuteXMLWizard uses by default.
void RegisterWizardForm();

}  // namespace qvx::gui
