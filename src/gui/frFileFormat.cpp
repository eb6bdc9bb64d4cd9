/*
 * Edits the options of an output format in a small frame placed inside a host panel.
 * RegisterFormatFrames must run first, since SetFrame finds the frame class by the job's convert
 * command. It then opens the frame on the matching options and shifts the controls below the panel
 * to fit. Each frame copies its options into its controls in Load and back in Save. The PDF size
 * box also rewrites its text as focus comes and goes, so display and saving share the same
 * parsing.
 */
#include "gui/frFileFormat.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <climits>

#include "Common/xHash.h"
#include "Common/xSysUtils.h"
#include "Common/xTextUtil.h"
#include "Common/xUnicode.h"
#include "Converter/Core/Formats/cmImageProp.h"
#include "Converter/Core/Formats/cmPDFProp.h"
#include "Converter/Core/cmProp.h"
#include "gui/UIHelpers.h"
#include "platform/ui/uiQtString.h"
#include "platform/ui/uiTranslate.h"

namespace qvx::gui {

namespace {

THash<String, const TFileFormatFrameClass*>& Formats()
{
  // Created on the first call, so registration does not depend on the order in which static
  // objects are built.
  static THash<String, const TFileFormatFrameClass*> formats;
  return formats;
}

template <class T>
void RegisterFormatFrame(const String& Format)
{
  TFileFormatFrameManager::RegisterFrame(Format, ClassReference<T, TCommonFileFormatFrame>(u"T" + Format));
}

// The options a frame was opened with, as the class its format keeps them in.
template <class T>
T& OptionsOf(TCustomFormatProperties* Properties)
{
  auto* options = dynamic_cast<T*>(Properties);
  // Null options fail the cast as well and end here, so callers get a valid reference or an
  // exception.
  if (!options) throw EAssertionFailed(u"The format frame holds no options of its format");
  return *options;
}

bool IsBareNumber(const String& Text)
{
  // Empty text also passes, because all_of is true for an empty range; a minus sign or a unit
  // letter does not.
  return std::all_of(Text.begin(), Text.end(),
                     [](char16_t c) { return (c >= u'0' && c <= u'9') || c == u' ' || c == u',' || c == u'.'; });
}

void SetTextColour(QLineEdit& Edit, const QColor& Colour)
{
  QPalette palette = Edit.palette();
  palette.setColor(QPalette::Text, Colour);
  Edit.setPalette(palette);
}

}  // namespace

void MoveControlsBelow(QWidget& Control, int Delta)
{
  QWidget* parent = Control.parentWidget();
  if (!parent || Delta == 0) return;
  const int bottom = Control.y() + Control.height();
  // Only direct siblings that start at or below the control's bottom edge move. With y 10 and
  // height 30 the edge is 40: a sibling at 40 moves, one at 39 stays. A negative Delta moves them
  // up.
  for (QWidget* sibling : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (sibling != &Control && sibling->y() >= bottom) sibling->move(sibling->x(), sibling->y() + Delta);
}

TCommonFileFormatFrame::TCommonFileFormatFrame(QWidget* Parent) : QFrame(Parent) {}

void TFileFormatFrameManager::RegisterFrame(const String& Format, const TFileFormatFrameClass& Frame)
{
  // Only the address is kept, so the class reference must live as long as the table.
  Formats().Put(Format, &Frame);
}

const TFileFormatFrameClass* TFileFormatFrameManager::Get(const String& Format)
{
  const TFileFormatFrameClass* frame = nullptr;
  Formats().Get(Format, frame);
  return frame;
}

TCommonFileFormatFrame* TFileFormatFrameManager::SetFrame(TCustomProperties& Properties, QWidget& Parent)
{
  const String name = Properties.GetConvertTypeCmd();
  const TFileFormatFrameClass* frameClass = Get(name);
  // A job without options of that name has nothing for the frame to edit.
  auto* options = frameClass ? dynamic_cast<TCustomFormatProperties*>(Properties.FindProperty(name)) : nullptr;
  if (!options) {
    // The siblings move up by the panel's full height to close the gap that hiding it leaves.
    MoveControlsBelow(Parent, -Parent.height());
    Parent.hide();
    return nullptr;
  }
  // The smart pointer gives up the frame because the next line hands ownership to the Qt parent,
  // which deletes it.
  TCommonFileFormatFrame* frame = frameClass->Create().release();
  frame->setParent(&Parent);
  frame->Open(options);
  // This must come before the resize, because the bottom edge is taken from the panel's present
  // height. A panel of 100 with a frame of 35 moves the controls below it by -65.
  MoveControlsBelow(Parent, frame->height() - Parent.height());
  Parent.resize(Parent.width(), frame->height());
  frame->setGeometry(0, 0, Parent.width(), frame->height());
  // Changing a widget's parent hides it, so the frame needs an explicit show.
  frame->show();
  Parent.show();
  return frame;
}

// ---------------------------------------------------------------- PDF

TFileFormatPDFFrame::TFileFormatPDFFrame(QWidget* Parent) : TCommonFileFormatFrame(Parent)
{
  resize(460, 35);
  bv1 = new QFrame(this);
  bv1->setGeometry(0, 0, 460, 1);
  bv1->setAutoFillBackground(true);
  bv1->setPalette(QPalette(ToQColor(GetSkinPanelColor())));
  lblFileSize = new QLabel(ToQString(TranslateText(u"Limit file size to:")), this);
  lblFileSize->setGeometry(0, 10, 140, 21);
  edFileSize = new QLineEdit(this);
  edFileSize->setGeometry(144, 8, 100, 23);
  edFileSize->setAlignment(Qt::AlignRight);
  edFileSize->installEventFilter(this);
  lbKb = new QLabel(ToQString(TranslateText(u"Kb")), this);
  lbKb->setGeometry(250, 10, 40, 21);
}

String TFileFormatPDFFrame::SizeText(std::int64_t Size)
{
  // Whole kilobytes show bare (the box's unit); any other size shows its bytes,
  // so that reading the text back gives the same size.
  if (Size % 1024 == 0) return IntToStr(Size / 1024);
  // 2048 gives "2", while 1536 leaves a remainder of 512 and gives "1536 B".
  return IntToStr(Size) + u" B";
}

std::int32_t TFileFormatPDFFrame::ReadSize(const String& Text)
{
  // The "<" marks the "<no limit>" text, which stands for 0; a translation of that text has to
  // keep the character.
  if (Text.find(u'<') != String::npos) return 0;
  // A bare number counts kilobytes, fractions included ("1.5" is 1,536 bytes).
  const std::int64_t size = ParseFileSizeText(IsBareNumber(Text) ? Text + u" K" : Text);
  // SplitSize takes a 32-bit value, so a larger entry is held at 2,147,483,647 bytes and a
  // negative one becomes 0.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(size, 0, INT32_MAX));
}

void TFileFormatPDFFrame::Load()
{
  edFileSize->setText(ToQString(SizeText(OptionsOf<TPDFFileProperties>(FProperties).SplitSize)));
  // Running the exit step turns a stored 0 into the "<no limit>" text and sets the matching
  // colour.
  edFileSizeExit();
}

void TFileFormatPDFFrame::Save()
{
  OptionsOf<TPDFFileProperties>(FProperties).SplitSize = ReadSize(FromQString(edFileSize->text()));
}

bool TFileFormatPDFFrame::eventFilter(QObject* Watched, QEvent* Event)
{
  if (Watched == edFileSize && Event->type() == QEvent::FocusIn) edFileSizeEnter();
  if (Watched == edFileSize && Event->type() == QEvent::FocusOut) edFileSizeExit();
  // Returning false lets the edit box handle the focus event itself too; without that it would
  // lose its normal focus behaviour.
  return false;
}

void TFileFormatPDFFrame::edFileSizeEnter()
{
  // Only the placeholder is cleared on entry; a real size stays in the box to be edited.
  if (!edFileSize->text().contains(u'<')) return;
  edFileSize->clear();
  SetTextColour(*edFileSize, Qt::black);
}

void TFileFormatPDFFrame::edFileSizeExit()
{
  // The box keeps the value as Save reads it, so a typed bare number stays kilobytes.
  const std::int32_t size = ReadSize(FromQString(edFileSize->text()));
  if (size == 0) {
    edFileSize->setText(ToQString(TranslateText(u"<no limit>")));
    SetTextColour(*edFileSize, palette().color(QPalette::Disabled, QPalette::Text));
    return;
  }
  edFileSize->setText(ToQString(SizeText(size)));
  SetTextColour(*edFileSize, Qt::black);
}

// ---------------------------------------------------------------- TIFF

TFileFormatTIFFFrame::TFileFormatTIFFFrame(QWidget* Parent) : TCommonFileFormatFrame(Parent)
{
  resize(460, 32);
  cbTiffSeparatePages = new QCheckBox(ToQString(TranslateText(u"Separate TIFF pages")), this);
  cbTiffSeparatePages->setGeometry(0, 6, 300, 21);
}

void TFileFormatTIFFFrame::Load()
{
  // The box asks for separate pages, the option stores multipage, so the value is inverted here
  // and again in Save.
  cbTiffSeparatePages->setChecked(!OptionsOf<TTIFFileProperties>(FProperties).Multipage());
}

void TFileFormatTIFFFrame::Save()
{
  OptionsOf<TTIFFileProperties>(FProperties).SetMultipage(!cbTiffSeparatePages->isChecked());
}

void RegisterFormatFrames()
{
  RegisterFormatFrame<TFileFormatPDFFrame>(u"PDF");
  RegisterFormatFrame<TFileFormatTIFFFrame>(u"TIFF");
  // TIFF jobs can carry either command name, and the lookup is by exact name, so the same frame is
  // registered under both.
  RegisterFormatFrame<TFileFormatTIFFFrame>(u"TIF");
}

}  // namespace qvx::gui
