#pragma once
// Everything the shell is given at start-up, built in one pass from constant
// data. The shell adds the embedded interface's asset table beside it.
#include "config/app_description.hpp"
#include "config/grants.hpp"

namespace morva::config {

struct AppConfig {
  AppDescription description;
  PackageIdentity package;
  IconView default_window_icon;
  PermissionAuthority authority;
};

AppConfig build_app_config();

}  // namespace morva::config
