#include "api/cortes.hpp"

#include <fmt/format.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "acceso/control_acceso.hpp"
#include "acceso/sesiones.hpp"
#include "bd/almacen.hpp"
#include "reglas/cierre.hpp"
#include "comun/tiempo.hpp"
#include "extras/hora_corte.hpp"
#include "api/cierre.hpp"
#include "http/cuerpo_json.hpp"

namespace velantro {
namespace {

constexpr std::string_view SQL_AJUSTES = "select datos from ajustes where id = 'unico'";
constexpr std::string_view SQL_TURNO = "select datos from turnos limit 1";
constexpr std::string_view SQL_CORTES_POR_FECHA = "select datos from cortes order by json_extract(datos, '$.fecha') asc";

constexpr std::string_view SOLO_LA_CAJA = "El corte automático solo lo hace la caja principal";
constexpr std::string_view SIN_TURNO = "No hay turno abierto";
constexpr std::string_view APAGADO = "El corte automático está apagado";
constexpr std::string_view HORA_INVALIDA = "Hora de corte no válida";
constexpr std::string_view CON_DECLARACION = "El corte automático va sin declaración";
constexpr std::string_view SOLO_ADMINISTRACION = "Solo Administración";
constexpr std::string_view CERRADO_POR = "Corte automático";
constexpr std::string_view HORA_PREDETERMINADA = "04:00";

// The first row's only column as JSON; null for no row or a text that is not JSON; the store's
// error when the read fails.
Resultado<Json> primer_documento(bd::Conexion& c, std::string_view sql) {
  auto s = c.preparar(sql);
  if (!s) return fallo(std::move(s.error()));
  auto fila = s->paso();
  if (!fila) return fallo(std::move(fila.error()));
  if (!*fila) return Json(nullptr);
  auto texto = s->columna_texto(0);
  if (!texto) return Json(nullptr);
  auto d = bd::fila_de_consulta(std::move(*texto));
  return d ? std::move(*d) : Json(nullptr);
}

const date::time_zone* zona_de(const EstadoHub& hub) { return hub.zona ? hub.zona : zona_del_sistema(); }

}  // namespace

Respuesta api_corte_automatico(const Hub& hub, Peticion& p) {
  auto cierre = leer_cuerpo<Cierre>(p, cierre_de_json);
  if (!cierre) return std::move(cierre.error());
  if (!p.desde_caja()) return respuesta_error(ClaseError::prohibido, std::string(SOLO_LA_CAJA));

  EstadoHub& h = *hub;
  auto leidos = h.bd.con([](bd::Conexion& c) -> Resultado<std::pair<Json, Json>> {
    auto ajustes = primer_documento(c, SQL_AJUSTES);
    if (!ajustes) return fallo(std::move(ajustes.error()));
    auto turno = primer_documento(c, SQL_TURNO);
    if (!turno) return fallo(std::move(turno.error()));
    return std::pair{std::move(*ajustes), std::move(*turno)};
  });
  if (!leidos) return respuesta_error(ClaseError::almacen, leidos.error());
  const auto& [ajustes, turno] = *leidos;
  if (turno.is_null()) return respuesta_error(ClaseError::conflicto, std::string(SIN_TURNO));
  const std::int64_t ahora = h.ahora();
  const Json& encendido = bd::valor_en_ruta(ajustes, {"funciones", "corteAutomatico"});
  if (!encendido.is_boolean() || !encendido.get<bool>()) return respuesta_error(ClaseError::conflicto, std::string(APAGADO));
  const Json& hora = bd::valor_en_ruta(ajustes, {"corteAuto", "hora"});
  const std::string texto_hora = hora.is_string() ? hora.get<std::string>() : std::string(HORA_PREDETERMINADA);

  const Json& apertura = bd::valor_en_ruta(turno, {"horaApertura"});
  if (!apertura.is_string()) return respuesta_error(ClaseError::conflicto, std::string(SIN_TURNO));
  // ms_de_fecha gives 0 for a text it cannot read; no shift opens at the first instant of 1970.
  const std::int64_t apertura_ms = ms_de_fecha(apertura.get_ref<const std::string&>());
  if (apertura_ms == 0) return respuesta_error(ClaseError::conflicto, std::string(HORA_INVALIDA));
  const auto hora_del_dia = leer_hora_corte(texto_hora);
  if (!hora_del_dia) return respuesta_error(ClaseError::conflicto, std::string(HORA_INVALIDA));
  const date::time_zone* zona = zona_de(h);
  const auto vence = momento_del_corte(apertura_ms, *hora_del_dia, zona);
  if (!vence) return respuesta_error(ClaseError::conflicto, std::string(HORA_INVALIDA));
  if (ahora < *vence)
    return respuesta_error(ClaseError::conflicto, fmt::format("Todavía no es la hora del corte automático ({})", dia_y_hora_local(*vence, zona)));

  Json& corte = cierre->corte;
  const Json& automatico = bd::valor_en_ruta(corte, {"automatico"});
  const bool sin_declarar = corte.is_object() && (!corte.contains("declarado") || corte["declarado"].is_null());
  if (!corte.is_object() || !automatico.is_boolean() || !automatico.get<bool>() || !sin_declarar)
    return respuesta_error(ClaseError::general, std::string(CON_DECLARACION));
  corte["cerradoPor"] = std::string(CERRADO_POR);
  return cerrar_y_avisar(hub, *cierre);
}

Respuesta api_cortes_verificar(const Hub& hub, Peticion& p) {
  if (!leer_credenciales(*hub, p).admin) return respuesta_error(ClaseError::prohibido, std::string(SOLO_ADMINISTRACION));
  // Read under the lock, hashed after it: the re-sealing of every cut holds up no batch.
  auto cortes = hub->bd.con([](bd::Conexion& c) -> Resultado<std::vector<Json>> {
    auto s = c.preparar(SQL_CORTES_POR_FECHA);
    if (!s) return fallo(std::move(s.error()));
    return bd::todos_los_documentos(*s);
  });
  if (!cortes) return respuesta_error(ClaseError::almacen, cortes.error());
  const VerificacionSellos v = verificar_sellos(*cortes);
  return respuesta_json(200, Json{{"rotos", v.rotos}, {"sellados", v.sellados}});
}

}  // namespace velantro
