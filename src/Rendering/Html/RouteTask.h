#pragma once
// Route tasks convert nothing themselves: they pick a child task for the
// source, make it once, keep it and hand every conversion to it. The mail
// route TMailHCLTask picks the rendering task of the job's HTML convert type
// and passes the mail task's page, picture and style-sheet callbacks on.
#include <memory>
#include <unordered_map>

#include "Converter/Core/cmTask.h"
#include "Rendering/Html/HTMTask.h"

namespace qvx {

QVX_DECLARE_EXCEPTION(TRouteTaskException, Exception);

class TRouteTask : public TCustomTask {
public:
  explicit TRouteTask(TCustomProperties& Properties);
  ~TRouteTask() override;

  // Convert of the child for the source, its answer unchanged.
  TConvertResult Convert(const String& Source, const String& Dest, const TCustomInfoRef& CustomInfo) override;
  // The child for the source, made on first use with the route's options,
  // controller, progress handler, destination and file index.
  TCustomTask& GetRouteChildTask(const String& Source);

protected:
  // The class of the task that converts the source.
  virtual const TTaskClass* GetTaskClass(const String& Source) = 0;
  // Right after a child was made and stored.
  virtual void TaskCreated(TCustomTask& Task) { (void)Task; }

private:
  std::unordered_map<const TTaskClass*, std::unique_ptr<TCustomTask>> FTasks;
};

class TMailHCLTask : public TRouteTask {
public:
  explicit TMailHCLTask(THTMLConvertProperties& Properties);

  THTMLConvertProperties& Properties() const { return static_cast<THTMLConvertProperties&>(FProperties); }

  // Each setter makes the child when there is none and sets the event on it.
  const TGetStreamEvent& OnGetStream() const { return FOnGetStream; }
  void SetOnGetStream(TGetStreamEvent Value);
  // Read back from the child; empty when the child renders no HTML.
  TGetStringsEvent OnGetStrings();
  void SetOnGetStrings(TGetStringsEvent Value);
  const TGetImageEvent& OnGetImage() const { return FOnGetImage; }
  void SetOnGetImage(TGetImageEvent Value);
  const TCustomCSSEvent& OnCustomCSS() const { return FOnCustomCSS; }
  void SetOnCustomCSS(TCustomCSSEvent Value);
  // The current child as an HTML rendering task, or none.
  ThclHTMTask* CurrentHTMTask();

protected:
  // By the HTML convert type: htPDF, htTIFF and htEMF; any other raises
  // "Not implemented".
  const TTaskClass* GetTaskClass(const String& Source) override;

private:
  TGetStreamEvent FOnGetStream;
  TGetImageEvent FOnGetImage;
  TCustomCSSEvent FOnCustomCSS;
};

}  // namespace qvx
