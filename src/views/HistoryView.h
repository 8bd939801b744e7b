#pragma once
// The "Fast Edit History" pane: one row per queued FastEdit edit of the active audio document, as
// the document's cut list writes them. A click shows the file as it was after that edit (a click
// below the rows: after all of them); a double click or Delete drops that edit and every later one
// once the user agreed. The Open row and the "History List" placeholder are never dropped.
#include <QWidget>

#include "document/CutList.h"

class QListWidget;
class QListWidgetItem;
class CVexorDoc;

namespace views {

class CHistoryView : public QWidget, public ICutListHistorySink {
  Q_OBJECT
 public:
  static constexpr unsigned kDeleteCommand = 59152, kViewChangesCommand = 59170;
  static constexpr const char* kPlaceholder = "History List";

  explicit CHistoryView(QWidget* parent = nullptr);

  // ICutListHistorySink: what the cut lists write.
  bool HasHistoryPane() const override { return true; }
  void DeleteAllRows() override;
  void AddOpenRow(const std::string& text) override;
  void AddEditRow(const char* iconKey, const std::string& typeText, const std::string& startText,
                  const std::string& endText) override;
  void SelectRow(int index) override;

  void AddEntry(const std::string& operation, const std::string& start, const std::string& stop);
  void ResetList();
  int CurrentRow() const { return m_currentRow; }
  QListWidget* List() const { return m_list; }

  // What a click, a double click and the two menu commands do (row -1: below the rows).
  void OnClickRow(int row);
  void OnDeleteRow(int row);
  void OnCommand(unsigned id);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void AddRow(const QString& text);
  // The active audio document, or null (the list is then emptied).
  CVexorDoc* ActiveDocument();
  void ShowContextMenu(const QPoint& globalPos);

  QListWidget* m_list;
  int m_currentRow = -1;
};

}  // namespace views
