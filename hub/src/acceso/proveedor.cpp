/*
 * Lets the vendor's technician in with a password or a signed ticket, and carries out the vendor
 * actions. entrar_proveedor hands out a one-hour token and records it in the hub's token table,
 * while accion_proveedor is told by its caller whether the request has vendor rights. For the
 * owner's code, nuevo_codigo_dueno draws and hashes outside the database lock and restablecer
 * writes under it; only then are the sessions updated and the rows broadcast.
 */
#include "acceso/proveedor.hpp"

#include <array>
#include <vector>

#include "acceso/aparatos.hpp"
#include "acceso/limitador.hpp"
#include "acceso/sesiones.hpp"
#include "acceso/texto.hpp"
#include "bd/almacen.hpp"
#include "comun/cripto.hpp"
#include "comun/secreto.hpp"
#include "comun/texto.hpp"
#include "config/config.hpp"
#include "estado/compartido.hpp"
#include "estado/eventos.hpp"
#include "fmt/format.h"
#include "reglas/aplicar.hpp"
#include "reglas/credenciales.hpp"
#include "reglas/secretos.hpp"

namespace velantro {
namespace {

// Three random bytes give 24 bits and the mask keeps the low 20: F0 00 2A becomes 42, returned as
// 000042. Of the 1048576 possible values, the 48576 over 999999 are drawn again, where a modulo
// would favour the low codes.
std::string codigo_de_6_digitos() {
  while (true) {
    std::array<std::uint8_t, 3> b{};
    bytes_aleatorios(b);
    if (auto c = codigo_de_azar((std::uint32_t{b[0]} << 16 | std::uint32_t{b[1]} << 8 | b[2]) & 0xFFFFF)) return *c;
  }
}

struct Restablecido {
  std::string empleado_id;
  std::vector<Operacion> aplicadas;
};

// Under the database lock: the first owner in stored order, the check that no other employee
// opens with the code, and the batch. None when another employee already has the code.
std::optional<std::expected<Restablecido, Respuesta>> restablecer(EstadoHub& hub, const std::string& codigo,
                                                                  const std::string& hash_empleado,
                                                                  const std::string& hash_ajustes) {
  using R = std::optional<std::expected<Restablecido, Respuesta>>;
  // Held until the function returns, so no one can take the code between the check against the
  // other employees and the write. An empty outer optional asks for another draw; an error inside
  // it ends the request.
  auto almacen = hub.bd.bloquear();
  auto s = bd::preparar_de_tabla(*almacen, bd::SQL_LEER_TABLA, "empleados");
  if (!s) return R(std::unexpected(error_lote(s.error())));
  std::optional<Json> dueno;
  for (auto& e : bd::documentos_de_consulta(*s)) {
    if (es_dueno(e)) {
      dueno = std::move(e);
      break;
    }
  }
  if (!dueno) return R(std::unexpected(respuesta_error(ClaseError::no_encontrado, "No hay dueño registrado")));
  const std::string id = texto_en(*dueno, {"id"});
  auto en_uso = codigo_en_uso(*almacen, id, codigo, nullptr, hub.verificacion.get());
  if (!en_uso) return R(std::unexpected(error_lote(en_uso.error())));
  if (*en_uso) return std::nullopt;

  auto ajustes = bd::leer_documento(*almacen, "ajustes", "unico");
  if (!ajustes) return R(std::unexpected(error_lote(ajustes.error())));
  // Missing settings, or a stored value that is not an object, start from an empty object;
  // otherwise the other settings are kept and written back.
  Json a = ajustes->value_or(Json::object());
  if (!a.is_object()) a = Json::object();
  a["codigoRecuperacion"] = hash_ajustes;
  (*dueno)["codigo"] = hash_empleado;
  (*dueno)["activo"] = true;
  // Both hashes come from the same code and go in one batch, so the owner's own code and the
  // recovery code change together.
  const std::vector<Operacion> ops{Operacion{"empleados", std::string(TIPO_UPSERT),
                                             std::vector<Fila>{fila_nueva(id, std::move(*dueno))}, std::nullopt},
                                   Operacion{"ajustes", std::string(TIPO_UPSERT),
                                             std::vector<Fila>{fila_nueva("unico", std::move(a))}, std::nullopt}};
  auto r = aplicar_ops(*almacen, ops, nube_configurada(hub), credenciales_sistema());
  if (!r) return R(std::unexpected(error_lote(r.error())));
  return R(Restablecido{id, std::move(r->aplicadas)});
}

}  // namespace

std::optional<std::string> codigo_de_azar(std::uint32_t veinte_bits) {
  if (veinte_bits > 999999) return std::nullopt;
  return fmt::format("{:06d}", veinte_bits);
}

Respuesta entrar_proveedor(EstadoHub& hub, std::string_view clave, std::string_view boleto, const std::string& ip) {
  if (auto m = tomar_intento(hub, CUBETA_SUPER, ip)) return respuesta_bloqueo(CUBETA_SUPER, *m);
  const std::string guardada = hub.config.con([](const Config& c) { return c.super_hash; });
  const std::string_view ticket = recortar(boleto);
  // An accepted ticket is enough by itself, and the password is then not looked at. Without one,
  // an empty super_hash refuses whatever password was typed.
  const bool por_boleto =
      !ticket.empty() && boleto_aceptado(ticket, hub.id_instalacion, hub.ahora(), hub.llaves_boleto);
  if (!por_boleto && (guardada.empty() || !verificar_codigo(guardada, clave))) {
    if (guardada.empty() && boleto.empty())
      return respuesta_error(ClaseError::sin_credencial, MENSAJE_SIN_CLAVE_PROVEEDOR);
    return respuesta_error(ClaseError::sin_credencial, MENSAJE_PROVEEDOR_INCORRECTO);
  }
  // This also lifts a block that this very attempt may have started: as the fifth within the
  // window it was let through but left the address blocked.
  limpiar_intentos(hub, CUBETA_SUPER.nombre, ip);
  const std::string token = token_aleatorio();
  const auto ahora = hub.ahora();
  hub.tokens_proveedor.con([&](auto& t) {
    // Expired tokens are dropped at each successful login. The key is the token's SHA-256, so the
    // table does not hold the token that the answer carries.
    std::erase_if(t, [&](const auto& e) { return e.second <= ahora; });
    t[sha256_hex(token)] = ahora + DURACION_PROVEEDOR_MS;
  });
  return respuesta_json(200, Json{{"super", token}, {"tieneClave", !guardada.empty()}});
}

Hecho guardar_clave_proveedor(EstadoHub& hub, std::string secreto) {
  return hub.config.con([&](Config& c) {
    c.super_hash = std::move(secreto);
    return guardar_config(c, hub.carpeta_datos);
  });
}

// The store receives just the hashes, so the returned text is where the code can be read. Each
// redraw derives both hashes again.
std::expected<std::string, Respuesta> nuevo_codigo_dueno(EstadoHub& hub) {
  while (true) {
    const std::string codigo = codigo_de_6_digitos();
    // The two derivations (each its own salt) run before the store is held.
    const std::string hash_empleado = hash_secreto(codigo);
    const std::string hash_ajustes = hash_secreto(codigo);
    auto r = restablecer(hub, codigo, hash_empleado, hash_ajustes);
    if (!r) continue;  // another employee opens with it: draw again
    if (!*r) return std::unexpected(std::move(r->error()));
    actualizar_sesiones_empleado(hub, (*r)->empleado_id, false, {}, false);
    emitir_ops(hub, (*r)->aplicadas, "caja");
    return codigo;
  }
}

Respuesta accion_proveedor(EstadoHub& hub, bool proveedor, std::string_view accion, std::string_view clave) {
  if (!proveedor) return respuesta_error(ClaseError::prohibido, MENSAJE_SOLO_PROVEEDOR);
  if (accion == "clave") {
    if (caracteres(clave) < LARGO_MIN_CLAVE_PROVEEDOR)
      return respuesta_error(ClaseError::general, "La contraseña del proveedor debe tener al menos 10 caracteres");
    // The hash is derived before guardar_clave_proveedor takes the configuration lock, so the slow
    // step does not hold it.
    if (auto r = guardar_clave_proveedor(hub, hash_secreto(clave)); !r) return error_guardar_config(r.error());
    return respuesta_json(200, Json{{"ok", true}});
  }
  if (accion == "dueno") {
    auto codigo = nuevo_codigo_dueno(hub);
    if (!codigo) return std::move(codigo.error());
    return respuesta_json(200, Json{{"codigo", *codigo}, {"ok", true}});
  }
  return respuesta_error(ClaseError::general, "acción desconocida");
}

}  // namespace velantro
