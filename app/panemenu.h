#pragma once

#include <functional>
#include <utility>
#include <vector>

#include <QKeySequence>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>

class QAction;
class QWidget;

// The context menu of a form's picture panes, whose items are also the
// form's keyboard shortcuts. An item is enabled in the menu only when it can
// act; its shortcut works at all times, so that the handler can tell the user
// why there is nothing to do. Handlers run inside the event guard, so a
// failure shows its box.
class TPaneMenu : public QObject {
    Q_OBJECT

public:
    // window is the form's window, which the shortcuts belong to; the menu
    // and its shortcuts go when this object does.
    TPaneMenu(QWidget* window, QObject* parent);
    ~TPaneMenu() override;

    // Adds an item at the end of the menu (or before the item before), with
    // the shortcut shown beside it.
    void AddItem(const QString& text, const QKeySequence& shortcut, std::function<bool()> canAct,
                 std::function<void()> act, QAction* before = nullptr);
    void AddSeparator();

    // Opens the menu where the user asks for it on pane.
    void AttachTo(QWidget* pane);

    QMenu* GetMenu() const { return menu_.data(); }

private:
    void Popup(QWidget* pane, const QPoint& place);

    QWidget* window_;
    QPointer<QMenu> menu_;
    std::vector<std::pair<QAction*, std::function<bool()>>> items_;
};
