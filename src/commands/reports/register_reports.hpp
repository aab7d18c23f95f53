#pragma once
namespace morva::dispatch {
class CommandTable;
}

namespace morva::reports {
// The dashboard views, the filtered statement and the account timeline.
void register_report_commands(dispatch::CommandTable& table);
}  // namespace morva::reports
