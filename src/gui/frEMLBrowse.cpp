/*
 * Builds a browse list of mail files on top of the general file list. The constructor hooks the
 * paper clip painter, the mail filter and the lazy body text into the view and store. Searching
 * has two routes: header columns come from the store's fields, while the body is read again from
 * the message file by a function handed to the worker.
 */
#include "gui/frEMLBrowse.h"

#include <QPainter>

#include "Common/xFileUtil.h"
#include "Common/xTextUtil.h"
#include "Common/xUnicode.h"
#include "Converter/Core/ClassMan.h"
#include "Converter/Mail/FileMailMsg.h"
#include "Converter/Mail/List/EMLFileStore.h"
#include "Converter/Mail/dmMail.h"

namespace qvx::gui {

bool OpensAsMail(const String& FileName)
{
  if (TMailProjectData::FileIsEmail(FileName)) return true;
  const String ext = GetFileExtLower(FileName);
  // The registry is keyed with the leading dot, so the extension "ics" is looked up as ".ics"; a
  // name without an extension is refused first.
  return !ext.empty() && (IsEmlExtension(ext) || TFileMailExt::Instance().Get(u"." + ext) != nullptr);
}

// FAttachImage is looked up in icEML, so icEML must stay declared before it in the class.
TEMLBrowseFrame::TEMLBrowseFrame(QWidget* Parent) : TListBrowseFrame(Parent), FAttachImage(icEML.ImageIndex(u"attach"))
{
  View().OnPaintBoolean = [this](QPainter& Canvas, const QRect& Rect, const TRowField&) {
    if (FAttachImage < 0) return;
    const QPixmap clip = icEML.Pixmap(FAttachImage);
    // The logical size keeps the clip centred on scaled screens: 32 pixels at ratio 2 count as 16,
    // giving an offset of 8.
    const QSize size = clip.deviceIndependentSize().toSize();
    Canvas.drawPixmap(Rect.center() - QPoint(size.width() / 2, size.height() / 2), clip);
  };
  // Every file the mail readers open is listed, whatever the extension filter names.
  FFilter.OnCustomFilter = [](const String& FileName, bool& Accept) { Accept = Accept || OpensAsMail(FileName); };
  // The body is read from the message file only when its text is asked for.
  if (auto* store = dynamic_cast<TEMLFileStore*>(&Store()))
    if (TRowField* body = store->Data().FindField(u"Body"))
      body->OnGetText = [store](const TRowField&) { return store->GetBodyText(); };
}

TSearchFields TEMLBrowseFrame::GetSearchFields() const
{
  TSearchFields fields = TListBrowseFrame::GetSearchFields();
  for (const char16_t* name : {u"Subject", u"Sender", u"RecipientTo", u"RecipientCC", u"RecipientBCC", u"Attachments"})
    if (Store().Data().FindField(name)) fields.push_back(name);
  return fields;
}

TListBrowseFrame::TWorkerText TEMLBrowseFrame::GetWorkerSearchText() const
{
  if (!Store().Data().FindField(u"Body")) return nullptr;
  // The function captures nothing and works from the row's ID alone, so it touches neither frame
  // nor store while on the worker; an ID that is not a string gives empty text.
  return [](const TFieldValue& ID) {
    const String* fileName = std::get_if<String>(&ID);
    return fileName ? TEMLFileStore::BodyText(*fileName) : String();
  };
}

void TEMLBrowseFrame::Locate(const String& FileName)
{
  TListBrowseFrame::Locate(FileName);
  // An index of 0 means the file is not among the rows.
  if (Store().Data().IndexOf(FileName) == 0 && FileExists(FileName)) SetFocusedFile(FileName, false);
}

void TEMLBrowseFrame::ColumnVisibilityChanged(int Column)
{
  const TRowField& field = *View().Model().ColumnField(Column);
  if (SameTextAscii(field.FieldName(), u"SenderIP") && field.Visible) ReloadStore(false);
}

void RegisterBrowseFrames()
{
  RegisterClassByName(u"ListBrowse", ClassReference<TListBrowseFrame, TBrowseFrame, QWidget*>(u"ListBrowse"));
  RegisterClassByName(u"EMLBrowse", ClassReference<TEMLBrowseFrame, TBrowseFrame, QWidget*>(u"EMLBrowse"));
}

}  // namespace qvx::gui
