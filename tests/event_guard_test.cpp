// A failure inside an event handler is shown once through the real error
// box, and the window stays open with its loop running.
#include <stdexcept>

#include "window/formreader.h"
#include "window_test.h"

namespace {

// Makes a click handler throw and records what the user would see. The description ties Button1 to
// the probe form's handler, which runs the action each test row puts in onClick, while a
// ModalAnswerer collects the boxes that open. A second click without an action then shows that
// events are still delivered.
const char* const kDescription = R"({"name": "Probe", "class": "TProbeForm",
    "properties": {"Caption": "Probe", "Width": 200, "Height": 100},
    "components": [{"name": "Button1", "class": "TButton",
                    "properties": {"Width": 80, "Height": 30, "OnClick": "Button1Click"}}]})";

} // namespace

class EventGuardTest : public QObject {
    Q_OBJECT

private slots:
    void failureIsShownOnceAndTheWindowStaysOpen_data()
    {
        QTest::addColumn<std::function<void()>>("action");
        QTest::addColumn<QString>("shown");
        // The lambda is wrapped because a cell must have exactly the type its column was declared
        // with.
        QTest::newRow("Exception") << std::function<void()>([] { throw Exception("cannot read 圖.bmp"); })
                                   << "cannot read 圖.bmp";
        // The bytes B9 CF are one character in code page 950, so 圖 appears only if the text is
        // converted from that page.
        QTest::newRow("Big5 Exception") << std::function<void()>([] { throw Exception(AnsiString("\xB9\xCF", 950)); })
                                        << "圖";
        // What another exception type says is not passed on: the box opens with empty text.
        QTest::newRow("other exception") << std::function<void()>([] { throw std::runtime_error("not shown"); })
                                         << "";
    }

    void failureIsShownOnceAndTheWindowStaysOpen()
    {
        QFETCH(std::function<void()>, action);
        QFETCH(QString, shown);
        TProbeForm form(Application);
        ReadFormDescription(form, kDescription, "probe");
        form.onClick = action;
        form.Show();
        QVERIFY(QTest::qWaitForWindowExposed(form.GetWindow()));
        // Has to exist before the click, since the box opens while the click is still being
        // handled.
        ModalAnswerer user;
        QTest::mouseClick(form.Button1->GetWidget(), Qt::LeftButton);
        QCOMPARE(user.boxes.size(), 1);
        QCOMPARE(user.boxes[0].text, shown);
        QCOMPARE(user.boxes[0].title, Application->GetTitle());
        QCOMPARE(user.boxes[0].icon, QMessageBox::Critical);
        QVERIFY(form.GetWindow()->isVisible());

        // The loop goes on: the next click is handled as well.
        form.onClick = {};
        QTest::mouseClick(form.Button1->GetWidget(), Qt::LeftButton);
        // The 2 includes the click whose handler threw.
        QCOMPARE(form.clicks, 2);
        QCOMPARE(user.boxes.size(), 1);
    }
};

WINDOW_TEST_MAIN(EventGuardTest)
#include "event_guard_test.moc"
