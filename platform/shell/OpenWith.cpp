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

struct TAppList {
    GList *Apps = nullptr;
    ~TAppList() { g_list_free_full(Apps, g_object_unref); }
};

TGObjectPtr<GFile> FileOf(const QString &windowsPath)
{
    const std::optional<QString> linux = kernel::WindowsToLinux(windowsPath);
    if (!linux)
        return nullptr;
    return TGObjectPtr<GFile>(g_file_new_for_path(kernel::LinuxPathToBytes(*linux).constData()));
}

QString ContentTypeOf(GFile *file)
{
    TGObjectPtr<GFileInfo> info(
        g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
    if (!info)
        return QString();
    const char *type = g_file_info_get_content_type(info.get());
    return type ? QString::fromUtf8(type) : QString();
}

bool StartWithGio(const QString &appId, const QStringList &windowsPaths)
{
    if (windowsPaths.isEmpty())
        return false;
    const TGObjectPtr<GFile> first = FileOf(windowsPaths.first());
    const QString type = first ? ContentTypeOf(first.get()) : QString();
    if (type.isEmpty())
        return false;
    TAppList apps{g_app_info_get_all_for_type(type.toUtf8().constData())};
    GAppInfo *chosen = nullptr;
    for (GList *l = apps.Apps; l; l = l->next) {
        const char *id = g_app_info_get_id(G_APP_INFO(l->data));
        if (id && appId == QString::fromUtf8(id))
            chosen = G_APP_INFO(l->data);
    }
    if (!chosen)
        return false;
    std::vector<TGObjectPtr<GFile>> files;
    GList *list = nullptr;
    for (const QString &path : windowsPaths) {
        if (TGObjectPtr<GFile> file = FileOf(path)) {
            list = g_list_append(list, file.get());
            files.push_back(std::move(file));
        }
    }
    const bool started = g_app_info_launch(chosen, list, nullptr, nullptr);
    g_list_free(list);
    return started;
}

}  // namespace

QList<TAppChoice> AppsForItem(const QString &windowsPath)
{
    QList<TAppChoice> choices;
    const TGObjectPtr<GFile> file = FileOf(windowsPath);
    const QString type = file ? ContentTypeOf(file.get()) : QString();
    if (type.isEmpty())
        return choices;
    const QByteArray typeBytes = type.toUtf8();
    TGObjectPtr<GAppInfo> fallback(g_app_info_get_default_for_type(typeBytes.constData(), FALSE));
    TAppList apps{g_app_info_get_all_for_type(typeBytes.constData())};
    const auto add = [&choices](GAppInfo *app) {
        const char *id = app ? g_app_info_get_id(app) : nullptr;
        if (!id || !g_app_info_should_show(app))
            return;
        const QString appId = QString::fromUtf8(id);
        for (const TAppChoice &c : choices) {
            if (c.Id == appId)
                return;
        }
        choices.push_back({appId, QString::fromUtf8(g_app_info_get_display_name(app))});
    };
    add(fallback.get());
    for (GList *l = apps.Apps; l; l = l->next)
        add(G_APP_INFO(l->data));
    return choices;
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
