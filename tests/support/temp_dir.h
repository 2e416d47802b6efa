// A fresh directory under the system's temporary directory, removed with everything in it
// when the object goes; a test that cannot get one fails rather than writing elsewhere.
#pragma once

#include <string>

class TempDir {
  public:
    explicit TempDir(const std::string& prefix);
    /* Makes the directory, named "<prefix>-XXXXXX", so a leftover shows whose it was; a test
       failure, and an empty path(), when it cannot be made. */
    ~TempDir();
    /* Removes the directory and everything in it; a failure is ignored. */
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Empty when the directory could not be made (the test has already failed then).
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    std::string write(const std::string& name, const std::string& bytes) const;
    /* Writes the bytes as they are (no line-end translation) to name below the directory,
       making missing folders first; returns the full path. Throws std::filesystem_error when a
       folder cannot be made; a file that cannot be written is not reported (write_file). */

  private:
    std::string path_;
};
