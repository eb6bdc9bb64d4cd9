#pragma once
// Reads RTF bytes through the RTF importer's reading routines and destinations
// the way its processor's loop does: groups save and restore the state, a few
// control words switch the style, the code page, the fallback count and the
// destination, and text goes to the current destination. The fuzz entry
// "rtfdoc" and the reading benchmark drive it.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Common/xUnicode.h"
#include "import/htRTFProcessor.h"
#include "import/htRTFTokenizer.h"

namespace qvx::testing {

class TRtfReadLoop {
public:
  explicit TRtfReadLoop(std::string Bytes, bool TextOnly = false) : Tokenizer(std::move(Bytes))
  {
    Document.SetTextOnly(TextOnly);
  }

  void Run()
  {
    html::TRTFTokenizer& t = Tokenizer;
    while (t.Cur < t.End) {
      const char c = t.Data[t.Cur];
      const char next = t.Cur + 1 < t.End ? t.Data[t.Cur + 1] : '\0';
      if (c == '{') {
        ++t.Cur;
        FStack.push_back({Processor.State, FName});
        FName.clear();
        FNamePending = true;
      } else if (c == '}') {
        ++t.Cur;
        CloseGroup();
      } else if (c == '\\' && next != '\'' && next != '\\' && next != '{' && next != '}') {
        t.ReadControlWord();
        Token();
      } else {
        t.ReadText();
        Processor.Destination->AddText(t.Text);
        FNamePending = false;
      }
    }
    Processor.ClosePara();
  }

  // The main destination's paragraphs as the importer writes them.
  String Output()
  {
    html::TFastString out(65536);
    Processor.WriteParas(Processor.Main.Paras, out);
    return out.ToString();
  }

  struct TDocument : html::THtOfficeDocument {
    bool OpenContainer() override { return true; }
  } Document;
  html::TRTFProcessor Processor{Document};
  html::TRTFTokenizer Tokenizer;

private:
  struct TFrame {
    html::TRTFState State;
    String Name;  // of the enclosing group
  };

  void CloseGroup()
  {
    if (FStack.empty()) return;
    TFrame frame = std::move(FStack.back());
    FStack.pop_back();
    html::TRTFProcessor& p = Processor;
    if (p.State.CharStyle.AsString() != frame.State.CharStyle.AsString()) p.Flush();
    p.GroupName = FName;
    p.EnclosingGroupName = frame.Name;
    p.Destination->EndGroup();
    p.State = std::move(frame.State);
    if (p.Destination != p.State.Destination) p.ClosePara();
    p.Destination = p.State.Destination;
    Tokenizer.SkipCount = p.State.SkipCount;
    FName = std::move(frame.Name);
    FNamePending = false;
  }

  void SetDestination(html::TRTFDestination& Destination)
  {
    Processor.Destination = Processor.State.Destination = &Destination;
  }

  void SetCharStyle(StringView Name, StringView Value)
  {
    Processor.Flush();
    Processor.State.CharStyle.SetValue(Name, Tokenizer.Param == 0 ? StringView() : Value);
  }

  void Token()
  {
    html::TRTFTokenizer& t = Tokenizer;
    html::TRTFProcessor& p = Processor;
    if (t.Kind == html::rtkEscapedText) {
      p.Destination->AddText(t.Text);
      FNamePending = false;
      return;
    }
    if (t.Kind == html::rtkControlSymbol) {
      if (t.Text == u"*") {
        FStarred = FNamePending;
        return;
      }
      if (t.Text == u"~") p.Destination->AddText(u"\u00A0");
      FNamePending = false;
      return;
    }
    const String& word = t.Text;
    const bool first = FNamePending;
    if (first) FName = word;
    FNamePending = false;
    if (word == u"b") {
      SetCharStyle(u"font-weight", u"bold");
    } else if (word == u"i") {
      SetCharStyle(u"font-style", u"italic");
    } else if (word == u"par") {
      p.CurrentPara();
      if (p.Destination != &p.HTMLDest) p.ClosePara();
    } else if (word == u"line") {
      p.Destination->AddHTML(u"<br>");
    } else if (word == u"uc") {
      p.State.SkipCount = t.SkipCount = std::max(0, t.Param);
    } else if (word == u"ansicpg") {
      p.State.CodePage = t.CodePage = std::max(0, t.Param);
    } else if (word == u"info") {
      SetDestination(p.Info);
    } else if (word == u"htmltag") {
      SetDestination(p.HTMLDest);
    } else if (word == u"shpinst") {
      p.ShapeStyle.Clear();
      SetDestination(p.Shape);
    } else if (word == u"shpleft" || word == u"shptop") {
      p.ShapeStyle.SetValue(word == u"shpleft" ? u"left" : u"top", IntToStr(t.Param / 15) + u"px");
    } else if (word == u"pn" || word == u"pntext") {
      SetDestination(p.ListDest);
    } else if (word == u"fldinst") {
      FInstructions.push_back(std::make_unique<html::TRTFPlainDestination>(p));
      SetDestination(*FInstructions.back());
    } else if (first && FStarred) {
      SetDestination(p.NoneDest);
    }
    FStarred = false;
  }

  std::vector<TFrame> FStack;
  String FName;               // the first word of the open group
  bool FNamePending = false;  // the open group has had no token yet
  bool FStarred = false;
  std::vector<std::unique_ptr<html::TRTFPlainDestination>> FInstructions;
};

}  // namespace qvx::testing
