/*
 * Builds and stores the log entries that the rules write on the hub's behalf. A call first claims
 * its type and subject for the batch, then settles the author from the session, and last inserts
 * the entry and lists it among the batch's extra rows. The insert is a droppable statement, so
 * only a lost transaction reaches the caller as an error.
 */
#include "reglas/bitacora.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "comun/cripto.hpp"
#include "comun/tiempo.hpp"
#include "reglas/ayudas.hpp"

namespace velantro {
namespace {

constexpr std::string_view SQL_INSERTAR_ENTRADA = "insert into bitacora (id, datos, actualizado) values (?1, ?2, ?3)";
constexpr std::string_view SIN_AUTOR = "—";
constexpr std::size_t LARGO_SUFIJO_ID = 6;

}  // namespace

Hecho anotar_bitacora(bd::Conexion& c, ContextoLote& ctx, std::string_view tipo, std::string_view sujeto,
                      std::string_view por, std::string_view texto, std::string_view turno_id, const Json& extra) {
  std::string clave = std::string(tipo) + ":" + std::string(sujeto);
  // The key is claimed before anything is written, so a repeated call returns success at once,
  // even when the first insert was dropped.
  if (!ctx.claves_bitacora.insert(std::move(clave)).second) return {};

  const std::int64_t ahora = ctx.ahora();
  // Entries of one batch can share the same time; the random suffix keeps their ids apart.
  const std::string id = "b-caja-" + std::to_string(ahora) + "-" + token_aleatorio().substr(0, LARGO_SUFIJO_ID);
  const auto empleados = empleados_en_sesion(c, ctx);
  // Tested before the list is used, since a lost transaction would otherwise look like a session
  // with nobody in it.
  if (ctx.transaccion_perdida) return fallo(*ctx.transaccion_perdida);
  std::vector<std::string> nombres;
  for (const auto& e : empleados) nombres.push_back(e.nombre);
  nombres.erase(std::unique(nombres.begin(), nombres.end()), nombres.end());

  // The person is the session's, not the device's free text: antifraud counts by it.
  Autor autor = autor_de_sesion(empleados, por);
  if (autor.por.empty()) autor.por = SIN_AUTOR;

  Json datos = Json::object();
  datos["cuentaId"] = std::string(sujeto);
  if (extra.is_object())
    for (const auto& [k, v] : extra.items()) datos[k] = v;

  Json entrada = Json::object();
  entrada["id"] = id;
  entrada["hora"] = fecha_rfc3339_ms(ahora);
  entrada["por"] = autor.por;
  if (!autor.id.empty()) entrada["porId"] = autor.id;
  if (!autor.dijo.empty()) entrada["dijo"] = autor.dijo;
  entrada["tipo"] = std::string(tipo);
  entrada["texto"] = std::string(texto);
  entrada["turnoId"] = turno_id.empty() ? Json() : Json(std::string(turno_id));
  entrada["origen"] = "caja";
  entrada["sesion"] = nombres;
  entrada["datos"] = std::move(datos);

  if (auto r = abrir_descartable(c, ctx); !r) return r;
  auto s = c.preparar(SQL_INSERTAR_ENTRADA);
  if (!s) return descartar_error(c, ctx, s.error());
  s->texto(1, id).texto(2, texto_canonico(entrada)).entero(3, ahora);
  if (auto r = s->ejecutar(); !r) return descartar_error(c, ctx, r.error());
  // Listed only after the insert worked, so a dropped entry is not reported as written. `entrada`
  // is moved here and must not be used afterwards.
  ctx.filas_extra.emplace_back("bitacora", fila_nueva(id, std::move(entrada)));
  return {};
}

}  // namespace velantro
