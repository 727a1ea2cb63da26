// The three actions of the main window, driven through its real widgets and
// answered through the real modal boxes and file dialog.
#include <QBackingStore>
#include <QDialogButtonBox>
#include <QDir>
#include <QPushButton>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "app/Unit1.h"
#include "bmp_file.h"
#include "imaging/binarize.h"
#include "split.h"
#include "window_test.h"

namespace {

// Both casts are unchecked: they hold as long as ScrollBar1 is shown by a QScrollBar and Edit1 by
// a QLineEdit.
QScrollBar* Bar() { return static_cast<QScrollBar*>(Form1->ScrollBar1->GetWidget()); }
QLineEdit* Box() { return static_cast<QLineEdit*>(Form1->Edit1->GetWidget()); }
// References to the panes' own bitmaps, not copies, so what they show changes with the next step.
// A test that compares across steps keeps an expected bitmap of its own, as firstResult does.
const TBitmap& Left() { return Form1->Image1->GetPicture()->GetBitmap(); }
const TBitmap& Right() { return Form1->Image2->GetPicture()->GetBitmap(); }

void Click(TControl* control) { QTest::mouseClick(control->GetWidget(), Qt::LeftButton); }
// For a widget where the spot decides what the click does: on the scroll bar, the arrow or the
// track.
void Click(QWidget* widget, QPoint at) { QTest::mouseClick(widget, Qt::LeftButton, {}, at); }

// Types the file's name into the dialog and confirms, as a user would, or cancels it when path is empty.
ModalAnswerer::FileDialogAnswer Choose(const QString& path)
{
    // The path is captured by value because the answer runs after Choose has returned, when the
    // dialog opens.
    return [path](QFileDialog& dialog) {
        if (path.isEmpty())
            return dialog.reject();
        // The text as typed, without the completer's popup over the buttons.
        dialog.findChild<QLineEdit*>("fileNameEdit")->setText(path);
        // The children are found by the object names that Qt's own dialog gives them, so this
        // works only with that dialog and not with the system's native one.
        dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Open)->click();
    };
}

// What the right pane shows of its picture: the top-left part of the pane, in the window's colour beyond it.
QImage PaneShows(TImage* pane)
{
    // grab renders the content anew, with everything that lies over the pane. WindowShowsIn reads
    // the pixels the window already holds instead.
    return Form1->GetContent()->grab(pane->GetWidget()->geometry()).toImage();
}

// Whether the window itself holds picture's pixels from origin where pane
// lies (the pixels it last painted, into which the panes draw their rows),
// as far as the window shows the pane and the picture reaches.
bool WindowShowsIn(TImage* pane, const TBitmap& picture, QPoint origin = {})
{
    QWidget* widget = pane->GetWidget();
    QWidget* window = widget->window();
    // Repaints still waiting in the event queue have to reach the window's pixels before these are
    // read.
    QApplication::processEvents();
    const QPaintDevice* device = window->backingStore()->paintDevice();
    // Only a window painted into a QImage can be read this way; on any other paint device the
    // answer is false, which fails the test.
    if (device->devType() != QInternal::Image)
        return false;
    const QImage& held = *static_cast<const QImage*>(device);
    // The right pane lies on top of the left one's last column.
    const QRect visible = widget->visibleRegion().boundingRect().adjusted(0, 0, pane == Form1->Image1 ? -1 : 0, 0);
    // The picture's rectangle in the pane's coordinates, cut to what is visible. With origin (37,
    // 11), a 600x400 picture covers columns -37 to 562 and rows -11 to 388, so a pane of 513x385
    // is filled to its edges.
    const QRect area = visible & QRect(-origin, QSize(picture.GetWidth(), picture.GetHeight()));
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            // Pane pixel (x, y) shows picture pixel (origin.x() + x, origin.y() + y). The bytes
            // are blue, green, red, hence p[2] first in qRgb.
            const std::uint8_t* p = picture.GetScanline(origin.y() + y) + 3 * (origin.x() + x);
            // The image covers the whole window, so the pane's point is mapped to the window's
            // coordinates. These are used as image pixels directly, which holds at a scale factor
            // of 1.
            if (held.pixel(widget->mapTo(window, QPoint(x, y))) != qRgb(p[2], p[1], p[0])) {
                qWarning("pane pixel %d,%d is not the picture's", x, y);
                return false;
            }
        }
    // With no pixel compared the loops find no difference, so an empty area must not count as a
    // match.
    return !area.isEmpty();
}

// Compares only the part that pane and bitmap have in common: what the pane shows beyond a smaller
// picture goes unchecked, and an empty bitmap matches anything.
bool PaneShowsTopLeftOf(TImage* pane, const TBitmap& bitmap)
{
    const QImage shown = PaneShows(pane);
    // The right pane lies on top of the left one's last column.
    const int columns = pane == Form1->Image1 ? shown.width() - 1 : shown.width();
    for (int y = 0; y < std::min(shown.height(), bitmap.GetHeight()); ++y)
        for (int x = 0; x < std::min(columns, bitmap.GetWidth()); ++x) {
            const std::uint8_t* p = bitmap.GetScanline(y) + 3 * x;
            if (shown.pixel(x, y) != qRgb(p[2], p[1], p[0]))
                return false;
        }
    return true;
}

} // namespace

class ActionsTest : public MainFormTest {
    Q_OBJECT

private slots:
    // The pictures are only read by the tests, so one set serves them all.
    void initTestCase()
    {
        QVERIFY(folder_.isValid());
        first_ = DarkNoise(40, 30, 1);
        second_ = Waves(600, 400); // larger than a pane
        WriteBmp(Path("first.bmp").toStdString(), first_);
        WriteBmp(Path("second.bmp").toStdString(), second_);
    }

    void binarizeWithoutPictureShowsTheNoticeOnceThenRuns()
    {
        // The answerer has to exist before the click, because the click returns only after the
        // modal box has been closed.
        ModalAnswerer user;
        Click(Form1->Button1);
        QCOMPARE(user.boxes.size(), 1);
        QCOMPARE(user.boxes[0].text, QString("請載入圖檔!!"));
        QCOMPARE(user.boxes[0].title, Application->GetTitle());
        QCOMPARE(user.boxes[0].icon, QMessageBox::NoIcon);
        QCOMPARE(Box()->text(), QString("0"));
        QVERIFY(Right().Empty());
    }

    void scrollBarWithoutPictureGivesNoNotice()
    {
        ModalAnswerer user;
        Bar()->setValue(7);
        QCOMPARE(Box()->text(), QString("7"));
        QVERIFY(Right().Empty());
        // Gives a notice that was merely queued the time to appear, so that the count of 0 below
        // means something.
        QTest::qWait(30);
        QCOMPARE(user.boxes.size(), 0);
    }

    void everyChangeOfPositionRunsOneSequence_data()
    {
        QTest::addColumn<std::function<void()>>("move");
        QTest::addColumn<int>("changes");
        QTest::addColumn<int>("position");
        // Points on the bar, from its right end: the arrow, and the track beside the thumb.
        const auto arrow = [] { return QPoint(Bar()->width() - 4, Bar()->height() / 2); };
        // The thumb stands at the left end at the start, so this point lies on the track to its
        // right.
        const auto track = [] { return QPoint(Bar()->width() - 34, Bar()->height() / 2); };
        // The rows count from a bar standing at 0. Each move runs after the signal spies are
        // attached, so its own setValue calls count as changes too.
        QTest::newRow("keys") << std::function<void()>([] {
            Bar()->setFocus();
            for (int i = 0; i < 3; ++i)
                QTest::keyClick(Bar(), Qt::Key_Right);
        }) << 3 << 3;
        QTest::newRow("arrow clicks") << std::function<void()>([=] {
            Click(Bar(), arrow());
            Click(Bar(), arrow());
        }) << 2 << 2;
        // Two clicks must end at 2, which also holds the bar's page step to 1.
        QTest::newRow("clicks beside the thumb") << std::function<void()>([=] {
            Click(Bar(), track());
            Click(Bar(), track());
        }) << 2 << 2;
        // The positions 10, 11 and 30 each change the value while the slider is held down; letting
        // go at 30 adds no fourth change.
        QTest::newRow("drag") << std::function<void()>([] {
            Bar()->setSliderDown(true);
            for (int p : {10, 11, 30})
                Bar()->setSliderPosition(p);
            Bar()->setSliderDown(false);
        }) << 3 << 30;
        // setValue(4) is the first change and the key, from 4 to 3, the second.
        QTest::newRow("left key") << std::function<void()>([] {
            Bar()->setValue(4);
            Bar()->setFocus();
            QTest::keyClick(Bar(), Qt::Key_Left);
        }) << 2 << 3;
        QTest::newRow("end key") << std::function<void()>([] {
            Bar()->setFocus();
            QTest::keyClick(Bar(), Qt::Key_End);
            QTest::keyClick(Bar(), Qt::Key_Right); // already at 248: no change
        }) << 1 << 248;
    }

    void everyChangeOfPositionRunsOneSequence()
    {
        QFETCH(std::function<void()>, move);
        QFETCH(int, changes);
        QFETCH(int, position);
        // Assigned before the spies exist, so whatever the assignment sets off is not counted.
        Form1->Image1->GetPicture()->Assign(first_);
        QSignalSpy positions(Bar(), &QScrollBar::valueChanged);
        // The box's text stands for the sequence: each new position must write a new text exactly
        // once. QLineEdit emits textChanged only if the text differs, so the same text written
        // twice counts once.
        QSignalSpy sequences(Box(), &QLineEdit::textChanged);
        move();
        QCOMPARE(positions.size(), changes);
        QCOMPARE(sequences.size(), changes);
        QCOMPARE(Bar()->value(), position);
        QCOMPARE(Box()->text(), QString::number(position));
        QVERIFY(SamePixels(Right(), *BinarizeBitmap(first_, position)));
    }

    void movedToFiveTheRightPaneShowsThePictureBinarizedAtFive()
    {
        Form1->Image1->GetPicture()->Assign(first_);
        Bar()->setValue(5);
        QCOMPARE(Box()->text(), QString("5"));
        // Computed directly from the source picture, so the window's result is compared with the
        // kernel's and not with an earlier state of itself.
        const auto expected = BinarizeBitmap(first_, 5);
        QVERIFY(SamePixels(Right(), *expected));
        QVERIFY(PaneShowsTopLeftOf(Form1->Image2, *expected));
        // Binarizing again at the same threshold gives the same picture; the left pane never changes.
        Click(Form1->Button1);
        QVERIFY(SamePixels(Right(), *expected));
        QVERIFY(SamePixels(Left(), first_));
    }

    void pictureLargerThanAPaneIsBinarizedWhole()
    {
        Form1->Image1->GetPicture()->Assign(second_);
        Bar()->setValue(120);
        const auto expected = BinarizeBitmap(second_, 120);
        QCOMPARE(Right().GetWidth(), 600);
        QCOMPARE(Right().GetHeight(), 400);
        QVERIFY(SamePixels(Right(), *expected));
        // The pane is smaller than the result: 87 of the 600 columns and 15 of the 400 rows lie
        // outside it. The sizes above show that the result is not cut to the pane.
        QCOMPARE(PaneShows(Form1->Image2).size(), QSize(513, 385));
        QVERIFY(PaneShowsTopLeftOf(Form1->Image2, *expected));
        QVERIFY(PaneShowsTopLeftOf(Form1->Image1, second_));
    }

    // The window's own pixels, which the panes write straight into, show
    // both pictures where the panes lie over each other, dragged or not.
    void theWindowHoldsThePanesPictures_data()
    {
        QTest::addColumn<QPoint>("origin");
        QTest::newRow("top-left") << QPoint();
        QTest::newRow("dragged") << QPoint(37, 11);
    }

    void theWindowHoldsThePanesPictures()
    {
        QFETCH(QPoint, origin);
        Form1->Image1->GetPicture()->Assign(second_);
        Bar()->setValue(120);
        // Only the left pane is given an origin, yet both are checked at it below: the right pane
        // has to follow.
        Form1->Image1->SetViewOrigin(origin);
        const bool left = WindowShowsIn(Form1->Image1, second_, origin);
        const bool right = WindowShowsIn(Form1->Image2, *BinarizeBitmap(second_, 120), origin);
        // The origin is put back before the checks, and their answers are kept in variables until
        // then. A failing QVERIFY returns at once and would leave the pane dragged for the tests
        // after it.
        Form1->Image1->SetViewOrigin({});
        QVERIFY(left);
        QVERIFY(right);
    }

    // A step whose kernel runs on several threads shows its result once the step ends.
    void aStepOnTheKernelsThreadsShowsItsResult()
    {
        Form1->Image1->GetPicture()->Assign(second_);
        // This step runs before split exists. The next one, from 1 to 77, runs while split is
        // alive, and so does the direct call that makes the expected picture.
        Bar()->setValue(1);
        const SplitFor split(2);
        Bar()->setValue(77);
        const auto expected = BinarizeBitmap(second_, 77);
        QVERIFY(SamePixels(Right(), *expected));
        QVERIFY(WindowShowsIn(Form1->Image2, *expected));
    }

    void loadingShowsThePictureAndLeavesTheResultUntilTheNextBinarization()
    {
        {
            // The inner block ends this answerer before the second one is made for the next
            // dialog.
            ModalAnswerer user(Choose(Path("first.bmp")));
            Click(Form1->Button2);
            QCOMPARE(user.fileDialogs, 1);
        }
        QVERIFY(SamePixels(Left(), first_));
        QVERIFY(PaneShowsTopLeftOf(Form1->Image1, first_));
        Bar()->setValue(5);
        // Kept because loading the second picture must leave this result in the right pane, though
        // it no longer belongs to the left one.
        const auto firstResult = BinarizeBitmap(first_, 5);

        {
            ModalAnswerer user(Choose(Path("second.bmp")));
            Click(Form1->Button2);
            QVERIFY(user.boxes.isEmpty());
        }
        QVERIFY(SamePixels(Left(), second_));
        QVERIFY(SamePixels(Right(), *firstResult));
        QCOMPARE(Box()->text(), QString("5"));

        // The position has not moved since the first picture, so the button must use the new
        // picture with the old threshold of 5.
        Click(Form1->Button1);
        QVERIFY(SamePixels(Right(), *BinarizeBitmap(second_, 5)));
    }

    void cancelOrUnreadableFileChangesNothing_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("content"); // written to file first
        QTest::newRow("cancel") << "" << "";
        QTest::newRow("not a picture") << "notes.bmp" << "plain text, not a picture";
        // "cut" is a mark and not the content: the test writes the first half of first.bmp
        // instead.
        QTest::newRow("cut short") << "short.bmp" << "cut";
    }

    void cancelOrUnreadableFileChangesNothing()
    {
        QFETCH(QString, file);
        QFETCH(QString, content);
        if (content == "cut") {
            std::ifstream whole(Path("first.bmp").toStdString(), std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
            // The first half keeps the start of a real BMP file, so the reader meets data that
            // ends early rather than a wrong signature. The temporary stream is closed at the end
            // of the statement, before the dialog opens the file.
            std::ofstream(Path(file).toStdString(), std::ios::binary) << bytes.substr(0, bytes.size() / 2);
        } else if (!file.isEmpty()) {
            std::ofstream(Path(file).toStdString()) << content.toStdString();
        }
        Form1->Image1->GetPicture()->Assign(second_);
        Bar()->setValue(5);
        const auto result = BinarizeBitmap(second_, 5);

        // An empty path makes the answerer cancel the dialog; Path is not called for it, since
        // that would give the name of the folder.
        ModalAnswerer user(Choose(file.isEmpty() ? QString() : Path(file)));
        Click(Form1->Button2);
        QCOMPARE(user.fileDialogs, 1);
        if (file.isEmpty()) {
            QCOMPARE(user.boxes.size(), 0);
        } else {
            QCOMPARE(user.boxes.size(), 1);
            QCOMPARE(user.boxes[0].icon, QMessageBox::Critical);
            // The message must begin with the full path as it was typed; on a failure the text
            // itself is printed.
            QVERIFY2(user.boxes[0].text.startsWith(Path(file)), qPrintable(user.boxes[0].text));
        }
        // From here on, everything set up before the dialog must be unchanged: both pictures, the
        // threshold, what the left pane shows, and the window still open.
        QVERIFY(SamePixels(Left(), second_));
        QVERIFY(SamePixels(Right(), *result));
        QCOMPARE(Box()->text(), QString("5"));
        QVERIFY(PaneShowsTopLeftOf(Form1->Image1, second_));
        QVERIFY(Form1->GetWindow()->isVisible());
    }

    void dialogListsBmpFilesInAnyCaseOneAtATime()
    {
        const QString pictures = Path("pictures");
        QVERIFY(QDir().mkpath(pictures));
        // All five files hold the same BMP picture, so only their names can keep d.png and e.txt
        // off the list.
        for (const char* name : {"a.bmp", "B.BMP", "c.Bmp", "d.png", "e.txt"})
            WriteBmp((pictures + "/" + name).toStdString(), first_);
        QStringList listed;
        QString filter;
        bool oneFile = false;
        // The answer only collects what the dialog shows. The click below returns once the dialog
        // is closed, and the variables it filled are checked after that.
        ModalAnswerer user([&](QFileDialog& dialog) {
            dialog.setDirectory(pictures);
            auto* view = dialog.findChild<QListView*>("listView");
            // The dialog's model reads the folder in the background, so the count is tried again
            // until the three rows are there.
            QTRY_COMPARE(view->model()->rowCount(view->rootIndex()), 3);
            for (int row = 0; row < 3; ++row)
                listed << view->model()->index(row, 0, view->rootIndex()).data().toString();
            filter = dialog.selectedNameFilter();
            oneFile = dialog.fileMode() == QFileDialog::ExistingFile;
            dialog.reject();
        });
        Click(Form1->Button2);
        // Sorted here because the order in which the dialog lists the files is not what is tested.
        listed.sort(Qt::CaseInsensitive);
        QCOMPARE(listed, QStringList({"a.bmp", "B.BMP", "c.Bmp"}));
        QVERIFY(filter.startsWith("Bitmaps (*.bmp)"));
        QVERIFY(oneFile);
    }

private:
    QString Path(const QString& name) const { return folder_.filePath(name); }

    // The folder and its files are removed with this object, so the files written by initTestCase
    // last for all the tests.
    QTemporaryDir folder_;
    TBitmap first_;
    TBitmap second_;
};

WINDOW_TEST_MAIN(ActionsTest)
#include "actions_test.moc"
