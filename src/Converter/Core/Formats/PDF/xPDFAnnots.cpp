// Annotations of the selected page and files embedded into the selected
// document: reading and removing link annotations, and embedding files as
// file specifications shown by file-attachment annotations or listed among
// the document's attachments.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>

#include <qpdf/QPDFEFStreamObjectHelper.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFFileSpecObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include "Common/xFileUtil.h"
#include "Common/xStreams.h"
#include "Common/xUnicode.h"
#include "Converter/Core/Formats/PDF/PDFObjects.h"
#include "Converter/Core/Formats/PDF/xPDF.h"

namespace qvx {

namespace {

// Values of the tag argument of GetAnnotDblProperty; a tag outside these four reads as 0.
enum : int { annotLeft = 105, annotTop = 106, annotWidth = 107, annotHeight = 108 };

// Indexed by iconType, so the order is part of the interface: 0 gives /PushPin and 3 gives /Tag. A
// new icon belongs at the end, and the range check in PlaceFileAttachment follows the array size.
constexpr const char* kAttachmentIcons[] = {"/PushPin", "/Paperclip", "/Graph", "/Tag"};
// The side of the icon AddFileAttachment places at the top left of a page.
constexpr double kAttachmentIconSize = 20;

// Page numbers count from 1, so 0 and page count + 1 both give none.
std::optional<QPDFPageObjectHelper> PageOf(QPDF& pdf, int pageNumber)
{
  std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
  if (pageNumber < 1 || pageNumber > static_cast<int>(pages.size())) return std::nullopt;
  return pages[static_cast<std::size_t>(pageNumber - 1)];
}

// The entry of the page's annotation at index (from 1); none when there is
// no such annotation or it has no such entry.
QPDFObjectHandle AnnotationEntry(QPDFPageObjectHelper page, int index, const char* key)
{
  QPDFObjectHandle annots = page.getObjectHandle().getKey("/Annots");
  // A page without annotations has no /Annots; getKey then returns a null object, which fails the
  // array test.
  if (!annots.isArray() || index < 1 || index > annots.getArrayNItems()) return QPDFObjectHandle::newNull();
  QPDFObjectHandle annot = annots.getArrayItem(index - 1);
  return annot.isDictionary() ? annot.getKey(key) : QPDFObjectHandle::newNull();
}

// The name of a file specification: /UF, else /F, else the string itself.
String FileSpecName(QPDFObjectHandle spec)
{
  if (spec.isString()) return TextOfPdfString(spec);
  if (!spec.isDictionary()) return {};
  const String unicode = TextOfPdfString(spec.getKey("/UF"));
  // /F is read only when /UF yields no text.
  return unicode.empty() ? TextOfPdfString(spec.getKey("/F")) : unicode;
}

// The target of an action as text: the address of a /URI action, or the file name of a /GoToR or
// /Launch action. Other kinds, such as /GoTo, give an empty string.
String ActionURL(QPDFObjectHandle action)
{
  if (!action.isDictionary()) return {};
  QPDFObjectHandle type = action.getKey("/S");
  if (!type.isName()) return {};
  if (type.getName() == "/URI") return TextOfPdfString(action.getKey("/URI"));
  if (type.getName() == "/GoToR" || type.getName() == "/Launch") return FileSpecName(action.getKey("/F"));
  return {};
}

// The file's bytes, or none when it cannot be read or is too large.
std::optional<std::string> ReadEmbeddedFile(const String& fileName)
{
  // Both the file system queries and the stream can throw; callers see one result, none, for all
  // of these failures.
  try {
    const std::filesystem::path path(StringToUtf8(fileName));
    // The type is tested first because a folder has no meaningful file size, and the size before
    // reading so that an oversized file is never loaded. A file of exactly kMaxEmbeddedFileSize
    // bytes still passes.
    if (!std::filesystem::is_regular_file(path) ||
        std::filesystem::file_size(path) > static_cast<std::uintmax_t>(kMaxEmbeddedFileSize))
      return std::nullopt;
    TFileStream in(fileName, fmOpenRead);
    return in.ReadRest();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// A file specification (indirect) holding the file's bytes under its name
// without folder, the MIME type as the embedded stream's subtype.
QPDFFileSpecObjectHelper NewFileSpec(QPDF& pdf, const String& fileName, const std::string& data, const String& mimeType)
{
  QPDFEFStreamObjectHelper stream = QPDFEFStreamObjectHelper::createEFStream(pdf, data);
  if (!mimeType.empty()) stream.setSubtype(StringToUtf8(mimeType));
  return QPDFFileSpecObjectHelper::createFileSpec(pdf, StringToUtf8(ExtractFileNameAny(fileName)), stream);
}

// iconType must be a valid index of kAttachmentIcons and transparency must lie in 0 to 100;
// PlaceFileAttachment checks both before it calls this. The title is written even when empty, the
// contents only when there is some text.
QPDFObjectHandle FileAttachmentAnnotation(const QPDFObjectHandle::Rectangle& rect, QPDFObjectHandle spec,
                                          const String& title, const String& contents, int iconType, int transparency)
{
  QPDFObjectHandle annot = QPDFObjectHandle::newDictionary();
  annot.replaceKey("/Type", QPDFObjectHandle::newName("/Annot"));
  annot.replaceKey("/Subtype", QPDFObjectHandle::newName("/FileAttachment"));
  annot.replaceKey("/Rect", QPDFObjectHandle::newFromRectangle(rect));
  // The handle is that of an indirect object, so the annotation refers to the specification, and
  // several annotations can share one embedded file.
  annot.replaceKey("/FS", spec);
  annot.replaceKey("/T", PdfTextString(title));
  if (!contents.empty()) annot.replaceKey("/Contents", PdfTextString(contents));
  annot.replaceKey("/Name", QPDFObjectHandle::newName(kAttachmentIcons[iconType]));
  // /CA is opacity, the reverse of transparency: 25 becomes 0.75 and 100 becomes 0. Two decimals
  // hold each whole percentage exactly.
  annot.replaceKey("/CA", QPDFObjectHandle::newReal((100 - transparency) / 100.0, 2));
  return annot;
}

}  // namespace

template <class T, class F>
T TxPDF::OnSelectedPage(T failure, F&& body)
{
  const TDrawTarget target = DrawTarget();
  if (!target.Pdf) return failure;
  return Guarded(FLastError, failure, [&] {
    std::optional<QPDFPageObjectHelper> page = PageOf(*target.Pdf, target.Page);
    return page ? body(*target.Pdf, *page) : failure;
  });
}

int TxPDF::AnnotationCount()
{
  return OnSelectedPage(0, [&](QPDF&, QPDFPageObjectHelper& page) {
    QPDFObjectHandle annots = page.getObjectHandle().getKey("/Annots");
    return annots.isArray() ? annots.getArrayNItems() : 0;
  });
}

// Positions are relative to the box from MediaBoxOf, not to the PDF origin. With a box of 0 0 595
// 842 and a /Rect of 100 700 200 750, left is 100, width 100 and height 50; top is 842 - 750 = 92
// when FOrigin is 1 and 750 otherwise.
double TxPDF::GetAnnotDblProperty(int index, int tag)
{
  return OnSelectedPage(0.0, [&](QPDF&, QPDFPageObjectHelper& page) {
    QPDFObjectHandle rectObject = AnnotationEntry(page, index, "/Rect");
    if (!rectObject.isRectangle()) return 0.0;
    const QPDFObjectHandle::Rectangle box = MediaBoxOf(page);
    const QPDFObjectHandle::Rectangle r = rectObject.getArrayAsRectangle();
    // A PDF rectangle may name either pair of opposite corners, so the edges are sorted before
    // use.
    const double left = std::min(r.llx, r.urx), right = std::max(r.llx, r.urx);
    const double bottom = std::min(r.lly, r.ury), top = std::max(r.lly, r.ury);
    switch (tag) {
      case annotLeft:
        return left - box.llx;
      case annotTop:
        return FOrigin == 1 ? box.ury - top : top - box.lly;
      case annotWidth:
        return right - left;
      case annotHeight:
        return top - bottom;
      default:
        return 0.0;
    }
  });
}

// The identifier is the position in FActionURLs, counted from 1. Each successful call appends an
// entry, so asking twice for the same annotation gives two identifiers. The text is taken now, so
// deleting the annotation afterwards does not change it.
int TxPDF::GetAnnotActionID(int index)
{
  return OnSelectedPage(0, [&](QPDF&, QPDFPageObjectHelper& page) {
    QPDFObjectHandle action = AnnotationEntry(page, index, "/A");
    // Links that carry a /Dest instead of an action, such as those from AddLinkToPage, end here
    // with 0.
    if (!action.isDictionary()) return 0;
    // An action of another kind is stored too, with empty text, so a nonzero identifier does not
    // promise a URL.
    FActionURLs.push_back(ActionURL(action));
    return static_cast<int>(FActionURLs.size());
  });
}

String TxPDF::GetActionURL(int actionID)
{
  if (actionID < 1 || actionID > static_cast<int>(FActionURLs.size())) return {};
  return FActionURLs[static_cast<std::size_t>(actionID - 1)];
}

// Annotations after the removed one move down by one index, so a caller that deletes several
// should go from the last to the first.
int TxPDF::DeleteAnnotation(int index)
{
  return OnSelectedPage(0, [&](QPDF&, QPDFPageObjectHelper& page) {
    QPDFObjectHandle annots = page.getObjectHandle().getKey("/Annots");
    if (!annots.isArray() || index < 1 || index > annots.getArrayNItems()) return 0;
    // The handle shares the array with the document, so erasing here changes the page without
    // writing /Annots back.
    annots.eraseItem(index - 1);
    return 1;
  });
}

// Returns the object number of the new file specification, which PlaceFileAttachment later looks
// up. Nothing refers to the object yet: the file is shown only once an annotation is placed for
// it.
int TxPDF::AddEmbeddedFile(const String& fileName, const String& mimeType)
{
  const TDrawTarget target = DrawTarget();
  if (!target.Pdf) return 0;
  const std::optional<std::string> data = ReadEmbeddedFile(fileName);
  if (!data) return Fail(pdfErrOpenInput);
  return Guarded(FLastError, 0,
                 [&] { return NewFileSpec(*target.Pdf, fileName, *data, mimeType).getObjectHandle().getObjectID(); });
}

// Lists the file among the document's attachments with the title as its key, so a second file
// under the same title replaces the first. The result is 1, not an identifier usable for an
// annotation.
int TxPDF::EmbedFile(const String& title, const String& fileName, const String& mimeType)
{
  const TDrawTarget target = DrawTarget();
  if (!target.Pdf) return 0;
  const std::optional<std::string> data = ReadEmbeddedFile(fileName);
  if (!data) return Fail(pdfErrOpenInput);
  return Guarded(FLastError, 0, [&] {
    QPDFEmbeddedFileDocumentHelper(*target.Pdf)
        .replaceEmbeddedFile(StringToUtf8(title), NewFileSpec(*target.Pdf, fileName, *data, mimeType));
    return 1;
  });
}

int TxPDF::PlaceFileAttachment(int embeddedFileID, int origin, double left, double top, double width, double height,
                               const String& title, const String& contents, int iconType, int transparency)
{
  // Checked before anything else, since iconType indexes an array without a further check.
  if (iconType < 0 || iconType >= static_cast<int>(std::size(kAttachmentIcons)) || transparency < 0 ||
      transparency > 100)
    return 0;
  return OnSelectedPage(0, [&](QPDF& pdf, QPDFPageObjectHelper& page) {
    // The identifier is only an object number, so it may name some other object or none. The /Type
    // test accepts file specifications alone; objects created by qpdf have generation 0.
    QPDFObjectHandle spec = pdf.getObjectByID(embeddedFileID, 0);
    if (!spec.isDictionary() || !spec.getKey("/Type").isNameAndEquals("/Filespec")) return 0;
    const QPDFObjectHandle::Rectangle rect = ToolkitRect(MediaBoxOf(page), origin, left, top, width, height);
    AppendAnnotation(pdf, page, FileAttachmentAnnotation(rect, spec, title, contents, iconType, transparency));
    return 1;
  });
}

// Passes origin 1 instead of FOrigin, so the icon sits at the top left whatever origin the caller
// has set. It is an opaque /PushPin without contents.
int TxPDF::AddFileAttachment(const String& title, int embeddedFileID)
{
  return PlaceFileAttachment(embeddedFileID, 1, 0, 0, kAttachmentIconSize, kAttachmentIconSize, title, {}, 0, 0);
}

// Unlike AddFileAttachment, this one measures the rectangle from the origin in FOrigin.
int TxPDF::AddLinkToEmbeddedFile(double left, double top, double width, double height, int embeddedFileID,
                                 const String& title, const String& contents, int iconType, int transparency)
{
  return PlaceFileAttachment(embeddedFileID, FOrigin, left, top, width, height, title, contents, iconType,
                             transparency);
}

}  // namespace qvx
