// The desktop program's places and its one running instance on Linux (POSIX and the XDG base
// directories; no toolkit): the data folder, the start-at-login entry, the program's own path
// and the single-instance lock with its hand-over socket.
#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "comun/error.hpp"

namespace velantro::plataforma {

inline constexpr std::string_view ID_APLICACION = "mx.norvessa.velantro";

// An environment variable's value, none when unset; the process's own by default.
using LeerVariable = std::function<std::optional<std::string>(std::string_view)>;
LeerVariable variables_del_proceso();

// ${XDG_DATA_HOME:-$HOME/.local/share}/mx.norvessa.velantro (a relative XDG_DATA_HOME is ignored,
// as the base-directory rules say).
Resultado<std::filesystem::path> carpeta_datos(const LeerVariable& leer);

// One argument of an Exec= line quoted by the Desktop Entry rules, then escaped as that key's
// string value: inside double quotes, `"`, "`", "$" and "\" take a backslash; every "\" of the
// result is doubled for the file; "%" is written "%%"; a newline, tab or carriage return is
// written as the file's \n, \t, \r. Always quoted.
std::string argumento_exec(std::string_view argumento);
// The whole entry that starts the program with --silencioso at login.
std::string entrada_autoinicio(const std::filesystem::path& programa);
// Writes ${XDG_CONFIG_HOME:-$HOME/.config}/autostart/mx.norvessa.velantro.desktop (tmp, flush,
// rename); the path written.
Resultado<std::filesystem::path> escribir_autoinicio(const LeerVariable& leer, const std::filesystem::path& programa);

// The program's absolute path as it is now (read once at start: after an update replaces the
// file, /proc/self/exe names the old one).
Resultado<std::filesystem::path> ruta_programa();

// Whether the machine has a GPU render node (a DRM "renderD*" in `dri`). Without one, GL is
// Mesa's software rasterizer: the web view's accelerated compositing then costs the web process
// about half of its start-up CPU (shader compilation on llvmpipe) and paints nothing faster.
bool hay_gpu(const std::filesystem::path& dri = "/dev/dri");

// What a second start hands to the running one.
struct Entrega {
  std::vector<std::string> argumentos;
  std::string carpeta;
};
inline constexpr std::size_t TOPE_ENTREGA = 64 * 1024;

// The lock and the socket of the running instance: $XDG_RUNTIME_DIR, else a temp folder named
// after the uid that must be the user's and 0700.
Resultado<std::filesystem::path> carpeta_instancia(const LeerVariable& leer);

class Instancia {
 public:
  // This process holds the lock and listens: every hand-over of a later start of the same user
  // reaches `al_recibir` (on the instance's own thread).
  struct Primera {};
  // Another process holds the lock and took the hand-over.
  struct Entregada {};

  ~Instancia();
  Instancia(const Instancia&) = delete;
  Instancia& operator=(const Instancia&) = delete;

  // Takes the lock, or hands `entrega` to the process that holds it. Retries while the holder
  // has not opened its socket yet, up to `paciencia`.
  static Resultado<std::variant<std::unique_ptr<Instancia>, Entregada>> tomar(
      const std::filesystem::path& carpeta, const Entrega& entrega, std::function<void(Entrega)> al_recibir,
      std::chrono::milliseconds paciencia = std::chrono::seconds(10));

 private:
  Instancia() = default;
  void escuchar();
  int cerrojo_ = -1;
  int socket_ = -1;
  int parar_[2] = {-1, -1};
  std::filesystem::path ruta_socket_;
  std::function<void(Entrega)> al_recibir_;
  std::thread hilo_;
};

// The hand-over's text and its reading (a text of at most TOPE_ENTREGA bytes).
std::string texto_entrega(const Entrega& e);
std::optional<Entrega> leer_entrega(std::string_view texto);

}  // namespace velantro::plataforma
