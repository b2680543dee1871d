#pragma once
// Local numbers: numbers written without their area code ("45-67-89"), as a town's firms write
// them, found in the text a reader sees and completed with the code that the page or the site
// states: "45-67-89" on a site whose other numbers are written "(4852) 45-67-89" is
// +74852456789 to a caller.
//
//   FindLocalNumbers   the local numbers of a page's visible text, completed where the page
//                      states their code
//   CompleteAreaCodes  completes a site's local numbers with the one code its numbers state
//
// A local number is listed only where a reader takes it for a telephone number, since digits
// in groups are also dates, prices, codes and requisites:
//   - Its shape: 7, 6 or 5 digits in the groups 3-2-2, 2-2-2 or 1-2-2 ("748-78-96",
//     "45-67-89", "4-56-78"), all joined by hyphens or all by spaces, not beginning with 0.
//     Two groups ("21-548", "123-456") are article numbers and ranges as often as numbers.
//   - It stands apart: no digit, letter, "+", "/", "№" or hyphen joins it on either side, and no
//     "." or ":" with a digit after it (a date "12.05.20", a time). A longer run of groups
//     ("12-34-56-78", "12 345-67") is no local number, though numbers of the shape that only
//     spaces part ("45-67-89 45-67-90") are a list of them.
//   - Its context, on its line of the visible text, before it: a phone word ("тел", "телефон",
//     "т.", "факс", "tel", "phone", "fax", "звоните", "позвонить") or sign (☎, 📞), a stated code
//     ("код города 4852", "код 4852", "(4852)", "8 (4852)"; a code of Russia's: 3 to 5 digits
//     from 3, 4 or 8, not 800), or a number just before it in a list ("(4852) 45-67-89,
//     45-67-90"). Between the context and the number stand only spaces, punctuation, remarks
//     in brackets without digits ("(приёмная)"), other phone words and at most three other
//     words ("Телефон отдела продаж: 45-67-89"); a number that reads as a date (2-2-2 whose
//     first group is a day and second a month) takes no other words.
//   - No word that names a requisite or an order ("ИНН", "заказ", "№") comes just before it,
//     no currency, unit of amounts or time follows it ("руб.", ":30"), nor a year one that
//     reads as a date ("12-05-20 г.").
//
// Its code, on the page: that of the number just before it in a list, as that number is
// written; otherwise the code stated last before it on its line. The number is completed when
// code and local number make ten digits that read as a valid number.

#include <QString>
#include <QStringView>
#include <vector>

#include "harvest/found_number.h"
#include "harvest/phone_numbers.h"

// A local number found in a text.
struct LocalNumber {
  QString written;      // as the text writes it
  QString e164;         // with the code the page states; "" when none fits
  qsizetype begin = 0;  // where written begins in the text
};

// The local numbers of text, a page's visible text with its blocks on lines of their own, in
// text order; numbers are the numbers of the same text with their codes (FindWrittenNumbers),
// whose digits are none of a local number's. One pass over the text.
std::vector<LocalNumber> FindLocalNumbers(QStringView text,
                                          const std::vector<phone_numbers::WrittenNumber>& numbers);

// Completes the site's numbers that have no E.164 form because they were written without their
// area code, when the site states exactly one code that fits them: another of its numbers is
// written with that code and a local part of the same length (phone_numbers::StatedAreaCode),
// or was completed with it on its page. The written form stays; e164 gets the code and
// areaCodeFromSite is set. A completed number that the list already holds under the same E.164
// form is dropped. Called once per site, after its last page.
void CompleteAreaCodes(PhoneList& numbers);
