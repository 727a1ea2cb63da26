#include "window/application.h"

#include <QApplication>
#include <QGuiApplication>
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

namespace {

bool platformLeftRunning = false;

// Qt's Wayland client of this release can hang in its own teardown when the
// window closed just after its first frame: the display waits for its event
// thread, which waits for a read the main thread prepared and never made.
// The process is ending and the compositor cleans up after a connection
// that closes, so there Qt's platform is not run down.
bool TeardownMayHang()
{
    return QGuiApplication::platformName().startsWith("wayland");
}

} // namespace

bool PlatformLeftRunning()
{
    return platformLeftRunning;
}

TApplication::TApplication(int& argc, char** argv) : TComponent(nullptr), argc_(argc), argv_(argv)
{
    Application = this;
}

TApplication::~TApplication()
{
    endSignals_.reset();
    DestroyComponents();
    if (qt_ && TeardownMayHang()) {
        platformLeftRunning = true;
        static_cast<void>(qt_.release()); // reachable no more, and never destroyed: the process ends next
    }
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
