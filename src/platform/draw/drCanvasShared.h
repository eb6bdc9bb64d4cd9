#pragma once
// Small pieces every back-end canvas of this library needs alike.
#include "html/canvas/htCanvas.h"

namespace qvx::draw {

// The object as the back-end's own class; EHtCanvasError when a drawing call
// is handed an object another back-end made.
template <class T>
T& OwnObject(auto& object, const char16_t* what)
{
  auto* own = dynamic_cast<T*>(&object);
  if (!own) throw html::EHtCanvasError(String(u"The canvas cannot draw with this ") + what);
  return *own;
}

// Characters firstChar .. firstChar + length - 1 (1-based; length -1: to the end).
inline StringView TextRun(StringView s, int firstChar, int length)
{
  const auto first = static_cast<std::size_t>(std::max(firstChar, 1) - 1);
  if (first >= s.size()) return {};
  const std::size_t rest = s.size() - first;
  return s.substr(first, length < 0 ? rest : std::min(rest, static_cast<std::size_t>(length)));
}

}  // namespace qvx::draw
