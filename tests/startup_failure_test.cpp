// The real entry routine with a main window whose form description has a
// mistake: the failure is shown once, and the routine still returns 0.
#include "app/Unit1.h"
#include "window_test.h"

class StartupFailureTest : public QObject {
    Q_OBJECT

private slots:
    void failureWhileCreatingTheWindowIsShownOnceAndReturnsZero()
    {
        ModalAnswerer user;
        char name[] = "binarizer";
        char* arguments[] = {name, nullptr};
        QCOMPARE(WinMain(1, arguments), 0);
        QCOMPARE(user.boxes.size(), 1);
        QCOMPARE(user.boxes[0].text, QString(R"(:/forms/TForm1.json: Button1.Left: "24px" is not an integer)"));
        QCOMPARE(Form1, nullptr);
        QVERIFY(QApplication::topLevelWidgets().isEmpty() ||
                std::none_of(QApplication::topLevelWidgets().begin(), QApplication::topLevelWidgets().end(),
                             [](QWidget* w) { return w->isVisible(); }));
    }
};

WINDOW_TEST_MAIN(StartupFailureTest)
#include "startup_failure_test.moc"
