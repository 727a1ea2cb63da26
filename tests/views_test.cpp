// The panes' views of a picture larger than they are (dragging it about,
// fitting it in), and the ways in besides the dialog: a drop on the window
// and the load the command line asks for.
#include <QDir>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolTip>
#include <QUrl>
#include <QWheelEvent>

#include <unistd.h>

#include <memory>

#include "app/Unit1.h"
#include "app/openfile.h"
#include "app/panemenu.h"
#include "app/resultactions.h"
#include "bmp_file.h"
#include "imaging/scale.h"
#include "window_test.h"

// Checks each view by grabbing what a pane paints and comparing it with the bytes of the bitmap
// behind it. Image1 holds the source picture and Image2 the result, which exists only once the
// threshold handler has run, so tests that look at the right pane assign a picture, call Binarize
// and then act. Mouse, key and drop events go straight to the widgets, and both panes are expected
// to follow whichever one was used. Loads started by a drop or by OpenSoon are polled for with
// QTRY checks, since they need the event loop. The form is new for each test, while the two
// pictures and their files in the temporary folder last for the whole run.
Q_DECLARE_METATYPE(QList<QUrl>)

namespace {

const TBitmap& Left() { return Form1->Image1->GetPicture()->GetBitmap(); }
QWidget* Widget(TImage* pane) { return pane->GetWidget(); }

// What a pane shows, in the window's colour where it shows no picture.
QImage Shows(TImage* pane)
{
    // RGB32 makes every pixel read back opaque, so it compares directly with values from qRgb.
    return Widget(pane)->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QRgb Colour(const TBitmap& bitmap, QPoint at)
{
    // Pixels are three bytes in the order blue, green, red: for x = 2 the bytes are 6, 7 and 8 of
    // the row, and p[2] is the red.
    const std::uint8_t* p = bitmap.GetScanline(at.y()) + 3 * at.x();
    return qRgb(p[2], p[1], p[0]);
}

// Whether the pane shows the picture's pixel origin + at at pane pixel at,
// for a few pane pixels across it.
bool ShowsFrom(TImage* pane, const TBitmap& picture, QPoint origin)
{
    // The points reach to 511,384, so origin plus that must lie inside the picture. The furthest
    // view used, 487,415 in a 1000 x 800 picture, reads pixel 998,799, still inside and on the
    // last row.
    const QImage shown = Shows(pane);
    for (const QPoint at : {QPoint(0, 0), QPoint(17, 3), QPoint(200, 150), QPoint(511, 384), QPoint(300, 0)})
        if (shown.pixel(at) != Colour(picture, origin + at)) {
            qWarning("pane pixel %d,%d is not the picture's %d,%d", at.x(), at.y(), origin.x() + at.x(),
                     origin.y() + at.y());
            return false;
        }
    return true;
}

// The pane pixels that show a picture rather than the window's colour.
QRect PictureArea(TImage* pane)
{
    const QImage shown = Shows(pane);
    const QRgb background = Form1->GetContent()->palette().color(QPalette::Window).rgb();
    // Starts null and grows by one pixel at a time into the bounding rectangle, and stays null if
    // no picture shows. Picture pixels of the window's own colour go uncounted, so a picture
    // measured this way needs another colour along its edges.
    QRect area;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (shown.pixel(x, y) != background)
                area |= QRect(x, y, 1, 1);
    return area;
}

// The picture follows the mouse, so the view origin moves the opposite way: from 300,300 to
// 250,280 adds 50,20 to it.
void Drag(TImage* pane, QPoint from, QPoint to)
{
    QTest::mousePress(Widget(pane), Qt::LeftButton, {}, from);
    QTest::mouseMove(Widget(pane), to);
    QTest::mouseRelease(Widget(pane), Qt::LeftButton, {}, to);
}

void Binarize()
{
    // Calls the bar's change handler without moving the bar, so a result is made for the position
    // it already has.
    Form1->ScrollBar1Change(Form1->ScrollBar1);
}

TBitmap Filled(int width, int height, QRgb colour)
{
    TBitmap bitmap;
    // The callback fills one row at a time and sets only the 3 * width pixel bytes, in the same
    // blue, green, red order that Colour reads.
    bitmap.WriteRows(width, height, [&](int, std::uint8_t* row) {
        for (int x = 0; x < width; ++x) {
            row[3 * x] = std::uint8_t(qBlue(colour));
            row[3 * x + 1] = std::uint8_t(qGreen(colour));
            row[3 * x + 2] = std::uint8_t(qRed(colour));
        }
    });
    return bitmap;
}

// A picture whose pixels all differ: the colour of pixel x, y is its index
// y * width + x, so that a pane's pixel tells which picture pixel it shows.
TBitmap Distinct(int width, int height)
{
    TBitmap bitmap;
    bitmap.WriteRows(width, height, [&](int y, std::uint8_t* row) {
        for (int x = 0; x < width; ++x) {
            const auto index = std::uint32_t(y * width + x);
            row[3 * x] = std::uint8_t(index);
            row[3 * x + 1] = std::uint8_t(index >> 8);
            row[3 * x + 2] = std::uint8_t(index >> 16);
        }
    });
    return bitmap;
}

// The picture pixel a pane pixel of a Distinct picture shows.
QPoint DistinctPixel(QRgb colour, int width)
{
    const auto index = int(colour & 0xFFFFFF);
    return {index % width, index / width};
}

// Whether every pixel of the pane shows, zoomed in z times from origin,
// the picture pixel nearest neighbour scaling puts there: a square of
// z x z pane pixels for each, and the window's colour past the picture.
bool ShowsMagnified(TImage* pane, const TBitmap& picture, int z, QPoint origin)
{
    const QImage shown = Shows(pane);
    const QRgb background = Form1->GetContent()->palette().color(QPalette::Window).rgb();
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QPoint source((origin.x() + x) / z, (origin.y() + y) / z);
            const bool inside = source.x() < picture.GetWidth() && source.y() < picture.GetHeight();
            if (shown.pixel(x, y) != (inside ? Colour(picture, source) : background)) {
                qWarning("pane pixel %d,%d is not the picture's %d,%d", x, y, source.x(), source.y());
                return false;
            }
        }
    return true;
}

// The menu's item of that text, with its shortcut after it.
QAction* Item(const QMenu* menu, const QString& text)
{
    for (QAction* item : menu->actions())
        if (item->text().section('\t', 0, 0) == text)
            return item;
    qFatal("no item %s", qPrintable(text));
}

void WheelWithCtrl(TImage* pane, QPoint at, int delta)
{
    QWheelEvent event(at, Widget(pane)->mapToGlobal(at), {}, {0, delta}, Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(Widget(pane), &event);
}

// Sends a drag carrying data over the window and, when it is taken, drops it.
bool DropOnWindow(QMimeData* data)
{
    // Follows Qt's own order, in which a drop comes only after an accepted enter event. The data
    // stays the caller's and must outlive both events.
    QWidget* window = Form1->GetWindow();
    const QPoint at(100, 100);
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(window, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(window, &drop);
    // Move is offered too, but only a copy counts as taken: a move would tell the drag's source
    // that it may remove its file.
    return drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
}

} // namespace

class ViewsTest : public MainFormTest {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Runs once, before the first form is created. The folder is checked first because both
        // paths are built from it.
        QVERIFY(folder_.isValid());
        WriteBmp(Path("first.bmp").toStdString(), first_);
        WriteBmp(Path("second.bmp").toStdString(), second_);
    }

    // The panes open at actual size from the top-left corner.
    void opensAtActualSizeFromTheTopLeft()
    {
        Form1->Image1->GetPicture()->Assign(first_);
        QVERIFY(!Form1->Image1->GetFitted());
        QCOMPARE(Form1->Image1->GetViewOrigin(), QPoint(0, 0));
        QVERIFY(ShowsFrom(Form1->Image1, first_, {0, 0}));
    }

    void dragMovesThePictureWithTheMouseInBothPanes_data()
    {
        QTest::addColumn<bool>("inRightPane");
        QTest::addColumn<QPoint>("by");
        QTest::addColumn<QPoint>("origin");
        // first_ is 1000 x 800 in panes of 513 x 385: the view goes from 0,0 to 487,415.
        for (const bool right : {false, true}) {
            const char* pane = right ? "right pane" : "left pane";
            // The expected origin is the drag negated, then held within the range on each axis:
            // -100,-50 gives 100,50, while 60,30 would give -60,-30 and stops at 0,0.
            QTest::addRow("%s: into the picture", pane) << right << QPoint(-100, -50) << QPoint(100, 50);
            QTest::addRow("%s: past the left and top edges", pane) << right << QPoint(60, 30) << QPoint(0, 0);
            // The axes are limited separately: x stops at 1000 - 513 = 487 while y still moves by
            // the full 10.
            QTest::addRow("%s: past the right edge", pane) << right << QPoint(-2000, -10) << QPoint(487, 10);
            QTest::addRow("%s: past the bottom edge", pane) << right << QPoint(-5, -900) << QPoint(5, 415);
            QTest::addRow("%s: past the bottom-right corner", pane) << right << QPoint(-900, -900) << QPoint(487, 415);
        }
    }

    void dragMovesThePictureWithTheMouseInBothPanes()
    {
        QFETCH(bool, inRightPane);
        QFETCH(QPoint, by);
        QFETCH(QPoint, origin);
        Form1->Image1->GetPicture()->Assign(first_);
        Binarize();
        const TBitmap result = Form1->Image2->GetPicture()->GetBitmap();
        // With the longest drags the mouse ends far outside the pane, at x = 250 - 2000 = -1750,
        // and the move must still count there.
        const QPoint from(250, 190);
        Drag(inRightPane ? Form1->Image2 : Form1->Image1, from, from + by);
        QCOMPARE(Form1->Image1->GetViewOrigin(), origin);
        QCOMPARE(Form1->Image2->GetViewOrigin(), origin);
        QVERIFY(ShowsFrom(Form1->Image1, first_, origin));
        QVERIFY(ShowsFrom(Form1->Image2, result, origin));
        // The next result is shown with the same view.
        Form1->ScrollBar1->SetPosition(120);
        QCOMPARE(Form1->Image2->GetViewOrigin(), origin);
        QVERIFY(ShowsFrom(Form1->Image2, Form1->Image2->GetPicture()->GetBitmap(), origin));
    }

    // Each drag starts from where the last one left the view.
    void dragsAddUp()
    {
        Form1->Image1->GetPicture()->Assign(first_);
        Drag(Form1->Image1, {300, 300}, {250, 280});
        Drag(Form1->Image1, {300, 300}, {270, 290});
        // The drags add 50,20 and 30,10. Had the second started again from the corner, the origin
        // would be 30,10.
        QCOMPARE(Form1->Image1->GetViewOrigin(), QPoint(80, 30));
    }

    // A paint of part of a pane, wider and taller than the rows the pane
    // draws at a time, shows every pixel of the picture there from the view.
    void aPaintOfPartOfAPaneShowsThePictureThere()
    {
        Form1->Image1->GetPicture()->Assign(first_);
        Drag(Form1->Image1, {300, 300}, {250, 280});
        const QRect part(37, 21, 450, 350);
        const QImage shown = Widget(Form1->Image1)->grab(part).toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown.size(), part.size());
        const QPoint origin = Form1->Image1->GetViewOrigin() + part.topLeft();
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (shown.pixel(x, y) != Colour(first_, origin + QPoint(x, y)))
                    QFAIL(qPrintable(QString("pixel %1,%2 is not the picture's").arg(x).arg(y)));
    }

    // On a screen of another scale, the pane's rows join without a gap.
    void aPaneDrawnAtAnotherScaleLeavesNoGap_data()
    {
        QTest::addColumn<qreal>("scale");
        QTest::newRow("1.25") << 1.25;
        QTest::newRow("1.5") << 1.5;
        QTest::newRow("2") << 2.0;
    }

    void aPaneDrawnAtAnotherScaleLeavesNoGap()
    {
        QFETCH(qreal, scale);
        const QRgb colour = qRgb(20, 160, 90);
        Form1->Image1->GetPicture()->Assign(Filled(800, 600, colour));
        QWidget* pane = Widget(Form1->Image1);
        QImage drawn((QSizeF(pane->size()) * scale).toSize(), QImage::Format_RGB32);
        drawn.setDevicePixelRatio(scale);
        drawn.fill(Qt::magenta);
        pane->render(&drawn);
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                if (drawn.pixel(x, y) != colour)
                    QFAIL(qPrintable(QString("pixel %1,%2 is %3").arg(x).arg(y).arg(drawn.pixel(x, y), 0, 16)));
    }

    void aPictureThatFitsDoesNotMove()
    {
        Form1->Image1->GetPicture()->Assign(DarkNoise(200, 100, 3));
        // Without a limit this drag would put the origin at 50,20. The picture is smaller than the
        // pane on both axes, so there is nowhere to move.
        Drag(Form1->Image1, {100, 50}, {50, 20});
        QCOMPARE(Form1->Image1->GetViewOrigin(), QPoint(0, 0));
        QVERIFY(Widget(Form1->Image1)->cursor().shape() == Qt::ArrowCursor);
    }

    void theCursorIsAHandOverAPictureLargerThanThePane()
    {
        Form1->Image1->GetPicture()->Assign(first_);
        QCOMPARE(Widget(Form1->Image1)->cursor().shape(), Qt::OpenHandCursor);
        // The attribute tells whether the pane has a cursor of its own; cursor() alone would also
        // report one inherited from its parent.
        QVERIFY(!Widget(Form1->Image2)->testAttribute(Qt::WA_SetCursor)); // still empty
        QTest::mousePress(Widget(Form1->Image1), Qt::LeftButton, {}, {100, 100});
        QCOMPARE(Widget(Form1->Image1)->cursor().shape(), Qt::ClosedHandCursor);
        QTest::mouseRelease(Widget(Form1->Image1), Qt::LeftButton, {}, {100, 100});
        QCOMPARE(Widget(Form1->Image1)->cursor().shape(), Qt::OpenHandCursor);
    }

    // A load puts the view back at the top-left corner of both panes; the
    // result kept from the last picture is shown with that view.
    void aLoadShowsTheNewPictureFromTheTopLeft()
    {
        Form1->Image1->GetPicture()->Assign(first_);
        Binarize();
        Drag(Form1->Image1, {300, 300}, {200, 200});
        // Makes sure the view has left the corner, or the checks after the load would pass without
        // any reset.
        QCOMPARE(Form1->Image2->GetViewOrigin(), QPoint(100, 100));
        // The name is passed as bytes in the encoding Qt uses for file names, so a temporary path
        // with other than plain letters still opens.
        Form1->Image1->GetPicture()->LoadFromFile(AnsiString(QFile::encodeName(Path("second.bmp")).toStdString()));
        QCOMPARE(Form1->Image1->GetViewOrigin(), QPoint(0, 0));
        QCOMPARE(Form1->Image2->GetViewOrigin(), QPoint(0, 0));
        QVERIFY(ShowsFrom(Form1->Image2, Form1->Image2->GetPicture()->GetBitmap(), {0, 0}));
    }

    void theFitViewShowsTheWholePictureScaledDown_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("fitted");
        // The tighter side sets the scale for both: 513 / 2000 is 0.2565, and 500 times that is
        // 128.25, so 128 rows.
        QTest::newRow("wide") << QSize(2000, 500) << QSize(513, 128);
        // Here the height is the tighter side: 385 / 1600 times 400 is 96.25, so 96 columns.
        QTest::newRow("tall") << QSize(400, 1600) << QSize(96, 385);
        // Fitting only ever shrinks; a picture with room to spare is not enlarged.
        QTest::newRow("small: as it is") << QSize(100, 80) << QSize(100, 80);
    }

    void theFitViewShowsTheWholePictureScaledDown()
    {
        QFETCH(QSize, size);
        QFETCH(QSize, fitted);
        Form1->Image1->GetPicture()->Assign(Filled(size.width(), size.height(), qRgb(200, 0, 0)));
        Binarize(); // white at threshold 0
        // The double-click goes to the right pane only, yet both must switch.
        QTest::mouseDClick(Widget(Form1->Image2), Qt::LeftButton, {}, {10, 10});
        QVERIFY(Form1->Image1->GetFitted() && Form1->Image2->GetFitted());
        for (TImage* pane : {Form1->Image1, Form1->Image2}) {
            QCOMPARE(PictureArea(pane).size(), fitted);
            QCOMPARE(PictureArea(pane).topLeft(), QPoint(0, 0));
        }
        // The last fitted pixel must have the full colour, not one blended with the background
        // beyond the edge.
        QCOMPARE(Shows(Form1->Image1).pixel(fitted.width() - 1, fitted.height() - 1), qRgb(200, 0, 0));
        QCOMPARE(Shows(Form1->Image2).pixel(fitted.width() - 1, fitted.height() - 1), qRgb(255, 255, 255));
        // Back at actual size, from where the view was.
        QTest::mouseDClick(Widget(Form1->Image1), Qt::LeftButton, {}, {10, 10});
        QVERIFY(!Form1->Image1->GetFitted() && !Form1->Image2->GetFitted());
        // At actual size a pane shows the smaller of picture and pane on each axis, so 400 x 1600
        // shows as 400 x 385.
        QCOMPARE(PictureArea(Form1->Image1).size(), size.boundedTo({513, 385}));
    }

    // The panes' context menu switches both views, and so do its shortcuts.
    void theMenuSwitchesBetweenFitAndActualSize()
    {
        Form1->Image1->GetPicture()->Assign(first_);
        QMenu* menu = Form1->GetResultActions()->GetMenu().GetMenu();
        const auto items = [menu] { return std::pair(Item(menu, "Fit in pane"), Item(menu, "Actual size")); };
        QCOMPARE(items().first->text(), QString("Fit in pane\tCtrl+0"));
        QCOMPARE(items().second->text(), QString("Actual size\tCtrl+1"));
        Widget(Form1->Image2)->customContextMenuRequested({10, 10});
        QTRY_VERIFY(menu->isVisible());
        QVERIFY(items().first->isEnabled() && !items().second->isEnabled());
        items().first->trigger();
        QVERIFY(Form1->Image1->GetFitted() && Form1->Image2->GetFitted());
        menu->hide();
        QTest::keyClick(Form1->GetWindow(), Qt::Key_1, Qt::ControlModifier);
        QVERIFY(!Form1->Image1->GetFitted() && !Form1->Image2->GetFitted());
        QTest::keyClick(Form1->GetWindow(), Qt::Key_0, Qt::ControlModifier);
        QVERIFY(Form1->Image1->GetFitted() && Form1->Image2->GetFitted());
    }

    // Black and white mixed finer than the fitted picture shows turn grey.
    void theFittedResultIsGreyWhereBlackAndWhiteMix()
    {
        TBitmap stripes;
        // Exactly twice the pane's 513 x 385, so each fitted pixel covers one black and one white
        // row.
        stripes.WriteRows(1026, 770, [](int y, std::uint8_t* row) {
            for (int i = 0; i < 3 * 1026; ++i)
                row[i] = y % 2 ? 255 : 0;
        });
        Form1->Image1->GetPicture()->Assign(stripes);
        Binarize();
        Form1->Image1->SetFitted(true);
        const QRgb grey = Shows(Form1->Image2).pixel(100, 100);
        // An even mix is about 127, and the bounds leave room for rounding. Picking single rows
        // instead of averaging would give 0 or 255.
        QVERIFY2(qRed(grey) > 100 && qRed(grey) < 155, qPrintable(QString::number(qRed(grey))));
    }

    // Zoomed in, each picture pixel is a square of z x z pane pixels, in
    // both panes, and a pan is bounded by the zoomed picture's edges.
    void zoomingInShowsEachPixelAsASquare_data()
    {
        QTest::addColumn<int>("steps");
        QTest::addColumn<QPoint>("drag");
        QTest::addColumn<int>("z");
        QTest::addColumn<QPoint>("origin");
        // distinct_ is 300 x 200 in panes of 513 x 385. Ctrl+= zooms about the
        // middle of what shows, as far as the view's bounds let it: at 2x the
        // view reaches only 87,15; then it keeps picture point 171.75,103.75
        // and so on in the pane's middle, 256.5,192.5.
        QTest::newRow("2x") << 1 << QPoint() << 2 << QPoint(87, 15);
        QTest::newRow("8x: 3 steps in") << 3 << QPoint() << 8 << QPoint(1119, 639);
        QTest::newRow("8x, dragged past the top-left edges") << 3 << QPoint(2000, 2000) << 8 << QPoint(0, 0);
        QTest::newRow("8x, dragged past the bottom-right edges")
            << 3 << QPoint(-5000, -5000) << 8 << QPoint(2400 - 513, 1600 - 385);
        QTest::newRow("32x, dragged past the right edge") << 5 << QPoint(-20000, 7) << 32 << QPoint(9600 - 513, 3128);
    }

    void zoomingInShowsEachPixelAsASquare()
    {
        QFETCH(int, steps);
        QFETCH(QPoint, drag);
        QFETCH(int, z);
        QFETCH(QPoint, origin);
        Form1->Image1->GetPicture()->Assign(distinct_);
        Binarize();
        for (int i = 0; i < steps; ++i)
            QTest::keyClick(Form1->GetWindow(), Qt::Key_Equal, Qt::ControlModifier);
        if (!drag.isNull())
            Drag(Form1->Image2, {250, 190}, QPoint(250, 190) + drag);
        QCOMPARE(Form1->Image1->GetZoom(), double(z));
        QCOMPARE(Form1->Image1->GetViewOrigin(), origin);
        QCOMPARE(Form1->Image2->GetViewOrigin(), origin);
        QVERIFY(ShowsMagnified(Form1->Image1, distinct_, z, origin));
        QVERIFY(ShowsMagnified(Form1->Image2, Form1->Image2->GetPicture()->GetBitmap(), z, origin));
        // The next result is shown at the same zoom and view.
        Form1->ScrollBar1->SetPosition(120);
        QVERIFY(ShowsMagnified(Form1->Image2, Form1->Image2->GetPicture()->GetBitmap(), z, origin));
    }

    // Zoomed out, the panes show the box filter's picture at that scale.
    void zoomingOutShowsThePictureScaledDown()
    {
        const TBitmap picture = Waves(1000, 800);
        Form1->Image1->GetPicture()->Assign(picture);
        QTest::keyClick(Form1->GetWindow(), Qt::Key_Minus, Qt::ControlModifier);
        QTest::keyClick(Form1->GetWindow(), Qt::Key_Minus, Qt::ControlModifier);
        QCOMPARE(Form1->Image1->GetZoom(), 0.25);
        TBitmap expected;
        expected.SetSize(250, 200);
        ScaleDown(picture, expected);
        QCOMPARE(PictureArea(Form1->Image1), QRect(0, 0, 250, 200));
        const QImage shown = Shows(Form1->Image1);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 250; ++x)
                if (shown.pixel(x, y) != Colour(expected, {x, y}))
                    QFAIL(qPrintable(QString("pixel %1,%2 is not the scaled picture's").arg(x).arg(y)));
    }

    // Ctrl+wheel zooms about the picture pixel under the cursor; the steps
    // stop at 1/16 and 32, and the fitted view steps to the next power of 2.
    void theWheelZoomsAboutThePixelUnderTheCursor()
    {
        const TBitmap picture = Distinct(1000, 800);
        Form1->Image1->GetPicture()->Assign(picture);
        const QPoint cursor(123, 77);
        const auto under = [&] { return DistinctPixel(Shows(Form1->Image1).pixel(cursor), picture.GetWidth()); };
        const QPoint pixel = under();
        for (const double z : {2.0, 4.0, 8.0, 16.0, 32.0, 32.0}) {
            WheelWithCtrl(Form1->Image1, cursor, 120);
            QCOMPARE(Form1->Image1->GetZoom(), z);
            QCOMPARE(under(), pixel);
        }
        QVERIFY(!Form1->Image1->CanZoomIn());
        WheelWithCtrl(Form1->Image1, cursor, 60); // half a notch: nothing yet
        WheelWithCtrl(Form1->Image1, cursor, -60);
        WheelWithCtrl(Form1->Image1, cursor, -120 * 5);
        QCOMPARE(Form1->Image1->GetZoom(), 1.0);
        QCOMPARE(under(), pixel);
        for (int i = 0; i < 6; ++i)
            WheelWithCtrl(Form1->Image1, cursor, -120);
        QCOMPARE(Form1->Image1->GetZoom(), 1.0 / 16);
        QVERIFY(!Form1->Image1->CanZoomOut());
        // Fitted at 0.513, the next zoom in is 1 and the next out 0.5.
        Form1->Image1->GetPicture()->Assign(first_);
        Form1->Image1->SetFitted(true);
        WheelWithCtrl(Form1->Image2, cursor, -120);
        QVERIFY(!Form1->Image1->GetFitted());
        QCOMPARE(Form1->Image1->GetZoom(), 0.5);
    }

    void theMenuZoomsAndActualSizeComesBack()
    {
        Form1->Image1->GetPicture()->Assign(first_);
        QMenu* menu = Form1->GetResultActions()->GetMenu().GetMenu();
        QCOMPARE(Item(menu, "Zoom in")->text(), QString("Zoom in\tCtrl+="));
        QCOMPARE(Item(menu, "Zoom out")->text(), QString("Zoom out\tCtrl+-"));
        Item(menu, "Zoom in")->trigger();
        QCOMPARE(Form1->Image2->GetZoom(), 2.0);
        Widget(Form1->Image2)->customContextMenuRequested({10, 10});
        QTRY_VERIFY(menu->isVisible());
        QVERIFY(Item(menu, "Actual size")->isEnabled());
        menu->hide();
        QTest::keyClick(Form1->GetWindow(), Qt::Key_1, Qt::ControlModifier);
        QCOMPARE(Form1->Image1->GetZoom(), 1.0);
        QVERIFY(ShowsFrom(Form1->Image1, first_, Form1->Image1->GetViewOrigin()));
        QTest::keyClick(Form1->GetWindow(), Qt::Key_Equal, Qt::ControlModifier);
        QTest::keyClick(Form1->GetWindow(), Qt::Key_0, Qt::ControlModifier);
        QVERIFY(Form1->Image1->GetFitted() && Form1->Image2->GetFitted());
    }

    void theHintNamesTheSizeAndWhatTheMouseDoes()
    {
        QWidget* pane = Widget(Form1->Image1);
        const QString designed = pane->accessibleDescription();
        QVERIFY(pane->toolTip().isEmpty());
        Form1->Image1->GetPicture()->Assign(first_);
        QCOMPARE(pane->toolTip(), "1000 × 800 pixels, larger than the pane: drag to move the picture, double-click to "
                                  "fit it into the pane");
        QCOMPARE(pane->accessibleDescription(), pane->toolTip());
        Form1->Image1->SetFitted(true);
        QCOMPARE(pane->toolTip(), "1000 × 800 pixels, fitted into the pane: double-click to see it at actual size");
        QCOMPARE(pane->accessibleDescription(), pane->toolTip());
        Form1->Image1->GetPicture()->Assign(DarkNoise(50, 40, 1));
        QVERIFY(pane->toolTip().isEmpty());
        QCOMPARE(pane->accessibleDescription(), designed);
        // Zoomed, the hint says the zoom, and the drag where there is more to see.
        Form1->Image1->ZoomIn();
        QCOMPARE(pane->toolTip(), "50 × 40 pixels at 200%: double-click to fit it into the pane");
        Form1->Image1->GetPicture()->Assign(first_);
        for (int i = 0; i < 5; ++i)
            Form1->Image1->ZoomOut();
        QCOMPARE(pane->toolTip(),
                 "1000 × 800 pixels at 6.25%: double-click to fit it into the pane");
        Form1->Image1->SetFitted(false);
        Form1->Image1->ZoomIn();
        QCOMPARE(pane->toolTip(), "1000 × 800 pixels at 200%: drag to move the picture, double-click to fit it into "
                                  "the pane");
        QCOMPARE(pane->accessibleDescription(), pane->toolTip());
    }

    void aDroppedFileIsLoaded_data()
    {
        QTest::addColumn<QList<QUrl>>("urls");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("loads");
        const QUrl first = QUrl::fromLocalFile(Path("first.bmp"));
        const QUrl second = QUrl::fromLocalFile(Path("second.bmp"));
        QTest::newRow("one file") << QList<QUrl>{second} << true << "second";
        QTest::newRow("several files: the first") << QList<QUrl>{first, second} << true << "first";
        // A local path is not enough; it has to be a file.
        QTest::newRow("a folder") << QList<QUrl>{QUrl::fromLocalFile(folder_.path())} << false << "";
        QTest::newRow("a remote file") << QList<QUrl>{QUrl("https://example.com/a.bmp")} << false << "";
        QTest::newRow("nothing") << QList<QUrl>{} << false << "";
    }

    void aDroppedFileIsLoaded()
    {
        QFETCH(QList<QUrl>, urls);
        QFETCH(bool, taken);
        QFETCH(QString, loads);
        // Called in each test that drops something, as the form is new each time.
        AcceptDroppedFiles(*Form1);
        ModalAnswerer user;
        // Differs from both files, so a refused drop can be told from a load.
        const TBitmap before = DarkNoise(30, 20, 9);
        Form1->Image1->GetPicture()->Assign(before);
        QMimeData data;
        data.setUrls(urls);
        QCOMPARE(DropOnWindow(&data), taken);
        const TBitmap& expected = loads == "first" ? first_ : loads == "second" ? second_ : before;
        QTRY_VERIFY(SamePixels(Left(), expected));
        // After a refused drop the check above holds at once, so this leaves time for a late
        // message box to open and be counted by the answerer, which looks every 10 ms.
        QTest::qWait(50);
        QCOMPARE(user.boxes.size(), 0);
    }

    // A name that is not UTF-8 comes in a drop as the bytes it is, and the
    // box of a file that cannot be read shows those bytes escaped.
    void aDroppedNameIsItsBytes_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("says"); // empty: loaded
        QTest::newRow("Latin-1") << QByteArray("caf\xE9.bmp") << "";
        QTest::newRow("missing") << QByteArray("gone\xE9\xFF.bmp")
                                 << "/gone\\xE9\\xFF.bmp: the file cannot be opened: No such file or directory";
    }

    void aDroppedNameIsItsBytes()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, says);
        const QByteArray path = QFile::encodeName(folder_.path()) + "/" + name;
        if (says.isEmpty())
            WriteBmp(path.toStdString(), second_);
        // QTemporaryDir cannot remove a name that is not UTF-8 (it takes it as text).
        const std::unique_ptr<const char, int (*)(const char*)> remove(path.constData(), ::unlink);
        AcceptDroppedFiles(*Form1);
        ModalAnswerer user;
        Form1->Image1->GetPicture()->Assign(first_);
        QMimeData data;
        data.setData("text/uri-list", "file://" + path.toPercentEncoding("/") + "\r\n");
        QVERIFY(DropOnWindow(&data));
        if (says.isEmpty()) {
            QTRY_VERIFY(SamePixels(Left(), second_));
            QTest::qWait(50);
            QCOMPARE(user.boxes.size(), 0);
        } else {
            QTRY_COMPARE(user.boxes.size(), 1);
            QCOMPARE(user.boxes[0].text, folder_.path() + says);
        }
    }

    void textIsNoFileToDrop()
    {
        AcceptDroppedFiles(*Form1);
        QMimeData data;
        // The path of a real file, but as plain text without a URL, so it must be refused on
        // entering.
        data.setText(Path("first.bmp"));
        QVERIFY(!DropOnWindow(&data));
    }

    // The load the command line asks for, as the load button makes it.
    void aFileOpenedSoonIsLoadedOnceTheEventIsOver()
    {
        OpenSoon(*Form1, QFile::encodeName(Path("first.bmp")));
        QVERIFY(Left().Empty());
        QTRY_VERIFY(SamePixels(Left(), first_));
    }

    void aMissingFileIsShownInTheBoxAndChangesNothing()
    {
        ModalAnswerer user;
        Form1->Image1->GetPicture()->Assign(second_);
        OpenSoon(*Form1, QFile::encodeName(Path("missing.bmp")));
        QTRY_COMPARE(user.boxes.size(), 1);
        QVERIFY2(user.boxes[0].text.startsWith(Path("missing.bmp")), qPrintable(user.boxes[0].text));
        QVERIFY(SamePixels(Left(), second_));
        QVERIFY(Form1->GetWindow()->isVisible());
    }

private:
    QString Path(const QString& name) const { return QDir(folder_.path()).filePath(name); }

    QTemporaryDir folder_;
    const TBitmap first_ = Waves(1000, 800);
    const TBitmap second_ = DarkNoise(700, 500, 2);
    const TBitmap distinct_ = Distinct(300, 200);
};

// The application object is set up before the test object is made, and the exit code is 0 only if
// no test failed.
WINDOW_TEST_MAIN(ViewsTest)
#include "views_test.moc"
