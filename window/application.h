#pragma once

#include <cassert>
#include <memory>
#include <optional>

#include <QPointer>
#include <QString>

#include "core/exception.h"
#include "window/component.h"

class EndSignals;
class QApplication;
class TForm;

// The application object: it prepares Qt, creates and owns the forms, runs
// the message loop and shows failures. Once prepared, it ends the program
// as its user would when the desktop asks it to end (see EndSignals).
class TApplication : public TComponent {
    Q_OBJECT

public:
    // argc and argv must outlive the object, as Qt requires.
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    // Prepares Qt and starts listening for the desktop's requests to end.
    void Initialize();

    // Creates a form of class Form, reads its form description and stores it
    // in reference. The first form created is the main form.
    template <class Form>
    void CreateForm(Form*& reference)
    {
        // A form is made of widgets, which Qt allows only once Initialize has run.
        assert(qt_ && "Initialize comes before CreateForm");
        std::unique_ptr<Form> form(new Form(this));
        AddForm(*form);
        reference = form.release();
    }

    // Shows the main form and runs the message loop until it closes.
    void Run();

    // Shows the exception's message in a modal error box and waits for the user.
    void ShowException(const Exception& exception);

    // The caption of the application's boxes: the program's own name.
    QString GetTitle() const;

private:
    void AddForm(TForm& form);
    void EndAsTheUserWould();

    int& argc_;
    char** argv_;
    std::unique_ptr<QApplication> qt_;
    std::unique_ptr<EndSignals> endSignals_;
    QPointer<TForm> mainForm_;
};

// The single application object, set while one exists.
extern TApplication* Application;

// Whether an application object that has ended left Qt's platform running, so
// that the process must end without running the rest of it down (see
// ~TApplication): main then ends it with std::_Exit.
bool PlatformLeftRunning();

// The program's entry routine, given the process's start-up arguments;
// defined by the program, called by the platform's start-up code once the
// application object exists.
int WinMain(int argc, char* argv[]);

// Where there is no display to open a window on: the exit code that the
// program's command line decides on its own (--help, --version, an unknown
// option), else none. Defined by the program, called by the platform's
// start-up code once the application object is prepared.
std::optional<int> CommandLineExitCode();
