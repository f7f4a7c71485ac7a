/*
 * Treats autocommit mode on the connection as the sign that the batch's transaction is gone, and
 * records the first such loss in the context so that the batch can no longer pass
 * exigir_transaccion.
 */
#include "reglas/contexto.hpp"

#include "comun/tiempo.hpp"

namespace velantro {

std::int64_t ContextoLote::ahora() const { return leer_reloj(reloj); }

Error error_transaccion_perdida() {
  return ErrorAlmacen("la transacción del lote terminó antes de tiempo: no se guardó nada");
}

Hecho abrir_descartable(bd::Conexion& c, ContextoLote& ctx) {
  if (ctx.antes_de_descartable) ctx.antes_de_descartable(c);
  return exigir_transaccion(c, ctx);
}

Hecho exigir_transaccion(bd::Conexion& c, ContextoLote& ctx) {
  if (ctx.transaccion_perdida) return fallo(*ctx.transaccion_perdida);
  if (c.en_autocommit()) {
    ctx.transaccion_perdida = error_transaccion_perdida();
    return fallo(*ctx.transaccion_perdida);
  }
  return {};
}

Hecho descartar_error(bd::Conexion& c, ContextoLote& ctx, const Error& e) {
  if (!c.en_autocommit()) return {};
  // An earlier recorded error is kept, so the batch reports the first loss and not a later
  // consequence.
  if (!ctx.transaccion_perdida) ctx.transaccion_perdida = e;
  return fallo(*ctx.transaccion_perdida);
}

}  // namespace velantro
