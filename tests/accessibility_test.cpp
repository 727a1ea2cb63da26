// What a keyboard or screen-reader user gets from the main window: every
// control that takes the focus shows it, and the panes, the threshold bar and
// box say what they are.
#include <QAccessible>
#include <QApplication>
#include <QScrollBar>

#include "app/Unit1.h"
#include "window_test.h"

namespace {

// Looks the control up as a Qt property of the form, so each name in the data rows must be a
// property of Form1 whose value converts to TControl*. Any other name gives a null pointer, and
// the tests call GetWidget() on the result at once.
TControl* Control(const QString& name) { return Form1->property(name.toUtf8().constData()).value<TControl*>(); }

// A widget without an accessible interface gives an empty string, so it fails in the comparison of
// texts instead of ending the program.
QString Text(QWidget* widget, QAccessible::Text kind)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(kind) : QString();
}

} // namespace

class AccessibilityTest : public MainFormTest {
    Q_OBJECT

private slots:
    void focusIsShown_data()
    {
        QTest::addColumn<QString>("name");
        for (const char* name : {"Button1", "Button2", "ScrollBar1", "Edit1"})
            QTest::newRow(name) << name;
    }

    // As a keyboard user moves it; styles show the focus from the first key on.
    void focusIsShown()
    {
        QFETCH(QString, name);
        QWidget* window = Form1->GetWindow();
        window->activateWindow();
        // A widget has the focus only while its window is the active one, so hasFocus() below
        // means nothing before this.
        QVERIFY(QTest::qWaitForWindowActive(window));
        QWidget* widget = Control(name)->GetWidget();
        // The focus must lie elsewhere while the first picture is taken: on Edit1, or on Button1
        // when Edit1 is itself the control under test.
        Form1->Edit1->GetWidget()->setFocus();
        if (name == "Edit1")
            Form1->Button1->GetWidget()->setFocus();
        QTRY_VERIFY(!widget->hasFocus());
        const QImage without = widget->grab().toImage();
        // Each Tab goes to whatever holds the focus by then, as it moves on with every key. The
        // limit of four ends the loop for a control that Tab never reaches, and the check below
        // then fails.
        for (int i = 0; i < 4 && !widget->hasFocus(); ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(widget->hasFocus());
        QCOMPARE_NE(widget->grab().toImage(), without);
    }

    void controlsHaveNamesAndDescriptions_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("accessibleName");
        QTest::newRow("Image1") << "Image1" << "Loaded picture";
        QTest::newRow("Image2") << "Image2" << "Binarized result";
        QTest::newRow("ScrollBar1") << "ScrollBar1" << "Binarization threshold";
        QTest::newRow("Edit1") << "Edit1" << "Threshold value";
        QTest::newRow("Button1") << "Button1" << "二值化";
        QTest::newRow("Button2") << "Button2" << "讀取";
    }

    void controlsHaveNamesAndDescriptions()
    {
        QFETCH(QString, name);
        QFETCH(QString, accessibleName);
        QWidget* widget = Control(name)->GetWidget();
        QCOMPARE(Text(widget, QAccessible::Name), accessibleName);
        if (!qobject_cast<QAbstractButton*>(widget)) // a button says what it does by its caption
            QVERIFY(!Text(widget, QAccessible::Description).isEmpty());
    }

    void scrollBarTellsItsValueAsItMoves()
    {
        // The cast is unchecked and relies on ScrollBar1 being shown by a QScrollBar.
        auto* bar = static_cast<QScrollBar*>(Form1->ScrollBar1->GetWidget());
        QCOMPARE(Text(bar, QAccessible::Value), QString("0"));
        bar->setFocus();
        QTest::keyClick(bar, Qt::Key_Right);
        QCOMPARE(Text(bar, QAccessible::Value), QString("1"));
        bar->setValue(248);
        QCOMPARE(Text(bar, QAccessible::Value), QString("248"));
        // The texts compared above were not empty, so the bar has an interface and the pointer is
        // not null here.
        QAccessibleValueInterface* value = QAccessible::queryAccessibleInterface(bar)->valueInterface();
        QVERIFY(value);
        QCOMPARE(value->minimumValue().toInt(), 0);
        QCOMPARE(value->maximumValue().toInt(), 248);
        QCOMPARE(Form1->Edit1->GetText(), AnsiString("248")); // the box, too, follows the bar
        QCOMPARE(Text(Form1->Edit1->GetWidget(), QAccessible::Value), QString("248"));
    }
};

WINDOW_TEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
