// Who writes the catalogue, inventory, dining-room, expense, client, reservation and purchase
// tables, and which changes each refuses.
#include <algorithm>
#include <string>

#include "reglas/ayudas.hpp"
#include "reglas/por_tabla.hpp"

namespace velantro {
namespace {

constexpr std::string_view PRECIOS_NEGATIVOS = "Los precios no pueden ser negativos";
constexpr std::string_view PROMO_NEGATIVA = "El precio de la promoción no puede ser negativo";
constexpr std::string_view INVENTARIO_EN_ADMIN = "Solo Administración puede cambiar el inventario";
constexpr std::string_view ALTA_EN_ADMIN = "Solo Administración puede dar de alta inventario";
constexpr std::string_view SOLO_EXISTENCIAS = "Desde el comedor solo se mueven existencias";
constexpr std::string_view MESAS_DEL_COMEDOR = "Solo el comedor o Administración mueven mesas";
constexpr std::string_view SOLO_QUIEN_ABRIO = "Solo quien abrió la mesa puede moverla";
constexpr std::string_view OTRA_ESTACION = "Esta pantalla no puede cambiar pedidos de otra estación";
constexpr std::string_view HISTORIAL_FIJO = "El historial no se cambia";
constexpr std::string_view GASTOS_EN_ADMIN = "Los gastos se registran en Administración";
// Two refusals for a closed shift: this one is for the shift the stored row names, the next for
// the shift the incoming document names.
constexpr std::string_view GASTO_GUARDADO_CERRADO = "Ese gasto es de un turno cerrado: ya no se cambia";
constexpr std::string_view GASTO_CERRADO = "Ese gasto es de un turno cerrado";
constexpr std::string_view MONTO_DE_GASTO = "El monto del gasto debe ser mayor a cero";
constexpr std::string_view CLIENTES_Y_RESERVACIONES =
    "Solo el comedor o Administración manejan clientes y reservaciones";
constexpr std::string_view COMPRAS_EN_ADMIN = "Las compras se registran en Administración";
constexpr std::string_view COMPRA_FIJA =
    "Una compra registrada no se cambia: si hubo un error, cancélala y regístrala de nuevo";
constexpr std::string_view COMPRA_CANCELADA = "Una compra cancelada no se puede reactivar";
constexpr std::string_view COMPRA_NEGATIVA = "Cantidades y precios de la compra no pueden ser negativos";
constexpr std::string_view FACTURA_REPETIDA = "Esa factura del proveedor ya se registró antes";

// Another purchase still standing with the same folio fiscal; UUIDs are hexadecimal, so SQLite's
// ASCII-only upper() is enough to compare them in any case.
constexpr std::string_view SQL_FACTURA_REGISTRADA =
    "select 1 from compras where id <> ?1 and json_extract(datos, '$.cancelada') is null"
    " and upper(json_extract(datos, '$.xml.uuid')) = ?2 limit 1";

bool comedor_o_admin(const ContextoLote& ctx) { return ctx.credenciales.admin || con_zona(ctx, "comedor"); }

// `doc` with `nombre` as `guardado` has it equals `guardado`: nothing else changed.
bool solo_cambia(const Json& doc, const Json& guardado, std::string_view nombre) {
  // Works on a copy, so the document to be written keeps its new value. With {nombre: "Sal",
  // existencia: 5} stored, a document that differs only in existencia 3 compares equal; one that
  // also renames the item does not.
  Json resto = doc;
  igualar_miembro(resto, guardado, nombre);
  return json_iguales(resto, guardado);
}

}  // namespace

// Tables other than productos and promos need only the administrator right here.
Resultado<Paso> reglas_de_administracion(ContextoLote& ctx, RevisionFila& r) {
  if (!ctx.credenciales.admin) return rechazo(SOLO_ADMINISTRACION);
  const Json& d = r.documento;
  if (r.tabla == "productos") {
    if (!no_negativo(miembro(d, "precio"))) return rechazo(PRECIOS_NEGATIVOS);
    // One refused extra price refuses the whole product; extras that are not an array are not
    // looked at.
    if (const Json& extras = miembro(d, "extras"); extras.is_array())
      for (const Json& e : extras)
        if (!no_negativo(miembro(e, "precio"))) return rechazo(PRECIOS_NEGATIVOS);
  } else if (r.tabla == "promos") {
    if (!no_negativo(miembro(d, "precio"))) return rechazo(PROMO_NEGATIVA);
  }
  // Not yet a write: revisar_fila still compares the document with the stored row and skips it
  // when they are equal.
  return Paso::final_comun;
}

Resultado<Paso> reglas_insumos(ContextoLote& ctx, RevisionFila& r) {
  if (ctx.credenciales.admin) return Paso::final_comun;
  if (!con_zona(ctx, "comedor")) return rechazo(INVENTARIO_EN_ADMIN);
  // Must come before the comparison below, which dereferences the stored row.
  if (!r.guardado) return rechazo(ALTA_EN_ADMIN);
  // From the dining room, existencia going from 10 to 7 passes; the same write with any other
  // member changed is refused whole.
  if (!solo_cambia(r.documento, *r.guardado, "existencia")) return rechazo(SOLO_EXISTENCIAS);
  return Paso::final_comun;
}

Resultado<Paso> reglas_mesas(bd::Conexion& c, ContextoLote& ctx, RevisionFila& r) {
  if (!comedor_o_admin(ctx)) return rechazo(MESAS_DEL_COMEDOR);
  // Past this line the session is the dining room's and the row exists, so the stored row can be
  // dereferenced below. A new table may be placed anywhere.
  if (ctx.credenciales.admin || !r.guardado) return Paso::final_comun;
  // A stored table changes place only by the hand of whoever holds it: the waiter named as its
  // opener (a table nobody holds is moved from Administración).
  if (json_iguales(miembro(r.documento, "pos"), miembro(*r.guardado, "pos"))) return Paso::final_comun;
  // Read from the stored row, not from the document: otherwise a write could name its own sender
  // as opener and move the table at once.
  const Json& abierta_por = miembro(*r.guardado, "abiertaPor");
  // The type test comes first because get_ref throws when the value is not a string.
  if (!abierta_por.is_string() || abierta_por.get_ref<const std::string&>().empty()) return rechazo(SOLO_QUIEN_ABRIO);
  // Looked up only once the position is known to change, so other edits of a table do not pay for
  // it.
  auto nombres = nombres_de_la_sesion(c, ctx);
  if (!nombres) return fallo(std::move(nombres.error()));
  if (std::find(nombres->begin(), nombres->end(), abierta_por.get_ref<const std::string&>()) == nombres->end())
    return rechazo(SOLO_QUIEN_ABRIO);
  return Paso::final_comun;
}

Resultado<Paso> reglas_pedidos(ContextoLote& ctx, RevisionFila& r) {
  if (comedor_o_admin(ctx)) return Paso::final_comun;
  // A station's screen keeps to its own orders: it may neither send one to its station nor take
  // one away from another.
  if (!con_zona(ctx, texto_de(r.documento, "estacionId"))) return rechazo(OTRA_ESTACION);
  // The first check covers the station the order goes to, this one the station it leaves. A screen
  // with only zone "cocina" that rewrites an order of "barra" as "cocina" passes the first and
  // stops here.
  if (r.guardado && !con_zona(ctx, texto_de(*r.guardado, "estacionId"))) return rechazo(OTRA_ESTACION);
  return Paso::final_comun;
}

Resultado<Paso> reglas_eventos(ContextoLote& ctx, RevisionFila& r) {
  // Adding an event asks for no zone here; only changing a stored one does.
  if (r.guardado && !comedor_o_admin(ctx)) return rechazo(HISTORIAL_FIJO);
  return Paso::final_comun;
}

Resultado<Paso> reglas_gastos(ContextoLote& ctx, RevisionFila& r) {
  if (!ctx.credenciales.admin) return rechazo(GASTOS_EN_ADMIN);
  if (r.guardado) {
    // The stored shift is checked first, so rewriting turnoId cannot free an old expense: stored
    // under T1 with T2 open, a document saying T2 is refused here. With no shift open turno_id is
    // empty, and an expense naming any shift is refused.
    const std::string de_turno = texto_de(*r.guardado, "turnoId");
    if (!de_turno.empty() && de_turno != r.turno_id) return rechazo(GASTO_GUARDADO_CERRADO);
  }
  const std::string de_turno = texto_de(r.documento, "turnoId");
  if (!de_turno.empty() && de_turno != r.turno_id) return rechazo(GASTO_CERRADO);
  const Json& monto = miembro(r.documento, "monto");
  // The type test guards get, which throws on a value that is not a number. Zero is refused too.
  if (!monto.is_number() || !no_negativo(monto) || !(monto.get<double>() > 0.0)) return rechazo(MONTO_DE_GASTO);
  if (!importe_admisible(monto, r.guardado ? miembro(*r.guardado, "monto") : Json())) return rechazo(IMPORTE_NO_VALIDO);
  return Paso::final_comun;
}

Resultado<Paso> reglas_clientes(ContextoLote& ctx) {
  if (!comedor_o_admin(ctx)) return rechazo(CLIENTES_Y_RESERVACIONES);
  return Paso::final_comun;
}

// Puts the stored values of both members into a copy and compares the rest; a reservation not yet
// stored never qualifies.
bool solo_cambian_avisos(const std::optional<Json>& guardado, const Json& entrante) {
  if (!guardado) return false;
  Json resto = entrante;
  for (auto m : {"avisos", "clavesCancelar"}) {
    const Json& v = miembro(*guardado, m);
    // Indexing by key would turn a null document into an object and throw on an array or a string,
    // so anything but an object is compared as it came.
    if (resto.is_object()) resto[m] = v;
  }
  return json_iguales(normalizar_documento(resto), normalizar_documento(*guardado));
}

Resultado<Paso> reglas_reservaciones(ContextoLote& ctx, RevisionFila& r) {
  if (comedor_o_admin(ctx)) return Paso::final_comun;
  // The main register's window sends notices and cancellation codes of existing reservations.
  if (ctx.credenciales.desde_caja && solo_cambian_avisos(r.guardado, r.documento)) return Paso::final_comun;
  return rechazo(CLIENTES_Y_RESERVACIONES);
}

// One supplier invoice, one purchase, whichever device records it; a cancelled purchase frees it.
Resultado<bool> factura_ya_registrada(bd::Conexion& c, const RevisionFila& r) {
  // A write that cancels a purchase is never refused as a repeat.
  if (!miembro(r.documento, "cancelada").is_null()) return false;
  std::string uuid = texto_de(miembro(r.documento, "xml"), "uuid");
  if (uuid.empty()) return false;
  // Changes only a to z, as SQLite's upper() does, so both sides of the comparison fold alike:
  // "ab-1f" becomes "AB-1F".
  std::transform(uuid.begin(), uuid.end(), uuid.begin(),
                 [](unsigned char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch; });
  auto s = c.preparar(SQL_FACTURA_REGISTRADA);
  if (!s) return fallo(std::move(s.error()));
  // Leaves the row itself out, or saving a stored purchase again would find its own invoice.
  s->texto(1, r.fila.id);
  s->texto(2, uuid);
  auto fila = s->paso();
  if (!fila) return fallo(std::move(fila.error()));
  return *fila;
}

Resultado<Paso> reglas_compras(bd::Conexion& c, ContextoLote& ctx, RevisionFila& r) {
  if (!ctx.credenciales.admin) return rechazo(COMPRAS_EN_ADMIN);
  const Json& d = r.documento;
  if (r.guardado) {
    if (!solo_cambia(d, *r.guardado, "cancelada")) return rechazo(COMPRA_FIJA);
    // Setting cancelada on a standing purchase passes; going back to null does not, since its
    // invoice may have been recorded again meanwhile.
    if (!miembro(*r.guardado, "cancelada").is_null() && miembro(d, "cancelada").is_null())
      return rechazo(COMPRA_CANCELADA);
  }
  if (const Json& renglones = miembro(d, "renglones"); renglones.is_array())
    for (const Json& e : renglones)
      if (!no_negativo(miembro(e, "cantidad")) || !no_negativo(miembro(e, "precioUnitario")))
        return rechazo(COMPRA_NEGATIVA);
  // Last, so a purchase refused above costs no query. It runs in the batch's transaction and so
  // also sees purchases written earlier in the same batch.
  auto repetida = factura_ya_registrada(c, r);
  // A failed read is passed on as an error, not as a refusal: a refusal rolls back one batch, a
  // store failure fails the whole group.
  if (!repetida) return fallo(std::move(repetida.error()));
  if (*repetida) return rechazo(FACTURA_REPETIDA);
  return Paso::final_comun;
}

}  // namespace velantro
