#include "harvest/area_codes.h"

void CompleteAreaCodes(PhoneList&) {}
