#pragma once
// Error kinds of Tornel. Each carries its message without the final '.',
// which DisplayMessage adds the way the error box shows it.
#include <clocale>
#include <cstring>
#include <locale.h>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tornel {

class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class EMathError : public Exception {
public:
    using Exception::Exception;
};

class EOverflow : public EMathError {
public:
    EOverflow() : EMathError("Floating point overflow") {}
};

class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// The tokenizer's errors: "<reason> on line <line>".
class EParserError : public Exception {
public:
    EParserError(std::string reason, int line)
        : Exception(reason + " on line " + std::to_string(line)), reason_(std::move(reason)), line_(line)
    {
    }
    const std::string& reason() const { return reason_; }
    int line() const { return line_; }

private:
    std::string reason_;
    int line_;
};

class EStreamError : public Exception {
public:
    using Exception::Exception;
};

class EFOpenError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

class EFCreateError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

class EWriteError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

class EInvalidOperation : public Exception {
public:
    using Exception::Exception;
};

// The text the error box shows: the message, followed by '.' when its last
// character sorts after '.'.
inline std::string DisplayMessage(std::string_view message)
{
    std::string text(message);
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    return text;
}

// The system's description of an error number in English, whatever the
// locale, as the rest of every message is.
inline std::string SystemErrorText(int error)
{
    static const locale_t english = newlocale(LC_ALL_MASK, "C", locale_t());
    return strerror_l(error, english);
}

} // namespace tornel
