/*
 * Answers small questions about the hub, each inside one hold of a lock, and hands back values
 * that outlive it. Counts and registro_vacio pass a store error on. The settings and employee
 * reads turn it into null or an empty list, so their callers cannot tell a failed read from absent
 * data.
 */
#include "estado/compartido.hpp"

#include "bd/almacen.hpp"

namespace velantro {
namespace {

constexpr std::string_view SQL_CONTAR_COLA = "select count(*) from cola_nube";
constexpr std::string_view SQL_CONTAR_RECHAZADAS = "select count(*) from cola_rechazada";

Resultado<std::int64_t> contar(EstadoHub& hub, std::string_view sql) {
  return hub.bd.con([&](bd::Conexion& c) -> Resultado<std::int64_t> {
    auto s = c.preparar(sql);
    if (!s) return fallo(std::move(s.error()));
    auto fila = s->paso();
    if (!fila) return fallo(std::move(fila.error()));
    return *fila ? s->columna_entero(0) : 0;
  });
}

}  // namespace

Resultado<std::int64_t> estado_cola(EstadoHub& hub) { return contar(hub, SQL_CONTAR_COLA); }

Resultado<std::int64_t> rechazadas_nube(EstadoHub& hub) { return contar(hub, SQL_CONTAR_RECHAZADAS); }

bool nube_configurada(EstadoHub& hub) {
  return hub.config.con([](const Config& c) { return c.nube.has_value(); });
}

Config copia_config(EstadoHub& hub) { return hub.config.copia(); }

Json leer_ajustes(EstadoHub& hub) {
  auto d = hub.bd.con([](bd::Conexion& c) { return bd::leer_documento(c, "ajustes", "unico"); });
  // The first test is a failed read, the second a missing document.
  if (!d || !*d) return nullptr;
  return std::move(**d);
}

std::vector<Json> leer_empleados(EstadoHub& hub) {
  return hub.bd.con([](bd::Conexion& c) -> std::vector<Json> {
    auto s = bd::preparar_de_tabla(c, bd::SQL_LEER_TABLA, "empleados");
    if (!s) return {};
    return bd::documentos_de_consulta(*s);
  });
}

// The by-value parameter owns the hold, so the caller must lock again before using the store
// further.
Resultado<bool> registro_vacio(Guardado<bd::Conexion>::Bloqueo bd) { return bd::sin_ajustes(*bd); }

Json lista_textos(const std::vector<std::string>& textos) {
  // Starting from an array makes an empty input [] and not null.
  Json lista = Json::array();
  for (const auto& t : textos) lista.push_back(t);
  return lista;
}

}  // namespace velantro
