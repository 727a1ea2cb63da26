// What the main window offers beside its three handlers: saving and copying
// the result, the automatic threshold, a typed threshold and the panes'
// context menu, driven through the real widgets, shortcuts and dialogs.
#include <sys/resource.h>

#include <csignal>
#include <cstring>

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>

#include "app/panemenu.h"
#include "app/resultactions.h"
#include "bmp_file.h"
#include "formats/write/result.h"
#include "imaging/binarize.h"
#include "imaging/otsu.h"
#include "window_test.h"

// Makes TBitmap storable in a QVariant, which QTest::addColumn and QFETCH need for the picture
// column further down. It has to stand at global scope and ahead of the first such use.
Q_DECLARE_METATYPE(TBitmap)

namespace {

// The cast is unchecked: it holds only as long as the control's widget really is a QScrollBar, and
// the same goes for the line edit in Box().
QScrollBar* Bar() { return static_cast<QScrollBar*>(Form1->ScrollBar1->GetWidget()); }
QLineEdit* Box() { return static_cast<QLineEdit*>(Form1->Edit1->GetWidget()); }
// Left() and Right() hand out references to the panes' own bitmaps, so what they show changes with
// the next load or binarization. A test that needs an earlier result has to copy it first.
const TBitmap& Left() { return Form1->Image1->GetPicture()->GetBitmap(); }
const TBitmap& Right() { return Form1->Image2->GetPicture()->GetBitmap(); }

// Ctrl and the key, as the user presses them on the window (shortcuts work in the active window only).
void Press(int key, QWidget* widget = nullptr)
{
    // The wait keeps the key from being sent before the window is active. A QVERIFY that fails in
    // here returns from Press only: the test is marked as failed, but its next lines still run.
    Form1->GetWindow()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1->GetWindow()));
    // With a widget given, the key goes to that widget first, as it would with the focus there, so
    // the widget can take the key for itself before the window's shortcut gets it.
    QTest::keyClick(widget ? widget : Form1->GetWindow(), Qt::Key(key), Qt::ControlModifier);
}

// Types the name and picks the filter in the save dialog, then saves; a file
// of that name is replaced without asking, as if the user had said yes.
ModalAnswerer::FileDialogAnswer SaveAs(const QString& path, int filter)
{
    // Path and filter are captured by value because the function runs later, when the dialog
    // opens, and SaveAs has returned by then.
    return [path, filter](QFileDialog& dialog) {
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        // The filter comes before the name, since Qt's dialog may rewrite the suffix of a name
        // already typed when the filter changes.
        dialog.selectNameFilter(dialog.nameFilters().at(filter));
        // These object names belong to the widgets of Qt's own dialog. A native dialog has no such
        // children, and findChild would give null.
        dialog.findChild<QLineEdit*>("fileNameEdit")->setText(path);
        dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Save)->click();
    };
}

// Compares colours pixel by pixel through QImage::pixel, so the image may have any depth, a
// one-bit PNG as well as a 24-bit clipboard image. An image that failed to load is 0 by 0 and so
// differs from any bitmap with pixels.
bool ImageIs(const QImage& image, const TBitmap& bitmap)
{
    if (image.width() != bitmap.GetWidth() || image.height() != bitmap.GetHeight())
        return false;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // A pixel is three bytes in the order blue, green, red, hence p[2] for red. qRgb gives
            // full opacity, so a transparent pixel counts as different.
            const std::uint8_t* p = bitmap.GetScanline(y) + 3 * x;
            if (image.pixel(x, y) != qRgb(p[2], p[1], p[0]))
                return false;
        }
    return true;
}

// A right click on the pane.
void AskForMenu(TImage* pane)
{
    QWidget* widget = pane->GetWidget();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), widget->mapToGlobal(QPoint(5, 5)));
    // sendEvent delivers at once and does not take ownership, so the event may live on the stack.
    // Callers still wait for the menu to be visible before they use it.
    QApplication::sendEvent(widget, &event);
}

// A file that cannot be opened gives the same empty array as an empty one, so a comparison with
// expected bytes fails instead of stopping here.
QByteArray Contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A picture of two luminances, 40 and 200, in unequal parts.
TBitmap TwoLevels()
{
    TBitmap bitmap;
    bitmap.SetSize(9, 5);
    // Columns 0 to 2 get the byte 41 in all three channels and columns 3 to 8 get 201, which makes
    // 15 pixels against 30.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 9; ++x)
            std::memset(bitmap.GetScanline(y) + 3 * x, x < 3 ? 41 : 201, 3);
    return bitmap;
}

// Picks the critical boxes out of all that were answered, so that questions and notices are not
// taken for errors. The list is built anew on each call, which lets QTRY_COMPARE poll it until the
// box arrives.
QList<ModalAnswerer::Box> Errors(const ModalAnswerer& user)
{
    QList<ModalAnswerer::Box> errors;
    for (const ModalAnswerer::Box& box : user.boxes)
        if (box.icon == QMessageBox::Critical)
            errors << box;
    return errors;
}

} // namespace

// Each slot ending in _data fills a table, and Qt Test runs the slot of the same name once for
// each row. Several tests count on a window in its opening state, with empty panes and the box
// still reading "Edit1", so none may depend on what an earlier one left behind.
class ResultActionsTest : public MainFormTest {
    Q_OBJECT

private:
    // A picture on the left, binarized at threshold on the right.
    void Binarized(const TBitmap& picture, int threshold)
    {
        Form1->Image1->GetPicture()->Assign(picture);
        Bar()->setValue(threshold);
        // The bar signals only a change of value. If it already stands at the threshold, setValue
        // does nothing, so the handler is called directly to be sure of a result.
        Form1->ScrollBar1Change(Form1->ScrollBar1);
        QVERIFY(!Right().Empty());
    }

private slots:
    void saveWithNoResultSaysSoAndOpensNoDialog()
    {
        ModalAnswerer user;
        Press(Qt::Key_S);
        QCOMPARE(user.boxes.size(), 1);
        QCOMPARE(user.boxes[0].text, QString("There is no result to save yet."));
        QCOMPARE(user.fileDialogs, 0);
    }

    // The rows fix how name and filter settle the format: a known suffix in the typed name wins
    // over the filter and keeps its case, while a name without one gets the filter's suffix.
    void saveWritesTheResultInTheFormatOfItsName_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("filter"); // 0 PNG, 1 BMP, 2 TIFF, 3 PBM
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QByteArray>("magic");
        QTest::newRow("no suffix, PNG") << "a" << 0 << "a.png" << QByteArray("\x89PNG");
        QTest::newRow("no suffix, BMP") << "b" << 1 << "b.bmp" << QByteArray("BM");
        QTest::newRow("PNG typed, BMP chosen") << "c.PNG" << 1 << "c.PNG" << QByteArray("\x89PNG");
        QTest::newRow("BMP typed, PNG chosen") << "d.Bmp" << 0 << "d.Bmp" << QByteArray("BM");
        // A suffix that is not one of the four formats counts as part of the name, so the filter's
        // own is added after it.
        QTest::newRow("another suffix") << "e.jpg" << 0 << "e.jpg.png" << QByteArray("\x89PNG");
        // The length is given because the fourth byte is zero, and a QByteArray made from a plain
        // C string would end before it.
        QTest::newRow("no suffix, TIFF") << "f" << 2 << "f.tif" << QByteArray("II*\0", 4);
        QTest::newRow("TIFF typed, PNG chosen") << "g.TIFF" << 0 << "g.TIFF" << QByteArray("II*\0", 4);
        // The PBM header holds the size in plain text, so 37 and 11 here must match the picture
        // that the test binarizes.
        QTest::newRow("no suffix, PBM") << "h" << 3 << "h.pbm" << QByteArray("P4\n37 11\n");
        QTest::newRow("PBM typed, BMP chosen") << "i.pbm" << 1 << "i.pbm" << QByteArray("P4\n37 11\n");
    }

    void saveWritesTheResultInTheFormatOfItsName()
    {
        QFETCH(QString, typed);
        QFETCH(int, filter);
        QFETCH(QString, saved);
        QFETCH(QByteArray, magic);
        QTemporaryDir folder;
        Binarized(Waves(37, 11), 120);
        ModalAnswerer user(SaveAs(folder.filePath(typed), filter));
        Press(Qt::Key_S);
        QTRY_COMPARE(user.fileDialogs, 1);
        QCOMPARE(user.boxes.size(), 0);
        // Only the file: no temporary one beside it.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{saved});
        const QByteArray file = Contents(folder.filePath(saved));
        // The first bytes are checked against constants, independently of the program's encoder;
        // the comparison after it then covers the whole file.
        QVERIFY(file.startsWith(magic));
        // The format's own writer made it; Qt reads back those it reads without a plugin.
        const std::vector<std::uint8_t> encoded = EncodeResult(*ResultFormatOfName(saved.toStdString()), Right(), "");
        QCOMPARE(file, QByteArray(reinterpret_cast<const char*>(encoded.data()), qsizetype(encoded.size())));
        if (!magic.startsWith("II"))
            QVERIFY(ImageIs(QImage(folder.filePath(saved)), Right()));
    }

    // A scan of 300 dpi saved from the window prints at its size.
    void saveKeepsThePicturesResolution()
    {
        QTemporaryDir folder;
        TBitmap scan = Waves(37, 11);
        // 300 dots per inch are 300 / 0.0254 = 11811.02 dots per metre, rounded to 11811. PNG and
        // BMP both store whole dots per metre, so the number must come back exactly.
        scan.SetResolution(TResolution{11811, 11811});
        Binarized(scan, 120);
        // Filter 0, PNG, is chosen for both names: the typed suffix alone makes the second file a
        // BMP.
        for (const QString name : {"page.png", "page.bmp"}) {
            // A new answerer for each file starts its dialog count at zero again, so the expected
            // count stays 1.
            ModalAnswerer user(SaveAs(folder.filePath(name), 0));
            Press(Qt::Key_S);
            QTRY_COMPARE(user.fileDialogs, 1);
            const QImage saved(folder.filePath(name));
            QCOMPARE(saved.dotsPerMeterX(), 11811);
            QCOMPARE(saved.dotsPerMeterY(), 11811);
        }
    }

    // Over the main window whatever has the focus, and on the screen with
    // its frame at any scale (run at 3 too).
    void saveDialogLiesOnTheScreenOverTheWindow_data()
    {
        QTest::addColumn<QString>("active");
        QTest::newRow("the main window") << "main";
        QTest::newRow("another window") << "other";
        QTest::newRow("none") << "none";
    }

    void saveDialogLiesOnTheScreenOverTheWindow()
    {
        QFETCH(QString, active);
        Binarized(TwoLevels(), 100);
        QWidget* window = Form1->GetWindow();
        QWidget other;
        other.setGeometry(1200, 700, 300, 200);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        // Sets the focus case of the row; a null pointer leaves no window of the program active.
        QApplication::setActiveWindow(active == "main" ? window : active == "other" ? &other : nullptr);
        QWidget* owner = nullptr;
        QRect frame, available;
        QSize client;
        // The geometry is read while the dialog is still open, for there is nothing left to
        // measure after it closes. Rejecting it keeps the test from writing a file.
        ModalAnswerer user([&](QFileDialog& dialog) {
            owner = dialog.parentWidget();
            frame = dialog.frameGeometry();
            client = dialog.size();
            available = dialog.screen()->availableGeometry();
            dialog.reject();
        });
        // Item 1 is "Save result as…". It is triggered directly because Press would activate the
        // main window first and so undo the row's choice of active window.
        Form1->GetResultActions()->GetMenu().GetMenu()->actions()[1]->trigger();
        QCOMPARE(user.fileDialogs, 1);
        QCOMPARE(owner, window);
        // The frame is tested and not just the client area, so the title bar and borders have to
        // be on the screen as well.
        QVERIFY2(available.contains(frame), qPrintable(QString("%1 x %2 at %3, %4").arg(frame.width())
                                                           .arg(frame.height()).arg(frame.x()).arg(frame.y())));
        // Centring is asked for only when the dialog has its size of 800 by 500. The allowance of
        // 2 is the sum of both offsets, so a centre one pixel off in each direction still passes.
        if (client == QSize(800, 500))
            QVERIFY((frame.center() - window->frameGeometry().center()).manhattanLength() <= 2);
    }

    void aSaveThatCannotBeWrittenShowsOneBoxAndChangesNothing_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("folder gone") << QDir::tempPath() + "/no-such-folder-of-binarizer/out.png";
        // The proc file system takes no new files even from root, so this row also fails to write
        // where the tests run with full rights, which a folder without write permission would not
        // ensure.
        QTest::newRow("a folder that takes no files") << QString("/proc/binarizer-result.png");
    }

    void aSaveThatCannotBeWrittenShowsOneBoxAndChangesNothing()
    {
        QFETCH(QString, path);
        Binarized(Waves(20, 10), 90);
        ModalAnswerer user(SaveAs(path, 0));
        Press(Qt::Key_S);
        QTRY_COMPARE(Errors(user).size(), 1);
        // Only the start of the message is compared, because the reason after it differs between
        // the two rows.
        QVERIFY2(Errors(user)[0].text.startsWith(path + ": the file cannot be written: "), qPrintable(Errors(user)[0].text));
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(Bar()->value(), 90);
        // The result is computed again from the left pane at 90, which shows that neither the
        // picture nor the binarization was touched by the failed save.
        QVERIFY(SamePixels(Right(), *BinarizeBitmap(Left(), 90)));
    }

    // A disk that fills up as the file is written: the file size limit, which binds root too.
    void aSaveThatFailsHalfWayLeavesTheExistingFileWhole()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath("old.bmp");
        const QByteArray before(100, 'x');
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write(before) == before.size());
        old.close();
        // A row of 300 one-bit pixels takes 38 bytes, padded to 40; 200 rows make 8,000, and the
        // headers with two palette entries add 62. That is nearly twice the limit of 4,096 set
        // below, so the write fails part of the way through.
        Binarized(Waves(300, 200), 90); // 8,062 bytes as a BMP file
        rlimit limit{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &limit), 0);
        // Only the soft limit is lowered. The hard one stays as it was, since a process without
        // privileges could not raise it again afterwards.
        const rlimit small{4096, limit.rlim_max};
        // By default SIGXFSZ ends the process when a write passes the limit. Once ignored, the
        // write fails with EFBIG instead, so this must come before the limit is lowered.
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        {
            ModalAnswerer user(SaveAs(path, 1));
            Press(Qt::Key_S);
            QTRY_COMPARE(user.fileDialogs, 1);
            QTRY_COMPARE(user.boxes.size(), 1);
            QCOMPARE(Errors(user).size(), 1);
            // "File too large" is the system's text for EFBIG, which shows that the save failed at
            // the size limit and not for some other reason.
            QCOMPARE(Errors(user)[0].text, path + ": the file cannot be written: File too large");
        }
        // The limit goes back before the signal's handling does, so there is no moment at which a
        // large write could end the process.
        setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, previous);
        // The old 100 bytes must still be there, and the folder must hold no half-written file
        // beside them.
        QCOMPARE(Contents(path), before);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{"old.bmp"});
    }

    void copyPutsTheResultOnTheClipboard()
    {
        Binarized(Waves(33, 7), 100);
        // Cleared first, so that an image left on the clipboard by an earlier test cannot pass for
        // this one's.
        QGuiApplication::clipboard()->clear();
        Press(Qt::Key_C);
        QVERIFY(ImageIs(QGuiApplication::clipboard()->image(), Right()));
    }

    void copyInTheThresholdBoxCopiesItsSelectedText()
    {
        Binarized(Waves(33, 7), 100);
        QGuiApplication::clipboard()->setText("before");
        Box()->setFocus();
        // The box reads "100" after the binarization, so its first two characters are "10", a text
        // that could not come from copying the whole box.
        Box()->setSelection(0, 2);
        Press(Qt::Key_C, Box());
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("10"));
        // With nothing selected there, the shortcut copies the result.
        Box()->deselect();
        Press(Qt::Key_C, Box());
        QVERIFY(ImageIs(QGuiApplication::clipboard()->image(), Right()));
    }

    void copyWithNoResultSaysSo()
    {
        ModalAnswerer user;
        QGuiApplication::clipboard()->setText("kept");
        Press(Qt::Key_C);
        QCOMPARE(user.boxes.size(), 1);
        QCOMPARE(user.boxes[0].text, QString("There is no result to copy yet."));
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("kept"));
    }

    void automaticThresholdWithNoPictureGivesTheNoticeOnly()
    {
        // The answerer exists before the bar is moved, so a box raised by the move would be
        // counted too. The box must follow the bar to 17 even with no picture loaded.
        ModalAnswerer user;
        Bar()->setValue(17);
        Press(Qt::Key_T);
        QCOMPARE(user.boxes.size(), 1);
        QCOMPARE(user.boxes[0].text, QString("請載入圖檔!!"));
        QCOMPARE(Bar()->value(), 17);
        QCOMPARE(Box()->text(), QString("17"));
        QVERIFY(Right().Empty());
    }

    // The right pane is emptied first, so that a binarization shows.
    void automaticThresholdBinarizesAtItsThreshold_data()
    {
        QTest::addColumn<TBitmap>("picture");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("expected");
        const TBitmap two = TwoLevels();
        const int t = OtsuThreshold(two, -1);
        QTest::newRow("moves the bar") << two << 0 << t;
        // Here setting the bar changes nothing and sends no signal, so the row shows that the
        // action binarizes even when the threshold is the one already set.
        QTest::newRow("already at its threshold") << two << t << t;
        TBitmap grey;
        grey.SetSize(4, 4);
        // One memset fills all four rows, padding included. It relies on the rows lying one after
        // the other in memory, starting with row 0.
        std::memset(grey.GetScanline(0), 128, grey.GetStride() * 4);
        // A single luminance offers no split into two classes, so the bar stays at 17; the picture
        // is still binarized there.
        QTest::newRow("one luminance keeps the bar") << grey << 17 << 17;
    }

    void automaticThresholdBinarizesAtItsThreshold()
    {
        QFETCH(TBitmap, picture);
        QFETCH(int, start);
        QFETCH(int, expected);
        Binarized(picture, start);
        Form1->Image2->GetPicture()->Assign(TBitmap());
        ModalAnswerer user;
        Press(Qt::Key_T);
        QCOMPARE(Bar()->value(), expected);
        QCOMPARE(Box()->text(), QString::number(expected));
        QVERIFY(SamePixels(Right(), *BinarizeBitmap(picture, expected)));
        QCOMPARE(user.boxes.size(), 0);
    }

    // The box starts at 6, with a picture loaded and not yet binarized.
    void typedThreshold_data()
    {
        // Every row starts from 6, so an expected position of 6 means the text was refused,
        // dropped, or equal to the position already set.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("key"); // how the typing ends; Tab leaves the box
        QTest::addColumn<int>("position");
        QTest::addColumn<bool>("binarized");
        QTest::newRow("number, Return") << "128" << int(Qt::Key_Return) << 128 << true;
        QTest::newRow("number, keypad Enter") << "9" << int(Qt::Key_Enter) << 9 << true;
        QTest::newRow("lowest") << "0" << int(Qt::Key_Return) << 0 << true;
        // The bar's range is 0 to 248, so 248 is taken while 249 below is refused outright and not
        // cut down to the maximum.
        QTest::newRow("highest") << "248" << int(Qt::Key_Return) << 248 << true;
        QTest::newRow("spaces and leading zeros") << " 007 " << int(Qt::Key_Return) << 7 << true;
        QTest::newRow("full-width digits") << "１２８" << int(Qt::Key_Return) << 128 << true;
        QTest::newRow("number, leaving") << "128" << int(Qt::Key_Tab) << 128 << true;
        // Return asks for a binarization even if the number has not changed, whereas leaving the
        // box with the same number does nothing, as the next row shows.
        QTest::newRow("its own position, Return") << "6" << int(Qt::Key_Return) << 6 << true;
        QTest::newRow("its own position, leaving") << "6" << int(Qt::Key_Tab) << 6 << false;
        QTest::newRow("above the range") << "249" << int(Qt::Key_Return) << 6 << false;
        QTest::newRow("negative") << "-1" << int(Qt::Key_Return) << 6 << false;
        QTest::newRow("signed") << "+5" << int(Qt::Key_Return) << 6 << false;
        QTest::newRow("empty") << "" << int(Qt::Key_Return) << 6 << false;
        QTest::newRow("letters") << "12a" << int(Qt::Key_Return) << 6 << false;
        QTest::newRow("a fraction") << "12.5" << int(Qt::Key_Tab) << 6 << false;
        // The number exceeds the 2,147,483,647 that a 32-bit int can hold. It must be refused and
        // not wrap round to some value within the range.
        QTest::newRow("huge") << "99999999999" << int(Qt::Key_Return) << 6 << false;
        QTest::newRow("Escape") << "128" << int(Qt::Key_Escape) << 6 << false;
    }

    void typedThreshold()
    {
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(int, position);
        QFETCH(bool, binarized);
        // The bar is moved before the picture is loaded, so the move has nothing to binarize. The
        // right pane stays empty until the typed number acts, which is what the binarized column
        // is checked by.
        Bar()->setValue(6);
        Form1->Image1->GetPicture()->Assign(Waves(30, 20));
        ModalAnswerer user;
        Form1->GetWindow()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form1->GetWindow()));
        Box()->setFocus();
        Box()->selectAll();
        // Empties the box before typing. The row with the empty text types nothing more and
        // commits the box as it is now.
        QTest::keyClick(Box(), Qt::Key_Backspace);
        // Qt's test keyboard has no full-width digits: those come as an input method gives them.
        if (QString::fromLatin1(typed.toLatin1()) == typed)
            QTest::keyClicks(Box(), typed);
        else
            Box()->insert(typed);
        QTest::keyClick(Box(), Qt::Key(key));
        QCOMPARE(Bar()->value(), position);
        // The box always ends up with the plain number of the bar's position: " 007 " turns into
        // "7", and a refused "12a" goes back to "6".
        QCOMPARE(Box()->text(), QString::number(position));
        QCOMPARE(Right().Empty(), !binarized);
        if (binarized)
            QVERIFY(SamePixels(Right(), *BinarizeBitmap(Left(), position)));
        // Gives a message box that opens late the time to appear, since a refused number must
        // raise none.
        QTest::qWait(30);
        QCOMPARE(user.boxes.size(), 0);
    }

    // A threshold typed and not committed is committed by the action that
    // takes the result, whether by its key or by its menu item: what is copied
    // or saved is what the box says. A picture of one luminance keeps the bar
    // where Otsu's threshold goes, so that the committed 200 shows.
    void anActionCommitsTheTypedThresholdFirst_data()
    {
        // The item column counts only where the key is 0; the rows with a key leave it at 0.
        QTest::addColumn<int>("key"); // 0: the menu's item
        QTest::addColumn<int>("item");
        QTest::newRow("Ctrl+C") << int(Qt::Key_C) << 0;
        QTest::newRow("Ctrl+S") << int(Qt::Key_S) << 0;
        QTest::newRow("Ctrl+T") << int(Qt::Key_T) << 0;
        QTest::newRow("menu: copy result") << 0 << 0;
        QTest::newRow("menu: save result as") << 0 << 1;
        QTest::newRow("menu: automatic threshold") << 0 << 2;
    }

    void anActionCommitsTheTypedThresholdFirst()
    {
        QFETCH(int, key);
        QFETCH(int, item);
        // True for the two rows that ask for the automatic threshold, by key or by menu. They need
        // the one-luminance picture, since with any other the bar could move away from the typed
        // 200.
        const bool automatic = key == Qt::Key_T || (!key && item == 2);
        TBitmap grey;
        grey.SetSize(4, 4);
        std::memset(grey.GetScanline(0), 128, grey.GetStride() * 4);
        const TBitmap picture = automatic ? grey : Waves(37, 11);
        Binarized(picture, 120);
        QTemporaryDir folder;
        const QString saved = folder.filePath("typed.png");
        ModalAnswerer user(SaveAs(saved, 0));
        QGuiApplication::clipboard()->clear();
        Form1->GetWindow()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form1->GetWindow()));
        Box()->setFocus();
        Box()->selectAll();
        // The digits replace the selected text and no Return follows, so the bar still stands at
        // 120 when the action begins.
        QTest::keyClicks(Box(), "200");
        if (key) {
            // The key goes to the box, which has the focus. Typing has left no selection in it, so
            // Ctrl+C copies the result and not the text.
            Press(key, Box());
        } else {
            QMenu* menu = Form1->GetResultActions()->GetMenu().GetMenu();
            AskForMenu(Form1->Image2);
            QTRY_VERIFY(menu->isVisible());
            menu->actions()[item]->trigger();
        }
        QCOMPARE(Bar()->value(), 200);
        QCOMPARE(Box()->text(), QString("200"));
        // A result still made at 120 would fail here, so this shows that the commit binarized as
        // well as moved the bar.
        QVERIFY(SamePixels(Right(), *BinarizeBitmap(picture, 200)));
        if (key == Qt::Key_C || (!key && item == 0))
            QVERIFY(ImageIs(QGuiApplication::clipboard()->image(), Right()));
        if (key == Qt::Key_S || (!key && item == 1)) {
            QTRY_COMPARE(user.fileDialogs, 1);
            QVERIFY(ImageIs(QImage(saved), Right()));
        }
        QCOMPARE(user.boxes.size(), 0);
    }

    // The right pane keeps its result over a load, as designed; saving or
    // copying it then asks first, naming both files, Yes being the default.
    void aResultOfAnEarlierPictureAsksFirst_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("second"); // loaded after the binarization; empty: none
        QTest::addColumn<bool>("binarizeAgain");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("question"); // empty: none asked
        const QString save = "The result shown is of first.bmp, not of second.bmp. Save it anyway?";
        const QString copy = "The result shown is of first.bmp, not of second.bmp. Copy it anyway?";
        QTest::newRow("save, yes") << int(Qt::Key_S) << "second.bmp" << false << int(QMessageBox::Yes) << save;
        QTest::newRow("save, no") << int(Qt::Key_S) << "second.bmp" << false << int(QMessageBox::No) << save;
        QTest::newRow("copy, yes") << int(Qt::Key_C) << "second.bmp" << false << int(QMessageBox::Yes) << copy;
        QTest::newRow("copy, no") << int(Qt::Key_C) << "second.bmp" << false << int(QMessageBox::No) << copy;
        // With no second file the result belongs to the picture shown, so saving asks nothing; the
        // answer in this row is never used.
        QTest::newRow("no load since") << int(Qt::Key_S) << "" << false << int(QMessageBox::Yes) << "";
        QTest::newRow("binarized after the load") << int(Qt::Key_S) << "second.bmp" << true << int(QMessageBox::Yes)
                                                  << "";
        // Loading a file of the same name again does not count as another picture, so no question
        // is asked.
        QTest::newRow("the same file again") << int(Qt::Key_C) << "first.bmp" << false << int(QMessageBox::Yes) << "";
    }

    void aResultOfAnEarlierPictureAsksFirst()
    {
        QFETCH(int, key);
        QFETCH(QString, second);
        QFETCH(bool, binarizeAgain);
        QFETCH(int, answer);
        QFETCH(QString, question);
        QTemporaryDir folder;
        WriteBmp(folder.filePath("first.bmp").toStdString(), Waves(30, 20));
        WriteBmp(folder.filePath("second.bmp").toStdString(), DarkNoise(20, 30, 1));
        // The pictures are loaded from real files and not assigned as elsewhere, because the
        // question has to name the file each one came from.
        const auto load = [&](const QString& name) {
            Form1->Image1->GetPicture()->LoadFromFile(AnsiString(folder.filePath(name).toStdString()));
        };
        load("first.bmp");
        Bar()->setValue(90);
        QVERIFY(!Right().Empty());
        // A copy, because Right() refers to the live pane and the steps below may binarize again.
        const TBitmap result = Right();
        if (!second.isEmpty())
            load(second);
        if (binarizeAgain)
            Form1->ScrollBar1Change(Form1->ScrollBar1);
        const QString saved = folder.filePath("result.png");
        ModalAnswerer user(SaveAs(saved, 0));
        user.answer = QMessageBox::StandardButton(answer);
        QGuiApplication::clipboard()->setText("kept");
        Press(key);
        const bool asked = !question.isEmpty();
        QCOMPARE(user.boxes.size(), asked ? 1 : 0);
        if (asked) {
            QCOMPARE(user.boxes[0].text, question);
            QCOMPARE(user.boxes[0].icon, QMessageBox::Question);
            QCOMPARE(user.boxes[0].defaultButton, QMessageBox::Yes);
        }
        // The action goes ahead if nothing was asked or the answer was Yes; only a No stops it.
        const bool acted = !asked || answer == QMessageBox::Yes;
        // Whatever the answer, the right pane keeps its pixels: the first picture's result, or the
        // second's at 90 where it was binarized after the load.
        QVERIFY(SamePixels(Right(), binarizeAgain ? *BinarizeBitmap(Left(), 90) : result));
        if (key == Qt::Key_S) {
            QTRY_COMPARE(user.fileDialogs, acted ? 1 : 0);
            QCOMPARE(QFile::exists(saved), acted);
        } else {
            // An image put on the clipboard replaces the text, so "kept" is still there exactly
            // when nothing was copied.
            QCOMPARE(QGuiApplication::clipboard()->text() == "kept", !acted);
        }
    }

    // Passing through the box changes nothing, not even the text it opens with.
    void leavingTheBoxUntouchedChangesNothing()
    {
        // "Edit1" is not a number. If leaving the box or pressing Escape treated it as typed text,
        // it would be replaced by the bar's position.
        Box()->setFocus();
        QTest::keyClick(Box(), Qt::Key_Tab);
        QTest::keyClick(Box(), Qt::Key_Escape);
        QCOMPARE(Box()->text(), QString("Edit1"));
    }

    void menuItemsAreEnabledWhenTheyCanAct_data()
    {
        QTest::addColumn<bool>("picture");
        QTest::addColumn<bool>("result");
        QTest::newRow("empty window") << false << false;
        QTest::newRow("picture only") << true << false;
        QTest::newRow("picture and result") << true << true;
    }

    void menuItemsAreEnabledWhenTheyCanAct()
    {
        QFETCH(bool, picture);
        QFETCH(bool, result);
        if (picture)
            Form1->Image1->GetPicture()->Assign(Waves(30, 20));
        // Moving the bar with a picture loaded binarizes it through the bar's own change signal,
        // with no call of the handler.
        if (result)
            Bar()->setValue(50);
        QMenu* menu = Form1->GetResultActions()->GetMenu().GetMenu();
        // Both panes open the same menu object, so the items and their states must be the same
        // from either side.
        for (TImage* pane : {Form1->Image1, Form1->Image2}) {
            AskForMenu(pane);
            QTRY_VERIFY(menu->isVisible());
            const QList<QAction*> items = menu->actions();
            // The tests above pick items by position, 0 to copy, 1 to save and 2 for the automatic
            // threshold, so an entry put in front of these would make them trigger the wrong one.
            QCOMPARE(items.size(), 11); // then the page threshold, the panes' views, the histogram
            QCOMPARE(items[0]->text(), QString("Copy result\tCtrl+C"));
            QCOMPARE(items[1]->text(), QString("Save result as…\tCtrl+S"));
            QCOMPARE(items[2]->text(), QString("Automatic threshold\tCtrl+T"));
            QCOMPARE(items[0]->isEnabled(), result);
            QCOMPARE(items[1]->isEnabled(), result);
            QCOMPARE(items[2]->isEnabled(), picture);
            // Hidden before the next pane is asked, or the wait for a visible menu would be
            // satisfied by the one still open.
            menu->hide();
        }
    }

    void aMenuItemActs()
    {
        // Starts at threshold 0, so that the bar has to move when the item sets the automatic
        // threshold.
        Binarized(TwoLevels(), 0);
        QMenu* menu = Form1->GetResultActions()->GetMenu().GetMenu();
        AskForMenu(Form1->Image2);
        QTRY_VERIFY(menu->isVisible());
        menu->actions()[2]->trigger();
        QCOMPARE(Bar()->value(), OtsuThreshold(TwoLevels(), -1));
    }
};

WINDOW_TEST_MAIN(ResultActionsTest)
#include "result_actions_test.moc"
