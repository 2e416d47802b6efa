/*
 * Moves whole files in and out of strings in binary mode, taking every name through utf8_path.
 */
#include "support/files.h"

#include <fstream>
#include <iterator>

std::filesystem::path utf8_path(const std::string& path) {
    // The char8_t string is what tells the path class that the bytes are UTF-8.
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

std::string read_file(const std::string& path) {
    std::ifstream in(utf8_path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so a reader can open the file
    // straight afterwards.
    std::ofstream(utf8_path(path), std::ios::binary | std::ios::trunc) << bytes;
}

std::string read_fixture(const std::string& relative) {
    return read_file(std::string(WOM_FIXTURES_DIR) + "/" + relative);
}
