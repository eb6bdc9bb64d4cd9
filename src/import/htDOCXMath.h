#pragma once
// Office math (OMML) written as MathML: each element class wraps its
// children in its MathML element; runs are identifiers with their style.
#include "import/htDOCXNode.h"

namespace html {

// "m:oMath", "m:sSub", "m:sSup", "m:f", "m:sub", "m:sup", "m:e", "m:num",
// "m:den":
// the MathML element of the tag around the children.
class TDOCXMathElementNode : public TDOCXNode {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TDOCXMathElementNode>; }
  void AsHTML(TFastString& Out) override;
  // "math", "msub", "msup", "mfrac" or "mrow"; empty for another tag.
  static StringView MathMLElement(StringView Tag);
};

// "m:r": an "mi" with the run's "w:rPr" as its style ("Cambria Math" shown
// in Cambria).
class TDOCXMRNode : public TDOCXNode {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TDOCXMRNode>; }
  void AsHTML(TFastString& Out) override;
};

// "m:t": its text.
class TDOCXMTNode : public TDOCXNode {
public:
  THtNodeClass NodeClass() const override { return &CreateNodeOf<TDOCXMTNode>; }
  void AsHTML(TFastString& Out) override;
};

void RegisterDOCXMathClasses(TElementClasses& Table);

}  // namespace html
