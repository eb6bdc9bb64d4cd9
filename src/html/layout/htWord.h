#pragma once
// Words of a flow for spell checking: a word is a stretch of text runs of
// one chain, inline markers between them taken along (a bold part inside a
// word keeps it one word).
#include "Common/xTypes.h"

namespace html {

using qvx::String;

class THtLineBlock;

struct THtWord {
  THtLineBlock* StartBlock = nullptr;
  THtLineBlock* EndBlock = nullptr;

  // The text of every run from StartBlock to EndBlock.
  String Text() const;
  // The document-wide position of the word's first character.
  int AbsoluteStart() const;
  // The document's selection becomes the word.
  void Select() const;
};

// Text that is neither blank, space, line break nor hidden.
bool IsWordRun(const THtLineBlock& R);

// The word around the run: false unless it is a word run.
bool GetWord(THtLineBlock& Run, THtWord& W);

}  // namespace html
