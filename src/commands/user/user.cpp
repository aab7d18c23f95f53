/*
 * Reads and writes the single profile row, id 1, through the connection passed in. Both reads
 * share one SELECT and one row mapper, so get_usuario and update_usuario see the same columns,
 * while create_usuario assembles its result from the input. Input is bound as parameters, never
 * spliced into the SQL.
 */
#include "commands/user/user.hpp"

#include "support/clock.hpp"

namespace morva::user {
namespace {

// Column order is a contract with usuario_from_row, which reads by position: inserting a column
// shifts the indexes after it.
constexpr std::string_view kSelectUsuario = R"(
SELECT id, nome, nascimento, celular, email, foto, data_cadastro, primeiro_acesso, email_enviado
FROM usuario WHERE id = 1)";

// The flags are true only for exactly 1; any other stored integer is false.
Usuario usuario_from_row(const db::Row& r) {
  return Usuario{
      .id = r.i32(0),
      .nome = r.text(1),
      .nascimento = r.text(2),
      .celular = r.text(3),
      .email = r.text(4),
      .foto = r.opt_text(5),
      .data_cadastro = r.text(6),
      .primeiro_acesso = r.i64(7) == 1,
      .email_enviado = r.i64(8) == 1,
  };
}

}  // namespace

Result<std::optional<Usuario>> get_usuario(db::Connection& c) {
  return c.query_opt(kSelectUsuario, usuario_from_row);
}

Result<Usuario> create_usuario(db::Connection& c, CreateUsuarioInput input) {
  // Taken once so the stored row and the returned profile carry the same timestamp.
  std::string data_cadastro = clock::now_rfc3339();
  // email_enviado is left to the column's default; the result reports false, which holds only
  // while that default isn't 1.
  MORVA_TRY(c.execute(R"(
INSERT INTO usuario (id, nome, nascimento, celular, email, foto, data_cadastro, primeiro_acesso)
VALUES (1, ?1, ?2, ?3, ?4, ?5, ?6, 0))",
                      input.nome, input.nascimento, input.celular, input.email, input.foto,
                      data_cadastro));
  // Built from what was written: the row is not read back.
  return Usuario{
      .id = 1,
      .nome = std::move(input.nome),
      .nascimento = std::move(input.nascimento),
      .celular = std::move(input.celular),
      .email = std::move(input.email),
      .foto = std::move(input.foto),
      .data_cadastro = std::move(data_cadastro),
      .primeiro_acesso = false,
      .email_enviado = false,
  };
}

Result<Usuario> update_usuario(db::Connection& c, UpdateUsuarioInput input) {
  MORVA_TRY(c.execute(R"(
UPDATE usuario SET nome=?1, nascimento=?2, celular=?3, email=?4, foto=?5 WHERE id = 1)",
                      input.nome, input.nascimento, input.celular, input.email, input.foto));
  // Without a profile the update changed nothing and this reports "no rows".
  return c.query_one(kSelectUsuario, usuario_from_row);
}

Result<void> marcar_email_enviado(db::Connection& c) {
  MORVA_TRY(c.execute("UPDATE usuario SET email_enviado = 1 WHERE id = 1"));
  return {};
}

}  // namespace morva::user
