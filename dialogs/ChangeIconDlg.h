#pragma once
// "Symbol ändern": the icon file of a shortcut and the index of its icon, chosen from
// a preview of the icons the file offers.

#include <QDialog>
#include <QIcon>
#include <QList>
#include <QString>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// The icons a file offers, in the order an icon index counts them: each icon group of
// a Windows program or library (.exe, .dll, ...), the one icon of an .ico file (all
// its sizes), or the one picture of an image file Qt reads. Empty when the file is
// missing or offers none. windowsPath may hold environment variables ("%SystemRoot%").
QList<QIcon> IconsOfFile(const QString &windowsPath);

class TChangeIconDialog : public QDialog {
    Q_OBJECT
public:
    TChangeIconDialog(const QString &iconFile, int iconIndex, QWidget *parent = nullptr);

    QString IconFile() const;
    int IconIndex() const;

    QLineEdit *edtFile = nullptr;
    QListWidget *lstIcons = nullptr;
    QLabel *lblNone = nullptr;
    QPushButton *btnBrowse = nullptr;
    QPushButton *btnOK = nullptr;

private:
    void ShowIcons();
    void BrowseClick();

    QString FShownFile;
};
