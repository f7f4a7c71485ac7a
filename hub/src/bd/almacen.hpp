// The document store of registro.db: schema, table lists, meta values, document reads and
// the JSON path helpers. Every function takes the hub's one connection; the caller holds the
// database lock for the whole call.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bd/sqlite.hpp"
#include "comun/json.hpp"

namespace velantro::bd {

// clang-format off
inline constexpr std::array<std::string_view, 28> TABLAS{
    "ajustes",   "turnos",   "cortes",    "empleados",  "estaciones",          "categorias",  "productos",
    "insumos",   "promos",   "secciones", "mesas",      "cuentas",             "lineas",      "pedidos",
    "eventos",   "gastos",   "checadas",  "jornadas",   "facturas",            "seccionesInventario",
    "proveedores", "compras", "ordenesCompra", "equivalencias", "clientes",     "reservaciones",
    "declaraciones", "bitacora"};
inline constexpr std::array<std::string_view, 5> TABLAS_DEL_TURNO{"pedidos", "lineas", "cuentas", "eventos",
                                                                  "checadas"};
inline constexpr std::array<std::string_view, 10> TABLAS_SIN_BORRADO{
    "cortes", "jornadas", "facturas", "turnos", "ajustes", "empleados", "compras", "reservaciones", "declaraciones",
    "bitacora"};
inline constexpr std::array<std::string_view, 24> TABLAS_REGISTRO{
    "empleados", "estaciones", "categorias", "productos", "insumos", "promos", "secciones", "mesas",
    "cuentas", "lineas", "pedidos", "eventos", "gastos", "checadas", "jornadas", "facturas",
    "seccionesInventario", "proveedores", "compras", "ordenesCompra", "equivalencias", "clientes",
    "reservaciones", "declaraciones"};
inline constexpr std::array<std::string_view, 3> TABLAS_SIN_SESION{"ajustes", "reservaciones", "bitacora"};
// clang-format on

// Exact byte comparison against a list.
template <std::size_t N>
bool en_lista(const std::array<std::string_view, N>& lista, std::string_view nombre) {
  for (auto t : lista)
    if (t == nombre) return true;
  return false;
}
inline bool es_tabla(std::string_view nombre) { return en_lista(TABLAS, nombre); }

// Generic statements of the document tables. Table names cannot be bound, so "<tabla>" stands
// for one; sql_de_tabla puts it in, and only for a name of TABLAS. Every value is bound.
inline constexpr std::string_view SQL_GUARDAR_DOCUMENTO =
    "insert into <tabla> (id, datos, actualizado) values (?1, ?2, ?3) on conflict(id) do update set datos = "
    "excluded.datos, actualizado = excluded.actualizado";
inline constexpr std::string_view SQL_BORRAR_DOCUMENTO = "delete from <tabla> where id = ?1";
inline constexpr std::string_view SQL_LEER_DOCUMENTO = "select datos from <tabla> where id = ?1";
inline constexpr std::string_view SQL_LEER_TABLA = "select datos from <tabla>";
inline constexpr std::string_view SQL_CONTAR_ID = "select count(*) from <tabla> where id = ?1";
inline constexpr std::string_view SQL_INSERTAR_DOCUMENTO =
    "insert into <tabla> (id, datos, actualizado) values (?1, ?2, ?3)";
inline constexpr std::string_view SQL_ENCOLAR_NUBE = "insert into cola_nube (op, hora) values (?1, ?2)";

// The statement text for one table; "tabla desconocida" for a name outside TABLAS.
Resultado<std::string> sql_de_tabla(std::string_view plantilla, std::string_view tabla);
// sql_de_tabla, prepared.
Resultado<Sentencia> preparar_de_tabla(Conexion& c, std::string_view plantilla, std::string_view tabla);

// Opens registro.db in the data folder, applies the connection settings (WAL,
// synchronous=FULL, foreign keys off, busy timeout 5 s, extended codes) and creates what is
// missing of the schema. Fails with SQLite's message.
Resultado<Conexion> abrir_registro(const std::filesystem::path& carpeta_datos);

Hecho guardar_meta(Conexion& c, std::string_view k, std::string_view v);
// The register's version: its store's random `epoca` and the change counter every write to a
// document table moves (the log excepted), as "<epoca>-<n>".
Resultado<std::string> version_registro(Conexion& c);
// None for a missing key or any error (dropped).
std::optional<std::string> leer_meta(Conexion& c, std::string_view k);

// The document, none (no row, or `datos` not JSON), or an error ("tabla desconocida" for a
// name outside TABLAS; SQLite's message otherwise).
Resultado<std::optional<Json>> leer_documento(Conexion& c, std::string_view tabla, std::string_view id);

// {tabla: [documentos...]} for every table of TABLAS.
Resultado<Json> exportar_tablas(Conexion& c);

Resultado<bool> sin_ajustes(Conexion& c);

// Ids of the batches already applied (lotes_aplicados), so a batch sent twice applies once,
// each with the digest of its operations, so an id sent again with other content is told
// apart from a resend. The table is the store's own bookkeeping: no backup or snapshot carries it.
inline constexpr std::int64_t VIDA_LOTE_MS = 14LL * 24 * 3600 * 1000;
struct LoteVisto {
  std::optional<std::string> digesto;  // none: noted before digests were kept
};
// The noted batch of that id, or none.
Resultado<std::optional<LoteVisto>> lote_aplicado(Conexion& c, std::string_view id);
// Inside the batch's transaction, so a batch that fails leaves no id behind.
Hecho anotar_lote(Conexion& c, std::string_view id, std::string_view digesto, std::int64_t hora);
// Forgets the ids noted more than VIDA_LOTE_MS before `ahora`.
Hecho podar_lotes(Conexion& c, std::int64_t ahora);

std::optional<Json> fila_de_consulta(std::string texto);
// Documents of the first column (pairs: id, document) of every row whose text parses. The
// lenient forms end quietly at a failed step; the strict forms report it, for every answer that
// must be whole: money, archives, snapshots, backups.
std::vector<Json> documentos_de_consulta(Sentencia& s);
std::vector<std::pair<std::string, Json>> pares_de_consulta(Sentencia& s);
Resultado<std::vector<Json>> todos_los_documentos(Sentencia& s);
Resultado<std::vector<std::pair<std::string, Json>>> todos_los_pares(Sentencia& s);

// The path helpers live with JSON; these names keep the store's callers as they were.
using velantro::poner_en_ruta;
using velantro::Ruta;
using velantro::valor_en_ruta;

}  // namespace velantro::bd
