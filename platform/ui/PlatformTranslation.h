#pragma once
// The toolkit's own texts (standard buttons, file dialog, edit menus) in the operator's language,
// Portuguese (Brazil), from the toolkit's translation files installed on the machine.

class QTranslator;

// Loads and installs the translation once; false when the machine has none (the texts stay in
// English and nothing else changes). Harmless to repeat.
bool InstallPlatformTranslation();
// Takes it out again (tests that look at the untranslated texts).
void RemovePlatformTranslation();
