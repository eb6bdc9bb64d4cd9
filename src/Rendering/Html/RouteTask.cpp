/*
 * Looks up the class for a source, then finds or builds the one child kept for that class and lets
 * it convert. The mail route picks by convert type alone, so its callback setters reach the same
 * child that a later Convert uses while that type stays the same. Setting a callback can therefore
 * already create the child.
 */
#include "Rendering/Html/RouteTask.h"

#include "Rendering/Html/HTMImageTask.h"
#include "Rendering/Html/HTMPDFTask.h"

namespace qvx {

namespace {

const TTaskClass& MailPDFTaskClass()
{
  // The cast is unchecked, so only HTML convert properties may be passed in; TMailHCLTask's
  // constructor sees to that.
  static const TTaskClass cls(u"ThclMailPDFTask", [](TCustomProperties& Properties) -> std::unique_ptr<TCustomTask> {
    return std::make_unique<ThclMailPDFTask>(static_cast<THTMLConvertProperties&>(Properties));
  });
  return cls;
}

}  // namespace

TRouteTask::TRouteTask(TCustomProperties& Properties) : TCustomTask(Properties) {}

TRouteTask::~TRouteTask() = default;

TConvertResult TRouteTask::Convert(const String& Source, const String& Dest, const TCustomInfoRef& CustomInfo)
{
  return GetRouteChildTask(Source).Convert(Source, Dest, CustomInfo);
}

TCustomTask& TRouteTask::GetRouteChildTask(const String& Source)
{
  const TTaskClass* cls = GetTaskClass(Source);
  if (!cls) throw TRouteTaskException(u"TRouteTask: can not find task for " + Source);
  // Children are keyed by the address of the class object, so GetTaskClass has to return the same
  // object for a class each time, as the static in MailPDFTaskClass does.
  if (const auto found = FTasks.find(cls); found != FTasks.end()) return *found->second;
  std::unique_ptr<TCustomTask> task = cls->Create(FProperties);
  task->SetController(FController);
  task->OnProgress = OnProgress;
  task->FDestination = FDestination;
  task->SetFileIndex(FFileIndex);
  TCustomTask& child = *FTasks.emplace(cls, std::move(task)).first->second;
  TaskCreated(child);
  return child;
}

TMailHCLTask::TMailHCLTask(THTMLConvertProperties& Properties) : TRouteTask(Properties) {}

const TTaskClass* TMailHCLTask::GetTaskClass(const String&)
{
  switch (Properties().ConvertType()) {
    case htPDF: return &MailPDFTaskClass();
    case htTIFF: return &HTMTIFFTaskClass();
    case htEMF: return &MailEMFTaskClass();
    default: throw Exception(u"Not implemented");
  }
}

ThclHTMTask* TMailHCLTask::CurrentHTMTask()
{
  // The empty source is enough because this route's GetTaskClass ignores it.
  return dynamic_cast<ThclHTMTask*>(&GetRouteChildTask(String()));
}

void TMailHCLTask::SetOnGetStream(TGetStreamEvent Value)
{
  FOnGetStream = std::move(Value);
  if (ThclHTMTask* task = CurrentHTMTask()) task->OnGetStream = FOnGetStream;
}

TGetStringsEvent TMailHCLTask::OnGetStrings()
{
  ThclHTMTask* task = CurrentHTMTask();
  return task ? task->OnGetStrings : TGetStringsEvent();
}

void TMailHCLTask::SetOnGetStrings(TGetStringsEvent Value)
{
  // Held by the child alone; the route keeps no copy, which is why the getter asks the child.
  if (ThclHTMTask* task = CurrentHTMTask()) task->OnGetStrings = std::move(Value);
}

void TMailHCLTask::SetOnGetImage(TGetImageEvent Value)
{
  FOnGetImage = std::move(Value);
  if (ThclHTMTask* task = CurrentHTMTask()) task->OnGetImage = FOnGetImage;
}

void TMailHCLTask::SetOnCustomCSS(TCustomCSSEvent Value)
{
  FOnCustomCSS = std::move(Value);
  if (ThclHTMTask* task = CurrentHTMTask()) task->OnCustomCSS = FOnCustomCSS;
}

}  // namespace qvx
