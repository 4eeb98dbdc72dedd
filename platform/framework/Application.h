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
    // written as on a normal exit) and end the loop. From then on nothing waits for a
    // user: exceptions go to standard error and to the next start (ShowDeferredMessages).
    // A second signal while ending ends the process at once.
    void CloseOnTerminationSignals();
    bool EndingBySignal() const { return FEndingBySignal; }

    // Shows, once, what could not be told while the last run was ended by a signal
    // (a settings file that could not be written, ...). Nothing when there is none.
    void ShowDeferredMessages();
    // Where those messages wait: <XDG_CACHE_HOME>/<application name>/deferred-messages.txt.
    static QString DeferredMessagesFile();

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
    void DeferMessage(const QString &text);

    QStringList FShown;
    bool FEndingBySignal = false;
};

// The running application object, or null before one exists.
TApplication *Application();
