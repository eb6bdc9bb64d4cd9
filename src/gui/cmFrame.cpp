#include "gui/cmFrame.h"

#include "Converter/Core/dmProject.h"
#include "platform/ui/uiTranslateWidgets.h"

namespace qvx::gui {

namespace {

// A bus value as an integer: publishers pass the notification as int or as its enumeration.
int VariantToInt(const Variant& Data)
{
  if (const auto* i = std::any_cast<int>(&Data)) return *i;
  if (const auto* i = std::any_cast<std::int64_t>(&Data)) return static_cast<int>(*i);
  if (const auto* n = std::any_cast<TConverterNotify>(&Data)) return *n;
  return 0;
}

}  // namespace

TCommonFrame::TCommonFrame(QWidget* Parent) : QFrame(Parent)
{
  resize(ScaleByDPI(366), ScaleByDPI(293));
  if (GlobalBus) {
    GlobalBus->Subscribe(u"language.change", TMessageBusClientEvent(this, [this](IMessageBusEx&, const String&, const Variant&) {
                           TranslateComponent(*this);
                           Translate();
                         }));
    GlobalBus->Subscribe(u"frame.notify", TMessageBusClientEvent(this, &TCommonFrame::FrameNotify));
  }
  // Queued to the frame itself: dropped with the frame when it is destroyed first.
  QMetaObject::invokeMethod(this, [this] { TranslateComponent(*this); }, Qt::QueuedConnection);
}

TCommonFrame::~TCommonFrame()
{
  if (GlobalBus) GlobalBus->Unsubscribe(static_cast<const void*>(this));
  if (GlobalTimers) GlobalTimers->DelTimers(this);
}

void TCommonFrame::Notify(TConverterNotify) {}

void TCommonFrame::Translate() {}

void TCommonFrame::FrameNotify(IMessageBusEx&, const String&, const Variant& Data)
{
  Notify(static_cast<TConverterNotify>(VariantToInt(Data)));
}

}  // namespace qvx::gui
