// The entry routine: prepare the application, create the main window, run
// the message loop; show whatever escapes, and end with 0 in every case.
#include "app/Unit1.h"
#include "window/application.h"

int WinMain(int, char*[])
{
    try {
        Application->Initialize();
        Application->CreateForm<TForm1>(Form1);
        Application->Run();
    } catch (const Exception& exception) {
        Application->ShowException(exception);
    } catch (...) {
        try {
            throw Exception("");
        } catch (const Exception& exception) {
            Application->ShowException(exception);
        }
    }
    return 0;
}
