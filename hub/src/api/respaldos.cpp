#include "api/respaldos.hpp"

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
  if (!cred.admin && !cred.proveedor) return error_fijo(403, DESCARGA_SOLO_ADMIN);
  auto inst = Instantanea::abrir(h.carpeta_datos);
  if (!inst) return error_json(500, inst.error());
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
  if (!archivo) return error_json(500, archivo.error());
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
  if (!leer_credenciales(*hub, p).proveedor) return error_fijo(403, RESTAURAR_SOLO_PROVEEDOR);
  return std::nullopt;
}

Respuesta api_restaurar(const Hub& hub, Peticion& p) {
  auto registro = leer_cuerpo<Json>(p, registro_de_json);
  if (!registro) return std::move(registro.error());
  EstadoHub& h = *hub;
  if (auto no = revisar_cabeza_restaurar(hub, p)) return std::move(*no);
  const bool encolar = nube_configurada(h);
  auto n = h.bd.con([&](bd::Conexion& c) { return restaurar_registro(c, *registro, encolar, h.ahora()); });
  if (!n) return error_lote(n.error());
  emitir(h, Json{{"t", "recargar"}});
  emitir_estado(h);
  return respuesta_json(200, Json{{"ok", true}, {"repuestas", *n}});
}

}  // namespace velantro
