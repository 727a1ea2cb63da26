#include "window/forms.h"

#include <algorithm>
#include <vector>

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <QScrollArea>
#include <QScrollBar>

#include "window/controls.h"
#include "window/framewatch.h"

// The form's top-level window: the scroll area is the whole client area.
// It is fitted to the screen when first shown, and again once a window
// manager has framed it.
class FormWindow : public QScrollArea {
public:
    explicit FormWindow(TForm& form) : form_(form) {}

protected:
    void showEvent(QShowEvent* event) override
    {
        QScrollArea::showEvent(event);
        if (form_.fitted_)
            return;
        form_.fitted_ = true;
        // A frame drawn by Qt itself (Wayland) is known already; an X11
        // window manager's comes later.
        form_.FitOuterSize(windowHandle() ? windowHandle()->frameMargins() : QMargins());
        WhenFramed(*this, [this](const QMargins& frame) { form_.FitOuterSize(frame); });
    }

private:
    TForm& form_;
};

int TControlScrollBar::GetPosition() const
{
    return applied_ ? area_.verticalScrollBar()->value() : position_;
}

void TControlScrollBar::SetPosition(int position)
{
    position_ = position;
    if (applied_)
        Apply();
}

// Until the window has its final size the range may be too short for the
// stored position (on a bare X server the first show comes before the
// layout), so the position follows the range until the user scrolls.
void TControlScrollBar::Apply()
{
    QScrollBar* bar = area_.verticalScrollBar();
    if (!applied_) {
        connect(bar, &QScrollBar::rangeChanged, this, &TControlScrollBar::Follow);
        connect(bar, &QScrollBar::actionTriggered, this, [this] { following_ = false; });
    }
    applied_ = true;
    following_ = true;
    bar->setValue(position_);
}

void TControlScrollBar::Follow()
{
    if (following_)
        area_.verticalScrollBar()->setValue(position_);
}

TForm::TForm(TComponent* owner)
    : TComponent(owner), window_(std::make_unique<FormWindow>(*this)), content_(new QWidget),
      vertScrollBar_(new TControlScrollBar(this, *window_))
{
    window_->setFrameShape(QFrame::NoFrame);
    window_->setFocusPolicy(Qt::NoFocus);
    window_->viewport()->setBackgroundRole(QPalette::Window);
    content_->setAutoFillBackground(true);
    window_->setWidget(content_);
    SetColor(color_);
    connect(&font_, &TFont::Changed, this, [this] { window_->setFont(font_.ToQFont()); });
    window_->setFont(font_.ToQFont());
}

TForm::~TForm()
{
    DestroyComponents();
}

void TForm::Loaded()
{
    QRect extent(0, 0, 0, 0);
    std::vector<TWinControl*> tabOrder;
    for (TControl* control : findChildren<TControl*>(Qt::FindDirectChildrenOnly))
        extent |= control->GetWidget()->geometry();
    for (TWinControl* control : findChildren<TWinControl*>(Qt::FindDirectChildrenOnly))
        tabOrder.push_back(control);
    content_->resize(extent.right() + 1, extent.bottom() + 1);
    std::stable_sort(tabOrder.begin(), tabOrder.end(),
                     [](TWinControl* a, TWinControl* b) { return a->GetTabOrder() < b->GetTabOrder(); });
    for (std::size_t i = 1; i < tabOrder.size(); ++i)
        QWidget::setTabOrder(tabOrder[i - 1]->GetWidget(), tabOrder[i]->GetWidget());
}

void TForm::Show()
{
    window_->resize(width_, height_);
    window_->show();
    FocusFirstControl();
}

// Left, Top, Width and Height are the outer place and size, frame included;
// Qt sizes the client area. After the fitting here the window's place, size
// and scrolling are the user's.
void TForm::FitOuterSize(const QMargins& frame)
{
    const QRect outer = FittedFrame();
    if (frame.isNull()) {
        // Placed by its outer corner, where a frame that comes untold goes too.
        window_->resize(outer.size());
        window_->move(outer.topLeft());
    } else {
        // One request for the client area's place and size: a new size and
        // then the frame's place, asked for one after the other, were seen to
        // leave the frame a frame's width off its place on a busy desktop.
        window_->setGeometry(outer.marginsRemoved(frame));
    }
    vertScrollBar_->Apply();
}

// The designed place and outer size where they fit the available area of
// the screen (at a large scale or on a small screen they may not): moved
// onto it, and made smaller only if moving is not enough, the content
// scrolling as designed.
QRect TForm::FittedFrame() const
{
    const QRect designed(left_, top_, width_, height_);
    const QScreen* screen = QGuiApplication::screenAt(designed.center());
    if (!screen)
        screen = window_->screen();
    const QRect available = screen->availableGeometry();
    const QSize size = designed.size().boundedTo(available.size());
    const int left = std::clamp(designed.left(), available.left(), available.left() + available.width() - size.width());
    const int top = std::clamp(designed.top(), available.top(), available.top() + available.height() - size.height());
    return {QPoint(left, top), size};
}

void TForm::FocusFirstControl()
{
    TWinControl* first = nullptr;
    for (TWinControl* control : findChildren<TWinControl*>(Qt::FindDirectChildrenOnly))
        if (!first || control->GetTabOrder() < first->GetTabOrder())
            first = control;
    if (first)
        first->GetWidget()->setFocus();
}

QWidget* TForm::GetWindow() const { return window_.get(); }
int TForm::GetLeft() const { return window_->pos().x(); }
int TForm::GetTop() const { return window_->pos().y(); }
void TForm::SetLeft(int left)
{
    left_ = left;
    window_->move(left_, window_->pos().y());
}

void TForm::SetTop(int top)
{
    top_ = top;
    window_->move(window_->pos().x(), top_);
}
QString TForm::GetCaption() const { return window_->windowTitle(); }
void TForm::SetCaption(const QString& caption) { window_->setWindowTitle(caption); }

void TForm::SetColor(TColor color)
{
    color_ = color;
    QPalette palette = window_->palette();
    palette.setColor(QPalette::Window, Graphics::SystemColor(color));
    window_->setPalette(palette);
}

QPoint TForm::GetScrollOffset() const
{
    return {window_->horizontalScrollBar()->value(), vertScrollBar_->GetPosition()};
}
