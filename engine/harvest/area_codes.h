#pragma once
// Local numbers completed with the area code their site states: "45-67-89" on a site whose
// other numbers are written "(4852) 45-67-89" is +74852456789 to a caller.

#include "harvest/found_number.h"

// Completes the site's numbers that have no E.164 form because they were written without their
// area code, when the site states exactly one code that fits them: another of its numbers has
// that code and a local part of the same length. The written form stays; e164 gets the code and
// areaCodeFromSite is set. A completed number that the list already holds under the same E.164
// form is dropped. Called once per site, after its last page.
void CompleteAreaCodes(PhoneList& numbers);
