/*
 * Tests the file helpers against the real file system: path and name handling, temporary files,
 * folder walks, bounded reads, dates and starting desktop programs. Tests that touch files use the
 * FileUtilFiles fixture, whose Dir is made before and deleted after each one; DesktopLaunch builds
 * on it and swaps the process-wide launcher for a recorder. Environment variables, the umask and
 * the launcher are shared by the whole process, so tests that change them put the old values back.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "Common/xException.h"
#include "Common/xFileReader.h"
#include "Common/xFileUtil.h"
#include "Common/xStreams.h"
#include "Common/xUnicode.h"

using namespace qvx;
namespace fs = std::filesystem;

namespace {

// The file system library and the system calls here take bytes, while the helpers under test take
// UTF-16 strings.
std::string U8(StringView s)
{
  return StringToUtf8(s);
}

// Each test works in a new folder of its own inside the private temporary folder.
class FileUtilFiles : public ::testing::Test {
protected:
  // The added delimiter lets tests append a bare name to Dir.
  void SetUp() override { Dir = MakeTempFolder() + u"/"; }
  void TearDown() override { DeleteFolderTree(Dir, true, true); }

  // Makes missing parent folders and replaces an earlier file of that name, then returns the full
  // path. Binary mode and the view's length keep line ends and zero bytes as given.
  String Touch(StringView name, std::string_view content = "")
  {
    const String path = Dir + String(name);
    fs::create_directories(fs::path(U8(path)).parent_path());
    std::ofstream(U8(path), std::ios::binary) << content;
    return path;
  }
  // Looks at the entry itself and not at a link's target, so a dangling link counts as present.
  bool Exists(StringView name) const { return fs::exists(fs::symlink_status(U8(Dir + String(name)))); }

  String Dir;
};

// Sets an environment variable for one scope.
class TScopedEnv {
public:
  // A null value removes the variable for the scope. The old value is copied because setenv may
  // invalidate the pointer getenv returned; the name is kept as a pointer and has to outlive the
  // object.
  TScopedEnv(const char* name, const char* value) : FName(name)
  {
    const char* old = std::getenv(name);
    FHad = old != nullptr;
    if (FHad) FOld = old;
    if (value) setenv(name, value, 1); else unsetenv(name);
  }
  ~TScopedEnv()
  {
    if (FHad) setenv(FName, FOld.c_str(), 1); else unsetenv(FName);
    // The C library caches the time zone, so a restored TZ takes effect for local time only after
    // this call.
    tzset();
  }

private:
  const char* FName;
  bool FHad;
  std::string FOld;
};

}  // namespace

TEST(FileUtil, AddsAndRemovesTrailingDelimiters)
{
  EXPECT_EQ(IncludePathDelimiterEx(u"a/b"), u"a/b/");
  EXPECT_EQ(IncludePathDelimiterEx(u"a/b/"), u"a/b/");
  EXPECT_EQ(IncludePathDelimiterEx(u"C"), u"C/");
  // An empty path stays empty; a delimiter here would turn "no folder" into the root.
  EXPECT_EQ(IncludePathDelimiterEx(u""), u"");
  EXPECT_EQ(ExcludePathDelimiterEx(u"/x/"), u"/x");
  EXPECT_EQ(ExcludePathDelimiterEx(u"/x//"), u"/x/");  // one at a time
  EXPECT_EQ(ExcludePathDelimiterEx(u"/"), u"/");
  EXPECT_EQ(ExtractFilePathAny(u"/a/b.txt"), u"/a/");
  // Backslashes count as delimiters too, even on Linux, so names from Windows paths split
  // properly.
  EXPECT_EQ(ExtractFilePathAny(u"C:\\mail\\x.eml"), u"C:\\mail\\");
  EXPECT_EQ(ExtractFilePathAny(u"x.eml"), u"");
  EXPECT_EQ(ExtractFileNameAny(u"dir\\sub/x.eml"), u"x.eml");
}

TEST(FileUtil, NormalizesParentElements)
{
  struct Case { const char16_t* in; const char16_t* out; };
  // Each ".." removes the element before it: "/a/b/c/../../d" drops c, then b, and leaves "/a/d".
  // A trailing delimiter survives only if the input had one, and outer spaces are trimmed.
  const Case cases[] = {
    {u"/a/b/../c", u"/a/c"},
    {u"/a/../", u"/"},
    {u"/a/b/..", u"/a"},
    {u"/a/b/../", u"/a/"},
    {u"/a/b/c/../../d", u"/a/d"},
    {u"/..", u"/"},     // the root has no parent
    {u"/../", u"/"},
    {u"/../x", u"/x"},
    {u"  /a/x/  ", u"/a/x/"},
    {u"a/../b", u"b"},
    {u"../x", u"../x"},  // nothing to go up from in a relative path
    {u"a/../../x", u"../x"},
    {u"/a/b../c", u"/a/b../c"},  // ".." only as a whole element
    {u"/a/..b/c", u"/a/..b/c"},
    {u"", u""},
    {u"   ", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(NormalizePath(c.in), c.out) << U8(c.in);
}

TEST(FileUtil, HandlesExtensions)
{
  EXPECT_EQ(GetFileExtLower(u"/m.x/Mail.EML"), u"eml");
  // The last dot lies in the folder name, so there is no extension.
  EXPECT_EQ(GetFileExtLower(u"/m.x/Mail"), u"");
  EXPECT_EQ(StripFileExt(u"/m.x/a.b.txt", true), u"/m.x/a.b");
  EXPECT_EQ(StripFileExt(u"/m.x/a.b.txt", false), u"a.b");
  EXPECT_EQ(StripFileExt(u"/m.x/noext", true), u"/m.x/noext");
  EXPECT_EQ(AddExtIfMissing(u"a", u".pdf"), u"a.pdf");
  EXPECT_EQ(AddExtIfMissing(u"a", u"pdf"), u"a.pdf");
  // An empty extension still adds the dot.
  EXPECT_EQ(AddExtIfMissing(u"a", u""), u"a.");
  EXPECT_EQ(AddExtIfMissing(u"a.txt", u"pdf"), u"a.txt");
  EXPECT_EQ(AddDefaultExt(u"d.x/a", u"pdf"), u"d.x/a.pdf");
  EXPECT_EQ(AddDefaultExt(u"a.txt", u"pdf"), u"a.txt");
  EXPECT_TRUE(FileHasExt(u"x.PDF", u"pdf"));
  EXPECT_TRUE(FileHasExt(u"x.pdf", u".PDF"));
  EXPECT_TRUE(FileHasExt(u"x.\u00c9ML", u"\u00e9ml"));  // case-insensitive beyond ASCII
  EXPECT_FALSE(FileHasExt(u"x.pdfx", u"pdf"));
  EXPECT_TRUE(FileHasExtIn(u"m.MSG", {u".eml", u".msg"}));
  EXPECT_TRUE(FileHasExtIn(u"m.MSG", {u"eml", u"msg"}));
  EXPECT_FALSE(FileHasExtIn(u"m.MSG", {u"eml"}));
  EXPECT_FALSE(FileHasExtIn(u"m.MSG", {}));
  EXPECT_FALSE(FileExtInList(u"m.msg", {u".msg"}, false));
}

TEST(FileUtil, MakesValidFileNames)
{
  EXPECT_EQ(MakeValidFileName(u"a:b?.txt"), u"a_b_.txt");
  // Each forbidden character becomes one underscore, so ">|" and the quote after them give three.
  // Blanks at both ends are dropped, and the control character at the end goes with them instead
  // of turning into an underscore.
  EXPECT_EQ(MakeValidFileName(u" \t<x>|\"y\"*\\/z\u0001 "), u"_x___y____z");
  EXPECT_EQ(MakeValidFileName(u"a#b%c.txt"), u"a#b%c.txt");
  EXPECT_EQ(MakeValidFileName(u"a#b%c.txt", pfnSharepointCompatible), u"a_b_c.txt");
  // In a run of dots every second one is replaced: three become "._." and four become "._._", so
  // no two dots stay side by side.
  EXPECT_EQ(MakeValidFileName(u"a...b....c", pfnSharepointCompatible), u"a._.b._._c");
  // The invisible direction mark is removed without leaving an underscore.
  EXPECT_EQ(MakeValidFileName(u"x\u200Ey\u200E"), u"xy");
  EXPECT_EQ(MakeValidFileName(u"Re: wait......"), u"Re_ wait");
  EXPECT_EQ(MakeValidFileName(u"\u00e9t\u00e9 \u4e2d", pfnAnsiOnly), u"_t_ _");
  EXPECT_EQ(MakeValidFileName(u"\u4e2d"), u"\u4e2d");

  // 196 letters and 5 characters of extension make 201, long enough for the SharePoint trim but
  // within the plain 255 limit.
  const String longName = String(196, u'n') + u".docx";
  // The cut takes letters from the name and keeps the whole extension, which counts towards the
  // 123.
  const String cut = MakeValidFileName(longName, pfnTrim | pfnSharepointCompatible, 0);
  EXPECT_EQ(cut.size(), 123u);
  EXPECT_TRUE(cut.ends_with(u".docx"));
  EXPECT_EQ(MakeValidFileName(longName, pfnTrim, 10).size(), 201u);  // fits 255 - 10
  // The last argument is room held back for the caller: 255 - 60 leaves 195, so six letters go.
  EXPECT_EQ(MakeValidFileName(longName, pfnTrim, 60).size(), 195u);
  // An extension that alone is too long is cut with the name.
  EXPECT_EQ(MakeValidFileName(u"Mr" + String(300, u'.') + u"x", pfnTrim).size(), 255u);
  // A cut never splits a surrogate pair.
  String emoji;
  for (int i = 0; i < 200; ++i) emoji += u"\U0001F600";
  // Each emoji takes 4 bytes in UTF-8 and 2 units in UTF-16. 63 of them fit in 255 bytes as 252,
  // which are the 126 units expected.
  const String emojiCut = MakeValidFileName(emoji, pfnTrim);
  EXPECT_EQ(emojiCut.size(), 126u);  // 63 characters of 4 bytes
}

TEST(FileUtil, ValidFileNamesFitTheSystemsLimitOf255Bytes)
{
  // 2-byte and 3-byte characters, so that no cut at a byte limit lands evenly.
  struct Case {
    String name;
    TPrepareFileNameOptions options;
  } cases[] = {
      {String(100, u'\u00e9') + String(33, u'\u4e2d') + u".pdf", pfnTrim},  // 300 bytes with the extension
      {String(100, u'\u00e9') + String(33, u'\u4e2d') + u".pdf", 0},
      {u"x" + String(150, u'\u00e9') + u".d\u00e9j\u00e0", pfnTrim},
  };
  // In the last case the extension takes 7 bytes and leaves 248 for the rest. The "x" and 123
  // two-byte letters fill 247 of them, so the result is at most 254 bytes. The case with options 0
  // shows that the byte limit holds without pfnTrim as well.
  for (const Case& c : cases) {
    const String ext = c.name.substr(c.name.rfind(u'.'));
    ASSERT_GT(StringToUtf8(c.name).size(), 255u);
    const String valid = MakeValidFileName(c.name, c.options);
    const std::string bytes = StringToUtf8(valid);
    EXPECT_LE(bytes.size(), 255u) << bytes;
    EXPECT_GT(bytes.size(), 250u) << bytes;  // only what had to go
    EXPECT_TRUE(valid.ends_with(ext)) << bytes;
    // Half a character would not survive the way from UTF-8 back to UTF-16 unchanged.
    EXPECT_EQ(Utf8ToString(bytes), valid);  // whole characters only
    // What stands before the extension has to be an unaltered beginning of the original name.
    EXPECT_TRUE(c.name.starts_with(valid.substr(0, valid.size() - ext.size())));
  }
}

TEST_F(FileUtilFiles, NumbersFileNamesAndReservesThem)
{
  // The number of question marks sets the width, so three of them start at 000. The file is
  // created at once, which is why the next call with the same mask moves on to 001.
  const String first = MakeNumberedFileName(Dir + u"Report_???.pdf");
  EXPECT_EQ(first, Dir + u"Report_000.pdf");
  EXPECT_TRUE(Exists(u"Report_000.pdf"));
  EXPECT_EQ(MakeNumberedFileName(Dir + u"Report_???.pdf"), Dir + u"Report_001.pdf");
  fs::create_directory(U8(Dir + u"Report_002.pdf"));  // a folder takes the name too
  EXPECT_EQ(MakeNumberedFileName(Dir + u"Report_???.pdf"), Dir + u"Report_003.pdf");
  // All question marks together form one number, written where the first one stood: two marks give
  // "00" before the b.
  EXPECT_EQ(MakeNumberedFileName(Dir + u"a?b?.txt"), Dir + u"a00b.txt");
  // A percent sign in the mask is plain text and not a format.
  EXPECT_EQ(MakeNumberedFileName(Dir + u"%d?.txt"), Dir + u"%d0.txt");

  struct stat st {};
  ASSERT_EQ(::stat(U8(first).c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);

  // Without "?" the mask comes back as it is and nothing is made.
  EXPECT_EQ(MakeNumberedFileName(Dir + u"plain.pdf"), Dir + u"plain.pdf");
  EXPECT_FALSE(Exists(u"plain.pdf"));
  // A missing folder is an error at once, since no higher number could help there.
  EXPECT_THROW(MakeNumberedFileName(Dir + u"missing/x?.pdf"), EInOutError);
}

TEST_F(FileUtilFiles, MakesUniqueFileNames)
{
  EXPECT_EQ(MakeUniqueFileName(Dir + u"a.txt"), Dir + u"a.txt");
  // The first call created "a.txt", so the name is taken now. The number goes before the
  // extension, or at the end if there is none.
  EXPECT_EQ(MakeUniqueFileName(Dir + u"a.txt"), Dir + u"a (0).txt");
  EXPECT_EQ(MakeUniqueFileName(Dir + u"a.txt"), Dir + u"a (1).txt");
  fs::create_directory(U8(Dir + u"noext"));
  EXPECT_EQ(MakeUniqueFileName(Dir + u"noext"), Dir + u"noext (0)");
}

// A user's document is created as any program's output (0666 less the umask),
// also through a name reserved first or written in one step; a private
// temporary copy is 0600 whatever
// the umask and whatever file stood there.
TEST_F(FileUtilFiles, DocumentsFollowTheUmaskAndPrivateCopiesStayOwnerOnly)
{
  // Each row makes one file from a base name and says whether it must be private. The rows that
  // reserve a name first also write through it with fmCreate, so they show that reopening keeps
  // the mode of the reservation.
  struct TCase {
    const char* What;
    std::function<String(const String&)> Make;  // the file made from a base name
    bool Private;
  };
  const auto write = [](const String& name, TFileMode mode) {
    // The stream is a temporary that ends with this statement, so the file is closed before its
    // name is returned.
    TFileStream(name, mode).WriteBytes("x");
    return name;
  };
  const TCase cases[] = {
      {"created document", [&](const String& n) { return write(n + u".pdf", fmCreate); }, false},
      {"numbered name", [&](const String& n) { return write(MakeNumberedFileName(n + u"_?.pdf"), fmCreate); }, false},
      {"unique name", [&](const String& n) { return write(MakeUniqueFileName(n + u".eml"), fmCreate); }, false},
      {"written in one step",
       [&](const String& n) {
         WriteFileAtomic(n + u".docx", "x");
         return n + u".docx";
       },
       false},
      {"temporary name", [&](const String& n) { return write(MakeTempFileNameIn(ExtractFilePathAny(n), u".tmp"), fmCreate); }, true},
      {"private copy", [&](const String& n) { return write(n + u".html", fmCreatePrivate); }, true},
      {"private copy over a document",
       [&](const String& n) { return write(write(n + u".bin", fmCreate), fmCreatePrivate); }, true},
  };
  // The umask belongs to the whole process, so the old value is kept and set again after the
  // loops.
  const mode_t saved = ::umask(022);
  for (const mode_t mask : {mode_t{022}, mode_t{027}, mode_t{077}}) {
    ::umask(mask);
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(c.What) + " umask " + std::to_string(mask));
      // The mask is part of the name, so each pass starts from a new file and not from one whose
      // mode an earlier mask had fixed.
      const String made = c.Make(Dir + Utf8ToString(std::string(c.What) + std::to_string(mask)));
      struct stat st {};
      ASSERT_EQ(::stat(U8(made).c_str(), &st), 0);
      // For mask 027 a document gets 0666 & ~027 = 0640; for 077 it gets 0600, the same as a
      // private copy.
      EXPECT_EQ(st.st_mode & 0777, c.Private ? 0600u : 0666u & ~mask);
    }
  }
  ::umask(saved);
}

// A file replaced in one step keeps its mode, whatever the umask.
TEST_F(FileUtilFiles, FileWrittenInOneStepKeepsTheOldMode)
{
  const String name = Dir + u"kept.docx";
  const std::string path = U8(name);
  TFileStream(name, fmCreate).WriteBytes("old");
  // A new file under umask 022 would get 0644, so 0640 afterwards can only have come from the old
  // file.
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  const mode_t saved = ::umask(022);
  WriteFileAtomic(name, "new");
  ::umask(saved);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(st.st_size, 3);
}

TEST_F(FileUtilFiles, MakesTemporaryNamesAndFolders)
{
  const String name = MakeTempFileNameIn(Dir, u"eml");
  EXPECT_TRUE(name.starts_with(Dir));
  // The extension was given without its dot, which is added; the number before it starts at 000.
  EXPECT_TRUE(name.ends_with(u"_000.eml"));
  EXPECT_TRUE(FileOrFolderExists(name));
  EXPECT_NE(MakeTempFileNameIn(Dir, u".eml"), name);
  EXPECT_TRUE(MakeTempFileName(u"x").starts_with(GetTempFolder()));

  // A path only: nothing is made, and no two names share their random part.
  const String path = MakeTempPathName();
  EXPECT_TRUE(path.starts_with(GetTempFolder()));
  EXPECT_FALSE(FileOrFolderExists(path));
  const String next = MakeTempPathName();
  // Compares only the 38 characters from the opening brace on, so a difference elsewhere in the
  // two names cannot satisfy the check.
  const auto randomPart = [](const String& name) { return name.substr(name.find(u'{'), 38); };
  EXPECT_NE(randomPart(next), randomPart(path));
  EXPECT_EQ(path.substr(GetTempFolder().size(), 2), u"1_");

  const String folder = MakeTempFolder();
  EXPECT_TRUE(folder.starts_with(GetTempFolder()));
  EXPECT_FALSE(folder.ends_with(u"/"));
  struct stat st {};
  ASSERT_EQ(::stat(U8(folder).c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // Only the owner may enter the folder, whatever its files allow.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_NE(MakeTempFolder(), folder);
  EXPECT_TRUE(DeleteFolderTree(folder, true, true));
}

TEST(FileUtil, KeepsAPrivateTemporaryFolder)
{
  const String temp = GetTempFolder();
  EXPECT_TRUE(temp.ends_with(u"/"));
  EXPECT_EQ(GetTempFolder(), temp);
  struct stat st {};
  // With a trailing delimiter lstat would follow a symbolic link. Without it, the check sees the
  // entry itself and would notice a link in place of a real folder.
  ASSERT_EQ(::lstat(U8(ExcludePathDelimiterEx(temp)).c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, ::getuid());
}

TEST(FileUtil, RemovesTheTemporaryFolderAtExit)
{
  // The child re-runs this test from the start in a fresh process, makes its own
  // folder, notes its name and exits; the folder must be gone afterwards.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The note lies outside the folder under test, because it has to outlive the child that writes
  // it.
  const std::string note = ::testing::TempDir() + "qvx_temp_folder_at_exit.txt";
  // The child leaves a file and nested folders behind, so removal has to cover a folder that is
  // not empty. It ends through std::exit, which runs exit handlers and the destructors of static
  // objects, unlike _exit.
  EXPECT_EXIT(
      {
        const String temp = GetTempFolder();
        std::ofstream(note) << U8(temp);
        std::ofstream(U8(temp + u"left.txt")) << "x";
        fs::create_directories(U8(temp + u"sub/deeper"));
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  std::string made;
  std::getline(std::ifstream(note), made);
  std::remove(note.c_str());
  ASSERT_FALSE(made.empty());
  // A different name proves that the child made its own folder and did not remove the parent's.
  EXPECT_NE(Utf8ToString(made), GetTempFolder());
  EXPECT_FALSE(fs::exists(made));
}

TEST(FileUtil, FindsTheProgramAndSettingsFolders)
{
  const String app = GetAppFolder();
  EXPECT_TRUE(app.starts_with(u"/") && app.ends_with(u"/"));
  EXPECT_TRUE(fs::is_directory(U8(app)));
  // Both functions follow the same rule and differ only in the variable and in the folder used
  // below HOME, so one loop covers them.
  const struct {
    const char* Variable;
    String (*Folder)();
    const char16_t* UnderHome;
  } folders[] = {{"XDG_CONFIG_HOME", GetAppDataFolder, u".config"}, {"XDG_CACHE_HOME", GetCacheFolder, u".cache"}};
  for (const auto& f : folders) {
    {
      // The result comes without the trailing delimiter, even though the variable has one.
      TScopedEnv variable(f.Variable, "/cfg/here/");
      EXPECT_EQ(f.Folder(), u"/cfg/here") << f.Variable;
    }
    {
      // With the variable unset the folder is built from HOME. Leaving the block restores both
      // variables.
      TScopedEnv variable(f.Variable, nullptr);
      TScopedEnv home("HOME", "/home/someone");
      EXPECT_EQ(f.Folder(), u"/home/someone/" + String(f.UnderHome)) << f.Variable;
    }
    {
      TScopedEnv variable(f.Variable, "relative");  // not absolute: ignored
      TScopedEnv home("HOME", "/h");
      EXPECT_EQ(f.Folder(), u"/h/" + String(f.UnderHome)) << f.Variable;
    }
  }
}

TEST_F(FileUtilFiles, TellsExistenceAndMakesFolders)
{
  const String file = Touch(u"f.txt");
  EXPECT_TRUE(FileOrFolderExists(file));
  EXPECT_TRUE(FileOrFolderExists(Dir));
  EXPECT_TRUE(FileOrFolderExists(ExcludePathDelimiterEx(Dir)));
  EXPECT_FALSE(FileOrFolderExists(Dir + u"none"));
  EXPECT_FALSE(FileOrFolderExists(u""));
  fs::create_symlink(U8(Dir + u"nowhere"), U8(Dir + u"dangling"));
  // The link's target is missing, but the name is taken all the same.
  EXPECT_TRUE(FileOrFolderExists(Dir + u"dangling"));

  EXPECT_TRUE(ForceFolder(Dir + u"x/y/z/"));
  EXPECT_TRUE(fs::is_directory(U8(Dir + u"x/y/z")));
  // A folder that already exists counts as success.
  EXPECT_TRUE(ForceFolder(Dir + u"x/y/z"));
  // A file stands where a parent folder is needed, so nothing can be made below it.
  EXPECT_FALSE(ForceFolder(file + u"/sub"));
  EXPECT_FALSE(ForceFolder(u""));
}

TEST_F(FileUtilFiles, ProbesWhetherAFolderIsWritable)
{
  EXPECT_FALSE(IsFolderNotWritable(Dir));
  EXPECT_TRUE(fs::is_empty(U8(Dir)));  // the probe is gone
  // A missing folder counts as not writable and does not raise an error.
  EXPECT_TRUE(IsFolderNotWritable(Dir + u"missing"));
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  fs::create_directory(U8(Dir + u"ro"));
  fs::permissions(U8(Dir + u"ro"), fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_TRUE(IsFolderNotWritable(Dir + u"ro"));
  // Gives the rights back so that TearDown can remove the folder.
  fs::permissions(U8(Dir + u"ro"), fs::perms::owner_all);
}

TEST_F(FileUtilFiles, EnumeratesFolders)
{
  Touch(u"a.eml");
  Touch(u"b.MSG");
  Touch(u"c.txt");
  Touch(u"x.eml");
  Touch(u"sub/d.eml");
  Touch(u"sub/deeper/e.eml");
  Touch(u"xsub/f.eml");
  // The link leads from "sub" back to Dir, so a walk that entered it would go round in circles.
  fs::create_directory_symlink("..", U8(Dir + u"sub/loop"));  // must not be entered

  TStringList all;
  // The third argument asks for folders in the result and the last one for the walk into them; the
  // empty strings switch off the prefix and extension filters.
  EnumFolderFiles(Dir, all, true, u"", u"", true);
  // The order is by name, and a folder's contents follow it directly. "sub/deeper" is missing
  // although its file is found.
  const TStringList expected = {Dir + u"a.eml", Dir + u"b.MSG", Dir + u"c.txt", Dir + u"sub",
                                Dir + u"sub/d.eml", Dir + u"sub/deeper/e.eml", Dir + u"x.eml",
                                Dir + u"xsub", Dir + u"xsub/f.eml"};
  EXPECT_EQ(all, expected);  // only the first level's folders are listed

  TStringList mail;
  // Dir is passed without its delimiter, which is put back in the results. Extensions match
  // without case, so "b.MSG" is included.
  EnumFolderFiles(ExcludePathDelimiterEx(Dir), mail, false, u"", u"eml;msg", false);
  EXPECT_EQ(mail, (TStringList{Dir + u"a.eml", Dir + u"b.MSG", Dir + u"x.eml"}));

  TStringList prefixed;
  EnumFolderFiles(Dir, prefixed, true, u"x", u"EML", true);
  // "xsub" passes although it has no extension: that filter concerns files only, while the prefix
  // holds for folders as well.
  EXPECT_EQ(prefixed, (TStringList{Dir + u"x.eml", Dir + u"xsub"}));  // the prefix applies inside too

  TStringList none;
  EnumFolderFiles(Dir, none, false, u"", u"ml", false);  // whole items only
  // A missing folder adds nothing and raises no error.
  EnumFolderFiles(Dir + u"missing", none, true, u"", u"", true);
  EXPECT_TRUE(none.empty());
}

TEST_F(FileUtilFiles, DeletesFolderTreesWithoutFollowingLinks)
{
  const String outside = MakeTempFolder();
  std::ofstream(U8(outside + u"/keep.txt")) << "keep";
  Touch(u"t/a.txt");
  Touch(u"t/sub/b.txt");
  fs::create_directory_symlink(U8(outside), U8(Dir + u"t/link"));
  fs::permissions(U8(Dir + u"t/a.txt"), fs::perms::owner_read);  // read-only files go too

  // Emptying the folder counts as success even though the folder itself was to stay.
  EXPECT_TRUE(DeleteFolderTree(Dir + u"t/", false, true));
  EXPECT_TRUE(Exists(u"t"));
  EXPECT_TRUE(Exists(u"t/sub"));  // emptied, kept without DeleteFolder
  EXPECT_FALSE(Exists(u"t/a.txt"));
  // The link goes, but as a link: the file in the folder it points to is still there.
  EXPECT_FALSE(Exists(u"t/link"));
  EXPECT_TRUE(fs::exists(U8(outside + u"/keep.txt")));

  Touch(u"u/c.txt");
  Touch(u"u/sub/d.txt");
  // The file directly inside is deleted although the call as a whole reports failure, so false
  // does not mean that nothing changed.
  EXPECT_FALSE(DeleteFolderTree(Dir + u"u", true, false));  // the subfolder stays, so the folder does
  EXPECT_FALSE(Exists(u"u/c.txt"));
  EXPECT_TRUE(Exists(u"u/sub/d.txt"));
  EXPECT_TRUE(DeleteFolderTree(Dir + u"u", true, true));
  EXPECT_FALSE(Exists(u"u"));

  fs::create_directory_symlink(U8(outside), U8(Dir + u"toplink"));
  // The trailing delimiter would make the system resolve the link; the call still recognises it
  // and refuses.
  EXPECT_FALSE(DeleteFolderTree(Dir + u"toplink/", true, true));
  EXPECT_TRUE(fs::exists(U8(outside + u"/keep.txt")));
  EXPECT_FALSE(DeleteFolderTree(Dir + u"missing", true, true));
  // This folder lies outside Dir, so TearDown would not remove it.
  DeleteFolderTree(outside, true, true);
}

TEST_F(FileUtilFiles, ReadsFileHeads)
{
  // The length is given explicitly because the text holds a zero byte, where a plain literal would
  // end after three characters.
  const String file = Touch(u"f.bin", std::string("abc\0def", 7));
  // A limit of 0 means the whole file, and so does -1 below. A limit larger than the file returns
  // what there is.
  EXPECT_EQ(ReadFileHead(file, 0), std::string("abc\0def", 7));
  EXPECT_EQ(ReadFileHead(file, -1).size(), 7u);
  EXPECT_EQ(ReadFileHead(file, 2), "ab");
  EXPECT_EQ(ReadFileHead(file, 100).size(), 7u);
  EXPECT_EQ(ReadFileHead(Dir + u"missing", 0), "");
  // A folder reads as empty, the same as a missing file; the result does not tell them apart.
  EXPECT_EQ(ReadFileHead(Dir, 0), "");
  ASSERT_EQ(::mkfifo(U8(Dir + u"fifo").c_str(), 0600), 0);
  EXPECT_EQ(ReadFileHead(Dir + u"fifo", 0), "");  // returns at once, no writer needed
}

// Bytes come whole past the size the file gave when opened (a file of /proc
// says 0), and as bytes the same as text, also beyond one read's piece.
TEST_F(FileUtilFiles, ReadsFileHeadsAsBytesAndPastTheSizeGiven)
{
  const std::string status = ReadFileHead(u"/proc/self/status", 0);
  EXPECT_TRUE(status.starts_with("Name:")) << status;
  EXPECT_EQ(ReadFileHead(u"/proc/self/status", 5), "Name:");
  std::string big(200000, 'x');
  // Every seventh byte gets the low byte of its position, so a piece lost or put in the wrong
  // place shows up. As 7 and 256 share no factor, all byte values occur, zero included.
  for (std::size_t i = 0; i < big.size(); i += 7) big[i] = static_cast<char>(i);
  const String file = Touch(u"big.bin", big);
  EXPECT_EQ(ReadFileHead(file, 0), big);
  const TBytes bytes = ReadFileHeadBytes(file, 0);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), big);
  EXPECT_EQ(ReadFileHeadBytes(file, 70000).size(), 70000u);
  EXPECT_TRUE(ReadFileHeadBytes(Dir + u"missing", 0).empty());
}

// One reader reads file after file into the buffer it keeps: each read gives
// exactly that file's bytes, whether the buffer grows, is reused or shrinks.
TEST_F(FileUtilFiles, ReadsWholeFilesOneAfterAnother)
{
  // Ten bytes over kKeptSize takes this read past that limit; the short file after it then checks
  // the reader's state.
  const std::string big(TFileReader::kKeptSize + 10, 'b');
  const struct {
    String Path;
    std::string Bytes;
  } files[] = {
    {Touch(u"small", std::string("ab\0c", 4)), std::string("ab\0c", 4)},
    {Touch(u"larger", "0123456789"), "0123456789"},
    {Touch(u"shorter", "xyz"), "xyz"},
    {Touch(u"empty"), ""},
    {Touch(u"big", big), big},
    {Touch(u"after-big", "tail"), "tail"},
  };
  TFileReader reader;
  // The order of the table matters, because one reader serves all rows: a shorter file after a
  // longer one must not show leftovers of it.
  for (const auto& f : files) EXPECT_EQ(reader.Read(f.Path), f.Bytes) << U8(f.Path);
  EXPECT_EQ(reader.Read(Dir + u"missing"), "");
  EXPECT_EQ(reader.Read(Dir), "");
  ASSERT_EQ(::mkfifo(U8(Dir + u"fifo").c_str(), 0600), 0);
  EXPECT_EQ(reader.Read(Dir + u"fifo"), "");  // returns at once, no writer needed
}

// A head read stops after the line limit or at the byte limit, whichever
// comes first, larger than one read step or not, and tells whether anything
// of the file was left.
TEST_F(FileUtilFiles, ReadsHeadsBoundedByLinesAndBytes)
{
  std::string manyLines;
  for (int i = 0; i < 5000; ++i) manyLines += "line " + std::to_string(i) + "\r\n";
  const std::string longLines(3000, 'a');
  const struct {
    const char16_t* Name;
    std::string Bytes;
    std::size_t MaxLines, MaxBytes;
    std::size_t Kept;
    bool Whole;
  } cases[] = {
    {u"lines", manyLines, 2000, 1048576, manyLines.find("line 2000\r\n"), false},
    {u"exact", "a\nb\n", 2, 100, 4, true},
    {u"shorter", "a\nb\nc", 5, 100, 5, true},
    {u"bytes", manyLines, 2000, 10000, 10000, false},
    {u"no-line-ends", std::string(100000, 'x'), 2000, 40000, 40000, false},
    {u"no-line-ends-short", "xyz", 2000, 40000, 3, true},
    {u"empty", "", 2000, 100, 0, true},
  };
  TFileReader reader;
  for (const auto& c : cases) {
    const TFileReader::THead head = reader.ReadHead(Touch(c.Name, c.Bytes), c.MaxLines, c.MaxBytes);
    EXPECT_EQ(head.Bytes.size(), c.Kept) << U8(c.Name);
    EXPECT_TRUE(head.Bytes == std::string_view(c.Bytes).substr(0, c.Kept)) << U8(c.Name);
    // Whole depends on whether bytes were left over, not on whether a limit was reached.
    EXPECT_EQ(head.Whole, c.Whole) << U8(c.Name);
  }
  EXPECT_EQ(reader.ReadHead(Dir + u"missing", 10, 10).Bytes, "");
  EXPECT_EQ(reader.ReadHead(Dir, 10, 10).Bytes, "");
  // The buffer the last head used serves a whole read after it.
  EXPECT_EQ(reader.Read(Touch(u"after", longLines)), longLines);
}

// A head read stops at the whole lines read so far once the caller has seen
// enough; it asks only while the file goes on.
TEST_F(FileUtilFiles, ReadsHeadsUntilTheCallerHasSeenEnough)
{
  std::string manyLines;
  for (int i = 0; i < 5000; ++i) manyLines += "line " + std::to_string(i) + "\r\n";
  const String file = Touch(u"many", manyLines);
  TFileReader reader;
  std::vector<std::size_t> asked;
  // The callback receives the lines gathered so far and ends the reading by returning true, long
  // before either limit.
  const TFileReader::THead early = reader.ReadHead(file, 2000, 1048576, [&](std::string_view lines) {
    asked.push_back(lines.size());
    return true;
  });
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_FALSE(early.Whole);
  EXPECT_EQ(early.Bytes.size(), asked[0]);
  // Whole lines within 16,384 bytes come to 16,380 at most: 9,890 for the first thousand and 590
  // more of 11 bytes each.
  EXPECT_LE(early.Bytes.size(), 16384u);
  EXPECT_TRUE(early.Bytes.ends_with("\r\n"));
  EXPECT_TRUE(manyLines.starts_with(early.Bytes));

  asked.clear();
  const auto never = [&](std::string_view lines) {
    asked.push_back(lines.size());
    return false;
  };
  // A callback that is not satisfied changes nothing: the line limit still ends the read at 20,890
  // bytes.
  EXPECT_EQ(reader.ReadHead(file, 2000, 1048576, never).Bytes.size(), manyLines.find("line 2000\r\n"));
  EXPECT_EQ(asked.size(), 1u);  // at 16 KiB; the 2,000 lines end before 64 KiB
  asked.clear();
  EXPECT_TRUE(reader.ReadHead(Touch(u"short", "a\nb\n"), 2000, 1048576, never).Whole);
  // Four bytes are read to the end at once, so there is nothing left to decide and the callback is
  // not called.
  EXPECT_TRUE(asked.empty());
}

TEST_F(FileUtilFiles, WritesTextFiles)
{
  const String file = Dir + u"new/sub/t.txt";
  // The missing folders "new" and "sub" are made on the way. The last argument asks for a byte
  // order mark, and the text is written as UTF-8.
  WriteTextFile(u"caf\u00e9", file, false);
  EXPECT_EQ(ReadFileHead(file, 0), "caf\xC3\xA9");
  WriteTextFile(u"x", file, true);
  // The second write replaces the old text and puts the three bytes of the mark first.
  EXPECT_EQ(ReadFileHead(file, 0), "\xEF\xBB\xBFx");
  const String plain = Touch(u"plain");
  // The parent of this path is a file, and the next target is itself a folder; both raise an error
  // instead of returning a status.
  EXPECT_THROW(WriteTextFile(u"x", plain + u"/t.txt", false), EInOutError);
  EXPECT_THROW(WriteTextFile(u"x", Dir, false), EInOutError);
}

TEST_F(FileUtilFiles, ReportsSizesAndDates)
{
  EXPECT_EQ(GetFileSize64(Touch(u"s", std::string(1234, 'x'))), 1234);
  EXPECT_EQ(GetFileSize64(Dir + u"missing"), -1);
  // A folder has no size here and gives -1, the same as a missing file.
  EXPECT_EQ(GetFileSize64(Dir), -1);

  // The expected dates below are in UTC, so the zone is fixed for this test; tzset makes the C
  // library take it up.
  TScopedEnv tz("TZ", "UTC");
  tzset();
  const String file = Touch(u"d");
  // 2024-03-05 10:20:31.7 UTC: odd seconds fall to the 2-second step.
  const timespec times[2] = {{1709634031, 700000000}, {1709634031, 700000000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, U8(file).c_str(), times, 0), 0);
  // The file date has the 2-second step of DOS times: 31.7 seconds become 30. The direct
  // conversion on the next line keeps 31.7.
  EXPECT_DOUBLE_EQ(GetFileModifiedDate(file), EncodeDateTime(2024, 3, 5, 10, 20, 30, 0));
  EXPECT_DOUBLE_EQ(FileTimeToLocalDateTime(times[0]), EncodeDateTime(2024, 3, 5, 10, 20, 31, 700));
  const timespec old[2] = {{86400, 0}, {86400, 0}};  // 1970: before the DOS form
  ASSERT_EQ(::utimensat(AT_FDCWD, U8(file).c_str(), old, 0), 0);
  // One day after the start of 1970 lies before 1980, where DOS dates begin, so the result is 0,
  // as for a missing file.
  EXPECT_EQ(GetFileModifiedDate(file), 0);
  EXPECT_EQ(GetFileModifiedDate(Dir + u"missing"), 0);
  // This moment lies in the 1870s and also comes out as 0.
  EXPECT_EQ(FileTimeToLocalDateTime(timespec{-3000000000LL, 0}), 0);

  const timespec back = LocalDateTimeToFileTime(EncodeDateTime(2024, 3, 5, 10, 20, 31, 500));
  // The way back uses the same step: second 31.5 falls to 30, which is 1709634030, with no
  // fraction left.
  EXPECT_EQ(back.tv_sec, 1709634030);
  EXPECT_EQ(back.tv_nsec, 0);
  // DOS dates run from 1980 to 2107. The last day before and the first day after that range both
  // give 0.
  EXPECT_EQ(LocalDateTimeToFileTime(EncodeDate(1979, 12, 31)).tv_sec, 0);
  EXPECT_EQ(LocalDateTimeToFileTime(EncodeDate(2108, 1, 1)).tv_sec, 0);
}

TEST(FileUtil, RefusesUnsafeLinks)
{
  // The list covers script and file schemes, text that a launched program would take for an
  // option, a path outside the temporary folder, a line break within a link, an empty link and one
  // without a scheme.
  const char16_t* refused[] = {
    u"javascript:alert(1)", u"file:/etc/passwd", u"file:///etc/passwd", u"-e/bin/sh",
    u"--help", u"/etc/passwd", u"http://x\n--y", u"", u"www.example.com",
  };
  for (const char16_t* url : refused) EXPECT_FALSE(OpenURL(url, u"")) << U8(url);
  // A link out of the temporary folder through ".." is refused too.
  EXPECT_FALSE(OpenURL(GetTempFolder() + u"../../etc/passwd", u""));

  String message;
  EXPECT_FALSE(OpenURL(u"javascript:x", u"", &message));
  // When no text is given, the message is built around the link with carriage returns; a text
  // passed by the caller replaces it entirely, as below.
  EXPECT_EQ(message, u"Please, open link \rjavascript:x\rfor more details");
  EXPECT_FALSE(OpenURL(u"javascript:x", u"Custom", &message));
  EXPECT_EQ(message, u"Custom");

  EXPECT_EQ(ShellExecuteFile(u""), seFileNotFound);
  // A name with a leading dash is looked up as a file and not passed on as an option.
  EXPECT_EQ(ShellExecuteFile(u"-no-such-file"), seFileNotFound);
}

// The desktop launcher is replaced by one that records what would be started
// and answers from a script (true when the script runs out).
class DesktopLaunch : public FileUtilFiles {
protected:
  void SetUp() override
  {
    // The base class goes first, so Dir exists before a test can launch anything. The previous
    // launcher is kept for TearDown.
    FileUtilFiles::SetUp();
    FPrevious = SetDesktopLauncher([this](const TLaunchRequest& request) {
      Started.push_back(request);
      if (Answers.empty()) return true;
      // Answers are used up from the front, one for each launch, so a test can let the first
      // attempt fail and the second succeed.
      const bool answer = Answers.front();
      Answers.erase(Answers.begin());
      return answer;
    });
  }
  void TearDown() override
  {
    // The recorder captures this object, so it has to be replaced before the fixture is destroyed.
    SetDesktopLauncher(std::move(FPrevious));
    FileUtilFiles::TearDown();
  }
  std::vector<TLaunchRequest> Started;
  std::vector<bool> Answers;

private:
  TDesktopLauncher FPrevious;
};

TEST_F(DesktopLaunch, ShellExecuteOpensDocumentsAndRunsProgramsWithTheirArguments)
{
  // The name holds a space, a semicolon and "$(x)", which a shell would interpret. It has to
  // arrive as one unchanged argument.
  const String doc = Touch(u"a b;$(x).txt");
  EXPECT_EQ(ShellExecuteFile(doc, u"", u"", 1), seStarted);
  ASSERT_EQ(Started.size(), 1u);
  EXPECT_EQ(Started[0].Argv, (std::vector<std::string>{"xdg-open", U8(doc)}));
  EXPECT_FALSE(Started[0].Wait);

  const String program = Touch(u"tool");
  EXPECT_EQ(ShellExecuteFile(program, u"-x \"two words\" ;rm", Dir, 1), seStarted);
  ASSERT_EQ(Started.size(), 2u);
  // The argument text is split at spaces, quotes hold "two words" together and are dropped, and
  // ";rm" is just another argument. The program itself comes first.
  EXPECT_EQ(Started[1].Argv, (std::vector<std::string>{U8(program), "-x", "two words", ";rm"}));
  EXPECT_EQ(Started[1].Folder, U8(Dir));

  Answers = {false};
  // The file exists but the launcher reports failure, which is told apart from a missing file.
  EXPECT_EQ(ShellExecuteFile(doc), seNoAssociation);
  EXPECT_EQ(ShellExecuteFile(Dir + u"missing.txt"), seFileNotFound);
  // The missing file did not reach the launcher: the count is the two earlier starts plus the one
  // that failed.
  EXPECT_EQ(Started.size(), 3u);
}

TEST_F(DesktopLaunch, ShowInExplorerSelectsTheFileElseOpensItsFolder)
{
  const String file = Touch(u"sub/r\u00E9sum\u00E9, final.eml");
  EXPECT_TRUE(ShowInExplorer(file));
  ASSERT_EQ(Started.size(), 1u);
  const std::vector<std::string>& call = Started[0].Argv;
  ASSERT_GE(call.size(), 2u);
  EXPECT_EQ(call[0], "dbus-send");
  // The call has to wait for the answer, because a failure decides whether the fallback below is
  // used.
  EXPECT_TRUE(Started[0].Wait);
  // The address is the last argument but one.
  const std::string& uri = call[call.size() - 2];
  EXPECT_TRUE(uri.starts_with("array:string:file:///")) << uri;
  // The accented letter is escaped byte by byte in UTF-8, so one character becomes "%C3%A9".
  EXPECT_TRUE(uri.ends_with("/sub/r%C3%A9sum%C3%A9%2C%20final.eml")) << uri;  // commas would split the array
  // The search starts after "array:string:", which is 13 characters long, so it looks at the
  // address alone.
  EXPECT_EQ(uri.find_first_of("{} ,", 13), std::string::npos) << uri;

  // Without a file manager that answers, the folder opens alone.
  Started.clear();
  // Only the first launch fails; with the script used up, the second one succeeds and so does the
  // whole call.
  Answers = {false};
  EXPECT_TRUE(ShowInExplorer(file));
  ASSERT_EQ(Started.size(), 2u);
  // The folder is passed without a trailing delimiter.
  EXPECT_EQ(Started[1].Argv, (std::vector<std::string>{"xdg-open", U8(Dir) + "sub"}));

  Started.clear();
  EXPECT_FALSE(ShowInExplorer(Dir + u"missing.eml"));
  // Existence is checked before any launch, so a missing file does not open its folder either.
  EXPECT_TRUE(Started.empty());
}

TEST(FileUtil, PathDelimiterShortNamesAreTheLongOnes)
{
  EXPECT_EQ(IncludePathDelimiter(u"/a"), u"/a/");
  // The rules for empty paths and for the root hold under the short names too.
  EXPECT_EQ(IncludePathDelimiter(u""), u"");
  EXPECT_EQ(ExcludePathDelimiter(u"/a/"), u"/a");
  EXPECT_EQ(ExcludePathDelimiter(u"/"), u"/");
}

TEST(FileUtil, DescribesTheLastError)
{
  // The text is taken from errno, so it has to be fetched before another library call can change
  // that value.
  errno = ENOENT;
  EXPECT_EQ(GetLastErrorText(), u"No such file or directory");
}
