#include "harvest/contacts.h"

void FindContacts(const QString&, const QString&, SiteContacts&, const ContactLog&) {}

QString ContactPageOf(const QString&, const QString&) { return {}; }
