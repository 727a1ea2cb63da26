#include "window/dialogs.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>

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

bool TOpenPictureDialog::Execute()
{
    QFileDialog dialog(QApplication::activeWindow());
    // Qt's own dialog everywhere, so it looks and behaves the same on every desktop.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The combo box shows the entry's description, not the any-case patterns.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(ToQtNameFilters(filter_));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    // The name's bytes as the file system has them, whatever their encoding.
    fileName_ = AnsiString(QFile::encodeName(dialog.selectedFiles().constFirst()).toStdString());
    return true;
}

QString ApplicationTitle()
{
    return QApplication::applicationName();
}

void ShowMessage(const AnsiString& text)
{
    QMessageBox box(QMessageBox::NoIcon, ApplicationTitle(), ToQString(text), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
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
    QMessageBox box(QMessageBox::Critical, ApplicationTitle(), text, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}
