// The wait cursor shows while a big picture is binarized, is gone before a
// box or dialog opens, and is never left behind. (A load's is load_wait_test's.)
#include <cstring>

#include "bmp_file.h"
#include "window/formreader.h"
#include "window_test.h"

namespace {

bool WaitCursorShows()
{
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::WaitCursor;
}

// Notes whether the wait cursor shows at each change of a pane's picture,
// the last step of a load and of a binarization.
class ChangeProbe {
public:
    explicit ChangeProbe(TImage* pane) : picture_(pane->GetPicture()), repaint_(picture_->OnChange)
    {
        picture_->OnChange = [this] {
            waiting.append(WaitCursorShows());
            repaint_();
        };
    }
    ~ChangeProbe() { picture_->OnChange = repaint_; }

    QList<bool> waiting;

private:
    TPicture* picture_;
    std::function<void()> repaint_;
};

// A grey picture just big enough that binarizing it takes long.
TBitmap BigPicture()
{
    TBitmap bitmap;
    bitmap.SetSize(7750, 7750);
    std::memset(bitmap.GetScanline(0), 0x80, bitmap.GetStride() * 7750);
    return bitmap;
}

const char* const kFailingDescription = R"({"name": "Probe", "class": "TFailingForm",
    "properties": {"Caption": "Probe", "Width": 200, "Height": 100},
    "components": [{"name": "Image1", "class": "TImage", "properties": {"Width": 50, "Height": 50}},
                   {"name": "Button1", "class": "TButton",
                    "properties": {"Top": 60, "Width": 80, "Height": 30, "OnClick": "Button1Click"}}]})";

} // namespace

// A form whose button's handler fails, as one does that finds no memory for its result.
class TFailingForm : public TForm {
    Q_OBJECT
    Q_PROPERTY(TImage* Image1 MEMBER Image1)
    Q_PROPERTY(TButton* Button1 MEMBER Button1)

public:
    using TForm::TForm;

    TImage* Image1 = nullptr;
    TButton* Button1 = nullptr;
    bool waited = false;

    Q_INVOKABLE void Button1Click(TComponent*)
    {
        waited = WaitCursorShows();
        throw Exception("not enough memory for the result");
    }
};

class BusyCursorTest : public MainFormTest {
    Q_OBJECT

private slots:
    void initTestCase() { big_ = BigPicture(); }

    void binarizationOfABigPictureShowsTheWaitCursor()
    {
        ChangeProbe probe(Form1->Image2);
        Form1->Image1->GetPicture()->Assign(DarkNoise(40, 30, 1));
        Form1->ScrollBar1->SetPosition(5);
        Form1->Image1->GetPicture()->Assign(big_);
        Form1->ScrollBar1->SetPosition(6);
        Click(Form1->Button1);
        QCOMPARE(probe.waiting, QList<bool>({false, true, true}));
        QVERIFY(!QGuiApplication::overrideCursor());

        // The file dialog of a load is the user's to answer: it has the normal cursor.
        bool dialogWaited = true;
        ModalAnswerer user([&](QFileDialog& dialog) {
            dialogWaited = QGuiApplication::overrideCursor() != nullptr;
            dialog.reject();
        });
        Click(Form1->Button2);
        QCOMPARE(user.fileDialogs, 1);
        QVERIFY(!dialogWaited);
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void failureOnABigPictureShowsItsBoxWithTheNormalCursor()
    {
        TFailingForm form(Application);
        ReadFormDescription(form, kFailingDescription, "probe");
        form.Image1->GetPicture()->Assign(big_);
        form.Show();
        QVERIFY(QTest::qWaitForWindowExposed(form.GetWindow()));
        ModalAnswerer user;
        Click(form.Button1);
        QVERIFY(form.waited);
        QCOMPARE(user.boxes.size(), 1);
        QVERIFY(!user.boxes[0].overrideCursor);
        QVERIFY(!QGuiApplication::overrideCursor());
    }

private:
    static void Click(TControl* control) { QTest::mouseClick(control->GetWidget(), Qt::LeftButton); }
    TBitmap big_;
};

WINDOW_TEST_MAIN(BusyCursorTest)
#include "busy_cursor_test.moc"
