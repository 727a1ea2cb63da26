#pragma once

#include <QObject>

class QLineEdit;
class TEdit;

// How the user ends typing in an edit box: Return commits the text, and so
// does leaving the box for another control of the window after typing in it;
// Escape after typing abandons it. Focus taken by a box, a menu or another
// window is no leaving. Ctrl+C with no text selected is left to the window's
// own shortcut.
class TEditCommit : public QObject {
    Q_OBJECT

public:
    TEditCommit(TEdit& edit, QObject* parent);

    // Commits what was typed, as leaving the box does, when anything was:
    // for an action that takes the box's value while the box keeps the focus.
    void CommitTyping();

signals:
    void Committed(bool byReturn);
    void Abandoned();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* edit_;
};
