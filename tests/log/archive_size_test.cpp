// The archive step must see a log's real size, however large the file has grown.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "log/diagnostics_log.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A sparse file of the given size; false when the file system would have to store it all.
bool MakeSparseFile(const std::string& path, uintmax_t size) {
    std::ofstream(path, std::ios::binary) << 'L';
    std::error_code error;
    fs::resize_file(path, size, error);
    struct stat info {};
    return !error && ::stat(path.c_str(), &info) == 0 &&
           static_cast<uintmax_t>(info.st_blocks) * 512 < (uintmax_t{1} << 30);
}

std::u16string Wide(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

TEST(LogArchiveSize, AFilePastFourGibibytesIsArchivedNotTakenForASmallOne) {
    TempDir dir("womlogsize");
    ASSERT_FALSE(dir.path().empty());
    const std::string log_path = dir.file("wom_log_200612.txt");
    // 4 GiB + 1 byte: its low 32 bits say 1 byte.
    const uintmax_t size = (uintmax_t{1} << 32) + 1;
    if (!MakeSparseFile(log_path, size)) {
        GTEST_SKIP() << "no sparse files here";
    }

    DiagnosticsLog log(Wide(log_path).c_str(), false, kLogArchiveThreshold);
    ASSERT_TRUE(log.ready());
    ASSERT_TRUE(fs::exists(dir.file("wom_log_200612.txt.archive")));
    EXPECT_EQ(fs::file_size(dir.file("wom_log_200612.txt.archive")), size);
    EXPECT_FALSE(fs::exists(log_path));
}

TEST(LogArchiveSize, FourGibibytesPlusTheThresholdIsStillLarge) {
    // 4 GiB + 6,500,000 bytes: the low 32 bits equal the threshold exactly.
    TempDir dir("womlogsize");
    ASSERT_FALSE(dir.path().empty());
    const std::string log_path = dir.file("wom_log_200612.txt");
    const uintmax_t size = (uintmax_t{1} << 32) + kLogArchiveThreshold;
    if (!MakeSparseFile(log_path, size)) {
        GTEST_SKIP() << "no sparse files here";
    }
    DiagnosticsLog log(Wide(log_path).c_str(), false, kLogArchiveThreshold);
    EXPECT_TRUE(fs::exists(dir.file("wom_log_200612.txt.archive")));
    EXPECT_FALSE(fs::exists(log_path));
}

}  // namespace
