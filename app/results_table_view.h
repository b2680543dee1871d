#pragma once
// The table of results in the window: whole rows are selected, and Ctrl+C copies them as text
// that a spreadsheet pastes into columns.

#include <QList>
#include <QString>
#include <QTableView>

class ResultsTableView : public QTableView {
  Q_OBJECT

 public:
  explicit ResultsTableView(QWidget* parent = nullptr);

  // The selected rows in the order shown, as TabSeparatedRows gives them ("" for none).
  QString SelectedRowsText() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};
