/*
 * Verifies signed tickets and decides whether one is valid for a given installation at a given
 * moment. A ticket is a base64url payload and signature joined by a dot. The payload's own `kid`
 * picks one of the configured keys, the signature is checked with it, and only then do the type,
 * installation and expiry count.
 */
#include "identidad/boleto.hpp"

#include <algorithm>

#include "comun/cripto.hpp"
#include "comun/json.hpp"
#include "comun/proveedor.hpp"
#include "comun/texto.hpp"

namespace velantro {
namespace {

// 64 hex digits make the 32 bytes of a key. Any failure gives none, which leaves that key's slot
// empty.
std::optional<LlavePublica> llave_de_hex(std::string_view hex) {
  if (hex.size() != 64) return std::nullopt;
  auto bytes = de_hex(hex);
  if (!bytes || bytes->size() != 32) return std::nullopt;
  LlavePublica llave{};
  std::copy(bytes->begin(), bytes->end(), llave.begin());
  if (!llave_publica_valida(llave)) return std::nullopt;
  return llave;
}

// The key name of a payload: `kid` when the payload is a JSON object whose `kid` is a text.
std::optional<std::string> nombre_llave(std::span<const std::uint8_t> payload) {
  const std::string_view texto(reinterpret_cast<const char*>(payload.data()), payload.size());
  // The payload is not verified yet at this point; the name read from it can only choose among the
  // configured keys.
  auto j = leer_json_estricto(texto);
  if (!j || !j->is_object()) return std::nullopt;
  auto it = j->find("kid");
  if (it == j->end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

LlavesBoleto::LlavesBoleto(const std::array<std::string, 3>& hex) {
  // Position ties a key to its name in NOMBRES_LLAVES_BOLETO, so an unusable key leaves its slot
  // empty instead of shifting the rest.
  for (std::size_t i = 0; i < hex.size(); ++i) llaves_[i] = llave_de_hex(hex[i]);
}

const LlavesBoleto& llaves_boleto_proveedor() {
  static const LlavesBoleto llaves(proveedor().llaves_boleto);
  return llaves;
}

// Two kinds of absence: a null pointer for an unknown name, and a pointer to an empty optional for
// a known name without a usable key. No name at all means the first key.
const std::optional<LlavePublica>* llave_proveedor(const LlavesBoleto& llaves, std::optional<std::string_view> nombre) {
  const std::string_view n = nombre.value_or(NOMBRES_LLAVES_BOLETO[0]);
  for (std::size_t i = 0; i < NOMBRES_LLAVES_BOLETO.size(); ++i)
    if (n == NOMBRES_LLAVES_BOLETO[i]) return &llaves.llave(i);
  return nullptr;
}

std::optional<std::vector<std::uint8_t>> verificar_boleto(std::string_view texto, const LlavesBoleto& llaves) {
  texto = recortar(texto);
  const auto punto = texto.find('.');
  if (punto == std::string_view::npos) return std::nullopt;
  auto payload = de_base64url(texto.substr(0, punto));
  auto firma = de_base64url(texto.substr(punto + 1));
  if (!payload || !firma) return std::nullopt;
  const auto nombre = nombre_llave(*payload);
  // The view points into `nombre`, which therefore has to stay alive through the call.
  const auto* llave = llave_proveedor(llaves, nombre ? std::optional<std::string_view>(*nombre) : std::nullopt);
  if (!llave || !*llave) return std::nullopt;
  // The signature covers the decoded payload bytes, not their base64url text.
  if (!firma_valida(**llave, *payload, *firma)) return std::nullopt;
  return payload;
}

std::optional<BoletoServicio> leer_boleto_servicio(std::span<const std::uint8_t> payload) {
  const std::string_view texto(reinterpret_cast<const char*>(payload.data()), payload.size());
  auto j = leer_json_estricto(texto);
  if (!j) return std::nullopt;
  const Json *tipo = nullptr, *instalacion = nullptr, *hasta = nullptr;
  if (j->is_object()) {
    auto buscar = [&](const char* n) -> const Json* {
      auto it = j->find(n);
      return it == j->end() ? nullptr : &*it;
    };
    tipo = buscar("tipo");
    instalacion = buscar("instalacion");
    hasta = buscar("hasta");
  } else if (j->is_array() && j->size() == 3) {
    tipo = &(*j)[0];
    instalacion = &(*j)[1];
    hasta = &(*j)[2];
  } else {
    return std::nullopt;
  }
  if (!tipo || !instalacion || !hasta || !tipo->is_string() || !instalacion->is_string()) return std::nullopt;
  auto h = entero_con_signo(*hasta);
  if (!h) return std::nullopt;
  return BoletoServicio{tipo->get<std::string>(), instalacion->get<std::string>(), *h};
}

// The expiry itself is already too late: with `hasta` 1000, 999 can pass and 1000 cannot. A
// correctly signed ticket is also refused while its expiry lies more than VIGENCIA_MAX_BOLETO_MS
// ahead.
bool boleto_aceptado(std::string_view texto, std::string_view id_instalacion, std::int64_t ahora,
                     const LlavesBoleto& llaves) {
  auto payload = verificar_boleto(texto, llaves);
  if (!payload) return false;
  auto b = leer_boleto_servicio(*payload);
  if (!b || b->tipo != "servicio") return false;
  if (!iguales_sin_mayusculas(recortar(b->instalacion), id_instalacion)) return false;
  // hasta > ahora first, so the difference cannot overflow.
  return ahora < b->hasta && b->hasta - ahora <= VIGENCIA_MAX_BOLETO_MS;
}

}  // namespace velantro
