#pragma once
// The attachment lists a conversion builds for one message: wrappers that
// rename an attachment or carry data of the task's own making (members
// unpacked from an attached archive, pages of a picture), lists of them whose
// names are unique within the list, the run-wide registry of names handed out
// on disk, and the collector of archive members unpacked into memory.
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "Common/xHash.h"
#include "Common/xStreams.h"
#include "Common/xTypes.h"
#include "Converter/Mail/MailMsgIntf.h"

namespace qvx {

// Names an attachment that arrives without a file name.
class IEmptyNameGenerator {
public:
  static constexpr char16_t IID[] = u"{0831CCE7-4708-4A7F-8440-7FFE5841B552}";
  virtual ~IEmptyNameGenerator() = default;
  virtual String GenerateAttachName(IMailAttach& Attach) = 0;
};
using IEmptyNameGeneratorPtr = std::shared_ptr<IEmptyNameGenerator>;

class IDynamicAttach {
public:
  static constexpr char16_t IID[] = u"{E2454D3D-4082-456E-9940-81936ADB3BB3}";
  virtual ~IDynamicAttach() = default;
  // The wrapped attachment; without one, the wrapper itself.
  virtual IMailAttachPtr Source() = 0;
  virtual void SetFileName(const String& Name) = 0;
};

class IDynamicAttachList : public virtual IMailAttachList {
public:
  static constexpr char16_t IID[] = u"{E171F3E2-AA96-4254-A709-BF62C90A8AC2}";
  // Wraps the attachment and appends the wrapper, which it returns.
  virtual IMailAttachPtr Add(const IMailAttachPtr& Source) = 0;
  // Appends a wrapper over the data, which takes the stream over.
  virtual IMailAttachPtr Add(const String& FileName, std::unique_ptr<TStream> Data) = 0;
  virtual void Delete(int Index) = 0;
  // Removes the entry that is this very reference; nothing when none is.
  virtual void Remove(const IMailAttachPtr& Attach) = 0;
  // Makes the names unique within the list, letter case ignored: an empty
  // name becomes "Attach " and the entry's position (from 1), a name met
  // before gets " (n)" before its extension.
  virtual void UniqueFileNames() = 0;
};
using IDynamicAttachListPtr = std::shared_ptr<IDynamicAttachList>;

class IAttachFileNames {
public:
  static constexpr char16_t IID[] = u"{1687075E-A49E-4BBC-863C-37D8DA1FB20B}";
  virtual ~IAttachFileNames() = default;
  // A name no earlier call returned (letter case ignored), recorded.
  virtual String GetUnique(const String& FileName) = 0;
};
using IAttachFileNamesPtr = std::shared_ptr<IAttachFileNames>;

// An attachment under a name of the task's choosing: over a source attachment
// (everything but the name is read through to it), or over data of its own
// with an optional pattern whose content ID, disposition and location it
// borrows.
class TDynamicAttach final : public IMailAttach,
                             public IDynamicAttach,
                             public std::enable_shared_from_this<TDynamicAttach> {
public:
  TDynamicAttach(IEmptyNameGeneratorPtr Generator, IMailAttachPtr Source);
  TDynamicAttach(IEmptyNameGeneratorPtr Generator, const String& FileName, std::unique_ptr<TStream> Data,
                 IMailAttachPtr Pattern = nullptr);

  String FileName() const override { return FFileName; }
  TStream* Content() override;
  String ContentID() const override;
  String ContentType() const override;
  String ContentDisposition() const override;
  String ContentLocation() const override;
  // Without a source: the data read as a message when the name ends in .msg,
  // .eml, .emlx or .mim, kept once read; none otherwise.
  std::shared_ptr<IMailMessage> AsMailMessage() override;

  IMailAttachPtr Source() override;
  void SetFileName(const String& Name) override { FFileName = Name; }

private:
  void NameIfEmpty(IEmptyNameGenerator* Generator);

  IMailAttachPtr FSrc;
  IMailAttachPtr FPattern;
  String FFileName;
  std::unique_ptr<TStream> FData;
  std::shared_ptr<IMailMessage> FMailMsg;
};

class TDynamicAttachList final : public TCustomMailAttachList, public IDynamicAttachList {
public:
  explicit TDynamicAttachList(IEmptyNameGeneratorPtr Generator = nullptr) : FGenerator(std::move(Generator)) {}

  IMailAttachPtr GetAttach(int Index) const override;
  int Count() const override { return static_cast<int>(FItems.size()); }
  IMailAttachPtr Add(const IMailAttachPtr& Source) override;
  IMailAttachPtr Add(const String& FileName, std::unique_ptr<TStream> Data) override;
  void Delete(int Index) override;
  void Remove(const IMailAttachPtr& Attach) override;
  void UniqueFileNames() override;

private:
  IMailAttachPtr Append(std::shared_ptr<TDynamicAttach> Item);

  IEmptyNameGeneratorPtr FGenerator;
  std::vector<std::shared_ptr<TDynamicAttach>> FItems;
};

// The names handed out on disk during a run. A clash gets the unique
// character and a number in place of the end of its base name, so the base
// keeps its length ("report.pdf", then "repo~1.pdf").
class TAttachFileNames final : public IAttachFileNames {
public:
  explicit TAttachFileNames(char16_t UniqueChar) : FUniqueChar(UniqueChar) {}
  String GetUnique(const String& FileName) override;

private:
  std::mutex FLock;  // the tasks of a run may share the registry
  char16_t FUniqueChar;
  TWideStringHash FFiles;
};

// The run's registry: the existing one while anyone holds it (UniqueChar is
// then ignored), else a new, empty one.
IAttachFileNamesPtr GetAttachFileNames(char16_t UniqueChar);

// Collects the members of an archive unpacked into memory (ExtractArchiveStream).
class TAttachUnpackHelper {
public:
  // The member handler: records the member under its name and hands out a
  // new memory stream to unpack it into.
  bool DoExtract(int Index, String& FileName, TStream*& Stream);

  int Count() const { return static_cast<int>(FItems.size()); }
  const String& GetFileName(int Index) const;
  // Hands the member's data over (to a wrapper); the helper keeps none.
  std::unique_ptr<TStream> GetData(int Index);

private:
  std::vector<std::pair<String, std::unique_ptr<TStream>>> FItems;
};

}  // namespace qvx
