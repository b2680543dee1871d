#pragma once
// The result of a run: parallel lists, one entry per processed line of the URL list.
// Owned by the front end; emptied and filled by the run; read by the export.

#include <QList>
#include <QStringList>

// One row of the table: what one line of the list gave.
struct SiteRecord {
  QString origUrl;         // the line as entered
  QString urlParsed;       // the address loaded
  QString phones;          // the phone list, numbers joined by ","
  QString title;           // the page title
  QStringList phonePages;  // for each number of the list, the page it was first found on
  QString error;           // the message of the site's failure; "" when it did not fail

  friend bool operator==(const SiteRecord&, const SiteRecord&) = default;
};

struct ResultTable {
  QStringList Data_OrigUrl;    // the line as entered
  QStringList Data_UrlParsed;  // the address loaded
  QStringList Data_ICQ;        // the phone list, numbers joined by ","
  QStringList Data_Title;      // the page title
  // For each number of the phone list, in its order: the address of the page it was first
  // found on.
  QList<QStringList> Data_PhonePages;
  QStringList Data_Error;  // the message of the site's failure; "" when it did not fail

  qsizetype rowCount() const { return Data_OrigUrl.size(); }
  SiteRecord Record(qsizetype row) const {
    return {Data_OrigUrl.at(row), Data_UrlParsed.at(row),  Data_ICQ.at(row),
            Data_Title.at(row),   Data_PhonePages.at(row), Data_Error.at(row)};
  }
  void Append(const SiteRecord& record) {
    Data_OrigUrl.append(record.origUrl);
    Data_UrlParsed.append(record.urlParsed);
    Data_ICQ.append(record.phones);
    Data_Title.append(record.title);
    Data_PhonePages.append(record.phonePages);
    Data_Error.append(record.error);
  }
  void clear() {
    Data_OrigUrl.clear();
    Data_UrlParsed.clear();
    Data_ICQ.clear();
    Data_Title.clear();
    Data_PhonePages.clear();
    Data_Error.clear();
  }
};
