#pragma once

#include <exception>

#include "core/ansistring.h"

// The platform's exception: every failure the program reports to the user
// travels as one of these, carrying the sentence that is shown.
class Exception : public std::exception {
public:
    explicit Exception(AnsiString message) : message_(std::move(message)) {}

    const AnsiString& Message() const { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    AnsiString message_;
};
