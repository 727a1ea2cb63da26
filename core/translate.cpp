#include "core/translate.h"

#include <libintl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

constexpr const char* kDomain = "binarizer";

// The catalogs sit in the same place relative to the program as when
// installed (bin/ and share/locale/ side by side), in the build tree too; a
// program anywhere else in the build tree uses the build tree's.
std::string CatalogFolder()
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        const std::filesystem::path beside = program.parent_path() / BINARIZER_LOCALEDIR_FROM_BINDIR;
        if (std::filesystem::is_directory(beside, error))
            return beside.lexically_normal().string();
    }
    return BINARIZER_BUILD_LOCALEDIR;
}

// Binds the program's catalogs on first use, so that a message made before
// the window system starts is translated all the same. A folder without the
// catalog of the user's language leaves the messages in English.
const char* Domain()
{
    static const char* const domain = [] {
        bindtextdomain(kDomain, CatalogFolder().c_str());
        // The program's texts are UTF-8 whatever the locale's own character set.
        bind_textdomain_codeset(kDomain, "UTF-8");
        return kDomain;
    }();
    return domain;
}

} // namespace

const char* Translate(const char* message)
{
    return dgettext(Domain(), message);
}

const char* TranslatePlural(const char* singular, const char* plural, unsigned long count)
{
    return dngettext(Domain(), singular, plural, count);
}

std::string Format(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::string text = FormatArgs(format, args);
    va_end(args);
    return text;
}

std::string FormatArgs(const char* format, std::va_list args)
{
    std::va_list count;
    va_copy(count, args);
    const int length = std::vsnprintf(nullptr, 0, format, count);
    va_end(count);
    if (length <= 0)
        return {};
    std::string text(static_cast<std::size_t>(length), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

std::string MessageLanguage()
{
    // The empty message translates to the catalog's header, which names its language.
    const std::string header = dgettext(Domain(), "");
    const std::string field = "Language: ";
    const std::size_t start = header.find(field);
    if (start == std::string::npos)
        return "";
    const std::size_t from = start + field.size();
    return header.substr(from, header.find('\n', from) - from);
}
