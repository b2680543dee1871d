#pragma once
// The result of a run: one row per processed line of the URL list, in list order.
// Owned by the front end; filled by the run; read by the writers of the results.

#include <QList>
#include <QString>

#include "harvest/contacts.h"
#include "harvest/found_number.h"

// What became of a line.
enum class RowStatus : quint8 {
  kLoaded,     // its site was loaded and gave numbers
  kNoNumbers,  // its site was loaded and gave none
  kFailed,     // its site failed: error says why
  kNotLoaded,  // a stop came before its site was loaded (rows after it were committed)
  kRepeat,     // an earlier line named its site: the row takes that line's outcome
  kBlank,      // a blank line
};

// One row of the table: what one line of the list gave. Every value is kept as found; the
// writers of the results quote, escape and join.
struct SiteRecord {
  QString origUrl;    // Data_OrigUrl: the line as entered
  QString urlParsed;  // Data_UrlParsed: the address loaded
  PhoneList numbers;  // Data_ICQ: the phone list, in the order found, each with its page
  QString title;      // Data_Title: the page title, as the page gives it
  QString error;      // the message of the site's failure; "" when it did not fail
  RowStatus status = RowStatus::kNoNumbers;
  qsizetype repeatOf = -1;  // kRepeat: the list line (from 0) that loaded the site
  // E-mail addresses, profiles and the contacts page, when the run looked for them.
  SiteContacts contacts;

  friend bool operator==(const SiteRecord&, const SiteRecord&) = default;
};

// The status as the window and the workbook show it: "загружен", "нет номеров",
// "ошибка: MESSAGE", "не загружен: остановлено", "повтор строки N" (N from 1), "" for a blank.
QString StatusText(const SiteRecord& row);
// As JSON Lines writes it: "loaded", "no_numbers", "failed", "not_loaded", "repeat", "blank".
QString StatusName(RowStatus status);
// The status of a row that loaded its site (or took a row from the journal of an earlier run).
RowStatus StatusOfLoaded(const SiteRecord& row);

struct ResultTable {
  QList<SiteRecord> rows;

  qsizetype rowCount() const { return rows.size(); }
  void Append(const SiteRecord& record) { rows.append(record); }
  void clear() { rows.clear(); }

  friend bool operator==(const ResultTable&, const ResultTable&) = default;
};

// A row's phone list as the results view shows it: the written forms joined by ",".
inline QString PhoneListText(const SiteRecord& row) { return JoinWritten(row.numbers, u","); }

// A profile as the results table and the workbook show it: "kind url".
inline QString ProfileText(const FoundProfile& profile) {
  return profile.kind + u' ' + profile.url;
}
// A row's e-mail addresses, and its profiles (ProfileText), in the order found, joined by ", ".
QString EmailListText(const SiteRecord& row);
QString ProfileListText(const SiteRecord& row);
