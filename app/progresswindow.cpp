#include "app/progresswindow.h"

#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QProgressDialog>
#include <QStyle>
#include <QTimer>

#include "core/loadprogress.h"
#include "core/translate.h"
#include "window/messagebox.h"

namespace {

// Often enough that the bar moves smoothly, seldom enough to cost nothing.
constexpr int kShowEveryMs = 50;

constexpr int kBarWidth = 300;

// A dialog of the window it opens over: the close button only in its title bar.
constexpr Qt::WindowFlags kFlags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                   Qt::WindowCloseButtonHint;

} // namespace

QProgressDialog* ShowLoadProgress(const QString& fileName, LoadProgress& progress, QWidget* owner)
{
    auto* dialog = new QProgressDialog(owner, kFlags);
    dialog->setWindowTitle(ApplicationTitle());
    // Not modal: Qt drops a request to close a window that a modal one blocks,
    // and the main window's close must reach the wait, which cancels the
    // load. The wait holds off the user's input to every other window itself.
    dialog->setWindowModality(Qt::NonModal);
    const QString name = QFileInfo(fileName).fileName();
    // A long name wraps rather than widening the dialog past the bar's width.
    auto* label = new QLabel(QString::fromStdString(Format(_("Loading %s"), name.toStdString().c_str())));
    label->setWordWrap(true);
    dialog->setLabel(label);
    const QStyle* style = dialog->style();
    dialog->setMinimumWidth(kBarWidth + style->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, dialog) +
                            style->pixelMetric(QStyle::PM_LayoutRightMargin, nullptr, dialog));
    // The bar is set as it stands: the dialog's own setValue would run the
    // event loop from inside the timer.
    auto* bar = new QProgressBar;
    dialog->setBar(bar);
    bar->setRange(0, 1000);
    bar->setValue(progress.Permille());
    QObject::connect(dialog, &QProgressDialog::canceled, [&progress] { progress.Cancel(); });
    auto* timer = new QTimer(dialog);
    QObject::connect(timer, &QTimer::timeout, bar, [bar, &progress] { bar->setValue(progress.Permille()); });
    timer->start(kShowEveryMs);
    dialog->show();
    dialog->activateWindow();
    return dialog;
}
