#include "soporte/carpeta_temporal.hpp"

#include <stdlib.h>

#include <stdexcept>
#include <string>
#include <system_error>

namespace velantro::pruebas {

CarpetaTemporal::CarpetaTemporal() : CarpetaTemporal(std::filesystem::temp_directory_path()) {}

CarpetaTemporal::CarpetaTemporal(const std::filesystem::path& base) {
  std::string plantilla = (base / "velantro-prueba-XXXXXX").string();
  if (::mkdtemp(plantilla.data()) == nullptr) {
    throw std::system_error(errno, std::system_category(), "mkdtemp");
  }
  ruta_ = plantilla;
}

CarpetaTemporal::~CarpetaTemporal() {
  std::error_code ec;
  // A test may leave a folder without write permission behind; give it back before removing.
  std::filesystem::permissions(ruta_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(ruta_, ec);
}

}  // namespace velantro::pruebas
