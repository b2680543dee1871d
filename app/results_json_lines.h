#pragma once
// The results as JSON Lines, for scripts: one object a row of the result table.

#include <QByteArray>

#include "run/result_table.h"

// One JSON object a row, in table order, each on a line of its own (ending with LF), UTF-8:
//   line        the list line's number, from 1
//   list_line   the line as entered
//   loaded_url  the address loaded
//   title       the page title as the page wrote it
//   numbers     [{"text": as written, "e164": "+7..." or null, "page": where the run first
//               found it, or null when the table does not say}]; a number written with an
//               extension has "extension": its digits ("12"), after "e164"; a number written
//               without its area code, which the site gave elsewhere, has "area_code": "site"
//               before "page"
//   emails      [{"address", "page"}]: the site's e-mail addresses, in the order found
//   profiles    [{"kind", "url", "page"}]: its messenger and social profiles ("vk", "whatsapp",
//               ...), in the order found
//   contact_page  the address of the site's contacts page, or null
//   error       the message of the site's failure, or null
// emails, profiles and contact_page are in every object, empty ([] and null) when the run did
// not look for contacts, so that a script reads every file the same way.
//   status      what became of the line: "loaded", "no_numbers", "failed", "not_loaded" (a
//               stop came first), "repeat" (an earlier line named its site), "blank"
// A surrogate without its other half becomes U+FFFD. Control characters and the line ends of
// Unicode (U+0085, U+2028, U+2029) are written escaped, so that a reader that splits the text
// into lines at any of them sees one line an object.
QByteArray ResultsJsonLines(const ResultTable& table);

// The object of one row as the file holds it, its line ending included; lineNumber from 1.
void AppendJsonLine(QByteArray& out, const SiteRecord& row, qsizetype lineNumber);
