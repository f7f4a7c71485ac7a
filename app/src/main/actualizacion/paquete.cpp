/*
 * Carries out the steps of a self-update over the network and on disk. revisar gets an offer,
 * descargar writes its package to the path from ruta_descarga, verificar checks that file,
 * instalar puts it in the program's place and reiniciar runs it. The methods share the options and
 * that one file but do not record which step has run, so the caller must keep this order and
 * install only after a successful verificar.
 */
#include "main/actualizacion/paquete.hpp"

#include <fcntl.h>
#include <linux/close_range.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "comun/archivos.hpp"
#include "http/saliente.hpp"

namespace velantro::caja {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view SOLO_HTTPS = "la dirección no es https";

// A rename changes an entry of the folder, so it takes an fsync of the folder itself to have it
// survive a power cut.
Hecho sincronizar_carpeta(const fs::path& carpeta) {
  int fd = ::open(carpeta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fallo(mensaje_so(errno));
  const int r = ::fsync(fd);
  const int err = errno;
  ::close(fd);
  if (r != 0) return fallo(mensaje_so(err));
  return {};
}

// A leftover at `hacia` is unlinked first and O_EXCL then insists on a fresh file, so the bytes
// never go into an older file that another name still links to.
Hecho copiar_ejecutable(const fs::path& desde, const fs::path& hacia) {
  int in = ::open(desde.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return fallo(mensaje_so(errno));
  ::unlink(hacia.c_str());
  int out = ::open(hacia.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755);
  if (out < 0) {
    int err = errno;
    ::close(in);
    return fallo(mensaje_so(err));
  }
  char buf[1 << 16];
  int err = 0;
  for (;;) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = errno;
      break;
    }
    if (n == 0) break;
    // write may take fewer bytes than asked, so the rest is offered again from where it stopped.
    for (ssize_t hecho = 0; hecho < n;) {
      ssize_t w = ::write(out, buf + hecho, static_cast<std::size_t>(n - hecho));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        err = errno;
        break;
      }
      hecho += w;
    }
    if (err) break;
  }
  // The umask may have cut the mode at creation.
  if (!err && ::fchmod(out, 0755) != 0) err = errno;
  // Flushed before the caller renames the file; otherwise a power cut could leave the program's
  // name on incomplete contents.
  if (!err && ::fsync(out) != 0) err = errno;
  ::close(out);
  ::close(in);
  if (err) {
    ::unlink(hacia.c_str());
    return fallo(mensaje_so(err));
  }
  return {};
}

}  // namespace

Hecho instalar_programa(const fs::path& paquete, const fs::path& programa) {
  const fs::path carpeta = programa.parent_path();
  // In the same folder as the program, since rename swaps a name within one file system and fails
  // across two.
  const fs::path nueva = carpeta / (programa.filename().string() + ".nueva");
  const fs::path anterior = carpeta / (programa.filename().string() + ".anterior");
  if (auto r = copiar_ejecutable(paquete, nueva); !r) return r;
  // The old file stays reachable under .anterior; the rename below swaps the name in one step.
  ::unlink(anterior.c_str());
  // The link gives the current file a second name without copying; where linking fails, a copy
  // takes its place. If both fail, the install ends with the program untouched.
  if (::link(programa.c_str(), anterior.c_str()) != 0) {
    if (auto r = copiar_ejecutable(programa, anterior); !r) {
      ::unlink(nueva.c_str());
      return r;
    }
  }
  if (::rename(nueva.c_str(), programa.c_str()) != 0) {
    int err = errno;
    ::unlink(nueva.c_str());
    return fallo(mensaje_so(err));
  }
  return sincronizar_carpeta(carpeta);
}

Resultado<std::optional<Oferta>> ActualizadorPaquete::revisar() {
  if (!direccion_permitida(o_.url_manifiesto)) return fallo(std::string(SOLO_HTTPS));
  saliente::Pedido p;
  p.url = o_.url_manifiesto;
  auto r = saliente::pedir(p, opciones_salientes(o_.servicios, LIMITE_MANIFIESTO));
  if (!r) return fallo(std::move(r.error()));
  if (!saliente::exitoso(r->estado)) return fallo(saliente::estado_con_frase(r->estado));
  return leer_manifiesto(r->cuerpo, o_.version_actual);
}

Hecho ActualizadorPaquete::descargar(const Oferta& oferta,
                                     const std::function<void(std::uint64_t, std::optional<std::uint64_t>)>& progreso) {
  if (!direccion_permitida(oferta.url)) return fallo(std::string(SOLO_HTTPS));
  const fs::path destino = ruta_descarga();
  // Created 0600 here; the client then truncates and fills it.
  ::unlink(destino.c_str());
  int fd = ::open(destino.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return fallo(mensaje_so(errno));
  ::close(fd);
  bool demasiado = false;
  saliente::Pedido p;
  p.url = oferta.url;
  auto opciones = opciones_salientes(o_.servicios, LIMITE_DESCARGA);
  auto r = saliente::descargar(p, opciones, destino, [&](std::uint64_t hechos, std::optional<std::uint64_t> total) {
    // Stops on excess, announced or received; exactly 536870912 bytes still pass. The flag is
    // tested before `r` below so that this reason is reported and not the client's.
    if (hechos > TOPE_PAQUETE || (total && *total > TOPE_PAQUETE)) {
      demasiado = true;
      return false;
    }
    if (progreso) progreso(hechos, total);
    return true;
  });
  if (demasiado) return fallo("el paquete pasa de 512 MiB");
  if (!r) return fallo(std::move(r.error()));
  if (!saliente::exitoso(r->estado)) return fallo(saliente::estado_con_frase(r->estado));
  return {};
}

Hecho ActualizadorPaquete::verificar(const Oferta& oferta) {
  auto firma = leer_firma_minisign(oferta.firma);
  if (!firma) return fallo(std::move(firma.error()));
  // At this point the comment is still unproven text; the call below checks its signature.
  // Together they refuse a correctly signed package of another version: for an offer of 1.5.0 only
  // "velantro-caja 1.5.0 linux-x86_64" passes.
  if (firma->comentario_confiable != comentario_esperado(oferta.version))
    return fallo("el comentario confiable no es el de esta versión");
  return verificar_minisign(o_.llave, *firma, ruta_descarga());
}

void ActualizadorPaquete::descartar() { ::unlink(ruta_descarga().c_str()); }

Hecho ActualizadorPaquete::instalar() {
  auto r = instalar_programa(ruta_descarga(), o_.programa);
  descartar();
  return r;
}

void ActualizadorPaquete::reiniciar() {
  if (o_.antes_de_reiniciar) o_.antes_de_reiniciar();
  std::vector<char*> argv;
  // execv wants mutable pointers ended by a null; these point into o_.argumentos, which must stay
  // unchanged until the call.
  for (auto& a : o_.argumentos) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Nothing of this process (the store, the lock, sockets) passes to the new program.
  ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  ::execv(o_.programa.c_str(), argv.data());
  // The hub has stopped and the new file is in place: ending lets the next start run it.
  spdlog::error("no se pudo reiniciar {}: {}", o_.programa.string(), mensaje_so(errno));
  std::_Exit(1);
}

}  // namespace velantro::caja
