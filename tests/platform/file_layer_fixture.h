// Starts the file layer and gives each test its own empty temporary directory.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "platform/file_layer.h"

// SetUp starts the layer before it makes a randomly named directory, and TearDown removes that
// directory before it stops the layer, so a test body runs between one start and one stop. The
// helpers reach files through the standard library instead of the layer, which gives tests an
// independent view of what the layer left on disk.
class FileLayerSession : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(file_layer_init(), 0u);
        std::random_device seed;
        dir_ = std::filesystem::temp_directory_path() /
               ("womfiles_" + std::to_string(seed()) + "_" + std::to_string(seed()));
        std::filesystem::create_directory(dir_);
    }
    void TearDown() override {
        // The error_code overload keeps a failed removal from throwing, so the shutdown below
        // still runs.
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
        file_layer_shutdown();
    }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    static void write_file(const std::string& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    static std::string read_file(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static bool owner_writable(const std::string& path) {
        auto perms = std::filesystem::status(path).permissions();
        return (perms & std::filesystem::perms::owner_write) != std::filesystem::perms::none;
    }

    std::filesystem::path dir_;
};
