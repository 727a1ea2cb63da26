#include "app/savedialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

#include "core/translate.h"
#include "window/dialogs.h"
#include "window/onscreen.h"
#include "window/qtext.h"

namespace {

QString Suffix(TResultFormat format)
{
    return format == TResultFormat::Png ? "png" : "bmp";
}

// What the dialog shows of each filter, in the order of TResultFormat.
QStringList Descriptions()
{
    return {QString::fromUtf8(_("PNG (*.png)")), QString::fromUtf8(_("BMP, 1 bit per pixel (*.bmp)"))};
}

// The filters match names in either case, as the open dialog's do.
QStringList NameFilters()
{
    const QStringList descriptions = Descriptions();
    return ToQtNameFilters(ToAnsiString(descriptions[0] + "|*.png|" + descriptions[1] + "|*.bmp"));
}

// Puts the suffix on the typed name before Qt's own accept, which then asks
// before replacing the file of that name. 800 x 500 where the screen has room
// for it with its frame.
class SaveResultDialog : public OnScreen<QFileDialog> {
public:
    explicit SaveResultDialog(QWidget* owner) : OnScreen<QFileDialog>(owner) {}

    TResultFormat FilterFormat() const
    {
        // The filter as shown, without its patterns.
        return selectedNameFilter() == Descriptions()[1] ? TResultFormat::Bmp : TResultFormat::Png;
    }

protected:
    QSize Fitted(QSize room) override { return QSize(800, 500).boundedTo(room); }

    void accept() override
    {
        const QStringList files = selectedFiles();
        if (!files.isEmpty() && !files.constFirst().isEmpty() && !QFileInfo(files.constFirst()).isDir()) {
            const QString resolved = ResolveSaveName(files.constFirst(), FilterFormat()).fileName;
            if (resolved != files.constFirst())
                selectFile(resolved);
        }
        QFileDialog::accept();
    }
};

} // namespace

TSaveChoice ResolveSaveName(const QString& typed, TResultFormat filterFormat)
{
    const QString suffix = QFileInfo(typed).suffix().toLower();
    for (const TResultFormat format : {TResultFormat::Png, TResultFormat::Bmp})
        if (suffix == Suffix(format))
            return {typed, format};
    return {typed + '.' + Suffix(filterFormat), filterFormat};
}

std::optional<TSaveChoice> ExecuteSaveResultDialog(const QString& startFolder)
{
    KeepNoDialogSettings();
    SaveResultDialog dialog(MainWindow());
    SetUpFileDialog(dialog, QFileDialog::AcceptSave, NameFilters(), startFolder);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return ResolveSaveName(dialog.selectedFiles().constFirst(), dialog.FilterFormat());
}
