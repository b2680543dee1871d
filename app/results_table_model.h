#pragma once
// The results as a table in the window: one row per line of the list, read straight from the
// window's result rows (no copy, no widget per cell), and the proxy that sorts it and shows the
// rows of one status.

#include <QAbstractTableModel>
#include <QList>
#include <QSortFilterProxyModel>
#include <QString>
#include <optional>

#include "run/result_table.h"

class ResultsTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // The site's contacts come after the status, in the order of the workbook's columns.
  enum Column {
    kLine,
    kAddress,
    kTitle,
    kNumbers,
    kPages,
    kStatus,
    kEmails,
    kProfiles,
    kContactPage,
    kColumnCount
  };
  // A row's RowStatus as an int, for the status filter.
  static constexpr int kStatusRole = Qt::UserRole + 1;

  // The model reads table's rows; rows reach the table through AppendRows and Clear, so that
  // the views hear of every change.
  explicit ResultsTableModel(ResultTable& table, QObject* parent = nullptr);

  // Appends rows to the table as one insertion: a batch of a run costs one update of the views.
  void AppendRows(const QList<SiteRecord>& rows);
  void Clear();
  // The row of the table; null beyond the rows shown.
  const SiteRecord* RowAt(int row) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 private:
  ResultTable& table_;
  int shown_ = 0;  // rows the views know of: a row appended to the table elsewhere waits
};

// A row's numbers, each once by its E.164 form (with its extension: "+78432154888 доб. 12"),
// a number without one as written; joined by ", ".
QString NumbersCellText(const SiteRecord& row);
// One line per number of the cell: the number, then the forms the site wrote it in.
QString NumbersCellToolTip(const SiteRecord& row);
// The pages where the row's numbers were found, each once, in the order found.
QString PagesCellText(const SiteRecord& row);
// The tooltips of the e-mail and profile cells (whose text is EmailListText and
// ProfileListText): a line per address or profile with the page it was found on.
QString EmailsCellToolTip(const SiteRecord& row);
QString ProfilesCellToolTip(const SiteRecord& row);

// The choices of the status filter, in the order of its box: "Все" (no status) first.
struct StatusChoice {
  QString text;
  std::optional<RowStatus> status;
};
QList<StatusChoice> StatusChoices();

// Sorts by the column clicked (the line numbers as numbers) and shows all rows or those of one
// status.
class ResultsFilterModel : public QSortFilterProxyModel {
  Q_OBJECT

 public:
  explicit ResultsFilterModel(QObject* parent = nullptr);
  void ShowStatus(std::optional<RowStatus> status);

 protected:
  bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

 private:
  std::optional<RowStatus> status_;
};

// Rows of a model as text that a spreadsheet pastes into columns: the display text of every
// column, separated by tabs, a line per row; a tab or line break inside a field becomes a space.
QString TabSeparatedRows(const QAbstractItemModel& model, const QList<int>& rows);
