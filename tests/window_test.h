#pragma once

// What the window tests share: a main that sets up the application object
// the way a program's start-up does, a stand-in user for modal boxes, the
// main form opened fresh for each test, and a small form to read descriptions into.

#include <functional>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QList>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/Unit1.h"
#include "window/application.h"
#include "window/controls.h"
#include "window/forms.h"

// What the user reads in a message box.
inline QString ReadText(const QMessageBox& box)
{
    return box.text().remove(QChar(0x200B));
}

// Answers every modal box that opens while it exists, as a user would: reads
// a message box and clicks its button (a question's default, or answer);
// hands a file dialog to onFileDialog.
// A box's text is what the user reads, without the breaks it may take
// (zero-width spaces).
class ModalAnswerer : public QObject {
public:
    struct Box {
        QString title;
        QString text;
        QMessageBox::Icon icon;
        bool overrideCursor; // the program's own cursor (a wait cursor) over the box
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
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
    // The button a question (a box without OK) is answered with; its default when none.
    QMessageBox::StandardButton answer = QMessageBox::NoButton;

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
            const bool waiting = QGuiApplication::overrideCursor() != nullptr;
            const QMessageBox::StandardButton byDefault = box->standardButton(box->defaultButton());
            boxes.append({box->windowTitle(), ReadText(*box), box->icon(), waiting, byDefault});
            QAbstractButton* ok = box->button(QMessageBox::Ok);
            QAbstractButton* answered = box->button(answer);
            (ok ? ok : answered ? answered : box->defaultButton())->click();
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

// A test of the main window: each test function finds the main form created
// through the application as the program creates it, shown on the screen,
// and destroyed after it.
class MainFormTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        Application->CreateForm<TForm1>(Form1);
        Form1->Show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1->GetWindow()));
    }

    void cleanup()
    {
        delete Form1;
        Form1 = nullptr;
    }
};

// A form with one button, for descriptions written by the tests. A click is
// counted, then runs onClick.
class TProbeForm : public TForm {
    Q_OBJECT
    Q_PROPERTY(TButton* Button1 MEMBER Button1)

public:
    using TForm::TForm;

    TButton* Button1 = nullptr;
    int clicks = 0;
    std::function<void()> onClick;

    Q_INVOKABLE void Button1Click(TComponent*)
    {
        ++clicks;
        if (onClick)
            onClick();
    }
};

#define WINDOW_TEST_MAIN(TestClass)                                                                                    \
    int main(int argc, char* argv[])                                                                                   \
    {                                                                                                                  \
        TApplication application(argc, argv);                                                                          \
        application.Initialize();                                                                                      \
        TestClass test;                                                                                                \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
