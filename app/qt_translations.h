#pragma once
// Qt's own texts in Russian, as the rest of the window: the buttons and captions of the file
// dialog, the message boxes' standard buttons, the context menus of the text views.

class QTranslator;

// Installs Qt's Russian translations (Debian's qt6-translations-l10n) into the application,
// which owns them from then on. Returns them, or null when they are not installed: Qt's texts
// then stay in English.
QTranslator* InstallQtRussianTranslations();
