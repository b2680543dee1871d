#include "results_workbook.h"

#include <xlsxwriter.h>
#include <QFile>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <array>

#include "errors.h"

namespace {

constexpr int kColumns = 9;
constexpr qsizetype kMostCellCharacters = 32767;  // a spreadsheet's limit for one cell
constexpr qsizetype kMostRows = LXW_ROW_MAX - 1;  // below the header
constexpr qsizetype kWidestColumn = 60;           // in characters
constexpr qsizetype kFilterButton = 3;            // the autofilter's button beside the header

using Cells = std::array<QString, kColumns>;

const Cells& Header() {
  static const Cells header = {QStringLiteral("URL из списка"),
                               QStringLiteral("URL загруженный"),
                               QStringLiteral("Заголовок"),
                               QStringLiteral("Телефон"),
                               QStringLiteral("Телефоны (+7)"),
                               QStringLiteral("Состояние"),
                               QStringLiteral("Почта"),
                               QStringLiteral("Мессенджеры и соцсети"),
                               QStringLiteral("Страница контактов")};
  return header;
}

// What a cell can hold: XML 1.0 takes tab, LF, CR and the characters from U+0020 on, but no
// surrogate without its other half, U+FFFE or U+FFFF; the rest is dropped. A value beyond a
// cell's limit is cut there, never between the halves of a surrogate pair.
QString CellText(const QString& value) {
  QString text;
  text.reserve(value.size());
  for (qsizetype i = 0; i < value.size(); ++i) {
    const char16_t c = value[i].unicode();
    if (QChar::isHighSurrogate(c)) {
      if (i + 1 < value.size() && QChar::isLowSurrogate(value[i + 1].unicode())) {
        text += value[i];
        text += value[++i];
      }
      continue;
    }
    const bool allowedControl = c == u'\t' || c == u'\n' || c == u'\r';
    if ((c < 0x20 && !allowedControl) || QChar::isLowSurrogate(c) || c == 0xFFFE || c == 0xFFFF) {
      continue;
    }
    text += value[i];
  }
  if (text.size() > kMostCellCharacters) {
    const bool pairCut = text[kMostCellCharacters - 1].isHighSurrogate();
    text.truncate(kMostCellCharacters - (pairCut ? 1 : 0));
  }
  return text;
}

// The fifth column: the E.164 forms of the row's numbers, each once, in the order of their
// first number; a number without one is left out.
QString E164Cell(const PhoneList& numbers) {
  QStringList forms;
  QSet<QString> seen;
  for (const FoundNumber& number : numbers) {
    if (number.e164.isEmpty() || seen.contains(number.e164)) continue;
    seen.insert(number.e164);
    forms.append(number.e164);
  }
  return forms.join(QStringLiteral(", "));
}

Cells RowCells(const SiteRecord& row) {
  return {CellText(row.origUrl),
          CellText(row.urlParsed),
          CellText(row.title),
          CellText(JoinWritten(row.numbers, u"|")),
          E164Cell(row.numbers),
          CellText(StatusText(row)),
          CellText(EmailListText(row)),
          CellText(ProfileListText(row)),
          CellText(row.contacts.contactPage)};
}

std::array<qsizetype, kColumns> ColumnWidths(const ResultTable& table) {
  std::array<qsizetype, kColumns> widths{};
  for (int c = 0; c < kColumns; ++c) widths[c] = Header()[c].size() + kFilterButton;
  for (const SiteRecord& row : table.rows) {
    const Cells cells = RowCells(row);
    for (int c = 0; c < kColumns; ++c) widths[c] = std::max(widths[c], cells[c].size());
  }
  for (qsizetype& width : widths) width = std::min(width + 2, kWidestColumn);
  return widths;
}

[[noreturn]] void Fail(const QString& reason) {
  throw HarvestError(QStringLiteral("Не удалось составить книгу Excel: %1.").arg(reason));
}

// workbook_close writes the file and frees the workbook. After a failure part-way it is still
// called, to free it; what it writes then stays in the temporary folder.
struct WorkbookCloser {
  lxw_workbook*& workbook;
  ~WorkbookCloser() {
    if (workbook) workbook_close(workbook);
  }
};

void Check(lxw_error error) {
  if (error != LXW_NO_ERROR) Fail(QString::fromUtf8(lxw_strerror(error)));
}

}  // namespace

QByteArray ResultsXlsx(const ResultTable& table) {
  if (table.rowCount() > kMostRows) {
    Fail(
        QStringLiteral("строк результатов %1, а лист вмещает %2; выгрузите их в CSV или JSON Lines")
            .arg(table.rowCount())
            .arg(kMostRows));
  }
  // libxlsxwriter writes a file (and its own temporary files): all of them go into a folder of
  // our own, and the workbook comes back as bytes, to be put in place whole.
  const QTemporaryDir folder;
  if (!folder.isValid()) Fail(folder.errorString());
  const QString path = folder.filePath(QStringLiteral("results.xlsx"));
  const QByteArray encodedPath = QFile::encodeName(path);
  QByteArray temporaryFolder = QFile::encodeName(folder.path());
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;  // rows go to disk as they are written
  options.tmpdir = temporaryFolder.data();
  lxw_workbook* workbook = workbook_new_opt(encodedPath.constData(), &options);
  if (!workbook) Fail(QStringLiteral("libxlsxwriter не создал книгу"));
  {
    const WorkbookCloser closer{workbook};
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Результаты");
    lxw_format* bold = workbook_add_format(workbook);
    if (!sheet || !bold) Fail(QStringLiteral("libxlsxwriter не создал лист"));
    format_set_bold(bold);

    const std::array<qsizetype, kColumns> widths = ColumnWidths(table);
    for (int c = 0; c < kColumns; ++c) {
      Check(worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), double(widths[c]), nullptr));
    }
    worksheet_freeze_panes(sheet, 1, 0);
    Check(worksheet_autofilter(sheet, 0, 0, lxw_row_t(table.rowCount()), kColumns - 1));

    // Strings only: a string cell is text whatever it holds. An empty value makes no cell.
    const auto writeRow = [&](lxw_row_t row, const Cells& cells, lxw_format* format) {
      for (int c = 0; c < kColumns; ++c) {
        Check(worksheet_write_string(sheet, row, lxw_col_t(c), cells[c].toUtf8().constData(),
                                     format));
      }
    };
    writeRow(0, Header(), bold);
    for (qsizetype row = 0; row < table.rowCount(); ++row) {
      writeRow(lxw_row_t(row + 1), RowCells(table.rows[row]), nullptr);
    }
    const lxw_error closed = workbook_close(workbook);
    workbook = nullptr;
    Check(closed);
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) Fail(file.errorString());
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) Fail(file.errorString());
  return bytes;
}
