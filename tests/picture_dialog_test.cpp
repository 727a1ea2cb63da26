// The picture dialog as the load button opens it: the folder it starts in,
// its columns, and the preview of the highlighted file beside the list.
#include <QDialogButtonBox>
#include <QDir>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeView>

#include <fstream>
#include <memory>

#include <unistd.h>
#include <utility>

#include "app/Unit1.h"
#include "app/preview.h"
#include "bmp_file.h"
#include "encoders.h"
#include "tiff_writer.h"
#include "window_test.h"

namespace {

// When the click opens a modal dialog, it returns only after that dialog has been answered, so the
// tests below can read what their ModalAnswerer gathered on the line after it.
void Click(TControl* control) { QTest::mouseClick(control->GetWidget(), Qt::LeftButton); }

void WriteBytes(const QString& path, const bmptest::Bytes& bytes)
{
    // The stream is a temporary: it is flushed and closed at the end of this statement, so callers
    // may resize or open the file at once.
    std::ofstream(path.toStdString(), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// 8 x 2 pixels of 1 bit, black and white.
bmptest::Bytes OneBitFile()
{
    bmptest::BmpFields f;
    f.width = 8;
    f.height = 2;
    f.bitsPerPixel = 1;
    f.palette = {{0, 0, 0}, {255, 255, 255}};
    // Index 0 is black and 1 is white, so the two rows are each other's inverse: 01010101 above
    // 10101010 in file order.
    f.pixels = bmptest::PackRows({{0, 1, 0, 1, 0, 1, 0, 1}, {1, 0, 1, 0, 1, 0, 1, 0}}, 1);
    return bmptest::WriteBmp(f);
}

// A 24-bit file of 4800 x 4800 pixels, 69 MB whose pixel data is a hole in the file.
void WriteLargeFile(const QString& path)
{
    bmptest::BmpFields f;
    f.width = 4800;
    f.height = 4800;
    const bmptest::Bytes header = bmptest::WriteBmp(f);
    WriteBytes(path, header);
    // A row of 4800 x 3 = 14,400 bytes is already a multiple of 4 and needs no padding, which
    // makes the pixel data 69,120,000 bytes, just over 64 MB. Growing the file by resize writes
    // none of them. A failing QVERIFY leaves this helper only, not the test that called it.
    QVERIFY(QFile::resize(path, qint64(header.size()) + qint64{4800} * 4800 * 3));
}

// Searches the dialog's whole widget tree for the list with columns, which exists only in Qt's own
// dialog and not in a native one.
QTreeView* Details(QFileDialog& dialog) { return dialog.findChild<QTreeView*>(); }

// Waits for the dialog's list to show folder's entries.
void WaitForListing(QFileDialog& dialog, const QString& folder, int entries)
{
    dialog.setDirectory(folder);
    QTreeView* view = Details(dialog);
    // The file system model reads a folder in the background, so the row count is polled until it
    // matches or the wait times out. The count must be exact, subfolders included. A timeout
    // returns from this helper only, and the caller carries on.
    QTRY_COMPARE(view->model()->rowCount(view->rootIndex()), entries);
}

// Highlights the entry as a click on it does.
void Highlight(QFileDialog& dialog, const QString& path)
{
    QTreeView* view = Details(dialog);
    // The cast holds as long as the view shows the file system model directly, with no proxy in
    // between. Changing the current index is what the dialog reacts to, just as it does after a
    // click or an arrow key.
    view->setCurrentIndex(static_cast<QFileSystemModel*>(view->model())->index(path));
}

} // namespace

class PictureDialogTest : public MainFormTest {
    Q_OBJECT

private slots:
    // Fills the folder that the listing tests share. It must end up with exactly six entries, five
    // .bmp files and one subfolder, because WaitForListing is called with 6; a new fixture here
    // means changing those calls.
    void initTestCase()
    {
        QVERIFY(folder_.isValid());
        WriteBmp(Path("wide.bmp").toStdString(), Waves(600, 400));
        WriteBmp(Path("small.bmp").toStdString(), DarkNoise(40, 30, 1));
        WriteBytes(Path("onebit.bmp"), OneBitFile());
        std::ofstream(Path("damaged.bmp").toStdString()) << "plain text, not a picture";
        WriteLargeFile(Path("large.bmp"));
        QVERIFY(QDir().mkpath(Path("more")));
    }

    // Nothing is kept between runs: each run starts in the user's pictures,
    // or at home, and then in the folder of the picture chosen last.
    void startsInTheLastPicturesFolderElsePicturesElseHome()
    {
        QTemporaryDir user;
        // An unset variable comes back as a null array, which differs from an empty one; the
        // restoring code below relies on that.
        const QByteArray home = qgetenv("HOME"), config = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", user.filePath("home").toUtf8());
        qputenv("XDG_CONFIG_HOME", user.filePath("config").toUtf8()); // no user-dirs.dirs: Pictures is ~/Pictures
        // Home is made without a Pictures folder, so that the first run has to fall back to home
        // itself.
        QVERIFY(QDir().mkpath(user.filePath("home")));

        QStringList folders;
        // While this is empty the answerer cancels the dialog; otherwise it types the path and
        // presses Open.
        QString choose;
        ModalAnswerer answer([&](QFileDialog& dialog) {
            folders << dialog.directory().absolutePath();
            if (choose.isEmpty())
                return dialog.reject();
            dialog.findChild<QLineEdit*>("fileNameEdit")->setText(choose);
            dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Open)->click();
        });
        // First run: there is no Pictures folder yet. The second follows its creation, the third
        // starts there too but opens small.bmp from folder_, and the fourth must therefore start
        // in folder_.
        Click(Form1->Button2);
        QVERIFY(QDir().mkpath(user.filePath("home/Pictures")));
        Click(Form1->Button2);
        choose = Path("small.bmp");
        Click(Form1->Button2);
        choose.clear();
        Click(Form1->Button2);

        // The environment is put back before the first check, because a failing QCOMPARE returns
        // at once and would leave later tests with a home folder that has been deleted.
        qputenv("HOME", home);
        // A variable that was not set is removed again rather than set to an empty value.
        config.isNull() ? qunsetenv("XDG_CONFIG_HOME") : qputenv("XDG_CONFIG_HOME", config);
        QCOMPARE(folders, QStringList({user.filePath("home"), user.filePath("home/Pictures"),
                                       user.filePath("home/Pictures"), folder_.path()}));
        // The third run's picture is still in the window, so cancelling the fourth dialog did not
        // disturb it. DarkNoise with the same arguments as in initTestCase serves as the expected
        // picture.
        QVERIFY(SamePixels(Form1->Image1->GetPicture()->GetBitmap(), DarkNoise(40, 30, 1)));
        // Nor does the dialog keep anything of its own.
        QVERIFY(QDir(user.filePath("config")).isEmpty());
        // Hidden entries are listed too, so a settings or cache folder whose name starts with a
        // dot would be noticed.
        QVERIFY(QDir(user.filePath("home")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot) ==
                QStringList("Pictures"));
    }

    void sizeAndDateColumnsShowTheirWholeText()
    {
        // Collects the texts that do not fit instead of stopping at the first, so a failure names
        // them all.
        QStringList cut;
        ModalAnswerer answer([&](QFileDialog& dialog) {
            WaitForListing(dialog, folder_.path(), 6);
            QTreeView* view = Details(dialog);
            QVERIFY(view->isVisible());
            const QModelIndex name = static_cast<QFileSystemModel*>(view->model())->index(Path("large.bmp"));
            QHeaderView* header = view->header();
            // Starts at 1 to leave out the name column, whose text may be shortened.
            for (int column = 1; column < header->count(); ++column) {
                const QString text = name.siblingAtColumn(column).data().toString();
                if (header->sectionSize(column) < view->fontMetrics().horizontalAdvance(text))
                    cut << text;
            }
            // Nothing reaches past the list's right edge.
            if (header->length() > view->viewport()->width())
                cut << "the columns are wider than the list";
            dialog.reject();
        });
        Click(Form1->Button2);
        // Without this check the test would pass when no dialog opened at all, since the list of
        // cut texts would then be empty as well.
        QCOMPARE(answer.fileDialogs, 1);
        QCOMPARE(cut, QStringList());
    }

    // At any scale (the tests run at 1 and at 2 and 3 too) the dialog and its
    // frame lie on the screen, over the main window.
    void dialogLiesOnTheScreen()
    {
        // Copied out of the dialog while it is open, so that the checks after the click don't
        // touch the dialog.
        QRect frame, available;
        QPoint windowCentre = Form1->GetWindow()->frameGeometry().center();
        ModalAnswerer answer([&](QFileDialog& dialog) {
            frame = dialog.frameGeometry();
            available = dialog.screen()->availableGeometry();
            dialog.reject();
        });
        Click(Form1->Button2);
        QCOMPARE(answer.fileDialogs, 1);
        qInfo() << "dialog" << frame << "on" << available;
        QVERIFY(available.contains(frame));
        // Centring is checked only for a frame of exactly 1000 x 560; with another size, lying on
        // the screen is enough. The 2 pixels leave room for centres rounded to whole pixels.
        if (frame.size() == QSize(1000, 560))
            QVERIFY((frame.center() - windowCentre).manhattanLength() <= 2);
    }

    void previewShowsTheHighlightedFile_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QSize>("picture"); // empty: none
        // Each entry is the beginning of one line of the preview's text; what follows it on the
        // line is not compared, but the number of lines is.
        QTest::addColumn<QStringList>("figures");
        // 600 x 400 shrinks to a width of 256, and 400 x 256 / 600 = 170.67 loses its fraction to
        // give 170.
        QTest::newRow("scaled to fit") << "wide.bmp" << QSize(256, 170)
                                       << QStringList({"600 × 400 pixels", "24 bits per pixel"});
        QTest::newRow("never enlarged") << "small.bmp" << QSize(40, 30)
                                        << QStringList({"40 × 30 pixels", "24 bits per pixel"});
        QTest::newRow("one bit") << "onebit.bmp" << QSize(8, 2) << QStringList({"8 × 2 pixels", "1 bit per pixel"});
        QTest::newRow("refused") << "damaged.bmp" << QSize()
                                 << QStringList({Path("damaged.bmp") + ": not a BMP file: it seems to be text"});
        QTest::newRow("over 64 MB") << "large.bmp" << QSize()
                                    << QStringList({"4800 × 4800 pixels", "24 bits per pixel",
                                                    "No preview of pictures over 64 MB"});
        // A folder leaves the preview blank: no picture and no text.
        QTest::newRow("a folder") << "more" << QSize() << QStringList();
    }

    void previewShowsTheHighlightedFile()
    {
        QFETCH(QString, file);
        QFETCH(QSize, picture);
        QFETCH(QStringList, figures);
        // A picture unlike any of the files stands in the main window, to show at the end that
        // previewing and cancelling leave it alone.
        const TBitmap inWindow = DarkNoise(20, 10, 7);
        Form1->Image1->GetPicture()->Assign(inWindow);
        QSize previewed;
        QStringList lines, shownPaths;
        ModalAnswerer answer([&](QFileDialog& dialog) {
            WaitForListing(dialog, folder_.path(), 6);
            auto* preview = dialog.findChild<PicturePreview*>();
            QVERIFY(preview && preview->isVisible());
            // The spy is connected before the first highlight, so no signal can slip by uncounted.
            QSignalSpy previews(preview, &PicturePreview::Shown);
            // Something else first, whose preview, decoded or not, is dropped.
            Highlight(dialog, Path(file == "wide.bmp" ? "damaged.bmp" : "wide.bmp"));
            // Follows the first highlight without going back to the event loop, so the two
            // requests arrive as close together as they can.
            Highlight(dialog, Path(file));
            // Time for a stale preview to come, were it not dropped.
            if (QTest::qWaitFor([&] { return !previews.isEmpty(); }))
                QTest::qWait(100);
            // Every path that was shown is kept, not just the last: the comparison below wants
            // exactly one, which fails if the preview of the first highlight got through.
            for (const QList<QVariant>& seen : previews)
                shownPaths << seen[0].toString();
            const QPixmap pixmap = preview->findChild<QLabel*>("previewPicture")->pixmap();
            // A null pixmap reports a size of 0 x 0, while QSize() is -1 x -1, so it is mapped to
            // the value that the rows use for no picture.
            previewed = pixmap.isNull() ? QSize() : pixmap.size();
            const QString text = preview->findChild<QLabel*>("previewFigures")->text();
            // Splitting an empty string gives one empty entry, which would count as a line.
            lines = text.isEmpty() ? QStringList() : text.split('\n');
            dialog.reject();
        });
        Click(Form1->Button2);
        QCOMPARE(answer.fileDialogs, 1);
        QCOMPARE(shownPaths, QStringList(Path(file)));
        QCOMPARE(previewed, picture);
        // Compared before the loop, which indexes both lists by the same number.
        QCOMPARE(lines.size(), figures.size());
        for (int i = 0; i < figures.size(); ++i)
            QVERIFY2(lines[i].startsWith(figures[i]), qPrintable(lines[i]));
        QVERIFY(SamePixels(Form1->Image1->GetPicture()->GetBitmap(), inWindow));
    }

    // A name typed in the dialog's box, the file's own or its whole path, is previewed too.
    void previewFollowsATypedName_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("name") << "small.bmp";
        QTest::newRow("path") << Path("small.bmp");
    }

    void previewFollowsATypedName()
    {
        QFETCH(QString, typed);
        QString figures;
        ModalAnswerer answer([&](QFileDialog& dialog) {
            WaitForListing(dialog, folder_.path(), 6);
            auto* preview = dialog.findChild<PicturePreview*>();
            QSignalSpy shown(preview, &PicturePreview::Shown);
            auto* name = dialog.findChild<QLineEdit*>();
            name->setFocus();
            QTest::keyClicks(name, typed);
            // Half-typed names may cause previews of their own, so the test waits for the latest
            // signal to carry the right path instead of counting signals.
            const auto last = [&] { return shown.isEmpty() ? QString() : shown.constLast()[0].toString(); };
            // On a timeout the figures stay empty and the check after the click fails.
            if (QTest::qWaitFor([&] { return last() == Path("small.bmp"); }))
                figures = preview->findChild<QLabel*>("previewFigures")->text();
            dialog.reject();
        });
        Click(Form1->Button2);
        QCOMPARE(answer.fileDialogs, 1);
        QVERIFY2(figures.startsWith("40 × 30 pixels"), qPrintable(figures));
    }

    // PNG, JPEG and TIFF files, told by their content, are previewed when
    // their path is typed: the dialog's filter lists BMP files only. A TIFF
    // file of more than one page says which is shown.
    void previewShowsStreamFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QSize>("picture"); // empty: none
        QTest::addColumn<QStringList>("figures");
        const QString folder = StreamFiles();
        QTest::newRow("PNG") << "wide.png" << QSize(256, 170) << QStringList({"300 × 200 pixels", "a PNG file"});
        QTest::newRow("PNG named .bmp") << "png.bmp" << QSize(40, 30) << QStringList({"40 × 30 pixels", "a PNG file"});
        QTest::newRow("JPEG turned by Exif") << "turned.jpg" << QSize(30, 40)
                                             << QStringList({"30 × 40 pixels", "a JPEG file"});
        QTest::newRow("damaged") << "damaged.png" << QSize() << QStringList({folder + "/damaged.png: "});
        QTest::newRow("over 64 MB decoded")
            << "large.png" << QSize() << QStringList({"4800 × 4800 pixels", "a PNG file", "No preview of pictures over 64 MB"});
        QTest::newRow("PNG file over 64 MB")
            << "long.png" << QSize() << QStringList({"40 × 30 pixels", "a PNG file", "No preview of pictures over 64 MB"});
        QTest::newRow("JPEG file over 64 MB")
            << "long.jpg" << QSize() << QStringList({"40 × 30 pixels", "a JPEG file", "No preview of pictures over 64 MB"});
        QTest::newRow("header past the first bytes")
            << "late.jpg" << QSize() << QStringList({"a JPEG file", "No preview of pictures over 64 MB"});
        QTest::newRow("TIFF of one page") << "page.tif" << QSize(37, 23) << QStringList({"37 × 23 pixels", "a TIFF file"});
        QTest::newRow("TIFF of three pages")
            << "pages.tif" << QSize(37, 23) << QStringList({"37 × 23 pixels", "a TIFF file", "page 1 of 3 shown"});
        QTest::newRow("TIFF file of three pages over 64 MB")
            << "long.tif" << QSize()
            << QStringList({"37 × 23 pixels", "a TIFF file", "page 1 of 3 shown", "No preview of pictures over 64 MB"});
    }

    void previewShowsStreamFiles()
    {
        QFETCH(QString, file);
        QFETCH(QSize, picture);
        QFETCH(QStringList, figures);
        const QString path = StreamFiles() + '/' + file;
        QSize previewed;
        QStringList lines;
        ModalAnswerer answer([&](QFileDialog& dialog) {
            auto* preview = dialog.findChild<PicturePreview*>();
            QSignalSpy shown(preview, &PicturePreview::Shown);
            dialog.findChild<QLineEdit*>("fileNameEdit")->setText(path);
            if (QTest::qWaitFor([&] { return !shown.isEmpty() && shown.constLast()[0].toString() == path; })) {
                const QPixmap pixmap = preview->findChild<QLabel*>("previewPicture")->pixmap();
                previewed = pixmap.isNull() ? QSize() : pixmap.size();
                lines = preview->findChild<QLabel*>("previewFigures")->text().split('\n');
            }
            dialog.reject();
        });
        Click(Form1->Button2);
        QCOMPARE(answer.fileDialogs, 1);
        QCOMPARE(previewed, picture);
        QCOMPARE(lines.size(), figures.size());
        for (int i = 0; i < figures.size(); ++i)
            QVERIFY2(lines[i].startsWith(figures[i]), qPrintable(lines[i]));
    }

    // Open is enabled for the typed name of any file that exists, whatever
    // the filter lists (the design's lists BMP files only), and opens it.
    void openIsEnabledForAnyExistingFile_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("PNG, its path") << StreamFiles() + "/wide.png" << true;
        QTest::newRow("JPEG, its path") << StreamFiles() + "/turned.jpg" << true;
        QTest::newRow("BMP, its name") << "small.bmp" << true;
        QTest::newRow("no such file") << "nothing.png" << false;
    }

    void openIsEnabledForAnyExistingFile()
    {
        QFETCH(QString, typed);
        QFETCH(bool, enabled);
        bool wasEnabled = !enabled;
        QStringList filters;
        ModalAnswerer answer([&](QFileDialog& dialog) {
            filters = dialog.nameFilters();
            WaitForListing(dialog, folder_.path(), 6);
            // Set whole: typed a key at a time, a path's first slash takes the dialog to the root.
            dialog.findChild<QLineEdit*>("fileNameEdit")->setText(typed);
            QPushButton* open = dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Open);
            QTest::qWait(50); // the list catches up with the name
            wasEnabled = open->isEnabled();
            if (wasEnabled)
                open->click();
            if (dialog.isVisible())
                dialog.reject();
        });
        Click(Form1->Button2);
        QCOMPARE(answer.fileDialogs, 1);
        QCOMPARE(wasEnabled, enabled);
        QCOMPARE(filters.size(), 2);
        QVERIFY(filters[0].startsWith("Bitmaps ("));
        QVERIFY2(filters[1].contains("*.[tT][iI][fF][fF]"), qPrintable(filters[1]));
        if (enabled)
            QVERIFY(!Form1->Image1->GetPicture()->Empty());
    }

    // Qt's dialog cannot list a file whose name is not UTF-8: typed with its
    // bytes escaped, as the messages show them, it opens, and so does one Qt
    // shows with U+FFFD for the byte. Open is enabled for both.
    void aNameThatIsNotUtf8Opens_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("escaped") << "caf\\xE9.bmp";
        QTest::newRow("as Qt decodes it") << QString::fromUtf8("caf\uFFFD.bmp");
    }

    void aNameThatIsNotUtf8Opens()
    {
        QFETCH(QString, typed);
        QTemporaryDir folder;
        const QByteArray file = QFile::encodeName(folder.path()) + "/caf\xE9.bmp";
        WriteBmp(file.toStdString(), DarkNoise(40, 30, 1));
        // QTemporaryDir cannot remove a name that is not UTF-8 (it takes it as text).
        const std::unique_ptr<const char, int (*)(const char*)> remove(file.constData(), ::unlink);
        bool enabled = false;
        ModalAnswerer answer([&](QFileDialog& dialog) {
            dialog.setDirectory(folder.path());
            dialog.findChild<QLineEdit*>("fileNameEdit")->setText(typed);
            QPushButton* open = dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Open);
            enabled = open->isEnabled();
            open->click();
            if (dialog.isVisible())
                dialog.reject();
        });
        Click(Form1->Button2);
        QCOMPARE(answer.fileDialogs, 1);
        QVERIFY(enabled);
        QCOMPARE(answer.boxes.size(), 0);
        QVERIFY(SamePixels(Form1->Image1->GetPicture()->GetBitmap(), DarkNoise(40, 30, 1)));
        QCOMPARE(QByteArray::fromStdString(Form1->OpenPictureDialog1->GetFileName().Bytes()), file);
    }

private:
    QString Path(const QString& name) const { return folder_.filePath(name); }

    // The PNG, JPEG and TIFF files, written once, in a folder of their own so that
    // the BMP folder's listing stays as the tests above count it.
    static QString StreamFiles()
    {
        static QTemporaryDir folder;
        static const bool written = [] {
            const auto path = [](const char* name) { return folder.filePath(name); };
            const auto rgb = [](int width, int height) {
                bmptest::Bytes pixels(std::size_t(3) * width * height);
                for (std::size_t i = 0; i < pixels.size(); ++i)
                    pixels[i] = static_cast<std::uint8_t>(i * 7);
                return pixels;
            };
            const bmptest::Bytes small = bmptest::EncodeRgbPng(40, 30, rgb(40, 30));
            const bmptest::Bytes jpeg = bmptest::EncodeJpeg(rgb(40, 30), 40, 30, TJPF_RGB, TJSAMP_444);
            WriteBytes(path("wide.png"), bmptest::EncodeRgbPng(300, 200, rgb(300, 200)));
            WriteBytes(path("png.bmp"), small);
            WriteBytes(path("turned.jpg"), bmptest::WithExif(jpeg, 6));
            WriteBytes(path("damaged.png"), bmptest::Bytes(small.begin(), small.begin() + 60));
            spng_ihdr ihdr{};
            ihdr.width = ihdr.height = 4800;
            ihdr.bit_depth = 1;
            ihdr.color_type = SPNG_COLOR_TYPE_GRAYSCALE;
            WriteBytes(path("large.png"), bmptest::EncodePng(ihdr, bmptest::Bytes(std::size_t(600) * 4800)));
            // Files over 64 MB whose picture is small: a hole follows the stream.
            for (const auto& [name, stream] : {std::pair("long.png", small), std::pair("long.jpg", jpeg)}) {
                WriteBytes(path(name), stream);
                QFile::resize(path(name), PicturePreview::kMaxBytes + 1);
            }
            // A comment of 2 MB ahead of the frame header, which gives the size.
            bmptest::Bytes late(jpeg.begin(), jpeg.begin() + 2);
            for (int i = 0; i < 40; ++i) {
                late.insert(late.end(), {0xFF, 0xFE, 0xFF, 0xFF});
                late.resize(late.size() + 0xFFFD);
            }
            late.insert(late.end(), jpeg.begin() + 2, jpeg.end());
            WriteBytes(path("late.jpg"), late);
            QFile::resize(path("late.jpg"), PicturePreview::kMaxBytes + 1);
            // Pages of a scan: grey, then fax.
            const tifftest::Kind grey{"Grey", 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW},
                fax{"Fax", 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4};
            tifftest::WritePages({grey}, path("page.tif").toStdString());
            for (const char* name : {"pages.tif", "long.tif"})
                tifftest::WritePages({grey, fax, fax}, path(name).toStdString());
            QFile::resize(path("long.tif"), PicturePreview::kMaxBytes + 1);
            return true;
        }();
        Q_UNUSED(written);
        return folder.path();
    }

    // Holds the BMP fixtures, and is deleted from disk together with the test object.
    QTemporaryDir folder_;
};

WINDOW_TEST_MAIN(PictureDialogTest)
#include "picture_dialog_test.moc"
