#pragma once
// libarchive, opened when an archive is first packed or unpacked rather than
// loaded with the program. The headers give the types and constants; the
// functions come from ArchiveLib().
#include <archive.h>
#include <archive_entry.h>

namespace qvx {

// The libarchive functions the archive helpers call.
#define QVX_ARCHIVE_FUNCTIONS(F)     \
  F(archive_entry_filetype)          \
  F(archive_entry_free)              \
  F(archive_entry_hardlink)          \
  F(archive_entry_new)               \
  F(archive_entry_pathname)          \
  F(archive_entry_pathname_utf8)     \
  F(archive_entry_set_filetype)      \
  F(archive_entry_set_hardlink)      \
  F(archive_entry_set_mtime)         \
  F(archive_entry_set_pathname)      \
  F(archive_entry_set_pathname_utf8) \
  F(archive_entry_set_perm)          \
  F(archive_entry_set_size)          \
  F(archive_entry_size)              \
  F(archive_entry_size_is_set)       \
  F(archive_entry_symlink)           \
  F(archive_error_string)            \
  F(archive_filter_count)            \
  F(archive_format)                  \
  F(archive_read_data_block)         \
  F(archive_read_free)               \
  F(archive_read_new)                \
  F(archive_read_next_header)        \
  F(archive_read_open1)              \
  F(archive_read_open_filename)      \
  F(archive_read_set_callback_data)  \
  F(archive_read_set_read_callback)  \
  F(archive_read_set_seek_callback)  \
  F(archive_read_set_skip_callback)  \
  F(archive_read_support_filter_all) \
  F(archive_read_support_format_all) \
  F(archive_read_support_format_raw) \
  F(archive_write_close)             \
  F(archive_write_data)              \
  F(archive_write_data_block)        \
  F(archive_write_disk_new)          \
  F(archive_write_disk_set_options)  \
  F(archive_write_finish_entry)      \
  F(archive_write_free)              \
  F(archive_write_header)            \
  F(archive_write_new)               \
  F(archive_write_open_filename)     \
  F(archive_write_set_format_zip)    \
  F(archive_write_set_options)

struct TArchiveApi {
#define QVX_ARCHIVE_MEMBER(Name) decltype(&::Name) Name = nullptr;
  QVX_ARCHIVE_FUNCTIONS(QVX_ARCHIVE_MEMBER)
#undef QVX_ARCHIVE_MEMBER
};

// The functions, the library loaded on the first call; EArchiveError naming
// the library when libarchive is not installed.
const TArchiveApi& ArchiveLib();

}  // namespace qvx
