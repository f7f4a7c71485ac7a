#include "api/respaldos.hpp"

#include <fmt/format.h>

#include <string_view>
#include <utility>
#include <vector>

#include "acceso/sesiones.hpp"
#include "api/registro.hpp"
#include "bd/almacen.hpp"
#include "bd/instantanea.hpp"
#include "estado/compartido.hpp"
#include "estado/eventos.hpp"
#include "http/cuerpo_json.hpp"
#include "reglas/aplicar.hpp"
#include "reglas/secretos.hpp"
#include "respaldos/respaldos.hpp"
#include "respaldos/restaurar.hpp"
#include "respaldos/texto_respaldo.hpp"

namespace velantro {
namespace {

constexpr std::string_view DESCARGA_SOLO_ADMIN = "El respaldo se descarga desde Administración";
constexpr std::string_view RESTAURAR_SOLO_PROVEEDOR = "Restaurar un respaldo lo hace el proveedor desde el Súper Admin";

// The stamping service's token never leaves the register, not even to the register itself.
void blanquear_token_timbrado(Json& ajustes) {
  if (!ajustes.is_object()) return;
  auto f = ajustes.find("facturacion");
  if (f == ajustes.end() || !f->is_object()) return;
  auto s = f->find("servicio");
  if (s == f->end()) return;
  if (s->is_object())
    (*s)["token"] = "";
  else if (s->is_null())
    *s = Json{{"token", ""}};
}

Resultado<Json> registro_de_json(const Json& v) {
  auto campos = Campos::de(v, "Restaurar");
  if (!campos) return fallo(std::move(campos.error()));
  auto it = v.find("registro");
  if (it == v.end()) return fallo("missing field `registro`");
  return *it;
}

}  // namespace

Respuesta api_respaldo(const Hub& hub, Peticion& p) {
  EstadoHub& h = *hub;
  const Credenciales cred = leer_credenciales(h, p);
  if (!cred.admin && !cred.proveedor) return respuesta_error(ClaseError::prohibido, DESCARGA_SOLO_ADMIN);
  auto inst = Instantanea::abrir(h.carpeta_datos);
  if (!inst) return respuesta_error(ClaseError::almacen, inst.error());
  // Staff codes are 4 to 6 digits: their digests would fall to an offline search on any tablet.
  const bool ocultar = !p.desde_caja();
  OpcionesTextoRegistro opciones{.con_bitacora = true, .ajustar = [ocultar](std::string_view tabla, Json& doc) {
                                   if (tabla == "ajustes") blanquear_token_timbrado(doc);
                                   if (ocultar && (tabla == "ajustes" || tabla == "empleados"))
                                     doc = ocultar_secretos(tabla, doc);
                                 }};
  auto texto = std::make_shared<TextoRegistro>(std::move(*inst), std::move(opciones));
  return respuesta_flujo(flujo_de_registro(std::move(texto)), "application/json");
}

Respuesta api_respaldo_ahora(const Hub& hub, Peticion&) {
  EstadoHub& h = *hub;
  auto archivo = hacer_respaldo(h);
  if (!archivo) return respuesta_error(ClaseError::almacen, archivo.error());
  const bool encolar = nube_configurada(h);
  std::vector<Operacion> aplicadas;
  h.bd.con([&](bd::Conexion& c) {
    auto doc = bd::leer_documento(c, "ajustes", "unico");
    if (!doc || !*doc || !(*doc)->is_object()) return;
    Json ajustes = std::move(**doc);
    ajustes["ultimoRespaldo"] = fecha_respaldo(h.ahora());
    std::vector<Operacion> ops{
        Operacion{"ajustes", "upsert", std::vector<Fila>{fila_nueva("unico", std::move(ajustes))}, {}}};
    // The stamp is a courtesy to the screens: the backup itself is done.
    if (auto r = aplicar_ops(c, ops, encolar, credenciales_sistema())) aplicadas = std::move(r->aplicadas);
  });
  emitir_ops(h, aplicadas, "caja");
  return respuesta_json(200, Json{{"archivo", *archivo}, {"ok", true}});
}

std::optional<Respuesta> revisar_cabeza_restaurar(const Hub& hub, Peticion& p) {
  if (!leer_credenciales(*hub, p).proveedor) return respuesta_error(ClaseError::prohibido, RESTAURAR_SOLO_PROVEEDOR);
  return std::nullopt;
}

namespace {

// A backup's refusal is a JSON error; a text that does not read is the JSON body rule's 400.
Respuesta respuesta_revision(const Error& e) {
  if (e.mensaje == MENSAJE_IDS_NO_VALIDOS || e.mensaje == MENSAJE_CODIGOS_NO_ACEPTADOS) return respuesta_error(e);
  if (es_miembro_repetido(e)) return no_cabe(e.mensaje);
  return texto_plano(400, fmt::format("{}{}", PREFIJO_JSON_ILEGIBLE, e.mensaje));
}

}  // namespace

Respuesta api_restaurar(const Hub& hub, Peticion& p) {
  // The body (up to 256 MiB) is read one document at a time: its tree is never built whole.
  const std::string* tipo = p.cabecera("content-type");
  if (!tipo || !es_tipo_json(*tipo)) return texto_plano(415, std::string(MENSAJE_SIN_JSON));
  const std::string_view cuerpo = p.cuerpo;
  const auto primero = cuerpo.find_first_not_of(" \t\r\n");
  // Anything but an object is small to refuse the usual way.
  if (primero == std::string_view::npos || cuerpo[primero] != '{') {
    auto r = leer_cuerpo<Json>(p, registro_de_json);
    if (!r) return std::move(r.error());
  }
  auto miembros = miembros_de_objeto(cuerpo);
  if (!miembros) return respuesta_revision(miembros.error());
  std::string_view registro;
  bool hay = false;
  for (const auto& m : *miembros) {
    if (m.nombre == "registro") {
      registro = m.valor;
      hay = true;
    } else if (!es_json_valido(m.valor)) {
      return texto_plano(400, fmt::format("{}malformed JSON", PREFIJO_JSON_ILEGIBLE));
    }
  }
  if (!hay) return no_cabe("missing field `registro`");
  EstadoHub& h = *hub;
  if (auto no = revisar_cabeza_restaurar(hub, p)) return std::move(*no);
  // The validation pass runs before the store is held: nothing is written when it refuses.
  auto revision = revisar_respaldo(registro);
  if (!revision) return respuesta_revision(revision.error());
  const bool encolar = nube_configurada(h);
  auto n = h.bd.con([&](bd::Conexion& c) { return restaurar_texto(c, registro, *revision, encolar, h.ahora()); });
  if (!n) {
    if (n.error().mensaje == MENSAJE_CODIGOS_NO_ACEPTADOS) return respuesta_error(n.error());
    return error_lote(n.error());
  }
  emitir(h, Json{{"t", "recargar"}});
  emitir_estado(h);
  return respuesta_json(200, Json{{"ok", true}, {"repuestas", *n}});
}

}  // namespace velantro
