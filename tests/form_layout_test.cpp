// The main window as it opens: every control where the layout table puts it,
// the window's place, size and scroll position, texts, tab order and focus,
// and how the panes draw a picture.
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include "app/Unit1.h"
#include "window_test.h"

namespace {

// A picture whose neighbouring pixels differ, so that one drawn a pixel off is noticed. The bytes
// wrap at 256: at x = 300, y = 10 they are 44, 10 and 82. The pattern therefore repeats every 256
// pixels each way. A size of 0 x 0 skips both loops.
TBitmap Pattern(int width, int height)
{
    TBitmap bitmap;
    bitmap.SetSize(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* pixel = bitmap.GetScanline(y) + 3 * x;
            pixel[0] = static_cast<std::uint8_t>(x);
            pixel[1] = static_cast<std::uint8_t>(y);
            pixel[2] = static_cast<std::uint8_t>(x * 7 + y * 3);
        }
    return bitmap;
}

// The bitmap stores blue, green, red, hence the reversed indexes. qRgb sets alpha to 255, so the
// result compares directly with a pixel of an opaque QImage.
QRgb PixelOf(const TBitmap& bitmap, int x, int y)
{
    const std::uint8_t* pixel = bitmap.GetScanline(y) + 3 * x;
    return qRgb(pixel[2], pixel[1], pixel[0]);
}

// The cast is unchecked: it relies on the form's window being a QScrollArea, and on Form1 not
// being null.
QScrollArea* Window() { return static_cast<QScrollArea*>(Form1->GetWindow()); }

} // namespace

// Checks the form from both sides: through its own controls and through the Qt widgets behind
// them. Qt Test runs each private slot as a test, and one with a _data partner once for each row
// of that table.
class FormLayoutTest : public MainFormTest {
    Q_OBJECT

private slots:
    void controlsAreWhereTheTableSays_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("place"); // in the unscrolled content
        QTest::newRow("Image1") << "Image1" << QRect(0, 0, 513, 385);
        // Starts in Image1's last column, 512, so the panes overlap by one pixel;
        // rightPaneLiesOnTopAtColumn512 checks which one is on top there.
        QTest::newRow("Image2") << "Image2" << QRect(512, 0, 513, 385);
        QTest::newRow("Label1") << "Label1" << QRect(168, 442, 72, 13);
        QTest::newRow("Button1") << "Button1" << QRect(24, 448, 89, 33);
        QTest::newRow("Button2") << "Button2" << QRect(24, 400, 89, 33);
        QTest::newRow("ScrollBar1") << "ScrollBar1" << QRect(136, 464, 137, 17);
        QTest::newRow("Edit1") << "Edit1" << QRect(288, 452, 89, 21);
    }

    // Looks each control up by its property name and compares two coordinate systems: the widget's
    // geometry, which scrolling leaves alone, and the control's Top, which moves with it. Button2,
    // at 400 in the content, has a Top of 358 when the window is scrolled down by 42.
    void controlsAreWhereTheTableSays()
    {
        QFETCH(QString, name);
        QFETCH(QRect, place);
        auto* control = Form1->property(name.toUtf8().constData()).value<TControl*>();
        // A name that is no property, or one of another type, gives null here and ends the test
        // before the pointer is used.
        QVERIFY(control);
        QCOMPARE(control->GetWidget()->geometry(), place);
        QCOMPARE(control->GetWidget()->parentWidget(), Form1->GetContent());
        // Top counts from the client area as it is scrolled.
        QCOMPARE(control->GetTop(), place.top() - Window()->verticalScrollBar()->value());
        // Compared without a scroll offset, which holds as long as the horizontal scroll bar is at
        // 0, where the window opens.
        QCOMPARE(control->GetLeft(), place.left());
    }

    void windowOpensAtItsPlaceScrolledDownBy42OrAsFarAsItGoes()
    {
        QCOMPARE(Form1->GetCaption(), QString("Form1"));
        QCOMPARE(Form1->GetWindow()->windowIcon().pixmap(32, 32).size(), QSize(32, 32));
        QCOMPARE(Window()->frameGeometry(), QRect(249, 92, 696, 490));
        // Just large enough for the controls: Image2 ends at 512 + 513 = 1025, and Button1 and
        // ScrollBar1 both end at 481 (448 + 33 and 464 + 17).
        QCOMPARE(Form1->GetContent()->size(), QSize(1025, 481));
        QScrollBar* vertical = Window()->verticalScrollBar();
        QVERIFY(vertical->maximum() > 0);
        // How far the window can scroll depends on the height left inside its frame and scroll
        // bar, which varies with the desktop's style; where that is less than 42, the bar stands
        // at its end.
        QCOMPARE(vertical->value(), std::min(42, vertical->maximum()));
        QCOMPARE(Window()->horizontalScrollBar()->value(), 0);
        QVERIFY(Window()->horizontalScrollBar()->maximum() > 0); // Image2 reaches beyond the window
    }

    void controlsShowTheirTextsAndTheScrollBarItsRange()
    {
        QCOMPARE(Form1->Button1->GetCaption(), QString("二值化"));
        QCOMPARE(Form1->Button2->GetCaption(), QString("讀取"));
        QCOMPARE(Form1->Label1->GetCaption(), QString("二值化臨界。"));
        QCOMPARE(Form1->Edit1->GetText(), AnsiString("Edit1"));
        QVERIFY(!static_cast<QLineEdit*>(Form1->Edit1->GetWidget())->isReadOnly());
        auto* bar = static_cast<QScrollBar*>(Form1->ScrollBar1->GetWidget());
        QCOMPARE(bar->orientation(), Qt::Horizontal);
        QCOMPARE(bar->minimum(), 0);
        QCOMPARE(bar->maximum(), 248);
        QCOMPARE(bar->value(), 0);
        // The steps build on each other: a single step goes from 0 to 1, and a page step from 1 to
        // just 2, so both steps are 1. Values outside the range are then clamped to its ends, -5
        // to 0 and 300 to 248.
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QCOMPARE(bar->value(), 1);
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        QCOMPARE(bar->value(), 2);
        bar->setValue(-5);
        QCOMPARE(bar->value(), 0);
        bar->setValue(300);
        QCOMPARE(bar->value(), 248);
    }

    void captionsAreDrawnWithGlyphsInTheDescriptionsSize_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("Button1") << "Button1";
        QTest::newRow("Button2") << "Button2";
        QTest::newRow("Label1") << "Label1";
    }

    // Every character of a caption has a glyph in the font its widget draws with (or in one Qt falls back to for
    // it), so none shows as an empty box.
    void captionsAreDrawnWithGlyphsInTheDescriptionsSize()
    {
        QFETCH(QString, name);
        QWidget* widget = Form1->property(name.toUtf8().constData()).value<TControl*>()->GetWidget();
        // Read through the property because QPushButton and QLabel share no text() of a common
        // base class, yet both have a property of this name.
        const QString caption = widget->property("text").toString();
        QVERIFY(!caption.isEmpty());
        const QFont font = widget->font();
        const QFontMetrics metrics(font);
        // Whole code points, so a character beyond U+FFFF is not tested as two surrogates.
        for (const char32_t character : caption.toUcs4()) {
            const QString missing = QString("no glyph for U+%1 in %2").arg(QString::number(character, 16),
                                                                          font.families().join(", "));
            QVERIFY2(metrics.inFontUcs4(character), qPrintable(missing));
        }
        // pixelSize() is -1 for a font sized in points, so this also requires the size to have
        // been set in pixels.
        QCOMPARE(font.pixelSize(), 11);
    }

    void tabOrderRunsFromTheBinarizeButtonWhichHasTheFocus()
    {
        // focusWidget() names the child that has the focus within its window even while the window
        // is not the active one, so this does not depend on the desktop activating it.
        QCOMPARE(Form1->GetWindow()->focusWidget(), Form1->Button1->GetWidget());
        const QList<QWidget*> order = {Form1->Button1->GetWidget(), Form1->Button2->GetWidget(),
                                       Form1->ScrollBar1->GetWidget(), Form1->Edit1->GetWidget()};
        // The chain holds widgets that take no focus too, so the four must follow one another
        // directly. What comes after Edit1 is left open.
        for (qsizetype i = 0; i + 1 < order.size(); ++i)
            QCOMPARE(order[i]->nextInFocusChain(), order[i + 1]);
    }

    void rightPaneLiesOnTopAtColumn512()
    {
        // Column 512 lies in both panes and childAt() returns the topmost; column 511 lies in
        // Image1 alone.
        QCOMPARE(Form1->GetContent()->childAt(512, 100), Form1->Image2->GetWidget());
        QCOMPARE(Form1->GetContent()->childAt(511, 100), Form1->Image1->GetWidget());
    }

    void enlargingTheWindowRevealsMoreAndMovesNoControl()
    {
        const QRect button = Form1->Button1->GetWidget()->geometry();
        const QRect pane = Form1->Image2->GetWidget()->geometry();
        Window()->resize(1100, 600);
        // A window system may apply the new size later, so this waits for it before the layout is
        // looked at.
        QTRY_COMPARE(Window()->size(), QSize(1100, 600));
        QCOMPARE(Form1->Button1->GetWidget()->geometry(), button);
        QCOMPARE(Form1->Image2->GetWidget()->geometry(), pane);
        // The content is 481 high, so at a height of 600 nothing is left to scroll.
        QCOMPARE(Window()->verticalScrollBar()->maximum(), 0);
    }

    // Fitted once: shown again (as after its icon is restored), the window
    // stays where and as large as the user made it.
    void theUsersPlaceAndSizeOutlastAShowingAgain()
    {
        const QRect placed(300, 200, 800, 500);
        Window()->setGeometry(placed);
        QTRY_COMPARE(Window()->geometry(), placed);
        Window()->hide();
        Window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(Window()));
        // Lets events that arrive after the showing be handled first; a late move or resize would
        // otherwise come after the comparison and go unnoticed.
        QTest::qWait(50);
        QCOMPARE(Window()->geometry(), placed);
    }

    void windowBelongsToTheApplicationAndDestroysItsComponents()
    {
        QCOMPARE(Form1->GetOwner(), Application);
        // QPointer owns nothing and turns null when its object is destroyed, so these have to be
        // taken before the form is deleted.
        const QPointer<TButton> button = Form1->Button1;
        const QPointer<QWidget> widget = Form1->Button1->GetWidget();
        const QPointer<TOpenPictureDialog> dialog = Form1->OpenPictureDialog1;
        delete Form1;
        // delete leaves the global pointer dangling; null tells later code that the form is gone.
        Form1 = nullptr;
        QVERIFY(button.isNull());
        QVERIFY(widget.isNull());
        QVERIFY(dialog.isNull());
    }

    void paneDrawsThePictureFromItsTopLeftCornerClipped_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("larger than the pane") << 600 << 400;
        QTest::newRow("smaller than the pane") << 10 << 7;
        QTest::newRow("one pixel") << 1 << 1;
        QTest::newRow("no picture") << 0 << 0;
    }

    // Compares all 513 x 385 pixels of the pane with the picture or, outside it, with the window's
    // background. With the 10 x 7 picture, pixel 9,6 is the picture's last and 10,6 is already
    // background; the 600 x 400 one is cut off at the pane's edges, and 0 x 0 leaves background
    // throughout.
    void paneDrawsThePictureFromItsTopLeftCornerClipped()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        const TBitmap picture = Pattern(width, height);
        Form1->Image2->GetPicture()->Assign(picture);
        const QRgb background = Form1->GetContent()->palette().color(QPalette::Window).rgb();
        // Grabbed from the content, not the screen, so the part of the pane scrolled out of view
        // is drawn too. Pixel 0,0 of the image is the pane's top left corner.
        const QImage shown = Form1->GetContent()->grab(QRect(512, 0, 513, 385)).toImage();
        QCOMPARE(shown.size(), QSize(513, 385));
        for (int y = 0; y < 385; ++y)
            for (int x = 0; x < 513; ++x) {
                const QRgb expected = x < width && y < height ? PixelOf(picture, x, y) : background;
                // Compared by hand so that a message is built just for a mismatch; QFAIL then
                // returns, and the first wrong pixel is the one reported.
                if (shown.pixel(x, y) != expected)
                    QFAIL(qPrintable(QString("pixel %1,%2 is %3, not %4")
                                         .arg(x)
                                         .arg(y)
                                         .arg(shown.pixel(x, y), 0, 16)
                                         .arg(expected, 0, 16)));
            }
    }
};

WINDOW_TEST_MAIN(FormLayoutTest)
#include "form_layout_test.moc"
