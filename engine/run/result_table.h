#pragma once
// The result of a run: parallel lists, one entry per processed line of the URL list.
// Owned by the front end; emptied and filled by the run; read by the export.

#include <QList>
#include <QStringList>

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
  void clear() {
    Data_OrigUrl.clear();
    Data_UrlParsed.clear();
    Data_ICQ.clear();
    Data_Title.clear();
    Data_PhonePages.clear();
    Data_Error.clear();
  }
};
