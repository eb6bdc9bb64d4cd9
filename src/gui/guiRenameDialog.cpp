#include "gui/guiRenameDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

#include "Common/xFileUtil.h"
#include "Converter/Core/cmTask.h"
#include "Converter/Core/dmProject.h"
#include "platform/ui/uiQtString.h"

namespace qvx::gui {

namespace {

// The dialog's own results beside Accepted (Retry) and Rejected (Cancel).
constexpr int kSkip = 100;
constexpr int kSkipAll = 101;

}  // namespace

bool IsLeafName(const QString& Name)
{
  return !Name.isEmpty() && Name != QLatin1String(".") && Name != QLatin1String("..") && !Name.contains(u'/') &&
         !Name.contains(QChar(0));
}

TGUIRenameDialog::TGUIRenameDialog()
{
  setWindowTitle(QStringLiteral("Rename file"));
  resize(ScaleByDPI(341), ScaleByDPI(140));
  auto* layout = new QVBoxLayout(this);
  auto* head = new QHBoxLayout;
  auto* image = new QLabel(this);
  image->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(ScaleByDPI(32)));
  head->addWidget(image, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->addWidget(new QLabel(QStringLiteral("Can not rename file"), this));
  lbError = new QLabel(this);
  lbError->setTextFormat(Qt::PlainText);
  lbError->setAlignment(Qt::AlignCenter);
  lbError->setWordWrap(true);
  texts->addWidget(lbError);
  edFileName = new QLineEdit(this);
  texts->addWidget(edFileName);
  head->addLayout(texts, 1);
  layout->addLayout(head);

  auto* row = new QHBoxLayout;
  bnRetry = new QPushButton(QStringLiteral("&Retry"), this);
  btnSkipAll = new QPushButton(QStringLiteral("&Skip"), this);
  bnSkip = new QPushButton(QStringLiteral("Skip &All"), this);
  bnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
  for (QPushButton* button : {bnRetry, btnSkipAll, bnSkip, bnCancel}) {
    button->setAutoDefault(false);
    row->addWidget(button);
  }
  bnRetry->setDefault(true);
  layout->addLayout(row);
  connect(bnRetry, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
  connect(btnSkipAll, &QPushButton::clicked, this, [this] { done(kSkip); });
  connect(bnSkip, &QPushButton::clicked, this, [this] { done(kSkipAll); });
  connect(bnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(edFileName, &QLineEdit::textChanged, this, [this](const QString& Text) { bnRetry->setEnabled(IsLeafName(Text)); });
}

std::int32_t TGUIRenameDialog::Run(void*, TGUIEventData* Data)
{
  auto& data = dynamic_cast<TGUIRenameData&>(*Data);
  lbError->setText(ToQString(data.ErrorText));
  // The name is edited as a leaf; its folder stays.
  const String folder = ExtractFilePathAny(data.FileName);
  edFileName->setText(ToQString(ExtractFileNameAny(data.FileName)));
  bnRetry->setEnabled(IsLeafName(edFileName->text()));
  edFileName->setFocus();
  const int answer = exec();
  data.All = answer == kSkipAll;
  if (answer == QDialog::Accepted && IsLeafName(edFileName->text())) {
    data.FileName = folder + FromQString(edFileName->text());
    return crOK;
  }
  if (answer == kSkip || answer == kSkipAll) return crSkip;
  return crCancel;
}

void RegisterRenameHook()
{
  GUIObjectManager().RegisterGUI(gtRename, ClassReference<TGUIRenameDialog, IGUIObject>(u"TGUIRenameDialog"));
}

}  // namespace qvx::gui
