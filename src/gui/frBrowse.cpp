#include "gui/frBrowse.h"

#include <QCoreApplication>
#include <QMenu>
#include <QPainter>
#include <QToolBar>
#include <algorithm>
#include <atomic>

#include "Common/xTextUtil.h"
#include "Common/xSysUtils.h"
#include "Common/xUnicode.h"
#include "Common/xXML.h"
#include "Converter/Core/dmProject.h"
#include "gui/InfiniteProgress.h"
#include "platform/ui/uiQtString.h"

namespace qvx::gui {

namespace {

constexpr int kFocusDelay = 500;
constexpr int kProcessDelay = 1000;
constexpr int kSpinnerSize = 128;
const String kBrowseProcess = u"BrowseProcess";

int NextFrameNumber()
{
  static std::atomic<int> number{0};
  return ++number;
}

}  // namespace

TBrowseFrame::TBrowseFrame(QWidget* Parent) : TCommonFrame(Parent), FNumber(NextFrameNumber())
{
  if (GlobalBus)
    GlobalBus->Subscribe(
        u"file.checked",
        TMessageBusClientDataEvent(this,
                                   [this](IMessageBusEx&, const String&, TBusData* Data) {
                                     const auto* check = dynamic_cast<const TCheckFileData*>(Data);
                                     if (!check || FIgnoreCheck || (check->FType != 1 && check->FType != 2)) return;
                                     FIgnoreCheck = true;
                                     try {
                                       CheckFile(check->FFileName, check->FChecked);
                                     } catch (...) {
                                       FIgnoreCheck = false;
                                       throw;
                                     }
                                     FIgnoreCheck = false;
                                   }),
        nullptr);
}

TBrowseFrame::~TBrowseFrame()
{
  if (GlobalTimers) {
    GlobalTimers->DelTimers(this);
    if (FProcessCounter > 0) GlobalTimers->DelTimer(kBrowseProcess);
  }
}

String TBrowseFrame::TimerName(const String& Prefix) const { return Prefix + IntToStr(FNumber); }

void TBrowseFrame::Init(TxmlNode* Node)
{
  if (!Node) return;
  Options = 0;
  const String options = Node->GetValues(u"options");
  for (std::size_t start = 0; start <= options.size();) {
    const std::size_t comma = std::min(options.find(u',', start), options.size());
    const StringView option = Trim(StringView(options).substr(start, comma - start));
    if (SameTextAscii(option, u"order")) Options |= boOrder;
    if (SameTextAscii(option, u"nocheck")) Options |= boNoCheck;
    start = comma + 1;
  }
}

void TBrowseFrame::SetFocusedFile(const String& FileName, bool Immediately)
{
  FFileName = FileName;
  const String timer = TimerName(u"BrowseFocus_");
  if (GlobalTimers) GlobalTimers->DelTimer(timer);
  if (Immediately || !GlobalTimers) {
    if (OnFileChange) OnFileChange(*this, FFileName);
    return;
  }
  GlobalTimers->AddTimer(kFocusDelay, TTimerEvent(this, &TBrowseFrame::FocusTimer), timer, toReset);
}

void TBrowseFrame::FocusTimer()
{
  if (OnFileChange) OnFileChange(*this, FFileName);
}

void TBrowseFrame::NotifyFolderChange(const String& Folder)
{
  if (!OnFolderChange) return;
  QMetaObject::invokeMethod(
      this,
      [this, Folder] {
        if (OnFolderChange) OnFolderChange(*this, Folder);
      },
      Qt::QueuedConnection);
}

void TBrowseFrame::BeginProcess()
{
  if (FProcessCounter++ > 0) return;
  FProcessTick = Clock();
  if (GlobalTimers) GlobalTimers->AddTimer(kProcessDelay, TTimerEvent(this, &TBrowseFrame::ShowProcess), kBrowseProcess, 0);
}

void TBrowseFrame::EndProcess()
{
  if (FProcessCounter == 0 || --FProcessCounter > 0) return;
  if (GlobalTimers) GlobalTimers->DelTimer(kBrowseProcess);
  delete FProcess;
  FProcess = nullptr;
}

void TBrowseFrame::ShowProcess()
{
  if (FProcess || !InProcess()) return;
  FProcess = new TxInfiniteProgress(this);
  FProcess->setGeometry((width() - kSpinnerSize) / 2, (height() - kSpinnerSize) / 2, kSpinnerSize, kSpinnerSize);
  FProcess->SetInterval(32);
  FProcess->Colors().SetByIndex(2, palette().color(QPalette::Window).rgb());
  FProcess->SetActive(true);
  FProcess->show();
  FProcess->raise();
}

void TBrowseFrame::ProcessMessagesIfDue(std::int64_t Interval)
{
  const std::int64_t now = Clock();
  if (now - FProcessTick <= Interval) return;
  FProcessTick = now;
  QCoreApplication::processEvents();
}

QMenu& TBrowseFrame::BuildEditItems(QToolBar& Toolbar)
{
  if (!FEditItems) {
    FEditItems = std::make_unique<QMenu>();
    FEditItems->addActions(Toolbar.actions());
  }
  return *FEditItems;
}

void TBrowseFrame::DrawEmptyListText(QPainter& Canvas, const QRect& Client, const String& Text, int TopOffset)
{
  Canvas.save();
  QFont font(QStringLiteral("Segoe UI"));
  font.setPointSize(12);
  Canvas.setFont(font);
  Canvas.setPen(QColor(0xA0, 0xA0, 0xA0));
  const QRect area(Client.left() + 10, Client.top(), Client.width() - 20, std::min(Client.height(), 180 - 2 * TopOffset));
  Canvas.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, ToQString(Text));
  Canvas.restore();
}

void TBrowseFrame::CheckStarting()
{
  if (GlobalBus) GlobalBus->Publish(u"file.check.start");
}

void TBrowseFrame::CheckFinished()
{
  if (GlobalBus) GlobalBus->Publish(u"file.check.finish");
}

void TBrowseFrame::FileCheckChanged(const String& FileName, const String& UID, bool Checked)
{
  if (FIgnoreCheck) return;
  if (OnFileCheckChanged) OnFileCheckChanged(*this, FileName, Checked);
  if (!GlobalBus) return;
  auto* data = new TCheckFileData;
  data->FType = FileName.ends_with(u'/') ? 2 : 1;
  data->FFileName = FileName;
  data->FChecked = Checked;
  data->FUID = UID;
  if (data->FType == 2 && FFilterProperties) {
    data->FData = std::make_shared<TFilterProperties>();
    data->FData->Assign(*FFilterProperties);
  }
  FIgnoreCheck = true;
  try {
    GlobalBus->Publish(u"file.checked", data, true);
  } catch (...) {
    FIgnoreCheck = false;
    throw;
  }
  FIgnoreCheck = false;
}

}  // namespace qvx::gui
