#include "window/controls.h"

#include <algorithm>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>

#include "window/qtext.h"

TControl::TControl(TComponent* owner, QWidget* widget) : TComponent(owner), widget_(widget)
{
    // A font written by the description is this control's own; until then
    // the control takes its parent's, as Qt widgets do anyway.
    connect(&font_, &TFont::Changed, this, [this] {
        widget_->setFont(font_.ToQFont());
        QPalette palette = widget_->palette();
        palette.setColor(QPalette::WindowText, font_.GetColor());
        palette.setColor(QPalette::ButtonText, font_.GetColor());
        palette.setColor(QPalette::Text, font_.GetColor());
        widget_->setPalette(palette);
    });
}

TControl::~TControl()
{
    delete widget_;
}

void TControl::SetParent(TControlParent* parent)
{
    const QPoint place(GetLeft(), GetTop());
    parent_ = parent;
    widget_->setParent(parent ? parent->GetContent() : nullptr);
    SetLeft(place.x());
    SetTop(place.y());
    widget_->show();
}

QPoint TControl::ScrollOffset() const
{
    return parent_ ? parent_->GetScrollOffset() : QPoint();
}

int TControl::GetLeft() const { return widget_->x() - ScrollOffset().x(); }
int TControl::GetTop() const { return widget_->y() - ScrollOffset().y(); }
int TControl::GetWidth() const { return widget_->width(); }
int TControl::GetHeight() const { return widget_->height(); }
void TControl::SetLeft(int left) { widget_->move(left + ScrollOffset().x(), widget_->y()); }
void TControl::SetTop(int top) { widget_->move(widget_->x(), top + ScrollOffset().y()); }
void TControl::SetWidth(int width) { widget_->resize(std::max(width, 0), widget_->height()); }
void TControl::SetHeight(int height) { widget_->resize(widget_->width(), std::max(height, 0)); }
QString TControl::GetAccessibleName() const { return widget_->accessibleName(); }
QString TControl::GetAccessibleDescription() const { return widget_->accessibleDescription(); }
void TControl::SetAccessibleName(const QString& name) { widget_->setAccessibleName(name); }
void TControl::SetAccessibleDescription(const QString& description) { widget_->setAccessibleDescription(description); }

TButton::TButton(TComponent* owner) : TWinControl(owner, new QPushButton)
{
    connect(GetWidgetAs<QPushButton>(), &QPushButton::clicked, this, [this] { OnClick(this); });
}

QString TButton::GetCaption() const { return GetWidgetAs<QPushButton>()->text(); }
void TButton::SetCaption(const QString& caption) { GetWidgetAs<QPushButton>()->setText(caption); }

namespace {

// The widget of a scroll bar.
//
// Qt's scroll bars invert their controls so that the wheel scrolls the
// natural way, which on a horizontal bar also turns Left and Right round. As
// a control of its own the bar moves the way the arrow key points.
//
// A bar held down repeats its step until the mouse button or the key is
// released. When a step's handler fails, its box takes the mouse and the
// keyboard, so that release never reaches the bar, which would go on
// stepping into box after box; the bar therefore lets go before the box opens.
class ScrollBarWidget : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

    // Ends a press of the mouse as its release would, and lets the key repeats
    // of a held key go by until the key is released or pressed anew.
    void LetGo()
    {
        EndPress();
        letGo_ = true;
        skipKeyRepeats_ = true;
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        letGo_ = false;
        QScrollBar::mousePressEvent(event);
        // A press that puts the thumb where it lands (the middle button) takes
        // hold of the thumb after the move it made, which may have failed.
        if (letGo_)
            EndPress();
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->isAutoRepeat() && skipKeyRepeats_)
            return;
        skipKeyRepeats_ = false;
        const bool sideways = event->key() == Qt::Key_Left || event->key() == Qt::Key_Right;
        if (orientation() != Qt::Horizontal || !sideways)
            return QScrollBar::keyPressEvent(event);
        const bool forward = (event->key() == Qt::Key_Right) != isRightToLeft();
        triggerAction(forward ? SliderSingleStepAdd : SliderSingleStepSub);
    }

    // The styles draw no focus on a scroll bar; a user moving it with the
    // keys must see that it has the focus.
    void paintEvent(QPaintEvent* event) override
    {
        QScrollBar::paintEvent(event);
        if (!hasFocus())
            return;
        QPainter painter(this);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    void keyReleaseEvent(QKeyEvent* event) override
    {
        if (!event->isAutoRepeat())
            skipKeyRepeats_ = false;
        QScrollBar::keyReleaseEvent(event);
    }

private:
    void EndPress()
    {
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(), QPointF(), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QScrollBar::mouseReleaseEvent(&release);
    }

    bool letGo_ = false;
    bool skipKeyRepeats_ = false;
};

} // namespace

TScrollBar::TScrollBar(TComponent* owner) : TWinControl(owner, new ScrollBarWidget(Qt::Horizontal))
{
    auto* bar = GetWidgetAs<ScrollBarWidget>();
    bar->setRange(0, 100);
    bar->setSingleStep(1);
    bar->setPageStep(1);
    max_ = bar->maximum();
    // Keys move the bar too, so it takes the focus like the other controls.
    bar->setFocusPolicy(Qt::StrongFocus);
    connect(bar, &QScrollBar::valueChanged, this, [this, bar] { OnChange(this, [bar] { bar->LetGo(); }); });
}

QScrollBar* TScrollBar::Bar() const { return GetWidgetAs<QScrollBar>(); }

TScrollBar::TScrollBarKind TScrollBar::GetKind() const
{
    return Bar()->orientation() == Qt::Horizontal ? sbHorizontal : sbVertical;
}

int TScrollBar::GetMin() const { return Bar()->minimum(); }
int TScrollBar::GetSmallChange() const { return Bar()->singleStep(); }
int TScrollBar::GetLargeChange() const { return Bar()->pageStep(); }
int TScrollBar::GetPosition() const { return Bar()->value(); }
void TScrollBar::SetKind(TScrollBarKind kind) { Bar()->setOrientation(kind == sbHorizontal ? Qt::Horizontal : Qt::Vertical); }
void TScrollBar::SetSmallChange(int change) { Bar()->setSingleStep(change); }
void TScrollBar::SetLargeChange(int change) { Bar()->setPageStep(change); }
void TScrollBar::SetPosition(int position) { Bar()->setValue(position); }

void TScrollBar::SetMin(int min)
{
    Bar()->setMinimum(min);
    UpdateRange();
}

void TScrollBar::SetMax(int max)
{
    max_ = max;
    UpdateRange();
}

void TScrollBar::SetPageSize(int pageSize)
{
    pageSize_ = std::max(pageSize, 0);
    UpdateRange();
}

// A page of PageSize positions fills the bar's end, so the last position
// the thumb can reach is Max - PageSize + 1.
void TScrollBar::UpdateRange()
{
    Bar()->setMaximum(std::max(Bar()->minimum(), max_ - std::max(pageSize_ - 1, 0)));
}
