#pragma once

#include <QString>
#include <QtGlobal>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

namespace Platform {

// Why an operation failed: its kind, where callers tell failures apart (by default the system's
// error number, an errno value), and a reason a person can read in a log.
template <typename Kind = int> struct Error
{
    Kind kind{};
    QString reason;
};

// The system's error `code` (an errno value) for what `what` tried.
inline Error<int> systemError(int code, const QString& what)
{
    return {code, what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(code))};
}

// The result of an operation that can fail: its value, or the error that kept it from one.
// std::optional stays the answer where "nothing" is a normal outcome rather than a failure.
template <typename T, typename Kind = int> class [[nodiscard]] Result
{
public:
    Result(T value)
        : m_value(std::move(value))
    {}
    Result(Error<Kind> error)
        : m_error(std::move(error))
    {}

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }

    // Only when ok().
    const T& value() const&
    {
        Q_ASSERT(m_value);
        return *m_value;
    }
    T&& value() &&
    {
        Q_ASSERT(m_value);
        return std::move(*m_value);
    }
    const T& operator*() const& { return value(); }
    const T* operator->() const { return &value(); }
    T valueOr(T fallback) const { return m_value ? *m_value : std::move(fallback); }

    // Only when !ok().
    const Error<Kind>& error() const
    {
        Q_ASSERT(!m_value);
        return m_error;
    }

private:
    std::optional<T> m_value;
    Error<Kind> m_error;
};

template <typename Kind> class [[nodiscard]] Result<void, Kind>
{
public:
    Result() = default;
    Result(Error<Kind> error)
        : m_ok(false)
        , m_error(std::move(error))
    {}

    bool ok() const { return m_ok; }
    explicit operator bool() const { return m_ok; }

    // Only when !ok().
    const Error<Kind>& error() const
    {
        Q_ASSERT(!m_ok);
        return m_error;
    }

private:
    bool m_ok = true;
    Error<Kind> m_error;
};

} // namespace Platform
