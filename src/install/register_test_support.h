// The environment the registration tests share: a temporary HOME, environment
// variables read from vars_, and a fixed hook executable.
#pragma once

#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "base/env.h"
#include "base/test_support.h"
#include "install/seams.h"

namespace nuv::install {

class RegisterEnvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env::Current().getenv = [this](const std::string& name) -> std::optional<std::string> {
      auto it = vars_.find(name);
      if (it == vars_.end()) return std::nullopt;
      return it->second;
    };
    ActiveSeams().hookExecutable = []() -> Result<std::string> { return std::string("/opt/nuv/bin/nuv"); };
  }
  void TearDown() override { ResetSeams(); }

  nuv::fixtures::TempHome home_dir_{"nuv-register-"};
  const std::string& home_ = home_dir_.Path();
  std::map<std::string, std::string> vars_;
};

}  // namespace nuv::install
