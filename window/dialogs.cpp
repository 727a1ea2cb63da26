#include "window/dialogs.h"

#include <algorithm>

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTreeView>

#include "window/filenames.h"
#include "window/messagebox.h"
#include "window/onscreen.h"
#include "window/qtext.h"

namespace {

QString AnyCase(const QString& pattern)
{
    QString result;
    for (const QChar c : pattern)
        result += c.isLetter() ? QString("[%1%2]").arg(c.toLower(), c.toUpper()) : QString(c);
    return result;
}

} // namespace

QStringList ToQtNameFilters(const AnsiString& filter)
{
    const QStringList parts = ToQString(filter).split('|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& pattern : parts[i + 1].split(';', Qt::SkipEmptyParts))
            patterns << AnyCase(pattern.trimmed());
        filters << QString("%1 (%2)").arg(parts[i], patterns.join(' '));
    }
    return filters;
}

namespace {

// Whether the text of the dialog's name box names a file that exists: a
// name in the folder shown, a path, or one from home (~).
bool NamesExistingFile(const QFileDialog& dialog, QString typed)
{
    typed = typed.trimmed();
    if (typed.isEmpty())
        return false;
    if (typed == "~" || typed.startsWith("~/"))
        typed.replace(0, 1, QDir::homePath());
    return IsRegularFile(FileSystemName(dialog.directory().absoluteFilePath(typed)));
}

// The file dialog, 1000 x 560 where the screen has room for it with its
// frame. Where it has too little room for the dialog's least size (at a
// large scale), the preview's picture gives up room first, and the preview
// goes below a picture too small to tell anything.
class PictureFileDialog : public OnScreen<QFileDialog> {
public:
    explicit PictureFileDialog(QWidget* owner) : OnScreen<QFileDialog>(owner) {}

    // Qt's dialog says "file not found" for a name its text cannot encode:
    // one typed with bytes escaped, as messages show them, is taken as it is.
    void accept() override
    {
        const auto* name = findChild<QLineEdit*>("fileNameEdit");
        const QString typed = name ? name->text() : QString();
        if (name && !QFileInfo::exists(directory().absoluteFilePath(typed.trimmed())) &&
            NamesExistingFile(*this, typed))
            return QDialog::accept();
        OnScreen<QFileDialog>::accept();
    }

protected:
    QSize Fitted(QSize room) override
    {
        if (auto* preview = findChild<TFilePreview*>())
            ShrinkPreview(*preview, room);
        return QSize(1000, 560).boundedTo(room);
    }

private:
    static constexpr int kSmallestSide = 64;

    void ShrinkPreview(TFilePreview& preview, QSize room)
    {
        int side = TFilePreview::kLargestSide;
        preview.show();
        preview.SetSide(side);
        for (;;) {
            const QSize excess = LeastSize() - room;
            const int over = std::max(excess.width(), excess.height());
            if (over <= 0)
                return;
            side -= over;
            if (side < kSmallestSide)
                break;
            preview.SetSide(side);
        }
        preview.hide();
        LeastSize();
    }
    // The least size of the dialog as it is now: its layouts measured afresh.
    QSize LeastSize()
    {
        for (QLayout* layout : findChildren<QLayout*>())
            layout->invalidate();
        for (QWidget* widget : findChildren<QWidget*>())
            if (widget->layout())
                widget->layout()->activate();
        layout()->activate();
        return minimumSizeHint();
    }
};

// Qt's dialog enables Open only for a name its list shows, which the filter
// narrows, although Return opens any file that exists: Open is enabled again
// for such a name whenever the dialog disables it, and as the name is typed.
class OpenForAnyFile : public QObject {
public:
    OpenForAnyFile(QFileDialog& dialog, QLineEdit& name, QPushButton& open)
        : QObject(&open), dialog_(dialog), name_(name), open_(open)
    {
        open.installEventFilter(this);
        connect(&name, &QLineEdit::textChanged, this, &OpenForAnyFile::Enable);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::EnabledChange)
            Enable();
        return false;
    }

private:
    void Enable()
    {
        if (!open_.isEnabled() && NamesExistingFile(dialog_, name_.text()))
            open_.setEnabled(true);
    }

    QFileDialog& dialog_;
    QLineEdit& name_;
    QPushButton& open_;
};

void KeepOpenEnabledForAnyFile(QFileDialog& dialog)
{
    auto* buttons = dialog.findChild<QDialogButtonBox*>("buttonBox");
    auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
    QPushButton* open = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
    if (name && open)
        new OpenForAnyFile(dialog, *name, *open);
}

} // namespace

void KeepNoDialogSettings()
{
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, "/dev/null");
}

void SetUpFileDialog(QFileDialog& dialog, QFileDialog::AcceptMode mode, const QStringList& filters,
                     const QString& folder)
{
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The combo box shows the entry's description, not the any-case patterns.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setNameFilters(filters);
    dialog.setDirectory(folder);
}

bool TOpenPictureDialog::Execute()
{
    KeepNoDialogSettings();
    PictureFileDialog dialog(MainWindow());
    QStringList filters = ToQtNameFilters(filter_);
    for (const AnsiString& more : moreFilters_)
        filters << ToQtNameFilters(more);
    SetUpFileDialog(dialog, QFileDialog::AcceptOpen, filters, StartFolder());
    KeepOpenEnabledForAnyFile(dialog);
    AddPreview(dialog);
    FitColumns(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    // The name's bytes as the file system has them, whatever their encoding.
    fileName_ = AnsiString(FileSystemName(dialog.selectedFiles().constFirst()).toStdString());
    return true;
}

// The folder of the picture chosen last, else the user's pictures, else home.
QString TOpenPictureDialog::StartFolder() const
{
    if (!fileName_.IsEmpty()) {
        const QDir folder = QFileInfo(QFile::decodeName(QByteArray::fromStdString(fileName_.Bytes()))).dir();
        if (folder.exists())
            return folder.absolutePath();
    }
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QDir(pictures).exists())
        return pictures;
    return QDir::homePath();
}

// The preview goes to the right of the folder's list, in the dialog's own
// grid. It follows the highlighted file however it was chosen: clicked or
// reached with the keys in the list, or typed in the box of its name (its
// name in the folder shown, or its path), the dialog's only line editor.
void TOpenPictureDialog::AddPreview(QFileDialog& dialog) const
{
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    if (!grid || !makePreview_)
        return;
    TFilePreview* preview = makePreview_(&dialog);
    grid->addWidget(preview, 1, grid->columnCount());
    QObject::connect(&dialog, &QFileDialog::currentChanged, preview, &TFilePreview::Show);
    for (QLineEdit* name : dialog.findChildren<QLineEdit*>())
        QObject::connect(name, &QLineEdit::textChanged, preview, [&dialog, preview](const QString& typed) {
            preview->Show(typed.isEmpty() ? QString() : dialog.directory().absoluteFilePath(typed));
        });
}

// The size and date columns as wide as what they show, in the user's
// number and date formats; the name takes the rest.
void TOpenPictureDialog::FitColumns(QFileDialog& dialog)
{
    // The list in detail, the dialog's only tree.
    for (QTreeView* details : dialog.findChildren<QTreeView*>()) {
        QHeaderView* header = details->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
}

void ShowMessage(const AnsiString& text)
{
    ShowApplicationBox(QMessageBox::NoIcon, ToQString(text));
}

void ShowException(const Exception& exception)
{
    QString text;
    try {
        text = ToQString(exception.Message());
    } catch (const Exception&) {
        // A message in an unknown code page is still better shown than lost.
        text = QString::fromUtf8(exception.Message().Bytes());
    }
    ShowApplicationBox(QMessageBox::Critical, text);
}
