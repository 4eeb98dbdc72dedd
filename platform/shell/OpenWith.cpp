/*
 * Finds the applications for a Windows path and starts one of them with a list of paths. Both ways
 * translate the path to a GIO file, ask for its content type and look that type up in the
 * registry; the desktop-file id links a choice listed by AppsForItem to the application
 * StartWithGio launches. OpenItemsWith prefers a function set through SetAppStarter and falls back
 * to GIO when there is none.
 */
#include "OpenWith.h"

#include "Gio.h"
#include "platform/kernel/Paths.h"

namespace shellns {

namespace {

TAppStarter &Starter()
{
    static TAppStarter starter;
    return starter;
}

// The list that g_app_info_get_all_for_type gives: of GAppInfo objects.
struct TAppList {
    GList *Apps = nullptr;
    // Drops the reference on each application as well as the list nodes. Gio() is used unchecked
    // here, so a TAppList may exist only after Gio() has been found non-null.
    ~TAppList() { g_list_free_full(Apps, Gio()->g_object_unref); }
};

GAppInfo *AppOf(GList *entry)
{
    return static_cast<GAppInfo *>(entry->data);
}

TGObjectPtr<GFile> FileOf(const TGioFunctions &gio, const QString &windowsPath)
{
    const std::optional<QString> linux = kernel::WindowsToLinux(windowsPath);
    if (!linux)
        return nullptr;
    return TGObjectPtr<GFile>(gio.g_file_new_for_path(kernel::LinuxPathToBytes(*linux).constData()));
}

QString ContentTypeOf(const TGioFunctions &gio, GFile *file)
{
    TGObjectPtr<GFileInfo> info(
        gio.g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
    if (!info)
        return QString();
    // The string belongs to info, so it is copied before info goes.
    const char *type = gio.g_file_info_get_content_type(info.get());
    return type ? QString::fromUtf8(type) : QString();
}

bool StartWithGio(const QString &appId, const QStringList &windowsPaths)
{
    const TGioFunctions *gio = Gio();
    if (!gio || windowsPaths.isEmpty())
        return false;
    // The first path alone decides the type; the application must be registered for it, even if
    // the other paths differ.
    const TGObjectPtr<GFile> first = FileOf(*gio, windowsPaths.first());
    const QString type = first ? ContentTypeOf(*gio, first.get()) : QString();
    if (type.isEmpty())
        return false;
    TAppList apps{gio->g_app_info_get_all_for_type(type.toUtf8().constData())};
    // Borrowed from apps, which must outlive the launch.
    GAppInfo *chosen = nullptr;
    for (GList *l = apps.Apps; l; l = l->next) {
        const char *id = gio->g_app_info_get_id(AppOf(l));
        if (id && appId == QString::fromUtf8(id))
            chosen = AppOf(l);
    }
    if (!chosen)
        return false;
    // files holds the references while list only points at them, so g_list_free below frees just
    // the nodes. Paths without a Linux counterpart are left out.
    std::vector<TGObjectPtr<GFile>> files;
    GList *list = nullptr;
    for (const QString &path : windowsPaths) {
        if (TGObjectPtr<GFile> file = FileOf(*gio, path)) {
            list = g_list_append(list, file.get());
            files.push_back(std::move(file));
        }
    }
    const bool started = gio->g_app_info_launch(chosen, list, nullptr, nullptr);
    g_list_free(list);
    return started;
}

}  // namespace

QList<TAppChoice> AppsForItem(const QString &windowsPath)
{
    QList<TAppChoice> choices;
    const TGioFunctions *gio = Gio();
    if (!gio)
        return choices;
    const TGObjectPtr<GFile> file = FileOf(*gio, windowsPath);
    const QString type = file ? ContentTypeOf(*gio, file.get()) : QString();
    if (type.isEmpty())
        return choices;
    const QByteArray typeBytes = type.toUtf8();
    TGObjectPtr<GAppInfo> fallback(gio->g_app_info_get_default_for_type(typeBytes.constData(), FALSE));
    TAppList apps{gio->g_app_info_get_all_for_type(typeBytes.constData())};
    // Adds an application unless it is null, has no id, asks to be hidden or is already listed.
    // The default goes first and may be in the full list too: default A with list B, A gives A, B.
    const auto add = [&choices, gio](GAppInfo *app) {
        const char *id = app ? gio->g_app_info_get_id(app) : nullptr;
        if (!id || !gio->g_app_info_should_show(app))
            return;
        const QString appId = QString::fromUtf8(id);
        for (const TAppChoice &c : choices) {
            if (c.Id == appId)
                return;
        }
        choices.push_back({appId, QString::fromUtf8(gio->g_app_info_get_display_name(app))});
    };
    add(fallback.get());
    for (GList *l = apps.Apps; l; l = l->next)
        add(AppOf(l));
    return choices;
}

QString AppRegistryError()
{
    const QString &error = GioLibrary().Error();
    return error.isEmpty() ? QString() : QStringLiteral("Anwendungsliste nicht verfügbar: ") + error;
}

bool OpenItemsWith(const QString &appId, const QStringList &windowsPaths)
{
    if (Starter())
        return Starter()(appId, windowsPaths);
    return StartWithGio(appId, windowsPaths);
}

TAppStarter SetAppStarter(TAppStarter starter)
{
    return std::exchange(Starter(), std::move(starter));
}

}  // namespace shellns
