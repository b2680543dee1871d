#pragma once
// Finding telephone numbers in a page and gathering them into a site's phone list.

#include <QByteArray>
#include <QString>
#include <functional>

#include "harvest/found_number.h"

// The page text made ready for the search: "<br>", CR, LF and tab become spaces; script,
// noscript, "<style>" and object blocks and the insides of input tags are cut out, each leaving
// its final ">"; the first complete comment goes; the text is trimmed when anything was cut.
QString PrepareTextForSearch(const QString& text);

// The characters of a page that the patterns read, from its end (the search for every written
// form reads the whole page).
inline constexpr qsizetype kSearchedCharacters = 250000;

// Receives the text of each match, as matched, for its log line ("Найден телефон: ...").
using PhoneLog = std::function<void(const QString& matched)>;

// Which finders search a page: the four patterns alone, or after them the search for every
// written form of a number (phone_numbers.h).
enum class NumberSearch { kPatterns, kAllForms };

// Searches the last 250000 characters of the page, cleaned and in Windows-1251, with the four
// phone patterns in turn, and returns numbers with each new number appended, found on pageUrl:
// the match with its no-break spaces made spaces, then trimmed, with its E.164 form. A number
// already in the list (HoldsWritten) is not added again. A match of fewer than five digits, or
// one that ends with a digit that the text follows with another (the head of a longer number),
// is no number: it is neither logged nor listed, and the scan goes on after it. Every other
// match is handed to log.
// With kAllForms the whole page is then searched for every written form in what a reader sees
// of it (visible_text.h: its text without markup, hidden parts or attributes), then in the
// targets of its telephone links, each on its own, and the patterns' matches wait for it: a
// match is kept, logged and listed as above only when a reader sees it, when the visible text
// or a telephone link gives a number of the same E.164 form, or, for a match that has none,
// when the visible text holds its digits as a number writes them (a plus before them when the
// match has one; no requisite's name before them, no amount after them). So matches in
// attributes, drawings, other links' addresses ("skype:+88002507345") or requisites are neither
// listed nor logged. A kept match that the visible form writes with a plus apart before it
// ("+ 7 (3532) 44-15-12" for "7 (3532) 44-15-12") is logged and listed in that form. Then each
// number of every form is handed to log the same way and appended as written (an extension
// kept with it), unless a number of the list (this page's or an earlier page's) has the same
// E.164 form; the local numbers of the visible text (area_codes.h: "45-67-89" after "Тел.:")
// stand among them in text order, with the E.164 form that the code written before them gives
// (areaCodeFromSite set) or none, and a local number without one is appended unless the list
// holds it written so.
PhoneList FindPhones(const QString& page, PhoneList numbers, const PhoneLog& log,
                     NumberSearch search = NumberSearch::kPatterns,
                     const QString& pageUrl = QString());

// Makes ready, once in the process, what the first search would: the patterns and the number
// library (its metadata takes some ten milliseconds to load). A run calls it on a thread of its
// own while its first pages are on the way, so that no page waits for it.
void PrepareSearch(NumberSearch search);

// What "page.html" holds for a page that FindPhones searched: the text it searches (the last
// 250000 characters, cleaned) in UTF-8, every ill-formed UTF-16 unit as U+FFFD.
QByteArray SearchTextUtf8(const QString& page);
