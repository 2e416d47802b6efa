// Whole files as bytes, for comparing what code under test wrote, preparing what it reads,
// or reading a stored fixture. No line-end translation either way.
#pragma once

#include <filesystem>
#include <string>

std::filesystem::path utf8_path(const std::string& path);
/* A path named by UTF-8 bytes, as every test writes its paths. The Windows run-time would
   read a plain std::string in another code page, so that tree goes through this. */

std::string read_file(const std::string& path);
/* The file's bytes; empty when it cannot be read. */

void write_file(const std::string& path, const std::string& bytes);
/* Replaces the file's contents with the bytes, making the file when it is missing (the folder
   must exist). A failure is not reported: the test sees it in what is read back. */

std::string read_fixture(const std::string& relative);
/* The bytes of a file below tests/fixtures, named relative to it
   ("protocol/hello_request.xml"); empty when it cannot be read. */
