#include "window/forms.h"

#include <algorithm>
#include <vector>

#include <QScrollArea>
#include <QScrollBar>

#include "window/controls.h"

// The form's top-level window: the scroll area is the whole client area.
class FormWindow : public QScrollArea {
public:
    explicit FormWindow(TForm& form) : form_(form) {}

protected:
    void showEvent(QShowEvent* event) override
    {
        QScrollArea::showEvent(event);
        form_.FitOuterSize();
    }
    // A window manager adds its frame only after the window is shown; the
    // first move that reports it lets the outer size be made right.
    void moveEvent(QMoveEvent* event) override
    {
        QScrollArea::moveEvent(event);
        form_.FitOuterSize();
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

void TControlScrollBar::Apply()
{
    area_.verticalScrollBar()->setValue(position_);
    applied_ = true;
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

// Width and Height are the outer size, frame included; Qt sizes the client
// area. The window is fitted when first shown and once more when a frame
// first appears; after that its size and scrolling are the user's.
void TForm::FitOuterSize()
{
    const QSize frame = window_->frameGeometry().size() - window_->geometry().size();
    const bool frameKnown = frame != QSize(0, 0);
    if (!window_->isVisible() || (fitted_ && (frameFitted_ || !frameKnown)))
        return;
    window_->resize(width_ - frame.width(), height_ - frame.height());
    vertScrollBar_->Apply();
    fitted_ = true;
    frameFitted_ = frameKnown;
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
void TForm::SetLeft(int left) { window_->move(left, window_->pos().y()); }
void TForm::SetTop(int top) { window_->move(window_->pos().x(), top); }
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
