/*
 * Checks how an output name and a convert result are settled when a file exists, is missing, or an
 * event is raised. TCustomTaskController decides from its force mode alone, while
 * TGUITaskController can also ask a dialog or a registered hook. Both take name and result by
 * reference, so several tests preset the result to a value other than the expected one to prove it
 * was written. ScriptedDialog stands in for the user through a global handler, and hooks go into
 * the shared GUIObjectManager(), where they stay after the test.
 */
#include <gtest/gtest.h>

#include <deque>

#include "Converter/Core/ConvMan.h"
#include "Converter/Core/GUITaskController.h"
#include "Converter/Core/cmProp.h"
#include "EngineTestSupport.h"

using namespace qvx;
using namespace qvx::testing;

namespace {

// Adds no properties of its own. The tests need a concrete job whose inherited Errors() and
// LogInfo() show what a controller logged through its converter.
class TPlainJob final : public TCustomProperties {
public:
  static const TPropTable& Table()
  {
    static const TPropTable table(u"TPlainJob", &TCustomProperties::Table());
    return table;
  }
  const TPropTable& PropTable() const override { return Table(); }
};

// Answers the question dialog from a script and records what was asked.
class ScriptedDialog {
public:
  explicit ScriptedDialog(std::deque<TModalResult> answers) : FAnswers(std::move(answers))
  {
    // The handler is global and keeps a pointer to this object, so the object must stay where it
    // is, and the destructor must take the handler out again. A second ScriptedDialog replaces the
    // handler of the first.
    SetMessageDialogHandler([this](const String& text, TMsgDlgType, TMsgDlgButtons, const TStringList& custom) {
      Asked.push_back(text);
      Custom = custom;
      // An exhausted script answers like a dialog closed without a button. The question has been
      // recorded by then, so one too many still shows in Asked.
      if (FAnswers.empty()) return mrNone;
      const TModalResult answer = FAnswers.front();
      FAnswers.pop_front();
      return answer;
    });
  }
  ~ScriptedDialog() { SetMessageDialogHandler(nullptr); }
  TStringList Asked;
  // The custom buttons of the latest question only; each new question overwrites them.
  TStringList Custom;

private:
  std::deque<TModalResult> FAnswers;
};

}  // namespace

TEST(NextFreeName, PutsTheFirstFreeNumberBeforeTheExtension)
{
  TempFolder dir;
  WriteFile(dir / u"a(1).txt", "");
  WriteFile(dir / u"b(4).txt", "");
  struct Case {
    String name;
    String expected;
  } cases[] = {
      {u"a.txt", u"a(2).txt"},        // a(1) is taken
      {u"b(3).txt", u"b(5).txt"},     // counts on above 3, past the taken 4
      {u"c(0).txt", u"c(0)(1).txt"},  // a zero stays part of the name
      {u"d", u"d(1)"},
      {u"e().txt", u"e()(1).txt"},
  };
  // The name itself need not exist: a.txt is not in the folder and still gets a number. For
  // b(3).txt the count starts from the 3 in the name, finds 4 taken and stops at 5.
  for (const Case& c : cases) EXPECT_EQ(NextFreeName(dir / c.name), dir / c.expected) << StringToUtf8(c.name);
}

TEST(CustomTaskController, ForceModeDecidesExistingOutputs)
{
  TempFolder dir;
  WriteFile(dir / u"out.pdf", "");
  TCustomTaskController controller(nullptr);
  struct Case {
    TForceFileOpearation force;
    TConvertResult result;
    String name;
  } cases[] = {
      {ffoNone, crOK, u"out.pdf"},
      {ffoOverwrite, crOK, u"out.pdf"},
      {ffoSkip, crSkip, u"out.pdf"},
      {ffoRename, crOK, u"out(1).pdf"},
  };
  for (const Case& c : cases) {
    controller.SetForce(c.force);
    String name = dir / u"out.pdf";
    // No case expects crCancel, so a controller that leaves the result alone fails.
    TConvertResult result = crCancel;
    controller.AskOverwrite(nullptr, name, result);
    EXPECT_EQ(result, c.result);
    // Only ffoRename changes the name. The other modes must hand back out.pdf as it came in.
    EXPECT_EQ(name, dir / c.name);
  }
  String name = dir / u"missing";
  TConvertResult result = crOK;
  // The controller is still in ffoRename from the last case, and a missing file cancels all the
  // same.
  controller.FileNotFound(nullptr, name, result);
  EXPECT_EQ(result, crCancel);
}

TEST(CustomTaskController, MessagesGoToTheJobLogOnOneLine)
{
  TPlainJob job;
  TCustomConverter converter(job);
  TCustomTaskController controller(&converter);

  TGUIMessageData error;
  error.FileName = u"a.eml";
  // Holds all three kinds of line break. The pair \r\n must become one space, not two, to keep the
  // entry on a single line.
  error.Message = u"first\r\nsecond\rthird\nfourth";
  error.MessageType = mtError;
  TConvertResult result = crOK;
  controller.CustomEvent(nullptr, gtMessage, result, &error);
  EXPECT_EQ(result, crOK);  // left as it was
  EXPECT_EQ(job.Errors(), u"a.eml: first second third fourth\n");
  EXPECT_EQ(job.LogInfo(liError), 1);

  TGUIMessageData note;
  note.Message = u"note";
  note.MessageType = mtWarning;
  controller.CustomEvent(nullptr, gtMessage, result, &note);
  // A warning turns the result to crSkip, where the error above left crOK alone, and it is counted
  // under liMessage instead of liError.
  EXPECT_EQ(result, crSkip);
  EXPECT_EQ(job.LogInfo(liMessage), 1);

  result = crOK;
  // The same data under a number other than gtMessage: the result, set back to crOK, must not
  // become crSkip again.
  controller.CustomEvent(nullptr, 77, result, &note);
  EXPECT_EQ(result, crOK);
}

TEST(GUITaskController, ToAllAnswersAreRepeatedWithoutAsking)
{
  TempFolder dir;
  WriteFile(dir / u"a.pdf", "");
  for (const auto& [answer, expected] : {std::pair{mrYesToAll, crOK}, std::pair{mrNoToAll, crSkip}}) {
    // One answer for three rounds. A second question would get mrNone and leave the result at
    // crCancel, which neither pass expects. Dialog and controller are made anew for each answer,
    // so the remembered choice does not reach the next pass.
    ScriptedDialog dialog({answer});
    TGUITaskController controller(nullptr);
    for (int i = 0; i < 3; ++i) {
      String name = dir / u"a.pdf";
      TConvertResult result = crCancel;
      controller.AskOverwrite(nullptr, name, result);
      EXPECT_EQ(result, expected);
      EXPECT_EQ(name, dir / u"a.pdf");
    }
    ASSERT_EQ(dialog.Asked.size(), 1u);
    EXPECT_EQ(dialog.Asked[0], u"File " + (dir / u"a.pdf") + u" already exists/nOverwrite?");
    EXPECT_EQ(dialog.Custom, TStringList{u"Auto rename"});
  }
}

TEST(GUITaskController, SingleAnswersAskAgainAndAutoRenameSticks)
{
  TempFolder dir;
  WriteFile(dir / u"a.pdf", "");
  ScriptedDialog dialog({mrNo, mrYes, mrCancel, mrNone, mrCustom});
  TGUITaskController controller(nullptr);
  // Starts from crRetry, which no check below expects, so a matching result was written by the
  // controller. A fresh copy of the name is passed each time, so an earlier rename does not carry
  // over.
  const auto ask = [&](TConvertResult start = crRetry) {
    String name = dir / u"a.pdf";
    TConvertResult result = start;
    controller.AskOverwrite(nullptr, name, result);
    return std::pair{result, name};
  };
  EXPECT_EQ(ask().first, crSkip);
  EXPECT_EQ(ask().first, crOK);
  EXPECT_EQ(ask().first, crCancel);
  EXPECT_EQ(ask(crSkip).first, crSkip);  // closed without a button: unchanged
  EXPECT_EQ(ask(), std::pair(crOK, dir / u"a(1).pdf"));
  EXPECT_EQ(ask(), std::pair(crOK, dir / u"a(1).pdf"));  // no longer asked
  // Six calls but five questions: after mrCustom the sixth is renamed without the dialog. Both
  // renames give a(1).pdf because nothing creates that file in between.
  EXPECT_EQ(dialog.Asked.size(), 5u);
}

TEST(GUITaskController, ForceModesSetTheirStandingAnswers)
{
  TempFolder dir;
  WriteFile(dir / u"a.pdf", "");
  ScriptedDialog dialog({});
  TGUITaskController overwrite(nullptr);
  overwrite.SetForce(ffoOverwrite);
  TGUITaskController rename(nullptr);
  rename.SetForce(ffoRename);
  String name = dir / u"a.pdf";
  TConvertResult result = crCancel;
  overwrite.AskOverwrite(nullptr, name, result);
  EXPECT_EQ(result, crOK);
  // Gets the name as the overwrite controller left it, still a.pdf. The result is already crOK
  // here, so only the name can show the rename.
  rename.AskOverwrite(nullptr, name, result);
  EXPECT_EQ(name, dir / u"a(1).pdf");
  EXPECT_TRUE(dialog.Asked.empty());

  TGUITaskController controller(nullptr);
  // Takes over the global handler from the first dialog, whose Asked therefore has to be checked
  // before this point.
  ScriptedDialog missing({mrIgnore, mrCancel});
  controller.FileNotFound(nullptr, name, result);
  EXPECT_EQ(result, crSkip);
  controller.FileNotFound(nullptr, name, result);
  EXPECT_EQ(result, crCancel);
  // The name is a(1).pdf by now, changed by the rename above.
  EXPECT_EQ(missing.Asked[0], u"File " + name + u" not found");
}

namespace {
struct TShownEvent final : TGUIEventData {};
class TOkHook final : public IGUIObject {
public:
  std::int32_t Execute(void*, TGUIEventData*) override { return crSkip; }
};
// A number of its own, because the first hook registered for a number stays for the rest of the
// process.
constexpr std::int32_t kStrayEvent = 4712;
class TStrayHook final : public IGUIObject {
public:
  std::int32_t Execute(void*, TGUIEventData*) override { return 260; }  // would be crSkip cut to a byte
};
}  // namespace

TEST(GUITaskController, AnAnswerThatIsNoConvertResultIsAnError)
{
  TPlainJob job;
  TCustomConverter converter(job);
  TGUITaskController controller(&converter);
  GUIObjectManager().RegisterGUI(kStrayEvent, ClassReference<TStrayHook, IGUIObject>(u"TStrayHook"));
  TShownEvent data;
  TConvertResult result = crOK;
  // A plain try block instead of EXPECT_THROW, since the text of the exception is checked as well.
  try {
    controller.CustomEvent(nullptr, kStrayEvent, result, &data);
    ADD_FAILURE() << "answered " << int(result);
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Invalid answer 260 to GUI event 4712");
  }
  // The exception must come before the result is written, so the caller keeps its old value.
  EXPECT_EQ(result, crOK);
}

TEST(GUITaskController, EventsAreLoggedThenAnsweredByTheirHook)
{
  TPlainJob job;
  TCustomConverter converter(job);
  TGUITaskController controller(&converter);
  // Stays registered after this test, so a later gtMessage looked up in the shared manager meets
  // this hook too.
  GUIObjectManager().RegisterGUI(gtMessage, ClassReference<TOkHook, IGUIObject>(u"TOkHook"));

  TGUIMessageData error;
  error.FileName = u"x.eml";
  error.Message = u"broken";
  error.MessageType = mtError;
  TConvertResult result = crOK;
  controller.CustomEvent(nullptr, gtMessage, result, &error);
  EXPECT_EQ(result, crSkip);  // the hook's answer
  // The hook decides the result but does not replace the log entry, which is written as well.
  EXPECT_EQ(job.Errors(), u"x.eml: broken\n");

  TShownEvent other;
  controller.CustomEvent(nullptr, 4711, result, &other);
  EXPECT_EQ(result, crCancel);  // no hook for the number
}
