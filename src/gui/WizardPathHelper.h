#pragma once
// What the wizard's destination pages share: the "Browse" and "Use current"
// buttons beside a path edit, the checks of a typed folder or output file name
// (each failure with the text the page shows in red), and the new name for an
// output file that exists already.
#include <QPushButton>
#include <functional>

#include "Common/xTypes.h"

class QLineEdit;

namespace qvx {
class TCustomProperties;
}

namespace qvx::gui {

// One button beside an edit; it follows the edit (TEditHook).
class TFileButton : public QPushButton {
public:
  TFileButton(QLineEdit& AEdit, const String& ACaption);
  QLineEdit* Edit;
};

// Answers whether the file system holding Folder is mounted read-only.
using TReadOnlyProbe = std::function<bool(const String& Folder)>;
// Replaces the probe (statvfs by default); answers the previous one. Tests inject theirs.
TReadOnlyProbe SetReadOnlyProbe(TReadOnlyProbe Probe);

// The folder of the job's sources: the list's base path, else the folder of its
// first file; empty for an empty list.
String SourceFolder(const TCustomProperties& Job);

class TWizardPathHelper {
public:
  // Places a button 4 pixels right of X (the edit's right edge when X is 0),
  // as high as the edit and as wide as its caption (86 pixels at least); X
  // becomes the button's right edge.
  static TFileButton* AddButton(QLineEdit& AEdit, const String& ACaption, int& X, std::function<void()> AOnClick,
                                const String& AHint);
  // Puts "Browse" and "Use current" right of the edit, which gives up their room.
  static void AddCurrentFolderButton(QLineEdit& AEdit, std::function<void()> OnBrowse,
                                     std::function<void()> OnUseCurrent);
  // The rules a folder and a file name share; Error is empty when Text passes.
  static bool CheckPath(const String& Text, String& Error);

protected:
  // The main job of the wizard page that holds the edit.
  static TCustomProperties& OwnerJob(const QLineEdit& Edit);
  // The folder "Use current" puts into the edit, with a trailing "/".
  static String CurrentFolder(const QLineEdit& Edit);
};

class TWizardFileHelper : public TWizardPathHelper {
public:
  static void AddCurrentFolderButton(QLineEdit& Edit, std::function<void()> OnBrowse);
  static bool CheckFileName(const String& FileName, const TCustomProperties& Properties, String& Error);
  // "report.pdf" gives "report (converted).pdf".
  static String PrepareName(const String& S);
};

class TWizardFolderHelper : public TWizardPathHelper {
public:
  static void AddCurrentFolderButton(QLineEdit& Edit, std::function<void()> OnBrowse);
  static bool CheckFolder(const String& Folder, String& Error);
};

}  // namespace qvx::gui
