/*
 * Checks the registries: classes by name, services by interface, GUI hooks by event number,
 * default properties by control kind, and the global properties class. The small classes in the
 * unnamed namespace are registered and looked up again, and a hit is recognised by the address of
 * its class reference or by what the made object answers. The property manager is a local object,
 * but the other registries are shared and nothing here takes an entry back, so the tests use names
 * and numbers of their own.
 */
#include <gtest/gtest.h>

#include "Converter/Core/ClassMan.h"
#include "Converter/Core/GUIMan.h"
#include "Converter/Core/PropMan.h"
#include "Converter/Core/cmProp.h"

using namespace qvx;

namespace {

class TFrame {
public:
  // The virtual function makes TFrame polymorphic, which the dynamic_cast down to TBrowseFrame
  // needs.
  virtual ~TFrame() = default;
};
class TBrowseFrame final : public TFrame {};
class TInfoFrame final : public TFrame {};

class IWeatherService {
public:
  static constexpr char16_t IID[] = u"{11111111-2222-3333-4444-555555555555}";
  virtual ~IWeatherService() = default;
  virtual String Forecast() = 0;
};
class TSunnyService final : public IWeatherService {
public:
  String Forecast() override { return u"sunny"; }
};

struct TQuestion final : TGUIEventData {
  int Asked = 0;
};
// Counts every TAnswerTwo built in the process, so a test has to compare it with a value read
// beforehand and not with a fixed number.
int hooksMade = 0;
class TAnswerTwo final : public IGUIObject {
public:
  TAnswerTwo() { ++hooksMade; }
  std::int32_t Execute(void*, TGUIEventData* Data) override
  {
    // The cast is unchecked: this hook may only be run with a TQuestion as event data.
    ++static_cast<TQuestion*>(Data)->Asked;
    return 2;
  }
};
class TAnswerThree final : public IGUIObject {
public:
  std::int32_t Execute(void*, TGUIEventData*) override { return 3; }
};

class TViewerJob final : public TCustomProperties {
public:
  static const TPropTable& Table()
  {
    // Built on the first call. Asking the parent for its table here makes sure that one exists
    // first, whatever the order of static initialisation.
    static const TPropTable table(u"TViewerJob", &TCustomProperties::Table());
    return table;
  }
  const TPropTable& PropTable() const override { return Table(); }
};

}  // namespace

TEST(ClassRegistry, FirstClassOfANameStaysAndNamesIgnoreCase)
{
  const auto& browse = ClassReference<TBrowseFrame, TFrame>(u"TBrowseFrame");
  const auto& info = ClassReference<TInfoFrame, TFrame>(u"TInfoFrame");
  ClassManager().RegisterClass(u"TestBrowse", browse);
  // Differs from the first name only in case, so it meets the entry for browse and leaves it in
  // place.
  ClassManager().RegisterClass(u"TESTBROWSE", info);
  const TMetaClass* found = ClassManager().GetClass(u"testbrowse");
  ASSERT_EQ(found, &browse);
  EXPECT_EQ(found->ClassName(), u"TBrowseFrame");
  // GetClass returns the general TMetaClass; Create() for a TFrame is reached through the typed
  // reference.
  const auto* typed = dynamic_cast<const TClassOf<TFrame>*>(found);
  ASSERT_NE(typed, nullptr);
  EXPECT_NE(dynamic_cast<TBrowseFrame*>(typed->Create().get()), nullptr);
  EXPECT_EQ(ClassManager().GetClass(u"TestMissing"), nullptr);
}

TEST(ClassRegistry, ModuleRoutinesRegisterAndFindInTheOneRegistry)
{
  const auto& browse = ClassReference<TBrowseFrame, TFrame>(u"TBrowseFrame");
  const auto& info = ClassReference<TInfoFrame, TFrame>(u"TInfoFrame");
  RegisterClassByName(u"TestRoutineBrowse", browse);
  RegisterClassAs(info, u"TestRoutineInfo");
  // Also a name already taken, this time through the routine with the arguments the other way
  // round; browse must still be found.
  RegisterClassAs(info, u"TESTROUTINEBROWSE");
  EXPECT_EQ(FindClassByName(u"testroutinebrowse"), &browse);
  EXPECT_EQ(FindClassByName(u"TestRoutineInfo"), &info);
  EXPECT_EQ(ClassManager().GetClass(u"TestRoutineInfo"), &info);
  EXPECT_EQ(FindClassByName(u"TestRoutineMissing"), nullptr);
}

TEST(ClassRegistry, ServicesAreMadeByInterfaceAndRegisteredOnce)
{
  // Holds only while nothing in the process has registered this interface yet.
  EXPECT_EQ(ClassManager().GetInterface<IWeatherService>(), nullptr);
  ClassManager().RegisterInterface<IWeatherService>([] { return std::make_shared<TSunnyService>(); });
  const auto service = ClassManager().GetInterface<IWeatherService>();
  ASSERT_NE(service, nullptr);
  EXPECT_EQ(service->Forecast(), u"sunny");
  EXPECT_NE(ClassManager().GetInterface(u"{11111111-2222-3333-4444-555555555555}"), nullptr);
  // Unlike a repeated class name, which is ignored, a repeated interface throws.
  EXPECT_THROW(ClassManager().RegisterInterface<IWeatherService>([] { return std::make_shared<TSunnyService>(); }),
               EListError);
}

TEST(GUIHooks, FirstHookOfANumberAnswersAndUnknownNumbersAnswerOne)
{
  GUIObjectManager().RegisterGUI(101, ClassReference<TAnswerTwo, IGUIObject>(u"TAnswerTwo"));
  GUIObjectManager().RegisterGUI(101, ClassReference<TAnswerThree, IGUIObject>(u"TAnswerThree"));
  TQuestion question;
  // Read after both registrations, so only objects made by the events below count.
  const int made = hooksMade;
  EXPECT_EQ(GUIObjectManager().ExecuteEvent(nullptr, 101, &question), 2);
  EXPECT_EQ(question.Asked, 1);
  EXPECT_EQ(GUIObjectManager().ExecuteEvent(nullptr, 102, &question), 1);
  // Event 101 built one TAnswerTwo for its answer; event 102, which has no hook, built none.
  EXPECT_EQ(hooksMade, made + 1);
}

TEST(PropertyRegistry, DefaultPropertyByControlKind)
{
  TPropertyManager manager;
  manager.RegisterProperty(u"TCheckBox", u"Checked", tkUnknown);
  manager.RegisterProperty(u"TCombo", u"ItemIndex", tkInteger);
  manager.RegisterProperty(u"TCombo", u"Text", tkString);
  manager.RegisterProperty(u"tcombo", u"text", tkInteger);  // the same entry: not added
  EXPECT_EQ(manager.GetDefProp(u"tcheckbox", tkString), u"Checked");
  // Text is registered second but matches the wanted kind. Had the repeated entry above changed
  // its kind to tkInteger, tkString would no longer match it.
  EXPECT_EQ(manager.GetDefProp(u"TCombo", tkString), u"Text");
  // No TCombo entry is of kind tkFloat, so the answer is ItemIndex, the one registered first.
  EXPECT_EQ(manager.GetDefProp(u"TCombo", tkFloat), u"ItemIndex");
  EXPECT_EQ(manager.GetDefProp(u"TUnknown", tkString), u"");
}

TEST(PropertiesClass, TheLastRegisteredClassIsTheGlobalOne)
{
  const auto& viewer = ClassReference<TViewerJob, TCustomProperties>(u"TViewerJob");
  // Replaces the global class for the whole process; the test does not restore the former one.
  SetGlobalPropertiesClass(viewer);
  ASSERT_EQ(GlobalPropertiesClass(), &viewer);
  EXPECT_TRUE(CreatePropertiesCmd(viewer)->CreatedCmd());
  EXPECT_TRUE(CreatePropertiesPrint(viewer)->GetPreview());
  EXPECT_EQ(GlobalPropertiesClass()->Create()->ClassName(), u"TViewerJob");
}
