// The cloud pull: the register rows that changed in the cloud project since the last pull, page
// by page in (actualizado, id) order, and the deletions recorded in its tombstone table
// `borrados`, applied through aplicar_ops with the system's rights and never queued back. The
// cursors live in caja.json (bajada, bajada_id, ultimo_borrado_bajado) and are saved at the end
// of a pull that succeeded.
//
// Trust: the cloud login is the local key every paired device knows, and pulled rows pass with
// system rights, so whoever holds the key can change the register through the project.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "bd/almacen.hpp"
#include "comun/error.hpp"
#include "comun/json.hpp"
#include "estado/estado.hpp"
#include "nube/cliente.hpp"

namespace velantro {

inline constexpr const auto& TABLAS_NUBE = bd::TABLAS;
// Tables an older project may lack: a 404 for one of them is an empty page.
inline constexpr std::array<std::string_view, 9> TABLAS_NUBE_NUEVAS{"seccionesInventario", "proveedores",   "compras",
                                                                    "ordenesCompra",       "equivalencias", "clientes",
                                                                    "reservaciones",       "declaraciones", "bitacora"};
// The pull adds rows of these tables and never replaces a local one.
inline constexpr std::array<std::string_view, 3> TABLAS_SOLO_ALTA{"bitacora", "declaraciones", "cortes"};

inline constexpr std::size_t FILAS_POR_PAGINA = 500;
inline constexpr std::size_t PAGINAS_POR_TABLA = 40;
// The bajada_id entry of the tombstones' keyset cursor (no table has this name).
inline constexpr std::string_view CURSOR_BORRADOS = "borrados";

struct FilaNube {
  std::string id;
  Json datos;               // null when absent
  std::int64_t ms = 0;      // `actualizado` read as RFC 3339
  std::string actualizado;  // exactly as received
};

struct Borrado {
  std::string tabla, fila;
  std::int64_t hora = 0;
  std::string hora_texto;  // exactly as received: the keyset cursor compares the cloud's own time
};

// Every byte outside A-Z a-z 0-9 "-._~" as %XX: the service decodes a value before it reads the
// filter, so nothing inside a value can end it or start another parameter.
std::string escapar_consulta(std::string_view texto);
// "\"" + the text with every '"' and '\' preceded by a backslash + "\"": a filter value read as
// one text whatever it holds.
std::string entre_comillas(std::string_view texto);
// A cursor time in ms as RFC 3339 with +00:00: no fraction for whole seconds, else three digits;
// a value outside years 0000-9999 as 1970-01-01T00:00:00+00:00.
std::string hora_consulta(std::int64_t ms);

// The path of the table's next page from its cursors: the keyset form when bajada_id holds
// "{time}|{id}" with a time, else the `bajada` form.
std::string consulta_tabla(std::string_view tabla, const std::map<std::string, std::int64_t>& bajada,
                           const std::map<std::string, std::string>& bajada_id);
// The path of the tombstone page: the keyset form for a cursor "{hora}|{tabla}|{fila}", else
// hora=gt.{ultimo}.
std::string consulta_borrados(std::int64_t ultimo, const std::map<std::string, std::string>& bajada_id);

std::optional<FilaNube> leer_fila_nube(const Json& elemento);
std::optional<Borrado> leer_borrado(const Json& elemento);

// One pull. Blocks on the network (run it off the I/O threads); takes the database lock once
// per page and once per tombstone, the configuration lock to copy and to save the cursors.
// Broadcasts what it applied as one "ops" event from "nube".
Hecho bajar_nube(EstadoHub& hub, SesionNube& sesion);

}  // namespace velantro
