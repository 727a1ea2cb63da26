#include "window/dialogs.h"

#include <algorithm>
#include <memory>
#include <optional>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTextLayout>
#include <QTreeView>

#include "window/frameextents.h"
#include "window/preview.h"
#include "window/qtext.h"

namespace {

QString AnyCase(const QString& pattern)
{
    QString result;
    for (const QChar c : pattern)
        result += c.isLetter() ? QString("[%1%2]").arg(c.toLower(), c.toUpper()) : QString(c);
    return result;
}

} // namespace

QStringList ToQtNameFilters(const AnsiString& filter)
{
    const QStringList parts = ToQString(filter).split('|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& pattern : parts[i + 1].split(';', Qt::SkipEmptyParts))
            patterns << AnyCase(pattern.trimmed());
        filters << QString("%1 (%2)").arg(parts[i], patterns.join(' '));
    }
    return filters;
}

bool TOpenPictureDialog::Execute()
{
    // Qt's dialog keeps its folders and column widths in Qt's user settings
    // (QtProject.conf) when it closes, and starts from them the next time;
    // this program stores nothing between runs, so those settings lead nowhere.
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, "/dev/null");
    QFileDialog dialog(QApplication::activeWindow());
    // Qt's own dialog everywhere, so it looks and behaves the same on every desktop.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The combo box shows the entry's description, not the any-case patterns.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(ToQtNameFilters(filter_));
    dialog.setDirectory(StartFolder());
    AddPreview(dialog);
    FitColumns(dialog);
    dialog.resize(QSize(1000, 560).boundedTo(dialog.screen()->availableSize()));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    // The name's bytes as the file system has them, whatever their encoding.
    fileName_ = AnsiString(QFile::encodeName(dialog.selectedFiles().constFirst()).toStdString());
    return true;
}

// The folder of the picture chosen last, else the user's pictures, else home.
QString TOpenPictureDialog::StartFolder() const
{
    if (!fileName_.IsEmpty()) {
        const QDir folder = QFileInfo(QFile::decodeName(QByteArray::fromStdString(fileName_.Bytes()))).dir();
        if (folder.exists())
            return folder.absolutePath();
    }
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QDir(pictures).exists())
        return pictures;
    return QDir::homePath();
}

// The preview goes to the right of the folder's list, in the dialog's own grid.
void TOpenPictureDialog::AddPreview(QFileDialog& dialog)
{
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    if (!grid)
        return;
    auto* preview = new PicturePreview(&dialog);
    grid->addWidget(preview, 1, grid->columnCount());
    QObject::connect(&dialog, &QFileDialog::currentChanged, preview, &PicturePreview::Show);
}

// The size and date columns as wide as what they show, in the user's
// number and date formats; the name takes the rest.
void TOpenPictureDialog::FitColumns(QFileDialog& dialog)
{
    auto* view = dialog.findChild<QTreeView*>("treeView");
    if (!view)
        return;
    QHeaderView* header = view->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < header->count(); ++column)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
}

QString ApplicationTitle()
{
    return QApplication::applicationName();
}

namespace {

// The room a title bar takes beside its title: the window's icon and its
// buttons, with the window manager's margins. Some window managers draw
// minimise and maximise buttons on every dialog whatever it asks for
// (openbox: minimise, and maximise greyed), so room for three buttons.
constexpr int kTitleBarRoom = 128;

// A box's text, broken between words where it can and anywhere in a word
// (a long path) where no word boundary fits: Qt's label breaks only between
// words, so such a path would run past the box's edge.
class WrappedText : public QWidget {
public:
    WrappedText(const QString& text, int widest, QWidget* parent) : QWidget(parent), text_(text), widest_(widest)
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setObjectName("qt_msgbox_wrapped_text");
    }

    QSize sizeHint() const override
    {
        const int width = std::min(widest_, fontMetrics().boundingRect(QRect(0, 0, widest_, 0), 0, text_).width() + 1);
        return {std::max(width, 1), heightForWidth(width)};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return Layout(width)->boundingRect().toAlignedRect().height(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        Layout(width())->draw(&painter, QPointF());
    }

private:
    std::unique_ptr<QTextLayout> Layout(int width) const;

    QString text_;
    int widest_;
};

std::unique_ptr<QTextLayout> WrappedText::Layout(int width) const
{
    auto layout = std::make_unique<QTextLayout>(QString(text_).replace('\n', QChar::LineSeparator), font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->beginLayout();
    qreal y = 0;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(std::max(width, 1));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout->endLayout();
    return layout;
}

// The application's boxes, as dialogs look: a title bar with the close
// button only, wide enough to show the title whole, never wider than the
// screen's available width, and text that wraps.
class ApplicationBox : public QMessageBox {
public:
    ApplicationBox(Icon icon, const QString& text)
        : QMessageBox(icon, ApplicationTitle(), text, Ok, QApplication::activeWindow(),
                      Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    {
        ShowWrappedText();
    }

protected:
    // Qt sizes the box when it is shown and again when its layout asks; the
    // title and the screen have the last word. Qt places a dialog before its
    // size is known, so the box, once sized, is placed here; and placed again
    // once a window manager has framed it, as a place asked for before the
    // frame came was seen lost on a busy desktop.
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);
        Fit();
        move(Placed(QMargins()).topLeft());
    }
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override
    {
        if (!framed_ && windowHandle())
            if (const std::optional<QMargins> frame = FrameExtentsSet(eventType, message, *windowHandle())) {
                framed_ = true;
                setGeometry(Placed(*frame));
            }
        return QMessageBox::nativeEvent(eventType, message, result);
    }
    bool event(QEvent* event) override
    {
        const bool handled = QMessageBox::event(event);
        if (event->type() == QEvent::LayoutRequest && isVisible())
            Fit();
        return handled;
    }

private:
    void Fit()
    {
        QFont titleFont = font();
        titleFont.setBold(true);
        const int titleWidth = QFontMetrics(titleFont).horizontalAdvance(windowTitle()) + kTitleBarRoom;
        const int width = std::min(std::max(this->width(), titleWidth), ScreenWidth());
        const int height = std::max(layout()->totalHeightForWidth(width), layout()->totalMinimumSize().height());
        if (size() != QSize(width, height))
            setFixedSize(width, height);
    }
    // The client area for a frame centred over the window the box belongs
    // to, else on the screen's middle, and kept on the screen.
    QRect Placed(const QMargins& frame) const
    {
        const QRect available = screen()->availableGeometry();
        const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
        QRect outer(QPoint(), size().grownBy(frame));
        outer.moveCenter(owner ? owner->frameGeometry().center() : available.center());
        const QPoint last(std::max(available.left(), available.left() + available.width() - outer.width()),
                          std::max(available.top(), available.top() + available.height() - outer.height()));
        outer.moveTo(std::clamp(outer.left(), available.left(), last.x()),
                     std::clamp(outer.top(), available.top(), last.y()));
        return outer.marginsRemoved(frame);
    }
    int ScreenWidth() const { return screen()->availableGeometry().width(); }
    void ShowWrappedText();

    bool framed_ = false;
};

// The text goes where Qt's label was; the label stays, hidden, so the box's
// text is what it was given.
void ApplicationBox::ShowWrappedText()
{
    auto* label = findChild<QLabel*>("qt_msgbox_label");
    auto* grid = qobject_cast<QGridLayout*>(layout());
    if (!label || !grid)
        return;
    int row = 0, column = 0, rows = 0, columns = 0;
    grid->getItemPosition(grid->indexOf(label), &row, &column, &rows, &columns);
    // About half the screen, as Qt's own boxes grow before they wrap.
    const int widest = std::max(200, std::min(ScreenWidth() / 2, 600));
    label->hide();
    grid->addWidget(new WrappedText(text(), widest, this), row, column, rows, columns);
}

} // namespace

void ShowMessage(const AnsiString& text)
{
    ApplicationBox box(QMessageBox::NoIcon, ToQString(text));
    box.exec();
}

void ShowException(const Exception& exception)
{
    QString text;
    try {
        text = ToQString(exception.Message());
    } catch (const Exception&) {
        // A message in an unknown code page is still better shown than lost.
        text = QString::fromUtf8(exception.Message().Bytes());
    }
    ApplicationBox box(QMessageBox::Critical, text);
    box.exec();
}
