/*
 * Converts between file names as bytes and the text shown for them. FileSystemName tries the whole
 * path as encoded first, and rebuilds it part by part only when that names nothing. The bytes
 * found for one part are the folder in which the next is looked up.
 */
#include "window/filenames.h"

#include <cstdint>
#include <memory>

#include <QFile>
#include <QStringList>

#include <dirent.h>
#include <sys/stat.h>

namespace {

// The length of the UTF-8 sequence at the start of bytes, 0 when it is none:
// no overlong form, no surrogate, nothing above U+10FFFF.
std::size_t Utf8Sequence(std::string_view bytes)
{
    // Unsigned, since a plain char may be negative from 0x80 up and fail the range checks.
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    // Read unchecked: bytes must not be empty.
    const std::uint8_t lead = byte(0);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    std::uint8_t low = 0x80, high = 0xBF; // the second byte's range
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // ED A0 80 would be the surrogate U+D800: A0 is above 9F, so it is refused.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    }
    // The size is tested before byte(1) is read.
    if (length == 0 || bytes.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    return length;
}

bool Exists(const QByteArray& name)
{
    struct stat status;
    // lstat does not follow links, so a dangling link exists too.
    return ::lstat(name.constData(), &status) == 0;
}

// The bytes a name shows escaped (\xE9, see ShownUtf8) stand for, as typed back.
QByteArray Unescaped(const QString& name)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < name.size(); ++i) {
        bool hex = false;
        const int value = name.mid(i + 2, 2).toInt(&hex, 16);
        // ShownUtf8 escapes no byte below 0x80, so \x41 stays as typed. In caf\xE9 the escape
        // starts at 3, gives one byte E9, and the loop resumes at 7, the end.
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' && hex && value >= 0x80) {
            bytes += char(value);
            i += 3;
        } else {
            bytes += QFile::encodeName(name.mid(i, 1));
        }
    }
    return bytes;
}

// The entry of folder that Qt shows as name, if exactly one is.
QByteArray EntryShownAs(const QByteArray& folder, const QString& name)
{
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.isEmpty() ? "." : folder.constData()),
                                                      ::closedir);
    if (!listing)
        return {};
    QByteArray found;
    while (const dirent* entry = ::readdir(listing.get())) {
        const QByteArray entryName(entry->d_name);
        if (QFile::decodeName(entryName) != name)
            continue;
        // A second match makes the name ambiguous, and a guess could open the wrong file.
        if (!found.isEmpty())
            return {};
        found = entryName;
    }
    return found;
}

} // namespace

QString ShownUtf8(std::string_view bytes)
{
    QString shown;
    while (!bytes.empty()) {
        std::size_t valid = 0;
        // Takes the longest valid run, so that fromUtf8 never has a byte to replace.
        while (valid < bytes.size())
            if (const std::size_t length = Utf8Sequence(bytes.substr(valid)))
                valid += length;
            else
                break;
        shown += QString::fromUtf8(bytes.data(), static_cast<qsizetype>(valid));
        bytes.remove_prefix(valid);
        if (!bytes.empty()) {
            shown += QStringLiteral("\\x") + QString::number(static_cast<std::uint8_t>(bytes[0]), 16).toUpper();
            bytes.remove_prefix(1);
        }
    }
    return shown;
}

QByteArray FileSystemName(const QString& path)
{
    const QByteArray encoded = QFile::encodeName(path);
    if (Exists(encoded))
        return encoded;
    // SkipEmptyParts drops the leading slash, which would make the path relative.
    QByteArray name = path.startsWith('/') ? QByteArray("/") : QByteArray();
    const QStringList parts = path.split('/', Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        QByteArray next = QFile::encodeName(part);
        if (!Exists(name + next))
            next = Unescaped(part);
        if (!Exists(name + next)) {
            next = EntryShownAs(name, part);
            // One part not found gives up the whole path, not just the rest.
            if (next.isEmpty())
                return encoded;
        }
        name += next;
        if (&part != &parts.constLast())
            name += '/';
    }
    return name;
}

bool IsRegularFile(const QByteArray& name)
{
    struct stat status;
    // stat follows links, unlike Exists, so a dangling link gives false.
    return ::stat(name.constData(), &status) == 0 && S_ISREG(status.st_mode);
}
