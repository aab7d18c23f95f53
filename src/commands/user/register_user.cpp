/*
 * Binds four profile handlers to the command names callers use; the two that take a payload read
 * it from the argument named "input".
 */
#include "commands/user/register_user.hpp"

#include "commands/user/user.hpp"
#include "dispatch/dispatcher.hpp"

namespace morva::user {

void register_user_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  table.add_db("get_usuario", get_usuario);
  table.add_db("create_usuario", create_usuario, arg<CreateUsuarioInput>("input"));
  table.add_db("update_usuario", update_usuario, arg<UpdateUsuarioInput>("input"));
  table.add_db("marcar_email_enviado", marcar_email_enviado);
}

}  // namespace morva::user
