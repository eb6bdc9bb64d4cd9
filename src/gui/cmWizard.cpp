/*
 * Runs a dialog that steps through pages, made on demand from the elements of a description tree,
 * which all edit one job. Build stores nodes of that tree, so the tree must outlive the wizard's
 * use, and it must come before Execute, which fills the page list and shows the first page. A move
 * saves the current page (Back does not), finds or creates the target, refills the list from the
 * job and loads the page. The list's page index ties the list, the stacked pages and the buttons
 * together.
 */
#include "gui/cmWizard.h"

#include <QApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QPixmap>
#include <QSvgRenderer>
#include <QUrl>
#include <QVBoxLayout>

#include "Common/xFileUtil.h"
#include "Common/xResources.h"
#include "Common/xUnicode.h"
#include "Common/xXML.h"
#include "Converter/Core/cmProp.h"
#include "platform/ui/uiQtString.h"
#include "platform/ui/uiTranslate.h"
#include "platform/ui/uiTranslateWidgets.h"

namespace qvx::gui {

namespace {

constexpr int kRowTop = 16;
constexpr int kRowHeight = 32;

}  // namespace

// ---------------------------------------------------------------- pages

TCommonWizardFrame::TCommonWizardFrame(QWidget* Parent) : QFrame(Parent)
{
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  Panel1 = new QWidget(this);
  Panel1->setAutoFillBackground(true);
  Panel1->setPalette(QPalette(Qt::white));
  Panel1->setFixedHeight(61);
  auto* band = new QHBoxLayout(Panel1);
  Image = new QLabel(Panel1);
  Image->setFixedSize(48, 48);
  Label1 = new QLabel(QStringLiteral("Description"), Panel1);
  Label1->setWordWrap(true);
  QFont font(QStringLiteral("Calibri"));
  font.setPixelSize(19);
  font.setBold(true);
  Label1->setFont(font);
  Label1->setStyleSheet(QStringLiteral("color: rgb(128, 128, 128)"));
  miVideo = new QPushButton(QStringLiteral("Video"), Panel1);
  miVideo->hide();
  connect(miVideo, &QPushButton::clicked, this, [this] { ShowVideoTutorial(u"wizard." + FrameClass(), String()); });
  band->addWidget(Image);
  band->addWidget(Label1, 1);
  band->addWidget(miVideo);
  layout->addWidget(Panel1);
  Body = new QWidget(this);
  layout->addWidget(Body, 1);
}

// Climbs the parents because a page's direct parent is the page stack, not the wizard. The answer
// is null until the page is in the stack, and Properties, EnableButton and SetButtons rely on it,
// so a page must not call them from its constructor or from AfterCreate.
TCustomWizard* TCommonWizardFrame::Wizard() const
{
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* wizard = dynamic_cast<TCustomWizard*>(w)) return wizard;
  return nullptr;
}

TCustomProperties& TCommonWizardFrame::Properties() const { return Wizard()->Properties(); }

TCustomProperties& TCommonWizardFrame::MainProperties() const { return Wizard()->Properties(); }

void TCommonWizardFrame::UpdateEx()
{
  for (QLabel* label : findChildren<QLabel*>()) label->update();
}

void TCommonWizardFrame::SelectFirstControl() { focusNextChild(); }

void TCommonWizardFrame::Prepare()
{
  if (const auto svg = FindResource(ImageName() + u"SVG")) {
    QSvgRenderer renderer(QByteArray(svg->data(), static_cast<qsizetype>(svg->size())));
    QPixmap picture(Image->size());
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    renderer.render(&painter);
    Image->setPixmap(picture);
  }
  const TxmlNode* scheme = ProjectData ? ProjectData->SchemeXML() : nullptr;
  TxmlNode* video = scheme ? const_cast<TxmlNode*>(scheme)->FindNode(u"video") : nullptr;
  // The button shows only when the project's scheme lists a track whose src is "wizard." plus the
  // page's class, the same key the click passes on.
  miVideo->setVisible(video && video->FindNodeByAttr(u"track", u"src", u"wizard." + FrameClass()));
}

void TCommonWizardFrame::Translate() { TranslateComponent(*this); }

void TCommonWizardFrame::EnableButton(TWizardButton Btn, bool bEnable) { Wizard()->EnableButton(Btn, bEnable); }

void TCommonWizardFrame::EnableOK(bool bEnable)
{
  EnableButton(wbNext, bEnable);
  EnableButton(wbStart, bEnable);
}

void TCommonWizardFrame::SetButtons() { Wizard()->SetButtons(); }

String TCommonWizardFrame::ImageName() const
{
  return WizardNode && WizardNode->ValueExists(u"image") ? WizardNode->GetValues(u"image") : FrameClass();
}

String TCommonWizardFrame::FrameClass() const { return WizardNode ? WizardNode->GetValues(u"class") : String(); }

// Reads the option through its published text: only "True" counts as set. A name the job does not
// publish throws, so a mistyped binding shows at once instead of reading as false.
bool JobOption(const TCustomProperties& Job, StringView Name)
{
  const TPropInfo* info = FindPropInfo(Job, Name);
  if (!info) throw EAssertionFailed(u"No option " + String(Name));
  return GetPropText(Job, *info) == u"True";
}

void SetJobOption(TCustomProperties& Job, StringView Name, bool Value)
{
  const TPropInfo* info = FindPropInfo(Job, Name);
  if (!info) throw EAssertionFailed(u"No option " + String(Name));
  SetPropText(Job, *info, Value ? u"True" : u"False");
}

// ---------------------------------------------------------------- registry

void TWizardManager::RegisterClass(const TCommonWizardFrameClass& FrameClass, const String& Name)
{
  // The manager keeps the address and not a copy, so a registered class object must live as long
  // as pages can be made from it.
  for (auto& entry : FClasses)
    if (entry.first == Name) {
      entry.second = &FrameClass;
      return;
    }
  FClasses.emplace_back(Name, &FrameClass);
}

const TCommonWizardFrameClass* TWizardManager::GetFrameClass(const String& Name) const
{
  for (const auto& entry : FClasses)
    if (entry.first == Name) return entry.second;
  return nullptr;
}

TWizardManager& WizardManager()
{
  static TWizardManager manager;
  return manager;
}

// ---------------------------------------------------------------- page list

TxWizardBox::TxWizardBox(const TWizardPageList& Pages, QWidget* Parent) : QWidget(Parent), FPages(Pages) {}

void TxWizardBox::SetPageIndex(int Value)
{
  FPageIndex = Value < 0 ? -1 : FPages.Selectable(Value);
  update();
}

int TxWizardBox::RowAt(int Y) const
{
  const std::vector<int> shown = FPages.VisibleRows(FPageIndex);
  // Y 50 gives (50 - 16) / 32 = 1, the second shown row. The test against kRowTop is needed
  // because integer division rounds towards zero: Y 10 would give -6 / 32 = 0 and hit the first
  // row.
  const int visible = Y < kRowTop ? -1 : (Y - kRowTop) / kRowHeight;
  return visible >= 0 && visible < static_cast<int>(shown.size()) ? shown[visible] : -1;
}

void TxWizardBox::paintEvent(QPaintEvent*)
{
  QPainter painter(this);
  painter.fillRect(rect(), palette().button());
  int top = kRowTop;
  for (int row : FPages.VisibleRows(FPageIndex)) {
    const TWizardRow& entry = FPages.Rows()[row];
    const bool grouped = FPages.IsGrouped(row);
    const QRect box(grouped ? 32 : 16, top, width() - 1 - (grouped ? 32 : 16), kRowHeight);
    QFont font = this->font();
    font.setBold(row == FPageIndex || entry.Heading);
    painter.setFont(font);
    if (row == FPageIndex) {
      const QColor selection(204, 230, 255);
      painter.fillRect(box.adjusted(-8, 0, 0, 0), selection);
      painter.fillRect(QRect(box.left() - 8, box.top(), 6, box.height()), selection.lighter(80));
    }
    // A grouped row drops the group's name: "Output\Folder" shows as "Folder". Without a backslash
    // find gives npos, and npos + 1 wraps to 0, so the whole text is shown.
    const String text = grouped ? entry.Text.substr(entry.Text.find(u'\\') + 1) : entry.Text;
    painter.setPen(Qt::black);
    painter.drawText(box, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, ToQString(text));
    top += kRowHeight;
  }
}

void TxWizardBox::mousePressEvent(QMouseEvent* Event)
{
  const int row = RowAt(Event->position().toPoint().y());
  const int target = FPages.Selectable(row);
  if (row < 0 || target < 0 || target == FPageIndex) return;
  if (OnChanging && !OnChanging(FPageIndex, target)) return;
  const int old = FPageIndex;
  // The index changes before OnChange runs, because the wizard's handler reads the new page from
  // PageIndex. An Exception from the handler puts the old row back and goes no further.
  FPageIndex = target;
  update();
  try {
    if (OnChange) OnChange();
  } catch (const Exception&) {
    SetPageIndex(old);
  }
}

// ---------------------------------------------------------------- wizard

TCustomWizard::TCustomWizard(QWidget* Parent) : QDialog(Parent)
{
  QFont font = this->font();
  font.setPixelSize(13);
  setFont(font);
  setWindowTitle(QApplication::applicationDisplayName());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* middle = new QHBoxLayout;
  FPageBox = new TxWizardBox(FPages, this);
  FPageBox->setFixedWidth(ScaleByDPI(96) == 96 ? 249 : ScaleByDPI(200));
  FPageBox->OnChanging = [this](int Current, int New) { return PageBoxChanging(Current, New); };
  FPageBox->OnChange = [this] { PageBoxChange(); };
  pg = new QStackedWidget(this);
  middle->addWidget(FPageBox);
  middle->addWidget(pg, 1);
  layout->addLayout(middle, 1);
  auto* pnBottom = new QWidget(this);
  pnBottom->setFixedHeight(40);
  pnBottom->setAutoFillBackground(true);
  pnBottom->setPalette(QPalette(QColor(27, 96, 147)));
  auto* buttons = new QHBoxLayout(pnBottom);
  btnManual = new QPushButton(QStringLiteral("User manual"), pnBottom);
  btnManual->hide();
  bnBack = new QPushButton(QStringLiteral("<< &Back"), pnBottom);
  bnNext = new QPushButton(QStringLiteral("&Next >>"), pnBottom);
  bnFinish = new QPushButton(QStringLiteral("&START"), pnBottom);
  QFont bold = bnFinish->font();
  bold.setBold(true);
  bnFinish->setFont(bold);
  bnCancel = new QPushButton(QStringLiteral("&Cancel"), pnBottom);
  buttons->addWidget(btnManual);
  buttons->addStretch(1);
  for (QPushButton* button : {bnBack, bnNext, bnFinish, bnCancel}) buttons->addWidget(button);
  layout->addWidget(pnBottom);
  connect(bnBack, &QPushButton::clicked, this, [this] { BackClick(); });
  connect(bnNext, &QPushButton::clicked, this, [this] { NextClick(); });
  connect(bnFinish, &QPushButton::clicked, this, [this] { FinishClick(); });
  connect(bnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnManual, &QPushButton::clicked, this, [this] {
    QDesktopServices::openUrl(QUrl::fromLocalFile(ToQString(GetAppFolder() + FManual)));
  });
  TranslateComponent(*this);
}

TCustomWizard::~TCustomWizard() = default;

void TCustomWizard::Build(TxmlNode& Tree, TxmlNode* ExtWizProp)
{
  FWizardRoot = Tree.FindNode(u"wizard");
  FExtWizProp = ExtWizProp;
  TxmlNode* help = FWizardRoot ? FWizardRoot->Parent()->GetNode(u"layout\\help", false) : nullptr;
  FManual = help && help->ValueExists(u"manual") ? help->GetValues(u"manual") : String();
  btnManual->setVisible(!FManual.empty());
}

bool TCustomWizard::Execute(TCustomProperties& Properties)
{
  if (!FWizardRoot) return false;
  setFixedSize(ScaleByDPI(WizardClientExtent(*FWizardRoot, u"width", 800)),
               ScaleByDPI(WizardClientExtent(*FWizardRoot, u"height", 600)));
  // Set before BuildFrameList, which fills the list from the job, and before any page is made,
  // since pages reach the job through Properties.
  FProperties = &Properties;
  String caption = GetWizardCaption();
  // With DefaultExt "pdf", "[converter] wizard" becomes "pdf wizard". The search goes on after the
  // inserted text, so an extension that held the marker could not keep the loop running.
  for (std::size_t at = 0; (at = caption.find(u"[converter]", at)) != String::npos; at += Properties.DefaultExt.size())
    caption.replace(at, 11, Properties.DefaultExt);
  setWindowTitle(ToQString(caption));
  BuildFrameList();
  // No page can be selected, so there is nothing to ask: the job counts as accepted without a
  // dialog.
  if (pg->count() == 0) return true;
  FExecuting = true;
  SetButtons();
  PageChange();
  return exec() == QDialog::Accepted;
}

String TCustomWizard::GetWizardCaption()
{
  TxmlNode* source = FExtWizProp && FExtWizProp->ValueExists(u"caption") ? FExtWizProp : FWizardRoot;
  const String caption = TranslateText(source->GetValues(u"caption"));
  if (SameTextAscii(caption, u"[product]")) return ProductModuleName;
  if (SameTextAscii(caption, u"[title]")) return FromQString(QApplication::applicationDisplayName());
  return caption;
}

void TCustomWizard::BuildFrameList()
{
  // Filled again after each page change, since the job's new values may change which pages appear.
  // Row numbers can shift, so the current page's row is looked up again by its node.
  FPages.Fill(*FWizardRoot, *FProperties, TranslateText);
  if (!CurrentFrame()) {
    const int first = FPages.Selectable(0);
    if (first < 0) {
      if (FExecuting) accept();
      return;
    }
    pg->setCurrentWidget(CreatePage(*FPages.Rows()[first].Page));
  }
  FPageBox->SetPageIndex(FPages.IndexOf(CurrentFrame()->WizardNode));
  SetButtons();
}

// An unregistered class throws. The order matters: WizardNode must be set before Prepare, which
// takes the picture and the video key from it, and addWidget comes before Prepare too, so that the
// page has its parent and overrides can reach the job. The stack then owns the page.
TCommonWizardFrame* TCustomWizard::CreatePage(TxmlNode& Node)
{
  const String name = Node.GetValues(u"class");
  const TCommonWizardFrameClass* frameClass = WizardManager().GetFrameClass(name);
  if (!frameClass) throw EAssertionFailed(u"Can not find frame " + name);
  TCommonWizardFrame* frame = frameClass->Create().release();
  // A constructor cannot reach the page's own override: the maker calls it.
  frame->AfterCreate();
  frame->WizardNode = &Node;
  pg->addWidget(frame);
  frame->Prepare();
  frame->Translate();
  return frame;
}

TCommonWizardFrame* TCustomWizard::FindPage(const TxmlNode* Node) const
{
  for (int i = 0; i < pg->count(); ++i)
    if (auto* frame = static_cast<TCommonWizardFrame*>(pg->widget(i)); frame->WizardNode == Node) return frame;
  return nullptr;
}

// A null node changes nothing. Pages are kept and reused, but each arrival loads them again from
// the job through PageChange. Activating the page that is already current refills the list and
// does not reload the page.
void TCustomWizard::ActivatePage(TxmlNode* Node)
{
  if (!Node) return;
  TCommonWizardFrame* frame = FindPage(Node);
  if (!frame) frame = CreatePage(*Node);
  const bool changed = frame != CurrentFrame();
  pg->setCurrentWidget(frame);
  BuildFrameList();
  if (changed) PageChange();
}

void TCustomWizard::PageChange()
{
  TCommonWizardFrame* frame = CurrentFrame();
  if (!frame) return;
  frame->BeginUpdate();
  try {
    frame->Load();
  } catch (...) {
    // The count must drop on failure too, or InUpdate would stay true and the page would go on
    // ignoring its own change events.
    frame->EndUpdate();
    throw;
  }
  frame->EndUpdate();
  SetButtons();
  frame->UpdateEx();
  frame->SelectFirstControl();
}

TCommonWizardFrame* TCustomWizard::CurrentFrame() const
{
  return static_cast<TCommonWizardFrame*>(pg->currentWidget());
}

bool TCustomWizard::SaveCurrentPage()
{
  // Before the dialog runs, or with no page, there is nothing to refuse. Only EAbort means a
  // refusal; other exceptions go on to the caller.
  if (!FExecuting || !CurrentFrame()) return true;
  try {
    CurrentFrame()->Save();
  } catch (const EAbort&) {
    // The page refused silently: it shows its reason itself.
    return false;
  }
  return true;
}

void TCustomWizard::NextClick()
{
  if (SaveCurrentPage()) ActivatePage(FPages.NextPage(FPageBox->PageIndex()));
}

// Back neither asks CanNext nor saves, so a page with incomplete input can still be left this way.
void TCustomWizard::BackClick() { ActivatePage(FPages.PrevPage(FPageBox->PageIndex())); }

void TCustomWizard::FinishClick()
{
  if (!SaveCurrentPage()) return;
  // Asked after the save, because the values just written are part of the job it judges.
  if (!CanStart()) {
    bnFinish->setEnabled(false);
    return;
  }
  accept();
}

bool TCustomWizard::PageBoxChanging(int, int NewPage)
{
  if (CurrentFrame() && !CurrentFrame()->CanNext()) return false;
  TxmlNode* node = FPages.Rows()[NewPage].Page;
  TCommonWizardFrame* frame = FindPage(node);
  // The target is created now if needed, so that its CanEnter can be asked. A page that refuses
  // stays in the stack without becoming current and is reused on the next try.
  if (!frame) frame = CreatePage(*node);
  return frame->CanEnter();
}

void TCustomWizard::PageBoxChange()
{
  if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
  // The list already has the new index here, while CurrentFrame is still the old page, so the old
  // page is the one saved. On a refusal the list goes back to it.
  if (SaveCurrentPage())
    ActivatePage(FPages.Rows()[FPageBox->PageIndex()].Page);
  else
    FPageBox->SetPageIndex(FPages.IndexOf(CurrentFrame()->WizardNode));
}

void TCustomWizard::SetButtons()
{
  const int index = FPageBox->PageIndex();
  // With an empty list the index is -1 and Count() - 1 is -1 too, so this counts as last and Next
  // is disabled.
  const bool last = index >= FPages.Count() - 1;
  const bool canNext = !CurrentFrame() || CurrentFrame()->CanNext();
  bnNext->setEnabled(!last && canNext);
  bnNext->setDefault(!last);
  bnFinish->setDefault(last);
  bnBack->setEnabled(index > 0);
  bnFinish->setEnabled(canNext && FProperties && CanStart());
}

// The request can only be narrowed: Next also needs a row after the current one and CanNext, and
// Start needs CanNext and CanStart. Back and Cancel follow the request as it is.
void TCustomWizard::EnableButton(TWizardButton Btn, bool bEnable)
{
  const bool canNext = !CurrentFrame() || CurrentFrame()->CanNext();
  if (Btn == wbNext) bEnable = bEnable && FPageBox->PageIndex() < FPages.Count() - 1 && canNext;
  if (Btn == wbStart) bEnable = bEnable && canNext && CanStart();
  Button(Btn)->setEnabled(bEnable);
}

QPushButton* TCustomWizard::Button(TWizardButton Btn) const
{
  switch (Btn) {
    case wbBack: return bnBack;
    case wbNext: return bnNext;
    case wbStart: return bnFinish;
    case wbCancel: break;
  }
  return bnCancel;
}

void RegisterWizardForm()
{
  RegisterClassAs(ClassReference<TCustomWizard, qvx::TCustomWizard>(u"TCustomWizard"), u"TCustomWizard");
}

}  // namespace qvx::gui
