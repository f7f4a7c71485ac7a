// Wakes a test the moment a program opens or creates a file of interest (inotify), so a kill can
// land while that file is being written rather than wherever a random sleep falls.
#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velantro::pruebas {

class VigiaArchivos {
 public:
  VigiaArchivos();
  ~VigiaArchivos();
  VigiaArchivos(const VigiaArchivos&) = delete;
  VigiaArchivos& operator=(const VigiaArchivos&) = delete;

  // Watches `carpeta` (again is harmless); false when it does not exist (yet) or cannot be
  // watched. A folder created inside a watched one is watched from then on.
  bool vigilar(const std::filesystem::path& carpeta);
  // Forgets the events already queued.
  void vaciar();
  // Waits until a file whose name `interesa` is created or opened in a watched folder; its path,
  // or none when `espera` passes first.
  std::optional<std::filesystem::path> esperar(const std::function<bool(std::string_view)>& interesa,
                                               std::chrono::milliseconds espera);

 private:
  int fd_ = -1;
  std::vector<std::pair<int, std::filesystem::path>> vigiladas_;  // (watch descriptor, folder)
};

}  // namespace velantro::pruebas
