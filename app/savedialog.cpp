#include "app/savedialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

#include "core/translate.h"
#include "formats/write/result.h"
#include "window/dialogs.h"
#include "window/onscreen.h"
#include "window/qtext.h"

namespace {

constexpr ResultFormat kFormats[] = {ResultFormat::Png, ResultFormat::Bmp, ResultFormat::Tiff, ResultFormat::Pbm};

QString Suffix(ResultFormat format)
{
    return QString::fromUtf8(ResultSuffix(format));
}

// What the dialog shows of each filter, in the order of kFormats, and the
// names each takes.
QStringList Descriptions()
{
    return {QString::fromUtf8(_("PNG (*.png)")), QString::fromUtf8(_("BMP, 1 bit per pixel (*.bmp)")),
            QString::fromUtf8(_("TIFF, CCITT Group 4 (*.tif *.tiff)")), QString::fromUtf8(_("PBM (*.pbm)"))};
}

constexpr const char* kPatterns[] = {"*.png", "*.bmp", "*.tif;*.tiff", "*.pbm"};

// The filters match names in either case, as the open dialog's do.
QStringList NameFilters()
{
    const QStringList descriptions = Descriptions();
    QStringList filter;
    for (qsizetype i = 0; i < descriptions.size(); ++i)
        filter << descriptions[i] << kPatterns[i];
    return ToQtNameFilters(ToAnsiString(filter.join('|')));
}

// Puts the suffix on the typed name before Qt's own accept, which then asks
// before replacing the file of that name. 800 x 500 where the screen has room
// for it with its frame.
class SaveResultDialog : public OnScreen<QFileDialog> {
public:
    explicit SaveResultDialog(QWidget* owner) : OnScreen<QFileDialog>(owner) {}

    ResultFormat FilterFormat() const
    {
        // The filter as shown, without its patterns.
        const qsizetype chosen = Descriptions().indexOf(selectedNameFilter());
        return chosen < 0 ? ResultFormat::Png : kFormats[chosen];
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

TSaveChoice ResolveSaveName(const QString& typed, ResultFormat filterFormat)
{
    if (const auto format = ResultFormatOfName(QFileInfo(typed).fileName().toStdString()))
        return {typed, *format};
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
