// The SVG element classes by tag, registered once: above every SVG file, so
// no SVG file reaches up to the others' constructors.
#include <mutex>

#include "html/dom/htElementClasses.h"
#include "html/layout/htSVGElement.h"
#include "html/layout/htSVGShapes.h"
#include "html/layout/htSVGText.h"

namespace html {

void RegisterSVGElementClasses()
{
  static std::once_flag registered;
  std::call_once(registered, [] {
    TElementClasses& R = TElementClasses::Global();
    R.RegisterElementClass(u"svg", &CreateNodeOf<TSVGElement>);
    R.RegisterElementClass(u"g", &CreateNodeOf<TSVGGElement>);
    R.RegisterElementClass(u"switch", &CreateNodeOf<TSVGGElement>);
    R.RegisterElementClass(u"rect", &CreateNodeOf<TSVGRectElement>);
    R.RegisterElementClass(u"line", &CreateNodeOf<TSVGLineElement>);
    R.RegisterElementClass(u"path", &CreateNodeOf<TSVGPathElement>);
    R.RegisterElementClass(u"polygon", &CreateNodeOf<TSVGPolyLineElement>);
    R.RegisterElementClass(u"polyline", &CreateNodeOf<TSVGPolyLineElement>);
    R.RegisterElementClass(u"ellipse", &CreateNodeOf<TSVGEllipseElement>);
    R.RegisterElementClass(u"circle", &CreateNodeOf<TSVGCircleElement>);
    R.RegisterElementClass(u"text", &CreateNodeOf<TSVGTextElement>);
    R.RegisterElementClass(u"tspan", &CreateNodeOf<TSVGTextElement>);
    R.RegisterElementClass(u"image", &CreateNodeOf<TSVGImageElement>);
    R.RegisterElementClass(u"radialelement", &CreateNodeOf<TSVGBaseElement>);
    R.RegisterElementClass(u"stop", &CreateNodeOf<TSVGBaseElement>);
    R.RegisterElementClass(u"use", &CreateNodeOf<TSVGUseElement>);
    R.RegisterElementClass(u"foreignobject", &CreateNodeOf<TSVGForeignObject>);
    R.RegisterElementClass(u"radialgradient", &CreateNodeOf<TSVGDefsElement>);
    R.RegisterElementClass(u"lineargradient", &CreateNodeOf<TSVGDefsElement>);
    R.RegisterElementClass(u"defs", &CreateNodeOf<TSVGDefsElement>);
    R.RegisterElementClass(u"clippath", &CreateNodeOf<TSVGClipPathElement>);
    R.RegisterElementClass(u"symbol", &CreateNodeOf<TSVGBaseElement>);
  });
}

}  // namespace html
