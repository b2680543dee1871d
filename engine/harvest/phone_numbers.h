#pragma once
// Telephone numbers in their international form, read by libphonenumber.

#include <QString>

// The number as written ("8 (916) 123-45-67", "+7 495 123 45 67") in E.164 form
// ("+79161234567"), a number without a country code read as a Russian one; "" when it has no
// such form (libphonenumber cannot read it, or its length fits no number of its country).
QString E164(const QString& written);
