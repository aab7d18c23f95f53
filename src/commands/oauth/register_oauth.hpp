#pragma once
namespace morva::dispatch {
class CommandTable;
}

namespace morva::oauth {
// start_google_oauth_server, cancel_google_oauth_server, exchange_google_oauth_code.
void register_oauth_commands(dispatch::CommandTable& table);
}  // namespace morva::oauth
