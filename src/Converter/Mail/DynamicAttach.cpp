/*
 * Keeps a changeable list of mail attachments, each one either a wrapper around an existing
 * attachment or a named stream of its own. An item without a name gets one from the list's
 * generator when it is built, and UniqueFileNames later renames clashes within the list. Apart
 * from that, a shared registry gives out names that are unique among all its users, and
 * TAttachUnpackHelper collects unpacked files in memory until their data is taken.
 */
#include "Converter/Mail/DynamicAttach.h"

#include "Common/xException.h"
#include "Common/xUnicode.h"
#include "Converter/Mail/FileMailMsg.h"

namespace qvx {

namespace {

// A file name cut into its folder part (up to the last "/" or "\"), its base
// name and its extension (from the last "." of the name part, with the dot).
struct TNameParts {
  // Keeps its trailing slash, so the three parts put together give the name back.
  String Folder;
  String Base;
  String Ext;
};

TNameParts SplitName(StringView Name)
{
  const std::size_t slash = Name.find_last_of(u"/\\");
  const std::size_t nameStart = slash == StringView::npos ? 0 : slash + 1;
  std::size_t dot = Name.rfind(u'.');
  // A dot inside the folder part is no extension: "a.b/c" has base "c" and an empty Ext.
  if (dot == StringView::npos || dot < nameStart) dot = Name.size();
  return {String(Name.substr(0, nameStart)), String(Name.substr(nameStart, dot - nameStart)), String(Name.substr(dot))};
}

bool IsMessageFileName(StringView Name)
{
  const String ext = AsciiLower(SplitName(Name).Ext);
  return ext == u".msg" || ext == u".eml" || ext == u".emlx" || ext == u".mim";
}

}  // namespace

// FFileName is built from FSrc, so FSrc has to be declared before it in the class.
TDynamicAttach::TDynamicAttach(IEmptyNameGeneratorPtr Generator, IMailAttachPtr Source)
  : FSrc(std::move(Source)), FFileName(FSrc ? FSrc->FileName() : String())
{
  NameIfEmpty(Generator.get());
}

// Pattern only lends its content ID, disposition and location; the data and name are the item's
// own.
TDynamicAttach::TDynamicAttach(IEmptyNameGeneratorPtr Generator, const String& FileName, std::unique_ptr<TStream> Data,
                               IMailAttachPtr Pattern)
  : FPattern(std::move(Pattern)), FFileName(FileName), FData(std::move(Data))
{
  NameIfEmpty(Generator.get());
}

void TDynamicAttach::NameIfEmpty(IEmptyNameGenerator* Generator)
{
  // Runs inside the constructors, when no shared_ptr owns the item yet, so a generator must not
  // ask for one. Without a generator the name stays empty.
  if (FFileName.empty() && Generator) FFileName = Generator->GenerateAttachName(*this);
}

TStream* TDynamicAttach::Content()
{
  if (FSrc) return FSrc->Content();
  // Each call rewinds the same stream, which the item still owns, so two readers cannot use it
  // independently.
  if (FData) FData->SetPosition(0);
  return FData.get();
}

String TDynamicAttach::ContentID() const
{
  const IMailAttach* from = FSrc ? FSrc.get() : FPattern.get();
  return from ? from->ContentID() : String();
}

String TDynamicAttach::ContentType() const
{
  // Unlike the ID, the type is not taken from the pattern.
  return FSrc ? FSrc->ContentType() : String();
}

String TDynamicAttach::ContentDisposition() const
{
  const IMailAttach* from = FSrc ? FSrc.get() : FPattern.get();
  return from ? from->ContentDisposition() : String();
}

String TDynamicAttach::ContentLocation() const
{
  const IMailAttach* from = FSrc ? FSrc.get() : FPattern.get();
  return from ? from->ContentLocation() : String();
}

std::shared_ptr<IMailMessage> TDynamicAttach::AsMailMessage()
{
  if (FSrc) return FSrc->AsMailMessage();
  // A message parsed once is kept and returned again. A failed parse leaves FMailMsg null, so the
  // next call tries anew.
  if (FMailMsg || !FData || !IsMessageFileName(FFileName)) return FMailMsg;
  FData->SetPosition(0);
  try {
    FMailMsg = Supports<IMailMessage>(TFileMailMsgRequest::Create(*FData));
  } catch (const Exception&) {
    // Data that only claims to be a message is no message.
  }
  return FMailMsg;
}

IMailAttachPtr TDynamicAttach::Source()
{
  if (FSrc) return FSrc;
  // Needs an item owned by a shared_ptr, as those made by the list's Add are.
  return shared_from_this();
}

IMailAttachPtr TDynamicAttachList::GetAttach(int Index) const
{
  return Index >= 0 && Index < Count() ? FItems[Index] : nullptr;
}

IMailAttachPtr TDynamicAttachList::Append(std::shared_ptr<TDynamicAttach> Item)
{
  FItems.push_back(Item);
  return Item;
}

IMailAttachPtr TDynamicAttachList::Add(const IMailAttachPtr& Source)
{
  return Append(std::make_shared<TDynamicAttach>(FGenerator, Source));
}

IMailAttachPtr TDynamicAttachList::Add(const String& FileName, std::unique_ptr<TStream> Data)
{
  return Append(std::make_shared<TDynamicAttach>(FGenerator, FileName, std::move(Data)));
}

void TDynamicAttachList::Delete(int Index)
{
  QVX_ASSERT(Index >= 0 && Index < Count(), "attachment index out of range");
  FItems.erase(FItems.begin() + Index);
}

// Items are compared by their own address, so passing the attachment that an item wraps does not
// find it.
void TDynamicAttachList::Remove(const IMailAttachPtr& Attach)
{
  for (auto it = FItems.begin(); it != FItems.end(); ++it)
    if (static_cast<IMailAttach*>(it->get()) == Attach.get()) {
      FItems.erase(it);
      return;
    }
}

void TDynamicAttachList::UniqueFileNames()
{
  // Each name with the last number given to a clash of it. Every new name is
  // tested again, so a name already in the list is never given twice; each
  // failed test meets a different name of the map, so the work stays linear.
  TWideStringIntegerHash used;
  // Three items named "a.txt" become "a.txt", "a (1).txt" and "a (2).txt". An unnamed third item
  // becomes "Attach 3" before the test.
  for (std::size_t i = 0; i < FItems.size(); ++i) {
    String name = FItems[i]->FileName();
    if (name.empty()) name = u"Attach " + IntToStr(static_cast<long long>(i) + 1);
    if (used.Exists(name)) {
      const TNameParts parts = SplitName(name);
      int n = used.Get(name);
      String candidate;
      do {
        ++n;
        candidate = parts.Folder + parts.Base + u" (" + IntToStr(n) + u")" + parts.Ext;
      } while (used.Exists(candidate));
      // Has to come before name is replaced, as the counter belongs to the clashing name.
      used.Update(name, n);
      name = candidate;
    }
    used.Add(name, 0);
    FItems[i]->SetFileName(name);
  }
}

String TAttachFileNames::GetUnique(const String& FileName)
{
  // Held over both the test and the Add, so two threads cannot get the same name.
  const std::lock_guard lock(FLock);
  String answer = FileName;
  if (FFiles.Exists(FileName)) {
    const TNameParts parts = SplitName(FileName);
    for (long long n = 1;; ++n) {
      const String suffix = FUniqueChar + IntToStr(n);
      // The base gives up as many characters as the suffix needs: with "~", a taken "report.txt"
      // becomes "repo~1.txt". A base no longer than the suffix is dropped whole.
      const std::size_t keep = parts.Base.size() > suffix.size() ? parts.Base.size() - suffix.size() : 0;
      answer = parts.Folder + parts.Base.substr(0, keep) + suffix + parts.Ext;
      if (!FFiles.Exists(answer)) break;
    }
  }
  FFiles.Add(answer);
  return answer;
}

IAttachFileNamesPtr GetAttachFileNames(char16_t UniqueChar)
{
  static std::mutex lock;
  // Weak, so the registry lasts only while a caller holds it, and the next call after that starts
  // an empty one. UniqueChar counts only when a registry is created.
  static std::weak_ptr<IAttachFileNames> slot;
  const std::lock_guard guard(lock);
  IAttachFileNamesPtr names = slot.lock();
  if (!names) {
    names = std::make_shared<TAttachFileNames>(UniqueChar);
    slot = names;
  }
  return names;
}

bool TAttachUnpackHelper::DoExtract(int, String& FileName, TStream*& Stream)
{
  auto data = std::make_unique<TMemoryStream>();
  // FItems owns the stream and the caller only borrows it. The pointer survives growth of the
  // list, which moves the unique_ptr and not the stream.
  Stream = data.get();
  FItems.emplace_back(FileName, std::move(data));
  return true;
}

const String& TAttachUnpackHelper::GetFileName(int Index) const
{
  QVX_ASSERT(Index >= 0 && Index < Count(), "attachment index out of range");
  return FItems[Index].first;
}

std::unique_ptr<TStream> TAttachUnpackHelper::GetData(int Index)
{
  QVX_ASSERT(Index >= 0 && Index < Count(), "attachment index out of range");
  // Hands over ownership, so a second call for the same index gives null; the file name stays
  // available.
  return std::move(FItems[Index].second);
}

}  // namespace qvx
