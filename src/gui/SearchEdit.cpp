#include "gui/SearchEdit.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <algorithm>

#include "Common/xException.h"
#include "Converter/Core/dmProject.h"
#include "gui/SVGImages.h"
#include "platform/ui/uiQtString.h"

namespace qvx::gui {

namespace {
constexpr int kSearchDelay = 400;
const String kSearchTimer = u"SearchTimer";
}  // namespace

TSearchEdit::TSearchEdit(QWidget* Owner) : QWidget(Owner), FImage(new QLabel(this)), FEdit(new QLineEdit(this))
{
  TSVGImages images(16, String(), u"SVG");
  const int index = images.ImageIndex(u"SEARCHEDITICO");
  if (index >= 0) FImage->setPixmap(images.Pixmap(index));
  FImage->setFixedWidth(images.ImageSize());
  FImage->setAlignment(Qt::AlignCenter);
  FImage->setContentsMargins(0, 2, 2, 0);
  FEdit->setFrame(false);
  FEdit->setMaxLength(255);
  FEdit->setPlaceholderText(QStringLiteral("Search"));
  FEdit->installEventFilter(this);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(FImage);
  layout->addWidget(FEdit, 1);
  connect(FEdit, &QLineEdit::textChanged, this, [this] {
    if (OnChange) OnChange();
  });
}

String TSearchEdit::Text() const { return FromQString(FEdit->text()); }

void TSearchEdit::SetText(const String& Value) { FEdit->setText(ToQString(Value)); }

int TSearchEdit::SelStart() const { return FEdit->cursorPosition(); }

void TSearchEdit::SetSelStart(int Value) { FEdit->setCursorPosition(Value); }

bool TSearchEdit::eventFilter(QObject* Watched, QEvent* Event)
{
  if (Watched == FEdit && Event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Escape) {
    FEdit->clear();
    return true;
  }
  return QWidget::eventFilter(Watched, Event);
}

namespace {

bool ContainsUpper(const String& Text, const QString& UpperText)
{
  return QLocale().toUpper(ToQString(Text)).contains(UpperText);
}

}  // namespace

TSearchHelper::TSearchHelper(TSearchEdit& AEdSearch, TSearchFields SearchFields, ISearchView& AView,
                             TWorkerSearch WorkerSearch)
    : edSearch(AEdSearch), FSearchFields(std::move(SearchFields)), View(AView), FWorkerSearch(std::move(WorkerSearch))
{
  edSearch.OnChange = [this] { SearchChange(); };
  View.Widget()->installEventFilter(this);
}

TSearchHelper::~TSearchHelper()
{
  FWorkerStop.request_stop();
  edSearch.OnChange = nullptr;
  if (GlobalTimers) GlobalTimers->DelTimers(this);
}

bool TSearchHelper::IsSearchChar(const QString& KeyText)
{
  const QList<uint> chars = KeyText.toUcs4();
  if (chars.size() != 1) return false;
  const uint c = chars.front();
  static const QString kPunctuation = QStringLiteral("!#$%&'(),.;<=>@^_|~");
  return QChar::isLetter(c) || QChar::isDigit(c) || (c < 0x80 && kPunctuation.contains(QChar(c)));
}

bool TSearchHelper::eventFilter(QObject* Watched, QEvent* Event)
{
  if (Watched != View.Widget() || Event->type() != QEvent::KeyPress) return false;
  const auto* key = static_cast<QKeyEvent*>(Event);
  if (key->modifiers() & (Qt::AltModifier | Qt::ControlModifier)) return false;
  if (!IsSearchChar(key->text())) return false;
  edSearch.Edit()->setFocus();
  edSearch.SetText(FromQString(key->text()));
  edSearch.SetSelStart(static_cast<int>(key->text().size()));
  return true;
}

void TSearchHelper::SearchChange()
{
  QVX_ASSERT(GlobalTimers != nullptr, "No timer service");
  GlobalTimers->AddTimer(kSearchDelay, TTimerEvent(this, &TSearchHelper::Search), kSearchTimer, toReset);
}

bool TSearchHelper::Matches(const QString& UpperText) const
{
  return std::ranges::any_of(FSearchFields,
                             [&](const String& field) { return ContainsUpper(View.FieldText(field), UpperText); });
}

void TSearchHelper::Search()
{
  FWorkerStop.request_stop();
  FWorkerStop = std::stop_source();
  const QString text = QLocale().toUpper(ToQString(edSearch.Text()));
  std::vector<int> unmatched;
  View.BeginUpdate();
  for (int node = 0; node < View.NodeCount(); ++node) {
    if (!View.Locate(node)) continue;
    const bool hide = !text.isEmpty() && !Matches(text);
    if (hide) unmatched.push_back(node);
    View.SetFiltered(node, hide);
    // A hidden row keeps its check mark; the view hears of it so its checked
    // list can leave the row out.
    if (hide && View.IsChecked(node)) View.DoChecked(node);
  }
  View.EndUpdate();
  if (FWorkerSearch && !unmatched.empty()) {
    // A later run or the helper's end stops it; the token outlives the helper.
    const std::stop_token stop = FWorkerStop.get_token();
    FWorkerSearch(
        unmatched, [text](const String& Text) { return ContainsUpper(Text, text); },
        [this, stop](const std::vector<int>& Nodes) {
          if (!stop.stop_requested()) WorkerFound(Nodes);
        },
        stop);
  }
  if (AfterSearch) AfterSearch();
}

void TSearchHelper::WorkerFound(const std::vector<int>& Nodes)
{
  View.BeginUpdate();
  for (const int node : Nodes) View.SetFiltered(node, false);
  View.EndUpdate();
  if (AfterSearch) AfterSearch();
}

}  // namespace qvx::gui
