#include "dispatch/contract.hpp"

namespace morva::dispatch {

OutJson describe_commands(const CommandTable& table) {
  ShapeBook book;
  OutJson commands = OutJson::object();
  for (const auto& name : table.names()) {
    const Command* c = table.find(name);
    OutJson args = OutJson::array();
    for (size_t k = 0; k < c->keys.size(); ++k)
      args.push_back(OutJson{{"key", c->keys[k]}, {"shape", c->arg_shapes[k](book)}});
    commands[name] =
        OutJson{{"args", std::move(args)}, {"result", c->result_shape(book)}, {"async", c->async}};
  }
  // Records in byte order, whatever order the commands met them in.
  OutJson records = OutJson::object();
  for (const auto& [name, _] : book.owners) records[name] = book.records[name];
  return OutJson{{"commands", std::move(commands)},
                 {"records", std::move(records)},
                 {"clashes", book.clashes}};
}

}  // namespace morva::dispatch
