// The platform side of the identity on this build: no data-protection API, the machine
// identifier from the systemd/D-Bus files, and the "equipo" mask bound to that identifier.
#include <optional>
#include <string_view>

#include "comun/archivos.hpp"
#include "comun/cripto.hpp"
#include "comun/texto.hpp"
#include "identidad/identidad.hpp"

namespace velantro {
namespace {

// Mixed into the key of the "equipo" mask: changing it makes every existing file unreadable.
constexpr std::string_view kPrefijoMascara = "velantro-equipo-v1:";
static_assert(kPrefijoMascara.size() == 19);

// The entropy text of the "dpapi" method, which the Windows platform hands to protect and
// unprotect; fixed for every installation and every version.
[[maybe_unused]] constexpr std::string_view kEntropiaDpapi = "velantro-identidad-v1";
static_assert(kEntropiaDpapi.size() == 21);

constexpr std::string_view kSinIdentificador = "equipo-sin-identificador";

}  // namespace

std::string id_equipo_linux(const std::filesystem::path& primero, const std::filesystem::path& segundo) {
  for (const auto* ruta : {&primero, &segundo}) {
    if (auto texto = leer_archivo(*ruta)) {
      const auto id = recortar(*texto);
      if (!id.empty()) return std::string(id);
    }
  }
  return std::string(kSinIdentificador);
}

PlataformaIdentidad plataforma_identidad() {
  PlataformaIdentidad p;
  // No DPAPI here: protecting fails, so new identities use "equipo" and "dpapi" files cannot
  // be opened (they were made on Windows, i.e. on another computer).
  p.proteger = [](std::span<const std::uint8_t>) -> std::optional<std::vector<std::uint8_t>> { return std::nullopt; };
  p.desproteger = [](std::span<const std::uint8_t>) -> std::optional<std::vector<std::uint8_t>> {
    return std::nullopt;
  };
  p.id_equipo = [] { return id_equipo_linux(); };
  return p;
}

std::array<std::uint8_t, 32> mascara_equipo(std::span<const std::uint8_t, 32> b, const PlataformaIdentidad& p) {
  // Asked every time: the mask must follow the computer it runs on, never a remembered value.
  const std::string m = p.id_equipo ? p.id_equipo() : std::string(kSinIdentificador);
  std::string material(kPrefijoMascara);
  material += m;
  const auto k = sha256(std::string_view(material));
  std::array<std::uint8_t, 32> salida{};
  for (std::size_t i = 0; i < salida.size(); ++i) salida[i] = b[i] ^ k[i];
  return salida;
}

}  // namespace velantro
