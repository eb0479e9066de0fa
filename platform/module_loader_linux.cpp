#include "platform/module_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

namespace seekmark {

LoadedModule::~LoadedModule() {
    // Modules stay mapped until the process ends: a viewer thread or a pending callback may
    // still point into it while the program is going down.
}

bool LoadedModule::Load(const std::string& path) {
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* why = dlerror();
        error_ = why ? why : "cannot load module";
        return false;
    }
    return true;
}

void* LoadedModule::Symbol(const char* name) const {
    return handle_ ? dlsym(handle_, name) : nullptr;
}

std::string ProgramPath() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return {};
    return std::string(path, static_cast<std::size_t>(n));
}

std::string ProgramDirectory() {
    std::string path = ProgramPath();
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return "./";
    path.resize(slash + 1);
    return path;
}

} // namespace seekmark
