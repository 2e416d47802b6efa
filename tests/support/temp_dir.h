// A fresh directory under the system's temporary directory, removed with everything in it
// when the object goes; a test that cannot get one fails rather than writing elsewhere.
#pragma once

#include <string>

class TempDir {
  public:
    // The directory is named "<prefix>-XXXXXX", so a leftover shows whose it was.
    explicit TempDir(const std::string& prefix);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Empty when the directory could not be made (the test has already failed then).
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Writes the bytes as they are (no line-end translation), making missing folders first;
    // returns the full path.
    std::string write(const std::string& name, const std::string& bytes) const;

  private:
    std::string path_;
};
