#pragma once

#include <functional>
#include <optional>

#include <QDialog>
#include <QWidget>

#include "imaging/otsu.h"

class QCheckBox;
class QLabel;

// The chart of a histogram window: a bar for each luminance 0 to 254, its
// height the luminance's count (linear, or logarithmic), a line at the
// threshold and a dashed one at Otsu's threshold. A click or drag at a
// luminance asks for the threshold there.
class HistogramChart : public QWidget {
    Q_OBJECT

public:
    HistogramChart(std::function<void(int luminance)> pointed, QWidget* parent);

    void SetCounts(const LumaHistogram& counts, std::optional<int> otsu);
    void SetThreshold(int threshold);
    void SetLogarithmic(bool logarithmic);

    // The column the line of a luminance is drawn at, and the luminance a
    // column shows.
    int ColumnOf(int luminance) const;
    int LuminanceAt(int column) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void DrawBars(QPainter& painter) const;
    void DrawLine(QPainter& painter, int luminance, const QPen& pen) const;

    std::function<void(int)> pointed_;
    LumaHistogram counts_{};
    std::optional<int> otsu_;
    int threshold_ = 0;
    bool logarithmic_ = false;
};

// A small window beside the main one, which it belongs to but does not
// block: the histogram of the picture's luminances with the threshold on it,
// a check box for the logarithmic scale, and the threshold and Otsu's in
// words, which are also its description for the accessibility tools.
// Placed beside the main window's frame where the screen has room, and kept
// on the screen at any scale.
class HistogramWindow : public QDialog {
    Q_OBJECT

public:
    // pointed is called with the luminance the user clicks or drags to.
    HistogramWindow(QWidget* owner, std::function<void(int luminance)> pointed);

    void SetCounts(const LumaHistogram& counts);
    void SetThreshold(int threshold);

    const LumaHistogram& Counts() const { return counts_; }
    int Threshold() const { return threshold_; }
    std::optional<int> Otsu() const { return otsu_; }
    HistogramChart* Chart() const { return chart_; }
    QCheckBox* Logarithmic() const { return logarithmic_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Place(const QMargins& frame);
    void Describe();

    HistogramChart* chart_;
    QCheckBox* logarithmic_;
    QLabel* values_;
    LumaHistogram counts_{};
    std::optional<int> otsu_;
    int threshold_ = 0;
    bool watched_ = false;
};
