#pragma once
// The one-row user profile (table `usuario`, always id 1). The backend stores
// what the interface sends and gives it back; it checks nothing.
#include <cstdint>
#include <optional>
#include <string>

#include "db/connection.hpp"
#include "dispatch/codec.hpp"

namespace morva::user {

struct Usuario {
  int32_t id = 1;
  std::string nome;
  std::string nascimento;
  std::string celular;
  std::string email;
  std::optional<std::string> foto;
  std::string data_cadastro;
  bool primeiro_acesso = false;
  bool email_enviado = false;
};
MORVA_RECORD(Usuario, "Usuario", MORVA_F(id), MORVA_F(nome), MORVA_F(nascimento), MORVA_F(celular),
             MORVA_F(email), MORVA_F(foto), MORVA_F(data_cadastro), MORVA_F(primeiro_acesso),
             MORVA_F(email_enviado))

struct CreateUsuarioInput {
  std::string nome;
  std::string nascimento;
  std::string celular;
  std::string email;
  std::optional<std::string> foto;
};
MORVA_RECORD(CreateUsuarioInput, "CreateUsuarioInput", MORVA_F(nome), MORVA_F(nascimento),
             MORVA_F(celular), MORVA_F(email), MORVA_F(foto))

struct UpdateUsuarioInput {
  std::string nome;
  std::string nascimento;
  std::string celular;
  std::string email;
  std::optional<std::string> foto;
};
MORVA_RECORD(UpdateUsuarioInput, "UpdateUsuarioInput", MORVA_F(nome), MORVA_F(nascimento),
             MORVA_F(celular), MORVA_F(email), MORVA_F(foto))

// The profile, or nullopt when there is none.
Result<std::optional<Usuario>> get_usuario(db::Connection& c);
// Inserts the profile; a second call fails on the primary key.
Result<Usuario> create_usuario(db::Connection& c, CreateUsuarioInput input);
// Replaces the five personal fields and returns the row as stored.
Result<Usuario> update_usuario(db::Connection& c, UpdateUsuarioInput input);
// Records that the welcome e-mail went out; no profile is not an error.
Result<void> marcar_email_enviado(db::Connection& c);

}  // namespace morva::user
