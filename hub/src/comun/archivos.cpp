#include "comun/archivos.hpp"

#include <fcntl.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <system_error>
#include <utility>

namespace velantro {

namespace {

std::atomic<std::int64_t> corte_de_escritura{-1};

std::unexpected<Error> fallo_so(int err) { return fallo(ErrorAlmacen(mensaje_so(err))); }

// 0 when the path is an existing folder, else the errno that says why not.
int es_carpeta(const std::filesystem::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return errno;
  return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

// Creates one folder unless it exists; `creada` tells whether this call made it.
int crear_una(const std::filesystem::path& p, mode_t modo, bool& creada) {
  creada = false;
  if (::mkdir(p.c_str(), modo) == 0) {
    creada = true;
    return 0;
  }
  if (errno == EEXIST) return es_carpeta(p);
  return errno;
}

// Missing parents get the ordinary mode (umask applies); only the folder asked for is private.
int crear_con_padres(const std::filesystem::path& p, mode_t modo, bool& creada) {
  int err = crear_una(p, modo, creada);
  if (err != ENOENT) return err;
  const std::filesystem::path padre = p.parent_path();
  if (padre.empty() || padre == p) return err;
  bool padre_creado;
  if (int e = crear_con_padres(padre, 0777, padre_creado); e != 0) return e;
  return crear_una(p, modo, creada);
}

}  // namespace

std::string mensaje_so(int err) { return std::system_category().message(err); }

Hecho crear_carpeta_datos(const std::filesystem::path& carpeta) {
  std::filesystem::path destino = carpeta.lexically_normal();
  while (!destino.has_filename() && destino.has_relative_path()) destino = destino.parent_path();
  if (destino.empty()) return fallo_so(ENOENT);

  bool creada;
  if (int err = crear_con_padres(destino, 0700, creada); err != 0) return fallo_so(err);
  // mkdir's mode passes through the umask; set it exactly, on a folder made here only.
  if (creada && ::chmod(destino.c_str(), 0700) != 0) return fallo_so(errno);
  // A folder found open to others (made by hand, or by an older version) is the owner's alone
  // from now on: it holds the staff codes' digests and the sales.
  struct stat st {};
  if (!creada && ::stat(destino.c_str(), &st) == 0 && (st.st_mode & 077) != 0) {
    if (::chmod(destino.c_str(), 0700) != 0) return fallo_so(errno);
    spdlog::warn("la carpeta de datos {} tenía permisos {:o}; quedan en 700", destino.string(), st.st_mode & 0777);
  }
  return {};
}

Resultado<EscrituraSincronizada> EscrituraSincronizada::abrir(const std::filesystem::path& tmp, unsigned modo) {
  const int fd = ::open(tmp.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, static_cast<mode_t>(modo));
  if (fd < 0) return fallo_so(errno);
  // An existing file keeps its old mode through open; the mode asked for is the one wanted.
  if (::fchmod(fd, static_cast<mode_t>(modo)) != 0) {
    const int err = errno;
    ::close(fd);
    return fallo_so(err);
  }
  return EscrituraSincronizada(fd, corte_de_escritura.load());
}

EscrituraSincronizada::EscrituraSincronizada(EscrituraSincronizada&& o) noexcept
    : fd_(std::exchange(o.fd_, -1)), corte_(o.corte_) {}

EscrituraSincronizada::~EscrituraSincronizada() {
  if (fd_ >= 0) ::close(fd_);
}

Hecho EscrituraSincronizada::cerrar_con(int err) {
  ::close(std::exchange(fd_, -1));
  return fallo_so(err);
}

Hecho EscrituraSincronizada::escribir(std::string_view parte) {
  if (fd_ < 0) return fallo_so(EBADF);
  const char* p = parte.data();
  std::size_t quedan = parte.size();
  const bool cortada = corte_ >= 0 && static_cast<std::uint64_t>(corte_) < quedan;
  if (cortada) quedan = static_cast<std::size_t>(corte_);
  if (corte_ >= 0) corte_ -= static_cast<std::int64_t>(quedan);
  while (quedan > 0) {
    const ssize_t n = ::write(fd_, p, quedan);
    if (n < 0) {
      if (errno == EINTR) continue;
      return cerrar_con(errno);
    }
    p += n;
    quedan -= static_cast<std::size_t>(n);
  }
  if (cortada) return cerrar_con(ENOSPC);
  return {};
}

Hecho EscrituraSincronizada::terminar() {
  if (fd_ < 0) return fallo_so(EBADF);
  if (::fsync(fd_) != 0) return cerrar_con(errno);
  if (::close(std::exchange(fd_, -1)) != 0) return fallo_so(errno);
  return {};
}

Hecho escribir_y_sincronizar(const std::filesystem::path& tmp, std::string_view contenido, unsigned modo) {
  auto archivo = EscrituraSincronizada::abrir(tmp, modo);
  if (!archivo) return fallo(std::move(archivo.error()));
  if (auto e = archivo->escribir(contenido); !e) return e;
  return archivo->terminar();
}

void cortar_escrituras_tras(std::optional<std::size_t> bytes) {
  corte_de_escritura.store(bytes ? static_cast<std::int64_t>(*bytes) : -1);
}

Hecho renombrar_y_sincronizar(const std::filesystem::path& desde, const std::filesystem::path& hacia) {
  if (::rename(desde.c_str(), hacia.c_str()) != 0) return fallo_so(errno);

  // The rename lives in the folder's entry list: without this it may not survive a power cut.
  std::filesystem::path padre = hacia.parent_path();
  if (padre.empty()) padre = ".";
  const int fd = ::open(padre.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fallo_so(errno);
  int err = 0;
  // Some file systems cannot sync a folder (EINVAL); the rename itself is done.
  if (::fsync(fd) != 0 && errno != EINVAL) err = errno;
  ::close(fd);
  if (err != 0) return fallo_so(err);
  return {};
}

std::optional<std::string> leer_archivo(const std::filesystem::path& ruta) {
  const int fd = ::open(ruta.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string contenido;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    contenido.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return contenido;
}

bool ruta_dentro(const std::filesystem::path& base, const std::filesystem::path& real) {
  auto [b, r] = std::mismatch(base.begin(), base.end(), real.begin(), real.end());
  return b == base.end();
}

}  // namespace velantro
