// The system image lists and SHGetFileInfo: stable indexes, open folders, shortcuts
// showing their target with the link overlay, and the pictures from the icon theme.

#include <set>

#include <QImage>
#include <QPainter>

#include "ShellTestSupport.h"
#include "platform/shell/ComRuntime.h"
#include "platform/shell/DeferredIcon.h"
#include "platform/shell/ShellImages.h"
#include "platform/shell/ShellItems.h"
#include "platform/shell/ShellLink.h"

namespace {

int IndexOf(const QString &path, UINT flags = 0)
{
    SHFILEINFOW info;
    info.iIcon = -1;
    if (!SHGetFileInfoW(path, 0, &info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON | flags))
        return -1;
    return info.iIcon;
}

// A shortcut file at `linkPath` (Windows) pointing at `target`.
void MakeShortcut(const QString &linkPath, const QString &target)
{
    ASSERT_TRUE(SUCCEEDED(CoInitialize()));
    {
        ComPtr<IShellLinkW> link;
        ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.PutVoid()),
                  S_OK);
        ASSERT_EQ(link->SetPath(target), S_OK);
        ASSERT_EQ(link.As<IPersistFile>()->Save(linkPath, TRUE), S_OK);
    }
    CoUninitialize();
}

// Whether a picture has any pixel that is not fully transparent.
bool HasContent(const QPixmap &pixmap)
{
    const QImage image = pixmap.toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return true;
    return false;
}

// icon painted into a white square of `size`.
QImage Painted(const QIcon &icon, QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    icon.paint(&painter, image.rect());
    return image;
}

}  // namespace

class ShellImages : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        Temp.MakeFile("data/a.txt", "a");
        Temp.MakeFile("data/b.TXT", "b");
        Temp.MakeFile("data/bild.png", "not really a picture");
        Temp.MakeDir("data/Ordner");
    }
};

TEST_F(ShellImages, IndexesAreStableAndSharedByBothSizes)
{
    const int text = IndexOf(QStringLiteral("C:\\data\\a.txt"));
    ASSERT_GE(text, 0);
    const int count = TSystemImageList::Small()->Count();
    EXPECT_EQ(IndexOf(QStringLiteral("C:\\data\\b.TXT")), text);  // same type, same entry
    EXPECT_EQ(IndexOf(QStringLiteral("C:\\data\\a.txt")), text);
    EXPECT_EQ(TSystemImageList::Small()->Count(), count);  // nothing added twice
    const int folder = IndexOf(QStringLiteral("C:\\data\\Ordner"));
    const int open = IndexOf(QStringLiteral("C:\\data\\Ordner"), SHGFI_OPENICON);
    const int png = IndexOf(QStringLiteral("C:\\data\\bild.png"));
    EXPECT_EQ(std::set<int>({text, folder, open, png}).size(), 4u);
    EXPECT_EQ(IndexOf(QStringLiteral("C:\\data\\a.txt"), SHGFI_OPENICON), text);  // files have no open form

    SHFILEINFOW large;
    EXPECT_EQ(SHGetFileInfoW(QStringLiteral("C:\\data\\a.txt"), 0, &large, SHGFI_SYSICONINDEX),
              TSystemImageList::Large());
    EXPECT_EQ(large.iIcon, text);
    EXPECT_EQ(TSystemImageList::Large()->Count(), TSystemImageList::Small()->Count());

    // Drives, virtual folders and the desktop have pictures of their own.
    TIDListPtr computer, desktop, bin;
    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, IDListOut(computer)), S_OK);
    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, IDListOut(desktop)), S_OK);
    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_BITBUCKET, IDListOut(bin)), S_OK);
    std::set<int> own = {text, folder, IndexOf(QStringLiteral("C:\\"))};
    for (PCIDLIST_ABSOLUTE pidl : {computer.get(), desktop.get(), bin.get()}) {
        SHFILEINFOW info;
        ASSERT_TRUE(SHGetFileInfoW(pidl, 0, &info, SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
        own.insert(info.iIcon);
    }
    EXPECT_EQ(own.size(), 6u);
}

TEST_F(ShellImages, ShortcutsShowTheirTargetAndTheLinkOverlay)
{
    MakeShortcut(QStringLiteral("C:\\data\\zu a.lnk"), QStringLiteral("C:\\data\\a.txt"));
    MakeShortcut(QStringLiteral("C:\\data\\zum Ordner.lnk"), QStringLiteral("C:\\data\\Ordner"));
    const QString link = QStringLiteral("C:\\data\\zu a.lnk");

    EXPECT_EQ(IndexOf(link), IndexOf(QStringLiteral("C:\\data\\a.txt")));
    EXPECT_EQ(IndexOf(QStringLiteral("C:\\data\\zum Ordner.lnk")), IndexOf(QStringLiteral("C:\\data\\Ordner")));
    const int withArrow = IndexOf(link, SHGFI_LINKOVERLAY);
    EXPECT_NE(withArrow, IndexOf(link));
    EXPECT_EQ(IndexOf(link, SHGFI_ADDOVERLAYS), withArrow);
    EXPECT_EQ(IndexOf(link, SHGFI_LINKOVERLAY), withArrow);
    // A plain file gets no overlay.
    EXPECT_EQ(IndexOf(QStringLiteral("C:\\data\\a.txt"), SHGFI_LINKOVERLAY),
              IndexOf(QStringLiteral("C:\\data\\a.txt")));
    // The overlay as a separate number in the high byte.
    const int split = IndexOf(link, SHGFI_ADDOVERLAYS | SHGFI_OVERLAYINDEX);
    EXPECT_EQ(split & 0xFFFFFF, IndexOf(link));
    EXPECT_EQ(split >> 24, OVERLAY_LINK);
    // A shortcut whose target is missing gets the broken mark in place of the arrow,
    // asked anew each time while the shortcut file stays as it is.
    MakeShortcut(QStringLiteral("C:\\data\\zu c.lnk"), QStringLiteral("C:\\data\\c.txt"));
    const QString toMissing = QStringLiteral("C:\\data\\zu c.lnk");
    EXPECT_EQ(IndexOf(toMissing, SHGFI_ADDOVERLAYS | SHGFI_OVERLAYINDEX) >> 24, OVERLAY_BROKEN);
    EXPECT_NE(IndexOf(toMissing, SHGFI_LINKOVERLAY), IndexOf(toMissing));
    EXPECT_EQ(IndexOf(toMissing), IndexOf(QStringLiteral("C:\\data\\c.txt"), SHGFI_USEFILEATTRIBUTES));
    Temp.MakeFile("data/c.txt");
    EXPECT_EQ(IndexOf(toMissing, SHGFI_ADDOVERLAYS | SHGFI_OVERLAYINDEX) >> 24, OVERLAY_LINK);

    SHFILEINFOW info;
    ASSERT_TRUE(SHGetFileInfoW(link, 0, &info, SHGFI_TYPENAME | SHGFI_DISPLAYNAME | SHGFI_ATTRIBUTES));
    EXPECT_EQ(info.szTypeName, QStringLiteral("Verknüpfung"));
    EXPECT_EQ(info.szDisplayName, QStringLiteral("zu a.lnk"));
    EXPECT_TRUE(info.dwAttributes & SFGAO_LINK);
    EXPECT_FALSE(info.dwAttributes & SFGAO_FOLDER);
    info.dwAttributes = SFGAO_FOLDER;
    ASSERT_TRUE(SHGetFileInfoW(QStringLiteral("C:\\data\\Ordner"), 0, &info, SHGFI_ATTRIBUTES | SHGFI_ATTR_SPECIFIED));
    EXPECT_EQ(info.dwAttributes, SFGAOF(SFGAO_FOLDER));
}

TEST_F(ShellImages, PicturesComeFromTheThemeInBothSizes)
{
    const int folder = IndexOf(QStringLiteral("C:\\data\\Ordner"));
    const int text = IndexOf(QStringLiteral("C:\\data\\a.txt"));
    MakeShortcut(QStringLiteral("C:\\data\\zu a.lnk"), QStringLiteral("C:\\data\\a.txt"));
    const int arrow = IndexOf(QStringLiteral("C:\\data\\zu a.lnk"), SHGFI_LINKOVERLAY);
    for (TSystemImageList *list : {TSystemImageList::Small(), TSystemImageList::Large()}) {
        const QPixmap plain = list->Pixmap(text), linked = list->Pixmap(arrow);
        EXPECT_EQ(plain.size(), list->IconSize());
        EXPECT_TRUE(HasContent(list->Pixmap(folder)));
        EXPECT_TRUE(HasContent(plain));
        EXPECT_NE(plain.toImage(), linked.toImage());  // the arrow is drawn in
        EXPECT_TRUE(HasContent(list->Overlay(OVERLAY_LINK)));
        EXPECT_TRUE(HasContent(list->Overlay(OVERLAY_SHARE)));
        EXPECT_TRUE(list->Pixmap(list->Count()).isNull());
        EXPECT_TRUE(HasContent(list->Overlay(OVERLAY_BROKEN)));
        EXPECT_TRUE(list->Overlay(4).isNull());
        // An overlay number in the high byte draws that overlay on the plain entry.
        EXPECT_NE(list->Pixmap(text | (OVERLAY_BROKEN << 24)).toImage(), plain.toImage());
        EXPECT_TRUE(list->Pixmap(text | (4 << 24)).isNull());
        EXPECT_FALSE(list->Icon(folder).isNull());
    }
    EXPECT_EQ(TSystemImageList::Small()->IconSize(), QSize(16, 16));
    EXPECT_EQ(TSystemImageList::Large()->IconSize(), QSize(32, 32));
}

// The list's icons are painted when first shown; shown, they must be what an icon made
// of the picture at once shows, in every mode and size, and tell the same sizes before.
TEST_F(ShellImages, IconsShowTheirPictureInEveryModeAndSize)
{
    MakeShortcut(QStringLiteral("C:\\data\\zu a.lnk"), QStringLiteral("C:\\data\\a.txt"));
    const int indexes[] = {IndexOf(QStringLiteral("C:\\data\\Ordner")),
                           IndexOf(QStringLiteral("C:\\data\\zu a.lnk"), SHGFI_LINKOVERLAY)};
    for (TSystemImageList *list : {TSystemImageList::Small(), TSystemImageList::Large()})
        for (const int index : indexes) {
            const QIcon icon = list->Icon(index);
            const QIcon atOnce(list->Pixmap(index));
            for (const int size : {8, 16, 24, 32, 48})
                EXPECT_EQ(icon.actualSize(QSize(size, size)), atOnce.actualSize(QSize(size, size))) << size;
            for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected})
                for (const int size : {8, 16, 32}) {
                    EXPECT_EQ(icon.pixmap(size, mode).toImage(), atOnce.pixmap(size, mode).toImage())
                        << "index " << index << " mode " << mode << " size " << size;
                    EXPECT_EQ(icon.pixmap(QSize(size, size), 2.0, mode).toImage(),
                              atOnce.pixmap(QSize(size, size), 2.0, mode).toImage());
                }
            EXPECT_EQ(Painted(icon, list->IconSize()), Painted(atOnce, list->IconSize()));
        }
    EXPECT_TRUE(TSystemImageList::Small()->Icon(-1).isNull());
    EXPECT_TRUE(TSystemImageList::Small()->Icon(TSystemImageList::Small()->Count()).isNull());
}

// A deferred icon is made once, on the first question that needs its picture, for all
// its copies; a known size is told without making it.
TEST(DeferredIcon, IsMadeOnceWhenFirstDrawn)
{
    int made = 0;
    QPixmap red(16, 16);
    red.fill(Qt::red);
    const QIcon icon = DeferredIcon(
        [&made, red] {
            ++made;
            return QIcon(red);
        },
        QSize(16, 16));
    const QIcon copy = icon;
    EXPECT_FALSE(icon.isNull());
    EXPECT_EQ(icon.actualSize(QSize(32, 32)), QSize(16, 16));
    EXPECT_EQ(icon.actualSize(QSize(8, 8)), QSize(8, 8));
    EXPECT_EQ(made, 0);
    EXPECT_EQ(Painted(copy, QSize(16, 16)), red.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied));
    EXPECT_EQ(icon.pixmap(16).toImage(), red.toImage());
    EXPECT_EQ(made, 1);

    // Without a size the real icon answers.
    const QIcon unsized = DeferredIcon([red] { return QIcon(red); });
    EXPECT_EQ(unsized.actualSize(QSize(32, 32)), QSize(16, 16));
}

TEST_F(ShellImages, MissingPathsFailUnlessGoingByTheName)
{
    SHFILEINFOW info;
    EXPECT_FALSE(SHGetFileInfoW(QStringLiteral("C:\\data\\fehlt.txt"), 0, &info, SHGFI_SYSICONINDEX));
    ASSERT_TRUE(SHGetFileInfoW(QStringLiteral("C:\\data\\fehlt.txt"), 0, &info,
                               SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES | SHGFI_TYPENAME));
    EXPECT_EQ(info.iIcon, IndexOf(QStringLiteral("C:\\data\\a.txt")));
    EXPECT_EQ(info.szTypeName, QStringLiteral("TXT-Datei"));
    ASSERT_TRUE(SHGetFileInfoW(QStringLiteral("X:\\neu"), 0x10, &info,
                               SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES));
    EXPECT_EQ(info.iIcon, IndexOf(QStringLiteral("C:\\data\\Ordner")));
    // The handle of the small list, as the controls take it.
    EXPECT_EQ(SHGetFileInfoW(QStringLiteral("C:\\"), 0, &info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON),
              TSystemImageList::Small());
    TIDListPtr broken(shellitem::MakeChildList(shellitem::MakeDriveItem('C')));  // a drive outside Computer
    EXPECT_FALSE(SHGetFileInfoW(broken.get(), 0, &info, SHGFI_PIDL | SHGFI_SYSICONINDEX));
}

// Files of a folder are answered from their names alone; what the answer holds must be
// what the name says (icon and type) and what the item says (display name, attributes),
// and shortcuts and folders among them keep their own looks.
TEST_F(ShellImages, FilesOfAFolderLookAsTheirNamesSay)
{
    Temp.MakeFile("data/ohne", "x");
    Temp.MakeFile("data/.versteckt", "x");
    Temp.MakeFile("data/archiv.tar.gz", "x");
    MakeShortcut(QStringLiteral("C:\\data\\zu a.lnk"), QStringLiteral("C:\\data\\Ordner"));
    const UINT flags = SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_TYPENAME | SHGFI_DISPLAYNAME | SHGFI_ATTRIBUTES;
    for (const char *name : {"a.txt", "b.TXT", "bild.png", "ohne", ".versteckt", "archiv.tar.gz"}) {
        const QString path = QStringLiteral("C:\\data\\") + QString::fromLatin1(name);
        SHFILEINFOW byName, byItem;
        ASSERT_TRUE(SHGetFileInfoW(path, 0, &byName, flags | SHGFI_USEFILEATTRIBUTES)) << name;
        ASSERT_TRUE(SHGetFileInfoW(path, 0, &byItem, flags)) << name;
        EXPECT_EQ(byItem.iIcon, byName.iIcon) << name;
        EXPECT_EQ(byItem.szTypeName, byName.szTypeName) << name;
        EXPECT_EQ(byItem.szDisplayName, QString::fromLatin1(name)) << name;
        EXPECT_TRUE(byItem.dwAttributes & SFGAO_STREAM) << name;
        EXPECT_FALSE(byItem.dwAttributes & SFGAO_FOLDER) << name;
    }
    SHFILEINFOW info;
    ASSERT_TRUE(SHGetFileInfoW(QStringLiteral("C:\\data\\a.txt"), 0, &info, flags));
    EXPECT_EQ(info.szTypeName, QStringLiteral("TXT-Datei"));
    ASSERT_TRUE(SHGetFileInfoW(QStringLiteral("C:\\data\\zu a.lnk"), 0, &info, flags | SHGFI_LINKOVERLAY));
    EXPECT_EQ(info.szTypeName, QStringLiteral("Verknüpfung"));
    const int linkIcon = info.iIcon;
    ASSERT_TRUE(
        SHGetFileInfoW(QStringLiteral("C:\\data\\zu a.lnk"), 0, &info, flags | SHGFI_LINKOVERLAY | SHGFI_OVERLAYINDEX));
    // The target's picture with the link overlay.
    EXPECT_EQ(info.iIcon, IndexOf(QStringLiteral("C:\\data\\Ordner")) | (OVERLAY_LINK << 24));
    EXPECT_NE(linkIcon, IndexOf(QStringLiteral("C:\\data\\a.txt")));
    ASSERT_TRUE(SHGetFileInfoW(QStringLiteral("C:\\data\\Ordner"), 0, &info, flags));
    EXPECT_EQ(info.szTypeName, QStringLiteral("Dateiordner"));
}
