#include "window/application.h"

#include <QApplication>
#include <QIcon>
#include <QWidget>

#include "window/dialogs.h"
#include "window/endsignals.h"
#include "window/formreader.h"
#include "window/forms.h"
#include "window/messagebox.h"
#include "window/onscreen.h"
#include "window/translators.h"

TApplication* Application = nullptr;

TApplication::TApplication(int& argc, char** argv) : TComponent(nullptr), argc_(argc), argv_(argv)
{
    Application = this;
}

TApplication::~TApplication()
{
    endSignals_.reset();
    DestroyComponents();
    qt_.reset();
    Application = nullptr;
}

void TApplication::Initialize()
{
    if (qt_)
        return;
    qt_ = std::make_unique<QApplication>(argc_, argv_);
    InstallTranslators();
    // A program carries its icon as the resource MAINICON; every window shows it.
    if (const QIcon icon(":/MAINICON"); !icon.isNull())
        QApplication::setWindowIcon(icon);
    endSignals_ = std::make_unique<EndSignals>();
    connect(endSignals_.get(), &EndSignals::Received, this, &TApplication::EndAsTheUserWould);
}

// A logout, the desktop's own end of the program or a Ctrl+C in its terminal:
// the boxes open over the window are dismissed, then the main window closes,
// as when the user does both, so the program ends as it always does.
void TApplication::EndAsTheUserWould()
{
    while (QWidget* box = QApplication::activeModalWidget())
        if (!box->close())
            break;
    if (mainForm_)
        mainForm_->GetWindow()->close();
}

void TApplication::AddForm(TForm& form)
{
    ReadFormDescription(form);
    if (!mainForm_) {
        mainForm_ = &form;
        SetMainWindow(form.GetWindow());
    }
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
    return ApplicationTitle();
}

void TApplication::ShowException(const Exception& exception)
{
    ::ShowException(exception);
}
