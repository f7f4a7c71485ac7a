#include "respaldos/restaurar.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bd/almacen.hpp"
#include "bd/operaciones.hpp"
#include "reglas/ayudas.hpp"
#include "reglas/marco.hpp"
#include "reglas/secretos.hpp"

namespace velantro {
namespace {

Resultado<bool> presente(bd::Conexion& c, std::string_view tabla, std::string_view id) {
  auto s = bd::preparar_de_tabla(c, bd::SQL_CONTAR_ID, tabla);
  if (!s) return fallo(std::move(s.error()));
  s->texto(1, id);
  auto fila = s->paso();
  if (!fila) return fallo(std::move(fila.error()));
  return *fila && s->columna_entero(0) > 0;
}

Resultado<bool> saltar(bd::Conexion& c, std::string_view tabla, std::string_view id, const Json& doc) {
  if (tabla == "turnos") {
    // One open shift at a time: a backup's shift never joins another.
    auto abierto = turno_actual(c);
    if (!abierto) return fallo(std::move(abierto.error()));
    if (abierto->has_value()) return true;
  }
  return saltar_por_historial(c, tabla, id, std::nullopt, doc);
}

Hecho agregar_lista(bd::Conexion& c, ContextoRestauracion& ctx, std::string_view tabla, const Json& lista) {
  if (!lista.is_array()) return {};
  for (const auto& e : lista) {
    if (!e.is_object()) continue;
    auto id = e.find("id");
    if (id == e.end() || !id->is_string()) continue;
    if (auto r = insertar_si_falta(c, ctx, tabla, id->get_ref<const std::string&>(), e); !r) return r;
  }
  return {};
}

}  // namespace

Hecho insertar_si_falta(bd::Conexion& c, ContextoRestauracion& ctx, std::string_view tabla, std::string_view id,
                        const Json& documento) {
  auto hay = presente(c, tabla, id);
  if (!hay) return fallo(std::move(hay.error()));
  if (*hay) return {};
  auto omitir = saltar(c, tabla, id, documento);
  if (!omitir) return fallo(std::move(omitir.error()));
  if (*omitir) return {};

  Json copia = documento;
  if (auto p = proteger_secretos(c, tabla, copia, std::nullopt, true); !p) {
    Error e = std::move(p.error());
    if (e.clase == ClaseError::almacen) return fallo(std::move(e));
    return fallo(Rechazo(std::move(e.mensaje)));
  }
  auto s = bd::preparar_de_tabla(c, bd::SQL_INSERTAR_DOCUMENTO, tabla);
  if (!s) return fallo(std::move(s.error()));
  s->texto(1, id).texto(2, texto_canonico(copia)).entero(3, ctx.ahora);
  if (auto r = s->ejecutar(); !r) return r;
  if (ctx.encolar) {
    std::vector<Fila> filas;
    filas.push_back(fila_nueva(std::string(id), std::move(copia)));
    const Operacion op{std::string(tabla), "upsert", std::move(filas), std::nullopt};
    auto q = c.preparar(bd::SQL_ENCOLAR_NUBE);
    if (!q) return fallo(std::move(q.error()));
    q->texto(1, op_nube_a_json(op)).entero(2, ctx.ahora);
    if (auto r = q->ejecutar(); !r) return r;
  }
  ++ctx.repuestas;
  return {};
}

Resultado<std::int64_t> restaurar_registro(bd::Conexion& c, const Json& registro, bool encolar, std::int64_t ahora) {
  // It reads before it writes: begun immediate, it waits for the write lock like a batch.
  auto t = bd::Transaccion::iniciar(c, bd::ModoTransaccion::inmediata);
  if (!t) return fallo(std::move(t.error()));
  ContextoRestauracion ctx{ahora, encolar, 0};
  if (const Json& a = miembro(registro, "ajustes"); a.is_object())
    if (auto r = insertar_si_falta(c, ctx, "ajustes", "unico", a); !r) return fallo(std::move(r.error()));
  for (auto tabla : bd::TABLAS_REGISTRO)
    if (auto r = agregar_lista(c, ctx, tabla, miembro(registro, tabla)); !r) return fallo(std::move(r.error()));
  for (std::string_view tabla : {"cortes", "bitacora"})
    if (auto r = agregar_lista(c, ctx, tabla, miembro(registro, tabla)); !r) return fallo(std::move(r.error()));
  if (const Json& turno = miembro(registro, "turno"); turno.is_object()) {
    if (auto id = turno.find("id"); id != turno.end() && id->is_string())
      if (auto r = insertar_si_falta(c, ctx, "turnos", id->get_ref<const std::string&>(), turno); !r)
        return fallo(std::move(r.error()));
  }
  if (auto r = t->confirmar(); !r) return fallo(std::move(r.error()));
  return ctx.repuestas;
}

}  // namespace velantro
