/*
 * Serves the window's result rows to Qt views straight from the shared ResultTable. The table
 * model counts only the rows it has announced (shown_), so a row appended to the table by other
 * code stays hidden until the next AppendRows, whose insertion brings it in too. The helper
 * functions build the number, page, e-mail and profile cells and their tooltips from a SiteRecord.
 * The filter proxy reads each row's status through kStatusRole, and TabSeparatedRows turns chosen
 * rows of any model into clipboard text.
 */
#include "results_table_model.h"

#include <QBrush>
#include <QColor>
#include <QStringList>
#include <algorithm>

namespace {

// The form a number is shown in: its E.164 form with its extension, or as written.
QString ShownForm(const FoundNumber& number) {
  // A number with no E.164 form is shown as the site wrote it; with one, its extension follows
  // after " доб. ".
  if (number.e164.isEmpty()) return number.written;
  if (number.extension.isEmpty()) return number.e164;
  return number.e164 + QStringLiteral(" доб. ") + number.extension;
}

// The shown forms of a row, each once in the order found, with the forms written for each.
struct ShownNumber {
  QString form;
  QStringList written;
};
// Groups numbers by shown form with a linear search, so a row of n numbers costs up to n²
// comparisons. If two numbers written differently carry the same e164, they give one entry holding
// both written forms, and a written form that repeats is kept once.
QList<ShownNumber> ShownNumbers(const SiteRecord& row) {
  QList<ShownNumber> shown;
  for (const FoundNumber& number : row.numbers) {
    const QString form = ShownForm(number);
    auto same = std::find_if(shown.begin(), shown.end(),
                             [&](const ShownNumber& s) { return s.form == form; });
    if (same == shown.end()) {
      shown.append({form, {number.written}});
    } else if (!same->written.contains(number.written)) {
      same->written.append(number.written);
    }
  }
  return shown;
}

// "what — page", or what alone when the page is not known.
QString FoundOn(const QString& what, const QString& page) {
  return page.isEmpty() ? what : what + QStringLiteral(" — ") + page;
}

}  // namespace

QString NumbersCellText(const SiteRecord& row) {
  QStringList forms;
  for (const ShownNumber& number : ShownNumbers(row)) forms.append(number.form);
  return forms.join(QStringLiteral(", "));
}

QString NumbersCellToolTip(const SiteRecord& row) {
  QStringList lines;
  for (const ShownNumber& number : ShownNumbers(row)) {
    lines.append(number.form + QStringLiteral(": ") + number.written.join(QStringLiteral("; ")));
  }
  return lines.join(u'\n');
}

QString PagesCellText(const SiteRecord& row) {
  QStringList pages;
  // Unlike the numbers cell, this walks every number, including those with no E.164 form; numbers
  // with an empty page are skipped, so a row with no known pages gives an empty cell.
  for (const FoundNumber& number : row.numbers) {
    if (!number.page.isEmpty() && !pages.contains(number.page)) pages.append(number.page);
  }
  return pages.join(QStringLiteral(", "));
}

QString EmailsCellToolTip(const SiteRecord& row) {
  QStringList lines;
  for (const FoundEmail& email : row.contacts.emails) {
    lines.append(FoundOn(email.address, email.page));
  }
  return lines.join(u'\n');
}

QString ProfilesCellToolTip(const SiteRecord& row) {
  QStringList lines;
  for (const FoundProfile& profile : row.contacts.profiles) {
    lines.append(FoundOn(ProfileText(profile), profile.page));
  }
  return lines.join(u'\n');
}

QList<StatusChoice> StatusChoices() {
  // The first entry's nullopt is what makes ResultsFilterModel accept every row.
  return {{QStringLiteral("Все"), std::nullopt},
          {QStringLiteral("Загружены"), RowStatus::kLoaded},
          {QStringLiteral("Нет номеров"), RowStatus::kNoNumbers},
          {QStringLiteral("Ошибки"), RowStatus::kFailed},
          {QStringLiteral("Не загружены"), RowStatus::kNotLoaded},
          {QStringLiteral("Повторы"), RowStatus::kRepeat}};
}

// ---- The model ----

ResultsTableModel::ResultsTableModel(ResultTable& table, QObject* parent)
    : QAbstractTableModel(parent), table_(table), shown_(int(table.rowCount())) {}

// Takes the first new index from shown_, not from the table, so rows appended directly since the
// last call fall between first and the new rows and are announced in the same insertion. Example:
// shown_ 10, table holding 12, 3 rows passed: first 10, last 14, and five rows appear.
void ResultsTableModel::AppendRows(const QList<SiteRecord>& rows) {
  if (rows.isEmpty()) return;
  // Rows appended to the table elsewhere come into view with these.
  const int first = shown_;
  const int last = int(table_.rowCount() + rows.size()) - 1;
  beginInsertRows(QModelIndex(), first, last);
  // Rows enter the table between begin and end, so the views never see a count that disagrees with
  // shown_.
  for (const SiteRecord& row : rows) table_.Append(row);
  shown_ = last + 1;
  endInsertRows();
}

void ResultsTableModel::Clear() {
  beginResetModel();
  table_.clear();
  shown_ = 0;
  endResetModel();
}

const SiteRecord* ResultsTableModel::RowAt(int row) const {
  // Checks both bounds: shown_ hides rows the views were not told of, and the table's own count
  // guards against a table that holds fewer rows than shown_.
  if (row < 0 || row >= shown_ || row >= table_.rowCount()) return nullptr;
  return &table_.rows.at(row);
}

int ResultsTableModel::rowCount(const QModelIndex& parent) const {
  // A flat table: any valid parent has no children.
  return parent.isValid() ? 0 : shown_;
}

int ResultsTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QVariant ResultsTableModel::data(const QModelIndex& index, int role) const {
  // Every role goes through RowAt, so an index beyond shown_ yields an empty QVariant.
  const SiteRecord* row = RowAt(index.row());
  if (!row) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
      switch (index.column()) {
        case kLine:
          // A number, so that the column sorts as numbers do.
          return role == Qt::DisplayRole ? QVariant(index.row() + 1) : QVariant();
        case kAddress:
          // These cells answer both roles with the same text, so a long address or title can be
          // read whole by hovering.
          return row->urlParsed;
        case kTitle:
          return row->title;
        case kNumbers:
          return role == Qt::DisplayRole ? NumbersCellText(*row) : NumbersCellToolTip(*row);
        case kPages:
          return PagesCellText(*row);
        case kStatus:
          return StatusText(*row);
        case kEmails:
          return role == Qt::DisplayRole ? EmailListText(*row) : EmailsCellToolTip(*row);
        case kProfiles:
          return role == Qt::DisplayRole ? ProfileListText(*row) : ProfilesCellToolTip(*row);
        case kContactPage:
          return row->contacts.contactPage;
      }
      return {};
    case Qt::TextAlignmentRole:
      if (index.column() == kLine) return int(Qt::AlignRight | Qt::AlignVCenter);
      return {};
    case Qt::BackgroundRole:
      // Failed rows are tinted light red and not-loaded rows greyed; other statuses keep the
      // view's colours.
      if (row->status == RowStatus::kFailed) return QBrush(QColor(255, 220, 220));
      return {};
    case Qt::ForegroundRole:
      if (row->status == RowStatus::kNotLoaded) return QBrush(QColor(128, 128, 128));
      return {};
    case kStatusRole:
      // The raw status for ResultsFilterModel, which compares it with the chosen RowStatus as an
      // int.
      return int(row->status);
  }
  return {};
}

QVariant ResultsTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
    // Vertical headers and every role but display go to the base class.
    return QAbstractTableModel::headerData(section, orientation, role);
  }
  switch (section) {
    case kLine:
      return QStringLiteral("№");
    case kAddress:
      return QStringLiteral("URL загруженный");
    case kTitle:
      return QStringLiteral("Заголовок");
    case kNumbers:
      return QStringLiteral("Телефоны");
    case kPages:
      return QStringLiteral("Страницы");
    case kStatus:
      return QStringLiteral("Состояние");
    case kEmails:
      return QStringLiteral("Почта");
    case kProfiles:
      return QStringLiteral("Мессенджеры и соцсети");
    case kContactPage:
      return QStringLiteral("Страница контактов");
  }
  return {};
}

// ---- Sorting and the status filter ----

ResultsFilterModel::ResultsFilterModel(QObject* parent) : QSortFilterProxyModel(parent) {}

void ResultsFilterModel::ShowStatus(std::optional<RowStatus> status) {
  // Choosing the status already in force does nothing, sparing another pass of the filter over
  // every row.
  if (status == status_) return;
  status_ = status;
  invalidateFilter();
}

bool ResultsFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
  if (!status_) return true;
  // Asks the source model through data, so any source answering kStatusRole can be filtered;
  // sourceRow indexes the source, not the proxy.
  const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
  return sourceModel()->data(index, ResultsTableModel::kStatusRole).toInt() == int(*status_);
}

// ---- Copying ----

QString TabSeparatedRows(const QAbstractItemModel& model, const QList<int>& rows) {
  QString text;
  for (const int row : rows) {
    QStringList fields;
    // Uses the given model's display text, so through the proxy the rows follow its sorted order
    // and the line column gives its number as text.
    for (int column = 0; column < model.columnCount(); ++column) {
      QString field = model.data(model.index(row, column)).toString();
      // A tab would start another column, a line break another row.
      for (QChar& c : field) {
        // Only these five characters are replaced; other control characters pass through
        // unchanged.
        if (c == u'\t' || c == u'\n' || c == u'\r' || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator) {
          c = u' ';
        }
      }
      fields.append(field);
    }
    // Every row, the last included, ends with a newline; an empty rows list gives "", which
    // ResultsTableView treats as nothing to copy.
    text += fields.join(u'\t');
    text += u'\n';
  }
  return text;
}
