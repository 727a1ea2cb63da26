#pragma once

#include <QMessageBox>
#include <QString>

// The caption of the application's boxes: the program's own name.
QString ApplicationTitle();

// The application's boxes, Qt's own message box: a modal dialog of the main
// window, which opens over it, captioned with the application's title (see
// ApplicationTitle), with the icon (NoIcon shows none), the text and OK. Its
// text is the alert's text that a screen reader reads. A long path in the
// text breaks after any of its slashes, so that the box stays on the screen.
// Returns once the user has dismissed the box.
void ShowApplicationBox(QMessageBox::Icon icon, const QString& text);

// A question in the same box, with Yes, the default, and No (Escape and the
// box's close answer No): true when the user answered Yes.
bool AskApplicationQuestion(const QString& text);
