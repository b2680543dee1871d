#pragma once
// The result of a run: one row per processed line of the URL list, in list order.
// Owned by the front end; filled by the run; read by the writers of the results.

#include <QList>
#include <QString>

#include "harvest/found_number.h"

// One row of the table: what one line of the list gave. Every value is kept as found; the
// writers of the results quote, escape and join.
struct SiteRecord {
  QString origUrl;    // Data_OrigUrl: the line as entered
  QString urlParsed;  // Data_UrlParsed: the address loaded
  PhoneList numbers;  // Data_ICQ: the phone list, in the order found, each with its page
  QString title;      // Data_Title: the page title, as the page gives it
  QString error;      // the message of the site's failure; "" when it did not fail

  friend bool operator==(const SiteRecord&, const SiteRecord&) = default;
};

struct ResultTable {
  QList<SiteRecord> rows;

  qsizetype rowCount() const { return rows.size(); }
  void Append(const SiteRecord& record) { rows.append(record); }
  void clear() { rows.clear(); }

  friend bool operator==(const ResultTable&, const ResultTable&) = default;
};

// A row's phone list as the results view shows it: the written forms joined by ",".
inline QString PhoneListText(const SiteRecord& row) { return JoinWritten(row.numbers, u","); }
