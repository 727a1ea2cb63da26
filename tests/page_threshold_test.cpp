// The page threshold's dialog, driven through its real widgets and the
// window's shortcut: the result pane follows its settings, on the window's
// thread or on the worker, OK keeps what it shows and Cancel puts back what
// was there.
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>

#include "app/pagethreshold.h"
#include "app/pagethresholddialog.h"
#include "app/panemenu.h"
#include "app/resultactions.h"
#include "bmp_file.h"
#include "imaging/binarize.h"
#include "imaging/despeckle.h"
#include "imaging/localthreshold.h"
#include "imaging/pageauto.h"
#include "window_test.h"

Q_DECLARE_METATYPE(LocalThreshold)

namespace {

QScrollBar* Bar() { return static_cast<QScrollBar*>(Form1->ScrollBar1->GetWidget()); }
const TBitmap& Left() { return Form1->Image1->GetPicture()->GetBitmap(); }
const TBitmap& Right() { return Form1->Image2->GetPicture()->GetBitmap(); }

PageThresholdDialog* Dialog()
{
    return Form1->GetWindow()->findChild<PageThresholdDialog*>();
}

template <class Widget>
Widget* Control(const char* name)
{
    Widget* widget = Dialog()->findChild<Widget*>(name);
    if (!widget)
        qFatal("the dialog has no %s", name);
    return widget;
}

// Ctrl and the key, as the user presses them on the window.
void Press(Qt::Key key)
{
    Form1->GetWindow()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1->GetWindow()));
    QTest::keyClick(Form1->GetWindow(), key, Qt::ControlModifier);
}

void OpenDialog()
{
    Press(Qt::Key_L);
    QTRY_VERIFY(Dialog() && Dialog()->isVisible());
}

// Every picture on the worker, or every picture of the tests at once.
void OnWorker(bool worker)
{
    TPageThreshold::SetPixelsDoneAtOnce(worker ? 0 : 6'000'000);
}

void Click(QDialogButtonBox::StandardButton which)
{
    Dialog()->findChild<QDialogButtonBox*>()->button(which)->click();
}

// Moves the control as the user does: a slider to a position, a box to a
// value (k in thousandths).
void Move(const QString& control, int value)
{
    const QByteArray name = control.toLatin1();
    if (control == "kBox")
        Control<QDoubleSpinBox>(name)->setValue(value / 1000.0);
    else if (control.endsWith("Box"))
        Control<QSpinBox>(name)->setValue(value);
    else
        Control<QSlider>(name)->setValue(value);
}

TBitmap Local(const TBitmap& picture, const LocalThreshold& settings, int despeckle = 0)
{
    TBitmap result = std::move(*BinarizeLocal(picture, settings));
    if (despeckle > 0)
        Despeckle(result, despeckle);
    return result;
}

bool ImageIs(const QImage& image, const TBitmap& bitmap)
{
    if (image.size() != QSize(bitmap.GetWidth(), bitmap.GetHeight()))
        return false;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) != bitmap.GetScanline(y)[3 * x])
                return false;
    return true;
}

LocalThreshold Defaults(LocalMethod method) { return LocalDefaults(method, 160); }

LocalThreshold With(LocalThreshold settings, int window, int kThousandths, int percent)
{
    settings.window = window < 0 ? settings.window : window;
    settings.kThousandths = kThousandths < 0 ? settings.kThousandths : kThousandths;
    settings.percent = percent < 0 ? settings.percent : percent;
    return settings;
}

} // namespace

class PageThresholdTest : public MainFormTest {
    Q_OBJECT

private:
    // Collects the generations the result pane shows, from now on.
    void Watch()
    {
        shown_.clear();
        connect(Form1->GetPageThreshold(), &TPageThreshold::Shown, this, [this](unsigned g) { shown_ << g; });
    }

    QList<unsigned> shown_;

private slots:

    // Beside the automatic threshold, enabled once there is a picture; with
    // none its shortcut says so and opens nothing.
    void theItemWantsAPicture()
    {
        ModalAnswerer user;
        QMenu* menu = Form1->GetResultActions()->GetMenu().GetMenu();
        QCOMPARE(menu->actions().at(3)->text(), QString("Page threshold…\tCtrl+L"));
        Press(Qt::Key_L);
        QTRY_COMPARE(user.boxes.size(), 1);
        QCOMPARE(user.boxes[0].text, QString("請載入圖檔!!"));
        QVERIFY(!Dialog());
        for (const bool picture : {false, true}) {
            if (picture)
                Form1->Image1->GetPicture()->Assign(Waves(30, 20));
            Form1->Image1->GetWidget()->customContextMenuRequested({5, 5});
            QTRY_VERIFY(menu->isVisible());
            QCOMPARE(menu->actions().at(3)->isEnabled(), picture);
            menu->hide();
        }
    }

    // Modal over the main window and on the screen with its frame at any
    // scale (run at 3 too), with the result of Sauvola's defaults shown at once.
    void ctrlLOpensTheDialogOverTheWindow()
    {
        OnWorker(false);
        Form1->Image1->GetPicture()->Assign(Waves(160, 90));
        OpenDialog();
        QCOMPARE(Dialog()->parentWidget(), Form1->GetWindow());
        QVERIFY(Dialog()->isModal());
        const QRect frame = Dialog()->frameGeometry(), available = Dialog()->screen()->availableGeometry();
        QVERIFY2(available.contains(frame), qPrintable(QString("%1 x %2 at %3, %4").arg(frame.width())
                                                           .arg(frame.height()).arg(frame.x()).arg(frame.y())));
        QRect centred = frame;
        centred.moveCenter(Form1->GetWindow()->frameGeometry().center());
        if (available.contains(centred))
            QVERIFY((frame.center() - centred.center()).manhattanLength() <= 2);
        QCOMPARE(Dialog()->windowTitle(), QString("Page threshold"));
        QCOMPARE(Control<QComboBox>("method")->currentText(), QString("Sauvola"));
        QVERIFY(SamePixels(Right(), Local(Left(), Defaults(LocalMethod::Sauvola))));
    }

    // Each method from its own defaults, then one control moved: the pane
    // shows that method's result, pixel for pixel, made at once or on the worker.
    void aMoveShowsTheResultOfTheSettings_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("value");
        QTest::addColumn<LocalThreshold>("expected");
        QTest::addColumn<int>("despeckle");
        const LocalThreshold sauvola = Defaults(LocalMethod::Sauvola), wolf = Defaults(LocalMethod::Wolf),
                             bradley = Defaults(LocalMethod::Bradley);
        QTest::newRow("Sauvola, window slider") << 0 << "windowSlider" << 4 << With(sauvola, 9, -1, -1) << 0;
        QTest::newRow("Sauvola, window box, even") << 0 << "windowBox" << 10 << With(sauvola, 11, -1, -1) << 0;
        QTest::newRow("Sauvola, k box") << 0 << "kBox" << 125 << With(sauvola, -1, 125, -1) << 0;
        QTest::newRow("Sauvola, k of 0") << 0 << "kSlider" << 0 << With(sauvola, -1, 0, -1) << 0;
        QTest::newRow("Wolf, k slider") << 1 << "kSlider" << 800 << With(wolf, -1, 800, -1) << 0;
        QTest::newRow("Wolf, window of 1") << 1 << "windowSlider" << 0 << With(wolf, 1, -1, -1) << 0;
        QTest::newRow("Bradley, percent box") << 2 << "percentBox" << 40 << With(bradley, -1, -1, 40) << 0;
        QTest::newRow("Bradley, window wider than the picture")
            << 2 << "windowBox" << 301 << With(bradley, 301, -1, -1) << 0;
        QTest::newRow("Sauvola, despeckled") << 0 << "despeckleSlider" << 12 << sauvola << 12;
        QTest::newRow("Bradley, despeckled") << 2 << "despeckleBox" << 300 << bradley << 300;
    }

    void aMoveShowsTheResultOfTheSettings()
    {
        QFETCH(int, method);
        QFETCH(QString, control);
        QFETCH(int, value);
        QFETCH(LocalThreshold, expected);
        QFETCH(int, despeckle);
        Form1->Image1->GetPicture()->Assign(Waves(160, 90));
        for (const bool worker : {false, true}) {
            OnWorker(worker);
            OpenDialog();
            Control<QComboBox>("method")->setCurrentIndex(method);
            const TBitmap unmoved = Local(Left(), LocalDefaults(expected.method, Left().GetWidth()));
            QTRY_VERIFY(SamePixels(Right(), unmoved));
            const TBitmap want = Local(Left(), expected, despeckle);
            QVERIFY2(!SamePixels(want, unmoved), "the move changes the result");
            Move(control, value);
            QTRY_VERIFY2(SamePixels(Right(), want), worker ? "on the worker" : "at once");
            Click(QDialogButtonBox::Cancel);
        }
    }

    // Only the despeckle applies after it.
    void automaticForPagesHasNoParameters()
    {
        OnWorker(false);
        Form1->Image1->GetPicture()->Assign(Waves(160, 90));
        OpenDialog();
        Control<QComboBox>("method")->setCurrentIndex(3);
        QVERIFY(SamePixels(Right(), *BinarizePage(Left())));
        for (const char* name : {"windowSlider", "kSlider", "percentSlider"})
            QVERIFY2(!Control<QSlider>(name)->isEnabled(), name);
        Move("despeckleBox", 300);
        TBitmap despeckled = *BinarizePage(Left());
        Despeckle(despeckled, 300);
        QVERIFY(!SamePixels(despeckled, *BinarizePage(Left())));
        QVERIFY(SamePixels(Right(), despeckled));
    }

    // A picture the window's thread leaves to the worker, the slider dragged
    // faster than it binarizes: results of settings already left behind are
    // never shown, and the pane ends with the last.
    void theNewestSettingWins()
    {
        OnWorker(true);
        Form1->Image1->GetPicture()->Assign(Waves(3000, 2000));
        OpenDialog();
        Watch();
        constexpr int moves = 20;
        for (int position = 1; position <= moves; ++position) {
            Control<QSlider>("windowSlider")->setValue(position);
            QCoreApplication::processEvents();
        }
        const LocalThreshold last = LocalDefaults(LocalMethod::Sauvola, 3000);
        const TBitmap want = Local(Left(), With(last, 2 * moves + 1, -1, -1));
        QTRY_VERIFY_WITH_TIMEOUT(SamePixels(Right(), want), 30000);
        QTest::qWait(100);
        QVERIFY(SamePixels(Right(), want));
        QVERIFY2(shown_.size() < moves, qPrintable(QString::number(shown_.size())));
        QVERIFY(std::is_sorted(shown_.begin(), shown_.end()));
    }

    // OK keeps what the pane shows, waiting for the worker when the last
    // move is still on it; Copy then takes it, and the threshold's scroll
    // bar binarizes as always afterwards. The settings taken are where the
    // dialog opens next.
    void okKeepsTheResultUntilTheScrollBarMoves()
    {
        Form1->Image1->GetPicture()->Assign(Waves(800, 600));
        for (const bool worker : {false, true}) {
            OnWorker(worker);
            OpenDialog();
            Control<QComboBox>("method")->setCurrentIndex(2);
            Move("percentBox", worker ? 30 : 25);
            Click(QDialogButtonBox::Ok);
            const LocalThreshold bradley = LocalDefaults(LocalMethod::Bradley, 800);
            const TBitmap want = Local(Left(), With(bradley, -1, -1, worker ? 30 : 25));
            QVERIFY(SamePixels(Right(), want));
            QTRY_VERIFY(!Dialog());
            QTest::qWait(50);
            QVERIFY(SamePixels(Right(), want));
            QGuiApplication::clipboard()->clear();
            Press(Qt::Key_C);
            QVERIFY(ImageIs(QGuiApplication::clipboard()->image(), want));
            Bar()->setValue(worker ? 77 : 78);
            QVERIFY(SamePixels(Right(), *BinarizeBitmap(Left(), Bar()->value())));
        }
        OpenDialog();
        QCOMPARE(Control<QComboBox>("method")->currentIndex(), 2);
        QCOMPARE(Control<QSpinBox>("percentBox")->value(), 30);
    }

    // Whichever way the dialog goes without OK, the pane holds exactly what
    // it held, an empty pane included, even with the worker's result late.
    void cancelPutsBackWhatThePaneHeld_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("result");
        QTest::addColumn<bool>("worker");
        for (const char* how : {"Cancel", "Escape", "close"}) {
            QTest::addRow("%s, a result", how) << how << true << false;
            QTest::addRow("%s, no result", how) << how << false << false;
        }
        QTest::newRow("Cancel, the worker busy") << "Cancel" << true << true;
    }

    void cancelPutsBackWhatThePaneHeld()
    {
        QFETCH(QString, how);
        QFETCH(bool, result);
        QFETCH(bool, worker);
        OnWorker(worker);
        Form1->Image1->GetPicture()->Assign(Waves(900, 700));
        if (result) {
            Bar()->setValue(90);
            QVERIFY(!Right().Empty());
        }
        const TBitmap before = Right();
        OpenDialog();
        Move("kSlider", 50);
        QTRY_VERIFY(!SamePixels(Right(), before));
        Move("windowSlider", 3);
        if (how == "Cancel")
            Click(QDialogButtonBox::Cancel);
        else if (how == "Escape")
            QTest::keyClick(Dialog(), Qt::Key_Escape);
        else
            Dialog()->close();
        QTRY_VERIFY(!Dialog());
        QTest::qWait(worker ? 300 : 20);
        QCOMPARE(Right().Empty(), !result);
        QVERIFY(SamePixels(Right(), before));
        QCOMPARE(Bar()->value(), result ? 90 : 0);
    }

    // A result of an earlier picture put back by Cancel is still one of that
    // picture: copying it asks first, as it did before the dialog opened.
    void cancelPutsBackWhichPictureTheResultIsOf()
    {
        OnWorker(false);
        QTemporaryDir folder;
        WriteBmp(folder.filePath("first.bmp").toStdString(), Waves(30, 20));
        WriteBmp(folder.filePath("second.bmp").toStdString(), Waves(40, 30));
        const auto load = [&](const char* name) {
            Form1->Image1->GetPicture()->LoadFromFile(AnsiString(folder.filePath(name).toStdString()));
        };
        load("first.bmp");
        Bar()->setValue(90);
        load("second.bmp");
        OpenDialog();
        Move("kSlider", 50);
        Click(QDialogButtonBox::Cancel);
        QTRY_VERIFY(!Dialog());
        ModalAnswerer user;
        user.answer = QMessageBox::No;
        QGuiApplication::clipboard()->setText("kept");
        Press(Qt::Key_C);
        QCOMPARE(user.boxes.size(), 1);
        QCOMPARE(user.boxes[0].text, QString("The result shown is of first.bmp, not of second.bmp. Copy it anyway?"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("kept"));
    }
};

WINDOW_TEST_MAIN(PageThresholdTest)
#include "page_threshold_test.moc"
