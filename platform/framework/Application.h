#pragma once
// The application object: a QApplication whose event dispatch shows any exception
// that escapes a handler in the standard exception box, and then carries on.

#include <exception>

#include <QApplication>

class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;

    // SIGTERM, SIGINT and SIGHUP close the windows in order (their settings are
    // written as on a normal exit) and end the loop.
    void CloseOnTerminationSignals();

    // Shows the standard exception box for e (message, error icon, "OK").
    void ShowException(const std::exception &e);
    // Runs f and shows any exception it raises; true when it ran through.
    template<typename F>
    bool Guard(F &&f)
    {
        try {
            f();
            return true;
        } catch (const std::exception &e) {
            ShowException(e);
            return false;
        }
    }
    // Texts shown so far (tests read them instead of clicking a modal box away when
    // VELTRANE_QUIET_EXCEPTIONS is set).
    const QStringList &ShownExceptions() const { return FShown; }

private:
    QStringList FShown;
};

// The running application object, or null before one exists.
TApplication *Application();
