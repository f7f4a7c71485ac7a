/*
 * Resolves the program's per-user folders, writes its autostart entry and keeps one running
 * instance per user. Folder lookups take their environment through a LeerVariable, so callers can
 * substitute their own. Instancia::tomar loops between taking a file lock and sending its
 * arguments as JSON to the socket of the process that holds it; the winner binds that socket and
 * starts a thread in escuchar, which passes each valid hand-over to the callback. The lock decides
 * who owns the socket's name, so it is taken before the name is touched and released after the
 * name is removed.
 */
#include "plataforma/sistema.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "comun/archivos.hpp"
#include "comun/json.hpp"
#include "comun/texto.hpp"

namespace velantro::plataforma {
namespace fs = std::filesystem;

LeerVariable variables_del_proceso() {
  return [](std::string_view nombre) -> std::optional<std::string> {
    const char* v = std::getenv(std::string(nombre).c_str());
    if (!v) return std::nullopt;
    return std::string(v);
  };
}

namespace {

// An XDG base folder: the variable when it holds an absolute path, else $HOME joined with the default.
Resultado<fs::path> carpeta_base(const LeerVariable& leer, std::string_view variable, std::string_view defecto) {
  if (auto v = leer(variable); v && !v->empty() && fs::path(*v).is_absolute()) return fs::path(*v);
  auto home = leer("HOME");
  if (!home || home->empty() || !fs::path(*home).is_absolute()) return fallo("HOME no está definida");
  return fs::path(*home) / defecto;
}

}  // namespace

Resultado<fs::path> carpeta_datos(const LeerVariable& leer) {
  auto base = carpeta_base(leer, "XDG_DATA_HOME", ".local/share");
  if (!base) return fallo(std::move(base.error()));
  return *base / ID_APLICACION;
}

// Two passes, one for each layer a reader undoes. A "$" becomes "\$" in the first pass and "\\$"
// in the second; a single backslash becomes two and then four. The percent sign is only touched by
// the second pass, so it gets no backslash.
std::string argumento_exec(std::string_view a) {
  std::string citado = "\"";
  for (char c : a) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') citado += '\\';
    citado += c;
  }
  citado += '"';
  // The string-value escapes are read before the quoting, so they are applied after it.
  std::string linea;
  for (char c : citado) {
    switch (c) {
      case '\\': linea += "\\\\"; break;
      case '\n': linea += "\\n"; break;
      case '\t': linea += "\\t"; break;
      case '\r': linea += "\\r"; break;
      case '%': linea += "%%"; break;
      default: linea += c;
    }
  }
  return linea;
}

std::string entrada_autoinicio(const fs::path& programa) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Velantro\n"
         "Comment=Velantro · Caja principal (punto de venta para restaurantes)\n"
         "Exec=" +
         argumento_exec(programa.string()) +
         " --silencioso\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

Resultado<fs::path> escribir_autoinicio(const LeerVariable& leer, const fs::path& programa) {
  // Both checks on the path come before any folder is created, so a rejected program leaves
  // nothing on disk.
  if (!programa.is_absolute()) return fallo("la ruta del programa no es absoluta");
  // A desktop entry is UTF-8; a path that is not cannot be written into one.
  if (utf8_reemplazado(programa.string()) != programa.string()) return fallo("la ruta del programa no es UTF-8");
  auto base = carpeta_base(leer, "XDG_CONFIG_HOME", ".config");
  if (!base) return fallo(std::move(base.error()));
  const fs::path carpeta = *base / "autostart";
  std::error_code ec;
  fs::create_directories(carpeta, ec);
  if (ec) return fallo(carpeta.string() + ": " + ec.message());
  const fs::path destino = carpeta / (std::string(ID_APLICACION) + ".desktop");
  // The temporary file sits in the same folder as its target, so the rename stays within one
  // filesystem and replaces an existing entry in a single step.
  const fs::path tmp = carpeta / ("." + std::string(ID_APLICACION) + ".desktop.tmp");
  if (auto e = escribir_y_sincronizar(tmp, entrada_autoinicio(programa), 0644); !e)
    return fallo(tmp.string() + ": " + e.error().mensaje);
  if (auto e = renombrar_y_sincronizar(tmp, destino); !e) return fallo(destino.string() + ": " + e.error().mensaje);
  return destino;
}

Resultado<fs::path> ruta_programa() {
  std::error_code ec;
  auto r = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fallo(ec.message());
  return r;
}

bool hay_gpu(const fs::path& dri) {
  std::error_code ec;
  // The error_code overloads turn a missing or unreadable folder into false instead of an
  // exception. A name such as "renderD128" counts, "card0" does not.
  for (fs::directory_iterator i(dri, ec), fin; !ec && i != fin; i.increment(ec))
    if (i->path().filename().string().starts_with("renderD")) return true;
  return false;
}

// ---- single instance ----

std::string texto_entrega(const Entrega& e) {
  Json j{{"args", e.argumentos}, {"cwd", e.carpeta}};
  // Arguments and folders on Linux are arbitrary bytes. With the replace handler, invalid UTF-8
  // becomes the replacement character; the default handler would throw.
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<Entrega> leer_entrega(std::string_view texto) {
  // The size is checked before parsing, so an oversized text costs no parse. After that it is all
  // or nothing: a missing key or one argument that is not a string discards the whole hand-over.
  if (texto.size() > TOPE_ENTREGA) return std::nullopt;
  auto j = leer_json(texto);
  if (!j || !j->is_object()) return std::nullopt;
  auto a = j->find("args");
  auto c = j->find("cwd");
  if (a == j->end() || !a->is_array() || c == j->end() || !c->is_string()) return std::nullopt;
  Entrega e;
  for (const auto& x : *a) {
    if (!x.is_string()) return std::nullopt;
    e.argumentos.push_back(x.get<std::string>());
  }
  e.carpeta = c->get<std::string>();
  return e;
}

Resultado<fs::path> carpeta_instancia(const LeerVariable& leer) {
  if (auto v = leer("XDG_RUNTIME_DIR"); v && !v->empty() && fs::path(*v).is_absolute()) return fs::path(*v);
  const fs::path carpeta = fs::temp_directory_path() / (std::string(ID_APLICACION) + "-" + std::to_string(getuid()));
  // EEXIST is accepted because a previous start normally made the folder; the checks below decide
  // whether it may be used.
  if (mkdir(carpeta.c_str(), 0700) != 0 && errno != EEXIST) return fallo(carpeta.string() + ": " + mensaje_so(errno));
  struct stat st {};
  // Another user could have made it first, to read the hand-over or to steal the socket's name.
  if (lstat(carpeta.c_str(), &st) != 0) return fallo(carpeta.string() + ": " + mensaje_so(errno));
  // Because lstat does not follow links, a symbolic link fails the S_ISDIR test even when it
  // points to a suitable folder. The mode must match exactly, so 0750 is refused, and so is 0500.
  if (!S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 0777) != 0700)
    return fallo("la carpeta " + carpeta.string() + " no es del usuario o no es 0700");
  return carpeta;
}

namespace {

bool direccion_unix(const fs::path& ruta, sockaddr_un& dir) {
  std::memset(&dir, 0, sizeof dir);
  dir.sun_family = AF_UNIX;
  // The comparison keeps one byte for the terminating zero, which the memset has already put
  // there. With Linux's 108-byte sun_path, a path of 107 bytes fits and one of 108 is refused.
  if (ruta.string().size() >= sizeof dir.sun_path) return false;
  std::memcpy(dir.sun_path, ruta.c_str(), ruta.string().size());
  return true;
}

bool escribir_todo(int fd, std::string_view datos) {
  while (!datos.empty()) {
    // A stream socket may take only part of the data, hence the loop. MSG_NOSIGNAL makes a closed
    // peer an error return; otherwise SIGPIPE would by default end the process.
    ssize_t n = ::send(fd, datos.data(), datos.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    datos.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Hands the text to whoever listens on the socket; false when nobody does.
bool entregar(const fs::path& ruta, const std::string& texto) {
  sockaddr_un dir{};
  if (!direccion_unix(ruta, dir)) return false;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // A holder that hangs (stopped, swapped out) never keeps a second start waiting for good.
  timeval limite{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limite, sizeof limite);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limite, sizeof limite);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&dir), sizeof dir) == 0 && escribir_todo(fd, texto);
  if (ok) {
    ::shutdown(fd, SHUT_WR);
    // Wait for the holder to close: the hand-over has been read by then.
    char c;
    // Ends on the holder's close, on an error or when the receive limit expires. By then ok is
    // already settled by the connect and the send.
    while (::recv(fd, &c, 1, 0) > 0) {
    }
  }
  ::close(fd);
  return ok;
}

}  // namespace

Resultado<std::variant<std::unique_ptr<Instancia>, Instancia::Entregada>> Instancia::tomar(
    const fs::path& carpeta, const Entrega& entrega, std::function<void(Entrega)> al_recibir,
    std::chrono::milliseconds paciencia) {
  const fs::path ruta_cerrojo = carpeta / (std::string(ID_APLICACION) + ".lock");
  const fs::path ruta_socket = carpeta / (std::string(ID_APLICACION) + ".sock");
  // Each error names what it concerns: a runtime folder that does not exist is the usual one.
  const auto en = [](const fs::path& ruta, int err) { return fallo(ruta.string() + ": " + mensaje_so(err)); };
  struct stat st {};
  if (::stat(carpeta.c_str(), &st) != 0) return en(carpeta, errno);
  if (!S_ISDIR(st.st_mode)) return en(carpeta, ENOTDIR);
  // O_CLOEXEC matters for the lock: a program started from here would otherwise inherit the
  // descriptor and keep the flock alive after this process ends.
  int fd = ::open(ruta_cerrojo.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return en(ruta_cerrojo, errno);
  const auto hasta = std::chrono::steady_clock::now() + paciencia;
  const std::string texto = texto_entrega(entrega);
  for (;;) {
    // Non-blocking, so that each round can also try the hand-over. If the holder exits meanwhile,
    // a later round gets the lock and this start becomes the running instance. The deadline is
    // tested after both attempts, so even a patience of zero tries each once.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) break;
    if (errno != EWOULDBLOCK && errno != EINTR) {
      int err = errno;
      ::close(fd);
      return en(ruta_cerrojo, err);
    }
    if (entregar(ruta_socket, texto)) {
      ::close(fd);
      return Entregada{};
    }
    // The holder has the lock but no socket yet (it is starting), or it is ending.
    if (std::chrono::steady_clock::now() >= hasta) {
      ::close(fd);
      return fallo("otra instancia tiene el cerrojo y no contesta");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }

  // From here yo owns the descriptor, and every early return below cleans up through the
  // destructor, which skips whatever is still -1. Plain new is used because make_unique cannot
  // reach the private constructor.
  std::unique_ptr<Instancia> yo(new Instancia());
  yo->cerrojo_ = fd;
  yo->ruta_socket_ = ruta_socket;
  yo->al_recibir_ = std::move(al_recibir);
  sockaddr_un dir{};
  if (!direccion_unix(ruta_socket, dir)) return fallo(ruta_socket.string() + ": la ruta del socket es demasiado larga");
  // Left behind by a holder that was killed: the lock says nobody listens on it now.
  ::unlink(ruta_socket.c_str());
  yo->socket_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (yo->socket_ < 0) return en(ruta_socket, errno);
  // bind creates the socket file with permissions cut by the umask, so 0077 leaves it to this user
  // alone. The umask belongs to the whole process, so it is restored right after.
  const mode_t antes = ::umask(0077);
  const int b = ::bind(yo->socket_, reinterpret_cast<sockaddr*>(&dir), sizeof dir);
  const int err_b = errno;
  ::umask(antes);
  if (b != 0) return en(ruta_socket, err_b);
  if (::listen(yo->socket_, 8) != 0) return en(ruta_socket, errno);
  if (::pipe2(yo->parar_, O_CLOEXEC) != 0) return fallo(mensaje_so(errno));
  // Started last, since escuchar reads socket_, parar_ and al_recibir_ without a mutex. The raw
  // pointer stays valid when yo is returned, because moving a unique_ptr does not move the object.
  yo->hilo_ = std::thread([p = yo.get()] { p->escuchar(); });
  return yo;
}

// Serves one connection at a time and runs al_recibir_ on this same thread, so a slow callback
// delays both the next hand-over and the join in the destructor.
void Instancia::escuchar() {
  for (;;) {
    pollfd fds[2] = {{socket_, POLLIN, 0}, {parar_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // The stop pipe is looked at first, so a shutdown wins over connections that are still
    // waiting.
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    int c = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) continue;
    ucred cred{};
    socklen_t largo = sizeof cred;
    // Only this user's own processes may hand anything over.
    if (::getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &largo) != 0 || cred.uid != ::getuid()) {
      ::close(c);
      continue;
    }
    timeval limite{2, 0};
    ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &limite, sizeof limite);
    std::string texto;
    char buf[4096];
    bool demasiado = false;
    for (;;) {
      ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      texto.append(buf, static_cast<std::size_t>(n));
      // Tested after the append, so texto can reach at most 65536 + 4096 = 69632 bytes. A text of
      // exactly 65536 passes here and in leer_entrega.
      if (texto.size() > TOPE_ENTREGA) {
        demasiado = true;
        break;
      }
    }
    ::close(c);
    if (demasiado) continue;
    // The connection is already closed, which releases the sender waiting in entregar; it does not
    // wait for the callback.
    if (auto e = leer_entrega(texto); e && al_recibir_) al_recibir_(std::move(*e));
  }
}

// The byte in the pipe wakes poll, and the join must finish before the descriptors that the thread
// uses are closed. The lock goes last: released earlier, a new start could bind the socket's name
// and the unlink here would remove it. Must not run on the instance's own thread, for instance
// from al_recibir_, as a thread cannot join itself.
Instancia::~Instancia() {
  if (parar_[1] >= 0) {
    char c = 1;
    [[maybe_unused]] auto n = ::write(parar_[1], &c, 1);
  }
  if (hilo_.joinable()) hilo_.join();
  if (socket_ >= 0) {
    ::close(socket_);
    ::unlink(ruta_socket_.c_str());
  }
  for (int f : parar_)
    if (f >= 0) ::close(f);
  if (cerrojo_ >= 0) ::close(cerrojo_);
}

}  // namespace velantro::plataforma
