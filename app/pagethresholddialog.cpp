#include "app/pagethresholddialog.h"

#include <algorithm>
#include <utility>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>

#include "core/translate.h"

namespace {

QString Text(const char* message)
{
    return QString::fromUtf8(message);
}

// A window this wide already spans most of a page, and the slider's steps
// stay fine enough to aim with; the defaults are offered whatever they are.
constexpr int kLargestWindow = 999;

// Beyond twice the picture's larger side, a window covers the picture from
// every pixel: larger ones change nothing.
int LargestWindow(int width, int height)
{
    int most = std::min(2 * std::min(std::max(width, height), kLargestWindow) - 1, kLargestWindow);
    for (const PageMethod method : {PageMethod::Sauvola, PageMethod::Wolf, PageMethod::Bradley})
        most = std::max(most, WithDefaults({}, method, width).window);
    return most;
}

constexpr int kLargestDespeckle = 1000;

} // namespace

PageThresholdDialog::PageThresholdDialog(QWidget* owner, const PageSettings& settings, int width, int height,
                                         std::function<void()> changed)
    : OnScreen<QDialog>(owner), width_(width), form_(new QFormLayout), changed_(std::move(changed))
{
    setObjectName("pageThresholdDialog");
    setWindowTitle(Text(_("Page threshold")));
    method_ = new QComboBox;
    method_->setObjectName("method");
    method_->addItems({Text(_("Sauvola")), Text(_("Wolf")), Text(_("Bradley")), Text(_("Automatic for pages"))});
    form_->addRow(Text(_("Method")), method_);
    window_ = AddRow(_("Window (pixels)"), "window", LargestWindow(width, height));
    // TRANSLATORS: Sauvola's and Wolf's weight of the contrast, a number from 0 to 1.
    k_ = AddRow(_("k"), "k", 1000);
    percent_ = AddRow(_("Percent"), "percent", 100);
    despeckle_ = AddRow(_("Despeckle (pixels, 0 = off)"), "despeckle", kLargestDespeckle);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form_);
    layout->addWidget(buttons);
    method_->setCurrentIndex(static_cast<int>(settings.method));
    for (const auto& [row, value] : {std::pair(window_, settings.window), std::pair(k_, settings.kThousandths),
                                     std::pair(percent_, settings.percent), std::pair(despeckle_, settings.despeckle)})
        SetValue(row, value);
    EnableRows();
    for (const Row& row : {window_, k_, percent_, despeckle_})
        Link(row);
    connect(method_, &QComboBox::currentIndexChanged, this, &PageThresholdDialog::ChooseMethod);
}

PageSettings PageThresholdDialog::Settings() const
{
    return {static_cast<PageMethod>(method_->currentIndex()), Value(window_), Value(k_), Value(percent_),
            Value(despeckle_)};
}

QSize PageThresholdDialog::Fitted(QSize room)
{
    return sizeHint().expandedTo(QSize(420, 0)).boundedTo(room);
}

// A slider and its box, which move together. A box tells of typing once
// it is done (Return, or leaving it), so that a number is never taken half
// typed; its arrows tell at once. Window sizes are odd, so that a window has
// a middle: one slider step from one to the next.
PageThresholdDialog::Row PageThresholdDialog::AddRow(const char* label, const char* name, int most)
{
    Row row{new QLabel(Text(label)), new QSlider(Qt::Horizontal), nullptr, QString(name) == "window"};
    if (QString(name) == "k") {
        auto* k = new QDoubleSpinBox;
        k->setRange(0, most / 1000.0);
        k->setDecimals(3);
        k->setSingleStep(0.01);
        row.slider->setPageStep(50);
        row.box = k;
    } else {
        auto* number = new QSpinBox;
        number->setRange(row.odd ? 1 : 0, most);
        number->setSingleStep(row.odd ? 2 : 1);
        row.box = number;
    }
    row.slider->setRange(0, row.odd ? (most - 1) / 2 : most);
    row.slider->setObjectName(QString(name) + "Slider");
    row.box->setObjectName(QString(name) + "Box");
    row.box->setKeyboardTracking(false);
    auto* pair = new QHBoxLayout;
    pair->addWidget(row.slider, 1);
    pair->addWidget(row.box);
    form_->addRow(row.label, pair);
    return row;
}

void PageThresholdDialog::Link(const Row& row)
{
    const auto typed = [this, row] {
        SetValue(row, Value(row));
        Moved();
    };
    if (auto* k = qobject_cast<QDoubleSpinBox*>(row.box))
        connect(k, &QDoubleSpinBox::valueChanged, this, typed);
    else
        connect(static_cast<QSpinBox*>(row.box), &QSpinBox::valueChanged, this, typed);
    connect(row.slider, &QSlider::valueChanged, this, [this, row](int position) {
        SetValue(row, row.odd ? 2 * position + 1 : position);
        Moved();
    });
}

// Each method starts from its own defaults; the despeckle stays.
void PageThresholdDialog::ChooseMethod(int index)
{
    const PageSettings settings = WithDefaults(Settings(), static_cast<PageMethod>(index), width_);
    SetValue(window_, settings.window);
    SetValue(k_, settings.kThousandths);
    SetValue(percent_, settings.percent);
    EnableRows();
    Moved();
}

void PageThresholdDialog::EnableRows()
{
    const auto method = static_cast<PageMethod>(method_->currentIndex());
    const bool k = method == PageMethod::Sauvola || method == PageMethod::Wolf;
    for (const auto& [row, enabled] : {std::pair(window_, method != PageMethod::Automatic), std::pair(k_, k),
                                       std::pair(percent_, method == PageMethod::Bradley)})
        for (QWidget* widget : std::initializer_list<QWidget*>{row.label, row.slider, row.box})
            widget->setEnabled(enabled);
}

// The box's value, in thousandths for k; an even window is taken as the
// odd one above it.
int PageThresholdDialog::Value(const Row& row) const
{
    if (const auto* k = qobject_cast<const QDoubleSpinBox*>(row.box))
        return qRound(k->value() * 1000);
    const int value = static_cast<const QSpinBox*>(row.box)->value();
    return row.odd ? value | 1 : value;
}

// Sets both, telling no one.
void PageThresholdDialog::SetValue(const Row& row, int value)
{
    const QSignalBlocker sliderQuiet(row.slider), boxQuiet(row.box);
    if (auto* k = qobject_cast<QDoubleSpinBox*>(row.box)) {
        k->setValue(value / 1000.0);
        row.slider->setValue(value);
        return;
    }
    static_cast<QSpinBox*>(row.box)->setValue(value);
    row.slider->setValue(row.odd ? (value - 1) / 2 : value);
}

void PageThresholdDialog::Moved()
{
    if (changed_)
        changed_();
}
