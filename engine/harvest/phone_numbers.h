#pragma once
// Telephone numbers in every written form, read by libphonenumber as a reader in Russia reads
// them: a number without a country code is a Russian one, "8" before it is the trunk prefix.
//
//   E164                the E.164 form of a number as written
//   FindWrittenNumbers  every telephone number written in a text, requisites and amounts left out
//   ForgetNumbersMet    empties the calling thread's memory of the numbers it read
//
// All are safe to call from several threads at once.

#include <QString>
#include <QStringView>
#include <vector>

namespace phone_numbers {

// The E.164 form of a number as written: "8 (916) 123-45-67" and "+7 916 1234567" both give
// "+79161234567". Empty when the text holds no valid number (one whose digits fit a range in
// use in its country, by the library's metadata); an extension is no part of the form.
// Each thread keeps the forms it read, as it keeps the numbers below.
QString E164(QStringView written);

// A number found in a text.
struct WrittenNumber {
  // As the text writes it, from its first to its last character of the number; a plus written
  // apart before the country code is part of it, even across a space that the matcher does not
  // take ("+\u20097 (3532) 44-15-12", a thin space).
  QString written;
  QString e164;     // its E.164 form, without the extension
  QString extension;  // the digits of an extension written with it ("доб. 12"); "" for none
};

// Every number in text that libphonenumber's matcher finds valid (region RU, leniency VALID), in
// text order, less the digit runs that are requisites, amounts, dates or times rather than
// telephone numbers (see the filter in the source).
// Reading a number costs the library some tens of microseconds, so each thread keeps what it
// found around the numbers it met (up to a bound), and a site's header and footer are read once
// per thread rather than on every page.
std::vector<WrittenNumber> FindWrittenNumbers(QStringView text);

// Forgets the numbers and forms that this thread read, so that the next call reads them anew.
void ForgetNumbersMet();

}  // namespace phone_numbers
