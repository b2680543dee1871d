#pragma once
// Numbers in the files the program writes are in the "C" form whatever the desktop's language.
// Qt sets the C library's locale from the environment when the application object is made,
// and the workbook's XML is formatted with printf (libxlsxwriter): under ru_RU.UTF-8 it would
// hold decimal commas (width="29,7"), which spreadsheets refuse.

#include <clocale>

// Call right after the QCoreApplication (or QApplication) is made.
inline void KeepNumbersInCForm() { std::setlocale(LC_NUMERIC, "C"); }
