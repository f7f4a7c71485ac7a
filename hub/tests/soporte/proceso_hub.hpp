// The velantro-hub program run as a process of its own, for tests that kill it mid-write (crash
// safety) or run it under another program (strace). Killed, with its whole process group, when
// the object goes away.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velantro::pruebas {

class ProcesoHub {
 public:
  ProcesoHub() = default;
  ProcesoHub(const ProcesoHub&) = delete;
  ProcesoHub& operator=(const ProcesoHub&) = delete;
  ~ProcesoHub();

  // velantro-hub as built beside the test executables.
  static std::filesystem::path programa();

  // Starts `envoltura` + velantro-hub --datos <datos> --puerto 0 --web <web> in a process group
  // of its own, with `entorno` ("NOMBRE=valor") added to this process's environment, and waits
  // for the listening line. The port, or none when the program did not start in time.
  std::optional<std::uint16_t> iniciar(const std::filesystem::path& datos, const std::filesystem::path& web,
                                       const std::vector<std::string>& entorno = {},
                                       const std::vector<std::string>& envoltura = {});
  // The same in two steps, so a test can kill the program while it is still starting: lanzar
  // starts it (false when it could not), esperar_puerto reads its listening line.
  bool lanzar(const std::filesystem::path& datos, const std::filesystem::path& web,
              const std::vector<std::string>& entorno = {}, const std::vector<std::string>& envoltura = {});
  std::optional<std::uint16_t> esperar_puerto(std::chrono::milliseconds espera = std::chrono::seconds(30));
  // SIGKILL to the whole group, then waits for it: a crash at whatever point the program was.
  void matar();
  // SIGTERM to the whole group; the exit status, or -1 when it did not end in time.
  int terminar(std::chrono::milliseconds espera = std::chrono::seconds(20));
  // What the program wrote to stderr so far (without waiting).
  std::string errores();
  // Its process id (the group's too); -1 when it is not running.
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int salida_ = -1;
  int errores_ = -1;
};

}  // namespace velantro::pruebas
