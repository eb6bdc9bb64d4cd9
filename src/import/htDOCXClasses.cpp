#include "import/htDOCXClasses.h"

#include <mutex>

#include "import/base/htOODocument.h"  // the header/footer node's relations, whole
#include "import/htDOCXHeaderFooter.h"
#include "import/htDOCXNode.h"
#include "import/htDOCXParagraph.h"
#include "import/htDOCXTable.h"

namespace html {

void RegisterDOCXElementClasses()
{
  static std::once_flag registered;
  std::call_once(registered, [] {
    // Paragraphs, runs, their inline nodes and tables have classes here;
    // drawings, sections and the other DOCX elements join as they come.
    TElementClasses& table = DOCXElementClasses();
    RegisterDOCXParagraphClasses(table);
    RegisterDOCXTableClasses(table);
    RegisterDOCXHeaderFooterClasses(table);
  });
}

}  // namespace html
