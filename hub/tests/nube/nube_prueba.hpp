// What the cloud tests share: a cloud project of their own in the fakes (a PostgreSQL database
// copied from the project's schema, behind a gateway that signs in and serves the tables), and
// a hub state without a runtime whose caja.json points at it, with every broadcast collected.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bd/almacen.hpp"
#include "config/config.hpp"
#include "fakes/falsos.hpp"
#include "nube/bajada.hpp"
#include "nube/cliente.hpp"
#include "nube/subida.hpp"
#include "soporte/hub_con_registro.hpp"

namespace velantro::pruebas {

// One project, dropped with the object. `vieja`: without the tables newer projects have.
class NubeFalsa {
 public:
  explicit NubeFalsa(bool vieja = false) : espacio_(Espacio::nuevo(Json{{"nube", Json{{"vieja", vieja}}}})) {}
  ~NubeFalsa() {
    try {
      llamar_control("DELETE", "/_control/espacios/" + espacio_.id());
    } catch (...) {
    }
  }
  NubeFalsa(const NubeFalsa&) = delete;
  NubeFalsa& operator=(const NubeFalsa&) = delete;

  const Espacio& espacio() const { return espacio_; }
  std::string llave() const { return espacio_.respuesta()["nube"]["llave"].get<std::string>(); }
  std::string correo() const { return espacio_.respuesta()["nube"]["correo"].get<std::string>(); }
  std::string clave() const { return espacio_.respuesta()["nube"]["clave"].get<std::string>(); }
  ConfigNube config(bool tls = false) const {
    return ConfigNube{tls ? espacio_.base_tls() : espacio_.base(), llave(), correo(), clave()};
  }

  // Runs SQL as the project's owner; the rows, every value as PostgreSQL's text.
  // `sin_triggers`: the times given stay as given and a delete leaves no tombstone.
  std::vector<Json> sql(std::string_view texto, Json params = Json::array(), bool sin_triggers = false) const {
    Json r = llamar_control("POST", "/_control/espacios/" + espacio_.id() + "/sql",
                            Json{{"sql", texto}, {"params", std::move(params)}, {"sin_triggers", sin_triggers}}, 60000);
    return r["filas"].get<std::vector<Json>>();
  }
  // Rows with the times given: (id, datos as JSON text, actualizado text).
  void sembrar(std::string_view tabla,
               const std::vector<std::tuple<std::string, std::string, std::string>>& filas) const {
    Json lista = Json::array();
    for (auto& [id, datos, hora] : filas)
      lista.push_back(Json{{"id", id}, {"datos", Json::parse(datos)}, {"actualizado", hora}});
    sql("insert into public.\"" + std::string(tabla) +
            "\" (id, datos, actualizado) select x->>'id', x->'datos', (x->>'actualizado')::timestamptz "
            "from jsonb_array_elements($1::jsonb) x on conflict (id) do update set datos = excluded.datos, "
            "actualizado = excluded.actualizado",
        Json::array({lista.dump()}), true);
  }
  // {revocar: true} refuses every token issued so far; {vida_s: n}: the life of new ones.
  void ajustar(const Json& c) const { llamar_control("POST", "/_control/espacios/" + espacio_.id() + "/nube", c); }

  std::vector<Grabada> lecturas() const { return espacio_.peticiones("nube"); }
  std::vector<Grabada> entradas() const { return espacio_.peticiones("nube_entrada"); }

 private:
  Espacio espacio_;
};

// The request target after the space's base and "/rest/v1/".
inline std::string ruta_rest(const Grabada& g) {
  const auto i = g.destino.find("/rest/v1/");
  return i == std::string::npos ? g.destino : g.destino.substr(i + 9);
}

// The paths of the reads of one table, in order.
inline std::vector<std::string> consultas(const NubeFalsa& nube, std::string_view tabla) {
  std::vector<std::string> v;
  for (const Grabada& g : nube.lecturas()) {
    std::string r = ruta_rest(g);
    if (r.starts_with(std::string(tabla) + "?")) v.push_back(std::move(r));
  }
  return v;
}

// The hub's writes (POST and DELETE under /rest/v1), as "METHOD path", in order.
inline std::vector<std::string> escrituras(const NubeFalsa& nube) {
  std::vector<std::string> v;
  for (const Grabada& g : nube.lecturas())
    if (g.metodo != "GET") v.push_back(g.metodo + " " + ruta_rest(g));
  return v;
}

// A hub state with a store, its caja.json pointing at the project, and its outside services
// trusting the fakes' CA with short limits.
class HubNube {
 public:
  explicit HubNube(const NubeFalsa& nube, bool tls = false) : sesion_(nueva_sesion(nube.config(tls))) {
    estado().config.con([&](Config& c) { c.nube = nube.config(tls); });
    estado().servicios = servicios();
  }

  EstadoHub& estado() { return base_.estado(); }
  const Hub& hub() const { return base_.hub(); }
  SesionNube& sesion() { return sesion_; }
  Hecho bajar() { return bajar_nube(estado(), sesion_); }
  // One cycle of the cloud loop, its session kept from one call to the next.
  FinCiclo ciclo() { return ciclo_nube(estado(), ciclo_); }
  const CicloNube& memoria() const { return ciclo_; }

  // A queue row with that `op` text, as the write path leaves one; its `n`.
  std::int64_t encolar(const std::string& op, std::int64_t hora = 1) {
    return estado().bd.con([&](bd::Conexion& c) -> std::int64_t {
      auto s = c.preparar("insert into cola_nube (op, hora) values (?1, ?2) returning n");
      if (!s) return -1;
      s->texto(1, op).entero(2, hora);
      auto f = s->paso();
      return f && *f ? s->columna_entero(0) : -1;
    });
  }
  // Rows of a query, each column as text (null as "∅").
  std::vector<std::vector<std::string>> filas(const std::string& sql) {
    return estado().bd.con([&](bd::Conexion& c) {
      std::vector<std::vector<std::string>> v;
      auto s = c.preparar(sql);
      if (!s) return v;
      while (true) {
        auto f = s->paso();
        if (!f || !*f) break;
        std::vector<std::string> fila;
        for (int i = 0; i < sqlite3_column_count(s->crudo()); ++i) {
          const auto* t = sqlite3_column_text(s->crudo(), i);
          fila.push_back(t ? reinterpret_cast<const char*>(t) : "∅");
        }
        v.push_back(std::move(fila));
      }
      return v;
    });
  }
  void sql_local(const std::string& sql) {
    estado().bd.con([&](bd::Conexion& c) { ASSERT_TRUE(c.ejecutar(sql).has_value()) << sql; });
  }
  // The broadcasts of that kind ("aviso", "estado", ...) so far.
  std::vector<Json> eventos(std::string_view tipo) {
    std::vector<Json> v;
    for (const auto& t : base_.eventos()) {
      Json j = Json::parse(t);
      if (j.value("t", "") == tipo) v.push_back(std::move(j));
    }
    return v;
  }

  std::optional<Json> leer(std::string_view tabla, const std::string& id) {
    auto d = estado().bd.con([&](bd::Conexion& c) { return bd::leer_documento(c, tabla, id); });
    return d ? *d : std::nullopt;
  }
  std::int64_t entero(const std::string& sql) {
    return estado().bd.con([&](bd::Conexion& c) -> std::int64_t {
      auto s = c.preparar(sql);
      if (!s) return -1;
      auto f = s->paso();
      return f && *f ? s->columna_entero(0) : -1;
    });
  }
  void guardar(std::string_view tabla, const std::string& id, const Json& datos) { base_.guardar(tabla, id, datos); }
  // A local row with that `actualizado`.
  void guardar_con_hora(std::string_view tabla, const std::string& id, const Json& datos, std::int64_t ms) {
    estado().bd.con([&](bd::Conexion& c) {
      auto s = bd::preparar_de_tabla(c, bd::SQL_GUARDAR_DOCUMENTO, tabla);
      ASSERT_TRUE(s.has_value());
      s->texto(1, id).texto(2, texto_canonico(datos)).entero(3, ms);
      ASSERT_TRUE(s->ejecutar().has_value());
    });
  }
  // The "ops" events broadcast so far.
  std::vector<Json> eventos_ops() {
    std::vector<Json> v;
    for (const auto& t : base_.eventos()) {
      Json j = Json::parse(t);
      if (j.value("t", "") == "ops") v.push_back(std::move(j));
    }
    return v;
  }
  Config config() { return estado().config.copia(); }
  Config config_guardada() { return cargar_config(estado().carpeta_datos).config; }

 private:
  static ServiciosHub servicios() {
    ServiciosHub s;
    s.ca = ca_falsos();
    s.nube = std::chrono::milliseconds(10000);
    return s;
  }
  SesionNube nueva_sesion(const ConfigNube& c) { return nueva_sesion_nube(c, servicios()); }

  HubConRegistro base_;
  SesionNube sesion_;
  CicloNube ciclo_;
};

}  // namespace velantro::pruebas
