#pragma once

// What the window tests share: a main that sets up the application object
// the way a program's start-up does, and a stand-in user for modal boxes.

#include <functional>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QList>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "platform/application.h"

// Answers every modal box that opens while it exists, as a user would: reads
// a message box and clicks its button; hands a file dialog to onFileDialog.
class ModalAnswerer : public QObject {
public:
    struct Box {
        QString title;
        QString text;
        QMessageBox::Icon icon;
    };

    explicit ModalAnswerer(std::function<void(QFileDialog&)> onFileDialog = {})
        : onFileDialog_(std::move(onFileDialog))
    {
        connect(&timer_, &QTimer::timeout, this, &ModalAnswerer::Look);
        timer_.start(10);
    }

    QList<Box> boxes;
    int fileDialogs = 0;

private:
    void Look()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal); box && box->isVisible()) {
            boxes.append({box->windowTitle(), box->text(), box->icon()});
            box->buttons().constFirst()->click();
        } else if (auto* dialog = qobject_cast<QFileDialog*>(modal); dialog && dialog->isVisible()) {
            ++fileDialogs;
            if (onFileDialog_)
                onFileDialog_(*dialog);
            else
                dialog->reject();
        }
    }

    std::function<void(QFileDialog&)> onFileDialog_;
    QTimer timer_;
};

#define WINDOW_TEST_MAIN(TestClass)                                                                                    \
    int main(int argc, char* argv[])                                                                                   \
    {                                                                                                                  \
        TApplication application(argc, argv);                                                                          \
        application.Initialize();                                                                                      \
        TestClass test;                                                                                                \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
