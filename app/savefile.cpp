#include "app/savefile.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include <QDir>
#include <QSaveFile>

#include "core/exception.h"
#include "core/translate.h"

namespace {

[[noreturn]] void Fail(const QString& fileName, const QString& why)
{
    // TRANSLATORS: the file's name, then the system's reason ("Permission denied").
    throw Exception(AnsiString(Format(_("%s: the file cannot be written: %s"), ShownFileName(fileName).c_str(),
                                      why.toStdString().c_str())));
}

std::vector<std::uint8_t> Encode(const TBitmap& result, ResultFormat format, const std::string& name)
{
    try {
        return EncodeResult(format, result, name);
    } catch (const std::bad_alloc&) {
        // TRANSLATORS: the file's name.
        throw Exception(AnsiString(Format(_("%s: there is not enough memory to save the result"), name.c_str())));
    }
}

} // namespace

std::string ShownFileName(const QString& fileName)
{
    return QDir::toNativeSeparators(fileName).toStdString();
}

void SaveFileWhole(const QString& fileName, std::span<const std::uint8_t> bytes)
{
    // Unbuffered, so that the write itself reports a write cut short (a
    // full disk, the file size limit): Qt takes a short write for no error,
    // and a buffered file would commit the part that was written.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        Fail(fileName, file.errorString());
    const auto size = static_cast<qint64>(bytes.size());
    if (file.write(reinterpret_cast<const char*>(bytes.data()), size) != size) {
        // The system's reason, unless Qt has one: a short write leaves errno set and Qt's error empty.
        const QString why = file.error() != QFileDevice::NoError ? file.errorString()
                                                                  : QString::fromLocal8Bit(std::strerror(errno));
        file.cancelWriting();
        Fail(fileName, why);
    }
    // The temporary file is removed when the commit fails or the file is dropped unfinished.
    if (!file.commit())
        Fail(fileName, file.errorString());
}

void SaveResultFile(const TBitmap& result, const TSaveChoice& choice)
{
    SaveFileWhole(choice.fileName, Encode(result, choice.format, ShownFileName(choice.fileName)));
}
