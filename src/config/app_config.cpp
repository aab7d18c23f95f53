/*
 * Fills one AppConfig from four builders; its authority is separate from permission_authority()'s
 * shared instance.
 */
#include "config/app_config.hpp"

namespace morva::config {

AppConfig build_app_config() {
  return AppConfig{app_description(), package_identity(), default_window_icon(),
                   build_permission_authority()};
}

}  // namespace morva::config
