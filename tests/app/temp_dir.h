#pragma once
// A fresh temporary folder for one test, removed afterwards.

#include <filesystem>
#include <string>

#include <QTemporaryDir>

namespace plotwell::test {

class TempDir {
public:
    TempDir() : dir_(QDir::tempPath() + "/plotwell-test-XXXXXX") {}
    std::filesystem::path path() const { return std::filesystem::path(dir_.path().toStdString()); }
    // A sub-folder with the given name, created.
    std::filesystem::path folder(const std::string& name) const {
        auto p = path() / name;
        std::filesystem::create_directories(p);
        return p;
    }

private:
    QTemporaryDir dir_;
};

} // namespace plotwell::test
