// The properties dialog: its texts, the fields of a shortcut saved so that every
// other structure stays byte for byte (on every real sample), what lnkinfo reads
// after the dialog saved, refusals that write nothing, the missing-target text, a
// new target, the hot-key field and the two attributes.

#include "dialogs/PropertiesDlg.h"

#include "dialogs/ChangeIconDlg.h"

#include <QBuffer>
#include <QImageWriter>
#include <QListWidget>

#include <memory>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "platform/kernel/Files.h"
#include "platform/lnk/LnkCodec.h"
#include "platform/lnk/LnkFormat.h"
#include "platform/lnk/LnkLayout.h"
#include "shellctrls/ShellModule.h"
#include "support/WinShell.h"
#include "tests/common/LeakCheck.h"
#include "tests/common/LnkSamples.h"
#include "tests/common/ModalDialog.h"
#include "tests/common/OutsideTools.h"
#include "tests/common/PeResourceImage.h"
#include "tests/common/QStringPrinter.h"

namespace {

using TBytes = std::vector<std::uint8_t>;

// A file that cannot be opened gives the same empty result as an empty file.
TBytes FileBytes(const QString &linuxPath)
{
    QFile f(linuxPath);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray b = f.readAll();
    return TBytes(b.begin(), b.end());
}

// ASSERT_TRUE needs a function returning void; when it fails it leaves this helper, not the
// calling test.
void PutBytes(const QString &linuxPath, const TBytes &bytes)
{
    QFile f(linuxPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(reinterpret_cast<const char *>(bytes.data()), qint64(bytes.size()));
}

// The range is half-open, from Offset up to End(). A structure that is absent gives no bytes, so
// one absent from both files compares equal and one present in a single file shows up as a
// difference.
TBytes Part(const TBytes &b, const std::optional<lnk::TRange> &r)
{
    return r ? TBytes(b.begin() + std::ptrdiff_t(r->Offset), b.begin() + std::ptrdiff_t(r->End())) : TBytes{};
}

// Compares two files structure by structure: the ID list, LinkInfo, the strings not
// in `changedStrings`, every ExtraData block and the bytes after them must be the
// same bytes; the header too, but for the show command when `showChanged` and the
// flag bits that say which strings are there. Returns the first difference.
std::string DifferenceOutside(const TBytes &before, const TBytes &after, std::initializer_list<int> changedStrings,
                              bool showChanged = false)
{
    // The ranges in a belong to `before` and those in b to `after`. A changed string shifts what
    // follows it, so the same structure may sit at different offsets in the two files.
    const auto a = lnk::LayoutOf(before), b = lnk::LayoutOf(after);
    if (!a || !b)
        return "a file has no layout";
    if (Part(before, a->IDList) != Part(after, b->IDList))
        return "LinkTargetIDList";
    if (Part(before, a->LinkInfo) != Part(after, b->LinkInfo))
        return "LinkInfo";
    // The index is the string's position in the file and in LinkFlags::StringOrder. The tests
    // below use 0 for the comment, 2 for the working folder and 3 for the arguments.
    for (int i = 0; i < 5; ++i) {
        if (std::find(changedStrings.begin(), changedStrings.end(), i) == changedStrings.end()
            && Part(before, a->Strings[i]) != Part(after, b->Strings[i]))
            return "string " + std::to_string(i);
    }
    // Equal counts are needed before the loop below, which indexes both lists with the same i.
    if (a->Blocks.size() != b->Blocks.size())
        return "number of ExtraData blocks";
    for (std::size_t i = 0; i < a->Blocks.size(); ++i) {
        if (Part(before, a->Blocks[i].Bytes) != Part(after, b->Blocks[i].Bytes))
            return "ExtraData block " + std::to_string(i);
    }
    if (Part(before, a->Rest) != Part(after, b->Rest))
        return "bytes after the terminal block";
    TBytes ha = Part(before, a->Header), hb = Part(after, b->Header);
    // A comment given to a shortcut that had none also sets the flag that announces it, so the
    // flag bits of the changed strings may differ between the two headers.
    std::uint32_t stringFlags = 0;
    for (int i : changedStrings)
        stringFlags |= lnk::LinkFlags::StringOrder[std::size_t(i)];
    // The flags are stored with the low byte first, so byte i is masked with bits 8*i to 8*i+7.
    // With stringFlags 0x14, byte 0 is masked with 0xEB and the other three with 0xFF, which
    // leaves them as they are.
    for (std::size_t i = 0; i < 4; ++i) {
        ha[lnk::Header::OffLinkFlags + i] &= std::uint8_t(~(stringFlags >> (8 * i)));
        hb[lnk::Header::OffLinkFlags + i] &= std::uint8_t(~(stringFlags >> (8 * i)));
    }
    // Zeroed in both copies, so the comparison below no longer sees the show command.
    if (showChanged) {
        for (std::size_t i = 0; i < 4; ++i)
            ha[lnk::Header::OffShowCommand + i] = hb[lnk::Header::OffShowCommand + i] = 0;
    }
    // Whatever was not masked must match, including header fields that no test here names, such as
    // the times.
    if (ha != hb)
        return "ShellLinkHeader";
    return {};
}

// Gives each test its own shell module on top of the temporary home. Files are named relative to
// the root of C: and reached in two ways: Win() for the code under test, Linux() for reading and
// writing raw bytes.
class Properties : public LeakCheckedTest {
protected:
    void SetUp() override
    {
        // The base class sets up first and tears down last, so the module lives wholly between the
        // two.
        LeakCheckedTest::SetUp();
        Module = std::make_unique<TShellCtrlsModule>();
    }
    void TearDown() override
    {
        Module.reset();
        LeakCheckedTest::TearDown();
    }

    // "C:\" + relative with backslashes (C: is the temporary root).
    static QString Win(QString relative) { return "C:\\" + relative.replace('/', '\\'); }
    // The same file that Win() names: Win("links/a.lnk") is C:\links\a.lnk, and C: is mapped to
    // Temp.Root().
    QString Linux(const QString &relative) const { return Temp.Root() + '/' + relative; }

    // A shortcut written by the program's own writer to a file that exists.
    QString MakeLink(const QString &relative, const QString &targetRelative, const QString &comment = {})
    {
        Temp.MakeFile(targetRelative, "Inhalt");
        Temp.MakeDir(QFileInfo(relative).path());
        // EXPECT and not ASSERT, because a function that returns a value cannot use the ASSERT
        // macros.
        EXPECT_EQ(WriteShortcut(Win(relative), Win(targetRelative), QString(), QString(), comment), S_OK);
        return Win(relative);
    }

    std::unique_ptr<TShellCtrlsModule> Module;
};

// The dialog's error box, answered so that the test goes on; its text is kept.
QString CloseErrorBox(const std::function<void()> &action)
{
    QString text;
    const bool seen = WithDialog<QMessageBox>(action, [&](QMessageBox *box) {
        text = box->text();
        box->done(QMessageBox::Ok);
    });
    EXPECT_TRUE(seen) << "no error box";
    return text;
}

// Checks the plain text functions, which need neither files nor the shell module, hence TEST
// without the fixture.
TEST(PropertyTexts, SizesDatesHotKeysAndTargetLinesAsTheShellWritesThem)
{
    // Three digits are kept and the rest is cut off: 1535 / 1024 is 1.499 and gives 1,49, and
    // 16260 / 1024 is 15.88 and gives 15,8. The separators are German: a comma for decimals, dots
    // between thousands.
    const std::pair<std::uint64_t, const char *> sizes[] = {
        {0, "0 Bytes (0 Bytes)"},
        {1023, "1.023 Bytes (1.023 Bytes)"},  // below one KB the count alone
        {1024, "1,00 KB (1.024 Bytes)"},
        {1260, "1,23 KB (1.260 Bytes)"},
        {1535, "1,49 KB (1.535 Bytes)"},              // cut, not rounded
        {15 * 1024 + 900, "15,8 KB (16.260 Bytes)"},  // two digits before the comma, one after
        {123 * 1024, "123 KB (125.952 Bytes)"},
        {5ULL * 1024 * 1024 * 1024, "5,00 GB (5.368.709.120 Bytes)"},
    };
    for (const auto &[bytes, text] : sizes)
        EXPECT_EQ(PropertySizeText(bytes), QString::fromUtf8(text)) << bytes;

    // The day has no leading zero but the time does, as the second date shows with "1. März" and
    // "07:02:09".
    EXPECT_EQ(PropertyDateText(QDateTime(QDate(2026, 12, 22), QTime(10, 41, 5))),
              QStringLiteral("Dienstag, 22. Dezember 2026, 10:41:05"));
    EXPECT_EQ(PropertyDateText(QDateTime(QDate(2024, 3, 1), QTime(7, 2, 9))),
              QStringLiteral("Freitag, 1. März 2024, 07:02:09"));
    // An invalid date gives an empty text, not a placeholder.
    EXPECT_EQ(PropertyDateText(QDateTime()), QString());

    // The high byte holds the modifiers (1 Shift, 2 Ctrl, 4 Alt) and the low byte the virtual key.
    // 0x0641 is 2 + 4 with key 0x41, so Ctrl, Alt and A; 0x0374 is 1 + 2 with key 0x74, so Ctrl,
    // Shift and F5.
    const std::pair<std::uint16_t, const char *> hotKeys[] = {
        {0, "Keine"},
        {0x0641, "Strg + Alt + A"},
        {0x0374, "Strg + Umschalt + F5"},
        {0x0430, "Alt + 0"},
        {0x0665, "Strg + Alt + Num 5"},
        {0x06BA, "Strg + Alt + Taste 0xBA"},  // a key without a name of its own
    };
    for (const auto &[hotKey, text] : hotKeys)
        EXPECT_EQ(HotKeyText(hotKey), QString::fromUtf8(text)) << hotKey;

    EXPECT_EQ(TargetLineText(u"C:\\Programme\\app.exe"_qs, u"-x"_qs), u"C:\\Programme\\app.exe -x"_qs);
    // A path with a space is put in quotes, as otherwise its end could not be told from the
    // arguments.
    EXPECT_EQ(TargetLineText(u"C:\\Program Files\\app.exe"_qs, {}), u"\"C:\\Program Files\\app.exe\""_qs);

    // Stands in for the disk, so the split can be tested without files. It knows a single path,
    // the one with a space in it, which would otherwise be cut after "C:\Mit".
    const auto exists = [](const QString &path) { return path == u"C:\\Mit Leer\\a.txt"_qs; };
    struct {
        const char *Line, *Path, *Arguments;
    } const lines[] = {
        {"\"C:\\Program Files\\app.exe\" -x -y", "C:\\Program Files\\app.exe", "-x -y"},
        {"C:\\app.exe -x", "C:\\app.exe", "-x"},
        {"C:\\Mit Leer\\a.txt", "C:\\Mit Leer\\a.txt", ""},  // unquoted, but names a file
        {"  C:\\app.exe  ", "C:\\app.exe", ""},
        {"\"C:\\offen", "C:\\offen", ""},  // no closing quote: the rest is the path
    };
    for (const auto &l : lines) {
        QString path, arguments;
        SplitTargetLine(QString::fromUtf8(l.Line), path, arguments, exists);
        EXPECT_EQ(path, QString::fromUtf8(l.Path)) << l.Line;
        EXPECT_EQ(arguments, QString::fromUtf8(l.Arguments)) << l.Line;
    }
}

// Copies each sample into the temporary home, changes nothing but the comment there and compares
// the result with the original bytes. It counts how many samples loaded and how many were saved,
// so that skipped ones cannot go unnoticed.
TEST_F(Properties, ACommentSavedOnEveryRealSampleKeepsEveryOtherStructure)
{
    const QDir samples(TestDataLnkDir());
    const QStringList names = samples.entryList({"*.lnk"}, QDir::Files, QDir::Name);
    // Without this an empty or missing folder would skip the loop, and the count check after it
    // would give a less telling message.
    ASSERT_FALSE(names.isEmpty()) << "no samples in " << samples.path().toStdString();
    Temp.MakeDir("links");
    const QString comment = QStringLiteral("Über den Dialog geändert");
    int loaded = 0, saved = 0;
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        const TBytes before = FileBytes(samples.filePath(name));
        // The edit is made on this copy; the sample itself is just read.
        PutBytes(Linux("links/" + name), before);
        TLinkProperties link;
        QString error;
        if (!link.Load(Win("links/" + name), error)) {
            // Only a file our reader refuses is not shown.
            EXPECT_FALSE(lnk::Read(before).Ok()) << error.toStdString();
            continue;
        }
        ++loaded;
        // Starting from the loaded fields leaves the description as the sole difference that Save
        // is given.
        TLinkFields fields = link.Fields();
        fields.Description = comment;
        // A refusal has to be a proper one, with the reason given and the file untouched. It still
        // fails the test in the end, because saved then stays below loaded.
        if (!link.Save(fields, error)) {
            EXPECT_TRUE(error.contains(QStringLiteral("Es wurde nichts geändert"))) << error.toStdString();
            EXPECT_EQ(FileBytes(Linux("links/" + name)), before) << "a refused edit wrote";
            continue;
        }
        ++saved;
        const TBytes after = FileBytes(Linux("links/" + name));
        EXPECT_EQ(DifferenceOutside(before, after, {0}), "");
        // Save also brings the object's own fields up to date, with no new Load.
        EXPECT_EQ(link.Fields().Description, comment);
        const lnk::TReadResult read = lnk::Read(after);
        ASSERT_TRUE(read.Ok()) << read.Error;
        // The comment is checked through the reader as well, since the comparison above leaves
        // string 0 out.
        EXPECT_EQ(read.Value->Strings.Name, comment.toStdU16String());
    }
    EXPECT_GT(loaded, 0);
    EXPECT_EQ(saved, loaded) << "every sample takes a new comment";
}

// lnkinfo 20181227 (Debian 12) prints another header field as "Show Window value":
// the show command is read back with exiftool.
TEST_F(Properties, TheDialogSavesShowCommandWorkingFolderAndCommentAsOutsideReadersReadThem)
{
    const QString tool = QStandardPaths::findExecutable(u"lnkinfo"_qs);
    const QString exiftool = QStandardPaths::findExecutable(u"exiftool"_qs);
    // The two tools share the checks between them, so the test is skipped when either is absent.
    if (tool.isEmpty() || exiftool.isEmpty())
        GTEST_SKIP() << "lnkinfo (liblnk-utils) or exiftool (libimage-exiftool-perl) is not on PATH";
    // Runs the tool anew at each call and so reports the file as it is then, first after Apply and
    // later after OK.
    const auto runWindow = [&] {
        return KeyValues(RunTool(exiftool, {u"-s"_qs, u"-RunWindow"_qs, Linux("links/Bericht.lnk")}))
            .value(u"RunWindow"_qs);
    };
    const QString link = MakeLink("links/Bericht.lnk", "daten/bericht.txt", u"alt"_qs);
    Temp.MakeDir("arbeit");
    // Taken before the dialog exists, so that anything written merely by opening it would show up
    // in the comparison.
    const TBytes before = FileBytes(Linux("links/Bericht.lnk"));

    TPropertiesDialog dialog(link, {});
    ASSERT_TRUE(dialog.IsLoaded()) << dialog.LoadError().toStdString();
    EXPECT_EQ(dialog.windowTitle(), u"Eigenschaften von Bericht"_qs);
    EXPECT_EQ(dialog.Pages->tabText(0), u"Allgemein"_qs);
    EXPECT_EQ(dialog.Pages->tabText(1), u"Verknüpfung"_qs);
    EXPECT_EQ(dialog.edtTarget->text(), u"C:\\daten\\bericht.txt"_qs);
    EXPECT_EQ(dialog.edtComment->text(), u"alt"_qs);
    EXPECT_EQ(dialog.cbxShow->currentText(), u"Normales Fenster"_qs);
    EXPECT_FALSE(dialog.btnApply->isEnabled()) << "nothing changed yet";
    // isHidden() and not isVisible(): the dialog is never shown in this test, and a child of a
    // window that is not shown is never visible.
    EXPECT_TRUE(dialog.lblMissing->isHidden());

    dialog.edtWorkDir->setText(u"C:\\arbeit"_qs);
    // Entry 2 is the maximised window; entry 1, used further down, is the minimised one.
    dialog.cbxShow->setCurrentIndex(2);
    dialog.edtComment->setText(u"Monatsbericht für März"_qs);
    EXPECT_TRUE(dialog.btnApply->isEnabled());
    dialog.btnApply->click();
    EXPECT_FALSE(dialog.btnApply->isEnabled()) << "everything is written";
    EXPECT_TRUE(dialog.Written());

    const TBytes after = FileBytes(Linux("links/Bericht.lnk"));
    // The comment (0), the working folder (2) and the show command may differ, and nothing else.
    EXPECT_EQ(DifferenceOutside(before, after, {0, 2}, true), "");
    const auto v = KeyValues(RunTool(tool, {Linux("links/Bericht.lnk")}));
    EXPECT_EQ(runWindow(), u"Show Maximized"_qs);
    EXPECT_EQ(v.value(u"Working directory"_qs), u"C:\\arbeit"_qs);
    EXPECT_EQ(v.value(u"Description"_qs), u"Monatsbericht für März"_qs);
    EXPECT_EQ(v.value(u"Local path"_qs), u"C:\\daten\\bericht.txt"_qs);

    // The stored value shows as its entry on reopening; then minimised.
    TPropertiesDialog again(link, {});
    EXPECT_EQ(again.cbxShow->currentText(), u"Maximiert"_qs);
    again.cbxShow->setCurrentIndex(1);
    // OK writes pending changes too, with no click on Apply before it.
    again.btnOK->click();
    EXPECT_EQ(runWindow(), u"Show Minimized No Activate"_qs);
}

// Goes through three refusals: an edit the file's encoding cannot hold, the same edit made in the
// dialog, and a file changed since it was loaded. In each case the bytes on disk must stay as they
// were.
TEST_F(Properties, ARefusedEditWritesNothingAndSaysWhy)
{
    // An 8-bit file: its code page cannot hold the new comment, and making it Unicode
    // would rewrite every string.
    lnk::TShellLinkFile f;
    f.Strings.Name = u"alt";
    f.Strings.RelativePath = u".\\x.txt";
    const TBytes bytes = lnk::Write(f);
    Temp.MakeDir("links");
    PutBytes(Linux("links/acht.lnk"), bytes);

    TLinkProperties link;
    QString error;
    ASSERT_TRUE(link.Load(Win("links/acht.lnk"), error)) << error.toStdString();
    TLinkFields fields = link.Fields();
    fields.Description = QStringLiteral("日本語");
    EXPECT_FALSE(link.Save(fields, error));
    EXPECT_TRUE(error.contains(u"Es wurde nichts geändert"_qs)) << error.toStdString();
    EXPECT_EQ(FileBytes(Linux("links/acht.lnk")), bytes);

    // The same through the dialog: an error box, the file as it was, the edit kept.
    TPropertiesDialog dialog(Win("links/acht.lnk"), {});
    dialog.edtComment->setText(QStringLiteral("日本語"));
    // Starts as true, so the check below proves that Apply ran and returned false.
    bool applied = true;
    const QString text = CloseErrorBox([&] { applied = dialog.Apply(); });
    EXPECT_FALSE(applied);
    EXPECT_TRUE(text.contains(u"ohne andere Teile der Verknüpfung zu verlieren"_qs)) << text.toStdString();
    EXPECT_EQ(FileBytes(Linux("links/acht.lnk")), bytes);
    EXPECT_EQ(dialog.edtComment->text(), QStringLiteral("日本語"));
    EXPECT_FALSE(dialog.Written());

    // A file another program wrote after the dialog read it is not overwritten.
    TLinkProperties stale;
    const QString other = MakeLink("links/b.lnk", "b.txt");
    ASSERT_TRUE(stale.Load(other, error));
    // The file is rewritten between Load and Save, so what `stale` has read no longer matches the
    // disk.
    ASSERT_EQ(WriteShortcut(other, Win("b.txt"), u"-neu"_qs, QString(), u"von anderswo"_qs), S_OK);
    // Read after the foreign write: it is that version which must survive the refused Save.
    const TBytes theirs = FileBytes(Linux("links/b.lnk"));
    fields = stale.Fields();
    fields.Description = u"meins"_qs;
    EXPECT_FALSE(stale.Save(fields, error));
    EXPECT_TRUE(error.contains(u"inzwischen geändert"_qs)) << error.toStdString();
    EXPECT_EQ(FileBytes(Linux("links/b.lnk")), theirs);
}

// Opens the same shortcut twice, first with its target deleted and then with the target back. The
// label and the button must follow whether the file is there.
TEST_F(Properties, ATargetThatDoesNotExistIsShownAsSuch)
{
    const QString link = MakeLink("links/weg.lnk", "ordner/weg.txt");
    // MakeLink creates the target along with the link, so it has to be removed afterwards.
    ASSERT_TRUE(QFile::remove(Linux("ordner/weg.txt")));
    bool opened = false;
    TPropertiesDialog dialog(link, [&](const QString &, const QString &) { opened = true; });
    ASSERT_TRUE(dialog.IsLoaded());
    EXPECT_FALSE(dialog.lblMissing->isHidden());
    EXPECT_EQ(dialog.lblMissing->text(), u"Das Ziel „C:\\ordner\\weg.txt“ ist nicht vorhanden."_qs);
    EXPECT_FALSE(dialog.btnOpenFilePath->isEnabled()) << "there is no file to show";

    // Once it is there again, "Dateipfad öffnen" hands over its folder and the file.
    Temp.MakeFile("ordner/weg.txt");
    QString folder, item;
    // A new dialog reads the state of the target afresh. Its callback receives the folder first
    // and then the file to select in it.
    TPropertiesDialog found(link, [&](const QString &f, const QString &i) { folder = f, item = i; });
    EXPECT_TRUE(found.lblMissing->isHidden());
    ASSERT_TRUE(found.btnOpenFilePath->isEnabled());
    found.btnOpenFilePath->click();
    EXPECT_EQ(folder, u"C:\\ordner"_qs);
    EXPECT_EQ(item, u"C:\\ordner\\weg.txt"_qs);
    // The first dialog's callback has not run; the click went to the second dialog's.
    EXPECT_FALSE(opened);
}

// Takes one shortcut through a row of target edits: a new file, new arguments, a path with a
// variable and a path that does not exist. The steps build on each other, as each starts from what
// the one before left in the file.
TEST_F(Properties, ANewTargetLineMakesANewTargetAndKeepsTheOtherFields)
{
    const QString link = MakeLink("links/z.lnk", "alt/a.txt", u"bleibt"_qs);
    Temp.MakeFile("neu mit leer/b.txt", "b");
    TPropertiesDialog dialog(link, {});
    // The quotes are needed because the path contains spaces; what follows the closing quote
    // becomes the arguments.
    dialog.edtTarget->setText(u"\"C:\\neu mit leer\\b.txt\" --zeile 3"_qs);
    ASSERT_TRUE(dialog.Apply());
    QString target, arguments, workDir, description;
    ASSERT_TRUE(ReadShortcut(link, target, arguments, workDir, description));
    EXPECT_EQ(target, u"C:\\neu mit leer\\b.txt"_qs);
    EXPECT_EQ(arguments, u"--zeile 3"_qs);
    EXPECT_EQ(description, u"bleibt"_qs);
    EXPECT_EQ(dialog.edtTarget->text(), u"\"C:\\neu mit leer\\b.txt\" --zeile 3"_qs);

    // Arguments alone change only the arguments.
    const TBytes before = FileBytes(Linux("links/z.lnk"));
    dialog.edtTarget->setText(u"\"C:\\neu mit leer\\b.txt\" -q"_qs);
    ASSERT_TRUE(dialog.Apply());
    // The ID list and LinkInfo are compared here too, so a change of arguments must leave the
    // stored target as it was.
    EXPECT_EQ(DifferenceOutside(before, FileBytes(Linux("links/z.lnk")), {3}), "");

    // A target with a variable is stored with it, and shown with it again.
    Temp.MakeFile("windows/notepad.exe", "MZ");
    dialog.edtTarget->setText(u"%SystemRoot%\\notepad.exe -x"_qs);
    ASSERT_TRUE(dialog.Apply());
    ASSERT_TRUE(ReadShortcut(link, target, arguments, workDir, description));
    // ReadShortcut returns the resolved path; that the variable itself was stored is checked by
    // the flag below and by the reopened dialog.
    EXPECT_EQ(target, u"C:\\windows\\notepad.exe"_qs);
    const lnk::TReadResult env = lnk::Read(FileBytes(Linux("links/z.lnk")));
    ASSERT_TRUE(env.Ok());
    EXPECT_TRUE(env.Value->LinkFlags & lnk::LinkFlags::HasExpString);
    TPropertiesDialog reopened(link, {});
    EXPECT_EQ(reopened.edtTarget->text(), u"%SystemRoot%\\notepad.exe -x"_qs);
    EXPECT_TRUE(reopened.lblMissing->isHidden());
    const TBytes withVariable = FileBytes(Linux("links/z.lnk"));
    reopened.edtTarget->setText(u"%SystemRoot%\\notepad.exe -y"_qs);
    ASSERT_TRUE(reopened.Apply());
    // The ExtraData blocks must be the same as well, so new arguments do not disturb the stored
    // path with its variable.
    EXPECT_EQ(DifferenceOutside(withVariable, FileBytes(Linux("links/z.lnk")), {3}), "");

    // A target that is not there is refused, and nothing is written.
    const TBytes kept = FileBytes(Linux("links/z.lnk"));
    // `reopened` has written the file since this dialog last did, yet the message expected is the
    // one about the target.
    dialog.edtTarget->setText(u"C:\\gibt\\es-nicht.exe"_qs);
    const QString text = CloseErrorBox([&] { EXPECT_FALSE(dialog.Apply()); });
    EXPECT_TRUE(text.contains(u"Der im Feld „Ziel“ angegebene Name „C:\\gibt\\es-nicht.exe“ ist ungültig"_qs))
        << text.toStdString();
    EXPECT_EQ(FileBytes(Linux("links/z.lnk")), kept);
}

// Tests the field on its own first, then in the dialog up to the value stored in the file.
TEST_F(Properties, TheHotKeyFieldTakesKeysAsTheShellDoes)
{
    THotKeyEdit edit;
    // The presses run in this order on one field, so each row starts from the value left by the
    // row before. That is why Shift alone still reads 0x0074, the F5 of the previous row.
    const struct {
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        std::uint16_t HotKey;
    } presses[] = {
        {Qt::Key_A, Qt::NoModifier, 0x0641},                           // a letter alone gets Ctrl+Alt
        {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, 0x035A},  // Ctrl+Shift is enough
        {Qt::Key_F5, Qt::NoModifier, 0x0074},                          // a function key may stand alone
        {Qt::Key_Shift, Qt::ShiftModifier, 0x0074},                    // a modifier alone changes nothing
        {Qt::Key_Backspace, Qt::NoModifier, 0},                        // cleared
        {Qt::Key_7, Qt::AltModifier, 0x0437},
    };
    for (const auto &p : presses) {
        QTest::keyClick(&edit, p.Key, p.Modifiers);
        EXPECT_EQ(edit.HotKey(), p.HotKey) << p.Key;
    }
    // The text follows the last press, Alt with 7, which is 4 in the high byte and 0x37 in the low
    // one.
    EXPECT_EQ(edit.text(), u"Alt + 7"_qs);

    const QString link = MakeLink("links/h.lnk", "h.txt");
    TPropertiesDialog dialog(link, {});
    EXPECT_EQ(dialog.edtHotKey->text(), u"Keine"_qs);
    QTest::keyClick(dialog.edtHotKey, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_TRUE(dialog.Apply());
    // Escape in the field is still the dialog's.
    dialog.show();
    QTest::keyClick(dialog.edtHotKey, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    TLinkProperties read;
    QString error;
    ASSERT_TRUE(read.Load(link, error));
    // Ctrl and Alt give 0x06 and K is 0x4B. The value was written by Apply, so closing the dialog
    // with Escape afterwards does not take it back.
    EXPECT_EQ(read.Fields().HotKey, 0x064B);
}

// Ticks the box in the nested dialog and follows the choice back to the properties dialog and on
// into the file.
TEST_F(Properties, RunAsAdministratorIsSetInTheAdvancedDialog)
{
    const QString link = MakeLink("links/admin.lnk", "admin.txt");
    TPropertiesDialog dialog(link, {});
    // The click does not return until the nested dialog is closed, so the callback has to do all
    // the work in it, including closing it.
    const bool seen = WithDialog<QDialog>([&] { dialog.btnAdvanced->click(); },
                                          [](QDialog *advanced) {
                                              EXPECT_EQ(advanced->windowTitle(), u"Erweiterte Eigenschaften"_qs);
                                              // Looked up by object name, since the nested dialog
                                              // is known here just as a plain QDialog.
                                              auto *runAs = advanced->findChild<QCheckBox *>(u"cbxRunAs"_qs);
                                              ASSERT_NE(runAs, nullptr);
                                              EXPECT_EQ(runAs->text(), u"Als Administrator ausführen"_qs);
                                              runAs->setChecked(true);
                                              advanced->accept();
                                          });
    ASSERT_TRUE(seen);
    // Accepting the nested dialog leaves a pending change; the flag reaches the file with the
    // Apply below.
    EXPECT_TRUE(dialog.btnApply->isEnabled());
    ASSERT_TRUE(dialog.Apply());
    const lnk::TReadResult read = lnk::Read(FileBytes(Linux("links/admin.lnk")));
    ASSERT_TRUE(read.Ok());
    EXPECT_TRUE(read.Value->LinkFlags & lnk::LinkFlags::RunAsUser);
}

// Sets both attributes and takes them back, on a shortcut and on a file whose name starts with a
// dot. Read-only is checked through the file attributes, hidden through the .hidden list beside
// the files.
TEST_F(Properties, ReadOnlyAndHiddenAreChangedOnTheGeneralPage)
{
    const QString link = MakeLink("links/attr.lnk", "attr.txt");
    TPropertiesDialog dialog(link, {});
    EXPECT_FALSE(dialog.cbxReadOnly->isChecked());
    EXPECT_FALSE(dialog.cbxHidden->isChecked());

    dialog.cbxReadOnly->setChecked(true);
    dialog.cbxHidden->setChecked(true);
    ASSERT_TRUE(dialog.Apply());
    EXPECT_TRUE(kernel::GetFileAttributesW(link) & kernel::FILE_ATTRIBUTE_READONLY);
    // The hidden state of a normal name is kept as a line in this file in the same folder. The
    // object is opened again after later changes, hence the close() after each reading.
    QFile list(Linux("links/.hidden"));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    EXPECT_EQ(list.readAll(), QByteArray("attr.lnk\n"));
    list.close();

    // Writable again and a new comment in one go: the file is made writable first.
    dialog.cbxReadOnly->setChecked(false);
    dialog.cbxHidden->setChecked(false);
    dialog.edtComment->setText(u"wieder beschreibbar"_qs);
    ASSERT_TRUE(dialog.Apply());
    EXPECT_FALSE(kernel::GetFileAttributesW(link) & kernel::FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    // Unhiding the last name leaves an empty list; the file stays, or the open above would fail.
    EXPECT_EQ(list.readAll(), QByteArray());
    list.close();
    QString target, arguments, workDir, description;
    ASSERT_TRUE(ReadShortcut(link, target, arguments, workDir, description));
    EXPECT_EQ(description, u"wieder beschreibbar"_qs);

    // A read-only shortcut whose comment changes is refused with a reason.
    dialog.cbxReadOnly->setChecked(true);
    // Setting the attribute is the sole change here, so the comment written before remains as it
    // is.
    ASSERT_TRUE(dialog.Apply());
    TLinkProperties locked;
    QString error;
    ASSERT_TRUE(locked.Load(link, error));
    TLinkFields fields = locked.Fields();
    fields.Description = u"gesperrt"_qs;
    // This goes straight to Save, with no dialog that would make the file writable first, so the
    // attribute blocks the write.
    EXPECT_FALSE(locked.Save(fields, error));
    EXPECT_TRUE(error.contains(u"schreibgeschützt"_qs)) << error.toStdString();

    // A dot name is hidden by its name: the box shows it and cannot undo it.
    Temp.MakeFile("links/.versteckt.txt");
    TPropertiesDialog dotted(Win("links/.versteckt.txt"), {});
    ASSERT_TRUE(dotted.IsLoaded());
    EXPECT_TRUE(dotted.cbxHidden->isChecked());
    EXPECT_FALSE(dotted.cbxHidden->isEnabled());
    EXPECT_EQ(dotted.Pages->count(), 1) << "no shortcut page for a plain file";
    dotted.cbxReadOnly->setChecked(true);
    ASSERT_TRUE(dotted.Apply());
    EXPECT_TRUE(kernel::GetFileAttributesW(Win("links/.versteckt.txt")) & kernel::FILE_ATTRIBUTE_READONLY);
    // The list must still be there and empty: neither the dot name nor the shortcut appears in it.
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    EXPECT_EQ(list.readAll(), QByteArray()) << "a dot name is not listed";
    list.close();
}

TEST_F(Properties, ShowItemPropertiesTellsWhatCannotBeShown)
{
    // Starts as true, so that the false below must come from the call.
    bool written = true;
    const QString text = CloseErrorBox([&] { written = ShowItemProperties(nullptr, Win("gibt-es-nicht.lnk"), {}); });
    EXPECT_FALSE(written);
    EXPECT_EQ(text, u"„C:\\gibt-es-nicht.lnk“ ist nicht vorhanden."_qs);

    Temp.MakeFile("kaputt.lnk", "keine Verknüpfung");
    const QString broken = CloseErrorBox([&] { ShowItemProperties(nullptr, Win("kaputt.lnk"), {}); });
    // Just the beginning is compared, as more text may follow it.
    EXPECT_TRUE(broken.startsWith(u"„C:\\kaputt.lnk“ ist keine lesbare Verknüpfung"_qs)) << broken.toStdString();
}

// One picture as Qt writes it into an .ico file: its 16-byte directory entry and
// its image bytes.
std::pair<QByteArray, QByteArray> IcoPicture(Qt::GlobalColor color, int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray ico;
    QBuffer buffer(&ico);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "ico").write(image);
    // Reads four bytes, lowest first. The cast to quint8 keeps a byte of 0x80 or more from being
    // extended as a negative number.
    const auto u32 = [&](int at) {
        return int(quint8(ico[at]) | quint8(ico[at + 1]) << 8 | quint8(ico[at + 2]) << 16 | quint8(ico[at + 3]) << 24);
    };
    return {ico.mid(6, 16), ico.mid(u32(6 + 12), u32(6 + 8))};
}

// Made once the application runs: the image plugins need it.
std::pair<QByteArray, QByteArray> Red32()
{
    return IcoPicture(Qt::red, 32);
}
std::pair<QByteArray, QByteArray> Blue16()
{
    return IcoPicture(Qt::blue, 16);
}

// An .ico file with a red 32x32 and a blue 16x16 picture.
QByteArray TwoSizeIco()
{
    // The length is given because the zero bytes would otherwise end the string. The header says
    // type 1, an icon, with 2 pictures.
    QByteArray ico("\0\0\1\0\2\0", 6);
    // The images begin after the header and two entries, at 6 + 32 = 38; the second begins at 38
    // plus the size of the first.
    int offset = 6 + 2 * 16;
    const auto red = Red32(), blue = Blue16();
    for (const auto &[entry, image] : {red, blue}) {
        QByteArray e = entry;
        // Each entry still holds the offset from its own one-picture file, so bytes 12 to 15 are
        // replaced with the new one, lowest byte first.
        for (int i = 0; i < 4; ++i)
            e[12 + i] = char(offset >> (8 * i));
        ico += e;
        offset += int(image.size());
    }
    // The images must follow in the order of their entries, or the offsets would point at the
    // wrong picture.
    return ico + red.second + blue.second;
}

// A program with two icon groups: the red picture, then the blue one.
TBytes ProgramWithTwoIcons()
{
    petest::TResources r;
    std::uint16_t id = 1;
    for (const auto &[entry, image] : {Red32(), Blue16()}) {
        r[3][id] = TBytes(image.begin(), image.end());
        // Byte 0 of the .ico entry is the width and byte 6 the low byte of the colour depth; they
        // are carried over into the group.
        r[14][std::uint16_t(10 + id)] = petest::IconGroup({id}, quint8(entry[0]), quint16(quint8(entry[6])),
                                                          std::uint32_t(image.size()));
        ++id;
    }
    return petest::PeWithResources(r);
}

// First checks which icons are found in programs, .ico files and others, then picks one in the
// icon dialog and follows it into the saved shortcut.
TEST_F(Properties, IconsOfProgramsIcoFilesAndOtherFiles)
{
    Temp.MakeDir("bin");
    PutBytes(Linux("bin/prog.exe"), ProgramWithTwoIcons());
    const QList<QIcon> program = IconsOfFile(Win("bin/prog.exe"));
    ASSERT_EQ(program.size(), 2);
    // A pixel in a picture of one colour is enough to tell the two apart, and so to prove their
    // order.
    EXPECT_EQ(program[0].pixmap(32, 32).toImage().pixelColor(5, 5), QColor(Qt::red));
    EXPECT_EQ(program[1].pixmap(16, 16).toImage().pixelColor(5, 5), QColor(Qt::blue));

    Temp.MakeDir("windows");
    PutBytes(Linux("windows/shell.dll"), ProgramWithTwoIcons());
    EXPECT_EQ(IconsOfFile(u"%SystemRoot%\\shell.dll"_qs).size(), 2) << "a path with a variable, as shortcuts keep it";

    Temp.MakeFile("bin/zwei.ico", TwoSizeIco());
    const QList<QIcon> ico = IconsOfFile(Win("bin/zwei.ico"));
    ASSERT_EQ(ico.size(), 1) << "an .ico file is one icon in several sizes";
    EXPECT_EQ(ico[0].availableSizes().size(), 2);

    Temp.MakeFile("bin/text.txt", "kein Bild");
    EXPECT_TRUE(IconsOfFile(Win("bin/text.txt")).isEmpty());
    EXPECT_TRUE(IconsOfFile(Win("bin/fehlt.exe")).isEmpty());

    // Chosen in "Anderes Symbol…" and saved as the shortcut's icon location.
    const QString link = MakeLink("links/symbol.lnk", "symbol.txt");
    TPropertiesDialog dialog(link, {});
    const bool seen = WithDialog<TChangeIconDialog>(
        [&] { dialog.btnChangeIcon->click(); },
        [&](TChangeIconDialog *icons) {
            // The dialog starts with the shortcut's target, here a text file, as no icon has been
            // set yet.
            EXPECT_EQ(icons->lstIcons->count(), 0) << "a text file offers none";
            EXPECT_FALSE(icons->lblNone->isHidden());
            EXPECT_EQ(icons->lblNone->text(), u"Die Datei „C:\\symbol.txt“ enthält keine Symbole."_qs);
            icons->edtFile->setText(Win("bin/prog.exe"));
            // setText() does not emit editingFinished(), so the signal is sent by hand to make the
            // dialog load the new file.
            emit icons->edtFile->editingFinished();
            EXPECT_EQ(icons->lstIcons->count(), 2);
            // Row 1 is the second icon group, the blue one, and is stored as icon index 1, which
            // the last check reads back.
            icons->lstIcons->setCurrentRow(1);
            icons->accept();
        });
    ASSERT_TRUE(seen);
    ASSERT_TRUE(dialog.Apply());
    TLinkProperties read;
    QString error;
    ASSERT_TRUE(read.Load(link, error));
    EXPECT_EQ(read.Fields().IconFile, Win("bin/prog.exe"));
    EXPECT_EQ(read.Fields().IconIndex, 1);
}

}  // namespace
