#include "reglas/marco.hpp"

#include <string>

#include "reglas/ayudas.hpp"
#include "reglas/fusion.hpp"
#include "reglas/secretos.hpp"
#include "reglas/tablas.hpp"

namespace velantro {
namespace {

// Skip when the stored row already holds the document, else write it.
Veredicto final_comun(const std::optional<Json>& guardado, Json&& d) {
  if (guardado && json_iguales(*guardado, d)) return std::optional<Json>{};
  return std::optional<Json>{std::move(d)};
}

// The hub's own writes pass only these guards and those of saltar_por_historial.
Resultado<bool> saltar_escritura_sistema(bd::Conexion& c, std::string_view tabla, const Fila& fila,
                                         const std::optional<Json>& guardado, const Json& d) {
  auto historial = saltar_por_historial(c, tabla, fila.id, guardado, d);
  if (!historial || *historial) return historial;
  if (guardado) return false;
  if (tabla == "checadas") {
    auto turno = turno_actual(c);
    if (!turno) return fallo(std::move(turno.error()));
    return !turno->has_value();
  }
  return false;
}

}  // namespace

Resultado<bool> saltar_por_historial(bd::Conexion& c, std::string_view tabla, std::string_view id,
                                     const std::optional<Json>& guardado, const Json& d) {
  if (tabla == "cortes") return guardado.has_value();
  if (tabla == "turnos") return turno_archivado(c, id);
  if (tabla == "cuentas") return turno_archivado(c, texto_de(d, "turnoId"));
  if (guardado) return false;
  if (tabla == "lineas" || tabla == "pedidos" || tabla == "eventos") {
    auto cuenta = documento_por_id(c, "cuentas", texto_de(d, "cuentaId"));
    if (!cuenta) return fallo(std::move(cuenta.error()));
    return !cuenta->has_value();
  }
  return false;
}

Veredicto revisar_fila(bd::Conexion& c, ContextoLote& ctx, std::string_view tabla, const Fila& fila,
                       const std::optional<Json>& antes) {
  const Credenciales& cred = ctx.credenciales;

  // Rights first for devices: a request without the right must learn nothing from the secrets
  // step (whether a code is taken) nor make the hub hash codes under the database lock.
  if (!cred.sistema) {
    if (auto r = derechos_previos(cred, tabla); !r) return fallo(std::move(r.error()));
  }

  auto guardado = documento_por_id(c, tabla, fila.id);
  if (!guardado) return fallo(std::move(guardado.error()));
  const std::optional<Json>& s = *guardado;

  Json d;
  if (antes && s) {
    d = fusionar_tres(*s, *antes, fila.datos);
    ajustar_contadores(d, *s, *antes, fila.datos);
  } else {
    d = fila.datos;
  }

  // A null settings document is the empty one, so the secrets step keeps the stored secrets as it
  // does for {} (written as null, they would be gone, the vendor digest included). An employee
  // written as null keeps no code: nobody can sign in as it.
  if (d.is_null() && tabla == "ajustes") d = Json::object();

  // The document's own id is always the row's: rules that follow a document's `id` (the lines
  // of an account, for one) must not be pointed elsewhere by the sender.
  if (d.is_object() && tabla != "ajustes") d["id"] = fila.id;

  if (auto r = proteger_secretos(c, tabla, d, s, cred.sistema, ctx.secretos, ctx.verificacion); !r)
    return fallo(std::move(r.error()));

  if (cred.sistema) {
    auto saltar = saltar_escritura_sistema(c, tabla, fila, s, d);
    if (!saltar) return fallo(std::move(saltar.error()));
    if (*saltar) return std::optional<Json>{};
    return final_comun(s, std::move(d));
  }

  auto ajustes = documento_por_id(c, "ajustes", "unico");
  if (!ajustes) return fallo(std::move(ajustes.error()));
  auto turno = turno_actual(c);
  if (!turno) return fallo(std::move(turno.error()));
  const Json ajustes_doc = ajustes->value_or(Json());
  const std::string turno_id = *turno ? texto_de(**turno, "id") : std::string();

  RevisionFila revision{tabla, fila, antes, s, d, ajustes_doc, *turno, turno_id};
  auto paso = reglas_tabla(c, ctx, revision);
  if (!paso) return fallo(std::move(paso.error()));
  switch (*paso) {
    case Paso::saltar: return std::optional<Json>{};
    case Paso::escribir: return std::optional<Json>{std::move(d)};
    case Paso::final_comun: break;
  }
  return final_comun(s, std::move(d));
}

}  // namespace velantro
