#pragma once

#include <QDialog>
#include <QMessageBox>
#include <QString>

#include "window/onscreen.h"

class QPushButton;

// The application's boxes, as dialogs look: captioned with the
// application's title (see ApplicationTitle), a title bar with the close button only, wide enough
// to show the title whole; the icon, the text wrapped within the screen
// (long paths too) and one button to dismiss it. A modal dialog of the main
// window, placed over it, its frame on the screen.
class ApplicationBox : public OnScreen<QDialog> {
    Q_OBJECT

public:
    // The icon is one of the standard ones; NoIcon shows none.
    ApplicationBox(const QString& title, QMessageBox::Icon icon, const QString& text);

    QMessageBox::Icon Icon() const { return icon_; }
    QString Text() const { return text_; }
    QPushButton* Button() const { return button_; }

protected:
    QSize Fitted(QSize room) override;
    bool event(QEvent* event) override;

private:
    QMessageBox::Icon icon_;
    QString text_;
    QPushButton* button_;
};
