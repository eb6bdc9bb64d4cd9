#include "gui/guiMailErrors.h"

#include <QPushButton>
#include <QVBoxLayout>
#include <fstream>

#include "Common/TextFileLines.h"
#include "Common/xFileUtil.h"
#include "Common/xTextUtil.h"
#include "Common/xToken.h"
#include "Common/xUnicode.h"
#include "Converter/Core/dmProject.h"
#include "platform/ui/uiHtmlView.h"
#include "platform/ui/uiQtString.h"

namespace qvx::gui {

namespace {

// A run's log never comes near this; a larger file is read to this point.
constexpr std::int64_t kMaxLogSize = 16 * 1024 * 1024;

// The line as HTML text: escaped, each tab four non-breaking spaces.
String LineHtml(StringView Line)
{
  String html;
  std::size_t start = 0;
  for (std::size_t tab; (tab = Line.find(u'\t', start)) != StringView::npos; start = tab + 1)
    html += EscapeHTMLText(Line.substr(start, tab - start), false) + u"&nbsp;&nbsp;&nbsp;&nbsp;";
  return html + EscapeHTMLText(Line.substr(start), false);
}

bool StartsWithError(StringView Line)
{
  return Line.size() >= 5 && TextEquals(Line.substr(0, 5), u"error");
}

}  // namespace

bool TMessageInfo::Read(const TStringList& Lines, std::size_t& Pos)
{
  Description.clear();
  Error.clear();
  while (Pos < Lines.size()) {
    const String& line = Lines[Pos++];
    if (!line.empty() && (line[0] == u'\t' || line[0] == u' ')) {
      if (!Description.empty()) Description += u"<br>";
      Description += LineHtml(line);
      continue;
    }
    if (!StartsWithError(line)) return false;
    Error = LineHtml(line);
    return true;
  }
  return false;
}

String MailErrorsHtml(const TStringList& Lines)
{
  String html;
  TMessageInfo info;
  for (std::size_t pos = 0; pos < Lines.size();)
    if (info.Read(Lines, pos))
      html += String(u"<font color=\"") + kMailErrorHeadingColor + u"\" size=\"+1\">" + info.Error + u"</font><br>" +
              info.Description + u"<p><hr><p>";
  return html;
}

TMailErrorGUIDialog::TMailErrorGUIDialog()
{
  setWindowTitle(QStringLiteral("Mail errors"));
  setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowSystemMenuHint);
  setSizeGripEnabled(true);
  resize(ScaleByDPI(376), ScaleByDPI(283));
  auto* layout = new QVBoxLayout(this);
  View = new THtmlView(this);
  QFont font = View->font();
  font.setPointSize(10);
  View->setFont(font);
  layout->addWidget(View, 1);
  auto* row = new QHBoxLayout;
  btnClose = new QPushButton(QStringLiteral("&Close"), this);
  btnClose->setDefault(true);
  row->addStretch();
  row->addWidget(btnClose);
  row->addStretch();
  layout->addLayout(row);
  connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
  SetCloseButton(btnClose);
}

std::int32_t TMailErrorGUIDialog::Run(void*, TGUIEventData* Data)
{
  const auto& data = dynamic_cast<const TGUIMailError&>(*Data);
  // "Show log window after the process is complete" turned off: no window.
  if (ProjectData && !ProjectData->GlobalOptions().ShowLogDialog) return 1;
  if (GetFileSize64(data.LogFileName) < 0 || !std::ifstream(StringToUtf8(data.LogFileName)).is_open()) return 1;
  const String text = DecodeTextFile(ReadFileHead(data.LogFileName, kMaxLogSize));
  View->setHtml(ToQString(MailErrorsHtml(SplitLines(text))));
  exec();
  return 0;
}

void RegisterMailErrorHook()
{
  GUIObjectManager().RegisterGUI(gtMailError, ClassReference<TMailErrorGUIDialog, IGUIObject>(u"TMailErrorGUIDialog"));
}

}  // namespace qvx::gui
