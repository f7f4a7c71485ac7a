/*
 * Reads and moves rows of the cloud queue in SQLite. A change leaves `cola_nube` either by being
 * deleted once sent or by moving to `cola_rechazada`, from where reformar_rechazadas can put it
 * back. Moves between the two tables run inside an immediate transaction.
 */
#include "nube/cola.hpp"

namespace velantro {
namespace {

constexpr std::string_view SQL_CABEZA = "select n, op from cola_nube order by n limit 1";
constexpr std::string_view SQL_QUITAR = "delete from cola_nube where n = ?1";
constexpr std::string_view SQL_APARTAR =
    "insert or replace into cola_rechazada (n, op, hora, error) select n, op, ?2, ?3 from cola_nube where n = ?1";
// `n` is left out so that the queue numbers the rows itself; "order by n" keeps their old relative
// order.
constexpr std::string_view SQL_REFORMAR =
    "insert into cola_nube (op, hora) select op, hora from cola_rechazada order by n";
constexpr std::string_view SQL_VACIAR_RECHAZADAS = "delete from cola_rechazada";

}  // namespace

Resultado<std::optional<FilaCola>> cabeza_cola(bd::Conexion& c) {
  auto s = c.preparar(SQL_CABEZA);
  if (!s) return fallo(std::move(s.error()));
  auto f = s->paso();
  if (!f) return fallo(std::move(f.error()));
  // An empty queue is a success holding no row, which the caller can tell apart from a database
  // error.
  if (!*f) return std::optional<FilaCola>{};
  // A null `op` becomes an empty text, which is not valid JSON, so the sending loop sets the row
  // aside as unreadable.
  return std::optional<FilaCola>(FilaCola{s->columna_entero(0), s->columna_texto(1).value_or("")});
}

Hecho quitar_de_cola(bd::Conexion& c, std::int64_t n) {
  auto s = c.preparar(SQL_QUITAR);
  if (!s) return fallo(std::move(s.error()));
  s->entero(1, n);
  return s->ejecutar();
}

Hecho apartar_rechazada(bd::Conexion& c, std::int64_t n, std::int64_t hora, std::string_view error) {
  auto tx = bd::Transaccion::iniciar(c, bd::ModoTransaccion::inmediata);
  if (!tx) return fallo(std::move(tx.error()));
  // The copy comes first because it selects from the queue row that the next step deletes.
  auto s = c.preparar(SQL_APARTAR);
  if (!s) return fallo(std::move(s.error()));
  s->entero(1, n).entero(2, hora).texto(3, error);
  if (auto r = s->ejecutar(); !r) return r;
  if (auto r = quitar_de_cola(c, n); !r) return r;
  return tx->confirmar();
}

Resultado<std::int64_t> reformar_rechazadas(bd::Conexion& c) {
  auto tx = bd::Transaccion::iniciar(c, bd::ModoTransaccion::inmediata);
  if (!tx) return fallo(std::move(tx.error()));
  auto s = c.preparar(SQL_REFORMAR);
  if (!s) return fallo(std::move(s.error()));
  if (auto r = s->ejecutar(); !r) return fallo(std::move(r.error()));
  // The count must be read before the delete below, which would replace it with its own number of
  // changes.
  const std::int64_t puestas = c.cambios();
  if (auto r = c.ejecutar(SQL_VACIAR_RECHAZADAS); !r) return fallo(std::move(r.error()));
  if (auto r = tx->confirmar(); !r) return fallo(std::move(r.error()));
  return puestas;
}

}  // namespace velantro
