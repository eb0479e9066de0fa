#pragma once
// Loading a module (shared library) at run time and finding its entry points.

#include <string>

namespace seekmark {

class LoadedModule {
public:
    LoadedModule() = default;
    ~LoadedModule();
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    // Loads the module at `path`; on failure `Error()` tells why.
    bool Load(const std::string& path);
    bool IsLoaded() const { return handle_ != nullptr; }
    void* Symbol(const char* name) const;
    const std::string& Error() const { return error_; }

private:
    void* handle_ = nullptr;
    std::string error_;
};

// The directory of the running executable, with a trailing separator.
std::string ProgramDirectory();
// The full path of the running executable.
std::string ProgramPath();

} // namespace seekmark
