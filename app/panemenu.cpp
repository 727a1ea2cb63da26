#include "app/panemenu.h"

#include <QAction>
#include <QWidget>

#include "window/events.h"

// The menu is the window's child, so that it opens as the window's popup.
TPaneMenu::TPaneMenu(QWidget* window, QObject* parent) : QObject(parent), window_(window), menu_(new QMenu(window)) {}

TPaneMenu::~TPaneMenu()
{
    delete menu_.data();
}

void TPaneMenu::AddItem(const QString& text, const QKeySequence& shortcut, std::function<bool()> canAct,
                        std::function<void()> act, QAction* before)
{
    const auto run = [act] { CallHandler(act); };
    // The menu's item only shows the shortcut (after a tab, where menus put
    // it), so that one action alone answers the key: the window's.
    auto* item = new QAction(text + '\t' + shortcut.toString(QKeySequence::NativeText), menu_);
    menu_->insertAction(before, item);
    connect(item, &QAction::triggered, this, run);
    auto* key = new QAction(text, this);
    key->setShortcut(shortcut);
    window_->addAction(key);
    connect(key, &QAction::triggered, this, run);
    items_.emplace_back(item, std::move(canAct));
}

void TPaneMenu::AddSeparator()
{
    menu_->addSeparator();
}

void TPaneMenu::AttachTo(QWidget* pane)
{
    pane->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(pane, &QWidget::customContextMenuRequested, this, [this, pane](const QPoint& place) {
        Popup(pane, place);
    });
}

void TPaneMenu::Popup(QWidget* pane, const QPoint& place)
{
    for (const auto& [item, canAct] : items_)
        item->setEnabled(canAct());
    menu_->popup(pane->mapToGlobal(place));
}
