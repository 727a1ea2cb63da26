#include "window/messagebox.h"

#include <algorithm>
#include <memory>

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTextLayout>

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
        setObjectName("boxText");
        setAccessibleName(text);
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

QStyle::StandardPixmap IconPixmap(QMessageBox::Icon icon)
{
    switch (icon) {
    case QMessageBox::Information: return QStyle::SP_MessageBoxInformation;
    case QMessageBox::Warning: return QStyle::SP_MessageBoxWarning;
    case QMessageBox::Critical: return QStyle::SP_MessageBoxCritical;
    default: return QStyle::SP_MessageBoxQuestion;
    }
}

QLabel* IconLabel(QMessageBox::Icon icon, const QStyle& style, QWidget* parent)
{
    const int side = style.pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, parent);
    auto* label = new QLabel(parent);
    label->setPixmap(style.standardIcon(IconPixmap(icon), nullptr, parent).pixmap(side, side));
    label->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    return label;
}

// A dialog of the window it opens over: the close button only in its title bar.
constexpr Qt::WindowFlags kBoxFlags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                      Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                                      Qt::MSWindowsFixedSizeDialogHint;

QWidget* Owner()
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return MainWindow();
}

} // namespace

ApplicationBox::ApplicationBox(const QString& title, QMessageBox::Icon icon, const QString& text)
    : OnScreen<QDialog>(Owner(), kBoxFlags), icon_(icon), text_(text)
{
    setWindowTitle(title);
    setModal(true);
    auto* grid = new QGridLayout(this);
    grid->setSizeConstraint(QLayout::SetNoConstraint);
    if (icon != QMessageBox::NoIcon)
        grid->addWidget(IconLabel(icon, *style(), this), 0, 0);
    // About half the screen, as Qt's own boxes grow before they wrap.
    const int widest = std::max(200, std::min(Screen().availableGeometry().width() / 2, 600));
    grid->addWidget(new WrappedText(text, widest, this), 0, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    button_ = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    grid->addWidget(buttons, 1, 0, 1, 2);
}

// Qt sizes the box when it is shown and again when its layout asks; the
// title and the screen have the last word.
bool ApplicationBox::event(QEvent* event)
{
    const bool handled = OnScreen<QDialog>::event(event);
    if (event->type() == QEvent::LayoutRequest && isVisible())
        Refit();
    return handled;
}

QSize ApplicationBox::Fitted(QSize room)
{
    QFont titleFont = font();
    titleFont.setBold(true);
    const int titleWidth = QFontMetrics(titleFont).horizontalAdvance(windowTitle()) + kTitleBarRoom;
    const int width = std::min(std::max(layout()->totalSizeHint().width(), titleWidth), room.width());
    const int height = std::max(layout()->totalHeightForWidth(width), layout()->totalMinimumSize().height());
    const QSize size(width, std::min(height, room.height()));
    if (this->size() != size || minimumSize() != size)
        setFixedSize(size);
    return size;
}
