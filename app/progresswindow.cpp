#include "app/progresswindow.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "core/loadprogress.h"
#include "core/translate.h"
#include "window/messagebox.h"

namespace {

// Often enough that the bar moves smoothly, seldom enough to cost nothing.
constexpr int kShowEveryMs = 50;

} // namespace

ProgressWindow::ProgressWindow(const QString& fileName, const LoadProgress& progress, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      progress_(progress), bar_(new QProgressBar)
{
    setWindowTitle(ApplicationTitle());
    setWindowModality(Qt::ApplicationModal);
    const QString name = QFileInfo(fileName).fileName();
    auto* label = new QLabel(QString::fromStdString(Format(_("Loading %s"), name.toStdString().c_str())));
    label->setWordWrap(true);
    bar_->setRange(0, 1000);
    bar_->setMinimumWidth(300);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(bar_);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    ShowProgress();
    connect(&timer_, &QTimer::timeout, this, &ProgressWindow::ShowProgress);
    timer_.start(kShowEveryMs);
}

void ProgressWindow::ShowProgress()
{
    bar_->setValue(progress_.Permille());
}
