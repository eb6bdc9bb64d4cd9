#pragma once
// The search box above the message list and the incremental search over it.
// The search runs once, 400 ms after the user stops typing, and hides every row
// whose searched fields do not contain the text; text the window thread does not
// hold (a message's body) is searched off it, and rows it matches come back as
// they are found. Typing a letter while the list has the focus moves into the
// search box.
#include <QObject>
#include <QWidget>
#include <functional>
#include <stop_token>
#include <vector>

#include "Common/xTypes.h"

class QLabel;
class QLineEdit;

namespace qvx::gui {

class TSearchEdit final : public QWidget {
public:
  explicit TSearchEdit(QWidget* Owner = nullptr);

  String Text() const;
  void SetText(const String& Value);
  int SelStart() const;
  void SetSelStart(int Value);
  // Raised whenever the text changes.
  std::function<void()> OnChange;

  QLineEdit* Edit() const { return FEdit; }

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  QLabel* FImage;
  QLineEdit* FEdit;
};

// What the search needs of the list view: its nodes first to last, the row of
// each, and the filtered state the view hides.
class ISearchView {
public:
  virtual ~ISearchView() = default;
  // The widget whose keys may start a search.
  virtual QWidget* Widget() = 0;
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  virtual int NodeCount() const = 0;
  // Moves the list model to the node's row; false for a node without a row (a group).
  virtual bool Locate(int Node) = 0;
  // The text of the list model's field of that name in the row Locate moved to.
  virtual String FieldText(const String& Field) const = 0;
  virtual void SetFiltered(int Node, bool Value) = 0;
  virtual bool IsChecked(int Node) const = 0;
  // Raises the view's check event for the node.
  virtual void DoChecked(int Node) = 0;
};

// The names of the list model's fields whose text is searched.
using TSearchFields = TStringList;

class TSearchHelper final : public QObject {
public:
  // Any thread: whether a text contains the search text.
  using TTextMatch = std::function<bool(const String& Text)>;
  // Window thread: nodes whose text matched.
  using TFoundNodes = std::function<void(const std::vector<int>& Nodes)>;
  // Searches text the window thread does not hold (a message's body) off the
  // window thread: hands Found the nodes whose text Matches accepts, as they
  // are found, until Stop is requested.
  using TWorkerSearch =
      std::function<void(const std::vector<int>& Nodes, TTextMatch Matches, TFoundNodes Found, std::stop_token Stop)>;

  // Takes over edSearch's OnChange and the keys of the view's widget. The
  // rows none of SearchFields matches are hidden at once; with WorkerSearch
  // they are searched further and shown again when their text matches.
  TSearchHelper(TSearchEdit& edSearch, TSearchFields SearchFields, ISearchView& View,
                TWorkerSearch WorkerSearch = nullptr);
  ~TSearchHelper() override;

  // Whether a key's text starts a search: exactly one character, a letter of any
  // alphabet, a digit or one of the set below.
  static bool IsSearchChar(const QString& KeyText);
  // After every search run.
  std::function<void()> AfterSearch;
  // Runs the search at once over the view's nodes as they are now: a list
  // filled again keeps hiding what the search text hides.
  void Search();

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void SearchChange();
  bool Matches(const QString& UpperText) const;
  // Shows the nodes the worker search found.
  void WorkerFound(const std::vector<int>& Nodes);

  TSearchEdit& edSearch;
  TSearchFields FSearchFields;
  ISearchView& View;
  TWorkerSearch FWorkerSearch;
  // Ends the worker search of the previous run.
  std::stop_source FWorkerStop;
};

}  // namespace qvx::gui
