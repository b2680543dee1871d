#pragma once
// The results as an XLSX workbook, which a spreadsheet opens with no import dialog: Cyrillic
// as written and every number as text.

#include <QByteArray>

#include "run/result_table.h"

// The whole workbook: one sheet, "Результаты", with the CSV's header and four columns, then
// "Телефоны (+7)": the E.164 forms kept with the row's numbers, each once, joined by ", " (a
// number without one left out), "Состояние": what became of the line (StatusText), and the
// site's contacts: "Почта" (the addresses, joined by ", "), "Мессенджеры и соцсети" (each
// profile as "kind url", joined by ", ") and "Страница контактов" (its address). The contacts'
// columns come last and are always there, empty when the run did not look for contacts, so
// that the columns before them stay where scripts read them and every workbook has one shape.
// Every cell is a text cell, so nothing a page wrote becomes a number, a date or a formula;
// the values are written as found (no quote doubled, no apostrophe in front of a formula sign),
// less the characters that XML cannot hold, and cut at a cell's 32767 characters. The header row is
// bold and frozen and carries an autofilter; each column is as wide as its text, up to a limit.
// Throws HarvestError with a message for the user when the workbook cannot be made (no temporary
// folder, or more rows than a sheet holds).
QByteArray ResultsXlsx(const ResultTable& table);
