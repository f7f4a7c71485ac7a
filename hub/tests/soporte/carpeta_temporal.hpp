// A private folder for one test, removed with everything in it when the object goes away.
#pragma once
#include <filesystem>

namespace velantro::pruebas {

class CarpetaTemporal {
 public:
  // Under the system's temporary folder (TMPDIR), or under `base` when given.
  CarpetaTemporal();
  explicit CarpetaTemporal(const std::filesystem::path& base);
  ~CarpetaTemporal();
  CarpetaTemporal(const CarpetaTemporal&) = delete;
  CarpetaTemporal& operator=(const CarpetaTemporal&) = delete;

  const std::filesystem::path& ruta() const { return ruta_; }

 private:
  std::filesystem::path ruta_;
};

}  // namespace velantro::pruebas
