#pragma once
// The start-up checks that run before any window exists.

#include <QString>
#include <optional>

namespace seekmark {

// The files that must lie beside the executable, in the order they are checked.
inline constexpr const char* kViewerModuleFile = "Vidro.ocx";
inline constexpr const char* kManifestFile = "Seekmark.exe.manifest";

// The message for the first missing file in `programDir` (with a trailing separator), or
// nothing when both are there.
std::optional<QString> MissingFileMessage(const QString& programDir);

} // namespace seekmark
