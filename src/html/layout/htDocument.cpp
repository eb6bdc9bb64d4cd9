#include "html/layout/htDocument.h"

#include "Common/xStartup.h"
#include "html/dom/htElementClasses.h"
#include "html/dom/htParser.h"

namespace html {

void RegisterDefaultElementClasses()
{
  TElementClasses& registry = TElementClasses::Global();
  if (registry.DefaultClass) return;
  registry.RegisterElementClass(u"*", &CreateNodeOf<TElement>);
}

namespace {

const THtCanvasClass& RequireCanvasClass(const THtCanvasClass* AClass)
{
  if (!AClass) AClass = DefaultCanvasClass();
  if (!AClass) throw qvx::Exception(u"No canvas class provided to HTML document");
  return *AClass;
}

}  // namespace

THtDocument::THtDocument(const THtCanvasClass* ACanvasClass, bool AThreaded)
    : CanvasClass(&RequireCanvasClass(ACanvasClass))
{
  RegisterDefaultElementClasses();
  Document = this;
  if (AThreaded || !qvx::IsWindowThread()) {
    FOwnFontCollection = CanvasClass->CreateFontCollection();
    FontCollection = FOwnFontCollection.get();
  } else {
    FontCollection = CanvasClass->SharedFontCollection();
  }
  Surface = CanvasClass->CreateCanvas();
  BodyElement = this;
}

THtDocument::~THtDocument()
{
  Destroying = true;
  DeleteAllChildren();
}

THtNodeClass THtDocument::GetElementClass(StringView Tag, THtNode*)
{
  return TElementClasses::Global().GetElementClass(Tag);
}

void THtDocument::Parse(StringView HTML, THtmlEncoding AEncoding, int ACodePage)
{
  if (Count() > 0) throw EHtmlParserException(u"THtDOcument.Parse should be called only once");
  THtmlParser parser(HTML, false);
  parser.Encoding = AEncoding;
  parser.Codepage = ACodePage;
  parser.Root = this;
  parser.GlobalRoot = this;
  parser.SetCaseSensitive(false);
  if (parser.NextItem()) {
    parser.RepeatCurrent = true;
    InternalParse(parser);
  }
  Encoding = parser.Encoding;
  Codepage = parser.Codepage;
}

}  // namespace html
