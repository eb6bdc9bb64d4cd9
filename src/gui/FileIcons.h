#pragma once
// Small icons of files and folders for the message list. A file's icon is
// cached by its extension: every file of one extension shows the icon of the
// first file of that extension that was asked for, so painting a long list asks
// the icon source once per extension. Folders are never cached.
#include <QHash>
#include <QIcon>
#include <QString>
#include <memory>

#include "Common/xTypes.h"

class QAbstractFileIconProvider;

namespace qvx::gui {

class TFileIcons {
public:
  // Icons come from Provider (the desktop's file icons by default).
  explicit TFileIcons(std::unique_ptr<QAbstractFileIconProvider> Provider = nullptr);
  ~TFileIcons();
  TFileIcons(const TFileIcons&) = delete;
  TFileIcons& operator=(const TFileIcons&) = delete;

  QIcon Get(const String& FileName, bool bFolder);
  // The same with bFolder := the path is an existing directory.
  QIcon Get(const String& FileName);
  // The style's small-icon size; 0 until the first lookup.
  int Size() const { return FSize; }

private:
  std::unique_ptr<QAbstractFileIconProvider> FProvider;
  QHash<QString, QIcon> FIconHash;  // extension -> the icon copied at FSize
  int FSize = 0;
};

}  // namespace qvx::gui
