#pragma once
// The one error type of SVG reading: a printf-formatted message of at most 4095 characters.
// Every reading step throws it; the caller catches it, gives up the picture and clears the document.

#include <cstdarg>
#include <cstdio>
#include <exception>

namespace agg {

class exception : public std::exception {
public:
    exception() { m_msg[0] = 0; }

    explicit exception(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
        std::va_list args;
        va_start(args, fmt);
        std::vsnprintf(m_msg, sizeof(m_msg), fmt, args);
        va_end(args);
    }

    const char* msg() const noexcept { return m_msg; }
    const char* what() const noexcept override { return m_msg; }

private:
    char m_msg[4096];
};

}  // namespace agg
