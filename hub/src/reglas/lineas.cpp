// Order lines: captured only on open accounts, their price fixed once captured, a cancellation
// final and logged, discounts and moves under the authorisation code where the settings ask.
#include <string>

#include "reglas/ayudas.hpp"
#include "reglas/bitacora.hpp"
#include "reglas/por_tabla.hpp"

namespace velantro {
namespace {

constexpr std::string_view SOLO_CAPTURAN = "Solo el comedor o Administración capturan productos";
constexpr std::string_view NO_ABIERTA_AL_AGREGAR = "Esa cuenta ya no está abierta: el producto no se agregó.";
constexpr std::string_view COBRADA_AL_AGREGAR =
    "Esa cuenta ya se cobró: el producto no se agregó. Abre una cuenta nueva.";
constexpr std::string_view PRECIO_O_DESCUENTO = "Precio o descuento no válido";
constexpr std::string_view NACE_CANCELADO = "Un producto nuevo no puede nacer cancelado";
constexpr std::string_view NO_ABIERTA_AL_CAMBIAR = "Esa cuenta ya no está abierta: no se puede cambiar.";
constexpr std::string_view PRECIO_FIJO = "El precio de un producto ya capturado no se cambia";
constexpr std::string_view CANCELACION_FINAL = "Una cancelación no se deshace";
constexpr std::string_view CANCELAR_CON_CODIGO = "Cancelar necesita el código de autorización";
constexpr std::string_view MOVER_LINEAS_CON_CODIGO = "Mover productos entre cuentas necesita el código de autorización";

// A discount set on a line that had none is logged; setting or changing one may need the code.
// This holds for a line that changes account in the same write too: a move must not carry a
// discount past the code.
Hecho revisar_descuento(bd::Conexion& c, ContextoLote& ctx, const RevisionFila& r) {
  const Json& d = r.documento;
  const Json& nuevo = miembro(d, "descuento");
  const Json& previo = miembro(*r.guardado, "descuento");
  if (previo.is_null() && !nuevo.is_null()) {
    const Json& precio = miembro(d, "precio");
    Json extra = Json::object();
    extra["porcentaje"] = porcentaje_de_descuento(nuevo, precio.is_number() ? precio.get<double>() : 0.0);
    if (auto e = anotar_bitacora(c, ctx, "descuento", texto_de(d, "cuentaId"), texto_de(nuevo, "por"),
                                 "Descuento a «" + texto_de(d, "nombreProducto") + "»", r.turno_id, extra);
        !e)
      return e;
  }
  // Taking a discount away needs no code.
  if (!nuevo.is_null() && !json_iguales(nuevo, previo) && sin_codigo(ctx, r, "descuento"))
    return rechazo(DESCUENTO_CON_CODIGO);
  return {};
}

}  // namespace

Resultado<Paso> reglas_lineas(bd::Conexion& c, ContextoLote& ctx, RevisionFila& r) {
  if (!ctx.credenciales.admin && !con_zona(ctx, "comedor")) return rechazo(SOLO_CAPTURAN);
  const Json& d = r.documento;

  const std::string destino = texto_de(d, "cuentaId");
  auto cuenta = documento_por_id(c, "cuentas", destino);
  if (!cuenta) return fallo(std::move(cuenta.error()));
  const std::string estatus = *cuenta ? texto_de(**cuenta, "estatus") : std::string();
  if (estatus == "pagada") return rechazo(COBRADA_AL_AGREGAR);
  if (estatus != "abierta") return rechazo(NO_ABIERTA_AL_AGREGAR);

  if (!no_negativo(miembro(d, "precio")) || !descuento_valido(miembro(d, "descuento")))
    return rechazo(PRECIO_O_DESCUENTO);
  {
    static const Json nada;
    const Json& previa = r.guardado ? *r.guardado : nada;
    if (!importe_admisible(miembro(d, "precio"), miembro(previa, "precio")) ||
        !importes_admisibles(miembro(d, "extras"), miembro(previa, "extras"), "monto"))
      return rechazo(IMPORTE_NO_VALIDO);
  }

  const bool cancelada = !miembro(d, "cancelada").is_null();
  if (!r.guardado) {
    // A new line needs no code, also when it comes with a discount.
    if (cancelada) return rechazo(NACE_CANCELADO);
    return Paso::final_comun;
  }

  const Json& s = *r.guardado;
  const std::string origen = texto_de(s, "cuentaId");
  const bool mueve = destino != origen;
  const auto previo = ctx.estatus_previos.find(origen);
  const std::string estatus_previo = previo == ctx.estatus_previos.end() ? std::string() : previo->second;
  // A merge sent in one batch and its lines in the next: the lines leave the merged account for
  // the open one, or they would stay stranded on an account nobody can change.
  const bool de_cuenta_juntada = mueve && estatus_previo == "fusionada";
  if (estatus_previo != "abierta" && !de_cuenta_juntada) return rechazo(NO_ABIERTA_AL_CAMBIAR);
  if (mueve) {
    // Paid earlier in this same batch: the payment covered the line, which must not be charged
    // again on another account.
    auto de = documento_por_id(c, "cuentas", origen);
    if (!de) return fallo(std::move(de.error()));
    if (*de && texto_de(**de, "estatus") == "pagada") return rechazo(NO_ABIERTA_AL_CAMBIAR);
  }

  if (numero_de(miembro(d, "precio")) != numero_de(miembro(s, "precio"))) return rechazo(PRECIO_FIJO);

  const bool estaba_cancelada = !miembro(s, "cancelada").is_null();
  if (estaba_cancelada && !cancelada) return rechazo(CANCELACION_FINAL);
  if (!estaba_cancelada && cancelada) {
    if (sin_codigo(ctx, r, "cancelar")) return rechazo(CANCELAR_CON_CODIGO);
    // Once per account and batch: cancelling several lines at once logs the first of them.
    if (auto e = anotar_bitacora(c, ctx, "cancelacion", destino, texto_de(miembro(d, "cancelada"), "por"),
                                 "Canceló productos de una cuenta (p. ej. " + texto_de(d, "nombreProducto") + ")",
                                 r.turno_id, Json());
        !e)
      return fallo(std::move(e.error()));
  }

  if (auto e = revisar_descuento(c, ctx, r); !e) return fallo(std::move(e.error()));

  if (mueve) {
    const bool juntar = de_cuenta_juntada || ctx.cuentas_juntadas.contains(origen);
    if (sin_codigo(ctx, r, juntar ? "juntar" : "dividir")) return rechazo(MOVER_LINEAS_CON_CODIGO);
  }
  return Paso::final_comun;
}

}  // namespace velantro
