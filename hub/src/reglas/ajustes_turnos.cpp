// The business settings, the shifts, their sealed cuts and the cash declared after an
// automatic close.
#include <cstdint>
#include <span>
#include <string>

#include "bd/almacen.hpp"
#include "reglas/ayudas.hpp"
#include "reglas/por_tabla.hpp"

namespace velantro {
namespace {

constexpr std::string_view SOLO_ADMIN_CONFIGURA = "Solo Administración puede cambiar la configuración del negocio";
constexpr std::string_view SOLO_ADMIN_TURNO = "Solo Administración cambia el turno";
constexpr std::string_view TURNO_SELLADO = "Ese turno ya se cerró y quedó sellado: no se puede volver a abrir";
constexpr std::string_view YA_HAY_TURNO = "Ya hay un turno abierto";
constexpr std::string_view TURNO_EN_ADMIN = "El turno se abre en Administración → Turno y Caja";
constexpr std::string_view FONDO_NEGATIVO = "El fondo de caja no puede ser negativo";
constexpr std::string_view CORTES_SELLADOS =
    "Los cortes se sellan solos al cerrar el turno: no se pueden escribir ni cambiar";
constexpr std::string_view DECLARA_ADMIN = "El dinero contado se declara en Administración";
constexpr std::string_view DECLARACION_FIJA = "Esa declaración ya quedó guardada y no se cambia";
constexpr std::string_view CORTE_INEXISTENTE = "Ese corte no existe";
constexpr std::string_view SOLO_AUTOMATICO = "Solo se declara después un corte automático que se cerró sin declarar";
constexpr std::string_view YA_DECLARADO = "Ese corte ya tiene su dinero declarado";
constexpr std::string_view DECLARADO_NEGATIVO = "Las cantidades declaradas no pueden ser negativas";

constexpr std::string_view SQL_DECLARACIONES_DE_CORTE =
    "select count(*) from declaraciones where json_extract(datos, '$.corteId') = ?1";

constexpr std::string_view RUTA_FOLIO[] = {"ticket", "folioSiguiente"};
constexpr std::string_view RUTA_FOLIO_FACTURA[] = {"facturacion", "folioSiguiente"};
constexpr std::string_view RUTA_FOLIO_GLOBAL[] = {"facturacion", "folioGlobalSiguiente"};
constexpr std::string_view RUTA_TIPO_DE_CAMBIO[] = {"tipoCambio", "oficial"};
constexpr std::string_view RUTA_CORREOS_ENVIADOS[] = {"correos", "enviados"};

const Json& en_ruta(const Json& doc, std::span<const std::string_view> ruta) { return bd::valor_en_ruta(doc, ruta); }

// The stored folio counter in `doc` (null when the store has none).
void con_folio_guardado(Json& doc, const Json& guardado) {
  bd::poner_en_ruta(doc, bd::Ruta(RUTA_FOLIO), en_ruta(guardado, RUTA_FOLIO));
}

Resultado<std::int64_t> declaraciones_de_corte(bd::Conexion& c, std::string_view corte_id) {
  auto s = c.preparar(SQL_DECLARACIONES_DE_CORTE);
  if (!s) return fallo(std::move(s.error()));
  s->texto(1, corte_id);
  auto fila = s->paso();
  if (!fila) return fallo(std::move(fila.error()));
  return *fila ? s->columna_entero(0) : 0;
}

}  // namespace

bool solo_cambios_de_caja(const Json& entrante, const Json& guardado) {
  Json d = entrante;
  Json s = guardado;
  for (bd::Ruta ruta : {bd::Ruta(RUTA_TIPO_DE_CAMBIO), bd::Ruta(RUTA_CORREOS_ENVIADOS)}) {
    bd::poner_en_ruta(d, ruta, Json());
    bd::poner_en_ruta(s, ruta, Json());
  }
  con_folio_guardado(d, guardado);
  return json_iguales(normalizar_documento(d), normalizar_documento(s));
}

Resultado<Paso> reglas_ajustes(ContextoLote& ctx, RevisionFila& r) {
  Json& d = r.documento;
  if (ctx.credenciales.admin) {
    if (!r.guardado) return Paso::final_comun;
    // The page pays in one batch and sends its settings later: a copy made before the payment
    // would set the counter back and print the same folio twice. The administrator's counter
    // counts only when it was changed over the stored one.
    const auto sobre_el_guardado = [&](std::span<const std::string_view> ruta) {
      return r.antes && json_iguales(en_ruta(*r.antes, ruta), en_ruta(*r.guardado, ruta));
    };
    if (!sobre_el_guardado(RUTA_FOLIO) || ctx.folio_entregado) con_folio_guardado(d, *r.guardado);
    // The invoice folios the same way: a stamping on another device raised the stored counter, and a
    // settings copy taken before it must not hand that folio out again.
    for (std::span<const std::string_view> ruta : {std::span(RUTA_FOLIO_FACTURA), std::span(RUTA_FOLIO_GLOBAL)}) {
      if (sobre_el_guardado(ruta)) continue;
      const Json& guardado = en_ruta(*r.guardado, ruta);
      // Absent in the store (invoicing never saved there) stays as the write has it.
      if (guardado.is_null() || !d.contains("facturacion") || !d["facturacion"].is_object()) continue;
      bd::poner_en_ruta(d, bd::Ruta(ruta), guardado);
    }
    return Paso::final_comun;
  }
  if (ctx.credenciales.desde_caja && r.guardado && solo_cambios_de_caja(d, *r.guardado)) {
    Json nuevo = *r.guardado;
    for (bd::Ruta ruta : {bd::Ruta(RUTA_TIPO_DE_CAMBIO), bd::Ruta(RUTA_CORREOS_ENVIADOS)}) {
      const Json& v = en_ruta(d, ruta);
      // A value absent on both sides stays absent rather than turning into an explicit null.
      if (v.is_null() && en_ruta(nuevo, ruta).is_null()) continue;
      bd::poner_en_ruta(nuevo, ruta, v);
    }
    if (json_iguales(nuevo, *r.guardado)) return Paso::saltar;
    d = std::move(nuevo);
    return Paso::escribir;
  }
  if (r.guardado) {
    // A copy sent back unchanged (whatever its counter says) is no change at all.
    Json sin_folio = d;
    con_folio_guardado(sin_folio, *r.guardado);
    if (json_iguales(normalizar_documento(sin_folio), normalizar_documento(*r.guardado))) return Paso::saltar;
  }
  return rechazo(SOLO_ADMIN_CONFIGURA);
}

Resultado<Paso> reglas_turnos(bd::Conexion& c, ContextoLote& ctx, RevisionFila& r) {
  const bool admin = ctx.credenciales.admin;
  if (!r.turno_id.empty() && r.turno_id == r.fila.id) {
    if (admin) return Paso::final_comun;
    // Every screen moves the order numbers of the open shift; nothing else of it.
    Json resto = r.documento;
    for (auto m : {"ordenSiguiente", "ordenRapidoSiguiente"}) igualar_miembro(resto, r.guardado.value_or(Json()), m);
    if (!r.guardado || !json_iguales(resto, *r.guardado)) return rechazo(SOLO_ADMIN_TURNO);
    return Paso::final_comun;
  }
  auto archivado = turno_archivado(c, r.fila.id);
  if (!archivado) return fallo(std::move(archivado.error()));
  if (*archivado) return rechazo(TURNO_SELLADO);
  if (r.turno) return rechazo(YA_HAY_TURNO);
  if (!admin) return rechazo(TURNO_EN_ADMIN);
  if (!no_negativo(miembro(r.documento, "cajaInicial"))) return rechazo(FONDO_NEGATIVO);
  return Paso::final_comun;
}

Resultado<Paso> reglas_cortes() { return rechazo(CORTES_SELLADOS); }

Resultado<Paso> reglas_declaraciones(bd::Conexion& c, ContextoLote& ctx, RevisionFila& r) {
  if (!ctx.credenciales.admin) return rechazo(DECLARA_ADMIN);
  if (r.guardado) return rechazo(DECLARACION_FIJA);
  const Json& d = r.documento;
  const std::string corte_id = texto_de(d, "corteId");
  auto corte = documento_por_id(c, "cortes", corte_id);
  if (!corte) return fallo(std::move(corte.error()));
  if (!*corte) return rechazo(CORTE_INEXISTENTE);
  if (miembro(**corte, "automatico") != true || !miembro(**corte, "declarado").is_null())
    return rechazo(SOLO_AUTOMATICO);
  auto previas = declaraciones_de_corte(c, corte_id);
  if (!previas) return fallo(std::move(previas.error()));
  if (*previas > 0) return rechazo(YA_DECLARADO);
  const Json& declarado = miembro(d, "declarado");
  if (!no_negativo(miembro(declarado, "efectivoEnCaja")) || !no_negativo(miembro(declarado, "total")))
    return rechazo(DECLARADO_NEGATIVO);
  return Paso::final_comun;
}

}  // namespace velantro
