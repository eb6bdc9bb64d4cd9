/*
 * Answers two separate questions: which extension belongs to a content type, and which raster
 * format a stream holds. The first is a lookup in a hash that is filled once from kMimeExts and
 * only read afterwards. The second compares the bytes at the stream's current position with known
 * signatures, and falls back on FindJpegStart, which searches for a JPEG marker a little further
 * in. Both stream functions rely on TKeepPosition to put the position back on every way out.
 */
#include "Converter/Mail/MimeTypes.h"

#include <array>
#include <cstring>
#include <mutex>
#include <string_view>

#include "Common/xCodePage.h"
#include "Common/xHash.h"

namespace qvx {

namespace {

// Both views point at string literals, which live as long as the program, so the table can be
// constexpr and copies no text.
struct TMimeExt {
  std::string_view ContentType;
  std::string_view Ext;
};

// In table order: a content type listed twice keeps its first extension.
constexpr TMimeExt kMimeExts[] = {
  {"animation/narrative", ".nml"}, {"audio/mp4", ".aac"}, {"audio/x-aiff", ".aif"}, {"audio/basic", ".au"},
  {"audio/x-gsm", ".gsm"}, {"audio/midi", ".kar"}, {"audio/mpegurl", ".m3u"}, {"audio/x-mpg", ".m4a"},
  {"audio/x-mpegurl", ".m3u"}, {"audio/x-scpls", ".pls"}, {"audio/vnd.qcelp", ".qcp"},
  {"audio/x-realaudio", ".ra"}, {"audio/x-pn-realaudio", ".ram"}, {"audio/x-sd2", ".sd2"},
  {"audio/prs.sid", ".sid"}, {"audio/x-wav", ".wav"}, {"audio/x-ms-wax", ".wax"}, {"audio/x-ms-wma", ".wma"},
  {"audio/x-vnd.AudioExplosion.MjuiceMediaFile", ".mjf"}, {"image/x-jg", ".art"}, {"image/bmp", ".bmp"},
  {"image/x-coreldraw", ".cdr"}, {"image/x-coreldrawtemplate", ".cdt"}, {"image/x-corelphotopaint", ".cpt"},
  {"image/vnd.djvu", ".djv"}, {"image/gif", ".gif"}, {"image/ief", ".ief"}, {"image/x-icon", ".ico"},
  {"image/x-jng", ".jng"}, {"image/jpeg", ".jpg"}, {"image/x-coreldrawpattern", ".pat"},
  {"image/pcx", ".pcx"}, {"image/x-portable-bitmap", ".pbm"}, {"image/x-portable-graymap", ".pgm"},
  {"image/x-pict", ".pict"}, {"image/x-png", ".png"}, {"image/x-portable-anymap", ".pnm"},
  {"image/x-macpaint", ".pntg"}, {"image/x-portable-pixmap", ".ppm"}, {"image/x-psd", ".psd"},
  {"image/x-quicktime", ".qtif"}, {"image/x-cmu-raster", ".ras"}, {"image/vnd.rn-realflash", ".rf"},
  {"image/x-rgb", ".rgb"}, {"image/vnd.rn-realpix", ".rp"}, {"image/x-sgi", ".sgi"},
  {"image/svg-xml", ".svg"}, {"image/x-targa", ".targa"}, {"image/x-tiff", ".tif"},
  {"image/vnd.wap.wbmp", ".wbmp"}, {"image/xbm", ".xbm"}, {"image/x-xbitmap", ".xbm"},
  {"image/x-xpixmap", ".xpm"}, {"image/x-xwindowdump", ".xwd"}, {"text/h323", ".323"}, {"text/xml", ".xml"},
  {"text/iuls", ".uls"}, {"text/plain", ".txt"}, {"text/richtext", ".rtx"}, {"text/scriptlet", ".wsc"},
  {"text/vnd.rn-realtext", ".rt"}, {"text/webviewhtml", ".htt"}, {"text/x-component", ".htc"},
  {"text/x-vcard", ".vcf"}, {"text/vnd.wap.wml", ".wml"}, {"text/vnd.wap.wmlscript", ".wmls"},
  {"text/x-asm", ".asm"}, {"text/x-pascal", ".p"}, {"text/x-csharp", ".cs"}, {"text/x-csrc", ".c"},
  {"text/x-c++src", ".c++"}, {"text/x-chdr", ".h"}, {"text/x-c++hdr", ".h++"}, {"text/x-java", ".java"},
  {"text/css", ".css"}, {"text/javascript", ".js"}, {"text/html", ".htm"}, {"text/sgml", ".sgm"},
  {"video/x-ms-asf", ".asf"}, {"video/x-msvideo", ".avi"}, {"video/dl", ".dl"}, {"video/dv", ".dv"},
  {"video/flc", ".flc"}, {"video/fli", ".fli"}, {"video/gl", ".gl"}, {"video/x-la-asf", ".lsf"},
  {"video/x-mng", ".mng"}, {"video/mpeg", ".mp2"}, {"video/x-mpeg2a", ".mpeg"}, {"video/quicktime", ".moov"},
  {"video/vnd.mpegurl", ".mxu"}, {"video/x-qtc", ".qtc"}, {"video/vnd.rn-realvideo", ".rv"},
  {"video/x-ivf", ".ivf"}, {"video/x-ms-wm", ".wm"}, {"video/x-ms-wmp", ".wmp"}, {"video/x-ms-wmv", ".wmv"},
  {"video/x-ms-wmx", ".wmx"}, {"video/x-ms-wvx", ".wvx"}, {"video/vnd.rn-realvideo-secure", ".rms"},
  {"video/x-ms-asf-plugin", ".asx"}, {"video/x-sgi-movie", ".movie"}, {"application/x-7z-compressed", ".7z"},
  {"application/x-archive", ".a"}, {"application/x-authorware-bin", ".aab"},
  {"application/x-authorware-map", ".aam"}, {"application/x-authorware-seg", ".aas"},
  {"application/x-abiword", ".abw"}, {"application/x-ace-compressed", ".ace"},
  {"application/postscript", ".ai"}, {"application/x-alz-compressed", ".alz"},
  {"application/x-navi-animation", ".ani"}, {"application/x-arj", ".arj"},
  {"application/vnd.ms-asf", ".asf"}, {"application/x-msdos-program", ".bat"},
  {"application/x-bcpio", ".bcpio"}, {"application/x-bzip2", ".boz"}, {"application/x-bzip", ".bz"},
  {"application/vnd.ms-cab-compressed", ".cab"}, {"application/vnd.ms-pki.seccat", ".cat"},
  {"application/x-cnc", ".ccn"}, {"application/x-cocoa", ".cco"}, {"application/x-cdf", ".cdf"},
  {"application/x-x509-ca-cert", ".cer"}, {"application/vnd.ms-htmlhelp", ".chm"},
  {"application/vnd.kde.kchart", ".chrt"}, {"application/vnd.ms-artgalry", ".cil"},
  {"application/java-vm", ".class"}, {"application/x-msclip", ".clp"}, {"application/x-cpio", ".cpio"},
  {"application/mac-compactpro", ".cpt"}, {"application/x-calquick", ".cqk"},
  {"application/x-mscardfile", ".crd"}, {"application/pkix-crl", ".crl"}, {"application/x-csh", ".csh"},
  {"application/x-dar", ".dar"}, {"application/x-dbase", ".dbf"}, {"application/x-director", ".dcr"},
  {"application/x-debian-package", ".deb"}, {"application/x-apple-diskimage", ".dmg"},
  {"application/msword", ".doc"}, {"application/x-dvi", ".dvi"}, {"application/x-expandedbook", ".ebk"},
  {"application/envoy", ".evy"}, {"application/vnd.fdf", ".fdf"}, {"application/fractals", ".fif"},
  {"application/vnd.kde.kivio", ".flm"}, {"application/x-file-mirror-list", ".fml"},
  {"application/x-gzip", ".gzip"}, {"application/x-gnumeric", ".gnumeric"}, {"application/x-gtar", ".gtar"},
  {"application/x-hdf", ".hdf"}, {"application/winhlp", ".hlp"}, {"application/x-icq-hpf", ".hpf"},
  {"application/mac-binhex40", ".hqx"}, {"application/hta", ".hta"}, {"application/vnd.ms-ims", ".ims"},
  {"application/x-internet-signup", ".ins"}, {"application/x-iphone", ".iii"},
  {"application/x-iso9660-image", ".iso"}, {"application/java-archive", ".jar"},
  {"application/vnd.kde.karbon", ".karbon"}, {"application/vnd.kde.kformula", ".kfo"},
  {"application/vnd.kde.kontour", ".kon"}, {"application/vnd.kde.kpresenter", ".kpr"},
  {"application/vnd.kde.kword", ".kwd"}, {"application/x-latex", ".latex"}, {"application/x-lzh", ".lha"},
  {"application/fastman", ".lcc"}, {"application/vnd.ms-lrm", ".lrm"}, {"application/x-lzip", ".lz"},
  {"application/x-lzma", ".lzma"}, {"application/x-lzop", ".lzo"}, {"application/x-lzx", ".lzx"},
  {"application/x-msmediaview", ".m13"}, {"application/vnd.ms-project", ".mpp"},
  {"application/x-troff-man", ".man"}, {"application/x-msaccess", ".mdb"}, {"application/x-troff-me", ".me"},
  {"application/x-troff-ms", ".ms"}, {"application/x-msi", ".msi"}, {"application/x-msmoney", ".mny"},
  {"application/x-mix-transfer", ".nix"}, {"application/x-object", ".o"}, {"application/oda", ".oda"},
  {"application/vnd.oasis.opendocument.database", ".odb"},
  {"application/vnd.oasis.opendocument.chart", ".odc"},
  {"application/vnd.oasis.opendocument.formula", ".odf"},
  {"application/vnd.oasis.opendocument.graphics", ".odg"},
  {"application/vnd.oasis.opendocument.image", ".odi"},
  {"application/vnd.oasis.opendocument.text-master", ".odm"},
  {"application/vnd.oasis.opendocument.presentation", ".odp"},
  {"application/vnd.oasis.opendocument.spreadsheet", ".ods"}, {"application/ogg", ".ogg"},
  {"application/vnd.oasis.opendocument.text", ".odt"},
  {"application/vnd.oasis.opendocument.graphics-template", ".otg"},
  {"application/vnd.oasis.opendocument.text-web", ".oth"},
  {"application/vnd.oasis.opendocument.presentation-template", ".otp"},
  {"application/vnd.oasis.opendocument.spreadsheet-template", ".ots"},
  {"application/vnd.oasis.opendocument.text-template", ".ott"}, {"application/pkcs10", ".p10"},
  {"application/x-pkcs12", ".p12"}, {"application/x-pkcs7-certificates", ".p7b"},
  {"application/pkcs7-mime", ".p7m"}, {"application/x-pkcs7-certreqresp", ".p7r"},
  {"application/pkcs7-signature", ".p7s"}, {"application/vnd.autopackage", ".package"},
  {"application/font-tdpfr", ".pfr"}, {"application/pdf", ".pdf"}, {"application/vnd.ms-pki.pko", ".pko"},
  {"application/x-perl", ".pl"}, {"application/x-icq-pnq", ".pnq"}, {"application/mspowerpoint", ".pot"},
  {"application/x-mspublisher", ".pub"}, {"application/x-quattropro", ".qpw"},
  {"application/x-quicktimeplayer", ".qtl"}, {"application/rar", ".rar"}, {"application/rdf+xml", ".rdf"},
  {"application/vnd.rn-realsystem-rjs", ".rjs"}, {"application/vnd.rn-realmedia", ".rm"},
  {"application/vnd.rmf", ".rmf"}, {"application/vnd.rn-rn_music_package", ".rmp"},
  {"application/vnd.rn-realsystem-rmx", ".rmx"}, {"application/vnd.rn-realplayer", ".rnx"},
  {"application/x-redhat-package-manager", ".rpm"}, {"application/vnd.rn-rsml", ".rsml"},
  {"application/x-rtsp", ".rtsp"}, {"application/rss+xml", ".rss"}, {"application/x-icq-scm", ".scm"},
  {"application/java-serialized-object", ".ser"}, {"application/x-msschedule", ".scd"},
  {"application/vnd.stardivision.draw", ".sda"}, {"application/vnd.stardivision.calc", ".sdc"},
  {"application/vnd.stardivision.impress", ".sdd"}, {"application/x-sdp", ".sdp"},
  {"application/set-payment-initiation", ".setpay"}, {"application/set-registration-initiation", ".setreg"},
  {"application/x-sh", ".sh"}, {"application/x-shar", ".shar"}, {"application/presentations", ".shw"},
  {"application/x-stuffit", ".sit"}, {"application/x-stuffitx", ".sitx"}, {"application/x-koan", ".skd"},
  {"application/vnd.stardivision.math", ".smf"}, {"application/smil", ".smi"},
  {"application/futuresplash", ".spl"}, {"application/streamingmedia", ".ssm"},
  {"application/vnd.ms-pki.certstore", ".sst"}, {"application/vnd.sun.xml.calc.template", ".stc"},
  {"application/vnd.sun.xml.draw.template", ".std"}, {"application/vnd.sun.xml.impress.template", ".sti"},
  {"application/vnd.ms-pki.stl", ".stl"}, {"application/vnd.sun.xml.writer.template", ".stw"},
  {"application/softvision", ".svi"}, {"application/x-sv4cpio", ".sv4cpio"},
  {"application/x-sv4crc", ".sv4crc"}, {"application/x-shockwave-flash", ".swf"},
  {"application/vnd.sun.xml.calc", ".sxc"}, {"application/vnd.sun.xml.impress", ".sxi"},
  {"application/vnd.sun.xml.math", ".sxm"}, {"application/vnd.sun.xml.writer", ".sxw"},
  {"application/vnd.sun.xml.writer.global", ".sxg"}, {"application/x-troff", ".t"},
  {"application/x-tar", ".tar"}, {"application/x-tcl", ".tcl"}, {"application/x-tex", ".tex"},
  {"application/x-texinfo", ".texi"}, {"application/x-bzip-compressed-tar", ".tbz"},
  {"application/x-compressed-tar", ".tgz"}, {"application/x-lzma-compressed-tar", ".tlz"},
  {"application/x-msterminal", ".trm"}, {"application/dsptype", ".tsp"},
  {"application/x-bittorrent", ".torrent"}, {"application/t-time", ".ttz"},
  {"application/x-xz-compressed-tar", ".txz"}, {"application/x-icq", ".uin"},
  {"application/x-url-list", ".urls"}, {"application/x-ustar", ".ustar"}, {"application/x-cdlink", ".vcd"},
  {"application/vnd.stardivision.writer", ".vor"}, {"application/x-cnet-vsl", ".vsl"},
  {"application/vnd.ms-works", ".wcm"}, {"application/x-ms-wmd", ".wmd"}, {"application/x-ms-wms", ".wms"},
  {"application/x-ms-wmz", ".wmz"}, {"application/wordperfect5.1", ".wp5"},
  {"application/wordperfect", ".wpd"}, {"application/vnd.ms-wpl", ".wpl"}, {"application/x-mswrite", ".wri"},
  {"application/vnd.adobe.xfdf", ".xfdf"}, {"application/x-msexcel", ".xls"},
  {"application/x-xpinstall", ".xpi"}, {"application/vnd.ms-xpsdocument", ".xps"},
  {"application/vnd.sun.xml.draw", ".xsd"}, {"application/vnd.mozilla.xul+xml", ".xul"},
  {"application/x-compress", ".z"}, {"application/x-zoo", ".zoo"}, {"application/x-zip-compressed", ".zip"},
  {"application/vnd.wap.wmlc", ".wmlc"}, {"application/vnd.wap.wmlscriptc", ".wmlsc"},
  {"vnd.apple.installer+xml", ".dist"}, {"server-parsed-html", ".shtml"},
};

// The hash behind MimeTypeToExt. Lookup goes from type to extension only: "audio/mpegurl" and
// "audio/x-mpegurl" both give ".m3u", so the way back would not be unique. Ignoring case also
// matters for the table's own keys, one of which is written with capitals.
const TStringStringHash& MimeExtTable()
{
  static TStringStringHash table(kcIgnoreCase);
  static std::once_flag once;
  // The language guards the construction of the static table, but filling it is a separate step.
  // Without call_once two threads could add entries at the same time, or one could search a
  // half-filled table; here a second caller waits until the filling is done.
  std::call_once(once, [] {
    for (const TMimeExt& entry : kMimeExts) table.Add(entry.ContentType, RawByteString(entry.Ext));
  });
  return table;
}

// Restores the stream's position when it goes out of scope.
class TKeepPosition {
public:
  // The position is taken at construction, so the guard has to be created before the first read or
  // seek.
  explicit TKeepPosition(TStream& stream) : FStream(stream), FPosition(stream.Position()) {}
  // Runs on early returns and on exceptions too. The guard holds a reference, so the stream must
  // outlive it.
  ~TKeepPosition() { FStream.SetPosition(FPosition); }
  TKeepPosition(const TKeepPosition&) = delete;
  TKeepPosition& operator=(const TKeepPosition&) = delete;
  // The remembered start, not where the stream stands now; the callers use it to rewind and to
  // turn an offset into an absolute position.
  std::int64_t Position() const { return FPosition; }

private:
  TStream& FStream;
  std::int64_t FPosition;
};

// The number of offsets tried, 0 to 149. A marker at the last one covers bytes 149, 150 and 151,
// which is why the buffer below holds two bytes more, 152 in all.
constexpr int kJpegSearchPositions = 150;

}  // namespace

String MimeTypeToExt(StringView ContentType)
{
  // The keys are 8-bit text, so the type is narrowed for the lookup and the extension found is
  // widened again. The whole string is the key; nothing is trimmed or split off first.
  return AnsiToString(MimeExtTable().Get(StringToAnsi(ContentType)));
}

// Reads one block and scans it in memory. With the stream at 100 and the marker seven bytes
// further on, p stops at 7 and the answer is 107, counted from the stream's beginning and not from
// the current position.
std::int64_t FindJpegStart(TStream& Stream)
{
  const TKeepPosition keep(Stream);
  std::array<unsigned char, kJpegSearchPositions + 2> head{};
  // Near the end of the stream fewer bytes arrive, and got, not the buffer's size, bounds the
  // scan.
  const std::size_t got = Stream.Read(head.data(), head.size());
  // Written as p + 2 < got because got is unsigned: got - 2 would wrap to a huge number for 0 or 1
  // bytes. With fewer than three bytes the loop does not run and the answer is -1.
  for (std::size_t p = 0; p + 2 < got && p < kJpegSearchPositions; ++p)
    if (head[p] == 0xFF && head[p + 1] == 0xD8 && head[p + 2] == 0xFF) return keep.Position() + std::int64_t(p);
  return -1;
}

// Tries the signatures at the start position one after another and takes the first that fits. The
// signatures differ in their first byte, so their order among themselves does not matter, but the
// search for a JPEG marker has to stay last.
TDetectedImageFormat DetectImageFormat(TStream& Stream)
{
  const TKeepPosition keep(Stream);
  // This is the size of the whole stream, not of what is left after the position. A 20-byte stream
  // standing at 15 passes the test for more than 12 bytes, but then delivers only 5 and fails in
  // read.
  const std::int64_t size = Stream.Size();
  // Sized for the largest count passed to read below, 14; a test that needs more bytes has to
  // enlarge it.
  std::array<unsigned char, 14> head{};
  // Each test reads its own count from the start position; a short read fails it.
  const auto read = [&](std::size_t count) {
    // The test before has moved the position, so each read goes back to the start first.
    Stream.SetPosition(keep.Position());
    // After a short read head may hold a mix of new and old bytes. The tests call starts only
    // behind a successful read, and that order in the conditions must be kept.
    return Stream.Read(head.data(), count) == count;
  };
  // Compares as many bytes as text has, so text must not be longer than the count just read.
  const auto starts = [&](std::string_view text) { return std::memcmp(head.data(), text.data(), text.size()) == 0; };
  // The length 5 is given because a view made from the bare literal would end before the zero byte
  // and leave it out of the comparison. This accepts data that opens with the JFIF identifier
  // itself; data that opens with FF D8 FF is left to the search at the end.
  if (size > 12 && read(12) && starts(std::string_view("JFIF\0", 5))) return difJPEG;
  // The version after the three letters is not looked at, so GIF87a and GIF89a both pass.
  if (size > 13 && read(13) && starts("GIF")) return difGIF;
  if (size > 14 && read(14) && starts("BM")) return difBMP;
  // One read serves both PNG and TIFF. The size limit is strict here as above: a stream of just
  // the eight signature bytes is not taken for a PNG.
  if (size > 8 && read(8)) {
    if (starts("\x89PNG\r\n\x1A\n")) return difPNG;
    const bool order = starts("MM") || starts("II");
    // The number 42 as two bytes, 00 2A or 2A 00. Either arrangement is accepted with either byte
    // order mark, so "II" 2A 00 and "MM" 00 2A pass, and so do the crossed pairs. BigTIFF, which
    // has 43 here, does not.
    const bool magic = (head[2] == 0x00 && head[3] == 0x2A) || (head[2] == 0x2A && head[3] == 0x00);
    if (order && magic) return difTIFF;
  }
  // FindJpegStart searches from the current position. After read(8) that would be eight bytes in,
  // and a marker at the very start would be missed.
  Stream.SetPosition(keep.Position());
  // Only found or not found counts here, not the place. Run earlier, this search could call a PNG
  // or TIFF a JPEG because of an FF D8 FF among its first 152 bytes.
  return FindJpegStart(Stream) >= 0 ? difJPEG : difNone;
}

}  // namespace qvx
