#pragma once
// E-mail addresses as pages write them for their visitors: plainly, behind mailto links, and in
// the disguises people use against address harvesters.
//
//   FindInText   the addresses of a reader's text, plain or disguised, in text order
//   FromMailto   the addresses of a mailto link
//
// An address is a local part of ASCII letters, digits, ".", "_", "-" and "+" (64 at most) and a
// domain of two labels or more, all Latin (punycode included) or all Cyrillic, whose last label
// is a top-level domain: Latin letters, not a file's extension (png, jpg, js, css ...), or one of
// the Cyrillic ones (рф, рус, москва ...). Addresses are given lower-cased; none is given that no
// firm would write for its visitors: a template's placeholder (name@example.com,
// name@email.ru, your@domain.com, pochta@mail.com ...) or a counter's rating@mail.ru.
//
// The disguises read, in any letter case: "info[at]firma.ru" (with ( ), { } or < > too, "собака"
// for "at", or "(@)"), "info @ firma . ru" (an "@" with spaces on both sides, or after it, lets
// each dot stand between spaces), "firma[dot]ru" and "firma (точка) ru" for a dot, and the words
// alone, "info at firma dot ru" and "info собака firma точка ru", only after a word of mail
// ("E-mail:", "почта", "пишите") on the same line, with every dot of the domain written as a
// word, a common top-level domain last and no article or pronoun among the labels ("at the dot
// com" is no address). A disguise may put up to 16 spaces around its words. An "@" with a space
// before it and none after it begins a handle ("Telegram @firma"), not an address.

#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>

namespace email_addresses {

struct FoundAddress {
  QString address;  // lower-cased
  qsizetype at;     // where its local part begins in the text
};

// The addresses of text (as contact_text reads a page). joints: the ascending positions where a
// tag joined two pieces of the text: a local part never reaches back over one, and a domain
// that is complete where one stands ends there ("<b>E-mail</b>info@firma.ru</a><a>Contacts"
// gives info@firma.ru). Costs time linear in the text's length.
std::vector<FoundAddress> FindInText(QStringView text, const std::vector<qsizetype>& joints);

// The addresses of a link read as a browser reads it, when it is a mailto link ("mailto:" in
// any letter case): its query dropped, percent escapes decoded as UTF-8, addresses separated by
// "," or ";".
QStringList FromMailto(QStringView link);

}  // namespace email_addresses
