/*
 * Draws the counts of a picture's luminances and turns mouse positions back into luminances. The
 * window works out Otsu's threshold from the counts and hands both to the chart, which paints from
 * copies of its own. A click moves no line by itself: it calls the function given at construction,
 * and the line moves when SetThreshold is called. New counts and thresholds also go through
 * Describe, which keeps the label and the accessible descriptions alike.
 */
#include "app/histogramwindow.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include "core/translate.h"
#include "window/framewatch.h"
#include "window/onscreen.h"

namespace {

constexpr int kLuminances = 255;

QString Text(const char* message)
{
    return QString::fromUtf8(message);
}

// The frame's rectangle at the right of the owner's frame, else at its
// left, level with its top, within area; over the owner where neither side
// has room.
QRect BesideOwner(const QRect& area, QSize outer, const QRect& owner)
{
    // right() is the last column inside, hence the 1: an owner on columns 100 to 499 puts the
    // window at 500.
    QRect placed(QPoint(owner.right() + 1, owner.top()), outer);
    if (placed.right() > area.right())
        placed.moveRight(owner.left() - 1);
    // With that owner, a frame 300 wide on a screen of columns 0 to 699 would start at -200 on the
    // left side, so it is moved to 0. The inner max keeps clamp's bounds in order when the frame
    // is wider than the area.
    placed.moveLeft(std::clamp(placed.left(), area.left(), std::max(area.left(), area.right() + 1 - outer.width())));
    placed.moveTop(std::clamp(placed.top(), area.top(), std::max(area.top(), area.bottom() + 1 - outer.height())));
    return placed;
}

} // namespace

HistogramChart::HistogramChart(std::function<void(int luminance)> pointed, QWidget* parent)
    : QWidget(parent), pointed_(std::move(pointed))
{
    setAccessibleName(Text(_("Luminance histogram")));
    setCursor(Qt::PointingHandCursor);
}

void HistogramChart::SetCounts(const LumaHistogram& counts, std::optional<int> otsu)
{
    counts_ = counts;
    otsu_ = otsu;
    update();
}

void HistogramChart::SetThreshold(int threshold)
{
    threshold_ = threshold;
    update();
}

void HistogramChart::SetLogarithmic(bool logarithmic)
{
    logarithmic_ = logarithmic;
    update();
}

// A luminance's bar spans the columns from L * width / 255 on; its line is
// drawn in the bar's middle.
int HistogramChart::ColumnOf(int luminance) const
{
    // At a width of 510, luminance 100 has columns 200 and 201, and its line is at 201.
    return (2 * luminance + 1) * width() / (2 * kLuminances);
}

int HistogramChart::LuminanceAt(int column) const
{
    // A drag can leave the chart, giving columns below 0 or past the width: at a width of 510,
    // column 600 would be luminance 300 and becomes 254. The max avoids a division by zero.
    return std::clamp(column * kLuminances / std::max(width(), 1), 0, kLuminances - 1);
}

// Two columns a luminance, so that each bar shows.
QSize HistogramChart::sizeHint() const
{
    return {2 * kLuminances, 160};
}

QSize HistogramChart::minimumSizeHint() const
{
    return {kLuminances, 80};
}

void HistogramChart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    DrawBars(painter);
    if (otsu_)
        DrawLine(painter, *otsu_, QPen(QColor(0, 90, 200), 1, Qt::DashLine));
    // Last, so that it covers Otsu's line where the two meet.
    DrawLine(painter, threshold_, QPen(QColor(210, 0, 0), 1));
}

// Each bar scaled to the largest count, or to its logarithm.
void HistogramChart::DrawBars(QPainter& painter) const
{
    const std::uint64_t most = *std::max_element(counts_.begin(), counts_.end());
    // Without counts, top would be 0 and the heights a division by it.
    if (most == 0)
        return;
    const auto scaled = [this](std::uint64_t count) {
        // log1p gives 0 for a count of 0, where a plain logarithm has no value. With a largest
        // count of 999 and a height of 160, a count of 9 is 1 pixel high linearly and 53
        // logarithmically.
        return logarithmic_ ? std::log1p(double(count)) : double(count);
    };
    const double top = scaled(most);
    for (int luminance = 0; luminance < kLuminances; ++luminance) {
        // A bar ends where the next begins, so rounding leaves no gaps, though bars may differ by
        // a column in width.
        const int left = luminance * width() / kLuminances;
        const int right = (luminance + 1) * width() / kLuminances;
        const int height = static_cast<int>(std::lround(scaled(counts_[std::size_t(luminance)]) / top * this->height()));
        painter.fillRect(left, this->height() - height, right - left, height, palette().text());
    }
}

void HistogramChart::DrawLine(QPainter& painter, int luminance, const QPen& pen) const
{
    painter.setPen(pen);
    const int column = ColumnOf(luminance);
    painter.drawLine(column, 0, column, height() - 1);
}

void HistogramChart::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        pointed_(LuminanceAt(event->position().toPoint().x()));
}

void HistogramChart::mouseMoveEvent(QMouseEvent* event)
{
    // button() names no button in a move event, so the held ones are asked.
    if (event->buttons() & Qt::LeftButton)
        pointed_(LuminanceAt(event->position().toPoint().x()));
}

HistogramWindow::HistogramWindow(QWidget* owner, std::function<void(int luminance)> pointed)
    : QDialog(owner), chart_(new HistogramChart(std::move(pointed), this)),
      logarithmic_(new QCheckBox(Text(_("Logarithmic scale")), this)), values_(new QLabel(this))
{
    setWindowTitle(Text(_("Histogram")));
    setAccessibleName(windowTitle());
    setModal(false);
    auto* below = new QHBoxLayout;
    below->addWidget(logarithmic_);
    below->addStretch();
    below->addWidget(values_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(chart_, 1);
    layout->addLayout(below);
    connect(logarithmic_, &QCheckBox::toggled, chart_, &HistogramChart::SetLogarithmic);
    Describe();
}

void HistogramWindow::SetCounts(const LumaHistogram& counts)
{
    counts_ = counts;
    // A negative result means there is none; 0 stays a real threshold.
    const int otsu = OtsuThreshold(counts, -1);
    otsu_ = otsu < 0 ? std::nullopt : std::optional(otsu);
    chart_->SetCounts(counts_, otsu_);
    Describe();
}

void HistogramWindow::SetThreshold(int threshold)
{
    threshold_ = threshold;
    chart_->SetThreshold(threshold);
    Describe();
}

// The values in words, told to the accessibility tools only when they change.
void HistogramWindow::Describe()
{
    const QString text =
        QString::fromStdString(otsu_ ? Format(_("Threshold: %d, Otsu's threshold: %d"), threshold_, *otsu_)
                                     : Format(_("Threshold: %d, no Otsu's threshold"), threshold_));
    if (values_->text() == text)
        return;
    values_->setText(text);
    setAccessibleDescription(text);
    chart_->setAccessibleDescription(text);
}

// Placed when shown, with the frame Qt knows, and again once the window
// manager has framed it (see OnScreen).
void HistogramWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // After the base class, which positions a dialog itself.
    Place(windowHandle() ? windowHandle()->frameMargins() : QMargins());
    if (!watched_)
        WhenFramed(*this, [this](const QMargins& frame) { Place(frame); });
    watched_ = true;
}

void HistogramWindow::Place(const QMargins& frame)
{
    const QScreen& screen = *ScreenFor(parentWidget());
    const QSize client = sizeHint().boundedTo(RoomOnScreen(screen, frame));
    const QRect area = screen.availableGeometry();
    const QRect owner = parentWidget() ? parentWidget()->frameGeometry() : QRect(area.center(), QSize());
    // setGeometry takes the area without the frame, so the frame is added to choose the place and
    // taken off again.
    setGeometry(BesideOwner(area, client.grownBy(frame), owner).marginsRemoved(frame));
}
