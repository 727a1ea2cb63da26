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

#include "window/application.h"

// Answers every modal box that opens while it exists, as a user would: reads
// a message box and clicks its button; hands a file dialog to onFileDialog.
class ModalAnswerer : public QObject {
public:
    struct Box {
        QString title;
        QString text;
        QMessageBox::Icon icon;
    };

    using FileDialogAnswer = std::function<void(QFileDialog&)>;

    explicit ModalAnswerer(FileDialogAnswer onFileDialog = {})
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
        // Answering may wait for the dialog (a nested loop), so no second look meanwhile.
        timer_.stop();
        Answer(QApplication::activeModalWidget());
        timer_.start();
    }

    void Answer(QWidget* modal)
    {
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

    FileDialogAnswer onFileDialog_;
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
