/*
 * Filters the events of a TEdit's line edit before the box handles them, and turns them into
 * Committed or Abandoned. What counts as typing is the box's own modified flag, which QLineEdit
 * clears in setText and nothing here resets.
 */
#include "window/editcommit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include "window/controls.h"

TEditCommit::TEditCommit(TEdit& edit, QObject* parent) : QObject(parent), edit_(qobject_cast<QLineEdit*>(edit.GetWidget()))
{
    edit_->installEventFilter(this);
}

void TEditCommit::CommitTyping()
{
    if (edit_->isModified())
        emit Committed(false);
}

bool TEditCommit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != edit_)
        return false;
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // The box claims Ctrl+C even with nothing to copy.
        if (static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy) && !edit_->hasSelectedText()) {
            // Ignored and kept from the box, the override is refused, so Qt goes on to match the
            // key against shortcuts.
            event->ignore();
            return true;
        }
        return false;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Return commits even unmodified text; Escape without typing passes on.
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            emit Committed(true);
        else if (key == Qt::Key_Escape && edit_->isModified())
            emit Abandoned();
        else
            return false;
        return true;
    }
    case QEvent::FocusOut: {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (edit_->isModified() && reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
            emit Committed(false);
        // The box must still see its focus go.
        return false;
    }
    default:
        return false;
    }
}
