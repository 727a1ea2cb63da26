#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

// The 8-bit text type of the platform. It holds bytes together with the code
// page they are written in, so text kept in a legacy encoding can still be
// shown correctly (see codepage.h). Text made from a plain C string is
// UTF-8, the code page of this system.
class AnsiString {
public:
    static constexpr unsigned CP_UTF8 = 65001;

    AnsiString() = default;
    AnsiString(const char* text) : bytes_(text) {}
    AnsiString(std::string text) : bytes_(std::move(text)) {}
    AnsiString(std::string bytes, unsigned codePage) : bytes_(std::move(bytes)), codePage_(codePage) {}

    const std::string& Bytes() const { return bytes_; }
    const char* c_str() const { return bytes_.c_str(); }
    unsigned CodePage() const { return codePage_; }
    bool IsEmpty() const { return bytes_.empty(); }

    // Replaces the text with printf-style formatted UTF-8 text.
    AnsiString& sprintf(const char* format, ...) __attribute__((format(printf, 2, 3)));

    friend bool operator==(const AnsiString& a, const AnsiString& b) = default;

private:
    std::string bytes_;
    unsigned codePage_ = CP_UTF8;
};

// Ends a va_list that a variadic function started, as it returns or raises:
// its text is formatted into memory that may run out.
class VaListEnd {
public:
    explicit VaListEnd(std::va_list& args) : args_(args) {}
    ~VaListEnd() { va_end(args_); }
    VaListEnd(const VaListEnd&) = delete;
    VaListEnd& operator=(const VaListEnd&) = delete;

private:
    std::va_list& args_;
};
