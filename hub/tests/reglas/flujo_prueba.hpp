// A register in the middle of a shift, and batches sent to it by each kind of caller, written as
// tables of cases: what the caller sends, what it is told, what the store holds afterwards.
#pragma once
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "bd/operaciones.hpp"
#include "reglas/aplicar.hpp"
#include "soporte/registro_prueba.hpp"

namespace velantro::pruebas {

// Who sends the batch, with the sessions the LAN server would have resolved.
enum class Quien { comedor, repartidor, checador, estacion, admin, caja, tableta_sin_sesion };

inline Credenciales credenciales_de(Quien q, bool permiso = false) {
  Credenciales c;
  switch (q) {
    case Quien::comedor:
      c.zonas = {"comedor"};
      c.empleados = {"e-ana"};
      break;
    case Quien::repartidor:
      c.zonas = {"repartidor"};
      c.empleados = {"e-beto"};
      break;
    case Quien::checador:
      c.zonas = {"checador"};
      c.empleados = {"e-dani"};
      break;
    case Quien::estacion:
      c.zonas = {"cocina"};
      c.empleados = {"e-eli"};
      break;
    case Quien::admin:
      c.zonas = {"admin"};
      c.empleados = {"e-fer"};
      c.admin = true;
      break;
    case Quien::caja: c.desde_caja = true; break;
    case Quien::tableta_sin_sesion: break;
  }
  c.permiso = permiso;
  return c;
}

// The settings of the register: the authorisation code guards cancelling, discounts, merging,
// reopening and moving an account (not splitting); the terrace charges 10 % and takes only cash
// and card; the hall has no charge.
inline constexpr const char* AJUSTES_BASE = R"({
  "ticket": {"folioSiguiente": 57},
  "seguridad": {"pide": {"cancelar": true, "descuento": true, "juntar": true, "dividir": false,
                         "reabrir": true, "transferir": true}},
  "funciones": {"cargosPorArea": true},
  "cargosArea": [
    {"seccionId": "terraza", "cargo": {"tipo": "porcentaje", "valor": 10, "nombre": "Servicio terraza"},
     "metodos": ["Efectivo", "Tarjeta"]},
    {"seccionId": "salon", "cargo": {"tipo": "monto", "valor": 0}, "metodos": []}
  ],
  "tipoCambio": {"oficial": 17.5},
  "nombreNegocio": "La Fonda"
})";

// The shift t1 is open. c1 (hall, lines of 60 and 40) and c2 are open; c3 was paid with folio
// 41; c4 was merged into c2 in an earlier batch, its line l4 still on it; c5 and c6 are
// deliveries, c5 waiting for a driver, c6 on its way with Caro.
inline constexpr const char* REGISTRO_BASE = R"({
  "turnos": {"t1": {"id": "t1", "cajaInicial": 500, "ordenSiguiente": 12, "ordenRapidoSiguiente": 3}},
  "empleados": {
    "e-ana": {"id": "e-ana", "nombre": "Ana"}, "e-beto": {"id": "e-beto", "nombre": "Beto"},
    "e-caro": {"id": "e-caro", "nombre": "Caro"}, "e-dani": {"id": "e-dani", "nombre": "Dani"},
    "e-eli": {"id": "e-eli", "nombre": "Eli"}, "e-fer": {"id": "e-fer", "nombre": "Fer"}},
  "mesas": {"m1": {"id": "m1", "nombre": "T1", "seccionId": "terraza"},
            "m2": {"id": "m2", "nombre": "S1", "seccionId": "salon"},
            "m3": {"id": "m3", "nombre": "S2", "seccionId": "salon"}},
  "cuentas": {
    "c1": {"id": "c1", "turnoId": "t1", "estatus": "abierta", "nombre": "Mesa 1", "mesaId": "m2"},
    "c2": {"id": "c2", "turnoId": "t1", "estatus": "abierta", "nombre": "Mesa 2", "mesaId": "m3"},
    "c3": {"id": "c3", "turnoId": "t1", "estatus": "pagada", "nombre": "Mesa 3", "mesaId": "m2", "folio": 41,
           "pagos": [{"monto": 50, "metodo": "Efectivo"}]},
    "c4": {"id": "c4", "turnoId": "t1", "estatus": "fusionada", "nombre": "Mesa 4", "mesaId": "m3"},
    "c5": {"id": "c5", "turnoId": "t1", "estatus": "abierta", "nombre": "Pedido Lupe", "tipo": "domicilio",
           "domicilio": {"estatus": "preparando", "direccion": "Calle 1", "repartidor": null}},
    "c6": {"id": "c6", "turnoId": "t1", "estatus": "abierta", "nombre": "Pedido Toño", "tipo": "domicilio",
           "domicilio": {"estatus": "en camino", "direccion": "Calle 2", "repartidor": "Caro",
                         "horaSalida": "19:10"}}},
  "lineas": {
    "l1": {"id": "l1", "cuentaId": "c1", "precio": 60, "nombreProducto": "Tacos"},
    "l2": {"id": "l2", "cuentaId": "c1", "precio": 40, "nombreProducto": "Agua"},
    "l3": {"id": "l3", "cuentaId": "c3", "precio": 50, "nombreProducto": "Sopa"},
    "l4": {"id": "l4", "cuentaId": "c4", "precio": 30, "nombreProducto": "Flan"}}
})";

// One batch and what it must lead to.
struct Caso {
  const char* nombre;
  Quien quien;
  // The batch's operations. A row gives `datos` as sent, or `cambio`: a JSON merge patch over the
  // row as stored before the batch, which the harness turns into the whole document a device
  // sends; an object `antes` is likewise a patch over the stored row ({} is the stored row as it
  // is). {"tabla": ..., "filas": [...]} is an upsert; {"tabla": ..., "ids": [...]} a delete.
  const char* lote;
  // The message the device is shown; nullptr when the batch is applied.
  const char* rechazo = nullptr;
  // {"tabla/id": {"/pointer": value, ...}} checked after the batch ("tabla/id": null: no row).
  // A value null stands for an absent or null member.
  const char* despues = "{}";
  // The log entries the hub wrote itself, in order, as {tipo, texto, por, datos}.
  const char* bitacora = "[]";
  bool permiso = false;
  // A merge patch over the base settings.
  const char* ajustes = "{}";
  // Rows stored over the base register: {"tabla": {"id": documento}}.
  const char* guardado = "{}";
};

inline std::string nombre_de_caso(const ::testing::TestParamInfo<Caso>& info) { return info.param.nombre; }
inline void PrintTo(const Caso& caso, std::ostream* os) { *os << (caso.nombre ? caso.nombre : "caso"); }

class Flujo : public RegistroPrueba {
 protected:
  // {"tabla": {"id": documento}}; a null document removes the row. "archivo_turnos" lists the
  // ids of closed and archived shifts.
  void sembrar(const Json& tablas) {
    for (const auto& [tabla, filas] : tablas.items()) {
      for (const auto& [id, doc] : filas.items()) {
        if (tabla == "archivo_turnos") {
          auto s = c.preparar("insert into archivo_turnos (id, hora, datos) values (?1, 1, '{}')");
          ASSERT_TRUE(s.has_value());
          s->texto(1, id);
          ASSERT_TRUE(s->ejecutar().has_value());
        } else if (doc.is_null()) {
          auto s = bd::preparar_de_tabla(c, bd::SQL_BORRAR_DOCUMENTO, tabla);
          ASSERT_TRUE(s.has_value());
          s->texto(1, id);
          ASSERT_TRUE(s->ejecutar().has_value());
        } else {
          guardar(tabla, id, doc.dump());
        }
      }
    }
  }

  void preparar(const Caso& caso) {
    // One transaction: a commit per seeded row would cost a disk flush each.
    ejecutar("BEGIN");
    Json ajustes = J(AJUSTES_BASE);
    ajustes.merge_patch(J(caso.ajustes));
    guardar("ajustes", "unico", ajustes.dump());
    sembrar(J(REGISTRO_BASE));
    sembrar(J(caso.guardado));
    ejecutar("COMMIT");
  }

  // The batch as a device sends it: every row a whole document.
  std::vector<Operacion> lote(std::string_view texto) {
    Json ops = Json::array();
    for (Json op : J(texto)) {
      if (!op.contains("tipo")) op["tipo"] = op.contains("ids") ? "delete" : "upsert";
      if (op.contains("filas")) {
        for (Json& f : op["filas"]) {
          const Json guardado =
              leer(op["tabla"].get<std::string>(), f["id"].get<std::string>()).value_or(Json::object());
          for (const char* m : {"cambio", "antes"}) {
            if (!f.contains(m) || !f[m].is_object()) continue;
            Json d = guardado;
            d.merge_patch(f[m]);
            f.erase(m);
            f[std::string(m) == "cambio" ? "datos" : "antes"] = std::move(d);
          }
        }
      }
      ops.push_back(std::move(op));
    }
    auto r = ops_de_json(Json{{"ops", ops}});
    EXPECT_TRUE(r.has_value()) << r.error().mensaje;
    return r ? std::move(r->ops) : std::vector<Operacion>{};
  }

  Resultado<ResultadoLote> enviar(Quien quien, std::string_view texto, bool permiso = false) {
    return aplicar(lote(texto), credenciales_de(quien, permiso));
  }

  static Json entradas_de(const ResultadoLote& r) {
    Json lista = Json::array();
    for (const auto& op : r.aplicadas) {
      if (op.tabla != "bitacora" || !op.filas) continue;
      for (const auto& f : *op.filas) {
        // Only the hub's own entries carry `origen`.
        if (!f.datos.contains("origen")) continue;
        lista.push_back(Json{{"tipo", f.datos["tipo"]},
                             {"texto", f.datos["texto"]},
                             {"por", f.datos["por"]},
                             {"datos", f.datos["datos"]}});
      }
    }
    return lista;
  }

  void verificar_despues(const Json& esperado) {
    for (const auto& [clave, miembros] : esperado.items()) {
      const auto barra = clave.find('/');
      const auto doc = leer(clave.substr(0, barra), clave.substr(barra + 1));
      if (miembros.is_null()) {
        EXPECT_FALSE(doc.has_value()) << clave;
        continue;
      }
      ASSERT_TRUE(doc.has_value()) << clave;
      for (const auto& [puntero, valor] : miembros.items()) {
        const Json::json_pointer p(puntero);
        const Json real = doc->contains(p) ? (*doc)[p] : Json();
        EXPECT_TRUE(json_iguales(real, valor)) << clave << puntero << ": " << real.dump() << " != " << valor.dump();
      }
    }
  }

  void correr(const Caso& caso) {
    preparar(caso);
    auto ops = lote(caso.lote);
    auto antes = bd::exportar_tablas(c);
    ASSERT_TRUE(antes.has_value());
    auto r = aplicar(ops, credenciales_de(caso.quien, caso.permiso));
    if (caso.rechazo) {
      ASSERT_FALSE(r.has_value()) << "aplicado";
      EXPECT_TRUE(r.error().es_rechazo()) << r.error().mensaje;
      EXPECT_EQ(r.error().mensaje, caso.rechazo);
      // Nothing of a refused batch stays, the log entries included.
      auto despues = bd::exportar_tablas(c);
      ASSERT_TRUE(despues.has_value());
      EXPECT_TRUE(json_iguales(*antes, *despues));
      return;
    }
    ASSERT_TRUE(r.has_value()) << r.error().mensaje;
    verificar_despues(J(caso.despues));
    const Json entradas = entradas_de(*r);
    EXPECT_TRUE(json_iguales(entradas, J(caso.bitacora))) << entradas.dump();
  }
};

class Flujos : public Flujo, public ::testing::WithParamInterface<Caso> {};

}  // namespace velantro::pruebas
