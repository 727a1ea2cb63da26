#pragma once

// Speaks the user's language from the start: Qt's own texts (the buttons of
// boxes, the file dialog) are loaded in the language the program's messages
// come in, and numbers in messages stay written as in the "C" locale. Called
// once the QApplication exists, which has taken in the user's locale.
void InstallTranslators();
