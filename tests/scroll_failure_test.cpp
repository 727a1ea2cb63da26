// A change handler that fails while the scroll bar is held, by the mouse or
// by a key, is shown in one box, and the bar stays where the failure found it.
// The mouse goes through the window, as a user's does, so that a release while
// the box is up is lost to the blocked window just as it would be.
#define QTEST_QPA_MOUSE_HANDLING

#include <QElapsedTimer>
#include <QPointer>
#include <QScrollBar>
#include <QStyleOptionSlider>

#include "window/formreader.h"
#include "window_test.h"

namespace {

const char* const kDescription = R"({"name": "Probe", "class": "TFailingBarForm",
    "properties": {"Caption": "Probe", "Width": 300, "Height": 100},
    "components": [{"name": "ScrollBar1", "class": "TScrollBar",
                    "properties": {"Left": 20, "Top": 20, "Width": 240, "Height": 17, "Max": 248,
                                   "SmallChange": 1, "LargeChange": 10, "Position": 100,
                                   "OnChange": "ScrollBar1Change"}}]})";

// The part of the bar under which a press lands: an arrow, the trough, the thumb.
QPoint PartOf(QScrollBar* bar, QStyle::SubControl part)
{
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.subControls = QStyle::SC_All;
    option.orientation = bar->orientation();
    option.state |= QStyle::State_Horizontal;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar).center();
}

// Answers the boxes as a user who lets go of the mouse while the first box is
// up and reads it for longer than the bar waits before it repeats a step
// (half a second); any further box is counted and closed at once.
class SlowReader : public QObject {
public:
    explicit SlowReader(std::function<void()> letGo) : letGo_(std::move(letGo))
    {
        connect(&timer_, &QTimer::timeout, this, &SlowReader::Look);
        timer_.start(10);
    }

    int boxes = 0;

private:
    void Look()
    {
        // Letting go delivers events, which may come back here: no second look meanwhile.
        timer_.stop();
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box && box->isVisible()) {
            if (!first_) {
                ++boxes;
                first_ = box;
                letGo_();
                shown_.start();
            } else if (box != first_) {
                ++boxes;
                box->button(QMessageBox::Ok)->click();
            } else if (shown_.elapsed() > 800) {
                box->button(QMessageBox::Ok)->click();
            }
        }
        timer_.start();
    }

    std::function<void()> letGo_;
    QPointer<QMessageBox> first_;
    QElapsedTimer shown_;
    QTimer timer_;
};

} // namespace

// A form whose scroll bar's handler fails at every change, as it does when
// there is no memory for the result, until it has failed a few times (so that
// a bar that repeats into box after box still comes to an end).
class TFailingBarForm : public TForm {
    Q_OBJECT
    Q_PROPERTY(TScrollBar* ScrollBar1 MEMBER ScrollBar1)

public:
    using TForm::TForm;

    TScrollBar* ScrollBar1 = nullptr;
    int calls = 0;
    int failedAt = -1;

    Q_INVOKABLE void ScrollBar1Change(TComponent*)
    {
        if (++calls > 5)
            return;
        failedAt = ScrollBar1->GetPosition();
        throw Exception("not enough memory for the result");
    }
};

class ScrollFailureTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        form_ = new TFailingBarForm(Application);
        ReadFormDescription(*form_, kDescription, "probe");
        form_->Show();
        QVERIFY(QTest::qWaitForWindowExposed(form_->GetWindow()));
    }

    void cleanup() { delete form_; }

    void mouseHeldOnTheBarGivesOneBox_data()
    {
        QTest::addColumn<QStyle::SubControl>("part");
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<int>("dragBy"); // pixels the mouse moves with the button down
        QTest::newRow("arrow") << QStyle::SC_ScrollBarAddLine << Qt::LeftButton << 0;
        QTest::newRow("trough") << QStyle::SC_ScrollBarAddPage << Qt::LeftButton << 0;
        QTest::newRow("thumb") << QStyle::SC_ScrollBarSlider << Qt::LeftButton << 20;
        // The middle button puts the thumb where it is pressed, then drags it.
        QTest::newRow("trough, middle button") << QStyle::SC_ScrollBarAddPage << Qt::MiddleButton << 0;
    }

    void mouseHeldOnTheBarGivesOneBox()
    {
        QFETCH(QStyle::SubControl, part);
        QFETCH(Qt::MouseButton, button);
        QFETCH(int, dragBy);
        QScrollBar* bar = Bar();
        const QPoint at = PartOf(bar, part);
        const QPoint releaseAt = at + QPoint(dragBy, 0);
        SlowReader user([&] { QTest::mouseRelease(bar, button, {}, releaseAt); });
        QTest::mousePress(bar, button, {}, at);
        if (dragBy)
            QTest::mouseMove(bar, releaseAt);
        QTRY_COMPARE(user.boxes, 1);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(form_->calls, 1);
        QCOMPARE(bar->value(), form_->failedAt);
        QVERIFY(!bar->isSliderDown());

        // Idle: the mouse passing over the bar moves nothing, and the next
        // press is handled (and fails) like the first.
        QTest::mouseMove(bar, at - QPoint(30, 0));
        QCOMPARE(form_->calls, 1);
        ModalAnswerer again;
        QTest::mouseClick(bar, Qt::LeftButton, {}, PartOf(bar, QStyle::SC_ScrollBarAddLine));
        QCOMPARE(form_->calls, 2);
        QCOMPARE(again.boxes.size(), 1);
    }

    // A held key repeats its press: the repeats after a failure do not move
    // the bar until the key is let go and pressed again.
    void keyHeldOnTheBarGivesOneBox()
    {
        QScrollBar* bar = Bar();
        bar->setFocus();
        QWindow* window = form_->GetWindow()->windowHandle();
        ModalAnswerer user;
        QTest::simulateEvent(window, true, Qt::Key_Right, {}, {}, false);
        QCOMPARE(user.boxes.size(), 1);
        QCOMPARE(form_->calls, 1);
        for (int i = 0; i < 3; ++i)
            QTest::simulateEvent(window, true, Qt::Key_Right, {}, {}, true);
        QTest::qWait(30);
        QCOMPARE(user.boxes.size(), 1);
        QCOMPARE(form_->calls, 1);
        QCOMPARE(bar->value(), form_->failedAt);

        QTest::simulateEvent(window, false, Qt::Key_Right, {}, {}, false);
        QTest::simulateEvent(window, true, Qt::Key_Right, {}, {}, false);
        QCOMPARE(user.boxes.size(), 2);
        QCOMPARE(form_->calls, 2);
    }

private:
    QScrollBar* Bar() const { return static_cast<QScrollBar*>(form_->ScrollBar1->GetWidget()); }

    TFailingBarForm* form_ = nullptr;
};

WINDOW_TEST_MAIN(ScrollFailureTest)
#include "scroll_failure_test.moc"
