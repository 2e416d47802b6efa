// Starts the file layer and gives each test its own empty temporary directory.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/errors.h"
#include "platform/file_layer.h"
#include "support/codes.h"
#include "support/files.h"
#include "support/temp_dir.h"

class FileLayerSession : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_CODE(file_layer_init(), kPlatOk);
        temp_.emplace("womfiles");
        ASSERT_FALSE(temp_->path().empty());
        dir_ = temp_->path();
    }
    void TearDown() override {
        temp_.reset();
        // Stopping an already stopped layer is one of the cases; the fixture only makes sure.
        (void)file_layer_shutdown();
    }

    // Joined as bytes: a Windows run-time path would read a UTF-8 name in another code page.
    std::string path(const std::string& name) const { return dir_.string() + "/" + name; }

    // Whether the file's owner may write it; false too when its status cannot be read.
    static bool owner_writable(const std::string& path) {
        auto perms = std::filesystem::status(path).permissions();
        return (perms & std::filesystem::perms::owner_write) != std::filesystem::perms::none;
    }

    std::filesystem::path dir_;

  private:
    std::optional<TempDir> temp_;
};
