#pragma once
// A temporary home for one test: HOME, the XDG variables and the drive map point
// into a fresh folder that is removed afterwards. No test touches the real home.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QTemporaryDir>

#include <optional>

#include <gtest/gtest.h>

class TTempHome {
public:
    // Makes HOME, XDG_CONFIG_HOME (home/.config), XDG_DATA_HOME (home/.local/share),
    // the user-dirs (Desktop, Dokumente, Vorlagen) and a dosdevices folder with
    // c: -> the temporary root. Drive letters can be added with MapDrive.
    TTempHome();
    ~TTempHome();
    TTempHome(const TTempHome &) = delete;
    TTempHome &operator=(const TTempHome &) = delete;

    QString Root() const;        // the temporary folder (Linux path), mapped as C:
    QString Home() const;        // Root()/home/user
    QString Documents() const;   // Home()/Dokumente
    QString Desktop() const;     // Home()/Desktop
    QString DosDevices() const;  // the dosdevices folder
    // Maps drive `letter` (e.g. 'D') to a Linux folder (created when missing).
    void MapDrive(char letter, const QString &linuxFolder);
    // Creates a file with the given content under Root() (parents made); returns its Linux path.
    QString MakeFile(const QString &relative, const QByteArray &content = {});
    QString MakeDir(const QString &relative);

private:
    void SetEnv(const char *name, const QString &value);

    QTemporaryDir FDir;
    QHash<QByteArray, std::optional<QByteArray>> FSaved;
};

// A googletest fixture owning a TTempHome.
class TempHomeTest : public ::testing::Test {
protected:
    TTempHome Temp;
};
