#include "platform/application.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>

#include "platform/forms.h"
#include "platform/qtext.h"

TApplication* Application = nullptr;

TApplication::TApplication(int& argc, char** argv) : TComponent(nullptr), argc_(argc), argv_(argv)
{
    Application = this;
}

TApplication::~TApplication()
{
    DestroyComponents();
    qt_.reset();
    Application = nullptr;
}

void TApplication::Initialize()
{
    if (qt_)
        return;
    qt_ = std::make_unique<QApplication>(argc_, argv_);
    // A program carries its icon as the resource MAINICON; every window shows it.
    if (const QIcon icon(":/MAINICON"); !icon.isNull())
        QApplication::setWindowIcon(icon);
}

void TApplication::AddForm(TForm& form)
{
    form.ReadDescription();
    if (!mainForm_)
        mainForm_ = &form;
}

void TApplication::Run()
{
    if (!mainForm_)
        return;
    mainForm_->Show();
    QApplication::exec();
}

QString TApplication::GetTitle() const
{
    return QApplication::applicationName();
}

void TApplication::ShowException(const Exception& exception)
{
    QString text;
    try {
        text = ToQString(exception.Message());
    } catch (const Exception&) {
        // A message in an unknown code page is still better shown than lost.
        text = QString::fromUtf8(exception.Message().Bytes());
    }
    QMessageBox box(QMessageBox::Critical, GetTitle(), text, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

void CallHandler(const std::function<void()>& handler) noexcept
{
    try {
        try {
            handler();
        } catch (const Exception& exception) {
            Application->ShowException(exception);
        } catch (...) {
            Application->ShowException(Exception(""));
        }
    } catch (...) {
        // The box itself failed (no memory for it): nothing is left to show it
        // with, and the loop must go on.
    }
}
