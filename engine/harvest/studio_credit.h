#pragma once
// The credit that a web studio leaves on the sites it makes ("Разработка сайта — Studio,
// studio@web.ru"): its address and links are the studio's, not the firm's.

#include <QStringView>

// Whether what stands at "at" of a reader's text (as contact_text reads a page) belongs to a
// studio's credit: the words of one ("Разработка сайта", "Создание сайтов", "Сделано в",
// "Разработано", "Made by" ... in any letter case) end at most 80 characters before it
// (whitespace runs counted as one) on its line, or on the nearest line before that holds words
// when nothing but punctuation precedes it on its own; or label, a link's own words (its text,
// title and images' alt texts), holds them.
bool InStudioCredit(QStringView text, qsizetype at, QStringView label = {});
