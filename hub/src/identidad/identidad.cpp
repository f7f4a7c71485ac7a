// Loading and creating identidad.dat, and the installation identifier of a public key.
#include "identidad/identidad.hpp"

#include <string_view>
#include <utility>

#include "comun/archivos.hpp"
#include "comun/cripto.hpp"
#include "comun/tiempo.hpp"
#include "identidad/guardada.hpp"

namespace velantro {
namespace {

constexpr std::string_view kArchivo = "identidad.dat";
constexpr std::string_view kTemporal = "identidad.dat.tmp";
constexpr std::string_view kApartado = "identidad.dat.otro-equipo-";
constexpr std::string_view kAlfabeto = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
static_assert(kAlfabeto.size() == 32);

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
