// The crash storm's batches and what is checked after every kill: the register as the kill left
// it, caja.json and the backups. Only tormenta_test.cpp includes it.
#pragma once
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bd/sqlite.hpp"
#include "caja_fiabilidad.hpp"
#include "config/config.hpp"
#include "respaldos/respaldos.hpp"

namespace velantro::tormenta {

namespace fs = std::filesystem;

// Batch k of a waiter: an even one opens account k/2 with one line and takes one unit of stock;
// the odd one after it pays that account (the payment takes the next folio).
inline std::string id_lote(int cliente, int k) {
  return "tormenta-" + std::to_string(cliente) + "-" + std::to_string(k);
}
inline std::string id_cuenta(int cliente, int k) { return fmt::format("c{}-{}", cliente, k / 2); }
inline std::string id_linea(int cliente, int k) { return fmt::format("l{}-{}", cliente, k / 2); }
inline int precio(int cliente, int k) { return 10 + (cliente * 7 + k / 2) % 90; }

inline Json cuenta_abierta(int cliente, int k) {
  return Json{{"turnoId", "t1"}, {"estatus", "abierta"}, {"nombre", "Mesa " + id_cuenta(cliente, k)}};
}

inline Json cuerpo_lote(int cliente, int k) {
  auto upsert = [](std::string_view tabla, Json fila) {
    return Json{{"tabla", tabla}, {"tipo", "upsert"}, {"filas", Json::array({std::move(fila)})}};
  };
  Json ops = Json::array();
  if (k % 2 == 0) {
    ops.push_back(upsert("cuentas", Json{{"id", id_cuenta(cliente, k)}, {"datos", cuenta_abierta(cliente, k)}}));
    ops.push_back(upsert(
        "lineas",
        Json{{"id", id_linea(cliente, k)},
             {"datos",
              {{"cuentaId", id_cuenta(cliente, k)}, {"precio", precio(cliente, k)}, {"nombreProducto", "Tacos"}}}}));
    // A counter moves by the sender's difference, whatever the values it last saw.
    ops.push_back(upsert(
        "insumos", Json{{"id", pruebas::INSUMO}, {"antes", {{"existencia", 1}}}, {"datos", {{"existencia", 0}}}}));
  } else {
    Json pagada = cuenta_abierta(cliente, k);
    pagada["estatus"] = "pagada";
    pagada["pagos"] = Json::array({Json{{"monto", precio(cliente, k)}, {"metodo", "Efectivo"}}});
    ops.push_back(upsert(
        "cuentas", Json{{"id", id_cuenta(cliente, k)}, {"antes", cuenta_abierta(cliente, k)}, {"datos", pagada}}));
  }
  return Json{{"ops", ops}, {"de", "tableta-" + std::to_string(cliente)}, {"idLote", id_lote(cliente, k)}};
}

// What a waiter knows: batches below `siguiente` were acknowledged; batch `siguiente` was sent
// without an answer when `pendiente`, so it may or may not be stored.
struct Mesero {
  int siguiente = 0;
  bool pendiente = false;
};

// The register as a restart finds it, read through SQLite's JSON functions.
struct Foto {
  std::string integridad;
  std::set<std::string> lotes;
  std::map<std::string, std::string> estatus;   // account id → estatus
  std::map<std::string, std::int64_t> folios;   // paid account id → folio
  std::map<std::string, std::int64_t> precios;  // line id → precio
  std::int64_t existencia = -1, folio_siguiente = -1;
  // (tabla, id) of every queued row, and the accounts queued as paid.
  std::set<std::pair<std::string, std::string>> en_cola;
  std::set<std::string> pagadas_en_cola;
};

// Read from a copy of the store and its log, so the next start finds the files exactly as the
// kill left them (opening them here would recover and checkpoint them first).
inline Foto tomar_foto(const fs::path& datos, const fs::path& copia) {
  Foto f;
  fs::remove_all(copia);
  fs::create_directories(copia);
  for (const char* nombre : {"registro.db", "registro.db-wal"})
    if (fs::exists(datos / nombre)) fs::copy_file(datos / nombre, copia / nombre);
  auto c = bd::Conexion::abrir(copia / "registro.db");
  EXPECT_TRUE(c.has_value()) << c.error().mensaje;
  if (!c) return f;
  auto filas = [&](std::string_view sql, auto&& fila) {
    auto s = c->preparar(sql);
    EXPECT_TRUE(s.has_value()) << sql;
    if (!s) return;
    while (auto r = s->paso()) {
      if (!*r) break;
      fila(*s);
    }
  };
  auto texto = [](bd::Sentencia& s, int i) { return s.columna_texto(i).value_or(""); };
  filas("pragma integrity_check", [&](bd::Sentencia& s) { f.integridad += texto(s, 0); });
  filas("select id from lotes_aplicados", [&](bd::Sentencia& s) { f.lotes.insert(texto(s, 0)); });
  filas("select id, json_extract(datos, '$.estatus'), json_extract(datos, '$.folio') from cuentas",
        [&](bd::Sentencia& s) {
          f.estatus[texto(s, 0)] = texto(s, 1);
          if (!s.columna_nula(2)) f.folios[texto(s, 0)] = s.columna_entero(2);
        });
  filas("select id, json_extract(datos, '$.precio') from lineas",
        [&](bd::Sentencia& s) { f.precios[texto(s, 0)] = s.columna_entero(1); });
  filas("select json_extract(datos, '$.existencia') from insumos where id = '" + std::string(pruebas::INSUMO) + "'",
        [&](bd::Sentencia& s) { f.existencia = s.columna_entero(0); });
  filas("select json_extract(datos, '$.ticket.folioSiguiente') from ajustes where id = 'unico'",
        [&](bd::Sentencia& s) { f.folio_siguiente = s.columna_entero(0); });
  filas(
      "select json_extract(op, '$.tabla'), json_extract(fila.value, '$.id'), "
      "json_extract(fila.value, '$.datos.estatus') from cola_nube, json_each(op, '$.filas') as fila "
      "union all select json_extract(op, '$.tabla'), id.value, null from cola_nube, json_each(op, '$.ids') as id",
      [&](bd::Sentencia& s) {
        f.en_cola.emplace(texto(s, 0), texto(s, 1));
        if (texto(s, 0) == "cuentas" && texto(s, 2) == "pagada") f.pagadas_en_cola.insert(texto(s, 1));
      });
  return f;
}

struct Cuentas {
  int reconocidos = 0, perdidos = 0, parciales = 0, fantasmas = 0, sin_cola = 0;
};

// Every batch against the register: stored whole or not at all, every acknowledged one stored,
// none stored that was never sent, the counters moved once per stored batch.
inline Cuentas revisar_foto(const Foto& f, const std::vector<Mesero>& meseros) {
  Cuentas n;
  EXPECT_EQ(f.integridad, "ok");
  int ordenes = 0, pagos = 0;
  std::set<std::int64_t> folios;
  for (int c = 0; c < static_cast<int>(meseros.size()); ++c) {
    const Mesero& m = meseros[static_cast<std::size_t>(c)];
    // Past the last batch sent, and one more: that one must not exist either.
    for (int k = 0; k <= m.siguiente + 1; ++k) {
      const bool guardado = f.lotes.contains(id_lote(c, k));
      const bool enviado = k < m.siguiente || (k == m.siguiente && m.pendiente);
      if (k < m.siguiente) ++n.reconocidos;
      if (k < m.siguiente && !guardado) ++n.perdidos;
      if (!enviado && guardado) ++n.fantasmas;
      const auto cuenta = f.estatus.find(id_cuenta(c, k));
      bool completo;
      if (k % 2 == 0) {
        const auto linea = f.precios.find(id_linea(c, k));
        const bool con_cuenta = cuenta != f.estatus.end(), con_linea = linea != f.precios.end();
        completo = guardado ? con_cuenta && con_linea && linea->second == precio(c, k) : !con_cuenta && !con_linea;
        if (guardado) ++ordenes;
        if (guardado &&
            !(f.en_cola.contains({"cuentas", id_cuenta(c, k)}) && f.en_cola.contains({"lineas", id_linea(c, k)})))
          ++n.sin_cola;
      } else {
        const bool pagada = cuenta != f.estatus.end() && cuenta->second == "pagada";
        completo = guardado == pagada && (!pagada || f.folios.contains(cuenta->first));
        if (pagada) {
          ++pagos;
          if (f.folios.contains(cuenta->first)) folios.insert(f.folios.at(cuenta->first));
        }
        if (guardado && !f.pagadas_en_cola.contains(id_cuenta(c, k))) ++n.sin_cola;
      }
      if (!completo) {
        ++n.parciales;
        ADD_FAILURE() << id_lote(c, k) << (guardado ? " anotado pero incompleto" : " a medias sin anotar");
      }
    }
  }
  EXPECT_EQ(n.perdidos, 0);
  EXPECT_EQ(n.fantasmas, 0);
  EXPECT_EQ(n.sin_cola, 0);
  // Once per stored order, once per stored payment, and every folio handed out once.
  EXPECT_EQ(f.existencia, pruebas::EXISTENCIA_INICIAL - ordenes);
  EXPECT_EQ(f.folio_siguiente, pruebas::FOLIO_INICIAL + pagos);
  EXPECT_EQ(folios.size(), static_cast<std::size_t>(pagos));
  if (!folios.empty()) {
    EXPECT_EQ(*folios.begin(), pruebas::FOLIO_INICIAL);
    EXPECT_EQ(*folios.rbegin(), pruebas::FOLIO_INICIAL + pagos - 1);
  }
  if (ordenes > 0) {
    EXPECT_TRUE(f.en_cola.contains({"insumos", std::string(pruebas::INSUMO)}));
  }
  if (pagos > 0) {
    EXPECT_TRUE(f.en_cola.contains({"ajustes", "unico"}));
  }
  // Nothing queued for the cloud names a row the register lacks.
  for (const auto& [tabla, id] : f.en_cola) {
    const bool existe = tabla == "cuentas"   ? f.estatus.contains(id)
                        : tabla == "lineas"  ? f.precios.contains(id)
                        : tabla == "insumos" ? id == pruebas::INSUMO
                        : tabla == "ajustes" ? id == "unico"
                                             : false;
    EXPECT_TRUE(existe) << "la cola nombra " << tabla << "/" << id;
  }
  return n;
}

// The name the configuration's k-th save (from 0) gives the register; the seeded one is -1's.
inline std::string nombre_caja(int k) { return "Caja " + std::to_string(k + 1); }

// The files the program writes whole elsewhere and then renames into place, as they are now.
using Temporales = std::map<fs::path, fs::file_time_type>;
inline Temporales temporales(const fs::path& datos) {
  Temporales t;
  std::error_code ec;
  for (const fs::path& carpeta : {datos, datos / "respaldos"})
    for (const auto& e : fs::directory_iterator(carpeta, ec)) {
      const std::string nombre = e.path().filename().string();
      std::error_code e2;
      if (nombre == "caja.json.tmp" || nombre == "caja.json.bak.tmp" || nombre.starts_with(PREFIJO_TEMPORAL_RESPALDO))
        t[e.path()] = fs::last_write_time(e.path(), e2);
    }
  return t;
}

// Which of those files the program died with half done: one there now that was not there before
// it started, or that it wrote again since.
struct AMedias {
  bool caja = false, respaldo = false;
};
inline AMedias escritura_a_medias(const Temporales& antes, const Temporales& despues) {
  AMedias r;
  for (const auto& [ruta, fecha] : despues) {
    const auto a = antes.find(ruta);
    if (a != antes.end() && a->second == fecha) continue;
    (ruta.filename().string().starts_with("caja.json") ? r.caja : r.respaldo) = true;
  }
  return r;
}

// caja.json loads and holds the last acknowledged save of the configuration (or the one sent
// without an answer); every backup is whole JSON holding the register. A backup in place is
// never written again (a new one replaces it by rename), so `vistos` keeps those already read.
using Vistos = std::map<std::string, std::pair<fs::file_time_type, std::uintmax_t>>;
inline void revisar_archivos(const fs::path& datos, const Mesero& guardados, Vistos& vistos) {
  auto texto = leer_archivo(datos / "caja.json");
  ASSERT_TRUE(texto.has_value());
  auto config = leer_config(*texto);
  ASSERT_TRUE(config.has_value()) << config.error().mensaje;
  const std::string ultimo = nombre_caja(guardados.siguiente - 1);
  if (guardados.pendiente && config->nombre != ultimo) {
    EXPECT_EQ(config->nombre, nombre_caja(guardados.siguiente));
  } else {
    EXPECT_EQ(config->nombre, ultimo) << "caja.json perdió un guardado reconocido";
  }
  // The copy a start falls back on when caja.json is damaged is whole too.
  if (fs::exists(datos / "caja.json.bak")) {
    auto copia = leer_config(leer_archivo(datos / "caja.json.bak").value_or(""));
    EXPECT_TRUE(copia.has_value()) << "caja.json.bak: " << copia.error().mensaje;
  }
  if (!fs::exists(datos / "respaldos")) return;
  for (const auto& e : fs::directory_iterator(datos / "respaldos")) {
    const std::string nombre = e.path().filename().string();
    if (!nombre.starts_with(PREFIJO_RESPALDO)) continue;
    const std::pair marca{e.last_write_time(), e.file_size()};
    if (auto v = vistos.find(nombre); v != vistos.end() && v->second == marca) continue;
    vistos[nombre] = marca;
    auto r = leer_json_estricto(leer_archivo(e.path()).value_or(""));
    ASSERT_TRUE(r.has_value()) << nombre << ": " << r.error().mensaje;
    // A backup is a snapshot taken under the store's lock: every order in it is whole.
    const Json& registro = (*r)["registro"];
    EXPECT_EQ(registro["turno"].value("id", ""), "t1") << nombre;
    std::set<std::string> cuentas, de_lineas;
    for (const Json& c : registro.value("cuentas", Json::array())) cuentas.insert(c.value("id", ""));
    for (const Json& l : registro.value("lineas", Json::array())) de_lineas.insert(l.value("cuentaId", ""));
    EXPECT_EQ(cuentas, de_lineas) << nombre;
  }
}

}  // namespace velantro::tormenta
