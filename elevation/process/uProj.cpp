/*
 * Loads PROJ's library the first time projLibrary is called and looks up its functions into a
 * ProjLibrary. Either that table or the reason loading failed is kept in a function-local static,
 * so loading happens only once and a failure is thrown again as bil::Error on every later call.
 */
#include "elevation/process/uProj.h"

#include "elevation/grid/uTypes.h"

#include <QString>

#include <dlfcn.h>

#include <variant>

namespace bil {

const ProjLibrary &projLibrary()
{
    // The library the program was built against, by the name it is installed under.
    static const std::variant<ProjLibrary, QString> loaded =
        []() -> std::variant<ProjLibrary, QString> {
        // RTLD_NOW resolves every symbol now, so a broken install fails here rather than at a
        // later call.
        void *library = dlopen(RELIEVA_PROJ_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!library) return QString::fromLocal8Bit(dlerror());
        ProjLibrary p{};
        QString missing;
        // Every name is looked up, but only the first one not found is kept for the message.
        const auto find = [&](auto &function, const char *name) {
            function =
                reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
            if (!function && missing.isEmpty()) missing = QString::fromLatin1(name);
        };
        find(p.context_create, "proj_context_create");
        find(p.context_destroy, "proj_context_destroy");
        find(p.context_errno, "proj_context_errno");
        find(p.context_errno_string, "proj_context_errno_string");
        find(p.log_level, "proj_log_level");
        find(p.log_func, "proj_log_func");
        find(p.create_crs_to_crs, "proj_create_crs_to_crs");
        find(p.normalize_for_visualization, "proj_normalize_for_visualization");
        find(p.destroy, "proj_destroy");
        find(p.trans_generic, "proj_trans_generic");
        if (!missing.isEmpty()) return QStringLiteral("it has no %1").arg(missing);
        return p;
    }();
    // A failure is cached like a success: later calls throw the same message without calling
    // dlopen again.
    if (const QString *why = std::get_if<QString>(&loaded))
        throw bil::Error(
            QStringLiteral("Cannot reproject: PROJ's library \"%1\" cannot be loaded: %2")
                .arg(QString::fromLatin1(RELIEVA_PROJ_LIBRARY), *why)
                .toStdString());
    return std::get<ProjLibrary>(loaded);
}

} // namespace bil
