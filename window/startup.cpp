// The process entry of a program: it makes the application object, hands
// over to the program's entry routine, and destroys the application object
// with its forms once that routine has returned.
#include "window/application.h"

int main(int argc, char* argv[])
{
    TApplication application(argc, argv);
    return WinMain(argc, argv);
}
