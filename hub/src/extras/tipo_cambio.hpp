// The dollar's exchange rate from the bank's SIE service (series SF43718, latest value) and the
// slot that keeps the last one for 30 minutes.
#pragma once
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "comun/error.hpp"
#include "comun/json.hpp"
#include "estado/servicios.hpp"

namespace velantro {

inline constexpr std::string_view URL_BANXICO_PREDETERMINADA = "https://www.banxico.org.mx";
inline constexpr std::string_view RUTA_SF43718 = "/SieAPIRest/service/v1/series/SF43718/datos/oportuno";
inline constexpr std::string_view SIN_TOKEN_BANXICO = "Falta el token de Banxico en la configuración de la caja";
inline constexpr std::string_view DATO_ILEGIBLE = "dato ilegible";
inline constexpr std::string_view FUERA_DE_RANGO = "tipo de cambio fuera de rango";
inline constexpr std::int64_t VIGENCIA_TIPO_CAMBIO_MS = 1'800'000;
inline constexpr std::size_t TOPE_TIPO_CAMBIO = 1024 * 1024;

struct TipoCambio {
  std::string fecha;  // year-month-day when the service gave day/month/year
  double valor = 0;
};

// The slot: one value and the time its fetch began, behind its own lock (held only to read or
// write it, never during a fetch). A value is served while ahora - hora < 30 minutes.
class CacheTipoCambio {
 public:
  std::optional<TipoCambio> vigente(std::int64_t ahora_ms);
  void guardar(TipoCambio t, std::int64_t hora_ms);

 private:
  std::mutex m_;
  std::optional<TipoCambio> valor_;
  std::int64_t hora_ = 0;
};

// `dato` without its "," read as a decimal number; none when it is not one.
std::optional<double> leer_dato(std::string_view dato);
// "d/m/y" gives "y-m-d" (pieces not validated); any other number of "/" pieces stays as it is.
std::string fecha_iso(std::string_view fecha);
// The rate in the service's answer: "dato ilegible", "tipo de cambio fuera de rango".
Resultado<TipoCambio> leer_tipo_cambio(const Json& respuesta);

// The destination of the SIE service for this hub (VELANTRO_BANXICO_URL, its limit, 1 MiB cap).
Destino destino_banxico(const ServiciosHub& s);

// One GET of the latest value with the token; every failure's message is the text to answer
// with 502. Blocks up to the destination's limit: run it on the outside-services pool.
Resultado<TipoCambio> consultar_tipo_cambio(std::string_view token, const Destino& destino);

}  // namespace velantro
