#pragma once
// The result of a run: four parallel lists, one entry per processed line of the URL list.
// Owned by the front end; emptied and filled by the run; read by the export.

#include <QStringList>

struct ResultTable {
  QStringList Data_OrigUrl;    // the line as entered
  QStringList Data_UrlParsed;  // the address loaded
  QStringList Data_ICQ;        // the phone list, numbers joined by ","
  QStringList Data_Title;      // the page title

  qsizetype rowCount() const { return Data_OrigUrl.size(); }
  void clear() {
    Data_OrigUrl.clear();
    Data_UrlParsed.clear();
    Data_ICQ.clear();
    Data_Title.clear();
  }
};
