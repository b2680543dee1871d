#pragma once
// A telephone number found on a site, as a value: what the search gives, and what a row, the
// journal and every results file keep of it. Only a writer joins numbers into text.

#include <QList>
#include <QString>
#include <QStringView>

struct FoundNumber {
  enum class How : quint8 {
    kPattern,     // one of the four patterns
    kWideSearch,  // the search for every written form, after the patterns
  };
  // As the page writes it: trimmed, no-break spaces made spaces. An extension stays in it
  // ("8-843-215-48-88 доб. 12"); the list separators of the formats ("," and "|") never do.
  QString written;
  QString e164;       // the E.164 form without the extension; "" when the number has none
  QString extension;  // the digits of an extension written with it ("12"); "" for none
  QString page;       // the address of the page where the site's search first found it
  How how = How::kPattern;
  // The number was written without its area code, and the code came from elsewhere on the site
  // (another of its numbers, or "код города 4852" written before it): e164 holds the code,
  // written does not.
  bool areaCodeFromSite = false;

  friend bool operator==(const FoundNumber&, const FoundNumber&) = default;
};

// A site's numbers, in the order found, each written form once.
using PhoneList = QList<FoundNumber>;

// The written forms joined by separator: "," gives the phone list as the results view shows it.
QString JoinWritten(const PhoneList& numbers, QStringView separator);

// Whether the list already holds phone: one of its numbers is written exactly so, or the list's
// only number is written so in another letter case.
bool HoldsWritten(const PhoneList& numbers, QStringView phone);
