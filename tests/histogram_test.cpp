// The histogram window: Ctrl+H opens it beside the main window, its counts
// are the picture's, its line follows the scroll bar, a click or drag moves
// the bar, it follows a new picture, and closing it changes nothing.
#include <algorithm>

#include <QCheckBox>
#include <QDir>
#include <QScrollBar>
#include <QTemporaryDir>

#include "app/Unit1.h"
#include "app/histogram.h"
#include "app/histogramwindow.h"
#include "bmp_file.h"
#include "imaging/otsu.h"
#include "window_test.h"

namespace {

THistogram& Histogram() { return *Form1->GetHistogram(); }
HistogramWindow* Window() { return Histogram().GetWindow(); }

// The shortcut is the main window's, which must be active for it.
HistogramWindow* OpenWithCtrlH()
{
    Form1->GetWindow()->activateWindow();
    if (!QTest::qWaitForWindowActive(Form1->GetWindow()))
        return nullptr;
    QTest::keyClick(Form1->GetWindow(), Qt::Key_H, Qt::ControlModifier);
    return Window() && QTest::qWaitForWindowExposed(Window()) ? Window() : nullptr;
}

bool CountsOf(const TBitmap& picture)
{
    return !Histogram().Counting() && Window()->Counts() == HistogramOfLumaReference(picture);
}

QRgb ChartPixel(int column, int row)
{
    return Window()->Chart()->grab().toImage().convertToFormat(QImage::Format_RGB32).pixel(column, row);
}

void PressAt(int luminance)
{
    HistogramChart* chart = Window()->Chart();
    QTest::mousePress(chart, Qt::LeftButton, {}, {chart->ColumnOf(luminance), chart->height() / 2});
}

} // namespace

class HistogramTest : public MainFormTest {
    Q_OBJECT

private slots:
    void theCountsAreThePicturesLuminances_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("small: counted at once") << QSize(300, 200);
        QTest::newRow("big: counted off the window's thread") << QSize(1500, 800);
    }

    // The main window goes on answering beside it.
    void theCountsAreThePicturesLuminances()
    {
        QFETCH(QSize, size);
        const TBitmap picture = DarkNoise(size.width(), size.height(), 5);
        Form1->Image1->GetPicture()->Assign(picture);
        HistogramWindow* window = OpenWithCtrlH();
        QVERIFY(window && window->isVisible() && !window->isModal());
        QTRY_VERIFY(CountsOf(picture));
        const int otsu = OtsuThreshold(HistogramOfLumaReference(picture), -1);
        QCOMPARE(window->Otsu(), otsu);
        QCOMPARE(window->accessibleName(), "Histogram");
        QCOMPARE(window->accessibleDescription(), QString("Threshold: 0, Otsu's threshold: %1").arg(otsu));
        // The main window goes on answering, and Ctrl+H again keeps the one
        // window, shown again after Escape.
        Form1->ScrollBar1->SetPosition(7);
        QCOMPARE(OpenWithCtrlH(), window);
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!Window() || !Window()->isVisible());
        QVERIFY(OpenWithCtrlH() && Window()->isVisible());
    }

    // At the right of the main window where the screen has room for it (at
    // a scale of 1), and on the screen at any scale.
    void itLiesBesideTheMainWindowOnTheScreen()
    {
        HistogramWindow* window = OpenWithCtrlH();
        QVERIFY(window);
        const QRect main = Form1->GetWindow()->frameGeometry();
        const QRect area = window->screen()->availableGeometry();
        QTRY_VERIFY(area.contains(window->frameGeometry()));
        if (main.right() + window->frameGeometry().width() < area.right())
            QVERIFY2(window->frameGeometry().left() > main.right(), "beside the main window");
        else
            QVERIFY(window->width() >= window->Chart()->minimumSizeHint().width());
    }

    // The line at the threshold, drawn over the bars, follows every move.
    void theLineFollowsTheScrollBar()
    {
        Form1->Image1->GetPicture()->Assign(Waves(300, 200));
        HistogramWindow* window = OpenWithCtrlH();
        auto* bar = static_cast<QScrollBar*>(Form1->ScrollBar1->GetWidget());
        for (const int threshold : {5, 120, 248, 0}) {
            bar->setValue(threshold);
            QCOMPARE(window->Threshold(), threshold);
            QCOMPARE(ChartPixel(window->Chart()->ColumnOf(threshold), 1), qRgb(210, 0, 0));
            QVERIFY(window->accessibleDescription().startsWith(QString("Threshold: %1,").arg(threshold)));
        }
    }

    // A click moves the scroll bar there, which binarizes; a drag past the
    // bar's end stops at 248.
    void aClickOrDragMovesTheScrollBar()
    {
        Form1->Image1->GetPicture()->Assign(Waves(300, 200));
        HistogramWindow* window = OpenWithCtrlH();
        PressAt(80);
        QCOMPARE(Form1->ScrollBar1->GetPosition(), 80);
        QCOMPARE(ToQString(Form1->Edit1->GetText()), "80");
        QCOMPARE(window->Threshold(), 80);
        HistogramChart* chart = window->Chart();
        QTest::mouseMove(chart, {chart->ColumnOf(252), 5});
        QCOMPARE(Form1->ScrollBar1->GetPosition(), 248);
        QTest::mouseRelease(chart, Qt::LeftButton, {}, {chart->ColumnOf(252), 5});
        QTest::mouseMove(chart, {chart->ColumnOf(30), 5}); // no button held: nothing
        QCOMPARE(Form1->ScrollBar1->GetPosition(), 248);
    }

    void itFollowsANewPicture()
    {
        QTemporaryDir folder;
        const QString path = QDir(folder.path()).filePath("next.bmp");
        const TBitmap next = DarkNoise(1200, 900, 8);
        WriteBmp(path.toStdString(), next);
        Form1->Image1->GetPicture()->Assign(Waves(300, 200));
        OpenWithCtrlH();
        Form1->Image1->GetPicture()->LoadFromFile(AnsiString(QFile::encodeName(path).toStdString()));
        QTRY_VERIFY(CountsOf(next));
        Form1->Image1->GetPicture()->Assign(TBitmap());
        QVERIFY(CountsOf(TBitmap()));
        QCOMPARE(Window()->accessibleDescription(), "Threshold: 0, no Otsu's threshold");
    }

    // A count of 1 among 60000 shows no bar on the linear scale, and a bar
    // on the logarithmic one.
    void theCheckBoxShowsTheCountsLogarithmically()
    {
        TBitmap picture;
        picture.WriteRows(300, 200, [](int y, std::uint8_t* row) {
            std::fill_n(row, 3 * 300, std::uint8_t(100)); // luminance 99
            if (y == 0)
                std::fill_n(row, 3, std::uint8_t(200)); // luminance 199, once
        });
        Form1->Image1->GetPicture()->Assign(picture);
        HistogramWindow* window = OpenWithCtrlH();
        QCOMPARE(window->Counts()[199], 1u);
        const int column = window->Chart()->ColumnOf(199);
        const int bottom = window->Chart()->height() - 1;
        const QRgb base = window->Chart()->palette().base().color().rgb();
        QCOMPARE(ChartPixel(column, bottom), base);
        window->Logarithmic()->setChecked(true);
        QCOMPARE(ChartPixel(column, bottom), window->Chart()->palette().text().color().rgb());
        QCOMPARE(ChartPixel(column, 0), base);
    }

    void closingItChangesNothing()
    {
        Form1->Image1->GetPicture()->Assign(Waves(300, 200));
        Form1->ScrollBar1->SetPosition(90);
        const TBitmap result = Form1->Image2->GetPicture()->GetBitmap();
        QPointer<HistogramWindow> window = OpenWithCtrlH();
        window->close();
        QTRY_VERIFY(!window);
        QVERIFY(!Histogram().GetWindow());
        QCOMPARE(Form1->ScrollBar1->GetPosition(), 90);
        QCOMPARE(ToQString(Form1->Edit1->GetText()), "90");
        QVERIFY(SamePixels(Form1->Image2->GetPicture()->GetBitmap(), result));
        Form1->ScrollBar1->SetPosition(91); // with no window to follow it
        Form1->Image1->GetPicture()->Assign(Waves(30, 20));
    }
};

WINDOW_TEST_MAIN(HistogramTest)
#include "histogram_test.moc"
