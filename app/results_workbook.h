#pragma once
// The results as an XLSX workbook, which a spreadsheet opens with no import dialog: Cyrillic
// as written and every number as text.

#include <QByteArray>

#include "run/result_table.h"

// The whole workbook: one sheet, "Результаты", with the CSV's header and four columns, then
// "Телефоны (+7)": the row's numbers in E.164 form, each once, joined by ", ". Every cell is a
// text cell, so nothing a page wrote becomes a number, a date or a formula; the values are
// written as found (the title's quotes single, no apostrophe in front of a formula sign), less
// the characters that XML cannot hold, and cut at a cell's 32767 characters. The header row is
// bold and frozen and carries an autofilter; each column is as wide as its text, up to a limit.
// Throws HarvestError with a message for the user when the workbook cannot be made (no
// temporary folder, or more rows than a sheet holds).
QByteArray ResultsXlsx(const ResultTable& table);
