// Loading and creating identidad.dat, and the installation identifier of a public key.
#include "identidad/identidad.hpp"

#include <openssl/crypto.h>

#include <limits>
#include <string_view>
#include <utility>

#include "comun/archivos.hpp"
#include "comun/cripto.hpp"
#include "comun/json.hpp"
#include "comun/tiempo.hpp"

namespace velantro {
namespace {

constexpr std::string_view kArchivo = "identidad.dat";
constexpr std::string_view kTemporal = "identidad.dat.tmp";
constexpr std::string_view kApartado = "identidad.dat.otro-equipo-";
constexpr std::string_view kAlfabeto = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
static_assert(kAlfabeto.size() == 32);

// The record as it stands in the file.
struct Guardada {
  std::string publica;
  std::string protegida;
  std::string metodo;
  std::int64_t creada = 0;
};

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool es_utf8(std::string_view s) {
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t largo;
    unsigned char min2 = 0x80, max2 = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      largo = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      largo = 3;
      if (c == 0xE0) min2 = 0xA0;
      if (c == 0xED) max2 = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      largo = 4;
      if (c == 0xF0) min2 = 0x90;
      if (c == 0xF4) max2 = 0x8F;
    } else {
      return false;
    }
    if (n - i < largo) return false;
    const auto c2 = static_cast<unsigned char>(s[i + 1]);
    if (c2 < min2 || c2 > max2) return false;
    for (std::size_t k = 2; k < largo; ++k) {
      const auto ck = static_cast<unsigned char>(s[i + k]);
      if (ck < 0x80 || ck > 0xBF) return false;
    }
    i += largo;
  }
  return true;
}

// The record by the reading rules; none when the text does not check out. Members the record
// does not know are ignored; fractions and exponent forms are not whole numbers.
std::optional<Guardada> leer_guardada(std::string_view texto) {
  auto valor = leer_json_estricto(texto);
  if (!valor || !valor->is_object()) return std::nullopt;
  const Json& o = *valor;
  const Json* version = buscar_miembro(o, "version");
  const Json* publica = buscar_miembro(o, "publica");
  const Json* protegida = buscar_miembro(o, "protegida");
  const Json* metodo = buscar_miembro(o, "metodo");
  const Json* creada = buscar_miembro(o, "creada");
  if (!version || !publica || !protegida || !metodo || !creada) return std::nullopt;

  if (version->is_number_unsigned()) {
    if (version->get<std::uint64_t>() > 255) return std::nullopt;
  } else if (version->is_number_integer()) {
    const auto v = version->get<std::int64_t>();
    if (v < 0 || v > 255) return std::nullopt;
  } else {
    return std::nullopt;
  }
  if (!publica->is_string() || !protegida->is_string() || !metodo->is_string()) return std::nullopt;

  Guardada g;
  if (creada->is_number_unsigned()) {
    const auto c = creada->get<std::uint64_t>();
    if (c > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    g.creada = static_cast<std::int64_t>(c);
  } else if (creada->is_number_integer()) {
    g.creada = creada->get<std::int64_t>();
  } else {
    return std::nullopt;
  }
  g.publica = publica->get<std::string>();
  g.protegida = protegida->get<std::string>();
  g.metodo = metodo->get<std::string>();
  return g;
}

// Text form: one member per line, two spaces in, no line break after the closing brace.
std::string texto_guardada(const Guardada& g) {
  std::string t = "{\n  \"version\": 1,\n  \"publica\": ";
  escribir_texto_json(t, g.publica);
  t += ",\n  \"protegida\": ";
  escribir_texto_json(t, g.protegida);
  t += ",\n  \"metodo\": ";
  escribir_texto_json(t, g.metodo);
  t += ",\n  \"creada\": ";
  t += std::to_string(g.creada);
  t += "\n}";
  return t;
}

template <class Bytes>
void borrar(Bytes& b) {
  if (!b.empty()) OPENSSL_cleanse(b.data(), b.size());
}

Identidad identidad_de(const std::array<std::uint8_t, 32>& semilla, std::int64_t creada) {
  Identidad id;
  id.llave.semilla = semilla;
  id.llave.publica = publica_de_semilla(semilla);
  id.llave_publica = a_hex(id.llave.publica);
  id.id_instalacion = calcular_id_instalacion(id.llave.publica);
  id.creada = creada;
  return id;
}

// The identity the record holds on this computer; none when it does not check out. Every
// copy of the seed made on the way is erased, so a refused file leaves nothing behind.
std::optional<Identidad> abrir_guardada(const Guardada& g, const PlataformaIdentidad& plataforma) {
  auto bloque = de_base64(g.protegida);
  if (!bloque) return std::nullopt;
  std::array<std::uint8_t, 32> semilla{};
  bool hay_semilla = false;
  if (g.metodo == "dpapi") {
    std::optional<std::vector<std::uint8_t>> abierto;
    if (plataforma.desproteger) abierto = plataforma.desproteger(*bloque);
    if (abierto && abierto->size() == semilla.size()) {
      std::copy(abierto->begin(), abierto->end(), semilla.begin());
      hay_semilla = true;
    }
    if (abierto) borrar(*abierto);
  } else if (g.metodo == "equipo") {
    if (bloque->size() == semilla.size()) {
      semilla = mascara_equipo(std::span<const std::uint8_t, 32>(bloque->data(), 32), plataforma);
      hay_semilla = true;
    }
  }
  borrar(*bloque);
  if (!hay_semilla) return std::nullopt;

  Identidad id = identidad_de(semilla, g.creada);
  borrar(semilla);
  if (id.llave_publica != g.publica) {
    borrar(id.llave.semilla);
    return std::nullopt;
  }
  return id;
}

Identidad crear_identidad(const std::filesystem::path& carpeta, const PlataformaIdentidad& plataforma) {
  std::array<std::uint8_t, 32> semilla{};
  bytes_aleatorios(semilla);
  Identidad id = identidad_de(semilla, ahora_ms());

  Guardada g;
  g.publica = id.llave_publica;
  g.creada = id.creada;
  std::optional<std::vector<std::uint8_t>> protegido;
  if (plataforma.proteger) protegido = plataforma.proteger(semilla);
  if (protegido) {
    g.protegida = a_base64(*protegido);
    g.metodo = "dpapi";
  } else {
    auto enmascarada = mascara_equipo(semilla, plataforma);
    g.protegida = a_base64(enmascarada);
    g.metodo = "equipo";
    borrar(enmascarada);
  }
  borrar(semilla);

  // Every failure here is ignored: the identity serves this run and the next start makes
  // another. Writing beside the file and renaming means a crash leaves the old file whole.
  (void)crear_carpeta_datos(carpeta);
  const auto tmp = carpeta / kTemporal;
  if (escribir_y_sincronizar(tmp, texto_guardada(g), 0600)) {
    (void)renombrar_y_sincronizar(tmp, carpeta / kArchivo);
  }
  borrar(g.protegida);
  return id;
}

}  // namespace

std::string calcular_id_instalacion(std::span<const std::uint8_t, 32> publica) {
  const auto h = sha256(std::span<const std::uint8_t>(publica));
  // The first 80 bits of the hash, five at a time from the most significant end.
  const auto bit = [&](std::size_t j) { return (h[j / 8] >> (7 - j % 8)) & 1u; };
  std::string id = "VL";
  for (std::size_t i = 0; i < 16; ++i) {
    if (i % 4 == 0) id += '-';
    unsigned valor = 0;
    for (std::size_t j = 5 * i; j < 5 * i + 5; ++j) valor = (valor << 1) | bit(j);
    id += kAlfabeto[valor];
  }
  return id;
}

Identidad cargar_identidad(const std::filesystem::path& carpeta_datos, const PlataformaIdentidad& plataforma) {
  const auto ruta = carpeta_datos / kArchivo;
  auto texto = leer_archivo(ruta);
  // Unreadable or not UTF-8: not the file of another computer, just replaced.
  if (!texto || !es_utf8(*texto)) return crear_identidad(carpeta_datos, plataforma);

  if (auto g = leer_guardada(*texto)) {
    auto id = abrir_guardada(*g, plataforma);
    borrar(g->protegida);
    if (id) return std::move(*id);
  }
  borrar(*texto);

  const auto segundos = ahora_ms() / 1000;
  const auto apartado = carpeta_datos / (std::string(kApartado) + std::to_string(segundos));
  (void)renombrar_y_sincronizar(ruta, apartado);
  return crear_identidad(carpeta_datos, plataforma);
}

}  // namespace velantro
