/*
 * Fetches the latest dollar rate from the bank's service, reads it out of the JSON answer and
 * offers a locked slot for keeping it. The fetch requires a success status before it parses the
 * body, then takes the first data point and checks its number. The fetch neither reads nor fills
 * the slot, so its caller has to do both.
 */
#include "extras/tipo_cambio.hpp"

#include <fmt/format.h>

#include <charconv>
#include <vector>

#include "http/saliente.hpp"

namespace velantro {

std::optional<TipoCambio> CacheTipoCambio::vigente(std::int64_t ahora_ms) {
  std::lock_guard<std::mutex> g(m_);
  // At exactly 30 minutes the value is already stale. It stays in the slot but is no longer
  // returned.
  if (valor_ && ahora_ms - hora_ < VIGENCIA_TIPO_CAMBIO_MS) return valor_;
  return std::nullopt;
}

void CacheTipoCambio::guardar(TipoCambio t, std::int64_t hora_ms) {
  std::lock_guard<std::mutex> g(m_);
  valor_ = std::move(t);
  hora_ = hora_ms;
}

// Commas are thousands marks: "1,234.50" gives 1234.5. "17,05" would give 1705, which the range
// test in leer_tipo_cambio refuses.
std::optional<double> leer_dato(std::string_view dato) {
  std::string limpio;
  for (char c : dato)
    if (c != ',') limpio.push_back(c);
  std::string_view t = limpio;
  // A leading "+" is a sign; "+-1" or a lone "+" is no number.
  if (t.size() > 1 && t.front() == '+' && t[1] != '-') t.remove_prefix(1);
  if (t.empty()) return std::nullopt;
  double v = 0;
  auto [fin, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // Text left after the number makes it unreadable, so "17.5x" gives none instead of 17.5.
  if (ec != std::errc() || fin != t.data() + t.size()) return std::nullopt;
  return v;
}

// "05/03/2024" gives "2024-03-05". Empty pieces count too, so "5//2024" still has three.
std::string fecha_iso(std::string_view fecha) {
  std::vector<std::string_view> piezas;
  std::size_t inicio = 0;
  for (;;) {
    auto p = fecha.find('/', inicio);
    piezas.push_back(fecha.substr(inicio, p == std::string_view::npos ? std::string_view::npos : p - inicio));
    if (p == std::string_view::npos) break;
    inicio = p + 1;
  }
  if (piezas.size() != 3) return std::string(fecha);
  return fmt::format("{}-{}-{}", piezas[2], piezas[1], piezas[0]);
}

namespace {

// The member when the value is an object holding it, else null.
const Json& en(const Json& v, std::string_view nombre) {
  // The null is static because a reference to it is returned; that lets the lookups be chained
  // without a test at each step.
  static const Json nulo;
  if (!v.is_object()) return nulo;
  auto i = v.find(nombre);
  return i == v.end() ? nulo : *i;
}

const Json& primero(const Json& v) {
  static const Json nulo;
  return v.is_array() && !v.empty() ? v.front() : nulo;
}

std::string texto_o_vacio(const Json& v) { return v.is_string() ? v.get<std::string>() : std::string(); }

}  // namespace

Resultado<TipoCambio> leer_tipo_cambio(const Json& respuesta) {
  // Follows bmx, series[0], datos[0]. A missing step yields null, then an empty text, and so ends
  // as DATO_ILEGIBLE; a dato stored as a JSON number ends there too.
  const Json& dato = primero(en(primero(en(en(respuesta, "bmx"), "series")), "datos"));
  auto valor = leer_dato(texto_o_vacio(en(dato, "dato")));
  if (!valor) return fallo(std::string(DATO_ILEGIBLE));
  // A missing date is no error: fecha is then left empty.
  TipoCambio t{fecha_iso(texto_o_vacio(en(dato, "fecha"))), *valor};
  // Written as a negated range so that NaN, which from_chars can read, is refused as well. Both 1
  // and 1000 are outside.
  if (!(t.valor > 1 && t.valor < 1000)) return fallo(std::string(FUERA_DE_RANGO));
  return t;
}

Destino destino_banxico(const ServiciosHub& s) {
  return destino_servicio(s, VARIABLE_BANXICO, s.tipo_cambio, TOPE_TIPO_CAMBIO);
}

Resultado<TipoCambio> consultar_tipo_cambio(std::string_view token, const Destino& destino) {
  // The fixed path starts with "/", so slashes at the end of the base are cut to avoid a double
  // one.
  const std::string base = saliente::sin_barras_finales(destino.base.value_or(std::string(URL_BANXICO_PREDETERMINADA)));
  saliente::Pedido p{.metodo = "GET",
                     .url = base + std::string(RUTA_SF43718),
                     .cabeceras = {{"Bmx-Token", std::string(token)}, {"Accept", "application/json"}}};
  auto r = saliente::pedir(p, destino.opciones);
  if (!r) return fallo(std::move(r.error()));
  if (!saliente::exitoso(r->estado))
    return fallo(fmt::format("Banxico respondió {}", saliente::estado_con_frase(r->estado)));
  auto j = saliente::cuerpo_json(*r);
  if (!j) return fallo(std::move(j.error()));
  return leer_tipo_cambio(*j);
}

}  // namespace velantro
