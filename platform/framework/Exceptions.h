#pragma once
// The framework's exception classes. Handlers let them escape; the application's
// standard exception box shows the message and the program goes on.

#include <exception>

#include <QByteArray>
#include <QString>

class Exception : public std::exception {
public:
    explicit Exception(QString message);
    const QString &Message() const { return FMessage; }
    const char *what() const noexcept override { return FUtf8.constData(); }

private:
    QString FMessage;
    QByteArray FUtf8;
};

// A write to a settings file that the system refused.
class EIniFileException : public Exception {
public:
    using Exception::Exception;
};

// A COM call that failed where the caller cannot go on.
class EOleError : public Exception {
public:
    using Exception::Exception;
};

// A path that cannot be set, or an item whose details cannot be read.
class EInvalidPath : public Exception {
public:
    using Exception::Exception;
};

// "%s"-style formatting as the German messages are written: each %s in turn is
// replaced by the next argument.
QString FormatMessage(const QString &pattern, const QStringList &args);
