// The installation identity identidad.dat: an Ed25519 key pair whose seed is protected so
// that it reads back only on this computer, and the installation identifier derived from it.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velantro {

// The platform operations the identity relies on (Windows: DPAPI and the registry). On this
// Linux build protect/unprotect are absent (so the "equipo" method is used) and the machine
// identifier comes from /etc/machine-id then /var/lib/dbus/machine-id. Tests inject another.
struct PlataformaIdentidad {
  // none: the data-protection API is not available or failed.
  std::function<std::optional<std::vector<std::uint8_t>>(std::span<const std::uint8_t>)> proteger;
  std::function<std::optional<std::vector<std::uint8_t>>(std::span<const std::uint8_t>)> desproteger;
  // The machine identifier (`id_equipo`).
  std::function<std::string()> id_equipo;
};

// The platform of this build.
PlataformaIdentidad plataforma_identidad();
// The machine identifier of this computer: the first of the two files that holds more than
// white space (trimmed), else "equipo-sin-identificador". Tests point it at other files.
std::string id_equipo_linux(const std::filesystem::path& primero = "/etc/machine-id",
                            const std::filesystem::path& segundo = "/var/lib/dbus/machine-id");

struct LlaveFirma {
  std::array<std::uint8_t, 32> semilla{};
  std::array<std::uint8_t, 32> publica{};
  // Ed25519 signature (64 bytes) of the message.
  std::vector<std::uint8_t> firmar(std::span<const std::uint8_t> mensaje) const;
};

struct Identidad {
  LlaveFirma llave;
  std::string llave_publica;   // 64 lower-case hex
  std::string id_instalacion;  // "VL-XXXX-XXXX-XXXX-XXXX"
  std::int64_t creada = 0;
};

// Never fails: every problem with the file ends in a new identity (the file set aside first
// when it could be read as text but did not check out).
Identidad cargar_identidad(const std::filesystem::path& carpeta_datos,
                           const PlataformaIdentidad& plataforma = plataforma_identidad());

std::string calcular_id_instalacion(std::span<const std::uint8_t, 32> publica);

// XOR with SHA-256(prefix + id_equipo): its own inverse.
std::array<std::uint8_t, 32> mascara_equipo(std::span<const std::uint8_t, 32> b, const PlataformaIdentidad& p);

// Derives the Ed25519 public key of a seed.
std::array<std::uint8_t, 32> publica_de_semilla(std::span<const std::uint8_t, 32> semilla);

}  // namespace velantro
