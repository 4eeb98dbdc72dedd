// A demonstration window for trying the three shell controls together: the combo box
// on top, the tree on the left, the list of the selected folder on the right in
// report style, all linked with one another.
//
// usage: shell_demo [ROOT] [--path FOLDER] [--drop-down] [--ready FILE]
//   ROOT        the tree's root, a Windows path or a root name (default rfDesktop)
//   --path      a folder (Windows path) to select in the tree once the window shows
//   --drop-down open the combo box's list once the folder is selected
//   --ready     a file written once the window has been shown and drawn (for
//               scripts): the list's folder and the combo box's path, one a line

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QMainWindow>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>
#include <QTranslator>
#include <QVBoxLayout>

#include <cstdio>

#include "platform/framework/Application.h"
#include "shellctrls/ShellComboBox.h"
#include "shellctrls/ShellCtrls.h"
#include "shellctrls/ShellListView.h"
#include "shellctrls/ShellTreeView.h"

namespace {

// German texts and the freedesktop icons, also when the platform names no theme.
void SetUpLook(QTranslator &translator)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    if (translator.load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&translator);
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor")) {
        QStringList paths = QIcon::themeSearchPaths();
        for (const QString &dir : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
            paths.append(dir + QStringLiteral("/icons"));
        paths.append(QStringLiteral("/usr/share/icons"));
        QIcon::setThemeSearchPaths(paths);
        QIcon::setThemeName(QStringLiteral("Adwaita"));
    }
}

}  // namespace

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    QTranslator translator;
    SetUpLook(translator);

    QString root = QStringLiteral("rfDesktop");
    QString path;
    QString ready;
    bool dropDown = false;
    const QStringList args = QCoreApplication::arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--path") && i + 1 < args.size())
            path = args[++i];
        else if (args[i] == QLatin1String("--drop-down"))
            dropDown = true;
        else if (args[i] == QLatin1String("--ready") && i + 1 < args.size())
            ready = args[++i];
        else if (!args[i].startsWith(QLatin1String("--")))
            root = args[i];
        else {
            std::fprintf(stderr, "usage: shell_demo [ROOT] [--path FOLDER] [--drop-down] [--ready FILE]\n");
            return 2;
        }
    }

    TShellCtrlsModule module;
    int result = 0;
    {
        QMainWindow window;
        window.setWindowTitle(QStringLiteral("Shell-Steuerelemente"));
        auto *central = new QWidget(&window);
        auto *layout = new QVBoxLayout(central);
        auto *combo = new TCustomShellComboBox(central);
        auto *splitter = new QSplitter(central);
        auto *tree = new TShellTreeView(splitter);
        auto *list = new TShellListView(splitter);
        list->SetViewStyle(TViewStyle::vsReport);
        splitter->addWidget(tree);
        splitter->addWidget(list);
        splitter->setStretchFactor(0, 1);
        splitter->setStretchFactor(1, 2);
        layout->addWidget(combo);
        layout->addWidget(splitter, 1);
        window.setCentralWidget(central);
        window.resize(960, 600);

        // The tree's root reaches the list through the link; a root that cannot be
        // resolved is reported and the desktop stays.
        app.Guard([&] { tree->SetRoot(root); });
        tree->SetShellListView(list);
        // Linked from the tree's side, so that the combo box takes the tree's root.
        tree->SetShellComboBox(combo);
        list->SetShellComboBox(combo);
        list->SetOnChange([&window](TCustomShellListView *sender) {
            TShellFolder *folder = sender->SelectedFolder();
            window.statusBar()->showMessage(folder ? folder->PathName() : QString());
        });
        window.show();

        QTimer::singleShot(0, &window, [&] {
            if (!path.isEmpty())
                app.Guard([&] { tree->SetPath(path); });
            // After the pending paints, so a screenshot sees the whole window, and once
            // the window manager has placed it, so the list drops down where it belongs.
            QTimer::singleShot(200, &window, [&] {
                if (dropDown)
                    combo->SetDroppedDown(true);
                if (ready.isEmpty())
                    return;
                QTimer::singleShot(dropDown ? 200 : 0, &window, [&] {
                    QFile file(ready);
                    if (file.open(QIODevice::WriteOnly)) {
                        file.write(list->RootFolder() ? list->RootFolder()->PathName().toUtf8() : QByteArray());
                        file.write('\n' + combo->Path().toUtf8() + '\n');
                    }
                });
            });
        });
        result = app.exec();
    }
    return result;
}
