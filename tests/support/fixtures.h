// The description-file directory of the test executable (<its directory>/qelerror),
// emptied when a test starts and removed when it ends.
#ifndef QELERROR_TESTS_FIXTURES_H
#define QELERROR_TESTS_FIXTURES_H

#include <string>

class CatalogueDir {
public:
    CatalogueDir();
    ~CatalogueDir();
    CatalogueDir(const CatalogueDir&) = delete;
    CatalogueDir& operator=(const CatalogueDir&) = delete;

    const std::string& path() const { return path_; }
    void Write(const std::string& name, const std::string& content) const;
    void MakeSubdir(const std::string& name) const;
    // A description file with the given root attributes and <Item .../> lines.
    void WriteModule(const std::string& name, const std::string& description,
                     const std::string& items) const;

private:
    std::string path_;
};

#endif
