#include "import/htDOCXClasses.h"

#include <mutex>

#include "import/base/htOODocument.h"  // the header/footer node's relations, whole
#include "import/htDOCXChart.h"
#include "import/htDOCXDrawing.h"
#include "import/htDOCXFields.h"
#include "import/htDOCXHeaderFooter.h"
#include "import/htDOCXMath.h"
#include "import/htDOCXNode.h"
#include "import/htDOCXNoteNodes.h"
#include "import/htDOCXParagraph.h"
#include "import/htDOCXSection.h"
#include "import/htDOCXTable.h"
#include "import/htDOCXVML.h"

namespace html {

void RegisterDOCXElementClasses()
{
  static std::once_flag registered;
  std::call_once(registered, [] {
    TElementClasses& table = DOCXElementClasses();
    table.RegisterElementClass(u"w:body", &CreateNodeOf<TDOCXRootNode>);
    RegisterDOCXParagraphClasses(table);
    RegisterDOCXTableClasses(table);
    RegisterDOCXHeaderFooterClasses(table);
    RegisterDOCXSectionClasses(table);
    RegisterDOCXFieldClasses(table);
    RegisterDOCXNoteClasses(table);
    RegisterDOCXMathClasses(table);
    RegisterDOCXVMLClasses(table);
    RegisterDOCXChartClasses(table);
    RegisterDOCXDrawingClasses(table);
  });
}

}  // namespace html
