#pragma once
// The main window: works out its folders, title and settings file at creation,
// reads the "Config" settings then, and writes them back when it is destroyed.

#include <QMainWindow>
#include <QString>

#include "support/WinApiUtils.h"

class TfrmCorvex : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmCorvex(QWidget *parent = nullptr);
    ~TfrmCorvex() override;

    QString ProgVersName;  // window title: program name and version suffix
    QString ProgVersDate;  // left empty
    QString PersPath;      // the user's documents folder
    QString AppPath;       // the settings folder, without trailing backslash
    QString PrgPath;       // the program-files folder
    QString PrgName;       // executable name without folder and extension
    QString IniName;       // full name of the settings file
    QString LastDir;       // the remembered location, applied when shown
    TVersionInfo VersInfo;

    // The three values kept across runs. Until the window's controls exist they are
    // plain fields: the location, the name text and the target text.
    QString Location() const { return FLocation; }
    QString LinkName() const { return FLinkName; }
    QString LinkTarget() const { return FLinkTarget; }
    void SetLocation(const QString &value) { FLocation = value; }
    void SetLinkName(const QString &value) { FLinkName = value; }
    void SetLinkTarget(const QString &value) { FLinkTarget = value; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormCreate();
    void FormShow();
    void FormDestroy();
    void MakeTitle(const QString &exeName);

    QString FLocation;
    QString FLinkName;
    QString FLinkTarget;
    bool FShown = false;
};
