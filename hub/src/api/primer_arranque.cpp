/*
 * Stores the local key and the codes typed in the first-run dialog. The body becomes four trimmed
 * texts, and each one that is still pending or was filled in is checked before anything is
 * written. The key goes first, into the config file; the codes follow as hashes, in one system
 * batch built under the database lock. What the batch applied is then broadcast, and the answer
 * lists what is still pending.
 */
#include "api/primer_arranque.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "acceso/seguridad.hpp"
#include "acceso/sesiones.hpp"
#include "acceso/texto.hpp"
#include "api/configuracion.hpp"
#include "bd/almacen.hpp"
#include "config/config.hpp"
#include "estado/compartido.hpp"
#include "estado/eventos.hpp"
#include "http/cuerpo_json.hpp"
#include "reglas/aplicar.hpp"
#include "reglas/secretos.hpp"

namespace velantro {
namespace {

constexpr std::string_view CODIGO_MAL_FORMADO = "Los códigos son de 4 a 6 dígitos";
constexpr std::string_view DUENO_IGUAL_AUTORIZACION = "El código del dueño y el de autorización deben ser distintos";
constexpr std::string_view CODIGO_AJENO = "Ese código ya lo usa alguien más";

// The four texts in clear, as typed; an empty one means the dialog sent nothing for it.
struct PrimerArranque {
  std::string clave_local, codigo_dueno, codigo_autorizacion, codigo_panel_ventas;
};

// Walks pairs of member name and destination, so the first member that fails to read ends the
// parse with its error. Trimming here lets later steps test for empty alone.
Resultado<PrimerArranque> primer_arranque_de_json(const Json& v) {
  auto campos = Campos::de(v, "PrimerArranque");
  if (!campos) return fallo(std::move(campos.error()));
  PrimerArranque r;
  for (auto [nombre, destino] : {std::pair{"claveLocal", &r.clave_local}, std::pair{"codigoDueno", &r.codigo_dueno},
                                 std::pair{"codigoAutorizacion", &r.codigo_autorizacion},
                                 std::pair{"codigoPanelVentas", &r.codigo_panel_ventas}}) {
    auto t = campos->texto(nombre);
    if (!t) return fallo(std::move(t.error()));
    *destino = std::string(recortar(*t));
  }
  return r;
}

bool pendiente(const std::vector<std::string>& lista, std::string_view nombre) {
  return std::ranges::find(lista, nombre) != lista.end();
}

// Only ASCII digits count: "0042" passes, "123" and "1234567" fail on length, "12a4" on its
// letter.
bool de_4_a_6_digitos(std::string_view t) {
  return t.size() >= 4 && t.size() <= 6 && std::ranges::all_of(t, [](char c) { return c >= '0' && c <= '9'; });
}

// The format check comes first, so the message that repeats the code only ever repeats 4 to 6
// digits.
std::optional<Respuesta> revisar_codigo(std::string_view codigo) {
  if (!de_4_a_6_digitos(codigo)) return respuesta_error(ClaseError::general, CODIGO_MAL_FORMADO);
  if (std::ranges::find(CODIGOS_FACILES, codigo) != CODIGOS_FACILES.end())
    return respuesta_error(ClaseError::general, "El código " + std::string(codigo) + " es demasiado fácil: elige otro");
  return std::nullopt;
}

// Either a refusal to answer with, and then no operations, or the operations the batch applied,
// for the broadcast.
struct Aplicado {
  std::optional<Respuesta> rechazo;
  std::vector<Operacion> aplicadas;
};

// Steps under the database lock: the owner's code (unique among the staff), the settings codes,
// one system batch.
Aplicado guardar_codigos(EstadoHub& h, bd::Conexion& c, const PrimerArranque& pa) {
  std::vector<Operacion> ops;
  if (!pa.codigo_dueno.empty()) {
    auto s = bd::preparar_de_tabla(c, bd::SQL_LEER_TABLA, "empleados");
    if (!s) return {error_lote(s.error()), {}};
    auto empleados = bd::todos_los_documentos(*s);
    if (!empleados) return {error_lote(empleados.error()), {}};
    auto dueno = std::ranges::find_if(*empleados, es_dueno);
    if (dueno != empleados->end()) {
      const Json& id = (*dueno)["id"];
      const std::string id_texto = id.is_string() ? id.get<std::string>() : std::string();
      auto en_uso = codigo_en_uso(c, id_texto, pa.codigo_dueno, nullptr, h.verificacion.get());
      if (!en_uso) return {error_lote(en_uso.error()), {}};
      if (*en_uso) return {respuesta_error(ClaseError::general, CODIGO_AJENO), {}};
      // The upsert carries a whole document, so the owner's is copied and only its code replaced;
      // the other fields go back as they were read.
      Json doc = *dueno;
      doc["codigo"] = hash_secreto(pa.codigo_dueno);
      ops.push_back(Operacion{"empleados", "upsert", std::vector<Fila>{fila_nueva(id_texto, std::move(doc))}, {}});
    }
  }
  if (!pa.codigo_autorizacion.empty() || !pa.codigo_panel_ventas.empty()) {
    auto ajustes = bd::leer_documento(c, "ajustes", "unico");
    // No settings document (or one that is no object): these codes have nowhere to go.
    if (ajustes && *ajustes && (*ajustes)->is_object()) {
      Json doc = std::move(**ajustes);
      // The two codes live at different depths: this one under "seguridad", the sales-panel one at
      // the top level. A code left empty keeps its stored value.
      if (!pa.codigo_autorizacion.empty())
        bd::poner_en_ruta(doc, {"seguridad", "codigoAutorizacion"}, hash_secreto(pa.codigo_autorizacion));
      if (!pa.codigo_panel_ventas.empty()) doc["codigoPanelVentas"] = hash_secreto(pa.codigo_panel_ventas);
      ops.push_back(Operacion{"ajustes", "upsert", std::vector<Fila>{fila_nueva("unico", std::move(doc))}, {}});
    }
  }
  const bool encolar = nube_configurada(h);
  // Owner and settings go in a single call, so one result decides the answer for both.
  auto r = aplicar_ops(c, ops, encolar, credenciales_sistema());
  if (!r) return {error_lote(r.error()), {}};
  return {std::nullopt, std::move(r->aplicadas)};
}

}  // namespace

Respuesta api_primer_arranque(const Hub& hub, Peticion& p) {
  auto pa = leer_cuerpo<PrimerArranque>(p, primer_arranque_de_json);
  if (!pa) return std::move(pa.error());
  EstadoHub& h = *hub;

  // Read before anything changes: this list decides which fields may not be skipped.
  const auto pendientes = seguridad_pendiente(h);
  if (pendiente(pendientes, "claveLocal") || !pa->clave_local.empty())
    if (auto no = rechazo_clave_local(pa->clave_local)) return respuesta_error(ClaseError::general, *no);
  for (auto [nombre, codigo] :
       {std::pair{"codigoDueno", &pa->codigo_dueno}, std::pair{"codigoAutorizacion", &pa->codigo_autorizacion},
        std::pair{"codigoPanelVentas", &pa->codigo_panel_ventas}}) {
    // A pending code left empty is refused too, as it has no four digits. One that is not pending
    // may stay empty.
    if (pendiente(pendientes, nombre) || !codigo->empty())
      if (auto no = revisar_codigo(*codigo)) return std::move(*no);
  }
  // Two empty codes are equal as well, hence the first test: "4821" twice is refused, two blanks
  // are not.
  if (!pa->codigo_dueno.empty() && pa->codigo_dueno == pa->codigo_autorizacion)
    return respuesta_error(ClaseError::general, DUENO_IGUAL_AUTORIZACION);

  if (!pa->clave_local.empty()) {
    // Hashed before the config lock is taken, so the lock is not held during that work.
    const std::string clave_hash = hash_secreto(pa->clave_local);
    auto c = h.config.bloquear();
    c->clave_hash = clave_hash;
    c->asistente_hecho = true;
    c->id_instalacion = h.id_instalacion;
    // The key stays in memory; no code is stored while the file cannot be written.
    if (auto g = guardar_config(*c, h.carpeta_datos); !g) return error_guardar_config(g.error());
  }

  Aplicado hecho = h.bd.con([&](bd::Conexion& c) { return guardar_codigos(h, c, *pa); });
  if (hecho.rechazo) return std::move(*hecho.rechazo);
  emitir_ops(h, hecho.aplicadas, "caja");
  // The pending list is computed again here, so it reflects the key and codes just stored.
  return respuesta_json(200, Json{{"ok", true}, {"seguridadPendiente", lista_textos(seguridad_pendiente(h))}});
}

}  // namespace velantro
