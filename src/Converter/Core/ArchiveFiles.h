#pragma once
// Archives through libarchive: packing outputs into a ZIP file, and unpacking
// archive sources (ZIP, tar, gzip, ...) into a private temporary folder.
// Archive sources are untrusted: an entry with an absolute path or a ".."
// step, a link that could lead outside the unpack folder, a device or pipe,
// too many entries, too many bytes or too deep a nesting makes the whole
// archive fail, and what was unpacked of it is removed.
#include <cstdint>
#include <functional>
#include <vector>

#include "Common/xException.h"
#include "Common/xStreams.h"
#include "Common/xTypes.h"

namespace qvx {

QVX_DECLARE_EXCEPTION(EArchiveError, Exception);

class TFileList;

struct TArchiveMember {
  String FileName;    // the file on disk
  String MemberName;  // its path inside the archive, "/"-separated, relative
};

// Writes a ZIP archive (deflate, best compression) of the members. An existing
// archive is replaced only once the new one is complete. EArchiveError.
// A relative path that stays below its folder: "/" and "\\" both separate,
// each step passes CleanStep (when given), and "." and ".." steps and empty
// ones (leading separators) are dropped; empty when nothing is left.
String SafeRelativePath(StringView Name, const std::function<String(StringView)>& CleanStep = {});

void WriteZipArchive(const String& ArchiveName, const std::vector<TArchiveMember>& Members);

// What one unpacking may still use, shared by nested archives.
struct TExtractBudget {
  std::int32_t Entries = 10000;
  std::int64_t Bytes = std::int64_t(2) << 30;
};
constexpr int kMaxArchivePathDepth = 64;  // folders in one entry's path
constexpr int kMaxArchiveNesting = 4;     // tar archives inside archives

// Unpacks every entry of the archive into Folder, an existing folder reached
// through no symbolic link. A single compressed file (".gz") becomes one file
// named like the archive without its last extension. EArchiveError.
void ExtractArchive(const String& ArchiveName, const String& Folder, TExtractBudget& Budget);

// Unpacks the archive into a new temporary folder, unpacks extracted ".tar"
// files the same way (deleting them), and adds every other file whose
// extension is in Filter (";"-separated; empty takes all) to List as a
// temporary file the list deletes; the others are deleted at once. On failure
// nothing is added. EArchiveError.
void ExtractArchiveToList(const String& ArchiveName, TFileList& List, StringView Filter = {});

// The budget of one archive unpacked into memory.
constexpr TExtractBudget kMemoryExtractBudget{1000, std::int64_t(256) << 20};

// Called for each file member with its name made safe (see below): sets
// Stream to where the member's bytes go (the handler keeps it) and answers
// whether to unpack the member.
using TArchiveMemberHandler = std::function<bool(int Index, String& FileName, TStream*& Stream)>;

// Unpacks the archive held in Archive (read from its start; ArchiveName gives
// the messages and the name of a lone compressed file) into the handler's
// streams, writing nothing to disk. Member names lose every "." and ".." step
// and every leading separator, "/" and "\" alike ("..\..\a.txt" gives
// "a.txt"); folders are skipped, and a link or device, too deep a path or a
// breach of the budget fails the archive. EArchiveError.
void ExtractArchiveStream(TStream& Archive, const String& ArchiveName, const TArchiveMemberHandler& Handler,
                          TExtractBudget& Budget);

}  // namespace qvx
