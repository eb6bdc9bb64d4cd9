#pragma once
// The file enumerator walks what a user points the program at (a file, a folder,
// a symbolic link, or a list of paths such as dropped files) and reports every
// file and sub-folder it finds to a client. It never descends by itself: a client
// that wants sub-folders calls EnumFiles again from its AddFolder. One enumerator
// lists each folder at most once.
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_set>

#include "Common/xDateTime.h"
#include "Common/xTypes.h"
#include "Converter/Core/FileFilter.h"

namespace qvx {

enum TFileEnumFlagType : unsigned {
  feResolveShortcuts = 1u << 0,  // follow symbolic links: a link to a folder is listed as that folder
  feProcessZip = 1u << 1,        // a ".zip" path given as text reports nothing
  feZipAsFolders = 1u << 2,      // ".zip" files are reported as folders
};
using TFileEnumFlags = unsigned;

// Attribute bits of a find record.
constexpr std::uint32_t faReadOnly = 0x01;
constexpr std::uint32_t faHidden = 0x02;  // the name begins with "."
constexpr std::uint32_t faDirectory = 0x10;
constexpr std::uint32_t faSymLink = 0x400;

// The entry being reported.
struct TSearchRec {
  TDateTime Time = 0;    // last write, local time
  std::int64_t Size = 0;
  std::uint32_t Attr = 0;
  String Name;
};

using TLoadProgressEvent = std::function<void(const String& Folder, bool& bCancel)>;
using TFilterItemEvent = std::function<void(const String& Path, bool& Accept)>;

class IFileEnum;

class IFileEnumClient {
public:
  virtual ~IFileEnumClient() = default;
  virtual void AddFile(IFileEnum& Enum, const String& FileName) = 0;
  // Folder ends with "/".
  virtual void AddFolder(IFileEnum& Enum, const String& Folder) = 0;
};

// Optional on a client: the enumerator that currently feeds it (not owned, so no
// cycle arises; cleared when that enumerator goes).
class IFileEnumClient2 {
public:
  virtual ~IFileEnumClient2() = default;
  virtual IFileEnum* GetFileEnum() = 0;
  virtual void SetFileEnum(IFileEnum* FileEnum) = 0;
};

// Optional on a client: told when a folder listing ends (also after an abort).
class IFileEnumClient3 {
public:
  virtual ~IFileEnumClient3() = default;
  virtual void FolderDone(IFileEnum& Enum) = 0;
};

class IFileEnum {
public:
  virtual ~IFileEnum() = default;
  virtual const TLoadProgressEvent& GetOnProgress() const = 0;
  // Called once per folder before it is listed; a cancel skips that folder.
  virtual void SetOnProgress(TLoadProgressEvent Value) = 0;
  virtual const TFileFilter* GetFilter() const = 0;
  // Not owned; none reports every file.
  virtual void SetFilter(const TFileFilter* Value) = 0;
  virtual const TFilterItemEvent& GetOnFilterItem() const = 0;
  virtual void SetOnFilterItem(TFilterItemEvent Value) = 0;
  virtual IFileEnumClient& GetClient() const = 0;
  virtual TFileEnumFlags GetFlags() const = 0;
  virtual void SetFlags(TFileEnumFlags Value) = 0;
  // Lists one folder (its text ends with "/").
  virtual void EnumFiles(const String& Folder) = 0;
  // Each path in order: a folder is listed, a file is reported when acceptable.
  virtual void EnumFiles(const TStringList& Files) = 0;
  // Stops every running listing after its current report.
  virtual void Abort() = 0;
  // The entry being reported; none outside a report.
  virtual const TSearchRec* CurrentSearchRec() const = 0;
  // 0 while the top folder is listed, 1 in its first sub-folder ...
  virtual std::int32_t CurrentRecurseLevel() const = 0;
  virtual const String& CurrentFolder() const = 0;
  // A progress handler cancelled a folder.
  virtual bool Canceled() const = 0;
};

// A new enumerator for Client (which it keeps alive) with Filter and the flags
// feResolveShortcuts; a client with IFileEnumClient2 is told of it.
std::shared_ptr<IFileEnum> CreateFileEnum(std::shared_ptr<IFileEnumClient> Client, const TFileFilter* Filter);

// The find record of a path, of what it links to when it is a symbolic link;
// false when nothing exists there.
bool GetSearchRec(const String& Path, TSearchRec& Rec);

// Receives every report of EnumFilesToProc and EnumDroppedFiles.
using TEnumProc = std::function<void(IFileEnum& Enum, const String& Name, bool IsFolder)>;

// Enumerates Path through Proc; false when a progress handler cancelled.
bool EnumFilesToProc(const String& Path, const TEnumProc& Proc, const TFileFilter* Filter);
// The same with an extension mask ("eml;msg"); an empty mask reports every file.
bool EnumFilesToProc(const String& Path, const TEnumProc& Proc, StringView Mask);
// Enumerates dropped paths through Proc.
void EnumDroppedFiles(const TStringList& Files, const TEnumProc& Proc, const TFileFilter* Filter);
void EnumDroppedFiles(const TStringList& Files, const TEnumProc& Proc, StringView Mask);

}  // namespace qvx
