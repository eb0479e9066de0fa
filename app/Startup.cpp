/*
 * The files are checked in a fixed order and the first missing one is reported; with only the
 * manifest absent, the message is "Can not find Seekmark.exe.manifest".
 */
#include "app/Startup.h"

#include <QFileInfo>

namespace seekmark {

std::optional<QString> MissingFileMessage(const QString& programDir) {
    for (const char* file : {kViewerModuleFile, kManifestFile}) {
        if (!QFileInfo::exists(programDir + QLatin1String(file)))
            return QStringLiteral("Can not find ") + QLatin1String(file);
    }
    return std::nullopt;
}

} // namespace seekmark
