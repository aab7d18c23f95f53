#pragma once
// Categories from the cloud copy, and removals made on another device.
#include <optional>
#include <string>

#include "db/connection.hpp"
#include "dispatch/codec.hpp"

namespace morva::sync {

struct SyncedCategoryInput {
  std::string id;
  std::string name;
  std::optional<std::string> type;
  std::optional<std::string> color;
  std::optional<std::string> icon;
  std::optional<std::string> product;
  std::optional<std::string> parent_id;
};
MORVA_RECORD(SyncedCategoryInput, "SyncedCategoryInput", MORVA_F(id), MORVA_F(name), MORVA_F(type),
             MORVA_F(color), MORVA_F(icon), MORVA_F(product), MORVA_F(parent_id))

inline constexpr const char* kBadSyncCollection = "Colecao de sync invalida";

Result<void> apply_synced_category(db::Connection& c, SyncedCategoryInput input);
// Removes one row of `collection` (accounts are only made inactive).
Result<void> apply_synced_delete(db::Connection& c, std::string collection, std::string id);

}  // namespace morva::sync
