#pragma once
// The shell's properties dialog of a file, a folder or a shortcut ("Eigenschaften von
// …"): the page "Allgemein" with the item's facts and its two changeable attributes,
// and for a shortcut the page "Verknüpfung" with every field it has. Saving writes
// only what was changed; see TLinkProperties.

#include <functional>

#include <QDialog>
#include <QLineEdit>

#include "dialogs/ItemProperties.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;

// Tells the caller to show a folder with one item in it selected ("Dateipfad
// öffnen"): folder and item are Windows paths.
using TOpenFilePathEvent = std::function<void(const QString &folder, const QString &item)>;

// A hot-key field as the shell has it: pressing a key with Ctrl or Alt (or a function
// key) sets it, a letter or digit pressed alone becomes Ctrl+Alt and that key,
// Backspace, Delete or Space clears it to "Keine".
class THotKeyEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit THotKeyEdit(QWidget *parent = nullptr);
    std::uint16_t HotKey() const { return FHotKey; }
    void SetHotKey(std::uint16_t hotKey);

signals:
    void HotKeyChanged();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;

private:
    std::uint16_t FHotKey = 0;
};

class TPropertiesDialog : public QDialog {
    Q_OBJECT
public:
    // Reads windowsPath; IsLoaded() tells whether there was anything to show.
    TPropertiesDialog(const QString &windowsPath, TOpenFilePathEvent openFilePath, QWidget *parent = nullptr);

    bool IsLoaded() const { return FLoaded; }
    QString LoadError() const { return FLoadError; }
    // Writes what was changed ("Übernehmen"); false after telling the user why not.
    bool Apply();
    // Whether anything was written since the dialog was opened.
    bool Written() const { return FWritten; }

    // The controls, for the program's tests.
    QTabWidget *Pages = nullptr;
    QCheckBox *cbxReadOnly = nullptr;
    QCheckBox *cbxHidden = nullptr;
    QLineEdit *edtTarget = nullptr;
    QLineEdit *edtWorkDir = nullptr;
    THotKeyEdit *edtHotKey = nullptr;
    QComboBox *cbxShow = nullptr;
    QLineEdit *edtComment = nullptr;
    QLabel *lblMissing = nullptr;
    QPushButton *btnOpenFilePath = nullptr;
    QPushButton *btnChangeIcon = nullptr;
    QPushButton *btnAdvanced = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnApply = nullptr;

private:
    QWidget *MakeGeneralPage();
    QWidget *MakeLinkPage();
    void ShowValues();
    void ShowIcon();
    TLinkFields EditedFields() const;
    bool IsChanged() const;
    void UpdateApply();
    void OpenFilePathClick();
    void ChangeIconClick();
    void AdvancedClick();
    void OKClick();

    QString FWindowsPath;
    TOpenFilePathEvent FOpenFilePath;
    bool FLoaded = false;
    QString FLoadError;
    bool FIsLink = false;
    bool FWritten = false;
    TItemInfo FInfo;
    TLinkProperties FLink;
    // Changes not yet written that have no field of their own.
    QString FIconFile;
    std::int32_t FIconIndex = 0;
    bool FRunAsUser = false;

    QList<QLabel *> FIconLabels;
    QLineEdit *FTypeField = nullptr;
    QLineEdit *FLocationField = nullptr;
    QLineEdit *FSizeField = nullptr;
    QLineEdit *FCreatedField = nullptr;
    QLineEdit *FModifiedField = nullptr;
    QLineEdit *FAccessedField = nullptr;
    QLineEdit *FTargetTypeField = nullptr;
    QLineEdit *FTargetFolderField = nullptr;
};

// Shows the properties of windowsPath modally over owner; openFilePath (may be empty:
// the button is then not offered) carries out "Dateipfad öffnen". An item that cannot
// be read is told in an error box. True when something was written.
bool ShowItemProperties(QWidget *owner, const QString &windowsPath, TOpenFilePathEvent openFilePath);
