// Log entries sent by devices: appended once, never changed, and stamped with who sent them.
#include <unicode/utf8.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "reglas/ayudas.hpp"
#include "reglas/por_tabla.hpp"

namespace velantro {
namespace {

constexpr std::string_view BITACORA_FIJA = "La bitácora no se puede cambiar";
constexpr std::string_view ENTRADA_INCOMPLETA = "Entrada de bitácora incompleta";
constexpr std::string_view ENTRADA_LARGA = "Entrada de bitácora demasiado larga";

constexpr std::size_t LARGO_MAXIMO_TEXTO = 600;

// Characters, not bytes: "ñ" counts one.
std::size_t caracteres(const std::string& t) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(t.data());
  const auto largo = static_cast<std::int32_t>(t.size());
  std::int32_t i = 0;
  std::size_t n = 0;
  while (i < largo) {
    UChar32 cp;
    U8_NEXT(p, i, largo, cp);
    (void)cp;
    ++n;
  }
  return n;
}

}  // namespace

Resultado<Paso> reglas_bitacora(bd::Conexion& c, ContextoLote& ctx, RevisionFila& r) {
  Json& d = r.documento;
  if (r.guardado) {
    if (json_iguales(d, *r.guardado)) return Paso::saltar;
    return rechazo(BITACORA_FIJA);
  }
  if (texto_de(d, "tipo").empty() || texto_de(d, "hora").empty()) return rechazo(ENTRADA_INCOMPLETA);
  if (caracteres(texto_de(d, "texto")) > LARGO_MAXIMO_TEXTO) return rechazo(ENTRADA_LARGA);
  if (d.is_object()) {
    // Only the hub's own entries come from the register itself; who sent one is the hub's to say,
    // and a person (porId) only when the entry names someone of the sending session.
    d.erase("origen");
    d.erase("porId");
    auto empleados = empleados_en_sesion(c, ctx);
    if (ctx.transaccion_perdida) return fallo(*ctx.transaccion_perdida);
    std::vector<std::string> nombres;
    for (const auto& e : empleados) nombres.push_back(e.nombre);
    nombres.erase(std::unique(nombres.begin(), nombres.end()), nombres.end());
    if (const auto* e = empleado_nombrado(empleados, texto_de(d, "por"))) d["porId"] = e->id;
    d["sesion"] = std::move(nombres);
  }
  return Paso::final_comun;
}

}  // namespace velantro
