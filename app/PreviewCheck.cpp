/*
 * Runs the message view through a list of expectations and turns the outcome into the program's
 * exit code. A timer drives a small state machine: select the message, wait until the view shows
 * it, click the attachment, wait for its pane. While waiting, a poll gathers the facts of the pane
 * afresh and compares them with the current line, so a pane that is still loading simply does not
 * match yet. Failures are collected as text and printed at the end, so a failed line does not keep
 * the later ones from running. Lines are taken in file order, and neighbouring lines of one
 * message share its selection.
 */
#include "PreviewCheck.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <vector>

#include "AttachmentClick.h"
#include "Common/xUnicode.h"
#include "Converter/Mail/MailMsgIntf.h"
#include "gui/Main.h"
#include "gui/frCSVInfo.h"
#include "gui/frFileBrowse.h"
#include "gui/frImageInfo.h"
#include "gui/frMailAttachment.h"
#include "gui/frMailAttachmentHCL.h"
#include "gui/frMailInfo.h"
#include "gui/frPDFView.h"
#include "html/layout/htDocument.h"
#include "platform/ui/uiHtPanel.h"
#include "platform/ui/uiNicePreview.h"
#include "platform/ui/uiQtString.h"

namespace qvx {

namespace {

// A poll carries out one step, so the first line of a message takes at least four polls (select,
// wait, click, wait), about 400 ms, and a further attachment line of it at least two.
constexpr int kPollMs = 100;
// A step waits this long for its message or pane; a large attachment under
// the sanitizers takes a few seconds.
constexpr int kStepTimeoutMs = 30000;

// One line of the expectations file.
struct TExpectation {
  QString Message;
  QString Attachment;  // "body" for the message's HTML pane
  QString What;
  QString Value;

  bool IsBody() const { return Attachment == "body"; }
  QString Label() const { return Message + " " + Attachment + ": " + What + " " + Value; }
};

// The lines of the file; a line of fewer than three fields is an error.
bool ReadExpectations(const QString& FileName, std::vector<TExpectation>& Lines)
{
  QFile file(FileName);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    qWarning("preview check: cannot read %s", qUtf8Printable(FileName));
    return false;
  }
  while (!file.atEnd()) {
    // Trimming removes the line end that readLine keeps, and also leading blanks, so an indented
    // "#" still starts a comment.
    const QString line = QString::fromUtf8(file.readLine()).trimmed();
    if (line.isEmpty() || line.startsWith('#')) continue;
    // Tabs in a row count as one separator, so the columns of the file may be aligned with several
    // tabs.
    const QStringList fields = line.split('\t', Qt::SkipEmptyParts);
    if (fields.size() < 3) {
      qWarning("preview check: a line of fewer than three fields: %s", qUtf8Printable(line));
      return false;
    }
    // The fields from the fourth on are joined again with a tab, so a value may span neighbouring
    // grid cells: "a", "b" becomes "a<tab>b", the form AddGridFacts writes. With three fields the
    // value is empty.
    Lines.push_back({fields[0], fields[1], fields[2], fields.mid(3).join('\t')});
  }
  return true;
}

// What a pane shows, as far as the expectations ask; a fact the pane cannot
// show stays at its "none" value.
struct TShownFacts {
  bool NoPreview = false;
  QString Text;
  // -1 means not counted, while 0 means counted and none found; Mismatch words the two
  // differently.
  int Cells = -1;
  int Slides = -1;
  int Pictures = -1;
  int Pages = -1;
  QString Picture;
  // The background colours of the table cells, "#rrggbb".
  QStringList CellColors;
};

void AddDocumentFacts(html::THtDocument& Doc, TShownFacts& Facts)
{
  Facts.Text += ToQString(Doc.GetInnerText());
  // The counts start again for each document, while Text, CellColors and Pages add up. For a
  // nested message, whose header is read before its body, the three counts are therefore the
  // body's.
  Facts.Cells = Facts.Slides = Facts.Pictures = 0;
  for (html::THtNode* node = &Doc; node; node = node->NextNode()) {
    auto* element = dynamic_cast<html::TElement*>(node);
    if (!element) continue;
    const String& tag = node->Tag();
    if (tag == u"td" || tag == u"th") {
      ++Facts.Cells;
      // The top byte is the alpha: 0xFF4472C4 is listed as "#4472c4", while a colour with alpha 0
      // is transparent and left out.
      if (const std::uint32_t argb = element->BackgroundColor(); argb >> 24 != 0)
        Facts.CellColors.push_back(QColor::fromRgb(argb & 0xFFFFFF).name());
    }
    // The presentation importers mark each slide's block, the PDF importer
    // each page's.
    if (tag == u"div") {
      const String id = element->GetAttribute(u"id");
      if (id.starts_with(u"slide") || !element->GetAttribute(u"slide-id").empty()) ++Facts.Slides;
      // The maximum lifts the initial -1 to 0, so the first page counts as 1. A document without
      // page blocks keeps -1.
      if (id.starts_with(u"pdfpage")) Facts.Pages = std::max(Facts.Pages, 0) + 1;
    }
    if (tag == u"img" || tag == u"svg") {
      const html::TRectF box = element->BorderRect();
      // A picture laid out at less than one pixel either way does not count, so the line goes on
      // waiting for it.
      if (box.Right - box.Left >= 1 && box.Bottom - box.Top >= 1) ++Facts.Pictures;
    }
  }
}

void AddGridFacts(gui::TCSVInfoFrame& Pane, TShownFacts& Facts)
{
  const gui::TCSVGridModel& grid = Pane.GridModel();
  // The titles are not part of the cell count, though they go into the text ahead of the rows.
  Facts.Cells = grid.rowCount() * grid.columnCount();
  for (int column = 0; column < grid.columnCount(); ++column)
    Facts.Text += grid.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString() + '\t';
  for (int row = 0; row < grid.rowCount(); ++row)
    for (int column = 0; column < grid.columnCount(); ++column)
      Facts.Text += grid.data(grid.index(row, column), Qt::DisplayRole).toString() + '\t';
}

void AddImageFacts(gui::TImageInfoFrame& Pane, TShownFacts& Facts)
{
  // The size counts once the picture is drawn, not while it loads.
  auto* detail = dynamic_cast<gui::TImageDetailMainFrame*>(Pane.DetailFrame());
  const QImage* shown = detail ? &detail->Image->Picture() : nullptr;
  // Copies of a QImage share their cache key, so equal keys mean the placeholder is still up,
  // without comparing pixels. Picture stays empty until then and the line keeps waiting.
  if (shown && !shown->isNull() && shown->cacheKey() != detail->Placeholder().cacheKey())
    Facts.Picture = Pane.lbImageSize->text();
  bool counted = false;
  const int pages = Pane.lbPages->text().toInt(&counted);
  // A label that holds no number leaves Pages at -1.
  if (counted) Facts.Pages = pages;
}

TShownFacts PageFacts(gui::TMailAttachmentFrame& Page)
{
  TShownFacts facts;
  facts.NoPreview = Page.lbError->isVisible();
  gui::TInfoFrame* pane = Page.InfoFrame();
  if (auto* document = dynamic_cast<gui::TMailAttachmentHCLFrame*>(pane)) {
    // Either label is enough: the page's own or the one inside the document pane. isVisible() also
    // needs the parents to be shown.
    facts.NoPreview = facts.NoPreview || document->lbError->isVisible();
    if (document->FView->isVisible()) AddDocumentFacts(document->FView->Doc(), facts);
  } else if (auto* grid = dynamic_cast<gui::TCSVInfoFrame*>(pane)) {
    AddGridFacts(*grid, facts);
  } else if (auto* image = dynamic_cast<gui::TImageInfoFrame*>(pane)) {
    AddImageFacts(*image, facts);
  } else if (auto* pdf = dynamic_cast<gui::TPDFViewFrame*>(pane)) {
    facts.Pages = pdf->View->PageCount();
  } else if (auto* nested = dynamic_cast<gui::TMailInfoFrame*>(pane)) {
    AddDocumentFacts(nested->HeaderHTML->Doc(), facts);
    AddDocumentFacts(nested->BodyHTML->Doc(), facts);
  }
  return facts;
}

// Empty when the facts show what the line expects, else what they show.
QString Mismatch(const TExpectation& Line, const TShownFacts& Facts)
{
  const auto count = [&Line](int Shown) -> QString {
    if (Shown == Line.Value.toInt()) return {};
    return Shown < 0 ? QString("the pane counts no %1").arg(Line.What) : QString("the pane shows %1").arg(Shown);
  };
  // Tested ahead of the general refusal below, since here the missing preview is the expected
  // result.
  if (Line.What == "none") return Facts.NoPreview ? QString() : "the attachment is previewed";
  // Without this, "notext" would hold on a page that previews nothing, because its text is empty.
  if (Facts.NoPreview) return "the page says \"Can not preview attachment\"";
  if (Line.What == "text")
    return Facts.Text.contains(Line.Value) ? QString() : "the pane shows \"" + Facts.Text.left(200) + "\"";
  if (Line.What == "notext")
    return Facts.Text.contains(Line.Value) ? "the pane shows \"" + Line.Value + "\"" : QString();
  // QColor::name() writes lower-case digits, so the comparison ignores case to accept "#4472C4" as
  // well.
  if (Line.What == "cellcolor")
    return Facts.CellColors.contains(Line.Value, Qt::CaseInsensitive)
               ? QString()
               : "the cells are coloured " + Facts.CellColors.mid(0, 8).join(' ');
  if (Line.What == "cells") return count(Facts.Cells);
  if (Line.What == "slides") return count(Facts.Slides);
  if (Line.What == "pictures") return count(Facts.Pictures);
  if (Line.What == "pages") return count(Facts.Pages);
  if (Line.What == "picture")
    return Facts.Picture == Line.Value ? QString() : "the pane shows a picture of \"" + Facts.Picture + "\"";
  // An unknown word matches on no poll, so its line waits out the step's time and then fails.
  return "no such check";
}

// The attachment of that name; -1 when the message has none.
int AttachmentIndex(const IMailMessagePtr& Msg, const QString& Name)
{
  const IMailAttachListPtr list = Msg ? Msg->Attaches() : nullptr;
  // Of several attachments with the same name the first is taken.
  for (int i = 0; list && i < list->Count(); ++i)
    if (const IMailAttachPtr attach = list->GetAttach(i); attach && ToQString(attach->FileName()) == Name) return i;
  return -1;
}

// True when the view shows the message of that file.
bool ShowsFile(gui::TMailInfoFrame& View, const String& File)
{
  const std::shared_ptr<IMailMessageFile> file = View.Msg() ? Supports<IMailMessageFile>(View.Msg()) : nullptr;
  return !View.NoMail() && file && file->FileName() == File;
}

// Walks the lines one step a poll: select the line's message, click its
// attachment, wait for the pane to show what the line asks (or the step's
// time to run out), save the view's picture, go on.
class TPreviewCheck : public QObject {
public:
  TPreviewCheck(gui::TMainForm& Form, String Folder, std::vector<TExpectation> Lines, QString Pictures)
      : QObject(&Form), FForm(Form), FFolder(std::move(Folder)), FLines(std::move(Lines)), FPictures(std::move(Pictures))
  {
    if (!FPictures.isEmpty()) QDir().mkpath(FPictures);
    // The panes get the room a user gives them, as a window manager
    // maximises the window.
    Form.setGeometry(Form.screen()->availableGeometry());
    connect(&FTimer, &QTimer::timeout, this, [this] { Poll(); });
    // Starts the first step's clock before the timer runs; the first poll comes from the event
    // loop, after the constructor.
    Next(TStep::SelectMessage);
    FTimer.start(kPollMs);
  }

private:
  enum class TStep { SelectMessage, WaitMessage, Click, WaitPane };

  // Looked up anew on each poll instead of being kept; null when the window shows another kind of
  // frame.
  gui::TMailInfoFrame* View() const { return dynamic_cast<gui::TMailInfoFrame*>(FForm.InfoFrame()); }
  // Needs FLine below the number of lines, so Done and FailMessage test for the end before they
  // call it.
  const TExpectation& Line() const { return FLines[FLine]; }
  // The name is appended as it is, so the folder must end with a path delimiter; the start-up
  // check adds it.
  String MessageFile() const { return FFolder + FromQString(Line().Message); }

  void Poll()
  {
    gui::TMailInfoFrame* view = View();
    if (!view) return Finish("the window has no message view");
    switch (FStep) {
      case TStep::SelectMessage:
        // Without a file list nothing is selected, and the next step runs into its time limit
        // unless the message is already shown.
        if (gui::TFileBrowseFrame* list = FForm.FileBrowseFrame()) list->Locate(MessageFile());
        return Next(TStep::WaitMessage);
      case TStep::WaitMessage:
        if (ShowsFile(*view, MessageFile())) {
          // Called once ShowsFile holds, because FailUnlisted uses the view's message without a
          // null test.
          FailUnlisted(*view);
          return Next(Line().IsBody() ? TStep::WaitPane : TStep::Click);
        }
        if (TimedOut()) FailMessage("the view does not show the message");
        return;
      case TStep::Click: {
        FIndex = AttachmentIndex(view->Msg(), Line().Attachment);
        const QString failed = FIndex < 0 ? "the message has no such attachment"
                                          : ClickAttachment(*view, FIndex, Qt::LeftButton);
        // A missing attachment or a click that could not be sent fails the line at once, without
        // waiting.
        if (!failed.isEmpty()) return Done(*view, failed);
        return Next(TStep::WaitPane);
      }
      case TStep::WaitPane: {
        const QString failed = PaneMismatch(*view);
        // The first poll that matches ends the line; otherwise the last mismatch is reported once
        // the time is up.
        if (failed.isEmpty() || TimedOut()) return Done(*view, failed);
        return;
      }
    }
  }

  QString PaneMismatch(gui::TMailInfoFrame& View) const
  {
    if (Line().IsBody()) {
      TShownFacts facts;
      AddDocumentFacts(View.BodyHTML->Doc(), facts);
      return Mismatch(Line(), facts);
    }
    gui::TAttachTab* tab = View.AttachTab(FIndex);
    // A tab that is missing or still loading gives a reason like a wrong value does, so the
    // polling goes on.
    if (!tab || !tab->Frame->IsLoaded()) return "no page opened";
    return Mismatch(Line(), PageFacts(*tab->Frame));
  }

  // Every attachment of a checked message has a line: a new sample
  // attachment is not left unchecked.
  void FailUnlisted(gui::TMailInfoFrame& View)
  {
    // A message may come up again further down the file; its unlisted attachments are reported
    // once.
    if (FChecked.contains(Line().Message)) return;
    FChecked << Line().Message;
    const IMailAttachListPtr list = View.Msg()->Attaches();
    for (int i = 0; list && i < list->Count(); ++i) {
      const QString name = ToQString(list->GetAttach(i)->FileName());
      // The parameter hides the method of the same name, hence this->Line() for the current line.
      const bool listed = std::any_of(FLines.begin(), FLines.end(), [&](const TExpectation& Line) {
        return Line.Message == this->Line().Message && Line.Attachment == name;
      });
      if (!listed) FFailed << Line().Message + " " + name + ": no line checks this attachment";
    }
  }

  void Done(gui::TMailInfoFrame& View, const QString& Failed)
  {
    if (!FPictures.isEmpty()) {
      // Saved before FLine moves on, so number and name belong to the line just checked: index 2
      // with "a b.pdf" gives "03-a_b.pdf.png".
      const QString picture = QDir(FPictures).filePath(
          QString("%1-%2.png").arg(FLine + 1, 2, 10, QChar('0')).arg(SafeName(Line().Attachment)));
      if (!View.grab().save(picture)) FFailed << "cannot save " + picture;
    }
    if (!Failed.isEmpty()) FFailed << Line().Label() + ": " + Failed;
    ++FLine;
    if (FLine == FLines.size()) return Finish({});
    const bool sameMessage = FLines[FLine].Message == FLines[FLine - 1].Message;
    // A further line of the same message skips the selection, and a body line skips the click too.
    Next(sameMessage ? (Line().IsBody() ? TStep::WaitPane : TStep::Click) : TStep::SelectMessage);
  }

  // The message cannot be shown: its lines fail and the check goes on with
  // the next message.
  void FailMessage(const QString& Failed)
  {
    // A copy, as Line() changes while the loop advances. The loop ends at the next message, so
    // later lines of this one get a new try.
    const QString message = Line().Message;
    for (; FLine < FLines.size() && Line().Message == message; ++FLine) FFailed << Line().Label() + ": " + Failed;
    if (FLine == FLines.size()) return Finish({});
    Next(TStep::SelectMessage);
  }

  void Finish(const QString& Failed)
  {
    // exit() only asks the event loop to end; a poll still coming in could read past the last
    // line.
    FTimer.stop();
    if (!Failed.isEmpty()) FFailed << Failed;
    for (const QString& point : FFailed) qWarning("preview check: %s", qUtf8Printable(point));
    QCoreApplication::exit(FFailed.isEmpty() ? 0 : 1);
  }

  void Next(TStep Step)
  {
    FStep = Step;
    // Restarted with each step, so the time limit holds for a step and not for the whole run.
    FClock.start();
  }
  bool TimedOut() const { return FClock.elapsed() > kStepTimeoutMs; }

  // An attachment name as a file name: letters, digits, dots and dashes.
  static QString SafeName(QString Name)
  {
    for (QChar& c : Name)
      if (!c.isLetterOrNumber() && c != '.' && c != '-') c = '_';
    return Name;
  }

  gui::TMainForm& FForm;
  const String FFolder;
  const std::vector<TExpectation> FLines;
  const QString FPictures;
  QTimer FTimer;
  QElapsedTimer FClock;
  TStep FStep = TStep::SelectMessage;
  std::size_t FLine = 0;
  // Set by the click step and read while waiting for the pane; a body line does not use it.
  int FIndex = -1;
  QStringList FChecked;
  QStringList FFailed;
};

}  // namespace

bool StartPreviewCheckIfAsked(gui::TMainForm& Form, const String& Folder)
{
  const QString expectations = qEnvironmentVariable("NESTWICK_PREVIEW_CHECK");
  if (expectations.isEmpty()) return false;
  std::vector<TExpectation> lines;
  // An empty list is refused here because TPreviewCheck reads the first line without a test.
  // Returning true keeps the caller from exiting with its own code.
  if (!ReadExpectations(expectations, lines) || lines.empty()) {
    QCoreApplication::exit(1);
    return true;
  }
  // The form is the parent object and deletes the check, so no pointer is kept.
  new TPreviewCheck(Form, Folder, std::move(lines), qEnvironmentVariable("NESTWICK_PREVIEW_CHECK_PICTURES"));
  return true;
}

}  // namespace qvx
