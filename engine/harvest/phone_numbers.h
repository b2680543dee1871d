#pragma once
// Telephone numbers in every written form, read by libphonenumber as a reader in Russia reads
// them: a number without a country code is a Russian one, "8" before it is the trunk prefix.
//
//   E164                the E.164 form of a number as written
//   FindWrittenNumbers  every telephone number written in a text, requisites and amounts left out
//   NamedAsNoNumber     whether the words around some digits make them a requisite or an amount
//   StatedAreaCode      the area code that a landline number is written with ("4852")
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
  QString e164;         // its E.164 form, without the extension
  QString extension;    // the digits of an extension written with it ("доб. 12"); "" for none
  qsizetype begin = 0;  // where written begins in the text
};

// Every number in text that libphonenumber's matcher finds valid (region RU, leniency VALID), in
// text order, less the digit runs that are requisites, amounts, dates or times rather than
// telephone numbers (see the filter in the source).
// Reading a number costs the library some tens of microseconds, so each thread keeps what it
// found around the numbers it met (up to a bound), and a site's header and footer are read once
// per thread rather than on every page.
std::vector<WrittenNumber> FindWrittenNumbers(QStringView text);

// True when the words around the digits at [begin, end) of text make them something other than
// a telephone number: the word before names a requisite, an account, an amount or an order
// ("ИНН", "р/с", "цена", "заказ"...), or "№" stands before them, or a currency, a unit of
// amounts or a time follows them. The rule that FindWrittenNumbers applies to its numbers.
bool NamedAsNoNumber(QStringView text, qsizetype begin, qsizetype end);

// The area code that a Russian landline number (by its E.164 form) is written with, as the
// first group of its digits after the country code or the trunk prefix: "4852" for
// "+7 (4852) 30-30-30" or "8-4852-30-30-30", "495" for "(495) 123-45-67". "" for a mobile,
// toll-free or foreign number, which has no area code, and for one written without its code set
// apart ("84852303030"). The library reads every Russian number with a code of three digits
// (8 (485) 230-30-30), so only the written form tells a code of four or five.
QString StatedAreaCode(QStringView written, QStringView e164);

// Forgets the numbers and forms that this thread read, so that the next call reads them anew.
void ForgetNumbersMet();

}  // namespace phone_numbers
